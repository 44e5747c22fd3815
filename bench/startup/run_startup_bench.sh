#!/usr/bin/env bash
# Measures velmora's start-up as a user starts it: a virtual X server, a private D-Bus
# session with an unlocked keyring, a fresh home folder per run, and the local service
# simulator when it is built, so no request leaves the machine.
#   bin/run_startup_bench.sh [--runs N]
set -euo pipefail
bin="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The keyring is created and unlocked with a password before the program starts, so
# storing the session never asks for one (no prompt can stall a start).
if [ -z "${VELMORA_BENCH_INNER:-}" ]; then
  export VELMORA_BENCH_INNER=1
  exec "$bin/with-secret-service" "$0" "$@"
fi

display_file="$(mktemp)"
state_dir="$(mktemp -d)"  # the simulator starts from its seed and leaves the user's state alone
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
  rm -rf "$state_dir"
}
trap cleanup EXIT
# The server writes its display number once it serves; a loaded machine takes seconds.
for _ in $(seq 400); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "run_startup_bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"

if [ -x "$bin/velmora-simulator" ]; then
  "$bin/velmora-simulator" --clean --state-file "$state_dir/state.json" >/dev/null 2>&1 &
  sim_pid=$!
  sleep 0.5
fi

"$bin/startup_bench" "$bin/velmora" "$@"
