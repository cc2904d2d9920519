# shellcheck shell=bash
# Run in a buildd chroot of a Debian release, from /work (the tree in
# stringa/): reprotest builds the packages twice, varying all it can, and
# compares them; its log in out/reprotest.log, what differs in
# out/reprotest.
#
# Usage: bash jobs/reprotest.sh
set -euxo pipefail
apt-get -q build-dep -y ./stringa >/dev/null
# disorderfs needs FUSE, whose device a new chroot lacks.
[ -e /dev/fuse ] || mknod -m 666 /dev/fuse c 10 229
status=0
# A chroot may not make user namespaces, so the host name varies in a UTS
# namespace made as root (through sudo), not in one made unprivileged.
# Both builds run the tests.
reprotest --verbosity 1 --store-dir out/reprotest --variations=+all,-user_group \
    --vary=domain_host.use_sudo=1 stringa \
    >out/reprotest.log 2>&1 || status=$?
grep -E "^(Reproduction successful|=======|[0-9a-f]{64} )|tests passed" out/reprotest.log || tail -n 100 out/reprotest.log
exit $status
