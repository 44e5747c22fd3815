#!/usr/bin/env bash
# Private two-namespace network for the gateway tests, nothing in the root namespace is touched:
#   <prefix>j (gateway): 10.213.0.2/24  <-veth->  <prefix>c (clients): 10.213.0.1/24
# plus a decoy interface in the client namespace that must never appear in a candidate.
# Usage: janus_netns.sh up PREFIX | janus_netns.sh down PREFIX
set -euo pipefail
cmd=${1:?up or down}
prefix=${2:?namespace prefix}
nsj="${prefix}j"
nsc="${prefix}c"
case "$cmd" in
up)
  ip netns add "$nsj"
  ip netns add "$nsc"
  ip link add vc0 netns "$nsc" type veth peer name vj0 netns "$nsj"
  for ns in "$nsj" "$nsc"; do
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.default.disable_ipv6=1
  done
  ip netns exec "$nsj" ip addr add 10.213.0.2/24 dev vj0
  ip netns exec "$nsj" ip link set vj0 up
  ip netns exec "$nsc" ip addr add 10.213.0.1/24 dev vc0
  ip netns exec "$nsc" ip link set vc0 up
  ip netns exec "$nsc" ip link add dmy0 type veth peer name dmy1
  ip netns exec "$nsc" ip link set dmy1 up
  ip netns exec "$nsc" ip addr add 10.213.9.1/24 dev dmy0
  ip netns exec "$nsc" ip link set dmy0 up
  ;;
down)
  ip netns del "$nsc" 2>/dev/null || true
  ip netns del "$nsj" 2>/dev/null || true
  ;;
*)
  echo "usage: $0 up|down PREFIX" >&2
  exit 2
  ;;
esac
