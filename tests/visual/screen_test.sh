#!/usr/bin/env bash
# Takes a screenshot with a command, then checks the picture:
#   screen_test.sh [--fresh DIR] OUT.png CHECKER [CHECK ...] --run COMMAND [ARG ...]
# --fresh removes DIR first (the run's data directory), so every run starts as a first visit.
set -euo pipefail
if [ "${1:-}" = "--fresh" ]; then
    rm -rf "$2"
    shift 2
fi
out=$1
checker=$2
shift 2
checks=()
while [ $# -gt 0 ] && [ "$1" != "--run" ]; do
    checks+=("$1")
    shift
done
[ $# -gt 0 ] || { echo "screen_test: no --run COMMAND" >&2; exit 2; }
shift
rm -f "$out"
"$@"
[ -f "$out" ] || { echo "screen_test: the command saved no picture at $out" >&2; exit 1; }
exec "$checker" "$out" "${checks[@]}"
