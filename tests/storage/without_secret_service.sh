#!/bin/sh
# Runs a command where no Secret Service can be reached: the session bus address leads
# nowhere, no display is set (so nothing can autolaunch a bus), and HOME/XDG folders
# are temporary, so the user's own bus and keyring are never touched.
#   without_secret_service.sh PROGRAM [ARGS...]
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-nokeyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"
unset DISPLAY WAYLAND_DISPLAY DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE

status=0
"$@" || status=$?
exit "$status"
