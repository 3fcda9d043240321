#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/isolate.sh CMD [ARG...]: runs CMD in a private network namespace where only loopback is up,
# so nothing it sends (broadcasts included) can reach the machine's own network. Hosts that CMD makes
# with scripts/netns.sh live beside it, joined only to each other.
#
# As root: a new network namespace. Otherwise: a user namespace with its own network namespace where
# the system allows it (namespace tests then report skipped). When neither can be made, CMD does not
# run: the script says so and exits with 3.
set -euo pipefail

[[ $# -ge 1 ]] || { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# Inside: bring loopback up, check that nothing else is up, then become CMD.
if [[ ${1:-} == --inside ]]; then
    shift
    IP=$(command -v ip || echo /usr/sbin/ip)
    "$IP" link set lo up
    if "$IP" -o link show up | awk -F': ' '{print $2}' | grep -vqx 'lo'; then
        echo "isolate.sh: the new network namespace has interfaces other than loopback up; not running" >&2
        exit 3
    fi
    export QOR_ISOLATED=1
    exec "$@"
fi

self=$(readlink -f "$0")
if [[ $(id -u) -eq 0 ]] && unshare --net true 2>/dev/null; then
    exec unshare --net -- bash "$self" --inside "$@"
fi
if unshare --user --map-root-user --net true 2>/dev/null; then
    exec unshare --user --map-root-user --net -- bash "$self" --inside "$@"
fi
cat >&2 <<'MSG'
isolate.sh: cannot make a private network namespace here (needs root, or unprivileged user
namespaces: sysctl kernel.unprivileged_userns_clone=1). Refusing to run tests or benchmarks on this
machine's own network, where their broadcasts would reach real colleagues.
MSG
exit 3
