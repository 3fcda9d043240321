#!/usr/bin/env bash
# Network namespaces for multi-host tests: N hosts on one bridge, subnet 10.77.0.0/24.
#
#   scripts/netns.sh name                 print a prefix unique to this run (use it for the others)
#   scripts/netns.sh up PREFIX N          make PREFIX-1 .. PREFIX-N; host I has 10.77.0.I/24 on eth0,
#                                         all joined by a bridge inside PREFIX-hub (the root namespace
#                                         is not touched, so concurrent runs never meet)
#   scripts/netns.sh exec PREFIX I CMD..  run CMD inside host I
#   scripts/netns.sh down PREFIX          delete every namespace of PREFIX (idempotent)
#
# Needs root and iproute2. "up" tears down what it made when a step fails.
set -euo pipefail

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

down() {
    local prefix=$1 ns
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${prefix}-([0-9]+|hub)$" || true); do
        ip netns del "$ns" 2>/dev/null || true
    done
}

up() {
    local prefix=$1 n=$2 i hub="$1-hub"
    [[ $n =~ ^[0-9]+$ && $n -ge 1 && $n -le 250 ]] || { echo "netns.sh: N must be 1..250" >&2; exit 2; }
    trap 'down "$prefix"' ERR
    ip netns add "$hub"
    ip -n "$hub" link add br0 type bridge
    ip -n "$hub" link set br0 up
    for ((i = 1; i <= n; i++)); do
        ip netns add "$prefix-$i"
        # Created inside the hub, so no interface name ever appears in the root namespace.
        ip -n "$hub" link add "v$i" type veth peer name eth0 netns "$prefix-$i"
        ip -n "$hub" link set "v$i" master br0 up
        ip -n "$prefix-$i" addr add "10.77.0.$i/24" brd 10.77.0.255 dev eth0
        ip -n "$prefix-$i" link set eth0 up
        ip -n "$prefix-$i" link set lo up
    done
    trap - ERR
}

cmd=${1:-}
case "$cmd" in
name) echo "q$(printf '%x' $$)$(od -An -N2 -tx1 /dev/urandom | tr -d ' \n')" ;;
up) [[ $# -eq 3 ]] || usage; up "$2" "$3" ;;
exec) [[ $# -ge 4 ]] || usage; prefix=$2 idx=$3; shift 3; exec ip netns exec "$prefix-$idx" "$@" ;;
down) [[ $# -eq 2 ]] || usage; down "$2" ;;
*) usage ;;
esac
