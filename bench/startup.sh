#!/usr/bin/env bash
# Start-up cost of one whole run of stringa, built statically as the README's
# run line builds it, and dynamically and hardened (the hardened preset), as
# the Debian package is, beside a dynamically linked C program that calls puts("Stringhe
# diverse"), built here with gcc -O2. Instructions are counted by callgrind from exec to exit, which
# repeats exactly on a busy machine; wall time is the mean over many runs
# (hyperfine where installed, else a loop).
#
# Usage: bench/startup.sh [RUNS]   (default 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}

cmake --workflow --preset run >/dev/null
cmake --preset hardened -DBUILD_TESTING=OFF >/dev/null
cmake --build build/hardened --target stringa >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <stdio.h>\nint main(void) { puts("Stringhe diverse"); return 0; }\n' >"$work/peer.c"
gcc -O2 -o "$work/peer" "$work/peer.c"

names=(stringa-static stringa-dynamic c-puts)
programs=(build/default/stringa build/hardened/stringa "$work/peer")

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}
echo "Instructions from exec to exit (callgrind); c-puts is the C program, dynamically linked:"
peer_count=$(instructions "$work/peer")
for i in "${!names[@]}"; do
    count=$(instructions "${programs[i]}")
    awk -v n="${names[i]}" -v a="$count" -v b="$peer_count" \
        'BEGIN { printf "  %-28s %9d  (%.2fx c-puts)\n", n, a, a / b }'
done

echo "Wall time per run, over $runs runs:"
if command -v hyperfine >/dev/null; then
    commands=()
    for i in "${!names[@]}"; do commands+=(--command-name "${names[i]}" "${programs[i]}"); done
    hyperfine --shell=none --warmup 100 --runs "$runs" --style none --export-json "$work/wall.json" \
        "${commands[@]}" 2>/dev/null
    # One line a command: its name, then mean and standard deviation in seconds.
    tr -d ' \n' <"$work/wall.json" | grep -o '"command":"[^"]*","mean":[^,]*,"stddev":[^,]*' |
        awk -F'[:,"]+' '{ printf "  %-28s %8.1f us +- %.1f us (hyperfine)\n", $3, $5 * 1e6, $7 * 1e6 }'
else
    for i in "${!names[@]}"; do
        start=$(date +%s%N)
        for ((r = 0; r < runs; r++)); do "${programs[i]}" >/dev/null; done
        end=$(date +%s%N)
        awk -v ns=$((end - start)) -v n="$runs" -v b="${names[i]}" \
            'BEGIN { printf "  %-28s %8.1f us (shell loop)\n", b, ns / n / 1000 }'
    done
fi
