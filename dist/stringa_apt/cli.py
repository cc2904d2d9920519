"""The command's options, and a publication's steps in order: everything
that can be refused is checked before anything is built."""
import fcntl
import hashlib
import os
import shutil
import signal
import sys
import tempfile
import time

from . import archive, builds, folder as live, keys, run, tables, tree
from .run import fail, say

USAGE = """usage: dist/apt-repository [--key KEY]... [--state DIR] [--suites "CODENAME..."] [--builds DIR] FOLDER
       dist/apt-repository --refresh [--key KEY]... [--state DIR] FOLDER
       dist/apt-repository --remove-release CODENAME [--key KEY]... [--state DIR] FOLDER
       dist/apt-repository --builds DIR --build BUILD..."""


class UsageError(Exception):
    """A command line that says nothing runnable: status 2, with the usage."""


class Options:
    def __init__(self):
        self.keys, self.suites, self.builds, self.state = [], None, None, None
        self.only, self.mode, self.removed, self.folder = [], "publish", None, None


def parse(argv):
    options, operands = Options(), []
    arguments = list(argv)
    while arguments:
        word = arguments.pop(0)
        if word in ("--key", "--suites", "--builds", "--state", "--remove-release"):
            if not arguments or arguments[0].startswith("--"):
                raise UsageError(f"{word} needs a value")
            value = arguments.pop(0)
            if word == "--key":
                options.keys.append(value)
            elif word == "--suites":
                options.suites = value
            elif word == "--builds":
                options.builds = value
            elif word == "--state":
                options.state = value
            else:
                options.mode, options.removed = "remove", value
        elif word == "--refresh":
            options.mode = "refresh"
        elif word == "--build":
            options.only, arguments = arguments, []
        elif word == "--help":
            say(USAGE)
            sys.exit(0)
        elif word == "--":
            operands += arguments
            arguments = []
        elif word.startswith("-"):
            raise UsageError(f"unknown option {word}")
        else:
            operands.append(word)
    if options.only:
        if not options.builds:
            raise UsageError("--build needs --builds DIR")
        if operands:
            raise UsageError("--build takes builds, not a folder")
    else:
        if len(operands) != 1:
            raise UsageError("name one FOLDER")
        if not operands[0]:
            raise UsageError("FOLDER is empty")
        options.folder = os.path.realpath(operands[0])
        options.builds = options.builds or f"{options.folder}.builds"
    return options


def default_state(folder):
    """The state folder of folder, where none is named: under
    ${XDG_STATE_HOME:-~/.local/state}/stringa-apt, named after it."""
    base = os.environ.get("XDG_STATE_HOME") or None
    if base is None:
        if not os.environ.get("HOME"):
            fail("HOME is not set")
        base = f"{os.environ['HOME']}/.local/state"
    digest = hashlib.sha256(folder.encode()).hexdigest()[:8]
    return f"{base}/stringa-apt/{os.path.basename(folder)}-{digest}"


def check_state(options):
    """The folder and its state folder, checked; the state folder made, and
    locked for this publication (the lock's file, held open)."""
    folder = options.folder
    if os.path.exists(folder) and not os.path.isdir(folder):
        fail(f"{folder} is not a folder: name a folder to publish into")
    state = os.path.realpath(options.state or default_state(folder))
    if (state + "/").startswith(folder + "/"):
        fail(f"the state folder {state} is inside {folder}, which is served: name another with --state")
    if os.path.dirname(state) == os.path.dirname(folder):
        fail(f"the state folder {state} is beside {folder}, where a web server serving its parent would "
             "serve it: name another with --state")
    published = os.path.isdir(f"{state}/archive/db")
    if os.path.isdir(folder) and os.listdir(folder):
        if not (os.path.isfile(f"{folder}/stringa-archive-keyring.gpg") and os.path.isdir(f"{folder}/dists")):
            fail(f"{folder} is not a stringa apt repository (no stringa-archive-keyring.gpg and dists/): "
                 "name a new or empty folder")
        if not published:
            fail(f"{folder} was published from another state folder than {state}: name it with --state DIR")
    if options.mode != "publish" and not published:
        fail(f"{folder} has not been published: publish it first")
    if os.path.exists(f"{state}/folder"):
        with open(f"{state}/folder") as file:
            owner = file.read().rstrip("\n")
        if owner != folder:
            fail(f"the state folder {state} is {owner}'s, not {folder}'s: name another with --state")
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o700)
    # One publication at a time into a folder.
    lock = open(f"{state}/lock", "a")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        fail(f"another publication into {folder} is running (it holds {state}/lock): wait for it to end, "
             "then run this again")
    return state, lock


def signing_keys(options, state, top, work):
    """The fingerprints that sign, each checked, and the gpg home they are
    in (None: the caller's): the repository's own key, made by the first
    publication, or the keys --key names."""
    if options.keys:
        home, shown = None, os.environ.get("GNUPGHOME") or os.path.expanduser("~/.gnupg")
        names = options.keys
    else:
        shown = f"{state}/gnupg"
        os.makedirs(shown, exist_ok=True)
        os.chmod(shown, 0o700)
        # gpg-agent's socket path must be short, whatever the state
        # folder's is: gpg reaches the home through a link in /tmp.
        link = tempfile.mkdtemp(prefix="stringa-gnupg.", dir="/tmp")
        work["gnupg_link"] = link
        home = f"{link}/home"
        os.symlink(shown, home)
        if not keys.secret_keys(home):
            email = builds.maintainer(top).rsplit("<", 1)[1].rstrip(">")
            keys.make_key(home, f"stringa apt repository <{email}>")
            say(f"made the repository's key, with no passphrase: its secret is in {shown}; back that folder "
                "up, since every later publication is signed with it")
        names = keys.secret_keys(home)
        say(f"signing with the repository's key{'' if len(names) == 1 else 's'} (secret in {shown}: keep a backup)")
    now = int(time.time())
    fingerprints = []
    for name in names:
        key = keys.signing_key(name, home, shown)
        refusal, warning = keys.judge(key, now, None if options.keys else shown)
        if refusal:
            fail(refusal)
        if warning:
            say(warning)
        fingerprints.append(key.fingerprint)
    return fingerprints, home, shown


def publication(argv):
    options = parse(argv)
    if os.geteuid() != 0:
        fail("needs root, for the chroots")
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    releases = tables.releases(top)
    codenames = [release.codename for release in releases]
    by_codename = {release.codename: release for release in releases}
    # The architecture-independent packages are built on the newest release.
    newest = releases[-1]
    cross = tables.cross_architectures(top)
    cross_release = next((release for release in releases if release.cross), None)
    suites = (options.suites if options.suites is not None else " ".join(codenames)).split()
    if not suites:
        raise UsageError(f"--suites names no release: give one or more of {' '.join(codenames)}")
    for suite in suites:
        if suite not in by_codename:
            fail(f"no release {suite} in ci/releases ({' '.join(codenames)}); a tree's channel, releases or "
                 "snapshots, follows its VERSION")
    if options.mode == "remove" and options.removed in by_codename:
        fail(f"{options.removed} is still a row of ci/releases: drop its row first")
    tools = ["mmdebstrap", "dpkg-source", "git", "cmake"]
    if options.folder:
        tools += ["reprepro", "gpg", "rsync"]
    for tool in run.missing_tools(tools):
        fail(f"needs {tool} (see the README's prerequisites)")

    # The channel follows the tree.
    channel = tree.channel(top)

    # The builds a publication of these releases needs.
    only = options.only
    if not only and options.mode == "publish":
        only = ["source", *suites]
        if cross_release and cross_release.codename in suites:
            only += [f"{cross_release.codename}-{arch}" for arch in cross]
        if newest.codename not in suites:
            only.append(newest.codename)
    for name in only:
        if name == "source":
            continue
        if cross_release and name.startswith(f"{cross_release.codename}-"):
            arch = name[len(cross_release.codename) + 1:]
            if arch not in cross:
                fail(f"{name}: {arch} is not one of the Debian architectures of ci/targets")
        elif name not in by_codename:
            fail(f"no build {name} (source, a release of ci/releases, or "
                 f"{cross_release.codename if cross_release else 'RELEASE'}-ARCH)")

    # The folder, its state and the signing keys: all checked before
    # anything is built.
    work = {"folder": tempfile.mkdtemp()}
    try:
        return publish(options, top, releases, newest, cross, cross_release, suites, channel, only, work)
    finally:
        if "gnupg_link" in work:
            run.gpg_agent_stop(f"{work['gnupg_link']}/home")
            shutil.rmtree(work["gnupg_link"], ignore_errors=True)
        shutil.rmtree(work["folder"], ignore_errors=True)


def publish(options, top, releases, newest, cross, cross_release, suites, channel, only, work):
    scratch = work["folder"]
    state = lock = home = None
    fingerprints = []
    folder = options.folder
    if folder:
        state, lock = check_state(options)
        run.log_path = f"{state}/log"
        open(run.log_path, "w").close()
        fingerprints, home, shown = signing_keys(options, state, top, work)
        keyring = keys.keyring(fingerprints, home)
        if not keyring:
            fail(f"no public key for {' '.join(fingerprints)} in gpg's keyring ({shown})")
        with open(f"{scratch}/keyring.gpg", "wb") as file:
            file.write(keyring)
        for fingerprint in fingerprints:
            say(f"  key {fingerprint}")
    maintainer = builds.maintainer(top)
    os.makedirs(options.builds, exist_ok=True)
    built = os.path.abspath(options.builds)
    if not folder:
        run.log_path = f"{built}/log"

    # The source package, once; then each release's binaries.
    version = tree.version(top)
    todo = []
    if options.mode == "publish":
        builds.source_package(top, built, scratch, version, channel, newest.suite)
        with open(f"{built}/source/commit") as file:
            epoch = int(file.read().split()[0])
        todo = builds.release_builds(built, only, releases, cross_release, newest, version, channel,
                                     maintainer, epoch)
    if not folder:
        builds.run_builds(top, built, scratch, todo, maintainer, None)
        return 0

    # The keyring package, whose version goes up whenever its keys change:
    # the state folder records the last version and its keyring's checksum.
    keyring_sum = hashlib.sha256(keyring).hexdigest()
    keyring_version, recorded_sum = 0, ""
    if os.path.isfile(f"{state}/keyring"):
        with open(f"{state}/keyring") as file:
            words = file.read().split()
        keyring_version, recorded_sum = int(words[0]), words[1] if len(words) > 1 else ""
    if recorded_sum != keyring_sum:
        keyring_version += 1
    keyring_build = f"{built}/keyring"
    keyring_dsc = None
    if builds.done_as(built, "keyring") == f"{keyring_version} {keyring_sum}":
        say(f"kept: stringa-archive-keyring {keyring_version}")
    else:
        shutil.rmtree(keyring_build, ignore_errors=True)
        # Dated at the newest signature of its keys (a key's making or its
        # new expiry), so that the same keys give the same package.
        expiries = [(fingerprint, keys.expiry(fingerprint, home)) for fingerprint in fingerprints]
        changelog = builds.keyring_changelog(
            keyring_version, [(fingerprint, keys.day(until) if until else None) for fingerprint, until in expiries],
            maintainer, keys.newest_signature(fingerprints, home))
        keyring_dsc = builds.keyring_source(top, scratch, f"{scratch}/keyring.gpg", keyring_version, changelog,
                                            keyring_build)
        todo.append(builds.Build("keyring", newest, keyring_dsc, [f"--dist={newest.suite}", "--arch-all",
                                                                  "--no-arch-any"],
                                 f"{keyring_version} {keyring_sum}"))
    # (The keyring package's build beside the program's.)
    builds.run_builds(top, built, scratch, todo, maintainer, folder)
    if keyring_dsc:
        for name in os.listdir(os.path.dirname(keyring_dsc)):
            shutil.copy(f"{os.path.dirname(keyring_dsc)}/{name}", keyring_build)

    # The archive's configuration; a release dropped from the table keeps
    # its suites, until --remove-release.
    state_archive = f"{state}/archive"
    existing = archive.existing_configuration(state_archive)
    if options.mode == "remove":
        archive.check_removable(existing, options.removed, folder)
    archive.configure(state_archive, archive.distributions(releases, cross_release, cross, existing,
                                                           options.removed))
    with open(f"{state}/folder", "w") as file:
        file.write(f"{folder}\n")
    if options.mode == "remove":
        archive.remove_release(state_archive, options.removed)

    # Into this channel's suites of the releases published, the new version
    # in place of whatever it held; the keyring package into every suite.
    if options.mode == "publish":
        dsc = f"{built}/source/stringa_{version}.dsc"
        for codename in suites:
            suite = codename if channel == "release" else f"{codename}-snapshot"
            archive.include(state_archive, suite, dsc, archive.debs_for(built, codename, newest.codename))
    archive.include_keyring(state_archive, f"{keyring_build}/stringa-archive-keyring_{keyring_version}.dsc",
                            f"{keyring_build}/stringa-archive-keyring_{keyring_version}_all.deb")
    exported = archive.export(state_archive, fingerprints, home)
    shutil.copy(f"{scratch}/keyring.gpg", f"{exported}/stringa-archive-keyring.gpg")
    with open(f"{state}/keyring", "w") as file:
        file.write(f"{keyring_version} {keyring_sum}\n")

    live.publish(exported, folder, options.removed, f"{state}/superseded", int(time.time()))

    say(f"published: stringa {version} ({channel}) into {folder}")
    for release in releases:
        for suite in (release.codename, f"{release.codename}-snapshot"):
            if os.path.isdir(f"{folder}/dists/{suite}"):
                say(f"  {suite}: " + "".join(f"{held} " for held in live.served(folder, suite)))
    for fingerprint in fingerprints:
        say(f"  signed by {fingerprint}")
    say(f"  the key: {folder}/stringa-archive-keyring.gpg; stringa-archive-keyring {keyring_version}")
    say(f"  the archive's state: {state}")
    lock.close()
    return 0


def main(argv):
    # A signal to stop ends the publication as a failure does: what it made
    # in its temporary folder is removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))
    try:
        return publication(argv)
    except UsageError as error:
        run.stderr(f"dist/apt-repository: {error}")
        run.stderr(USAGE)
        return 2
    except run.Failure as failure:
        run.stderr(f"dist/apt-repository: {failure}")
        return 1
