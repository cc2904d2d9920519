#!/usr/bin/env bash
# Start-up cost of one whole run of stringa, built as the README's run line
# builds it, beside a dynamically linked C program that calls
# puts("Stringhe diverse"), built here with gcc -O2. Instructions are counted
# by callgrind from exec to exit, which repeats exactly on a busy machine; wall
# time is the mean over many runs (hyperfine where installed, else a loop).
#
# Usage: bench/startup.sh [RUNS]   (default 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}

cmake --workflow --preset run >/dev/null
program=build/default/stringa

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <stdio.h>\nint main(void) { puts("Stringhe diverse"); return 0; }\n' >"$work/peer.c"
gcc -O2 -o "$work/peer" "$work/peer.c"
peer=$work/peer

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}
mine=$(instructions "$program")
theirs=$(instructions "$peer")
echo "Instructions from exec to exit (callgrind); c-puts is the C program, dynamically linked:"
printf '  %-28s %9d\n' stringa "$mine" c-puts "$theirs"
awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "  ratio %.3f\n", a / b }'

echo "Wall time per run, over $runs runs:"
if command -v hyperfine >/dev/null; then
    hyperfine --shell=none --warmup 100 --runs "$runs" --style none --export-json "$work/wall.json" \
        --command-name stringa "$program" --command-name c-puts "$peer" 2>/dev/null
    # One line a command: its name, then mean and standard deviation in seconds.
    tr -d ' \n' <"$work/wall.json" | grep -o '"command":"[^"]*","mean":[^,]*,"stddev":[^,]*' |
        awk -F'[:,"]+' '{ printf "  %-28s %8.1f us +- %.1f us (hyperfine)\n", $3, $5 * 1e6, $7 * 1e6 }'
else
    for name in stringa c-puts; do
        bin=$program
        [ "$name" = stringa ] || bin=$peer
        start=$(date +%s%N)
        for ((i = 0; i < runs; i++)); do "$bin" >/dev/null; done
        end=$(date +%s%N)
        awk -v ns=$((end - start)) -v n="$runs" -v b="$name" \
            'BEGIN { printf "  %-28s %8.1f us (shell loop)\n", b, ns / n / 1000 }'
    done
fi
