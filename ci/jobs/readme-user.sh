# shellcheck shell=bash
# Run as the ordinary user of jobs/readme.sh: each block of /work/blocks as
# written, in one shell from the home folder, as the user would type them:
# the prerequisites, a clone of the commit, the run and test lines, the
# packages built and installed; then a change committed, and the packages
# built and installed again, which must then be the second build's. Where
# blocks/cross-packages is there, the arm64 cross-build too.
#
# Usage: bash jobs/readme-user.sh
set -euxo pipefail
cd
# shellcheck source=/dev/null # (the docs' block, written by the check)
source /work/blocks/prerequisites
git clone -q -c advice.detachedHead=false /work/readme.bundle stringa && cd stringa
git config --global user.name CI && git config --global user.email ci@localhost
# shellcheck source=/dev/null # (the docs' block, written by the check)
source /work/blocks/run-lines
# shellcheck source=/dev/null # (the docs' block, written by the check)
source /work/blocks/packages
stringa >/work/out/verdict
dpkg-query -W stringa libstringa-dev
echo '// A change after the first install.' >>include/Stringa.h
git commit -q -a -m 'A change'
# shellcheck source=/dev/null # (the docs' block, written by the check)
source /work/blocks/packages
dpkg-query -W stringa libstringa-dev
cmp include/Stringa.h /usr/include/stringa/Stringa.h
echo "second build: installed"
if [ -e /work/blocks/cross-packages ]; then
    cd ~/stringa
    # shellcheck source=/dev/null # (the docs' block, written by the check)
source /work/blocks/cross-packages
    dpkg-deb -f ../stringa_*_arm64.deb Package Version Architecture
fi
