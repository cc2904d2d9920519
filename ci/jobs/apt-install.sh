# shellcheck shell=bash
# Run in a release's testbed, from /work, for ci/checks/apt-install: a
# user of the apt repository, through the steps of jobs/apt-user.sh, with
# the repository's folders in /work (apt, and newer, rotated, dropped,
# extended, channels or the refused copies, as the case needs); what it saw
# lands in out/.
#
# Usage: bash jobs/apt-install.sh CASE ARG...
#   user RELEASE DEBUG [ALIAS]  the README's lines for RELEASE's snapshot
#                       suite, its source package, apt-file, its changelog,
#                       autopkgtest, the later commit; the debug suite too
#                       where DEBUG is yes; the suite by Debian's name,
#                       ALIAS, where it has one
#   keys RELEASE        the README's lines, then the key rotation's two
#                       steps, the extension and the revocation (a key
#                       added, then the old one revoked); then a
#                       Release signed by the revoked key (/work/forged)
#   local               the README's lines for a folder of this machine
#                       (/work/apt-install-local)
#   upgrade RELEASE NEXT  RELEASE's snapshot, then the system moved to NEXT
#   channels RELEASE    the release suite, then its snapshot suite beside,
#                       then each pin of /work/pin-*
#   unattended RELEASE  the release and its debug symbols from
#                       /work/released, then unattended-upgrade after the
#                       snapshot's publication (/work/channels), with
#                       /work/unattended, under each pin
#   refused SUITE       the refused copies of SUITE, then SUITE as published
#   during SUITE        apt update again and again until /work/stop
#   archive SUITE       SUITE and SUITE-archive, through the publications
#                       /work/apt-1 to apt-4: the previous version installed
#                       from the archive suite after the third
#   killed SUITE        for each step of /work/steps: the first publication
#                       taken, then an update from /work/killed-STEP, then
#                       from /work/after-STEP and an upgrade
# shellcheck source=apt-user.sh
source /work/jobs/apt-user.sh
cd /work
# Each step traced, but the updates of "during", thousands of them.
[ "$1" = during ] || set -x
keyring=/etc/apt/keyrings/stringa-archive-keyring.gpg

# The repository's key, fetched by hand, as a user who has not yet the
# keyring package: trust FOLDER.
trust() {
    mkdir -p /etc/apt/keyrings
    cp "$1/stringa-archive-keyring.gpg" /etc/apt/keyrings/
}

case $1 in
user)
    release=$2 debug=$3 alias=${4:-}
    serve /work/apt
    readme apt-install "$release"
    stringa >out/verdict
    versions installed
    # The source package, and what builds it, from deb-src.
    (cd out && apt-get source stringa >source.log 2>&1) || { cat out/source.log; exit 1; }
    apt-get build-dep --simulate stringa >out/build-dep.log 2>&1 || { cat out/build-dep.log; exit 1; }
    # apt-file, from the repository's Contents (Debian's own, large, left
    # out meanwhile); then the changelog, where the Release says it is.
    apt-get install -y apt-file >out/apt-file-install.log 2>&1 || { cat out/apt-file-install.log; exit 1; }
    mkdir -p /work/aside
    find /etc/apt/sources.list /etc/apt/sources.list.d -maxdepth 1 -type f ! -name stringa.sources -exec mv {} /work/aside/ \;
    apt-file update >out/apt-file-update.log 2>&1 || { cat out/apt-file-update.log; exit 1; }
    apt-file search usr/bin/stringa >out/apt-file 2>&1 || true
    # (apt-file's configuration fetches every source's Contents.)
    apt-get purge -y apt-file >out/apt-file-purge.log 2>&1 || { cat out/apt-file-purge.log; exit 1; }
    mv /work/aside/sources.list /etc/apt/ 2>/dev/null || true
    find /work/aside -maxdepth 1 -type f -exec mv {} /etc/apt/sources.list.d/ \;
    update after-apt-file.log
    # (Online: apt would show an installed version's own file otherwise.)
    apt-get -o Acquire::Changelogs::AlwaysOnline=true changelog stringa >out/changelog-installed 2>&1 || true
    # What a cache may keep: a file of each kind.
    suite=dists/$release-snapshot
    pooled=(/work/apt/pool/main/s/stringa/stringa_*.dsc)
    hashed=("/work/apt/$suite/main/binary-amd64/by-hash/SHA256"/*)
    headers cache "${pooled[0]#/work/apt/}" "${hashed[0]#/work/apt/}" \
        "$suite/InRelease" "$suite/Release" "$suite/Release.gpg" "$suite/main/binary-amd64/Packages.gz"
    # Debian's name for the suite, where it has one.
    if [ -n "$alias" ]; then
        sed -i "s/^Suites: $release-snapshot\$/Suites: $alias-snapshot/" /etc/apt/sources.list.d/stringa.sources
        update "alias.log"
        apt-cache policy stringa >out/policy-alias
        sed -i "s/^Suites: $alias-snapshot\$/Suites: $release-snapshot/" /etc/apt/sources.list.d/stringa.sources
        update "alias-back.log"
    fi
    grep '^Signed-By: ' /etc/apt/sources.list.d/stringa.sources >out/signed-by
    ls /etc/apt/keyrings >out/keyrings
    autopkgtest --no-built-binaries --output-dir out/autopkgtest /work/apt/pool/main/s/stringa/stringa_*.dsc -- null \
        >out/autopkgtest.log 2>&1 || { tail -n 60 out/autopkgtest.log; exit 1; }
    # The program's test must be able to fail: with a program that prints
    # another verdict in place of the package's, it does.
    cp /usr/bin/stringa /work/stringa.real
    printf '#!/bin/sh\necho "Stringhe uguali"\n' >/usr/bin/stringa
    autopkgtest --no-built-binaries --test-name program /work/apt/pool/main/s/stringa/stringa_*.dsc -- null \
        >out/autopkgtest-broken.log 2>&1 || true
    cp /work/stringa.real /usr/bin/stringa
    serve /work/newer
    update update-newer.log
    apt-get changelog stringa >out/changelog-candidate 2>&1 || true
    apt-get upgrade -y >out/upgrade.log 2>&1 || { cat out/upgrade.log; exit 1; }
    versions upgraded
    # The debug symbols: the installed program's source line, which gdb
    # finds only with them.
    if [ "$debug" = yes ]; then
        readme apt-install-debug "$release"
        apt-get install -y gdb >out/debug-install.log 2>&1 || { tail -n 30 out/debug-install.log; exit 1; }
        gdb -batch -ex 'info line main' /usr/bin/stringa >out/gdb 2>&1 || true
    fi
    # The way back, by the docs' lines, with the archive suites named.
    sed -i -e "s/^Suites: $release-snapshot\$/& $release-snapshot-archive/" \
        -e "s/^Suites: $release-snapshot-debug\$/& $release-snapshot-debug-archive/" /etc/apt/sources.list.d/stringa.sources
    update downgrade-update.log
    bash -euxo pipefail /work/downgrade >out/downgrade.log 2>&1 || { cat out/downgrade.log; exit 1; }
    versions downgraded
    ;;
keys)
    serve /work/apt
    readme apt-install "$2"
    for step in rotated dropped extended revoking revoked; do
        serve "/work/$step"
        update "update-$step.log"
        apt-get upgrade -y >"out/upgrade-$step.log" 2>&1 || { cat "out/upgrade-$step.log"; exit 1; }
        versions "$step"
    done
    serve /work/forged
    apt-get update >out/forged.log 2>&1 || true
    apt-get upgrade -y >>out/forged.log 2>&1 || true
    versions forged
    ;;
local)
    cp -a /work/apt /srv/stringa-apt
    bash -euxo pipefail /work/apt-install-local >out/lines.log 2>&1 || { cat out/lines.log; exit 1; }
    stringa >out/verdict
    versions installed
    ;;
upgrade)
    release=$2 next=$3
    serve /work/apt
    trust /work/apt
    sources "$url" "$release-snapshot" "$keyring"
    update update.log
    apt-get install -y stringa libstringa-dev >out/install.log 2>&1 || { cat out/install.log; exit 1; }
    versions before
    sources "$url" "$next-snapshot" "$keyring"
    sed -i "s/$release/$next/g" /etc/apt/sources.list
    update update-next.log
    apt-get -y full-upgrade >out/full-upgrade.log 2>&1 || { tail -n 40 out/full-upgrade.log; exit 1; }
    . /etc/os-release && echo "$PRETTY_NAME" >out/system
    versions after
    ;;
channels)
    release=$2
    serve /work/channels
    trust /work/channels
    sources "$url" "$release" "$keyring"
    update release.log
    apt-get install -y stringa >out/install.log 2>&1 || { cat out/install.log; exit 1; }
    versions release
    apt-get -s upgrade >out/offered-release 2>&1
    sed -i "s/^Suites: .*/& $release-snapshot/" /etc/apt/sources.list.d/stringa.sources
    update both.log
    apt-get -s upgrade >out/offered-both 2>&1
    apt-cache policy stringa >out/policy
    apt-cache policy >out/sources-policy
    # Each pin, both channels listed.
    for pin in releases snapshots; do
        block "pin-$pin"
        apt-cache policy stringa >"out/policy-$pin"
        unblock "pin-$pin"
    done
    apt-get install -y -t "$release-snapshot" stringa >out/asked.log 2>&1 || { cat out/asked.log; exit 1; }
    versions asked
    ;;
unattended)
    release=$2
    serve /work/released
    trust /work/released
    sources "$url" "$release $release-debug $release-snapshot $release-snapshot-debug" "$keyring"
    block pin-releases
    block unattended
    update unattended-release.log
    apt-get install -y stringa libstringa-dev stringa-dbgsym >out/unattended-install.log 2>&1 ||
        { cat out/unattended-install.log; exit 1; }
    versions unattended-before
    # The snapshot after the release, published into the same folder.
    serve /work/channels
    update unattended-snapshot.log
    unattended-upgrade -v >out/unattended-releases.log 2>&1 || { cat out/unattended-releases.log; exit 1; }
    versions unattended-releases
    unblock pin-releases
    block pin-snapshots
    unattended-upgrade -v >out/unattended-snapshots.log 2>&1 || { cat out/unattended-snapshots.log; exit 1; }
    versions unattended-snapshots
    cp /var/log/unattended-upgrades/unattended-upgrades.log out/ 2>/dev/null || true
    ;;
refused)
    suite=$2
    trust /work/apt
    for case in tampered other-key expired; do
        serve "/work/$case"
        rm -rf /var/lib/apt/lists/127.0.0.1* /var/lib/apt/lists/partial/127.0.0.1*
        refused "$case" "$suite" "$keyring"
    done
    serve /work/apt
    rm -rf /var/lib/apt/lists/127.0.0.1* /var/lib/apt/lists/partial/127.0.0.1*
    sources "$url" "$suite" "$keyring"
    update genuine.log
    apt-get install -y stringa >out/genuine-install.log 2>&1 || { cat out/genuine-install.log; exit 1; }
    versions genuine
    ;;
during)
    # The live folder, which the check publishes into meanwhile; each
    # update's log in out/update.N.log, and whether it did, in out/updates.
    serve /srv/live
    trust /srv/live
    sources "$url" "$2" "$keyring"
    touch /work/ready
    n=0
    while [ ! -e /work/stop ] && ((n < 2000)); do
        n=$((n + 1))
        if apt-get update >"/work/out/update.$n.log" 2>&1 && ! grep -qE '^(W|E):' "/work/out/update.$n.log"; then
            echo "$n ok" >>/work/out/updates
        else
            echo "$n failed" >>/work/out/updates
        fi
    done
    ;;
archive)
    # The snapshot suite and its archive suite, through four publications.
    serve /work/apt-1
    trust /work/apt-1
    sources "$url" "$2 $2-archive" "$keyring"
    update archive-1.log
    read -r -a first </work/first
    apt-get install -y "${first[@]}" >out/install.log 2>&1 || { cat out/install.log; exit 1; }
    for n in 2 3; do
        serve "/work/apt-$n"
        update "archive-$n.log"
        apt-get upgrade -y >"out/upgrade-$n.log" 2>&1 || { cat "out/upgrade-$n.log"; exit 1; }
    done
    apt-cache policy stringa >out/policy-3
    read -r -a previous </work/previous
    apt-get install -y --allow-downgrades "${previous[@]}" >out/downgrade.log 2>&1 || { cat out/downgrade.log; exit 1; }
    versions downgraded
    serve /work/apt-4
    update archive-4.log
    apt-cache policy stringa >out/policy-4
    ;;
killed)
    serve /work/first
    trust /work/first
    sources "$url" "$2" "$keyring"
    read -r -a previous </work/previous
    while read -r step; do
        # The first publication taken afresh: no list kept from the step before.
        serve /work/first
        rm -rf /var/lib/apt/lists/*
        update "first-$step.log"
        apt-get install -y --allow-downgrades "${previous[@]}" >"out/install-$step.log" 2>&1 ||
            { cat "out/install-$step.log"; exit 1; }
        serve "/work/killed-$step"
        apt-get update >"out/killed-$step.log" 2>&1 || true
        # The docs' mirrors of the folder as the kill left it.
        for mirror in rsync debmirror apt-mirror; do
            serve "/work/$mirror-$step"
            apt-get update >"out/$mirror-$step.log" 2>&1 || true
        done
        serve "/work/after-$step"
        update "after-$step.log"
        apt-get upgrade -y >"out/upgrade-$step.log" 2>&1 || { cat "out/upgrade-$step.log"; exit 1; }
        versions "upgraded-$step"
    done </work/steps
    ;;
*)
    sed -n 's/^# Usage: /usage: /p' "$0" >&2
    exit 2
    ;;
esac
