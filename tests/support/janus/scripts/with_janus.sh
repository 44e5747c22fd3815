#!/usr/bin/env bash
# Runs one program against a real Janus gateway in a private network:
#   - two network namespaces with unique names for this run (gateway and clients),
#   - a generated gateway configuration in a private temporary folder,
#   - `janus` in the gateway namespace, the program in the client namespace,
# and always removes all of it again, whatever the program's outcome.
# The program finds the gateway in JANUS_TEST_URL (and JANUS_TEST_IP / JANUS_TEST_CLIENT_IP).
# Usage: with_janus.sh [--reclaim SECONDS] PROGRAM [ARGS...]   (root only)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reclaim=0
if [ "${1:-}" = "--reclaim" ]; then
  reclaim=$2
  shift 2
fi
[ "$#" -ge 1 ] || { echo "usage: $0 [--reclaim S] PROGRAM [ARGS...]" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "with_janus.sh: the gateway tests need root (network namespaces)" >&2
  exit 1
fi
command -v janus >/dev/null || { echo "with_janus.sh: janus is not installed (scripts/install-deps)" >&2; exit 1; }

prefix="vj$$r$((RANDOM % 1000))"
work=$(mktemp -d /tmp/velmora-janus.XXXXXX)
chmod 700 "$work"
janus_pid=""
cleanup() {
  rc=$?
  if [ -n "$janus_pid" ] && kill -0 "$janus_pid" 2>/dev/null; then
    kill -TERM "$janus_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$janus_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$janus_pid" 2>/dev/null || true
    wait "$janus_pid" 2>/dev/null || true
  fi
  "$here/janus_netns.sh" down "$prefix"
  if [ "$rc" -ne 0 ] && [ -f "$work/janus.log" ]; then
    echo "---- last gateway log lines ----" >&2
    tail -n 40 "$work/janus.log" >&2 || true
  fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$here/janus_netns.sh" up "$prefix"
JCONF="$work/conf" RECLAIM="$reclaim" sh "$here/janus_conf.sh" 10.213.0.2 10.213.0.2 >/dev/null
ip netns exec "${prefix}j" janus -F "$work/conf" -L "$work/janus.log" -N >/dev/null 2>&1 &
janus_pid=$!

# Ready when the WebSocket port answers inside the gateway namespace.
ready=0
for _ in $(seq 1 300); do
  if ip netns exec "${prefix}c" bash -c 'exec 3<>/dev/tcp/10.213.0.2/8188' 2>/dev/null; then
    ready=1
    break
  fi
  kill -0 "$janus_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  echo "with_janus.sh: the gateway did not start" >&2
  exit 1
fi

export JANUS_TEST_URL="ws://10.213.0.2:8188"
export JANUS_TEST_IP="10.213.0.2"
export JANUS_TEST_CLIENT_IP="10.213.0.1"
export JANUS_TEST_NETNS="${prefix}c"
set +e
ip netns exec "${prefix}c" "$@"
status=$?
set -e
exit "$status"
