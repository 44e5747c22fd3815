#!/usr/bin/env bash
# The whole-product test's search for secrets in its logs, alone: clean logs pass, and one
# value of the run's record leaked into a copy of a log, of any kind, fails it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/log_secrets.sh
source "$here/log_secrets.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/log-secrets-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # EXPECTED(clean|leak) NAME LOG...
  local expected=$1 name=$2 got=clean
  shift 2
  logs_free_of_secrets "$work/record" "$@" 2>"$work/said" || got=leak
  if [ "$got" != "$expected" ]; then
    echo "FAILED: $name: expected $expected, got $got" >&2
    cat "$work/said" >&2
    failures=$((failures + 1))
  elif [ "$got" = leak ] && grep -qF -- "$(cat "$work/leaked" 2>/dev/null || echo '(none)')" "$work/said"; then
    echo "FAILED: $name: the report repeats the secret" >&2
    failures=$((failures + 1))
  fi
}

cat >"$work/record" <<'EOF'
realtime-token 3f9c2a7e5b1d4c8a9e0f6a2b7c4d1e8f
access-token acc-5f1e0c9b8a7d6e5f4a3b2c1d0e9f8a7b
refresh-token ref-0a1b2c3d4e5f60718293a4b5c6d7e8f9
refresh-token ref-9f8e7d6c5b4a39281706f5e4d3c2b1a0
channel-token sub-6c5d4e3f2a1b0c9d8e7f6a5b4c3d2e1f
call-pin 482913
gateway-token 7d3a9c1e5f2b4d6a8c0e1f3a5b7d9c2e
EOF
# What the logs of a run hold: ids, times, lengths and masked values beside the secrets'
# neighbours; the PIN's digits inside longer numbers.
cat >"$work/app.log" <<'EOF'
2026-12-16T10:04:11.482 INFO Chat: message 1482913 sent
2026-12-16T10:04:12.001 INFO Call: joining room 7d3a9c1e-0000 with pin ******
2026-12-16T10:04:12.100 INFO Call: record {"uuid":"c0ffee","callPin":"***","token":"***"}
2026-12-16T10:04:13.000 INFO Auth: refreshed the session (token ****)
2026-12-16T10:04:14.000 INFO voice_note_1765879482913.m4a downloaded, 4829130 bytes
EOF
cat >"$work/simulator.log" <<'EOF'
[10:04:10] velmora-simulator ready
[10:04:12] [call 7d3a9c1e] ringing the client
EOF
check clean "the logs of a clean run" "$work/app.log" "$work/simulator.log"

# Each value of the record, leaked into a copy of one log.
while read -r kind value; do
  cp "$work/app.log" "$work/leaky.log"
  echo "2026-12-16T10:05:00.000 INFO something said $value here" >>"$work/leaky.log"
  echo "$value" >"$work/leaked"
  check leak "a leaked $kind ($kind)" "$work/simulator.log" "$work/leaky.log"
done <"$work/record"
rm -f "$work/leaked"

# Secrets the record does not hold, by their shape.
for line in '{"pin": "123456"}' '{"callPin":"654321"}' 'a=ice-pwd:abcdefghijklmnop' '{"token":"other"}' \
  'Authorization: Bearer abc.def'; do
  cp "$work/app.log" "$work/leaky.log"
  echo "$line" >>"$work/leaky.log"
  check leak "a secret by its shape: $line" "$work/leaky.log"
done

[ "$failures" -eq 0 ] || exit 1
echo "log secrets check: passed"
