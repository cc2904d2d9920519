# shellcheck shell=bash
# What the Debian checks share; each sources it after lib.sh. They make the
# packages as Debian makes them: debian/ built by Debian's tools in clean
# chroots, each a new copy of a tarball that mmdebstrap made from the mirror
# apt's own sources name, kept in the chroots' cache (publisher/debian-chroot,
# under the suite's XDG_CACHE_HOME), and discarded after its job. The tree is
# built as it is, with the version VERSION and debian/changelog give it; the
# apt repository's builds (publisher/apt-repository) carry the snapshot's.
# (Sourced after ci/lib.sh, which sets top and work.)
: "${top:?}" "${work:?}"
need_root
need mmdebstrap dpkg-dev
# shellcheck disable=SC2034 # (for the checks that source this)
mirror=$("$top/publisher/debian-mirror") || exit 1
# shellcheck disable=SC2034 # (for the checks that source this)
version=$(cat VERSION)
# mmdebstrap's and piuparts' temporary chroots go to this check's folder.
export TMPDIR=$work/tmp
fresh "$TMPDIR"

# The output of the check NAME, a fixture's setup that ran before this one;
# if it was skipped, this one is too, for the same reason.
fixture_out() {
    local out
    out=$(check_output "$1") || exit 1
    [ ! -e "${out%/out}/skipped" ] || skip "$1 $(sed 's/^skipped: //' "${out%/out}/skipped")"
    [ -d "$out" ] || { echo "$1 has not run: no $out"; exit 1; }
    echo "$out"
}

# later_program DIR: this tree's publisher, in DIR, a copy of the later
# commit's clone (the fixture apt-repository-newer-build) with this tree's
# publisher/ in place of its own: it publishes that commit, as its own publisher
# would, with the publisher under test, uncommitted changes and a planted
# fault included. Prints its path.
later_program() {
    local later committed
    later=$(fixture_out apt-repository-newer-build) || exit
    committed=$(tree_commit) || exit
    rm -rf "$1"
    cp -a "$later/stringa" "$1"
    rm -rf "$1/publisher"
    cp -a "$committed/publisher" "$1/publisher"
    echo "$1/publisher/apt-repository"
}
# this_program STATE: this tree's publisher in the state STATE, in place of
# the copy its last publication kept (STATE/archive/program), as a
# publication by this tree would leave it.
this_program() {
    local program committed
    committed=$(tree_commit) || exit
    program=$(readlink -f "$1/archive")/program
    # (As the publisher itself copies it.)
    /usr/bin/python3 -B -c 'import sys; sys.path.insert(0, sys.argv[1] + "/publisher")
from stringa_apt import steps; steps.install_program(*sys.argv[1:])' "$committed" "$program"
}
# blhc_judges LOG: blhc, Debian's judge of a build log's hardening flags
# (--all --debian, as Debian's shared CI runs it), on LOG: its verdict
# printed, and the check failed where it finds a flag missing.
blhc_judges() {
    local status=0
    blhc --all --debian "$1" >"$work/blhc.txt" 2>&1 || status=$?
    echo "blhc --all --debian (the build's log):"
    sed 's/^/  /' "$work/blhc.txt"
    [ -s "$work/blhc.txt" ] || echo "  (silent)"
    ((status == 0)) || { echo "expected blhc to find every hardening flag; it said the above (status $status)"; exit 1; }
}
# built CHECK BUILD: the folder of the build BUILD (source, a release or
# CROSS-ARCH) that publisher/apt-repository made in the fixture of CHECK.
built() {
    local out
    out=$(fixture_out "$1") || exit
    [ -d "$out/$2" ] || { echo "$1 made no build $2"; exit 1; }
    echo "$out/$2"
}

# build_with_repository BUILD: this commit's source package (the fixture
# debian-source), and BUILD made from it by publisher/apt-repository, in this
# check's out/.
build_with_repository() {
    local source committed
    need devscripts
    committed=$(tree_commit) || exit
    source=$(built debian-source source)
    fresh "$work/out"
    cp -r "$source" "$work/out/"
    quietly "$work/build.log" "$committed/publisher/apt-repository" build --builds "$work/out" "$1"
}

# source_tree DIR: the commit's tracked files, as they are, in DIR/stringa.
source_tree() {
    local committed
    committed=$(tree_commit) || exit
    fresh "$1/stringa"
    git -C "$committed" archive HEAD | tar -x -C "$1/stringa"
}

# job RELEASE ARCHITECTURE VARIANT PACKAGES SCRIPT [FILE...]
# Runs SCRIPT (a line of bash, in /work, with FILEs, the source tree and
# ci/jobs/ there: "bash jobs/NAME.sh ARG...") in a new copy of a chroot of
# RELEASE (VARIANT, with PACKAGES) from the chroots' cache
# (publisher/debian-chroot), by publisher/sandbox: as root of a user namespace of its
# own, which this machine sees as an unprivileged uid, seeing nothing of it
# but /work and its network, so that what the tree runs cannot act as this
# machine's root. What it leaves in /work/out lands in this check's out/
# (links as links), and what it prints in its job.log. A job that failed
# only because the mirror lacks a file its index names (a 404) skips the
# check, saying so.
job() {
    local release=$1 arch=$2 variant=$3 packages=$4 script=$5 tarball code=0
    shift 5
    fresh "$work/in"
    source_tree "$work/in"
    [ $# -eq 0 ] || cp -r "$@" "$work/in/"
    cp -a "$top/ci/jobs" "$work/in/"
    mkdir -p "$work/in/out"
    # passwd (useradd) too, which Debian 13's mmdebstrap leaves out of the
    # buildd variant.
    tarball=$("$top/publisher/debian-chroot" "$release" "$variant" "$arch" "passwd${packages:+,$packages}" \
        2>"$work/chroot.log") || code=$?
    if ((code)); then
        cp "$work/chroot.log" "$work/job.log"
        mirror_lacks "$release" "$arch"
        tail -n 80 "$work/job.log"
        echo "failed: a Debian $release $arch chroot"
        exit 1
    fi
    # (A chroot's tarball holds no package lists: apt reads them first.)
    printf 'set -euxo pipefail\nexport DEBIAN_FRONTEND=noninteractive\ncd /work\napt-get -q -q update\n%s\n' \
        "$script" >"$work/in/job"
    "$top/publisher/sandbox" --network "$tarball" "$work/in" bash /work/job >"$work/job.log" 2>&1 || code=$?
    rm -rf "$work/out"
    cp -rP "$work/in/out" "$work/out"
    if ((code)); then
        mirror_lacks "$release" "$arch"
        tail -n 80 "$work/job.log"
        echo "failed: the job in a Debian $release $arch chroot"
        exit 1
    fi
}

# unpack_testbed TARBALL: the system that TARBALL holds, in this check's
# testbed/, which can reach the mirror: an overlay of the tree its fixture
# unpacked once beside it (testbed/ beside testbed.tar), whose changes go
# to this check's folder alone, or, without one, TARBALL unpacked there.
# remove_testbed: it gone, overlay and changes.
testbed=$work/testbed
unpack_testbed() {
    local tree=${1%.tar}
    remove_testbed
    mkdir -p "$testbed"
    if [ -d "$tree" ]; then
        mkdir -p "$testbed.changes/upper" "$testbed.changes/work"
        mount -t overlay overlay -o "lowerdir=$tree,upperdir=$testbed.changes/upper,workdir=$testbed.changes/work" "$testbed"
    else
        tar -xf "$1" -C "$testbed"
    fi
    cp /etc/resolv.conf "$testbed/etc/resolv.conf" 2>/dev/null || true
}
remove_testbed() {
    ! mountpoint -q "$testbed" || umount "$testbed"
    rm -rf --one-file-system "$testbed" "$testbed.changes"
}
# with_testbed COMMAND...: runs COMMAND with the testbed's /proc, /sys and
# /dev mounted, in mount and PID namespaces of its own, so that they go
# with it and it sees no process of this machine. (It runs as this
# machine's root: the testbeds hold what the repository publishes, and a
# check publishes into them meanwhile, so they are not given to a mapped
# uid as job's chroots are.)
# in_chroot: what a command in the testbed runs with: root's home there,
# and none of the folders of this machine that the suite names (TMPDIR,
# the check's home, state, gpg home, cache and runtime folder).
in_chroot=(env -u TMPDIR -u GNUPGHOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR HOME=/root chroot)
with_testbed() {
    unshare --mount --propagation private --pid --fork bash -euo pipefail -c '
        mount -t proc proc "$0/proc" && mount -t sysfs sysfs "$0/sys" && mount --rbind /dev "$0/dev"
        exec "$@"' "$testbed" "$@"
}
# run_in_testbed TARBALL SCRIPT [FILE...]: runs SCRIPT (a line of bash, in
# /work, with FILEs there, and the jobs of ci/jobs/ in /work/jobs, which
# it calls) in the system that TARBALL holds, unpacked in this
# check's testbed/, its output in job.log; what it leaves in /work/out lands
# in this check's out/; then removes it. Its status is the job's.
run_in_testbed() {
    local tarball=$1 script=$2 status=0
    shift 2
    unpack_testbed "$tarball"
    mkdir -p "$testbed/work/out"
    [ $# -eq 0 ] || cp -a "$@" "$testbed/work/"
    cp -a "$top/ci/jobs" "$testbed/work/"
    printf 'set -euxo pipefail\nexport DEBIAN_FRONTEND=noninteractive\ncd /work\n%s\n' "$script" >"$testbed/work/job"
    with_testbed "${in_chroot[@]}" "$testbed" bash /work/job >"$work/job.log" 2>&1 || status=$?
    rm -rf "$work/out"
    cp -r "$testbed/work/out" "$work/out"
    remove_testbed
    return "$status"
}
# in_testbed TARBALL SCRIPT [FILE...]: run_in_testbed, failing the check
# with the end of the job's output when the job fails.
in_testbed() {
    run_in_testbed "$@" || { tail -n 80 "$work/job.log"; echo "failed: the job in $(basename "$1")"; exit 1; }
}

# mirror_lacks RELEASE [ARCH]: where a job failed because the mirror lacks a
# file its index names (apt's 404, by publisher/debian-chroot's rule), skips the
# check, naming the file; for this machine's own architecture (ARCH, amd64
# by default), whose systems every install check needs, that is a failure
# in CI. Any other failure stays one.
mirror_lacks() {
    local file arch=${2:-amd64}
    file=$("$top/publisher/debian-chroot" --lacks "$work/job.log") || return 0
    if [ "$arch" = amd64 ] && [ -n "${CI:-}" ]; then
        echo "the mirror's index for Debian $1 names $file, which it does not have: a Debian $1 $arch system cannot be made"
        return 0
    fi
    skip "Debian $1 $arch: the mirror's index names $file, which it does not have"
}

# Says what the package's program is, and fails unless it is for ARCH, is
# hardened and has a stack that cannot run code, and its packaged
# changelog's newest entry is its version: program_checks ARCH DEB
program_checks() {
    local arch=$1 deb=$2 unpacked=$work/unpacked changelog
    echo "$(basename "$deb"): Architecture $(dpkg-deb -f "$deb" Architecture); Depends: $(dpkg-deb -f "$deb" Depends)"
    expect "$(basename "$deb")'s architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"
    fresh "$unpacked"
    dpkg-deb -x "$deb" "$unpacked"
    # A native package's changelog is changelog.gz; a build for one
    # release (binNMU-style) has its entry there, or, on Debian 12, in a
    # changelog of its architecture's.
    changelog=$unpacked/usr/share/doc/stringa/changelog.$arch.gz
    [ -e "$changelog" ] || changelog=$unpacked/usr/share/doc/stringa/changelog.gz
    [ "$(zcat "$changelog" | dpkg-parsechangelog -l - -S Version)" = "$(dpkg-deb -f "$deb" Version)" ] || {
        echo "expected ${changelog##*/}'s newest entry to be $(dpkg-deb -f "$deb" Version); saw:"
        zcat "$changelog" | head -n 5
        exit 1
    }
    echo "  ${changelog##*/}: $(zcat "$changelog" | head -n 1)"
    is_for "$arch" "$unpacked/usr/bin/stringa" | sed 's/^/  /'
    # Fortified calls and control-flow marks cannot show in this program
    # (docs/hardening.md says why); the stack-clash check reads x86 code
    # alone, and says so on stderr.
    "$top/ci/hardening-check" --quiet "$unpacked/usr/bin/stringa" 2>"$work/hardening-check.err" ||
        { cat "$work/hardening-check.err"; echo "expected hardening-check to pass"; exit 1; }
    echo "  hardening-check: passes"
    local stack
    stack=$(readelf -lW "$unpacked/usr/bin/stringa" | awk '$1 == "GNU_STACK" { print $(NF - 1) }')
    [ "$stack" = RW ] || { echo "  the stack is $stack, not RW"; exit 1; }
    echo "  readelf: GNU_STACK $stack, $(readelf -d "$unpacked/usr/bin/stringa" | sed -n 's/.*(FLAGS_1) *//p')"
    # On arm64, -mbranch-protection=standard marks the program for BTI and PAC.
    if [ "$arch" = arm64 ]; then
        readelf -n "$unpacked/usr/bin/stringa" | grep -o 'AArch64 feature: BTI, PAC' | sed 's/^/  readelf: /'
    fi
}
