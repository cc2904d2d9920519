"""The steps the commands share, each a function the commands call in
their order: the checkout's tree, the state judged and locked, the signing
keys, the builds, the archive's new generation, its serving and the
summary. Everything that can be refused is checked before anything is
built."""
import argparse
import fcntl
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import stat
import tempfile
import time

from . import archive, builds, folder as live, keys, pages, paths, run, tables, tree as tree_module
from .run import fail, say
from .state import State

# The checkout (or the state's copy of the program) this program runs from.
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

# The notice, in days, that a release's users get between its leaving the
# table and its removal (remove-release --notice-days).
NOTICE_DAYS = 30

# The state's copy of the program, from the checkout's top: the publisher,
# what it builds the keyring package from, and what it reads of a checkout
# (the tables and their reader, the version their rules take, the
# maintainer in debian/control), so that every command runs from it.
PROGRAM = ("publisher/apt-repository", "publisher/debian-chroot", "publisher/debian-mirror", "publisher/sandbox",
           "publisher/stringa_apt", "publisher/stringa-archive-keyring", "tables/table", "tables/releases",
           "tables/targets", "VERSION", "debian/control")


class UsageError(Exception):
    """A command line that says nothing runnable: status 2, with the usage."""


def check_url(url):
    """The folder's public URL, as given with --url: http or https, of the
    characters a URL needs alone (the brackets for an IPv6 address), since
    it goes into every Release, the index page and the lines it shows to
    paste into a shell."""
    if not re.fullmatch(r"https?://[A-Za-z0-9._~:/%\[\]-]+", url) or "://" in url[8:]:
        raise argparse.ArgumentTypeError(f"{url!r} is not an http:// or https:// URL of the characters A-Z a-z 0-9 "
                                         ". _ ~ : / % - [ ] alone")
    return url.rstrip("/")


# What a run that changes the folder runs (publish adds git).
TOOLS = ["mmdebstrap", "sbuild", "newuidmap", "newgidmap", "reprepro", "gpg", "rsync", "apt-ftparchive"]


def state_argument(parser):
    parser.add_argument("--state", metavar="DIR", help="the state folder (by default one of yours, named after FOLDER)")


def builds_argument(parser):
    parser.add_argument("--builds", metavar="DIR", help="the builds folder (by default the state's)")


def folder_argument(parser):
    parser.add_argument("folder", metavar="FOLDER", help="the folder published")


def signing_arguments(parser, moved):
    """The options of a command that signs the folder with the keys it
    chooses: --key, --state, --moved (moved: what it says), --url."""
    keys_argument(parser)
    state_argument(parser)
    parser.add_argument("--moved", action="store_true", help=moved)
    parser.add_argument("--url", type=check_url, help="the folder's public URL, kept in the state")


def keys_argument(parser):
    parser.add_argument("--key", action="append", dest="keys", default=[], metavar="KEY",
                        help="sign with this key of your own gpg keyring (again for more), not the repository's own")


class Tree:
    """What a command reads of the checkout it runs from."""

    def __init__(self, top):
        self.top = top
        self.program = f"{top}/publisher"
        self.releases = tables.releases(top)
        self.by_codename = {release.codename: release for release in self.releases}
        # The release that builds the architecture-independent packages
        # (tables/table has judged that there is one).
        self.newest = next(release for release in self.releases if release.arch_all)
        self.cross = tables.cross_architectures(top)
        self.cross_release = next((release for release in self.releases if release.cross), None)
        self.maintainer = builds.maintainer(top)

    def suites(self, given):
        """The releases a publication is for: given (--suites), or all."""
        codenames = [release.codename for release in self.releases]
        suites = (given if given is not None else " ".join(codenames)).split()
        if not suites:
            raise UsageError(f"--suites names no release: give one or more of {' '.join(codenames)}")
        for suite in suites:
            if suite not in self.by_codename:
                fail(f"no release {suite} in tables/releases ({' '.join(codenames)}); a tree's channel, releases or "
                     "snapshots, follows its VERSION")
        return suites

    def builds_for(self, suites):
        """The builds a publication of suites needs: the source, each
        release's, the cross-builds with their release, and the newest
        release's, which carries the architecture-independent packages."""
        names = ["source", *suites]
        if self.cross_release and self.cross_release.codename in suites:
            names += [f"{self.cross_release.codename}-{arch}" for arch in self.cross]
        if self.newest.codename not in suites:
            names.append(self.newest.codename)
        return names

    def check_builds(self, names):
        """Each build name refused unless it is one: source, a release, or
        the cross release and one of the targets' architectures."""
        cross_release = self.cross_release
        for name in names:
            if name == "source":
                continue
            if cross_release and name.startswith(f"{cross_release.codename}-"):
                arch = name[len(cross_release.codename) + 1:]
                if arch not in self.cross:
                    fail(f"{name}: {arch} is not one of the Debian architectures of tables/targets")
            elif name not in self.by_codename:
                fail(f"no build {name} (source, a release of tables/releases, or "
                     f"{cross_release.codename if cross_release else 'RELEASE'}-ARCH)")


def need_tools(tools):
    for tool in run.missing_tools(tools):
        fail(f"needs {tool} (see the README's prerequisites)")


class Work:
    """A run's own folders, removed when it ends: folder, the caller's
    alone; open, what the builds' mapped user writes (its copies of the
    chroots, the source trees), which it must be able to enter, once the
    builds folder is known and locked (open_for); and the gpg home's link,
    once made."""

    def __init__(self):
        self.folder = self.open = self.gnupg_link = None

    def __enter__(self):
        self.folder = tempfile.mkdtemp()
        return self

    def open_for(self, built):
        """open, for the builds folder built (whose lock this run holds): a
        folder of TMPDIR named after it, so that the next run finds what a
        run that was killed left there (sbuild's copies of the chroots, some
        GB each) and removes it first. One that is not the caller's alone,
        or a link, is refused."""
        digest = hashlib.sha256(built.encode()).hexdigest()[:12]
        folder = f"{tempfile.gettempdir()}/stringa-apt-builds.{digest}"
        paths.check_owned(folder, "the builds' own folder")
        if os.path.lexists(folder):
            say(f"removing what a run that stopped left in {folder}")
            shutil.rmtree(folder)
        os.mkdir(folder, 0o700)
        os.chmod(folder, 0o755)
        # (Removed at the end from here on, and not before: a refused one
        # stays as it was.)
        self.open = folder

    def __exit__(self, *_):
        if self.gnupg_link:
            run.gpg_agent_stop(f"{self.gnupg_link}/home")
            shutil.rmtree(self.gnupg_link, ignore_errors=True)
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.open:
            shutil.rmtree(self.open, ignore_errors=True)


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


def check_state(options, published_first):
    """The folder and its state folder, checked; the state folder made, and
    locked for this run (the lock's file, held open). published_first: the
    command needs a folder already published."""
    folder = options.folder
    if os.path.exists(folder) and not os.path.isdir(folder):
        fail(f"{folder} is not a folder: name a folder to publish into")
    state = os.path.realpath(options.state or default_state(folder))
    if (state + "/").startswith(folder + "/"):
        fail(f"the state folder {state} is inside {folder}, which is served: name another with --state")
    if os.path.dirname(state) == os.path.dirname(folder):
        fail(f"the state folder {state} is beside {folder}, where a web server serving its parent would "
             "serve it: name another with --state")
    # Folders that only the caller can change, before anything changes.
    built = os.path.abspath(getattr(options, "builds", None) or f"{state}/builds")
    for path, what in ((state, "the state"), (f"{state}/gnupg", "the state's gpg home"), (built, "the builds folder"),
                       (folder, "the folder")):
        paths.check_owned(path, what)
    published = os.path.isdir(f"{state}/archive/db")
    if os.path.isdir(folder) and os.listdir(folder):
        if not (os.path.isfile(f"{folder}/stringa-archive-keyring.gpg") and os.path.isdir(f"{folder}/dists")):
            fail(f"{folder} is not a stringa apt repository (no stringa-archive-keyring.gpg and dists/): "
                 "name a new or empty folder")
        if not published:
            fail(f"{folder} was published from another state folder than {state}: name it with --state DIR")
    if published_first and not published:
        fail(f"{folder} has not been published{f' from {state}' if options.state else ''}: publish it first")
    owner = State.read(f"{state}/folder")
    if owner is not None and owner != folder and not getattr(options, "moved", False):
        fail(f"the state folder {state} is {owner}'s, not {folder}'s: publish into {owner}, or, where the state "
             f"was restored to publish into {folder} in its place, say so with --moved")
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o700)
    # One run at a time on a folder and its state, and on its builds.
    descriptor = os.open(f"{state}/lock", os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o600)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(descriptor)
        fail(f"another publication into {folder} is running (it holds {state}/lock): wait for it to end, then run "
             "this again")
    lock = FolderLock(descriptor)
    os.makedirs(built, exist_ok=True)
    builds_lock = lock_folder(built, f"another run builds into {built}")
    return state, built, (lock, builds_lock)


def lock_folder(folder, running):
    """folder's lock, taken for this run (the folder itself, held open: a
    copy of it, even of links to its files, is another); refused while
    another run holds it, saying running."""
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        os.close(descriptor)
        fail(f"{running} (it holds {folder}'s lock): wait for it to end, then run this again")
    return FolderLock(descriptor)


class FolderLock:
    """A lock, held while its descriptor is open: this run's, and every
    build's it starts (run.held_locks)."""

    def __init__(self, descriptor):
        self.descriptor = descriptor
        run.held_locks.add(descriptor)

    def close(self):
        run.held_locks.discard(self.descriptor)
        os.close(self.descriptor)


def runtime_folder():
    """A folder of the caller's alone with a short path, for the gpg home's
    link: XDG_RUNTIME_DIR where it is one (the caller's, mode 0700), else
    /run/stringa-apt, made so; never a shared name another user could
    plant."""
    given = os.environ.get("XDG_RUNTIME_DIR")
    if given and os.path.isabs(given):
        facts = os.lstat(given) if os.path.lexists(given) else None
        if facts and stat.S_ISDIR(facts.st_mode) and facts.st_uid == os.geteuid() and not facts.st_mode & 0o077:
            return given
    folder = "/run/stringa-apt"
    os.makedirs(folder, mode=0o700, exist_ok=True)
    facts = os.lstat(folder)
    if not stat.S_ISDIR(facts.st_mode) or facts.st_uid != os.geteuid() or facts.st_mode & 0o077:
        fail(f"{folder} is not a folder of the caller's alone (owner uid {facts.st_uid}, mode "
             f"{stat.filemode(facts.st_mode)}): remove it, and run this again")
    return folder


def gnupg_home(state, work):
    """The state's gpg home, as gpg reaches it: gpg-agent's socket path must
    be short, whatever the state folder's is, so through a link in a folder
    of the caller's (runtime_folder)."""
    shown = f"{state}/gnupg"
    os.makedirs(shown, exist_ok=True)
    os.chmod(shown, 0o700)
    if not work.gnupg_link:
        runtime = runtime_folder()
        # A run that was killed left its link, and its gpg-agent: both go.
        for stale in glob.glob(f"{glob.escape(runtime)}/stringa-gnupg.*/home"):
            if os.path.islink(stale) and os.readlink(stale) == shown:
                run.gpg_agent_stop(stale)
                shutil.rmtree(os.path.dirname(stale), ignore_errors=True)
        work.gnupg_link = tempfile.mkdtemp(prefix="stringa-gnupg.", dir=runtime)
        os.symlink(shown, f"{work.gnupg_link}/home")
    return f"{work.gnupg_link}/home", shown


def command_line(program, state, folder, *words):
    """A command for the maintainer to paste, with the state named where it
    is not the folder's own by default."""
    line = [program, *words]
    if os.path.realpath(default_state(folder)) != state:
        line += ["--state", state]
    return " ".join(shlex.quote(word) for word in [*line, folder])


def release_record(release):
    return {"codename": release.codename, "alias": release.alias, "number": release.number,
            "suffix": release.suffix, "cross": release.cross, "lintian": release.lintian,
            "named": release.named, "arch_all": release.arch_all}


def install_program(top, into):
    """The program, copied from the checkout top into the state's folder
    into, in the checkout's layout."""
    shutil.rmtree(into, ignore_errors=True)
    for name in PROGRAM:
        os.makedirs(os.path.dirname(f"{into}/{name}"), exist_ok=True)
        if os.path.isdir(f"{top}/{name}"):
            shutil.copytree(f"{top}/{name}", f"{into}/{name}", ignore=shutil.ignore_patterns("__pycache__"))
        else:
            shutil.copy2(f"{top}/{name}", f"{into}/{name}")


def commit_facts(tree, built, work):
    """The channel and the version that the commit says it is (builds.facts,
    once a commit: kept in the builds folder, by the commit's hash)."""
    head = run.git(tree.top, "rev-parse", "HEAD").strip()
    kept = f"{built}/facts.json"
    known = json.loads(State.read(kept) or "{}")
    if head not in known:
        known = {head: builds.facts(tree.top, tree.program, work, tree.newest)}
        State.write(kept, json.dumps(known) + "\n")
    said, words = known[head]
    channel = tree_module.channel(tree.top, words)
    return channel, tree_module.published_version(said, channel)


def commit_builds(tree, built, work, names, channel, version):
    """The commit's source package, made once; then the release builds
    names needs and the builds folder lacks (not yet run). Returns them,
    and whether the source package was made now."""
    made = builds.source_package(tree.top, tree.program, built, work, version, channel, tree.newest)
    epoch = int(run.read_regular(f"{built}/source/commit").split()[0])
    todo = builds.release_builds(built, names, tree.releases, tree.cross_release, tree.newest, version, channel,
                                 tree.maintainer, epoch)
    return todo, made


class Publication:
    """A run that changes the folder and its state, step by step: opened
    (the state judged, locked, and brought to one whole archive served),
    then its keys, its builds, the new generation, serving, the summary.
    tree: the checkout's, or None for a command that reads the state
    alone."""

    def __init__(self, options, tree, work, published_first):
        self.options, self.tree, self.work = options, tree, work
        self.folder = options.folder
        self.state, self.built, self.locks = check_state(options, published_first)
        work.open_for(self.built)
        run.log_path = f"{self.state}/log"
        open(run.log_path, "w").close()
        self.store = State(self.state)
        self.store.clear_stale_locks()
        self.now = int(time.time())
        if getattr(options, "moved", False):
            say(f"moved: the state {self.state} now publishes into {self.folder}")
        else:
            self.complete_pending()
            self.store.discard_unfinished()
        self.current = self.store.current()
        self.record = self.store.record(self.current)
        # The folder's public URL: given once, kept in the state.
        self.url = getattr(options, "url", None) or self.record.get("url")
        if self.current:
            archive.verify(self.store.archive(self.current), None if getattr(options, "moved", False) else self.folder)
        # What the state says of the repository, where this run has no tree.
        if tree is None:
            self.newest = tables.Release(**self.record["newest"])
            self.maintainer = self.record["maintainer"]
            self.program = f"{self.store.archive(self.current)}/program/publisher"
        else:
            self.newest, self.maintainer, self.program = tree.newest, tree.maintainer, tree.program
        self.command = f"{self.state}/archive/program/publisher/apt-repository"
        self.todo, self.built_now = [], set()
        self.fingerprints = self.home = self.shown = self.keyring = None

    def complete_pending(self):
        """A publication taken as the state but not served whole: served now."""
        pending = self.store.pending()
        if pending is None:
            return
        say(f"completing the publication that stopped part-way: {self.folder} gets the archive's generation "
            f"{pending}")
        record = self.store.record(pending)
        live.publish(f"{self.store.archive(pending)}/exported", self.folder, record.get("removed"),
                     f"{self.store.path}/superseded", self.now, live.trace_name(record.get("url")))
        self.store.mark_served(pending)

    def key_command(self, *words):
        """The line that runs a command on this folder from the state's copy
        of the program."""
        return command_line(self.command, self.state, self.folder, *words)

    def signing(self):
        """The keys that sign, each judged (a refusal stops the run here, a
        warning is said), and the keyring of their public halves: the
        repository's own, made by the first publication, or those --key
        names."""
        given = getattr(self.options, "keys", None)
        if given:
            home, shown = None, os.environ.get("GNUPGHOME") or os.path.expanduser("~/.gnupg")
            names = given
        else:
            home, shown = gnupg_home(self.state, self.work)
            if not keys.secret_keys(home):
                keys.make_key(home, self.maintainer)
                say(f"made the repository's key, with no passphrase: its secret is in {shown}; back that folder "
                    "up, since every later publication is signed with it")
            names = keys.secret_keys(home)
            # A key revoked (its revocation imported) signs no more, and
            # stays in the keyring, revoked, once dropped.
            revoked = keys.revoked(home)
            for fingerprint in revoked:
                if fingerprint in names:
                    run.stderr(f"warning: the key {fingerprint} is revoked: it signs no more; drop it with "
                               f"{self.key_command('drop-key', fingerprint)}")
            names = [name for name in names if name not in revoked] or names
        fingerprints = []
        for name in names:
            key = keys.signing_key(name, home, shown)
            refusal, warning = keys.judge(key, self.now,
                                          None if given else self.key_command("extend-key", key.fingerprint, "2y"))
            if refusal:
                fail(refusal)
            if warning:
                # (On standard error: a timer's mail then brings it alone.)
                run.stderr(warning)
            fingerprints.append(key.fingerprint)
        if not given:
            say(f"signing with the repository's key{'' if len(names) == 1 else 's'} (secret in {shown}: keep a "
                "backup)")
        keyring = keys.keyring(fingerprints + ([] if given else keys.revoked(home)), home)
        if not keyring:
            fail(f"no public key for {' '.join(fingerprints)} in gpg's keyring ({shown})")
        with open(f"{self.work.folder}/keyring.gpg", "wb") as file:
            file.write(keyring)
        for fingerprint in fingerprints:
            say(f"  key {fingerprint}")
        self.fingerprints, self.home, self.shown, self.keyring = fingerprints, home, shown, keyring

    def build(self, names):
        """The keyring package, whose version goes up whenever its keys
        change (each generation records the last version and its keyring's
        checksum), built beside the todo list's; then each build this run
        takes judged as this state recorded it. names: the builds this
        publication takes, the keyring package's aside."""
        keyring_sum = hashlib.sha256(self.keyring).hexdigest()
        recorded = self.record.get("keyring", {"version": 0, "sum": ""})
        self.keyring_version = recorded["version"] + (recorded["sum"] != keyring_sum)
        self.keyring_sum = keyring_sum
        self.keyring_build = f"{self.built}/keyring"
        if builds.done_as(self.built, "keyring") == f"{self.keyring_version} {keyring_sum}":
            say(f"kept: stringa-archive-keyring {self.keyring_version}")
        else:
            shutil.rmtree(self.keyring_build, ignore_errors=True)
            # Dated at the newest signature of its keys (a key's making or
            # its new expiry), so that the same keys give the same package.
            expiries = [(fingerprint, keys.expiry(fingerprint, self.home)) for fingerprint in self.fingerprints]
            dated = keys.newest_signature(self.fingerprints, self.home)
            changelog = builds.keyring_changelog(
                self.keyring_version,
                [(fingerprint, keys.day(until) if until else None) for fingerprint, until in expiries],
                self.maintainer, dated)
            keyring_folder = builds.keyring_tree(self.program, self.work, f"{self.work.folder}/keyring.gpg", changelog,
                                                 dated)
            self.todo.append(builds.Build("keyring", self.newest, keyring_folder, [str(self.keyring_version)],
                                          f"{self.keyring_version} {keyring_sum}", make=builds.keyring_package))
        # No key of the state is reachable while anything builds: its agent
        # stops here, and signing starts it again once every build has ended.
        if self.home:
            run.gpg_agent_stop(self.home)
        builds.run_builds(self.program, self.built, self.work, self.todo, self.maintainer, self.folder)
        self.built_now.update(build.name for build in self.todo)
        refusal = builds.keyring_refusal(*run.deb_members(
            f"{self.keyring_build}/stringa-archive-keyring_{self.keyring_version}_all.deb"))
        if refusal:
            fail(f"{refusal}; nothing was published")
        # Every build this publication takes is as this state recorded it;
        # the record is written once it is served.
        self.records = f"{self.state}/builds.json"
        self.known = json.loads(State.read(self.records) or "{}")
        self.known[self.built] = builds.judge_kept(self.built, [*names, "keyring"], self.known.get(self.built, {}),
                                                   self.built_now)
        run.failpoint("builds")

    def generation(self, change, removed=None):
        """Every change to the archive made in a new generation of it, and
        taken as its state once exported and signed: a failure or a kill
        before leaves the state and the folder as they were. change(new):
        the database's changes, in the generation's archive new; it returns
        what was kept, and why. removed: the release a removal takes out."""
        generation = None
        try:
            generation = self.store.begin()
            new = self.store.archive(generation)
            self.kept = change(new)
            exported = archive.export(new, self.url)
            run.failpoint("export")
            archive.sign_all(exported, self.fingerprints, self.home)
            run.failpoint("signed")
            shutil.copy(f"{self.work.folder}/keyring.gpg", f"{exported}/stringa-archive-keyring.gpg")
            record = self.record
            if self.tree:
                record = {"releases": [release_record(release) for release in self.tree.releases],
                          "newest": release_record(self.tree.newest), "maintainer": self.maintainer}
                install_program(self.tree.top, f"{new}/program")
            # A release that left the table is frozen from the first run that
            # finds it so.
            frozen = self.record.get("frozen", {})
            listed = {release["codename"] for release in record.get("releases", [])}
            configured = {archive.release_of(codename) for codename in
                          archive.codenames(archive.existing_configuration(new))}
            frozen = {codename: frozen.get(codename, self.now) for codename in sorted(configured - listed)}
            record["frozen"] = frozen
            pages.write(exported, self.url,
                        [(fingerprint, keys.expiry(fingerprint, self.home)) for fingerprint in self.fingerprints],
                        {codename: keys.day(since + NOTICE_DAYS * keys.DAY) for codename, since in frozen.items()})
            record.update({"keyring": {"version": self.keyring_version, "sum": self.keyring_sum}, "url": self.url,
                           "removed": removed})
            State.write(f"{new}/publication.json", json.dumps(record, indent=1) + "\n")
        except (run.Failure, OSError) as error:
            if generation:
                shutil.rmtree(self.store.archive(generation), ignore_errors=True)
            raise run.Failure(f"{run.failure_text(error)}; nothing changed: the archive's state and {self.folder} "
                              "are as they were") from error
        self.record, self.generation_name, self.exported, self.new = record, generation, exported, new

    def serve(self, removed=None):
        """The new generation taken as the state, then served."""
        self.store.take(self.generation_name)
        State.write(f"{self.state}/folder", f"{self.folder}\n")
        live.publish(self.exported, self.folder, removed, f"{self.state}/superseded", int(time.time()),
                     live.trace_name(self.url))
        self.store.mark_served(self.generation_name)
        if hasattr(self, "known"):
            try:
                State.write(self.records, json.dumps(self.known, indent=1, sort_keys=True) + "\n")
            except OSError as error:
                run.stderr(f"warning: the builds' record was not written ({run.failure_text(error)}): the next run "
                           "judges them by their SHA256SUMS")

    def summary(self):
        """Every suite the folder serves, with what it holds: those of a
        release that left the table too, frozen; the architectures with no
        build; the keys, the key, the URL, the state and the re-sign line."""
        folder = self.folder
        listed = {release["codename"] for release in self.record.get("releases", [])}
        for top in sorted(glob.glob(f"{folder}/dists/*/")):
            codename = os.path.basename(top.rstrip("/"))
            if codename.endswith("-debug") or os.path.islink(top.rstrip("/")):
                continue
            frozen = "" if archive.release_of(codename) in listed else " (frozen: its release left the table)"
            say(f"  {codename}:{frozen} " + "".join(f"{held} " for held in live.served(folder, codename)))
            missing = live.without(folder, codename, "stringa")
            if missing:
                say(f"  {codename}: no build of stringa for {' '.join(missing)}, which carry the "
                    "architecture-independent packages alone")
        for fingerprint in self.fingerprints:
            say(f"  signed by {fingerprint}")
        say(f"  the key: {folder}/stringa-archive-keyring.gpg; stringa-archive-keyring {self.keyring_version}")
        say(f"  the folder's URL: {self.url or 'not set: give it once with --url URL, for the Changelogs field'}")
        say(f"  the archive's state: {self.state}")
        say(f"  re-sign it daily, from a timer: {self.key_command('refresh')}")

    def close(self):
        for lock in self.locks:
            lock.close()

    def change_key(self, mode, fingerprint=None, period=None):
        """The key command mode done in the state's gpg home. It is recorded
        before it changes a key, and its record removed once its publication
        is served (finish_key): run again after a stop at any point, it goes
        on from the record, and ends as if it had run once; another key
        command is refused until it has."""
        self.intent_path = f"{self.state}/key-command.json"
        intent = json.loads(State.read(self.intent_path) or "null")
        command = {"mode": mode, "fingerprint": fingerprint, "period": period}
        if intent and {name: intent.get(name) for name in command} != command:
            words = [intent["mode"], *[word for word in (intent["fingerprint"], intent["period"]) if word]]
            fail(f"the key command {' '.join(words)} stopped part-way: run it again to finish it first "
                 f"({self.key_command(*words)})")
        home, shown = gnupg_home(self.state, self.work)
        if not intent:
            if mode == "extend-key":
                refusal = keys.refuse_shortening(keys.signing_key(fingerprint, home, shown), period, self.now)
                if refusal:
                    fail(refusal)
            intent = dict(command, held=keys.secret_keys(home))
            State.write(self.intent_path, json.dumps(intent) + "\n")
        keys.change(mode, home, shown, fingerprint, period, self.maintainer, self.key_command, intent["held"])

    def finish_key(self):
        os.remove(self.intent_path)

    def keyring_into_every_suite(self, new, plan):
        """The keyring package, planned into every suite of the archive new
        but the debug suites and the archive slots."""
        files = archive.controls([f"{self.keyring_build}/stringa-archive-keyring_{self.keyring_version}.dsc",
                                  f"{self.keyring_build}/stringa-archive-keyring_{self.keyring_version}_all.deb"])
        for codename in archive.codenames(archive.existing_configuration(new)):
            if not codename.endswith("-debug") and not archive.SLOT.search(codename):
                archive.plan(new, plan, codename, files, False)

    def apply(self, new, plan):
        """The plan made in the archive new: its warnings said, and what it
        kept."""
        for warning in plan.warnings:
            run.stderr(warning)
        archive.apply(new, plan)
        if self.tree:
            archive.describe_missing(new, [release.codename for release in self.tree.releases])
        for line in plan.kept:
            say(line)
        return plan.kept

    def configure(self, new, removed=None):
        """The archive new configured from the tree's table: a release
        dropped from it keeps its suites, until remove-release (removed)."""
        tree = self.tree
        archive.configure(new, archive.distributions(tree.releases, tree.cross_release, tree.cross,
                                                     archive.existing_configuration(new), removed))


def resign(options, change_key=None):
    """The folder re-signed from its state alone, whatever the checkout
    holds, or with none: the keyring package made again where its keys
    changed, and put into every suite. change_key(publication): a key
    command's change, made first (and finished once served)."""
    need_tools(TOOLS)
    with Work() as work:
        publication = Publication(options, None, work, published_first=True)
        if change_key:
            change_key(publication)
        publication.signing()
        publication.build([])

        def keyring_alone(new):
            plan = archive.Plan(publication.folder)
            publication.keyring_into_every_suite(new, plan)
            return publication.apply(new, plan)

        publication.generation(keyring_alone)
        publication.serve()
        if change_key:
            publication.finish_key()
        say(f"re-signed: {options.folder}")
        publication.summary()
        publication.close()
    return 0

