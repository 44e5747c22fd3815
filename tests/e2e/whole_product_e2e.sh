#!/usr/bin/env bash
# The whole product as a user runs it, end to end: the real velmora under Xvfb, driven with
# xdotool, against the simulator whose agent chats and calls through the real gateway.
# Runs inside tests/support/janus/scripts/with_janus.sh (the gateway in its own network
# namespace, this script in the clients' one) and scripts/with-secret-service (a private
# session bus with an unlocked keyring and a fresh home). It starts a fake notification
# server on that bus, a private sound server whose null sink velmora plays into (the test
# records its monitor), the simulator and velmora, and stops every one of them (by pid).
#   whole_product_e2e.sh BIN_DIR
set -euo pipefail
bin=${1:?give the bin folder of the build}
: "${JANUS_TEST_URL:?run inside with_janus.sh}" "${JANUS_TEST_CLIENT_IP:?}"
for tool in Xvfb xdotool pulseaudio pactl parec python3; do
  command -v "$tool" >/dev/null || { echo "whole_product_e2e: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
chmod 700 "$work"
pids=()
started=$(date +%s)
step() { echo "[e2e +$(($(date +%s) - started))s] $*"; }
fail() {
  echo "FAILED: $*" >&2
  import -window root "$work/screen.png" 2>/dev/null || true
  for log in simulator velmora notifications pulse; do
    echo "---- last lines of $log.log ----" >&2
    tail -n 30 "$work/$log.log" >&2 2>/dev/null || true
  done
  [ -z "${KEEP_E2E_SCREENSHOT:-}" ] || cp "$work/screen.png" "$KEEP_E2E_SCREENSHOT" 2>/dev/null || true
  exit 1
}
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[$i]}
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq 1 $((limit * 5))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  return 1
}
log_has() { grep -q -- "$2" "$work/$1.log"; }

# ---- the desktop: X server, notifications, sound
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 20 xdotool getdisplaygeometry || fail "Xvfb did not start"
"$bin/fake_notification_daemon" >"$work/notifications.log" 2>&1 &
pids+=($!)
wait_for 20 log_has notifications "notifications ready" || fail "the notification server did not start"

export PULSE_RUNTIME_PATH="$work/pulse-runtime"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  --load="module-null-sink sink_name=velmora_out" \
  --load="module-null-sink sink_name=velmora_mic_feed" \
  --load="module-remap-source master=velmora_mic_feed.monitor source_name=velmora_mic" \
  --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse.sock"
wait_for 20 pactl info || fail "the sound server did not start"
pactl set-default-sink velmora_out
# The call engine needs a capture device to join a call: a silent virtual microphone.
pactl set-default-source velmora_mic
parec -d velmora_out.monitor --format=s16le --rate=16000 --channels=1 >"$work/heard.raw" 2>"$work/parec.log" &
pids+=($!)

# ---- the service and the program
"$bin/velmora-simulator" --port 0 --clean --state-file "$work/simulator/state.json" \
  --gateway "$JANUS_TEST_URL" --gateway-local-ip "$JANUS_TEST_CLIENT_IP" ${E2E_SIM_ARGS:-} >"$work/simulator.log" 2>&1 &
pids+=($!)
wait_for 30 log_has simulator "codes the service would e-mail" || fail "the simulator did not start"
api=$(sed -n 's/^  API: *//p' "$work/simulator.log")
email=$(sed -n 's/^  sign in with e-mail \(\S*\) and password \(\S*\)$/\1/p' "$work/simulator.log")
password=$(sed -n 's/^  sign in with e-mail \(\S*\) and password \(\S*\)$/\2/p' "$work/simulator.log")
[ -n "$api" ] && [ -n "$email" ] && [ -n "$password" ] || fail "the simulator's banner has no account"
cp -r "$bin/assets" "$work/assets"
printf 'API_URL=%s\n' "$api" >"$work/assets/.env"

step "starting velmora"
QT_QPA_PLATFORM=xcb VELMORA_ASSETS_DIR="$work/assets" "$bin/velmora" >"$work/velmora.log" 2>&1 &
velmora=$!
pids+=($velmora)
main_window() { xdotool search --onlyvisible --name '^Velmora$' | head -1; }
wait_for 60 main_window || fail "no velmora window"
window=$(main_window)
shot() { import -window root "$work/screen.png" 2>/dev/null || true; }
focus() { xdotool windowfocus --sync "$window" 2>/dev/null || true; }
# A point of the main window, as fractions of its size.
click_at() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$window")"
  x=$(python3 -c "print(int($X + $WIDTH * $1))")
  y=$(python3 -c "print(int($Y + $HEIGHT * $2))")
  xdotool mousemove "$x" "$y" click 1
}
# The composer sits along the bottom of the open conversation.
write() {
  focus
  click_at 0.6 0.95
  xdotool type --delay 15 "$1"
  xdotool key Return
}

# ---- sign in
step "signing in"
sleep 1
focus
xdotool type --delay 15 "$email"
xdotool key Tab
xdotool type --delay 15 "$password"
xdotool key Return
wait_for 30 log_has velmora "Activating Conversations" || fail "not signed in"
# The first start asks once about the microphone; its button has the focus.
mic_dialog() { xdotool search --onlyvisible --name '^Microphone access' | head -1; }
if wait_for 10 mic_dialog; then
  xdotool windowfocus --sync "$(mic_dialog)" key Return || true
  wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Microphone access"' || fail "the microphone question stays"
fi

# ---- a conversation: the agent answers (what it answers and how velmora shows it is
# checked by simulator_agent_tests and the conversation screen's tests)
step "opening a conversation and writing"
answered=0
for attempt in 1 2 3; do
  focus
  click_at 0.3 0.36  # the first conversation of the list
  sleep 1
  write "Hello from the end-to-end test"
  if wait_for 15 log_has simulator "answered in conversation"; then
    answered=1
    break
  fi
  step "no answer yet (attempt $attempt); trying again"
done
[ "$answered" -eq 1 ] || fail "the agent did not answer"

# ---- the agent calls; accept from the incoming-call dialog (its accept button has the focus)
step "asking for a call"
notified_before=$(grep -c "^notify:" "$work/notifications.log" || true)
notified() { [ "$(grep -c "^notify:" "$work/notifications.log" || true)" -gt "$notified_before" ]; }
write "Please call me"
wait_for 30 log_has simulator "ringing the client" || fail "the agent did not place the call"
incoming() { xdotool search --onlyvisible --name 'call' | grep -v "^$window\$" | head -1; }
wait_for 30 incoming || { shot; fail "no incoming-call dialog"; }
wait_for 10 notified || fail "no desktop notification for the incoming call"
step "notified: $(grep "^notify:" "$work/notifications.log" | tail -1)"
step "accepting the call"
xdotool windowfocus --sync "$(incoming)" key space
wait_for 30 log_has simulator "in the call, speaking" || { shot; fail "the call did not connect"; }

# ---- hear the agent: what velmora plays reaches the null sink
step "listening"
from=$(stat -c %s "$work/heard.raw")
sleep 6
pactl list short sink-inputs >"$work/sink-inputs.txt" 2>&1 || true
level=$(python3 - "$work/heard.raw" "$from" <<'EOF'
import array, math, sys
raw = open(sys.argv[1], 'rb').read()[int(sys.argv[2]) & ~1:]
data = array.array('h', raw[:len(raw) & ~1])
print(int(math.sqrt(sum(s * s for s in data) / len(data))) if data else 0)
EOF
)
step "level heard: $level (RMS of 16-bit samples)"
[ "$level" -gt 100 ] || cat "$work/sink-inputs.txt" >&2
[ "$level" -gt 100 ] || fail "velmora played silence while the agent spoke (RMS $level)"

# ---- the agent asks for the screen and for control: consent, share the whole screen (the
#   picker's first source has the keyboard: Space picks it, Enter shares), the grant; then the
#   agent's pointer pattern ends at the screen's centre.
wait_for 20 log_has simulator "asked for the screen and remote control" || fail "the agent did not ask for control"
consent() { xdotool search --onlyvisible --name 'Remote control request' | head -1; }
wait_for 20 consent || { shot; fail "no consent dialog"; }
step "agreeing to remote control"
xdotool windowfocus --sync "$(consent)" key Return  # "proceed" is the default button
picker() { xdotool search --onlyvisible --name 'Choose what to share' | head -1; }
wait_for 20 picker || { shot; fail "no screen picker"; }
sleep 2  # the sources and their thumbnails load
step "sharing the screen"
xdotool windowfocus --sync "$(picker)" key space
sleep 0.5
xdotool windowfocus --sync "$(picker)" key Return
wait_for 30 log_has simulator "receiving the client's screen" || { shot; fail "the agent did not receive the screen"; }
wait_for 30 log_has simulator "remote control granted" || { shot; fail "remote control was not granted"; }
wait_for 30 log_has simulator "moved the pointer to (0.5, 0.5)" || fail "the agent did not move the pointer"
sleep 1
eval "$(xdotool getmouselocation --shell)"
read -r width height < <(xdotool getdisplaygeometry)
step "pointer at $X,$Y on a ${width}x${height} screen"
[ $((X - width / 2)) -le 8 ] && [ $((width / 2 - X)) -le 8 ] && [ $((Y - height / 2)) -le 8 ] &&
  [ $((height / 2 - Y)) -le 8 ] || fail "the agent's pointer did not land at the screen's centre"

# ---- the agent hangs up
step "waiting for the hang-up"
wait_for 60 log_has simulator "hung up" || fail "the agent did not hang up"
wait_for 30 log_has velmora "Call ended" || fail "velmora did not end the call"

# ---- sign out from the settings page (window fractions of the 1600x1000 layout), then quit.
step "signing out"
focus
click_at 0.06 0.945  # the sidebar's "Settings"
sleep 3
click_at 0.387 0.807  # "Sign out" on the settings page
sleep 2
click_at 0.575 0.504  # "Sign out" in its confirmation
wait_for 20 log_has velmora "Chat: signed out" || { shot; fail "velmora did not sign out"; }
step "quitting"
kill -TERM "$velmora"
wait_for 20 bash -c "! kill -0 $velmora" || fail "velmora did not quit"

# ---- no secret in either log. The simulator's banner names the seeded demo password on
# purpose (once); nothing else may show it, a token, the call's PIN or ICE credentials.
grep -qF -- "$password" "$work/velmora.log" && fail "the password reached velmora's log"
[ "$(grep -cF -- "$password" "$work/simulator.log")" -le 1 ] || fail "the password reached the simulator's log"
for pattern in '"pin" *: *"\?[0-9]' '"callPin" *: *"[0-9]' 'a=ice-pwd:[^*]' '"token" *: *"[^"*]' 'Bearer [A-Za-z0-9]' \
  'acc-[0-9A-Za-z]\{6,\}' 'ref-[0-9A-Za-z]\{6,\}'; do
  if grep -q -- "$pattern" "$work/velmora.log" "$work/simulator.log"; then
    grep -n -- "$pattern" "$work/velmora.log" "$work/simulator.log" | head -3 | cut -c1-300 >&2
    fail "a secret reached a log ($pattern)"
  fi
done
step "passed"
