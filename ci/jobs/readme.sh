# shellcheck shell=bash
# Run as root in a minimal system of a Debian release, from /work (a bundle
# of the commit, readme.bundle, and the blocks of the docs in blocks/): an
# ordinary user with sudo, whom apt tells yes since no one is there to
# answer, runs the README's lines (jobs/readme-user.sh).
#
# Usage: bash jobs/readme.sh
set -euxo pipefail
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
useradd --create-home utente
echo 'utente ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/utente
chmod 755 /work && chmod 777 /work/out
runuser -u utente -- bash /work/jobs/readme-user.sh
