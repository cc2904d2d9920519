# shellcheck shell=bash
# Run in a chroot of a Debian release, from /work (the tree in stringa/):
# each compiler named, through the strict preset of its family, everything
# built with warnings as errors and every test run; then a consumer of the
# header with every warning the compiler has (jobs/every-warning.sh).
#
# Usage: bash jobs/compilers.sh COMMAND...
set -euo pipefail
cd /work/stringa
default_gcc=$(g++ -dumpversion)
for cxx in "$@"; do
    family=gcc
    [[ $cxx != clang* ]] || family=clang
    echo "== $cxx ($($cxx --version | head -n 1))"
    # The release's GoogleTest is built with its own g++, whose C++ library
    # an older g++ lacks: for those, the tests build it from its sources.
    googletest=()
    [[ $cxx != g++-* ]] || ((${cxx#g++-} >= ${default_gcc%%.*})) || googletest=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
    cmake --preset "$family" -B "build/$cxx" -DCMAKE_CXX_COMPILER="$cxx" "${googletest[@]}" >"../out/$cxx.log" 2>&1 &&
        cmake --build "build/$cxx" >>"../out/$cxx.log" 2>&1 ||
        { tail -n 60 "../out/$cxx.log"; echo "failed: the $family preset with $cxx"; exit 1; }
    ctest --test-dir "build/$cxx" --no-tests=error --output-on-failure -j4 >"../out/$cxx.test.log" 2>&1 ||
        { tail -n 60 "../out/$cxx.test.log"; echo "failed: the tests built by $cxx"; exit 1; }
    grep -E '^[0-9]+% tests passed' "../out/$cxx.test.log"
    bash ../jobs/every-warning.sh "$cxx" ..
done
