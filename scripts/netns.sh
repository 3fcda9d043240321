#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Network namespaces for multi-host tests: N hosts on one bridge, subnet 10.77.0.0/24.
#
#   scripts/netns.sh name                 print a prefix unique to this run (use it for the others)
#   scripts/netns.sh up PREFIX N          make PREFIX-1 .. PREFIX-N; host I has 10.77.0.I/24 on eth0,
#                                         all joined by a bridge inside PREFIX-hub (the root namespace
#                                         is not touched, so concurrent runs never meet)
#   scripts/netns.sh exec PREFIX I CMD..  run CMD inside host I
#   scripts/netns.sh down PREFIX          delete every namespace of PREFIX (idempotent)
#   scripts/netns.sh nat PREFIX N1 N2     two LANs behind NAT routers and a public network between:
#                                         PREFIX-1..N1 on LAN 1 (host I at 10.77.1.(10+I)/24),
#                                         PREFIX-(N1+1)..(N1+N2) on LAN 2 (10.77.2.(10+J)/24, J from 1);
#                                         routers PREFIX-r1, PREFIX-r2 (10.77.L.1 inside, 10.78.L.1/16
#                                         outside, nftables masquerade, unsolicited inbound dropped);
#                                         PREFIX-srv at 10.78.0.10/16 on the public bridge in PREFIX-wan
#
# Needs root and iproute2. "up" tears down what it made when a step fails.
set -euo pipefail

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

down() {
    local prefix=$1 ns
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${prefix}-([0-9]+|hub|wan|srv|r[0-9]+)$" || true); do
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

# One end of a veth made inside namespace $1 as $2, the other moved into $3 as $4.
veth() {
    ip -n "$1" link add "$2" type veth peer name "$4" netns "$3"
    ip -n "$1" link set "$2" up
    ip -n "$3" link set "$4" up
}

nat() {
    local prefix=$1 n1=$2 n2=$3 wan="$1-wan" srv="$1-srv" l r i j ns
    [[ $n1 =~ ^[0-9]+$ && $n2 =~ ^[0-9]+$ && $n1 -ge 1 && $n2 -ge 1 && $((n1 + n2)) -le 200 ]] ||
        { echo "netns.sh: N1, N2 must be 1..199" >&2; exit 2; }
    command -v nft >/dev/null || { echo "netns.sh: nat needs nft (nftables)" >&2; exit 2; }
    trap 'down "$prefix"' ERR
    ip netns add "$wan"
    ip -n "$wan" link add br0 type bridge
    ip -n "$wan" link set br0 up
    ip netns add "$srv"
    ip -n "$srv" link set lo up
    veth "$wan" vsrv "$srv" eth0
    ip -n "$wan" link set vsrv master br0
    ip -n "$srv" addr add 10.78.0.10/16 dev eth0
    for l in 1 2; do
        r="$prefix-r$l"
        ip netns add "$r"
        ip -n "$r" link set lo up
        veth "$wan" "vr$l" "$r" wan
        ip -n "$wan" link set "vr$l" master br0
        ip -n "$r" addr add "10.78.$l.1/16" dev wan
        ip -n "$r" link add br0 type bridge
        ip -n "$r" link set br0 up
        ip -n "$r" addr add "10.77.$l.1/24" brd "10.77.$l.255" dev br0
        ip netns exec "$r" sysctl -qw net.ipv4.ip_forward=1
        # A home router: the LAN leaves under the router's address; nothing
        # unasked-for comes in (so an early hole leaves no entry that would
        # move the LAN's mapping to another port).
        ip netns exec "$r" nft -f - <<'NFT'
table ip qornat {
    chain post { type nat hook postrouting priority srcnat; oifname "wan" masquerade; }
    chain in { type filter hook input priority filter; iifname "wan" ct state new drop; }
}
NFT
    done
    for ((i = 1; i <= n1 + n2; i++)); do
        if ((i <= n1)); then l=1 j=$i; else l=2 j=$((i - n1)); fi
        ns="$prefix-$i"
        ip netns add "$ns"
        ip -n "$ns" link set lo up
        veth "$prefix-r$l" "v$i" "$ns" eth0
        ip -n "$prefix-r$l" link set "v$i" master br0
        ip -n "$ns" addr add "10.77.$l.$((10 + j))/24" brd "10.77.$l.255" dev eth0
        ip -n "$ns" route add default via "10.77.$l.1"
    done
    trap - ERR
}

cmd=${1:-}
case "$cmd" in
name) echo "q$(printf '%x' $$)$(od -An -N2 -tx1 /dev/urandom | tr -d ' \n')" ;;
up) [[ $# -eq 3 ]] || usage; up "$2" "$3" ;;
exec) [[ $# -ge 4 ]] || usage; prefix=$2 idx=$3; shift 3; exec ip netns exec "$prefix-$idx" "$@" ;;
down) [[ $# -eq 2 ]] || usage; down "$2" ;;
nat) [[ $# -eq 4 ]] || usage; nat "$2" "$3" "$4" ;;
*) usage ;;
esac
