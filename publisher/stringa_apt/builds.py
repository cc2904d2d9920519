"""The builds a publication needs, each kept in the builds folder, a folder
a build (source, a release, RELEASE-ARCH, keyring) with its packages, its
.changes, .buildinfo and log, and lintian's report; one marked done for a
version is used as it is. Every build runs where it reaches nothing of the
host: the source package is made once, by dpkg-source in publisher/sandbox, and
so is the keyring package; each release's binaries by sbuild in its
unshare mode, each in a new copy of that release's chroot
(publisher/debian-chroot), judged by its lintian, side by side. What a build returns is taken only as the regular files that its
.changes (or .dsc) names, with the checksums it gives them."""
from concurrent.futures import ThreadPoolExecutor, as_completed
import hashlib
import os
import re
import shlex
import shutil
import time

from debian.changelog import Changelog
from debian.deb822 import Changes, Deb822, Dsc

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


# What a build's chroot holds beyond Debian's buildd variant: lintian,
# which judges the build there; the source packages' chroot, what the
# snapshot's step runs (cmake/snapshot.cmake, with dch), and what builds
# and judges the keyring package, which needs nothing else.
CHROOT_PACKAGES = "lintian"
SOURCE_PACKAGES = "cmake,devscripts,debhelper,lintian"

# The files of a build folder that are its own record, not its build.
RECORDS = ("done", "left-out", "job.log", "lintian.txt", "dpkg-source.log", "SHA256SUMS")


def build_chroot(program, release, log, host=None, packages=CHROOT_PACKAGES):
    """The tarball a build of release starts from (status, path): where it
    cross-builds, with the host architecture's C and C++ libraries, and
    apt's external solver of the release's own (sbuild's cross resolver
    calls it, and copies this machine's, of another release, where the
    chroot has none)."""
    architectures = "amd64"
    if host:
        architectures += f",{host}"
        packages += f",apt-utils,libc6:{host},libstdc++6:{host}"
    return run.debian_chroot(program, release.codename, "buildd", architectures, packages, log)


def sandbox_folder(work, name):
    """A new folder for a build's own files, which its mapped uid can enter
    (work.open: under TMPDIR, the caller's, mode 0755, named after the
    builds folder)."""
    folder = f"{work.open}/{name}"
    os.makedirs(folder)
    return folder


def take_named(out, into, listed, what):
    """The files that listed (a .changes or .dsc, in out) names, copied from
    out into into following no link, each checked against its SHA256 there:
    {name: SHA256}, listed itself included. A link, a device, a file it does
    not name or a checksum that differs is a refusal that names it."""
    text = run.read_regular(f"{out}/{listed}")
    document = (Dsc if listed.endswith(".dsc") else Changes)(text)
    named = {entry["name"]: entry["sha256"] for entry in document.get("Checksums-Sha256", [])}
    for name in named:
        if "/" in name or name.startswith(".") or name == listed:
            fail(f"{what}: its {listed} names {name!r}, which is no file name of a build: refused, and nothing "
                 "of it is published")
    taken = {}
    for name, digest in named.items():
        try:
            got = run.copy_regular(f"{out}/{name}", f"{into}/{name}")
        except FileNotFoundError:
            fail(f"{what}: {name}, which its {listed} names, is missing: refused, and nothing of it is published")
        except run.Failure as refusal:
            fail(f"{what}: {refusal}, which its {listed} names: refused, and nothing of it is published")
        if got != digest:
            fail(f"{what}: {name}'s SHA256 is {got}, not {digest} as its {listed} says: refused, and nothing of it "
                 "is published")
        taken[name] = got
    with open(f"{into}/{listed}", "wb") as file:
        file.write(text)
    taken[listed] = hashlib.sha256(text).hexdigest()
    return taken


def refuse_unnamed(out, named, listed, what):
    """A refusal where out holds anything but the names named and sbuild's
    link to its log (NAME.build, to one of them)."""
    for name in sorted(os.listdir(out)):
        path = f"{out}/{name}"
        if name in named or (name.endswith(".build") and os.path.islink(path) and os.readlink(path) in named):
            continue
        fail(f"{what} returned {name}, which its {listed} does not name: refused, and nothing of it is published")


def write_sums(directory, taken):
    """The build's files and their SHA256, in its SHA256SUMS."""
    with open(f"{directory}/SHA256SUMS", "w") as file:
        file.writelines(f"{digest}  {name}\n" for name, digest in sorted(taken.items()))


def sums(directory):
    """The SHA256 of each file of a build folder but its records: {name:
    SHA256}. Anything there that is not a regular file is a refusal."""
    found = {}
    for name in sorted(os.listdir(directory)):
        if name in RECORDS or name.endswith(".build"):
            continue
        found[name] = hashlib.sha256(run.read_regular(f"{directory}/{name}")).hexdigest()
    return found


def read_sums(directory):
    """What the build's SHA256SUMS says: {name: SHA256}, or None."""
    try:
        text = run.read_regular(f"{directory}/SHA256SUMS").decode()
    except FileNotFoundError:
        return None
    return {name: digest for digest, name in (line.split("  ", 1) for line in text.splitlines())}


def judge_kept(builds, names, record, built_now):
    """The builds names of the folder builds, as this state records them
    (record: {name: {"done": ..., "files": {name: SHA256}}}): one this run
    did not build is refused where its files differ from the record of the
    same build, or, made elsewhere (the build command), from its own SHA256SUMS.
    Returns the new record."""
    new = {}
    for name in dict.fromkeys(names):
        done = done_as(builds, name)
        if done is None:
            continue
        directory = f"{builds}/{name}"
        found = sums(directory)
        entry = record.get(name)
        if name not in built_now:
            expected, said = (entry["files"], "this state recorded when it was built") \
                if entry and entry["done"] == done else (read_sums(directory), "its SHA256SUMS says")
            if found != expected:
                differ = sorted(set(found.items()) ^ set((expected or {}).items()))
                fail(f"the build {name} in {builds} is not what {said} ({differ[0][0] if differ else 'SHA256SUMS'} "
                     f"differs): it is not signed; remove {directory}, and run this again to build it anew")
        new[name] = {"done": done, "files": found}
    return new


def commit_files(top, program, work, newest, name, log):
    """The commit's files, in stringa/ of a new folder of work's for
    publisher/sandbox (name), and the chroot of the newest release to run the
    commit's steps in: (the chroot's tarball, the folder)."""
    status, tarball = build_chroot(program, newest, log, packages=SOURCE_PACKAGES)
    if status != 0:
        fail(f"no Debian {newest.codename} chroot for the commit's {name}; its log: {log}")
    folder = sandbox_folder(work, name)
    os.makedirs(f"{folder}/stringa")
    run.git_archive(top, f"{folder}/stringa")
    return tarball, folder


def facts(top, program, work, newest):
    """What the commit's own scripts say of it, run in publisher/sandbox on its
    files (never here, where they would run as root): its version (printed
    by cmake/snapshot.cmake) and CHANGELOG.md's newest release, with a word
    after it where changes are listed as unreleased (cmake/changelog.cmake).
    Returns (the version said, the changelog's words)."""
    log = f"{work.folder}/facts.log"
    tarball, folder = commit_files(top, program, work, newest, "facts", log)
    script = "mkdir .facts\ncd stringa\ncmake -P cmake/snapshot.cmake >../.facts/version\n" \
        "cmake -P cmake/changelog.cmake CHANGELOG.md >../.facts/changelog || true"
    if run.sandbox(program, tarball, folder, script, log) != 0:
        fail(f"cmake -P cmake/snapshot.cmake failed on the commit: {run.last_line(log)}")
    said = run.read_regular(f"{folder}/.facts/version").decode(errors="replace").strip()
    words = run.read_regular(f"{folder}/.facts/changelog").decode(errors="replace").split()
    shutil.rmtree(folder)
    return said, words


def source_package(top, program, builds, work, version, channel, newest):
    """The source package of the commit, once: kept where it is of version
    (False), else built (True). The commit's files are written into the
    snapshot and packed by dpkg-source in publisher/sandbox, in a chroot of the
    newest release."""
    source = f"{builds}/source"
    if done_as(builds, "source") == version:
        say(f"kept: source, stringa {version}")
        return False
    shutil.rmtree(source, ignore_errors=True)
    os.makedirs(source)
    log = f"{source}/dpkg-source.log"
    tarball, folder = commit_files(top, program, work, newest, "source", log)
    # (dpkg-source packs the folder it is given, named as the package; the
    # step names no path outside its own folder.)
    snapshot = "" if channel == "release" else f"cmake -DSUITE={shlex.quote(newest.suite)} -P stringa/cmake/snapshot.cmake\n"
    script = f"{snapshot}dpkg-source --build stringa\nmkdir .built\n" \
        "cp stringa_* stringa/VERSION stringa/cmake/archive-commit.txt .built/"
    if run.sandbox(program, tarball, folder, script, log) != 0:
        with open(log, errors="replace") as file:
            print(file.read(), end="", flush=True)
        fail("dpkg-source failed")
    built = f"{folder}/.built"
    if run.read_regular(f"{built}/VERSION").decode().strip() != version:
        fail(f"the source package's version is not {version}")
    taken = take_named(built, source, f"stringa_{version}.dsc", "the source package")
    taken["commit"] = run.copy_regular(f"{built}/archive-commit.txt", f"{source}/commit")
    write_sums(source, taken)
    with open(f"{source}/done", "w") as file:
        file.write(f"{version}\n")
    say(f"built: source, stringa {version}")
    return True


def rebuild_entry(version, release, dist, what, maintainer_, seconds):
    """The changelog entry of a release's rebuild: its suffix, and what it is."""
    changelog = Changelog()
    changelog.new_block(package="stringa", version=f"{version}{release.suffix}", distributions=dist,
                        urgency="medium", urgency_comment=", binary-only=yes",
                        changes=["", f"  * Rebuild of the {what} for {release.named}.", ""],
                        author=maintainer_, date=rfc2822(seconds))
    return str(changelog).rstrip("\n")


def perl_string(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def sbuild_config(unpack):
    """sbuild's configuration for a build (its SBUILD_CONFIG): the build as
    the chroot's own user sbuild; its copy of the chroot unpacked under
    unpack; no lintian (lintian_judges runs it on what sbuild returns)."""
    return "".join([
        "$build_user = 'sbuild';\n",
        f"$unshare_tmpdir_template = {perl_string(unpack + '/chroot.XXXXXXXXXX')};\n",
        "$run_lintian = 0;\n",
        "1;\n"])


def lintian_judges(program, work, build, directory, taken, log):
    """What a build returned (taken, in directory), judged by its release's
    lintian with its release's options, in publisher/sandbox: every package it
    made, named, since lintian run on a rebuild's .changes alone judges none
    of them, and its .changes; and the source package, but beside a
    cross-build, whose release's own build judges it. Its report in
    directory/lintian.txt; True where lintian passes it."""
    status, tarball = build_chroot(program, build.release, log)
    if status != 0:
        return False
    folder = sandbox_folder(work, f"{build.name}-lintian")
    judged = sorted(name for name in taken if name.endswith((".deb", ".changes")))
    for name in taken:
        shutil.copy(f"{directory}/{name}", folder)
    if build.host is None:
        source = os.path.dirname(build.dsc)
        with open(build.dsc) as file:
            for name in [os.path.basename(build.dsc), *(entry["name"] for entry in Dsc(file)["Files"])]:
                shutil.copy(f"{source}/{name}", folder)
        judged.append(os.path.basename(build.dsc))
    words = ["lintian", "--pedantic", "--display-info", "--display-experimental", *shlex.split(build.release.lintian),
             *judged]
    status = run.sandbox(program, tarball, folder, " ".join(shlex.quote(word) for word in words) + " >lintian.txt 2>&1",
                         log)
    said = run.read_regular(f"{folder}/lintian.txt").decode(errors="replace").splitlines() \
        if os.path.lexists(f"{folder}/lintian.txt") else ["(lintian did not run)"]
    with open(f"{directory}/lintian.txt", "w") as file:
        file.writelines(f"{line}\n" for line in said if line != "running with root privileges is not recommended!")
    shutil.rmtree(folder)
    return status == 0


def lintian_own_failure(report, free):
    """What to say where lintian failed for a failure of its own, not for a
    fault it found: it could not read a package it judged (an
    unpack-message tag: a tool it ran, md5sum or tar, failed), as when the
    file system of its temporary files is full. free, the bytes free there.
    None for a report of faults."""
    own = [line for line in report if re.match(r"^[EW]: \S+: unpack-message-for-", line)]
    if not own:
        return None
    return (f"lintian itself failed, not the build: it could not read a package it judged ({own[0]}); a tool it "
            f"runs fails so when the file system of the builds' temporary files is full ({free // 2**20} MB free "
            "in TMPDIR now): free space there, and run this again")


def sbuild_errors(log):
    """What went wrong, from sbuild's log: what apt could not fetch, or the
    build's first errors (a missing build dependency shows there), which
    its last lines do not show."""
    return [line for line in log.splitlines() if re.match(r"^(E: Failed to fetch|Err:|CMake Error)|.*: error: ", line)][:20]


class Build:
    """One build: name, of the release release, of the source package dsc,
    made by make (sbuild, or keyring_package)."""

    def __init__(self, name, release, dsc, options, done, host=None, make=None):
        self.name, self.release, self.dsc, self.options, self.done, self.host = \
            name, release, dsc, options, done, host
        self.make = make or sbuild
        # The jobs it runs (run_builds gives each its share).
        self.jobs = 1


def sbuild(program, builds, work, build, maintainer_):
    """The build into builds/NAME, its log there (job.log): True when
    built, "left out" when the mirror lacks a package its cross-build needs
    (said in NAME/left-out: not done, so that the next run tries it again),
    False when it failed. What sbuild returns is taken as its .changes says
    (take_named): a refusal there fails the publication."""
    directory = f"{builds}/{build.name}"
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    log = f"{directory}/job.log"
    # A cross-build's chroot has the target's C and C++ libraries from the
    # start: where the mirror lacks them, it fails at once.
    status, tarball = build_chroot(program, build.release, log, build.host)
    if status == 2 and build.host:
        # Left out only for the mirror's own 404 for a package file it
        # names while the chroot is made: never for a build that failed.
        lacking = run.mirror_lacks(program, log)
        with open(f"{directory}/left-out", "w") as file:
            file.write(f"left out: {build.name}, whose packages the mirror lacks ({lacking or 'a package file'})\n")
        return "left out"
    if status != 0:
        return False
    private = f"{work.folder}/builds/{build.name}"
    out = f"{private}/out"
    os.makedirs(out)
    with open(f"{private}/sbuild.conf", "w") as file:
        file.write(sbuild_config(sandbox_folder(work, build.name)))
    # (The build dependencies stay: the copy of the chroot is thrown away.)
    status = run.sbuild(f"{private}/sbuild.conf",
                        [f"--chroot={tarball}", f"--build-dir={out}", "--no-run-piuparts", "--no-run-autopkgtest",
                         "--no-source-only-changes", "--purge-deps=never", f"--maintainer={maintainer_}",
                         f"--jobs={build.jobs}", *build.options, build.dsc], log)
    logs = [name for name in os.listdir(out) if re.fullmatch(r".+-[0-9T:-]+Z\.build", name)]
    text = run.read_regular(f"{out}/{logs[0]}").decode(errors="replace") if len(logs) == 1 else ""
    if logs:
        # The log, named as sbuild's link to it names it.
        run.copy_regular(f"{out}/{logs[0]}", f"{directory}/{re.sub(r'-[0-9T:-]+Z[.]build$', '.build', logs[0])}")
    if status != 0:
        # Its log's end, then what went wrong.
        with open(log, "a") as file:
            file.writelines(f"{line}\n" for line in [*text.splitlines()[-40:], *sbuild_errors(text)])
        return False
    changes = [name for name in os.listdir(out) if name.endswith(".changes")]
    if len(changes) != 1:
        fail(f"the build {build.name} returned {len(changes)} .changes files, not one: refused, and nothing of it is "
             "published")
    taken = take_named(out, directory, changes[0], f"the build {build.name}")
    refuse_unnamed(out, [*taken, *logs], changes[0], f"the build {build.name}")
    if not lintian_judges(program, work, build, directory, taken, log):
        with open(f"{directory}/lintian.txt") as file, open(log, "a") as out_log:
            report = file.read()
            out_log.write(f"lintian, with {build.release.codename}'s options, failed the build:\n{report}")
            note = lintian_own_failure(report.splitlines(), shutil.disk_usage(work.folder).free)
            if note:
                out_log.write(f"{note}\n")
        return False
    write_sums(directory, taken)
    return True


def shares(builds, processors):
    """How many of builds run side by side on processors, and the jobs each
    runs (its parallel=): never more builds than processors, nor more jobs
    in all."""
    side_by_side = max(1, min(builds, processors))
    return side_by_side, max(1, processors // side_by_side)


def run_builds(program, builds, work, todo, maintainer_, folder):
    """Each build of todo, side by side up to the processors this process
    may use, each with its share of them, each said as it starts and as it
    ends; a failure of any stops the publication once all have ended. A
    signal to stop (an exception here) stops every build at once."""
    side_by_side, jobs = shares(len(todo), len(os.sched_getaffinity(0)))
    for build in todo:
        build.jobs = jobs
    failed = False
    pool = ThreadPoolExecutor(max_workers=side_by_side)
    try:
        started, futures = {}, {}

        def start(build):
            say(f"building {build.name}...")
            started[build.name] = time.monotonic()
            return build.make(program, builds, work, build, maintainer_)

        for build in todo:
            futures[pool.submit(start, build)] = build
        for future in as_completed(futures):
            build = futures[future]
            try:
                result = future.result()
            except run.Failure as refusal:
                run.stderr(f"failed: {refusal}")
                shutil.rmtree(f"{builds}/{build.name}", ignore_errors=True)
                failed = True
                continue
            except Exception as error:
                # (A fault of the publisher's own, or of the system: said as
                # what failed, never as a traceback.)
                run.stderr(f"failed: the build {build.name}: {run.failure_text(error)}")
                shutil.rmtree(f"{builds}/{build.name}", ignore_errors=True)
                failed = True
                continue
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
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)
        run.stop_all()
        raise
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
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


# What the keyring package may hold: its keyring, where a sources file's
# Signed-By names it (a copy in /etc/apt/trusted.gpg.d would be trusted for
# every source), and the documents policy asks for; no maintainer script.
KEYRING_FILES = ("./usr/share/keyrings/stringa-archive-keyring.gpg",
                 "./usr/share/doc/stringa-archive-keyring/changelog.gz",
                 "./usr/share/doc/stringa-archive-keyring/copyright")
KEYRING_CONTROL = ("./control", "./md5sums")


def keyring_refusal(contents, control):
    """Why the keyring package's files (contents: dpkg-deb's listing, a
    (kind, path) each) and control members are not what it may hold, or
    None."""
    folders = {os.path.dirname(path.rstrip("/")) + "/" for path in KEYRING_FILES}
    folders |= {folder[:index + 1] for folder in folders for index, c in enumerate(folder) if c == "/"}
    # (A file it should not ship named before the folders that hold it.)
    for kind, path in sorted(contents, key=lambda entry: entry[0] == "d"):
        if not (path in KEYRING_FILES and kind == "-" or kind == "d" and path in folders):
            return f"stringa-archive-keyring ships {path}, beside its keyring: it may hold {KEYRING_FILES[0][1:]} alone"
    for member in control:
        if member not in (*KEYRING_CONTROL, "./"):
            return f"stringa-archive-keyring has the control member {member}: it may have no maintainer script"
    return None


def keyring_tree(program, work, keyring_path, changelog, seconds):
    """The keyring package's tree, in a folder of work's for publisher/sandbox:
    that folder. Every file of it dated at its changelog's date (seconds),
    whatever the checkout's were, so that the same keys give the same
    bytes."""
    folder = sandbox_folder(work, "keyring")
    tree = f"{folder}/stringa-archive-keyring"
    shutil.copytree(f"{program}/stringa-archive-keyring/debian", f"{tree}/debian")
    shutil.copy(keyring_path, f"{tree}/stringa-archive-keyring.gpg")
    with open(f"{tree}/debian/changelog", "w") as file:
        file.write(changelog)
    for top, names, files in os.walk(tree):
        for name in [*names, *files]:
            os.utime(os.path.join(top, name), (seconds, seconds))
    os.utime(tree, (seconds, seconds))
    return folder


def keyring_package(program, builds, work, build, maintainer_):
    """The keyring package (build.dsc names its tree's folder, keyring_tree;
    build.options, its version), source and binary, made and judged by its
    release's lintian in publisher/sandbox, in a chroot of the newest release
    that holds all it needs, with no network: a package of one file needs
    no more than that, and takes seconds where sbuild took a minute. Taken,
    into builds/NAME, as its .dsc and .changes name it. True, or False
    when it failed (its log there, job.log)."""
    directory = f"{builds}/{build.name}"
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    log = f"{directory}/job.log"
    status, tarball = build_chroot(program, build.release, log, packages=SOURCE_PACKAGES)
    if status != 0:
        return False
    folder, version = build.dsc, build.options[0]
    lintian = " ".join(shlex.quote(word) for word in
                       ["--pedantic", "--display-info", "--display-experimental", *shlex.split(build.release.lintian)])
    script = "\n".join([
        "dpkg-source --build stringa-archive-keyring",
        "(cd stringa-archive-keyring && dpkg-buildpackage --no-sign --build=all)",
        f"lintian {lintian} stringa-archive-keyring_{version}_all.changes stringa-archive-keyring_{version}.dsc "
        ">lintian.txt 2>&1 || { cat lintian.txt; exit 1; }"])
    status = run.sandbox(program, tarball, folder, script, log)
    if os.path.lexists(f"{folder}/lintian.txt"):
        with open(f"{directory}/lintian.txt", "wb") as file:
            file.write(run.read_regular(f"{folder}/lintian.txt"))
    if status != 0:
        return False
    taken = take_named(folder, directory, f"stringa-archive-keyring_{version}.dsc", "the keyring package")
    taken.update(take_named(folder, directory, f"stringa-archive-keyring_{version}_all.changes",
                            "the keyring package"))
    write_sums(directory, taken)
    return True
