#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-isolation.sh BUILD: proves that the test command sends nothing onto the network of the
# machine it runs on. A simulated machine (a namespace whose eth0 is up, with an address and a default
# route) runs scripts/test.sh while an observer on the far end of its eth0 counts datagrams to UDP 21111
# and 40986 and connections to TCP 21112. Expected: none. As a control, qor-peer started directly on the
# same machine must be seen, so the check can fail.
#
# Needs root (network namespaces); otherwise it says it was skipped and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:?usage: scripts/check-isolation.sh BUILD}
BUILD=$(readlink -f "$BUILD")
PEER="$BUILD/peer/qor-peer"

if [[ $(id -u) -ne 0 ]] || ! command -v nft >/dev/null; then
    echo "check-isolation: skipped (needs root and nft to make and watch a simulated machine)"
    exit 0
fi
[[ -x $PEER ]] || { echo "check-isolation: $PEER is missing; build first" >&2; exit 1; }

PREFIX=$(bash scripts/netns.sh name)
WORK=$(mktemp -d)
cleanup() { bash scripts/netns.sh down "$PREFIX"; rm -rf "$WORK"; }
trap cleanup EXIT
# Host 1 is the simulated machine; host 2 answers as its gateway so that unicast leaves eth0 as well.
bash scripts/netns.sh up "$PREFIX" 2
ip -n "$PREFIX-1" route add default via 10.77.0.2
# The observer: counters on the hub's end of host 1's cable, for every frame host 1 sends.
ip netns exec "$PREFIX-hub" nft -f - <<'NFT'
table netdev observer {
    counter udp21111 {}
    counter udp40986 {}
    counter tcp21112 {}
    chain in {
        type filter hook ingress device "v1" priority 0;
        meta protocol ip udp dport 21111 counter name "udp21111"
        meta protocol ip udp dport 40986 counter name "udp40986"
        meta protocol ip tcp dport 21112 counter name "tcp21112"
    }
}
NFT

seen() {
    local total=0 c n
    for c in udp21111 udp40986 tcp21112; do
        n=$(ip netns exec "$PREFIX-hub" nft list counter netdev observer "$c" | awk '/packets/ {print $2}')
        total=$((total + n))
    done
    echo "$total"
}

# Control: qor-peer started directly on the simulated machine announces itself at once.
QOR_HOME="$WORK/peer" timeout -s INT 3 ip netns exec "$PREFIX-1" "$PEER" --no-input >/dev/null 2>&1 || true
control=$(seen)
if ((control == 0)); then
    echo "check-isolation: FAILED: the observer saw nothing of a qor-peer started directly; it cannot see" >&2
    exit 1
fi

before=$(seen)
QOR_ISOLATION_NESTED=1 QOR_TEST_BUILD="$BUILD" ip netns exec "$PREFIX-1" bash scripts/test.sh || {
    echo "check-isolation: FAILED: the test command failed on the simulated machine" >&2
    exit 1
}
after=$(seen)
if ((after != before)); then
    echo "check-isolation: FAILED: the test command sent $((after - before)) packets to Qor's ports onto the machine's network" >&2
    exit 1
fi
echo "check-isolation: passed (control: qor-peer seen $control times; the test command: 0 packets on the machine's network)"
