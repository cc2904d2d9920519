# shellcheck shell=bash
# Run in a release's testbed, from /work (the package there): the package
# installed with apt, as a user installs a downloaded one, and its verdict
# in out/verdict.
#
# Usage: bash jobs/run.sh
set -euxo pipefail
apt-get -q install -y --no-install-recommends ./stringa_*.deb >/dev/null
stringa >out/verdict
