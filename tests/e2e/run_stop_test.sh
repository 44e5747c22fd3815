#!/usr/bin/env bash
# scripts/run ends only after everything it started has ended, however slowly velmora quits.
# A stand-in velmora takes 8 s to quit after TERM; a stand-in simulator quits at once; the
# real gateway runs in scripts/run's private network namespace, so every stage of scripts/run
# takes part. Two ways to stop it, side by side: TERM to scripts/run, and an interrupt to its
# whole process group (what Ctrl+C in its terminal sends). Each must wait for the stand-in to
# quit on its own and leave no process behind.
#   run_stop_test.sh    (root: scripts/run makes its network namespace)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run_stop_test: needs root (scripts/run's network namespace)" >&2; exit 1; }
for tool in janus python3 setsid; do
  command -v "$tool" >/dev/null || { echo "run_stop_test: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run-stop.XXXXXX")
tag="velmora-run-stop-$$-$RANDOM"  # in the environment of everything the runs start
# Processes whose tag matches $1 (a pattern), one "pid command line" a line.
tagged() {
  local environ pid
  for environ in $(grep -lzx "VELMORA_RUN_STOP_TAG=$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
}
cleanup() {
  local pid _
  while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done < <(tagged "$tag-.*")
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/build/bin"
cat >"$work/build/bin/velmora" <<'PY'
#!/usr/bin/env python3
import os, signal, sys, time
def note(line):
    with open(os.environ["STAND_IN_NOTES"], "a") as notes:
        notes.write(line + "\n")
def quit_slowly(*_):
    note("asked to quit")
    time.sleep(8)
    note("quit")
    sys.exit(0)
signal.signal(signal.SIGTERM, quit_slowly)
note("started")
while True:
    signal.pause()
PY
cat >"$work/build/bin/velmora-simulator" <<'PY'
#!/usr/bin/env python3
import signal, sys
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("velmora-simulator ready", flush=True)
while True:
    signal.pause()
PY
chmod +x "$work/build/bin/velmora" "$work/build/bin/velmora-simulator"

# Starts scripts/run as a user would (in a process group of its own, interrupts not ignored
# as they are for a script's background command), stops it with $2 sent to $3 (run:
# scripts/run itself; group: its process group) and checks what it left. Prints what went
# wrong, if anything.
stop_case() {
  local name=$1 signal=$2 target=$3 home="$work/$1" run_pid deadline
  mkdir -p "$home"/{home,data,state,config,cache,runtime}
  chmod 700 "$home/runtime"
  HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" DISPLAY=:0 VELMORA_RUN_SKIP_BUILD=1 \
    VELMORA_BUILD_DIR="$work/build" STAND_IN_NOTES="$home/notes" VELMORA_RUN_STOP_TAG="$tag-$name" \
    env --default-signal=INT setsid "$here/scripts/run" >"$home/run.log" 2>&1 </dev/null &
  run_pid=$!
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -qx started "$home/notes" 2>/dev/null && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -qx started "$home/notes" 2>/dev/null; then
    echo "$name: velmora did not start"
    cat "$home/run.log"
    return
  fi
  grep -q "CALLS ARE OFF" "$home/run.log" && { echo "$name: scripts/run did not run its private network"; return; }
  if [ "$target" = group ]; then kill "-$signal" -- "-$run_pid"; else kill "-$signal" "$run_pid"; fi
  deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$run_pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$run_pid" 2>/dev/null; then
    echo "$name: scripts/run did not end within a minute"
    return
  fi
  grep -qx quit "$home/notes" || echo "$name: scripts/run ended before velmora had quit ($(tr '\n' ',' <"$home/notes"))"
  local left
  left=$(tagged "$tag-$name")
  [ -z "$left" ] || printf '%s: outlived scripts/run:\n%s\n' "$name" "$left"
}

stop_case term TERM run >"$work/term.result" &
term_case=$!
stop_case interrupt INT group >"$work/interrupt.result" &
interrupt_case=$!
wait "$term_case" "$interrupt_case"
failures=$(cat "$work/term.result" "$work/interrupt.result")
if [ -n "$failures" ]; then
  echo "FAILED:" >&2
  echo "$failures" >&2
  exit 1
fi
echo "passed: both stops waited for velmora and left nothing behind"
