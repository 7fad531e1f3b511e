#!/usr/bin/env bash
# Test hosts on a private network, for discovery on the wire.
#
#   hosts.sh up NAME COUNT      bridge NAME-br (10.222.0.1/24) in this namespace, with the default
#                               route on it so 255.255.255.255 has somewhere to go, and COUNT host
#                               namespaces NAME-1..COUNT at 10.222.0.11, .12, ...
#   hosts.sh down NAME COUNT
#   hosts.sh exec NAME I CMD... run CMD in host I
#
# It refuses to touch the machine's own network namespace: it only runs inside
# a namespace of the test's own (scripts/test enters one with unshare --net).
set -euo pipefail

if [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
    echo "hosts.sh: refusing to run in the machine's own network namespace" >&2
    exit 3
fi

cmd=$1 name=$2
case "$cmd" in
    up)
        count=$3
        ip link set lo up
        ip link add "$name-br" type bridge
        ip addr add 10.222.0.1/24 dev "$name-br"
        ip link set "$name-br" up
        ip route replace default dev "$name-br"
        for i in $(seq 1 "$count"); do
            ns="$name-$i"
            ip netns add "$ns"
            ip link add "$name-h$i" type veth peer name "$name-p$i"
            ip link set "$name-p$i" master "$name-br"
            ip link set "$name-p$i" up
            ip link set "$name-h$i" netns "$ns"
            ip -n "$ns" link set lo up
            ip -n "$ns" addr add "10.222.0.$((10 + i))/24" dev "$name-h$i"
            ip -n "$ns" link set "$name-h$i" up
            ip -n "$ns" route add default dev "$name-h$i"
        done
        # Wait until the bridge ports forward (no STP on a fresh bridge, but links take a moment).
        for _ in $(seq 1 50); do
            if [ "$(cat /sys/class/net/$name-br/operstate 2>/dev/null)" = up ]; then break; fi
            sleep 0.1
        done
        ;;
    down)
        count=$3
        for i in $(seq 1 "$count"); do
            ip netns pids "$name-$i" 2>/dev/null | xargs -r kill 2>/dev/null || true
            ip netns del "$name-$i" 2>/dev/null || true
        done
        ip link del "$name-br" 2>/dev/null || true
        ip route del default 2>/dev/null || true
        ;;
    exec)
        i=$3; shift 3
        exec ip netns exec "$name-$i" "$@"
        ;;
    *) echo "usage: hosts.sh up|down NAME COUNT | exec NAME I CMD..." >&2; exit 2 ;;
esac
