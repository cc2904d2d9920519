# shellcheck shell=bash
# Run in a buildd chroot of a Debian release, from /work (the previous
# release's tree in previous/): its packages, made as it made them, by
# Debian's tools from its debian/, or, before it had one, by its CMake
# package preset; they land in out/.
#
# Usage: bash jobs/previous.sh
set -euxo pipefail
cd previous
if [ -d debian ]; then
    apt-get -q update >/dev/null
    apt-get -q build-dep -y . >/dev/null
    dpkg-buildpackage -us -uc -b >../out/build.log 2>&1 || { tail -n 80 ../out/build.log; exit 1; }
    cp ../*.deb ../out/
else
    apt-get -q install -y --no-install-recommends cmake ninja-build g++ file git >/dev/null
    cmake --workflow --preset package >../out/build.log 2>&1 || { tail -n 80 ../out/build.log; exit 1; }
    cp build/package/*.deb ../out/
fi
