// The golden bytes of the ip-neigh script around its bindings.
#pragma once

#include <string>

namespace wksbind::testing {

// The script up to its here-document of "ip mac" lines, for `interfaceName`.
inline std::string IpNeighScriptBefore(const std::string& interfaceName) {
    // The name is pasted unquoted after dev=, so it must need no shell quoting. mark is the
    // protocol number that tells own entries. awk must read the bindings first, from standard
    // input, because FNR == NR takes the first input's lines as bindings. A /24 has size 256, so
    // base and base + 255 are refused; a /31 has size 2 and skips that check. When no binding
    // fits, kept stays unset and own entries on a subnet remain.
    return R"script(#!/bin/sh
set -e
dev=)script" +
           interfaceName + R"script( mark=205
ip link show dev "$dev" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ip -N -4 -o addr show dev "$dev" >"$work/table"
ip -N -4 neigh show dev "$dev" nud all >>"$work/table"
awk -v dev="$dev" -v mark="$mark" '
function number(a, p) { split(a, p, "."); return ((p[1] * 256 + p[2]) * 256 + p[3]) * 256 + p[4] }
function addresses(prefix, n) { for (n = 1; prefix < 32; ++prefix) n *= 2; return n }
function fits(x, s, base, on) {
    for (s = 1; s <= subnets; ++s) if (x == addr[s]) return 0
    for (s = 1; s <= subnets; ++s) {
        base = int(addr[s] / size[s]) * size[s]
        if (x < base || x >= base + size[s]) continue
        on = 1
        if (size[s] >= 4 && (x == base || x == base + size[s] - 1)) return 0
    }
    return on
}
function on(x, s, base) {
    for (s = 1; s <= subnets; ++s) {
        base = int(addr[s] / size[s]) * size[s]
        if (x >= base && x < base + size[s]) return 1
    }
    return 0
}
FNR == NR { mac[$1] = $2; order[++count] = $1; next }
$3 == "inet" { split($4, a, "/"); addr[++subnets] = number(a[1]); size[subnets] = addresses(a[2] + 0); next }
$0 ~ (" proto " mark "( |$)") { own[$1]; if (/ PERMANENT( |$)/) held[$1] = $3; next }
/ (PERMANENT|NOARP)( |$)/ { fixed[$1] }
END {
    for (i = 1; i <= count; ++i) if (!(order[i] in fixed) && fits(number(order[i]))) keep[order[i]] = ++kept
    for (ip in own) if (!(ip in keep) && (kept || !on(number(ip)))) print "neigh del " ip " dev " dev
    for (i = 1; i <= count; ++i) if (order[i] in keep && held[order[i]] != mac[order[i]]) print "neigh replace " order[i] " lladdr " mac[order[i]] " nud permanent dev " dev " protocol " mark
}' - "$work/table" >"$work/commands" <<'BINDINGS'
)script";
}

// The script after its here-document's lines.
inline std::string IpNeighScriptAfter() {
    // The closing word must stand alone at the start of a line, so the last binding before it must
    // end in a newline. With nothing to change, ip is not run.
    return "BINDINGS\n"
           "if [ -s \"$work/commands\" ]; then ip -batch \"$work/commands\"; fi\n";
}

}  // namespace wksbind::testing
