# A stand-in for OpenWrt's /lib/functions.sh, as much as an init script of
# procd needs: config_load (of $UCI_CONFIG_DIR/NAME), config_foreach,
# config_get and config_get_bool. Values in single or double quotes or bare.

CONFIG_SECTIONS=

_unquote() {
	local value="$*"
	case "$value" in
	\'*\') value=${value#\'}; value=${value%\'} ;;
	\"*\") value=${value#\"}; value=${value%\"} ;;
	esac
	printf '%s' "$value"
}

config_load() {
	local keyword name rest section= count=0
	CONFIG_SECTIONS=
	while read -r keyword name rest; do
		case "$keyword" in
		config)
			count=$((count + 1))
			section=$(_unquote "$rest")
			[ -n "$section" ] || section="cfg$count"
			CONFIG_SECTIONS="$CONFIG_SECTIONS $section"
			eval "CONFIG_${section}_TYPE=\$name"
			;;
		option)
			eval "CONFIG_${section}_${name}=\$(_unquote \"\$rest\")"
			;;
		esac
	done <"$UCI_CONFIG_DIR/$1"
}

config_foreach() {
	local callback="$1" type="$2" section section_type
	for section in $CONFIG_SECTIONS; do
		eval "section_type=\$CONFIG_${section}_TYPE"
		[ -z "$type" ] || [ "$section_type" = "$type" ] || continue
		"$callback" "$section"
	done
}

config_get() {
	local _set _value
	eval "_set=\${CONFIG_${2}_${3}+x}; _value=\$CONFIG_${2}_${3}"
	[ -n "$_set" ] || _value=$4
	eval "$1=\$_value"
}

config_get_bool() {
	local _bool
	config_get _bool "$2" "$3" "$4"
	case "$_bool" in
	1 | on | true | yes | enabled) _bool=1 ;;
	0 | off | false | no | disabled) _bool=0 ;;
	*) _bool=$4 ;;
	esac
	eval "$1=\$_bool"
}
