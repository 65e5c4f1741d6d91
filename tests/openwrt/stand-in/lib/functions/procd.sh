# A stand-in for OpenWrt's /lib/functions/procd.sh: what an init script tells
# procd is written to $PROCD_LOG instead of going over ubus, and the service
# as procd would then hold it is kept in $PROCD_STATE (one line per
# instance: its name, then its parameters). procd_close_service compares the
# new instances with those held, as procd does by each instance's
# parameters, and writes what procd would do: "start NAME", "restart NAME",
# "stop NAME" (one gone), nothing for one unchanged.

_procd_instance=
_procd_params=

procd_open_service() {
	: >"$PROCD_STATE.new"
}

procd_open_instance() {
	_procd_instance="$1"
	_procd_params=
}

# Each parameter as "|name= 'value' 'value' ...", the values quoted, so that
# the command line's words stay apart.
procd_set_param() {
	local name="$1" word
	shift
	_procd_params="$_procd_params|$name="
	for word in "$@"; do _procd_params="$_procd_params '$word'"; done
}

procd_append_param() {
	local name="$1" word
	shift
	for word in "$@"; do _procd_params="$_procd_params '$word'"; done
}

procd_close_instance() {
	printf '%s %s\n' "$_procd_instance" "$_procd_params" >>"$PROCD_STATE.new"
}

procd_close_service() {
	local name params held
	touch "$PROCD_STATE"
	while read -r name params; do
		held=$(grep "^$name " "$PROCD_STATE" | cut -d' ' -f2-)
		if [ -z "$held" ]; then
			echo "start $name $params" >>"$PROCD_LOG"
		elif [ "$held" != "$params" ]; then
			echo "restart $name $params" >>"$PROCD_LOG"
		fi
	done <"$PROCD_STATE.new"
	while read -r name params; do
		grep -q "^$name " "$PROCD_STATE.new" || echo "stop $name" >>"$PROCD_LOG"
	done <"$PROCD_STATE"
	mv "$PROCD_STATE.new" "$PROCD_STATE"
}

procd_kill() {
	local name params
	touch "$PROCD_STATE"
	while read -r name params; do echo "stop $name" >>"$PROCD_LOG"; done <"$PROCD_STATE"
	: >"$PROCD_STATE"
}

# procd_send_signal SERVICE [INSTANCE|'*'] [SIGNAL]: to the running instances.
procd_send_signal() {
	local name params
	touch "$PROCD_STATE"
	while read -r name params; do
		[ -z "$2" ] || [ "$2" = '*' ] || [ "$2" = "$name" ] || continue
		echo "signal $name ${3:-HUP}" >>"$PROCD_LOG"
	done <"$PROCD_STATE"
}

procd_add_reload_trigger() {
	echo "reload trigger $*" >>"$PROCD_LOG"
}

procd_open_trigger() { :; }
procd_close_trigger() { :; }
