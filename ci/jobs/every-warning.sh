# shellcheck shell=bash
# From the tree's top folder: a consumer of the header through a plain -I,
# built with every warning COMPILER has as errors (clang's -Weverything,
# less those for C++98, which a C++11 header cannot meet), and run. Its
# files go to SCRATCH.
#
# Usage: bash ci/jobs/every-warning.sh COMPILER SCRATCH
set -euo pipefail
cxx=$1 scratch=$2
every=(-Wall -Wextra -Wpedantic -Weffc++)
[[ $cxx != clang* ]] || every=(-Weverything -Wno-c++98-compat -Wno-c++98-compat-pedantic)
printf '#include "Stringa.h"\nint main()\n{\n    Stringa a;\n    a = "Milano";\n    a.Mostra();\n}\n' >"$scratch/consumer.cpp"
"$cxx" -std=c++17 "${every[@]}" -Werror -I include "$scratch/consumer.cpp" -o "$scratch/consumer"
echo "consumer through -I, ${every[*]} -Werror: $("$scratch/consumer")"
