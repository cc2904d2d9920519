# shellcheck shell=bash
# Run as root in a minimal system of a Debian release, from /work (a bundle
# of the commit, readme.bundle, and the blocks of the docs in blocks/): the
# README's lines for a system without sudo, as root, give a user made by
# useradd sudo, which then takes its password; then that user, whom sudo
# asks no more and apt tells yes since no one is there to answer, runs the
# README's lines (jobs/readme-user.sh).
#
# Usage: bash jobs/readme.sh
set -euxo pipefail
echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90yes
# (A minimal system has no sudo.)
SUDO_FORCE_REMOVE=yes apt-get purge -q sudo
if command -v sudo; then echo "expected no sudo once purged"; exit 1; fi
useradd --create-home utente
password="the job's own"
# shellcheck source=/dev/null # (the README's block, written by the check)
source /work/blocks/minimal-system
runuser -u utente -- sudo -S -k -p '' true <<<"$password"
echo 'utente ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/utente
chmod 755 /work && chmod 777 /work/out
runuser -u utente -- bash /work/jobs/readme-user.sh
