#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/demo.sh [N]: look at Qor on a build machine without touching its network. Builds (Release),
# then starts Qor under Xvfb on a namespaced host (10.77.0.1) with N qor-peer colleagues (default 2,
# at most 3) on other namespaced hosts, all joined only to each other. Runs until Ctrl-C, then removes
# everything it made. Needs root. On an office network, use scripts/run.sh instead.
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-2}
[[ $N =~ ^[1-3]$ ]] || { echo "usage: scripts/demo.sh [1-3]" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "demo.sh: needs root to make network namespaces" >&2; exit 1; }
bash scripts/setup.sh
BUILD=${QOR_BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF >/dev/null
cmake --build "$BUILD"
BUILD=$(readlink -f "$BUILD")

PREFIX=$(bash scripts/netns.sh name)
DIR=$(mktemp -d /tmp/qor-demo-XXXXXX)
DISPLAY_NUM=:$((90 + RANDOM % 9))
pids=()
cleanup() {
    trap - EXIT INT TERM
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    bash scripts/netns.sh down "$PREFIX"
    echo "demo: stopped; the colleagues' data and logs stay in $DIR"
}
trap cleanup EXIT INT TERM
bash scripts/netns.sh up "$PREFIX" $((N + 1))

ip netns exec "$PREFIX-1" Xvfb "$DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp >"$DIR/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S /tmp/.X11-unix/X${DISPLAY_NUM#:} ]] && break; sleep 0.1; done

names=(张三 李四 王五)
departments=(研发部 市场部 行政部)
for ((i = 2; i <= N + 1; i++)); do
    mkfifo "$DIR/peer$i.in"
    exec {fd}<>"$DIR/peer$i.in" # held open so that the colleague never sees the end of its input
    QOR_HOME="$DIR/peer$i" ip netns exec "$PREFIX-$i" "$BUILD/peer/qor-peer" \
        --name "${names[i - 2]}" --department "${departments[i - 2]}" <&$fd >"$DIR/peer$i.log" 2>&1 &
    pids+=($!)
done

QOR_HOME="$DIR/qor" DISPLAY=$DISPLAY_NUM ip netns exec "$PREFIX-1" "$BUILD/src/app/Qor" >"$DIR/qor.log" 2>&1 &
pids+=($!)

cat <<MSG
demo: Qor runs on 10.77.0.1 under Xvfb $DISPLAY_NUM; colleagues on 10.77.0.2..$((N + 1)):
$(for ((i = 2; i <= N + 1; i++)); do echo "  ${names[i - 2]} (${departments[i - 2]}) at 10.77.0.$i: events in $DIR/peer$i.log"; done)
Take a screenshot:        DISPLAY=$DISPLAY_NUM import -window root /tmp/qor.png
Make a colleague act:     echo 'status 3' > $DIR/peer2.in      (commands: qor-peer --help)
Click or type into Qor:   DISPLAY=$DISPLAY_NUM xdotool ...
Ctrl-C ends the demo.
MSG
wait "${pids[-1]}" || true
