#!/usr/bin/env bash
# The whole product as a user runs it, end to end, started through scripts/run itself: its
# private network, its gateway configuration and its simulator. Velmora runs under Xvfb,
# driven with xdotool; a private sound server gives it a microphone that plays a known tone,
# and the simulator's agent says which frequency it hears. Runs inside
# scripts/with-secret-service (a private session bus with an unlocked keyring, a fresh home).
# It starts a fake notification server on that bus, the sound server and scripts/run, and
# stops every one of them.
#   whole_product_e2e.sh BUILD_DIR    (root: scripts/run makes its network namespace)
set -euo pipefail
build=${1:?give the build folder}
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in Xvfb xdotool pulseaudio pactl parec python3 import; do
  command -v "$tool" >/dev/null || { echo "whole_product_e2e: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-e2e.XXXXXX")
chmod 700 "$work"
pids=()
run_pid=""
started=$(date +%s)
sim_log="${XDG_DATA_HOME:?run inside scripts/with-secret-service}/velmora-simulator/simulator.log"
app_log="${XDG_STATE_HOME:-$HOME/.local/state}/velmora/velmora.log"
step() { echo "[e2e +$(($(date +%s) - started))s] $*"; }
shot() { import -window root "$work/screen.png" 2>/dev/null || true; }
# With E2E_SHOTS=FOLDER, the screen at the named moments is kept there for a person to look at.
keep_shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png" 2>/dev/null || true; }
fail() {
  echo "FAILED: $*" >&2
  shot
  { echo "---- the sound server's streams ----"; pactl list short source-outputs; pactl list short sink-inputs; } >&2 2>/dev/null || true
  for log in "$sim_log" "$app_log" "$work/run.log" "$work/notifications.log" "$work/pulse.log"; do
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2 2>/dev/null || true
  done
  [ -z "${KEEP_E2E_SCREENSHOT:-}" ] || cp "$work/screen.png" "$KEEP_E2E_SCREENSHOT" 2>/dev/null || true
  exit 1
}
# Asks a program to end and forces it after $2 seconds (6 unless given).
stop_pid() {
  kill -TERM "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + ${2:-6}))
  while [ "$SECONDS" -lt "$deadline" ]; do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
  # scripts/run stops velmora, the simulator, the gateway and its network itself, however
  # long they take; forcing its group is for a scripts/run that hangs.
  [ -z "$run_pid" ] || stop_pid "$run_pid" 60
  [ -z "$run_pid" ] || kill -KILL -- "-$run_pid" 2>/dev/null || true
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_pid "${pids[$i]}"; done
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
sim_has() { grep -q -- "$1" "$sim_log" 2>/dev/null; }
app_has() { grep -q -- "$1" "$app_log" 2>/dev/null; }
sim_count() { grep -c -- "$1" "$sim_log" 2>/dev/null || true; }

# ---- the desktop: X server, notifications, sound
# The server takes the first display number free and writes it once it serves. It keeps its
# socket file: velmora runs in scripts/run's private network, which sees no abstract socket.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 20 grep -qx '[0-9]\+' "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
wait_for 20 xdotool getdisplaygeometry || fail "Xvfb does not answer on $DISPLAY"
"$build/bin/fake_notification_daemon" >"$work/notifications.log" 2>&1 &
pids+=($!)
wait_for 20 grep -q "notifications ready" "$work/notifications.log" || fail "the notification server did not start"

# The sound server of a headless machine: outputs only, so its capture sources are the
# monitors of those outputs. A tone plays into "velmora_room", whose monitor is the default
# source: the microphone velmora must accept. A second tone plays into "velmora_line" for the
# remapped source added later, a real source that velmora must prefer.
export PULSE_RUNTIME_PATH="$work/pulse-runtime"
mkdir -p "$PULSE_RUNTIME_PATH"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  --load="module-null-sink sink_name=velmora_out" \
  --load="module-null-sink sink_name=velmora_room" \
  --load="module-null-sink sink_name=velmora_line" \
  --load="module-native-protocol-unix socket=$work/pulse.sock auth-anonymous=1" >"$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse.sock"
wait_for 20 pactl info || fail "the sound server did not start"
pactl set-default-sink velmora_out
pactl load-module module-sine sink=velmora_room frequency=440 >/dev/null
pactl load-module module-sine sink=velmora_line frequency=660 >/dev/null
pactl set-default-source velmora_room.monitor
parec -d velmora_out.monitor --format=s16le --rate=16000 --channels=1 >"$work/heard.raw" 2>"$work/parec.log" &
pids+=($!)

# ---- the product, as the README starts it (built already by the test build)
# The simulator records every token, PIN and gateway token it hands out; the logs are
# searched for these values at the end.
export VELMORA_SIMULATOR_SECRETS_RECORD="$work/issued-secrets"
step "starting scripts/run"
VELMORA_RUN_SKIP_BUILD=1 VELMORA_BUILD_DIR="$build" setsid "$here/scripts/run" --clean >"$work/run.log" 2>&1 </dev/null &
run_pid=$!
wait_for 60 sim_has "codes the service would e-mail" || fail "the simulator did not start"
grep -q "CALLS ARE OFF" "$work/run.log" "$sim_log" && fail "scripts/run turned calls off"
email=$(sed -n 's/^  sign in with e-mail \(\S*\) and password \(\S*\)$/\1/p' "$sim_log")
password=$(sed -n 's/^  sign in with e-mail \(\S*\) and password \(\S*\)$/\2/p' "$sim_log")
[ -n "$email" ] && [ -n "$password" ] || fail "the simulator's banner has no account"

main_window() { xdotool search --onlyvisible --name '^Velmora$' | head -1; }
wait_for 60 main_window || fail "no velmora window"
window=$(main_window)
focus() { xdotool windowfocus --sync "$window" 2>/dev/null || true; }
# A point of the main window, as fractions of its size.
click_at() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove "$(python3 -c "print(int($X + $WIDTH * $1))")" "$(python3 -c "print(int($Y + $HEIGHT * $2))")" click 1
}
# The composer sits along the bottom of the open conversation.
write() {
  focus
  click_at 0.6 0.95
  xdotool type --delay 15 "$1"
  xdotool key Return
}
# Pixels of the screen whose colour lies in a box, counted by ImageMagick.
count_colour() {  # R_MIN R_MAX G_MIN G_MAX B_MIN B_MAX
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || { echo 0; return; }
  python3 - "$work/screen.ppm" "$@" <<'PY'
import sys
path, lo_r, hi_r, lo_g, hi_g, lo_b, hi_b = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
fields, at = [], 0
while len(fields) < 4:  # P6, width, height, maximum; comments start with '#'
    while data[at:at + 1].isspace():
        at += 1
    if data[at:at + 1] == b'#':
        at = data.index(b'\n', at)
        continue
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
pixels = data[at + 1:]
n = 0
for i in range(0, len(pixels) - 2, 3):
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    if lo_r <= r <= hi_r and lo_g <= g <= hi_g and lo_b <= b <= hi_b:
        n += 1
print(n)
PY
}

# The centre "X Y" of the screen's pixels whose colour lies in a box; nothing when fewer than 200.
centre_of_colour() {  # R_MIN R_MAX G_MIN G_MAX B_MIN B_MAX
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || return 0
  python3 - "$work/screen.ppm" "$@" <<'PY'
import sys
path, lo_r, hi_r, lo_g, hi_g, lo_b, hi_b = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
header = data.split(b'\n', 3)  # P6, "width height", maximum, pixels (as ImageMagick writes it)
width = int(header[1].split()[0])
pixels = header[3]
xs, ys = [], []
for i in range(0, len(pixels) - 2, 3):
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    if lo_r <= r <= hi_r and lo_g <= g <= hi_g and lo_b <= b <= hi_b:
        xs.append(i // 3 % width)
        ys.append(i // 3 // width)
if len(xs) >= 200:
    print(sum(xs) // len(xs), sum(ys) // len(ys))
PY
}

# Dark pixels (text) in a part of the main window given as fractions of its size.
count_text() {  # LEFT TOP RIGHT BOTTOM
  local X Y WIDTH HEIGHT SCREEN geometry
  geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null) || { echo 0; return; }  # no window
  eval "$geometry"
  import -window root -depth 8 "$work/screen.ppm" 2>/dev/null || { echo 0; return; }
  python3 - "$work/screen.ppm" "$X" "$Y" "$WIDTH" "$HEIGHT" "$@" <<'PY'
import sys
path = sys.argv[1]
x, y, w, h = map(int, sys.argv[2:6])
left, top, right, bottom = map(float, sys.argv[6:10])
data = open(path, 'rb').read()
header = data.split(b'\n', 3)  # P6, "width height", maximum, pixels (as ImageMagick writes it)
width = int(header[1].split()[0])
pixels = header[3]
n = 0
for row in range(y + int(h * top), y + int(h * bottom)):
    for col in range(x + int(w * left), x + int(w * right)):
        i = (row * width + col) * 3
        if pixels[i] < 80 and pixels[i + 1] < 80 and pixels[i + 2] < 80:
            n += 1
print(n)
PY
}

# ---- sign in
step "signing in"
# Typing before the page is on screen loses the keys (a loaded machine draws it late).
wait_for 60 app_has "sign-in page on screen" || fail "no sign-in page"
sleep 1
focus
xdotool type --delay 15 "$email"
xdotool key Tab
xdotool type --delay 15 "$password"
xdotool key Return
wait_for 30 app_has "Activating Conversations" || fail "not signed in"
# The first start asks once about the microphone; its button has the focus.
mic_dialog() { xdotool search --onlyvisible --name '^Microphone access' | head -1; }
if wait_for 10 mic_dialog; then
  xdotool windowfocus --sync "$(mic_dialog)" key Return || true
  wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Microphone access"' || fail "the microphone question stays"
fi

# ---- a conversation: the agent answers
step "opening a conversation and writing"
answered=0
for attempt in 1 2 3; do
  focus
  click_at 0.3 0.18  # the first conversation of the list (Sam's, with the long history)
  sleep 1
  write "Hello from the end-to-end test"
  if wait_for 15 sim_has "answered in conversation"; then
    answered=1
    break
  fi
  step "no answer yet (attempt $attempt); trying again"
done
[ "$answered" -eq 1 ] || fail "the agent did not answer"
sleep 2
keep_shot conversation

# Waits for the agent's next answer after writing $1.
ask_agent() {
  local before
  before=$(sim_count "answered in conversation")
  write "$1"
  wait_for 20 bash -c "[ \$(grep -c 'answered in conversation' '$sim_log') -gt $before ]" || fail "no answer to \"$1\""
}
downloaded() { find "${XDG_RUNTIME_DIR:-/nonexistent}/velmora" "${XDG_CACHE_HOME:-$HOME/.cache}/velmora" -name "$1" -size +0 2>/dev/null | head -1; }
# ---- the agent's picture: decoded and on screen (its teal lower half), not a placeholder
step "asking for a picture"
teal_before=$(count_colour 90 160 195 245 180 235)
ask_agent "A picture, please"
teal=0
for _ in $(seq 1 15); do
  teal=$(($(count_colour 90 160 195 245 180 235) - teal_before))
  [ "$teal" -lt 2000 ] || break
  sleep 1
done
step "the picture's colours on screen: $teal more pixels than before it came"
[ "$teal" -ge 2000 ] || fail "the agent's picture is not shown"
keep_shot picture

# ---- the agent's PDF guide is fetched whole and offered to open; its voice note plays to the end
step "asking for the PDF guide"
ask_agent "The pdf guide please"
pdf_fetched() { [ -n "$(downloaded getting-started.pdf)" ]; }
wait_for 20 pdf_fetched || fail "the agent's PDF was not fetched"
cmp -s "$(downloaded getting-started.pdf)" "$build/bin/assets/demo/getting-started.pdf" || fail "the fetched PDF differs from the agent's"
step "asking for a voice note"
ask_agent "A voice note please"
sleep 3  # the note is fetched and measured
from=$(stat -c %s "$work/heard.raw")
click_at 0.444 0.814  # the newest bubble's play button, above the composer
sleep 9  # the note lasts about seven seconds
played=$(python3 - "$work/heard.raw" "$from" <<'PY'
import array, math, sys
raw = open(sys.argv[1], 'rb').read()[int(sys.argv[2]) & ~1:]
data = array.array('h', raw[:len(raw) & ~1])
print(sum(1 for i in range(0, len(data) - 1600, 1600) if math.sqrt(sum(s * s for s in data[i:i + 1600]) / 1600) > 100))
PY
)
step "the voice note sounded in $played tenths of a second"
[ "$played" -ge 30 ] || fail "the agent's voice note did not play (sound in $played tenths of a second)"

# ---- the agent calls; accept from the incoming-call dialog (its accept button has the focus)
incoming() { xdotool search --onlyvisible --name 'call' | grep -v "^$window\$" | head -1; }
# Asks the agent for a call and waits for the incoming-call dialog and its notification.
ring() {
  local notified_before rang_before
  notified_before=$(grep -c "^notify:" "$work/notifications.log" || true)
  rang_before=$(sim_count "ringing the client")
  write "Please call me"
  wait_for 30 bash -c "[ \$(grep -c 'ringing the client' '$sim_log') -gt $rang_before ]" || fail "the agent did not place the call"
  wait_for 30 incoming || fail "no incoming-call dialog"
  wait_for 10 bash -c "[ \$(grep -c '^notify:' '$work/notifications.log') -gt $notified_before ]" ||
    fail "no desktop notification for the incoming call"
}
# $1: the tone the agent must hear from velmora's microphone.
call_and_listen() {
  local tone=$1
  joined_before=$(sim_count "in the call, speaking")
  heard_before=$(sim_count "hears the client")
  ring
  step "accepting the call"
  xdotool windowfocus --sync "$(incoming)" key space
  wait_for 30 bash -c "[ \$(grep -c 'in the call, speaking' '$sim_log') -gt $joined_before ]" || fail "the call did not connect"

  # The agent hears velmora's microphone: the tone, at its frequency.
  wait_for 20 bash -c "[ \$(grep -c 'hears the client' '$sim_log') -gt $heard_before ]" ||
    fail "the agent hears nothing from velmora's microphone"
  heard=$(grep 'hears the client' "$sim_log" | tail -1)
  step "agent: ${heard#*] }"
  keep_shot "call-$tone"
  hz=$(sed -n 's/.*strongest at \([0-9]*\) Hz.*/\1/p' <<<"$heard")
  [ -n "$hz" ] && [ "$hz" -ge $((tone - 15)) ] && [ "$hz" -le $((tone + 15)) ] ||
    fail "the agent heard ${hz:-no tone} Hz, not velmora's $tone Hz microphone"

  # Velmora plays the agent: what it plays reaches its output.
  from=$(stat -c %s "$work/heard.raw")
  sleep 4
  level=$(python3 - "$work/heard.raw" "$from" <<'PY'
import array, math, sys
raw = open(sys.argv[1], 'rb').read()[int(sys.argv[2]) & ~1:]
data = array.array('h', raw[:len(raw) & ~1])
print(int(math.sqrt(sum(s * s for s in data) / len(data))) if data else 0)
PY
)
  step "level velmora played: $level (RMS of 16-bit samples)"
  [ "$level" -gt 100 ] || fail "velmora played silence while the agent spoke (RMS $level)"
}

step "asking for a call (the microphone is an output's monitor)"
call_and_listen 440

# ---- the agent asks for the screen and for control: consent, share the whole screen (the
#   picker's first source has the keyboard: Space picks it, Enter shares), the grant; then the
#   agent's pointer pattern ends at the screen's centre.
wait_for 20 sim_has "asked for the screen and remote control" || fail "the agent did not ask for control"
consent() { xdotool search --onlyvisible --name 'Remote control request' | head -1; }
wait_for 20 consent || fail "no consent dialog"
step "agreeing to remote control"
xdotool windowfocus --sync "$(consent)" key Return  # "proceed" is the default button
picker() { xdotool search --onlyvisible --name 'Choose what to share' | head -1; }
wait_for 20 picker || fail "no screen picker"
sleep 2  # the sources and their thumbnails load
step "sharing the screen"
xdotool windowfocus --sync "$(picker)" key space
sleep 0.5
xdotool windowfocus --sync "$(picker)" key Return
wait_for 30 sim_has "receiving the client's screen" || fail "the agent did not receive the screen"
wait_for 30 sim_has "remote control granted" || fail "remote control was not granted"
wait_for 30 sim_has "moved the pointer to (0.5, 0.5)" || fail "the agent did not move the pointer"
sleep 1
eval "$(xdotool getmouselocation --shell)"
read -r width height < <(xdotool getdisplaygeometry)
step "pointer at $X,$Y on a ${width}x${height} screen"
[ $((X - width / 2)) -le 8 ] && [ $((width / 2 - X)) -le 8 ] && [ $((Y - height / 2)) -le 8 ] &&
  [ $((height / 2 - Y)) -le 8 ] || fail "the agent's pointer did not land at the screen's centre"

step "waiting for the hang-up"
wait_for 60 sim_has "hung up" || fail "the agent did not hang up"
wait_for 30 app_has "Call ended" || fail "velmora did not end the call"

# ---- a real source appears: velmora prefers it to the monitor
step "a second call with a real capture source beside the monitor"
pactl load-module module-remap-source master=velmora_line.monitor source_name=velmora_mic \
  source_properties=device.description=Line-in >/dev/null
sleep 1
ended_before=$(sim_count "hung up\|declined remote control\|the client ended the call")
call_and_listen 660
consent2() { xdotool search --onlyvisible --name 'Remote control request' | head -1; }
wait_for 30 consent2 || fail "no consent dialog in the second call"
xdotool windowfocus --sync "$(consent2)" key Escape  # refused
wait_for 30 sim_has "the client declined remote control" || fail "refusing remote control did not reach the agent"
wait_for 60 bash -c "[ \$(grep -c 'hung up' '$sim_log') -ge 2 ]" || fail "the agent did not hang up the second call"
# The sidebar loses its call entry (and "Settings" moves down) once velmora has ended the call.
wait_for 30 bash -c "[ \$(grep -c 'Call ended: updating' '$app_log') -ge 2 ]" || fail "velmora did not end the second call"
sleep 1

# ---- a call declined from its dialog (Shift+Tab moves the focus to "Decline"), then the next
#   one accepted, and ended by the user with the call page's red button
step "declining a call"
declined_before=$(sim_count "the client declined the call")
ring
xdotool windowfocus --sync "$(incoming)" key shift+Tab space
wait_for 30 bash -c "[ \$(grep -c 'the client declined the call' '$sim_log') -gt $declined_before ]" ||
  fail "declining did not reach the agent"
wait_for 10 bash -c '! xdotool search --onlyvisible --name "call" | grep -vx "$0"' "$window" ||
  fail "the incoming-call dialog stays after declining"
step "accepting the next call"
joined_before=$(sim_count "in the call, speaking")
ended_before=$(sim_count "the client ended the call")
ring
xdotool windowfocus --sync "$(incoming)" key space
wait_for 30 bash -c "[ \$(grep -c 'in the call, speaking' '$sim_log') -gt $joined_before ]" || fail "the call after a declined one did not connect"
step "ending the call"
# The agent can be in the room before velmora has painted its call page.
end_button_shown() {
  end_button=$(centre_of_colour 236 252 57 77 44 64)  # the call page's red "End call" button
  [ -n "$end_button" ]
}
wait_for 20 end_button_shown || fail "no red end-call button on the call page"
keep_shot call-to-end
focus
# shellcheck disable=SC2086  # "X Y"
xdotool mousemove $end_button click 1
wait_for 30 bash -c "[ \$(grep -c 'the client ended the call' '$sim_log') -gt $ended_before ]" ||
  fail "ending the call did not reach the agent"
wait_for 30 bash -c "[ \$(grep -c 'Call ended: updating' '$app_log') -ge 3 ]" || fail "velmora did not end the call the user ended"
sleep 2
pgrep -s "$run_pid" -f "^$(realpath -m "$build")/bin/velmora\$" >/dev/null || fail "velmora died after the user ended the call"

# ---- sign out from the settings page (window fractions of the 1600x1000 layout), then quit.
step "signing out"
focus
click_at 0.06 0.945  # the sidebar's "Settings"
sleep 3
# The language: German from the service's tables; the page's title is then "Einstellungen".
step "switching the language to German"
title_before=$(count_text 0.30 0.09 0.75 0.15)
[ "$title_before" -gt 300 ] || fail "the settings page did not open (title text pixels: $title_before)"
click_at 0.84 0.52  # the "Language" row
sleep 4  # its list opens with the current language chosen
xdotool key Down Down Return  # from English (United States) to German (Germany)
retitled() {
  title_after=$(count_text 0.30 0.09 0.75 0.15)
  [ "$title_after" -gt $((title_before * 13 / 10)) ]
}
wait_for 15 retitled || true
step "the settings title's text pixels: $title_before in English, $title_after after the switch"
[ "$title_after" -gt $((title_before * 13 / 10)) ] || fail "the language switch left the settings page in English"
click_at 0.387 0.807  # "Sign out" on the settings page
sleep 2
click_at 0.575 0.504  # "Sign out" in its confirmation
wait_for 20 app_has "Chat: signed out" || fail "velmora did not sign out"
step "quitting"
velmora_pid=$(pgrep -s "$run_pid" -f -n "$build/bin/velmora\$" || true)
asked=$EPOCHREALTIME
kill -TERM "$run_pid"
wait_for 60 bash -c "! kill -0 $run_pid" || fail "scripts/run did not end"
step "scripts/run ended $(python3 -c "print(round($EPOCHREALTIME - $asked, 1))") s after TERM"
[ -z "$velmora_pid" ] || ! kill -0 "$velmora_pid" 2>/dev/null || fail "velmora outlived scripts/run"
# This run's simulator only (scripts/run leads its own session): tests beside this one may
# run this build's programs too.
pgrep -s "$run_pid" -f "^$(realpath -m "$build")/bin/velmora-simulator " >/dev/null && fail "the simulator outlived scripts/run"
run_pid=""

# ---- no secret in any log. The simulator's banner names the seeded demo password on
# purpose (once, also on scripts/run's console); nothing else may show it, and no log may
# show a value the simulator handed out in this run, or the shape of another secret.
grep -qF -- "$password" "$app_log" "$work/notifications.log" && fail "the password reached velmora's log or a notification"
[ "$(grep -cF -- "$password" "$sim_log")" -le 1 ] || fail "the password reached the simulator's log"
[ "$(grep -cF -- "$password" "$work/run.log")" -le 1 ] || fail "the password reached scripts/run's console"
record="$work/issued-secrets"
rings=$(sim_count "ringing the client")
for kind in access-token refresh-token realtime-token; do
  grep -q "^$kind " "$record" 2>/dev/null || fail "the simulator recorded no $kind"
done
for kind in call-pin gateway-token; do
  [ "$(grep -c "^$kind " "$record")" -ge "$rings" ] || fail "the simulator recorded fewer ${kind}s than the $rings calls"
done
step "searching the logs for the $(wc -l <"$record") secrets handed out in the run"
# shellcheck source=tests/e2e/log_secrets.sh
source "$here/tests/e2e/log_secrets.sh"
logs_free_of_secrets "$record" "$app_log" "$sim_log" "$(dirname "$app_log")/gateway.log" "$work/run.log" \
  "$work/notifications.log" || fail "a secret reached a log"
step "passed"
