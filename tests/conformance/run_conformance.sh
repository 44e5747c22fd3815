#!/usr/bin/env bash
# Installs the pinned npm packages (once per lock file) and runs the
# conformance script against the fake server host.
#   run_conformance.sh <source dir> <cache dir> <host program>
set -euo pipefail
src=$1
cache=$2
host=$3

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "conformance: $tool is missing (scripts/install-deps installs it)" >&2
    exit 1
  fi
done

mkdir -p "$cache"
if [ ! -d "$cache/node_modules" ] || ! cmp -s "$src/package-lock.json" "$cache/package-lock.json"; then
  rm -rf "$cache/node_modules" "$cache/package-lock.json"
  cp "$src/package.json" "$src/package-lock.json" "$cache/"
  if ! (cd "$cache" && npm ci --no-audit --no-fund); then
    rm -f "$cache/package-lock.json"
    echo "conformance: 'npm ci' failed; the npm registry must be reachable to fetch the pinned packages" >&2
    exit 1
  fi
fi
# ES modules resolve packages from the script's own folder.
cp "$src/conformance.mjs" "$cache/conformance.mjs"
exec node "$cache/conformance.mjs" "$host"
