# shellcheck shell=bash
# Run in a buildd chroot of a Debian release, from /work (the tree in
# stringa/): the packages built again by another tool, another user, an
# hour later (faketime) and elsewhere, into out/, with each test skipped
# and its reason in out/skips.txt.
#
# Usage: bash jobs/rebuild.sh
set -euxo pipefail
apt-get -q build-dep -y ./stringa >/dev/null
useradd --create-home builder2
mkdir -p elsewhere && mv stringa elsewhere/ && chown -R builder2 elsewhere
cd elsewhere/stringa
runuser -u builder2 -- faketime -f +1h dpkg-buildpackage -us -uc -b >../../out/build.log 2>&1 ||
    { tail -n 80 ../../out/build.log; exit 1; }
cd ../..
# Each skipped test, and the reason it gave (GoogleTest writes it on the
# line after its "Skipped").
{ grep -h -E "\*\*\*Skipped" out/build.log; grep -h -A1 ": Skipped$" elsewhere/stringa/obj-*/Testing/Temporary/LastTest.log |
    grep -v -e ": Skipped$" -e "^--"; } >out/skips.txt || true
cp elsewhere/*.deb out/
