#!/bin/sh
# Runs a command under an X server of its own. The server chooses a free display itself and
# reports it when it is ready (-displayfd), so tests started side by side never race for a
# display number or end up on another test's server, which vanishes when that test ends.
# -noreset: a test that opens one window after another must not meet the server resetting
# itself after the previous window closed, when a connection is refused.
# Usage: xvfb.sh [--screen WxHxDEPTH] COMMAND... (the screen is 1280x720x24 unless given).
set -u
screen=1280x720x24
if [ "${1:-}" = "--screen" ]; then
    screen=$2
    shift 2
fi
ready=$(mktemp)
trap 'rm -f "$ready"' EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
server=$!
tries=0
while [ ! -s "$ready" ]; do
    if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 200 ]; then
        echo "xvfb.sh: the X server did not start" >&2
        kill "$server" 2>/dev/null
        exit 1
    fi
    tries=$((tries + 1))
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$ready")"
export DISPLAY
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
