"""The builds a publication needs, each kept in the builds folder, a folder
a build (source, a release, RELEASE-ARCH, keyring) with its packages, its
.changes, .buildinfo and log, and lintian's report; one marked done for a
version is used as it is. The source package is made once, by dpkg-source;
each release's binaries by sbuild in a new copy of that release's chroot
(dist/debian-chroot), judged by its lintian, side by side."""
from concurrent.futures import ThreadPoolExecutor, as_completed
import glob
import os
import shlex
import shutil
import time

from debian.changelog import Changelog
from debian.deb822 import Deb822

from . import run
from .run import fail, say


def done_as(builds, name):
    """What the build name was made for (its done file), or None."""
    try:
        with open(f"{builds}/{name}/done") as file:
            return file.read().strip()
    except FileNotFoundError:
        return None


def maintainer(top):
    with open(f"{top}/debian/control") as file:
        return Deb822(file)["Maintainer"]


def rfc2822(seconds):
    """A changelog's date, in UTC."""
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(seconds))


def source_package(top, builds, work, version, channel, newest_suite):
    """The source package of the commit, once: kept where it is of version."""
    source = f"{builds}/source"
    if done_as(builds, "source") == version:
        say(f"kept: source, stringa {version}")
        return
    shutil.rmtree(source, ignore_errors=True)
    tree = f"{work}/source/stringa"
    os.makedirs(tree)
    os.makedirs(source)
    run.git_archive(top, tree)
    if channel != "release":
        run.cmake_script([f"{tree}/cmake/snapshot.cmake"], f"SUITE={newest_suite}")
    with open(f"{tree}/VERSION") as file:
        if file.read().strip() != version:
            fail(f"the source package's version is not {version}")
    shutil.copy(f"{tree}/cmake/archive-commit.txt", f"{source}/commit")
    run.dpkg_source(f"{work}/source", "stringa", f"{source}/dpkg-source.log", "dpkg-source failed")
    for built in glob.glob(f"{work}/source/stringa_*"):
        shutil.move(built, source)
    with open(f"{source}/done", "w") as file:
        file.write(f"{version}\n")
    say(f"built: source, stringa {version}")


def rebuild_entry(version, release, dist, what, maintainer_, seconds):
    """The changelog entry of a release's rebuild: its suffix, and what it is."""
    changelog = Changelog()
    changelog.new_block(package="stringa", version=f"{version}{release.suffix}", distributions=dist,
                        urgency="medium", urgency_comment=", binary-only=yes",
                        changes=["", f"  * Rebuild of the {what} for {release.named}.", ""],
                        author=maintainer_, date=rfc2822(seconds))
    return str(changelog).rstrip("\n")


def job_script(name, dsc, maintainer_, options, lintian, judge_source):
    """What runs in the build's chroot: sbuild, then lintian as a user."""
    sbuild = ["sbuild", "--chroot-mode=autopkgtest", "--autopkgtest-virt-server=autopkgtest-virt-null",
              "--no-run-lintian", "--no-run-piuparts", "--no-run-autopkgtest", "--no-source-only-changes",
              "--purge-deps=never", f"--maintainer={maintainer_}", *options, f"/source/{os.path.basename(dsc)}"]
    judged = f"/source/{os.path.basename(dsc)}" if judge_source else ""
    return "\n".join([
        "set -eu",
        f"cd /{name}",
        # (The build dependencies stay: the copy of the chroot is thrown
        # away, and removing them took half a minute of each build.)
        # Its failure ends with what went wrong, from sbuild's own log (the
        # dated file; the other name is a link to it): what apt could not
        # fetch, or the build's first errors (a missing build dependency
        # shows there), which its last lines do not show.
        " ".join(shlex.quote(word) for word in sbuild) + " >sbuild.out 2>&1 || { cat sbuild.out; "
        'grep -h -m 20 -E "^(E: Failed to fetch|Err:|CMake Error)|: error: " "$(ls ./*Z.build | head -n 1)" || true; '
        "exit 1; }",
        # lintian as a user, as it asks; the source package with each
        # release's own build (a cross-build's release has judged it).
        "useradd --create-home lintian && chown -R lintian .",
        f"runuser -u lintian -- lintian {lintian} {judged} ./*.changes >lintian.txt 2>&1 || "
        "{ cat lintian.txt; exit 1; }",
        ""])


class Build:
    """One sbuild: name, of the release release, of the source package dsc."""

    def __init__(self, name, release, dsc, options, done, host=None):
        self.name, self.release, self.dsc, self.options, self.done, self.host = \
            name, release, dsc, options, done, host


def sbuild(dist, builds, work, build, maintainer_):
    """The build into builds/NAME, its log there (job.log): True when
    built, "left out" when the mirror lacks a package its cross-build needs
    (said in NAME/left-out: not done, so that the next run tries it again),
    False when it failed."""
    directory = f"{builds}/{build.name}"
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    jobs = f"{work}/jobs/{build.name}"
    os.makedirs(jobs)
    with open(f"{jobs}/job", "w") as file:
        file.write(job_script(build.name, build.dsc, maintainer_, build.options,
                              f"--pedantic --display-info --display-experimental {build.release.lintian}",
                              build.host is None))
    # A cross-build's chroot has the target's C and C++ libraries from the
    # start: where the mirror lacks them, it fails at once.
    packages, architectures = "sbuild,autopkgtest,lintian,passwd", "amd64"
    if build.host:
        architectures += f",{build.host}"
        packages += f",libc6:{build.host},libstdc++6:{build.host}"
    log = f"{directory}/job.log"
    status, tarball = run.debian_chroot(dist, build.release.codename, "buildd", architectures, packages, log)
    if status == 2 and build.host:
        # Left out only for the mirror's own 404 for a package file it
        # names while the chroot is made: never for a build that failed.
        lacking = run.mirror_lacks(dist, log)
        with open(f"{directory}/left-out", "w") as file:
            file.write(f"left out: {build.name}, whose packages the mirror lacks ({lacking or 'a package file'})\n")
        return "left out"
    if status != 0:
        return False
    root = f"{work}/roots/{build.name}"
    os.makedirs(root)
    run.tar_extract(tarball, root)
    for name in ("/etc/resolv.conf", "/etc/hosts"):
        shutil.copy(name, f"{root}/etc/")
    shutil.copytree(os.path.dirname(build.dsc), f"{root}/source")
    shutil.copytree(jobs, f"{root}/{build.name}")
    status = run.in_chroot(root, f"/{build.name}/job", log)
    shutil.copytree(f"{root}/{build.name}", directory, dirs_exist_ok=True)
    shutil.rmtree(root)
    if status != 0:
        return False
    for name in ("job", "sbuild.out"):
        if os.path.exists(f"{directory}/{name}"):
            os.remove(f"{directory}/{name}")
    return True


def run_builds(dist, builds, work, todo, maintainer_, folder):
    """Each build of todo, side by side, each said as it starts and as it
    ends; a failure of any stops the publication once all have ended."""
    failed = False
    with ThreadPoolExecutor(max_workers=max(1, len(todo))) as pool:
        started, futures = {}, {}
        for build in todo:
            say(f"building {build.name}...")
            started[build.name] = time.monotonic()
            futures[pool.submit(sbuild, dist, builds, work, build, maintainer_)] = build
        for future in as_completed(futures):
            build = futures[future]
            result = future.result()
            if result == "left out":
                with open(f"{builds}/{build.name}/left-out") as file:
                    say(file.read().rstrip("\n"))
            elif result:
                with open(f"{builds}/{build.name}/done", "w") as file:
                    file.write(f"{build.done}\n")
                say(f"built: {build.name} ({int(time.monotonic() - started[build.name])} s)")
            else:
                log = f"{builds}/{build.name}/job.log"
                with open(log, errors="replace") as file:
                    run.stderr("".join(file.readlines()[-60:]).rstrip("\n"))
                run.stderr(f"failed: the build {build.name} (its log: {log})")
                failed = True
    if failed:
        fail(f"a build failed; nothing was published{f', and {folder} is as it was' if folder else ''}: "
             "mend it and run this again, which keeps the builds made")


def release_builds(builds, names, releases, cross_release, newest, version, channel, maintainer_, epoch):
    """The sbuilds that names needs and the builds folder lacks for version."""
    by_codename = {release.codename: release for release in releases}
    todo = []
    for name in names:
        if name == "source":
            continue
        if done_as(builds, name) == version:
            say(f"kept: {name}")
            continue
        release = by_codename[name.split("-")[0]]
        # sid's, as its changelog names it: unstable.
        dist = release.suite
        options = [f"--dist={dist}"]
        if release.codename != newest.codename:
            # A rebuild for each release but the newest: an entry of the
            # changelog for it, dated a second after the source's own.
            what = f"{'release' if channel == 'release' else 'snapshot'} {version}"
            options.append("--binNMU-changelog=" +
                           rebuild_entry(version, release, dist, what, maintainer_, epoch + 1))
        host = None
        if name == newest.codename:
            options += ["--arch-any", "--arch-all"]
        elif cross_release and name.startswith(f"{cross_release.codename}-"):
            host = name[len(cross_release.codename) + 1:]
            options += [f"--host={host}", "--no-arch-all"]
        else:
            options += ["--arch-any", "--no-arch-all"]
        todo.append(Build(name, release, f"{builds}/source/stringa_{version}.dsc", options, version, host))
    return todo


def keyring_changelog(version, keys, maintainer_, seconds):
    """The keyring package's changelog: its keys, each (fingerprint, the day
    it expires or None)."""
    changelog = Changelog()
    changes = [""]
    for fingerprint, until in keys:
        changes.append(f"  * The key {fingerprint}{f', until {until}' if until else ''}.")
    changes.append("")
    changelog.new_block(package="stringa-archive-keyring", version=str(version), distributions="unstable",
                        urgency="medium", changes=changes, author=maintainer_, date=rfc2822(seconds))
    return str(changelog)


def keyring_source(dist, work, keyring_path, version, changelog, seconds, log_folder):
    """The keyring package's source package, in work/keyring-dsc: its .dsc.
    Every file of it dated at its changelog's date (seconds), whatever the
    checkout's were, so that the same keys give the same bytes."""
    tree = f"{work}/keyring-source/stringa-archive-keyring"
    shutil.copytree(f"{dist}/stringa-archive-keyring/debian", f"{tree}/debian")
    shutil.copy(keyring_path, f"{tree}/stringa-archive-keyring.gpg")
    with open(f"{tree}/debian/changelog", "w") as file:
        file.write(changelog)
    for folder, names, files in os.walk(tree):
        for name in [*names, *files]:
            os.utime(os.path.join(folder, name), (seconds, seconds))
    os.utime(tree, (seconds, seconds))
    os.makedirs(log_folder, exist_ok=True)
    run.dpkg_source(f"{work}/keyring-source", "stringa-archive-keyring", f"{log_folder}/dpkg-source.log",
                    "dpkg-source failed on the keyring package")
    os.makedirs(f"{work}/keyring-dsc")
    for built in glob.glob(f"{work}/keyring-source/stringa-archive-keyring_*"):
        shutil.move(built, f"{work}/keyring-dsc/")
    return f"{work}/keyring-dsc/stringa-archive-keyring_{version}.dsc"
