# shellcheck shell=bash
# What every check shares; each check sources it first. A check runs in
# its own folder (the working directory CTest gives it, under the suite's
# build folder), reads the tree it checks from `top`, and writes nothing
# outside its folder, but what its fixture gives those that require it.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$PWD
rm -f "$work/skipped"
cd "$top"

# skip REASON [PACKAGE]: the check cannot run here, and says why. In CI,
# after provisioning, a missing PACKAGE that the machine's Debian release
# offers is a failure, not a skip.
skip() {
    if [ -n "${2:-}" ] && [ -n "${CI:-}" ] && grep -qFx "$2" <<<"$(apt-cache pkgnames)"; then
        echo "$1; this Debian release offers $2, which provisioning should have installed"
        exit 1
    fi
    echo "skipped: $1" | tee "$work/skipped" >&2
    exit 77
}
installed() { [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = 'install ok installed' ]; }
# need PACKAGE...: skips unless each is there: a tool by its command of the
# same name, on PATH, and a package without one (a library, a set of
# tools) by dpkg.
need() {
    local p
    for p in "$@"; do command -v "$p" >/dev/null || installed "$p" || skip "needs the Debian package $p" "$p"; done
}
need_root() { ((EUID == 0)) || skip "needs root (chroots, binfmt_misc, other users)"; }

# oneline TEXT: TEXT's lines as one, joined by spaces.
oneline() { paste -s -d ' ' <<<"$1"; }

# fresh DIR...: each an empty folder.
fresh() {
    rm -rf --one-file-system "$@"
    mkdir -p "$@"
}

# quietly LOG COMMAND...: runs COMMAND with its output in LOG; on failure,
# shows the end of it and fails.
quietly() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || {
        tail -n 60 "$log"
        echo "failed: $*"
        exit 1
    }
}

# build_preset PRESET [CMAKE_ARG...]: PRESET configured (with the
# arguments) and built in this check's build/.
build_preset() {
    local preset=$1
    shift
    quietly "$work/build.log" cmake --preset "$preset" -B "$work/build" "$@"
    quietly "$work/build.log" cmake --build "$work/build"
}
# test_build: every test of that build, in parallel; prints CTest's summary.
test_build() {
    quietly "$work/test.log" ctest --test-dir "$work/build" --no-tests=error --output-on-failure \
        -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}"
    tests_passed "$work/test.log" unit program
}

# tests_passed LOG [LABEL...]: LOG, CTest's output, says that every test
# passed, and that there were some; each LABEL's tests ran, at least one.
# Prints what it found; on anything else, what it expected and what it saw.
tests_passed() {
    local log=$1 label summary
    shift
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if ! [[ $summary =~ ^100%\ tests\ passed,\ 0\ tests\ failed\ out\ of\ [1-9] ]]; then
        echo "expected in $(basename "$log"): 100% tests passed, 0 tests failed out of N, N > 0"
        echo "saw: ${summary:-no CTest summary; at its end:}"
        [ -n "$summary" ] || tail -n 5 "$log" | sed 's/^/  /'
        exit 1
    fi
    echo "$summary"
    for label in "$@"; do
        grep -Eq "^$label +=.*\(([1-9][0-9]*) tests?\)" "$log" || {
            echo "expected in $(basename "$log"): tests labelled $label (CTest's Label Time Summary)"
            echo "saw: $(sed -n '/^Label Time Summary:/,/^$/p' "$log" | tr -s ' \n' ' ')"
            exit 1
        }
    done
    [ $# -eq 0 ] || sed -n '/^Label Time Summary:/,/^$/p' "$log" | sed '/^$/d'
}

# hardened_macros DIR: the program of the Ninja build in DIR is compiled
# with fortify at level 3 and the C++ library's assertions, as the
# compiler sees its flags, last word included (the macros it defines).
hardened_macros() {
    local compile macros want
    # (Read whole first: a grep that stops early would fail ninja's write.)
    compile=$(ninja -C "$1" -t commands stringa)
    compile=$(grep -m 1 -e ' -c .*src/main\.cpp$' <<<"$compile" || true)
    [ -n "$compile" ] || { echo "no compile of src/main.cpp in $1"; exit 1; }
    compile=$(sed -E 's/ -M(D|MD)( |$)/ /; s/ -M[TF] [^ ]+/ /g; s/ -o [^ ]+/ -o -/; s/ -c / -E -dM /' <<<"$compile")
    macros=$(cd "$1" && eval "$compile") || { echo "failed: $compile"; exit 1; }
    for want in '#define _FORTIFY_SOURCE 3' '#define _GLIBCXX_ASSERTIONS 1'; do
        grep -qx "$want" <<<"$macros" || {
            echo "expected src/main.cpp compiled with: $want"
            echo "saw: $(grep -E '_FORTIFY_SOURCE|_GLIBCXX_ASSERTIONS' <<<"$macros" | tr '\n' ' ')"
            exit 1
        }
    done
    echo "compiled with _FORTIFY_SOURCE 3 and _GLIBCXX_ASSERTIONS"
}

# Expectations, in the manner of FileCheck: each passes silently or fails
# the check, saying what it expected and what it saw.
# expect WHAT EXPECTED SEEN: SEEN, what WHAT gave, is EXPECTED.
expect() {
    [ "$3" != "$2" ] || return 0
    printf 'expected %s: %s\nsaw: %s\n' "$1" "$2" "${3:-nothing}"
    exit 1
}
# lacking FILE WANTED: fails, saying that no line of FILE was WANTED, and
# showing its end.
lacking() {
    printf 'expected a line in %s%s\nsaw, at its end:\n' "$(basename "$1")" "$2"
    tail -n 15 "$1" | sed 's/^/  /'
    exit 1
}
# expect_line FILE LINE: a line of FILE is LINE, whole.
expect_line() { grep -qxF -- "$2" "$1" || lacking "$1" ": $2"; }
# expect_text FILE TEXT: a line of FILE holds TEXT, a fixed string.
expect_text() { grep -qF -- "$2" "$1" || lacking "$1" " holding: $2"; }
# expect_match FILE PATTERN: a line of FILE matches PATTERN, an extended
# regular expression; prints the first such line.
expect_match() { grep -m 1 -E -- "$2" "$1" || lacking "$1" " matching: $2"; }
# expect_same WHAT EXPECTED SEEN: the files EXPECTED and SEEN hold the same
# bytes; else their difference, EXPECTED's lines with -, SEEN's with +.
expect_same() {
    cmp -s -- "$2" "$3" && return 0
    echo "expected $1 to be the same as $(basename "$2"); they differ (- $(basename "$2"), + $(basename "$3")):"
    diff -u --label "$(basename "$2")" --label "$(basename "$3")" -- "$2" "$3" | head -n 40 || true
    cmp -- "$2" "$3" || true
    exit 1
}

# verdict: the program's verdict, as the README's example shows it (the
# line after "$ stringa"): the checks' one statement of it, which the check
# program-docs holds to the program's output, as it does the manual page.
verdict() { "$top/ci/readme-block" README.md what-it-does | sed -n '/^\$ stringa$/{n;p;q}'; }
# verdict_in FILE: a line of FILE is the program's verdict, alone.
verdict_in() {
    local said
    said=$(verdict)
    expect_line "$1" "$said"
    echo "$said"
}

# The README's run-lines block, line N: 1, the run line; 2, the test line.
readme_line() {
    local block line
    block=$(readme_block README.md run-lines) || exit 1
    line=$(grep . <<<"$block" | sed -n "$1p")
    [ -n "$line" ] || { echo "README.md: the run-lines block has no line $1" >&2; exit 1; }
    echo "$line"
}

# The tree as it is in the work tree, committed or not (but what git
# ignores), copied to DIR: for the README's lines, which build inside it.
copy_tree() {
    mkdir -p "$1"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$1"
}

# check_output NAME: the output folder of the check NAME, printed. A check
# reads another's output only where it requires the fixture that one sets
# up: the suite passes their names (STRINGA_CHECKS_READS), and any other
# read fails at once, saying so.
check_output() {
    [[ " ${STRINGA_CHECKS_READS-} " == *" $1 "* ]] || {
        echo "this check reads the output of $1, and requires no fixture of it: add the fixture $1 sets up (its SETUP) to this check's REQUIRES in ci/CMakeLists.txt" >&2
        exit 1
    }
    echo "${STRINGA_CHECKS_WORK:?the suite sets STRINGA_CHECKS_WORK}/$1/out"
}
# tree_commit: the repository whose HEAD is the tree under test, the work
# tree committed by the fixture commit (ci/checks/commit), printed. A
# check that needs git reads it, never this checkout's HEAD, and requires
# that fixture.
tree_commit() {
    local repo
    repo=$(check_output commit) || exit 1
    [ -d "$repo/.git" ] || { echo "no $repo: the fixture commit has not run" >&2; exit 1; }
    echo "$repo"
}
# clone_tree DIR: a git clone of the tree under test (tree_commit) in DIR.
clone_tree() {
    local repo
    repo=$(tree_commit) || exit
    fresh "$1"
    rmdir "$1"
    git clone -q "$repo" "$1"
}

# The targets' table (tables/targets), as its one reader prints it: a row a
# line, the COLUMNs named (all, by default), separated by tabs.
targets_table() { "$top/tables/table" targets "$@"; }
# target_column PRESET COLUMN: package, debian, qemu or file, of the row
# whose preset or Debian architecture is PRESET; it fails, saying so, where
# there is none or the field is empty.
target_column() {
    local rows
    rows=$(targets_table preset debian "$2") || exit 1
    awk -F '\t' -v p="$1" -v c="$2" '
        $1 == p || $2 == p { value = $3; found = 1; exit }
        END {
            if (!found || value == "") { print "tables/targets: no " c " for " p > "/dev/stderr"; exit 1 }
            print value
        }' <<<"$rows" || exit 1
}
# The Debian releases' table (tables/releases), as its one reader prints it.
releases_table() { "$top/tables/table" releases "$@"; }
# releases_where COLUMNS PROGRAM: awk's PROGRAM on those columns of the
# releases' table, oldest first (fields separated by tabs).
releases_where() {
    local rows columns
    read -r -a columns <<<"$1"
    rows=$(releases_table "${columns[@]}") || exit 1
    awk -F '\t' "$2" <<<"$rows"
}
# releases_with ROLE: the releases whose roles (tables/releases) include ROLE.
releases_with() { releases_where "codename roles" "\$2 ~ /(^|,)$1(,|\$)/ { print \$1 }"; }
# The release on which the packages are cross-built, the one on which the
# architecture-independent ones are built, and those installed in testbeds.
cross_release() { releases_with cross; }
arch_all_release() { releases_with arch-all; }
installed_releases() { releases_with installed; }
# The Debian architectures the packages are cross-built for.
debian_cross() { "$top/tables/table" cross; }

# is_for TARGET PROGRAM: says what PROGRAM is, and fails unless it is for
# TARGET (a preset or a Debian architecture of the table).
is_for() {
    local kind
    kind=$(file -b "$2")
    # file does not tell ARM's float ABIs apart; the ARM attributes do.
    [[ $kind != *'ARM, EABI'* ]] ||
        kind+="; float arguments in: $(readelf -A "$2" | sed -n 's/^ *Tag_ABI_VFP_args: //p')"
    local pattern
    pattern=$(target_column "$1" file)
    echo "file: ${kind%%, BuildID*}"
    grep -Eq -- "$pattern" <<<"$kind" || { echo "not a $1 program: expected $pattern"; exit 1; }
}

# Wine runs without TMPDIR: Debian 13's Wine 10 aborts, "free(): invalid
# pointer", whenever it is set. Its prefix is the suite's (WINEPREFIX, set
# by the suite), made by the wine-prefix fixture.
# shellcheck disable=SC2034 # (for the checks that run Wine)
wine_env=(env -u TMPDIR)

# gnupg_home DIR: sets gnupg to a short path to the gpg home DIR (made,
# mode 0700, where it is missing), a link in /tmp, since gpg-agent's socket
# path must be short whatever this check's folder is; the agents of every
# such home are stopped, and the links removed, when the check ends. (Not
# to be called in a subshell, which would end them at once.)
gnupg_links=""
gnupg_home() {
    if [ -z "$gnupg_links" ]; then
        gnupg_links=$(mktemp -d /tmp/stringa-check-gnupg.XXXXXX)
        # shellcheck disable=SC2154 # (h is the loop's own)
        trap 'for h in "$gnupg_links"/*; do GNUPGHOME=$h gpgconf --kill gpg-agent 2>/dev/null || true; done
            rm -rf "$gnupg_links"' EXIT
    fi
    mkdir -p "$1"
    chmod 700 "$1"
    local links=("$gnupg_links"/*)
    [ -e "${links[0]}" ] || links=()
    # shellcheck disable=SC2034 # (the caller's)
    gnupg=$gnupg_links/${#links[@]}
    ln -s "$(cd "$1" && pwd)" "$gnupg"
}

# readme_block FILE NAME: the block of the document FILE (README.md,
# CONTRIBUTING.md, docs/...) with the marker NAME.
readme_block() { "$top/ci/readme-block" "$1" "$2"; }
# short_form BLOCK SED-SCRIPT...: BLOCK, a document's block too long for a
# check, with each edit applied, as its marker says; each edit must change
# it, so that a block reworded past its short form fails its check.
short_form() {
    local block=$1 edited script
    shift
    for script in "$@"; do
        edited=$(sed -e "$script" <<<"$block")
        # (On standard error: a caller takes the block by $(...).)
        [ "$edited" != "$block" ] ||
            { printf "the short form's edit sed -e '%s' no longer changes its block:\n%s\n" "$script" "$block" >&2; exit 1; }
        block=$edited
    done
    echo "$block"
}
