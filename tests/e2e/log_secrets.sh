# Sourced by tests: finds secrets in log files. A hit names the kind and the file and line,
# never the value.
#
#   logs_free_of_secrets RECORD LOG...
# RECORD is the simulator's record of what it handed out in the run ("<kind> <value>" a
# line: every session token, channel token, call PIN and gateway token), each value searched
# for as it is; a PIN, digits only, as a whole number (a longer number holding its digits is
# not it). Besides, what has the shape of a secret in the service's or the gateway's JSON, an
# SDP's ICE password or an Authorization header. Returns 1 when anything is found.
logs_free_of_secrets() {
  local record=$1 kind value clean=0 pattern
  shift
  local -a whole
  while read -r kind value; do
    [ -n "$value" ] || continue
    whole=()
    [[ $value =~ ^[0-9]+$ ]] && whole=(-w)
    if grep -qF "${whole[@]}" -- "$value" "$@" 2>/dev/null; then
      echo "a $kind reached a log: $(grep -nHF "${whole[@]}" -- "$value" "$@" | cut -d: -f1,2 | head -3 | xargs)" >&2
      clean=1
    fi
  done <"$record"
  for pattern in '"pin" *: *"\?[0-9]' '"callPin" *: *"[0-9]' 'a=ice-pwd:[^*]' '"token" *: *"[^"*]' 'Bearer [A-Za-z0-9]'; do
    if grep -q -- "$pattern" "$@" 2>/dev/null; then
      echo "a secret reached a log ($pattern): $(grep -nH -- "$pattern" "$@" | cut -d: -f1,2 | head -3 | xargs)" >&2
      clean=1
    fi
  done
  return "$clean"
}
