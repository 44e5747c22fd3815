#!/bin/sh
# Runs a command against a throwaway Secret Service: a private session bus with
# gnome-keyring-daemon's secrets component, its login keyring created and unlocked with a
# test password, and HOME/XDG folders in a temporary folder, so the user's own bus and
# keyring are never touched.
#   with_secret_service.sh PROGRAM [ARGS...]
# The bus has no service activation: nothing can start behind the test's back (and
# outlive it), and a prompt to unlock the keyring fails at once instead of waiting.
set -eu

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with_secret_service: $tool is missing (scripts/install-deps installs it)" >&2
        exit 1
    fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime" "$scratch/bus"
chmod 700 "$scratch/runtime" "$scratch/bus"

cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export VELMORA_TEST_KEYRING_PASSWORD="velmora-test-keyring"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

status=0
dbus-run-session --config-file="$scratch/bus.conf" -- sh -c '
    printf "%s" "$VELMORA_TEST_KEYRING_PASSWORD" |
        gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    # The daemon takes its bus name shortly after it forks: wait for it (up to 20 s).
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "with_secret_service: the keyring daemon did not appear on the bus" >&2
            exit 1
        fi
        sleep 0.1
    done
    exec "$@"' with_secret_service "$@" || status=$?
exit "$status"
