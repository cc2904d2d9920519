# shellcheck shell=bash
# Run in a chroot of a Debian release that holds its minimal system and
# CONTRIBUTING's package list alone, as apt installs them without
# Recommends, from /work: CONTRIBUTING's blocks of /work/blocks as a new
# contributor runs them in a clone of the tree (as root, as a container
# has it): the package list (simulated, apt-get -s: it must want nothing
# more), the quick tier, and one check alone. What each printed goes to
# /work/out.
#
# Usage: bash jobs/contributing.sh
set -euo pipefail
export LC_ALL=C.UTF-8
sed 's/^sudo apt install /apt-get -s install /' /work/blocks/checks-prerequisites >/work/prerequisites
bash -euo pipefail /work/prerequisites >/work/out/prerequisites.log
git clone -q -c advice.detachedHead=false /work/contributing.bundle /work/stringa-clone
cd /work/stringa-clone
for block in quick one-check; do
    bash -euo pipefail /work/blocks/$block >"/work/out/$block.log" 2>&1 || {
        tail -n 40 "/work/out/$block.log"
        echo "failed: CONTRIBUTING's block $block"
        exit 1
    }
done
