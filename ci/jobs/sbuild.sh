# shellcheck shell=bash
# Run in a buildd chroot of a Debian release, from /work (the tree in
# stringa/): sbuild builds the packages from the tree, in this chroot
# itself, its summary in out/sbuild.txt and the packages in out/.
#
# Usage: bash jobs/sbuild.sh
set -euxo pipefail
cd stringa
sbuild --chroot-mode=autopkgtest --autopkgtest-virt-server=autopkgtest-virt-null -d unstable --no-clean-source \
    --arch-all --no-run-lintian --no-run-piuparts --no-run-autopkgtest >../out/sbuild.log 2>&1 ||
    { tail -n 80 ../out/sbuild.log; exit 1; }
cd ..
grep -h -E "^[0-9]+% tests passed" stringa_*_amd64.build | tee -a out/sbuild.txt
for deb in *.deb; do dpkg-deb -f "$deb" Package Version; done | tee -a out/sbuild.txt
cp ./*.deb out/
