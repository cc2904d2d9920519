"""The command's options, and a publication's steps in order: everything
that can be refused is checked before anything is built."""
import errno
import fcntl
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import stat
import sys
import tempfile
import time

from . import archive, builds, folder as live, keys, pages, paths, run, tables, tree as tree_module
from .run import fail, say
from .state import State

USAGE = """usage: publisher/apt-repository [--key KEY]... [--state DIR] [--moved] [--url URL] [--suites "CODENAME..."] [--builds DIR] FOLDER
       publisher/apt-repository --refresh [--key KEY]... [--state DIR] [--moved] [--url URL] [--builds DIR] FOLDER
       publisher/apt-repository --remove-release CODENAME [--notice-days N] [--key KEY]... [--state DIR] FOLDER
       publisher/apt-repository --add-key | --extend-key FINGERPRINT PERIOD | --drop-key FINGERPRINT [--state DIR] FOLDER
       publisher/apt-repository --builds DIR --build BUILD..."""


class UsageError(Exception):
    """A command line that says nothing runnable: status 2, with the usage."""


class Options:
    def __init__(self):
        self.keys, self.suites, self.builds, self.state = [], None, None, None
        self.only, self.mode, self.removed, self.folder = [], "publish", None, None
        self.moved, self.fingerprint, self.period, self.url = False, None, None, None
        self.notice = NOTICE_DAYS


# The notice, in days, that a release's users get between its leaving the
# table and its removal (--notice-days).
NOTICE_DAYS = 30

# The modes that need no checkout: they read the state alone.
FROM_STATE = ("refresh", "add-key", "extend-key", "drop-key")


def check_url(url):
    """The folder's public URL, as given with --url: http or https, of the
    characters a URL needs alone (the brackets for an IPv6 address), since
    it goes into every Release, the index page and the lines it shows to
    paste into a shell."""
    if not re.fullmatch(r"https?://[A-Za-z0-9._~:/%\[\]-]+", url) or "://" in url[8:]:
        raise UsageError(f"--url {url!r} is not an http:// or https:// URL of the characters A-Z a-z 0-9 . _ ~ : / "
                         "% - [ ] alone")
    return url.rstrip("/")


def parse(argv):
    options, operands = Options(), []
    arguments = list(argv)
    modes = []

    def value(word):
        if not arguments or arguments[0].startswith("--"):
            raise UsageError(f"{word} needs a value")
        return arguments.pop(0)

    while arguments:
        word = arguments.pop(0)
        if word == "--key":
            options.keys.append(value(word))
        elif word == "--suites":
            options.suites = value(word)
        elif word == "--builds":
            options.builds = value(word)
        elif word == "--state":
            options.state = value(word)
        elif word == "--remove-release":
            options.removed = value(word)
            modes.append("remove")
        elif word == "--refresh":
            modes.append("refresh")
        elif word == "--add-key":
            modes.append("add-key")
        elif word == "--extend-key":
            options.fingerprint = value(word)
            if not arguments or arguments[0].startswith("--"):
                raise UsageError("--extend-key needs a FINGERPRINT and a PERIOD (2y, for two years)")
            options.period = arguments.pop(0)
            modes.append("extend-key")
        elif word == "--drop-key":
            options.fingerprint = value(word)
            modes.append("drop-key")
        elif word == "--notice-days":
            days = value(word)
            if not days.isdigit():
                raise UsageError(f"--notice-days {days!r} is not a number of days (0 or more)")
            options.notice = int(days)
        elif word == "--url":
            options.url = check_url(value(word))
        elif word == "--moved":
            options.moved = True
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
    if len(modes) > 1:
        raise UsageError(f"--{modes[0]} and --{modes[1]} do not go together")
    options.mode = modes[0] if modes else "publish"
    if options.mode.endswith("-key") and options.keys:
        raise UsageError(f"--{options.mode} changes the repository's own key, not those --key names")
    if options.suites is not None and options.mode != "publish":
        raise UsageError("--suites is for a publication")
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
    locked for this run (the lock's file, held open)."""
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
    builds = os.path.abspath(options.builds or f"{state}/builds")
    for path, what in ((state, "the state"), (f"{state}/gnupg", "the state's gpg home"), (builds, "the builds folder"),
                       (folder, "the folder")):
        paths.check_owned(path, what)
    published = os.path.isdir(f"{state}/archive/db")
    if os.path.isdir(folder) and os.listdir(folder):
        if not (os.path.isfile(f"{folder}/stringa-archive-keyring.gpg") and os.path.isdir(f"{folder}/dists")):
            fail(f"{folder} is not a stringa apt repository (no stringa-archive-keyring.gpg and dists/): "
                 "name a new or empty folder")
        if not published:
            fail(f"{folder} was published from another state folder than {state}: name it with --state DIR")
    if options.mode != "publish" and not published:
        fail(f"{folder} has not been published{f' from {state}' if options.state else ''}: publish it first")
    owner = State.read(f"{state}/folder")
    if owner is not None and owner != folder and not options.moved:
        fail(f"the state folder {state} is {owner}'s, not {folder}'s: publish into {owner}, or, where the state "
             f"was restored to publish into {folder} in its place, say so with --moved")
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o700)
    # One run at a time on a folder and its state, and on its builds.
    lock = open(f"{state}/lock", "a")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        fail(f"another publication into {folder} is running (it holds {state}/lock): wait for it to end, then run "
             "this again")
    os.makedirs(builds, exist_ok=True)
    builds_lock = lock_folder(builds, f"another run builds into {builds}")
    return state, builds, (lock, builds_lock)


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
    """A folder's lock, held while its descriptor is open."""

    def __init__(self, descriptor):
        self.descriptor = descriptor

    def close(self):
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
    if "gnupg_link" not in work:
        runtime = runtime_folder()
        # A run that was killed left its link, and its gpg-agent: both go.
        for stale in glob.glob(f"{glob.escape(runtime)}/stringa-gnupg.*/home"):
            if os.path.islink(stale) and os.readlink(stale) == shown:
                run.gpg_agent_stop(stale)
                shutil.rmtree(os.path.dirname(stale), ignore_errors=True)
        work["gnupg_link"] = tempfile.mkdtemp(prefix="stringa-gnupg.", dir=runtime)
        os.symlink(shown, f"{work['gnupg_link']}/home")
    return f"{work['gnupg_link']}/home", shown


def signing_keys(options, state, maintainer, work, command):
    """The fingerprints that sign, each checked, and the gpg home they are
    in (None: the caller's): the repository's own key, made by the first
    publication, or the keys --key names. Each warning is said first;
    command, the line that runs a key command (its words)."""
    if options.keys:
        home, shown = None, os.environ.get("GNUPGHOME") or os.path.expanduser("~/.gnupg")
        names = options.keys
    else:
        home, shown = gnupg_home(state, work)
        if not keys.secret_keys(home):
            email = maintainer.rsplit("<", 1)[1].rstrip(">")
            keys.make_key(home, f"stringa apt repository <{email}>")
            say(f"made the repository's key, with no passphrase: its secret is in {shown}; back that folder "
                "up, since every later publication is signed with it")
        names = keys.secret_keys(home)
        # A key revoked (its revocation imported) signs no more, and stays
        # in the keyring, revoked, once dropped.
        revoked = keys.revoked(home)
        for fingerprint in revoked:
            if fingerprint in names:
                run.stderr(f"warning: the key {fingerprint} is revoked: it signs no more; drop it with "
                           f"{command('--drop-key', fingerprint)}")
        names = [name for name in names if name not in revoked] or names
    now = int(time.time())
    fingerprints = []
    for name in names:
        key = keys.signing_key(name, home, shown)
        refusal, warning = keys.judge(key, now, None if options.keys else command("--extend-key", key.fingerprint, "2y"))
        if refusal:
            fail(refusal)
        if warning:
            # (On standard error: a timer's mail then brings it alone.)
            run.stderr(warning)
        fingerprints.append(key.fingerprint)
    if not options.keys:
        say(f"signing with the repository's key{'' if len(names) == 1 else 's'} (secret in {shown}: keep a backup)")
    return fingerprints, home, shown


class Tree:
    """What a publication reads of the checkout it runs from."""

    def __init__(self, top):
        self.top = top
        self.dist = f"{top}/publisher"
        self.releases = tables.releases(top)
        self.by_codename = {release.codename: release for release in self.releases}
        # The release that builds the architecture-independent packages
        # (tables/table has judged that there is one).
        self.newest = next(release for release in self.releases if release.arch_all)
        self.cross = tables.cross_architectures(top)
        self.cross_release = next((release for release in self.releases if release.cross), None)
        self.maintainer = builds.maintainer(top)


def publication(argv):
    options = parse(argv)
    if os.geteuid() != 0:
        fail("needs root, for the chroots")
    tree_top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
    # --refresh and the key commands read no checkout; the rest read the
    # one the program runs from.
    tree = None if options.mode in FROM_STATE else Tree(tree_top)
    suites = []
    if tree:
        codenames = [release.codename for release in tree.releases]
        suites = (options.suites if options.suites is not None else " ".join(codenames)).split()
        if not suites:
            raise UsageError(f"--suites names no release: give one or more of {' '.join(codenames)}")
        for suite in suites:
            if suite not in tree.by_codename:
                fail(f"no release {suite} in tables/releases ({' '.join(codenames)}); a tree's channel, releases or "
                     "snapshots, follows its VERSION")
        if options.mode == "remove" and options.removed in tree.by_codename:
            fail(f"{options.removed} is still a row of tables/releases: drop its row first")
    tools = ["mmdebstrap", "sbuild", "newuidmap", "newgidmap"] + (["git"] if tree else [])
    if options.folder:
        tools += ["reprepro", "gpg", "rsync", "apt-ftparchive"]
    for tool in run.missing_tools(tools):
        fail(f"needs {tool} (see the README's prerequisites)")

    # The builds a publication of these releases needs.
    only = options.only
    if tree and not only and options.mode == "publish":
        only = ["source", *suites]
        if tree.cross_release and tree.cross_release.codename in suites:
            only += [f"{tree.cross_release.codename}-{arch}" for arch in tree.cross]
        if tree.newest.codename not in suites:
            only.append(tree.newest.codename)
    for name in only:
        if name == "source":
            continue
        cross_release = tree.cross_release
        if cross_release and name.startswith(f"{cross_release.codename}-"):
            arch = name[len(cross_release.codename) + 1:]
            if arch not in tree.cross:
                fail(f"{name}: {arch} is not one of the Debian architectures of tables/targets")
        elif name not in tree.by_codename:
            fail(f"no build {name} (source, a release of tables/releases, or "
                 f"{cross_release.codename if cross_release else 'RELEASE'}-ARCH)")

    # The run's own files, and a folder for what the builds' mapped uid
    # writes (its copies of the chroots, the source trees), which it must
    # be able to enter.
    work = {"folder": tempfile.mkdtemp(), "top": tree_top}
    try:
        work["open"] = tempfile.mkdtemp(prefix="stringa-apt.")
        os.chmod(work["open"], 0o755)
        if not options.folder:
            return build_only(options, tree, only, work)
        return publish(options, tree, suites, only, work)
    finally:
        if "gnupg_link" in work:
            run.gpg_agent_stop(f"{work['gnupg_link']}/home")
            shutil.rmtree(work["gnupg_link"], ignore_errors=True)
        shutil.rmtree(work["folder"], ignore_errors=True)
        if "open" in work:
            shutil.rmtree(work["open"], ignore_errors=True)


def commit_facts(tree, built, work):
    """The channel and the version that the commit says it is (builds.facts,
    once a commit: kept in the builds folder, by the commit's hash)."""
    head = run.git(tree.top, "rev-parse", "HEAD").strip()
    kept = f"{built}/facts.json"
    known = json.loads(State.read(kept) or "{}")
    if head not in known:
        known = {head: builds.facts(tree.top, tree.dist, work, tree.newest)}
        State.write(kept, json.dumps(known) + "\n")
    said, words = known[head]
    channel = tree_module.channel(tree.top, words)
    return channel, tree_module.published_version(said, channel)


def build_only(options, tree, only, work):
    """--build: the builds named, into the builds folder, and no more."""
    built = os.path.abspath(options.builds)
    paths.check_owned(built, "the builds folder")
    os.makedirs(built, exist_ok=True)
    lock = lock_folder(built, f"another run builds into {built}")
    run.log_path = f"{built}/log"
    channel, version = commit_facts(tree, built, work)
    builds.source_package(tree.top, tree.dist, built, work, version, channel, tree.newest)
    epoch = int(run.read_regular(f"{built}/source/commit").split()[0])
    todo = builds.release_builds(built, only, tree.releases, tree.cross_release, tree.newest, version, channel,
                                 tree.maintainer, epoch)
    builds.run_builds(tree.dist, built, work, todo, tree.maintainer, None)
    lock.close()
    return 0


def release_record(release):
    return {"codename": release.codename, "alias": release.alias, "number": release.number,
            "suffix": release.suffix, "cross": release.cross, "lintian": release.lintian,
            "arch_all": release.arch_all}


def command_line(program, state, folder, *words):
    """A command for the maintainer to paste, with the state named where it
    is not the folder's own by default."""
    line = [program, *words]
    if os.path.realpath(default_state(folder)) != state:
        line += ["--state", state]
    return " ".join(shlex.quote(word) for word in [*line, folder])


def complete_pending(store, folder, now):
    """A publication taken as the state but not served whole: served now."""
    pending = store.pending()
    if pending is None:
        return
    say(f"completing the publication that stopped part-way: {folder} gets the archive's generation {pending}")
    live.publish(f"{store.archive(pending)}/exported", folder, store.record(pending).get("removed"),
                 f"{store.path}/superseded", now)
    store.mark_served(pending)


def publish(options, tree, suites, only, work):
    scratch = work["folder"]
    folder = options.folder
    state, built, locks = check_state(options)
    run.log_path = f"{state}/log"
    open(run.log_path, "w").close()
    # The channel and the version follow the commit.
    channel, version = commit_facts(tree, built, work) if tree and options.mode == "publish" else (None, None)
    store = State(state)
    store.migrate()
    store.clear_stale_locks()
    now = int(time.time())
    if options.moved:
        say(f"moved: the state {state} now publishes into {folder}")
    else:
        complete_pending(store, folder, now)
        store.discard_unfinished()
    current = store.current()
    record = store.record(current)
    # The folder's public URL: given once, kept in the state.
    url = options.url or record.get("url")
    if current:
        archive.verify(store.archive(current), None if options.moved else folder)
    # What the state says of the repository, where this run has no tree.
    if tree is None and not record.get("newest"):
        # A state last published by an older publisher, which recorded
        # none: the checkout the program runs from, this once.
        if not os.path.isfile(f"{work['top']}/tables/releases"):
            fail(f"the state {state} has no record of its releases (an older publisher/apt-repository published it): "
                 "publish from the checkout once, then this needs none")
        say("the state has no record of its releases yet: they are read from the checkout, this once")
        tree = Tree(work["top"])
    if tree is None:
        newest = tables.Release(**record["newest"])
        maintainer = record["maintainer"]
        dist = f"{store.archive(current)}/program/publisher"
    else:
        newest, maintainer, dist = tree.newest, tree.maintainer, tree.dist
    program = f"{state}/archive/program/publisher/apt-repository"

    def key_command(*words):
        return command_line(program, state, folder, *words)

    # A key command is recorded before it changes a key, and its record
    # removed once its publication is served: run again after a stop at any
    # point, it goes on from the record, and ends as if it had run once.
    intent_path = f"{state}/key-command.json"
    intent = json.loads(State.read(intent_path) or "null")
    command = {"mode": options.mode, "fingerprint": options.fingerprint, "period": options.period}
    if intent and options.mode.endswith("-key") and {k: intent.get(k) for k in command} != command:
        words = [f"--{intent['mode']}", *[word for word in (intent["fingerprint"], intent["period"]) if word]]
        fail(f"the key command {' '.join(words)} stopped part-way: run it again to finish it first "
             f"({command_line(program, state, folder, *words)})")
    if options.mode.endswith("-key"):
        home, shown = gnupg_home(state, work)
        if not intent:
            intent = dict(command, held=keys.secret_keys(home))
            State.write(intent_path, json.dumps(intent) + "\n")
        keys.change(options.mode, home, shown, options.fingerprint, options.period, maintainer, key_command,
                    intent["held"])
    fingerprints, home, shown = signing_keys(options, state, maintainer, work, key_command)
    keyring = keys.keyring(fingerprints + ([] if options.keys else keys.revoked(home)), home)
    if not keyring:
        fail(f"no public key for {' '.join(fingerprints)} in gpg's keyring ({shown})")
    with open(f"{scratch}/keyring.gpg", "wb") as file:
        file.write(keyring)
    for fingerprint in fingerprints:
        say(f"  key {fingerprint}")

    # The source package, once; then each release's binaries.
    todo, built_now = [], set()
    # A release leaves once its users have had notice: from the first run
    # that found it frozen, or this one.
    frozen = record.get("frozen", {})
    since = frozen.get(options.removed, now)
    if options.mode == "remove":
        archive.check_removable(archive.existing_configuration(store.archive(current)), options.removed, folder)
    if options.mode == "remove" and now - since < options.notice * keys.DAY:
        fail(f"{options.removed} left the table on {keys.day(since)}; its users are given {options.notice} days' "
             f"notice, so it may be removed from {keys.day(since + options.notice * keys.DAY)}: --notice-days N "
             "gives another notice (0 removes it now)")
    if options.mode == "publish":
        for codename in suites if current else []:
            archive.refuse_older(store.archive(current), codename if channel == "release" else f"{codename}-snapshot",
                                 version)
        if builds.source_package(tree.top, tree.dist, built, work, version, channel, tree.newest):
            built_now.add("source")
        epoch = int(run.read_regular(f"{built}/source/commit").split()[0])
        todo = builds.release_builds(built, only, tree.releases, tree.cross_release, tree.newest, version,
                                     channel, maintainer, epoch)

    # The keyring package, whose version goes up whenever its keys change:
    # each generation records the last version and its keyring's checksum.
    keyring_sum = hashlib.sha256(keyring).hexdigest()
    recorded = record.get("keyring", {"version": 0, "sum": ""})
    keyring_version = recorded["version"] + (recorded["sum"] != keyring_sum)
    keyring_build = f"{built}/keyring"
    if builds.done_as(built, "keyring") == f"{keyring_version} {keyring_sum}":
        say(f"kept: stringa-archive-keyring {keyring_version}")
    else:
        shutil.rmtree(keyring_build, ignore_errors=True)
        # Dated at the newest signature of its keys (a key's making or its
        # new expiry), so that the same keys give the same package.
        expiries = [(fingerprint, keys.expiry(fingerprint, home)) for fingerprint in fingerprints]
        dated = keys.newest_signature(fingerprints, home)
        changelog = builds.keyring_changelog(
            keyring_version, [(fingerprint, keys.day(until) if until else None) for fingerprint, until in expiries],
            maintainer, dated)
        keyring_folder = builds.keyring_tree(dist, work, f"{scratch}/keyring.gpg", changelog, dated)
        todo.append(builds.Build("keyring", newest, keyring_folder, [str(keyring_version)],
                                 f"{keyring_version} {keyring_sum}", make=builds.keyring_package))
    # No key of the state is reachable while anything builds: its agent
    # stops here, and signing starts it again once every build has ended.
    if home:
        run.gpg_agent_stop(home)
    # (The keyring package's build beside the program's.)
    builds.run_builds(dist, built, work, todo, maintainer, folder)
    built_now.update(build.name for build in todo)
    refusal = builds.keyring_refusal(*run.deb_members(f"{keyring_build}/stringa-archive-keyring_{keyring_version}_all.deb"))
    if refusal:
        fail(f"{refusal}; nothing was published")
    # Every build this publication takes is as this state recorded it; the
    # record is written once it is served.
    records = f"{state}/builds.json"
    known = json.loads(State.read(records) or "{}")
    known[built] = builds.judge_kept(built, [name for name in ["source", *only, "keyring"] if name != "source" or tree],
                                     known.get(built, {}), built_now)
    run.failpoint("builds")

    # Every change to the archive is made in a new generation of it, and
    # taken as its state once exported and signed: a failure or a kill
    # before leaves the state and the folder as they were.
    generation = None
    try:
        generation = store.begin()
        new = store.archive(generation)
        kept = change(options, tree, store, new, suites, channel, version, built, keyring_build, keyring_version,
                      record)
        exported = archive.export(new, url)
        run.failpoint("export")
        archive.sign_all(exported, fingerprints, home)
        run.failpoint("signed")
        shutil.copy(f"{scratch}/keyring.gpg", f"{exported}/stringa-archive-keyring.gpg")
        if tree:
            record = {"releases": [release_record(release) for release in tree.releases],
                      "newest": release_record(tree.newest), "maintainer": maintainer}
            install_program(tree.top, f"{new}/program")
        # A release that left the table is frozen from the first run that
        # finds it so.
        listed = {release["codename"] for release in record.get("releases", [])}
        configured = {archive.release_of(codename) for codename in
                      archive.codenames(archive.existing_configuration(new))}
        frozen = {codename: frozen.get(codename, now) for codename in sorted(configured - listed)}
        record["frozen"] = frozen
        pages.write(exported, url, [(fingerprint, keys.expiry(fingerprint, home)) for fingerprint in fingerprints],
                    {codename: keys.day(since + NOTICE_DAYS * keys.DAY) for codename, since in frozen.items()})
        record.update({"keyring": {"version": keyring_version, "sum": keyring_sum}, "url": url,
                       "removed": options.removed if options.mode == "remove" else None})
        State.write(f"{new}/publication.json", json.dumps(record, indent=1) + "\n")
    except (run.Failure, OSError) as error:
        if generation:
            shutil.rmtree(store.archive(generation), ignore_errors=True)
        raise run.Failure(f"{failure_text(error)}; nothing changed: the archive's state and {folder} are as "
                          "they were") from error
    store.take(generation)
    State.write(f"{state}/folder", f"{folder}\n")
    live.publish(exported, folder, options.removed, f"{state}/superseded", int(time.time()))
    store.mark_served(generation)
    if options.mode.endswith("-key"):
        os.remove(intent_path)
    try:
        State.write(records, json.dumps(known, indent=1, sort_keys=True) + "\n")
    except OSError as error:
        run.stderr(f"warning: the builds' record was not written ({failure_text(error)}): the next run judges them "
                   "by their SHA256SUMS")

    if options.mode == "publish":
        say(f"published: stringa {version} ({channel}) into {folder}")
    elif options.mode == "remove":
        say(f"removed: {options.removed}'s suites from {folder}")
    else:
        say(f"re-signed: {folder}")
    summary(folder, new, record, fingerprints, kept)
    say(f"  the key: {folder}/stringa-archive-keyring.gpg; stringa-archive-keyring {keyring_version}")
    say(f"  the folder's URL: {url or 'not set: give it once with --url URL, for the Changelogs field'}")
    say(f"  the archive's state: {state}")
    say(f"  re-sign it daily, from a timer: {command_line(program, state, folder, '--refresh')}")
    for lock in locks:
        lock.close()
    return 0


def failure_text(error):
    """What a failure says: a system error's cause and file, the first of a
    copy's (shutil.Error, which holds one for each file)."""
    if isinstance(error, shutil.Error):
        source, _, why = error.args[0][0]
        if "[Errno 28]" in why:
            return f"no space left on the device, copying {source}"
        return f"copying {source}: {why}"
    if isinstance(error, OSError):
        if error.errno == errno.ENOSPC:
            return f"no space left on the device of {error.filename or 'the state folder'}"
        return f"{error.strerror}: {error.filename}"
    return str(error)


# The state's copy of the program, from the checkout's top: the publisher,
# what it builds the keyring package from, and what it reads of a checkout
# (the tables and their reader, the version their rules take, the
# maintainer in debian/control), so that every command runs from it.
PROGRAM = ("publisher/apt-repository", "publisher/debian-chroot", "publisher/debian-mirror", "publisher/sandbox",
           "publisher/stringa_apt", "publisher/stringa-archive-keyring", "tables/table", "tables/releases",
           "tables/targets", "VERSION", "debian/control")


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


def change(options, tree, store, new, suites, channel, version, built, keyring_build, keyring_version, record):
    """The database's changes for this run, in the generation new: the
    configuration, from the tree's table (a release dropped from it keeps
    its suites, until --remove-release); the publication's packages; the
    keyring package into every suite. Returns what was kept, and why."""
    if tree:
        existing = archive.existing_configuration(new)
        if options.mode == "remove":
            archive.check_removable(existing, options.removed, options.folder)
        archive.configure(new, archive.distributions(tree.releases, tree.cross_release, tree.cross, existing,
                                                     options.removed))
        if options.mode == "remove":
            archive.remove_release(new, options.removed)
    plan = archive.Plan(options.folder)
    if options.mode == "publish":
        dsc = f"{built}/source/stringa_{version}.dsc"
        left_out = {}
        if tree.cross_release:
            for arch in tree.cross:
                marker = f"{built}/{tree.cross_release.codename}-{arch}/left-out"
                if os.path.exists(marker):
                    with open(marker) as file:
                        left_out[arch] = file.read().rsplit("(", 1)[-1].rstrip(")\n")
        for codename in suites:
            suite = codename if channel == "release" else f"{codename}-snapshot"
            files = archive.controls([dsc, *archive.debs_for(built, codename, tree.newest.codename)])
            archive.plan(new, plan, suite, files, True,
                         left_out if tree.cross_release and codename == tree.cross_release.codename else None)
    keyring_files = archive.controls([f"{keyring_build}/stringa-archive-keyring_{keyring_version}.dsc",
                                      f"{keyring_build}/stringa-archive-keyring_{keyring_version}_all.deb"])
    for codename in archive.codenames(archive.existing_configuration(new)):
        if not codename.endswith("-debug") and not archive.SLOT.search(codename):
            archive.plan(new, plan, codename, keyring_files, False)
    for warning in plan.warnings:
        run.stderr(warning)
    archive.apply(new, plan)
    if tree:
        archive.describe_missing(new, [release.codename for release in tree.releases])
    for line in plan.kept:
        say(line)
    return plan.kept


def summary(folder, new, record, fingerprints, kept):
    """Every suite the folder serves, with what it holds: those of a release
    that left the table too, frozen; the architectures with no build."""
    listed = {release["codename"] for release in record.get("releases", [])}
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
    for fingerprint in fingerprints:
        say(f"  signed by {fingerprint}")


def main(argv):
    # Root's tools (chroot, unshare) are in the sbin folders, which cron's
    # PATH leaves out.
    path = os.environ.get("PATH", "/usr/bin:/bin").split(":")
    os.environ["PATH"] = ":".join(path + [folder for folder in ("/usr/local/sbin", "/usr/sbin", "/sbin")
                                          if folder not in path])
    # A signal to stop ends the run as a failure does: what it made in its
    # temporary folder is removed, and it says so.
    def interrupted(number, _):
        raise Interrupted(signal.Signals(number).name)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, interrupted)
    try:
        return publication(argv)
    except UsageError as error:
        run.stderr(f"publisher/apt-repository: {error}")
        run.stderr(USAGE)
        return 2
    except run.Failure as failure:
        run.stderr(f"publisher/apt-repository: {failure}")
        return 1
    except OSError as error:
        run.stderr(f"publisher/apt-repository: {failure_text(error)}")
        return 1
    except Interrupted as stop:
        run.stderr(f"publisher/apt-repository: stopped by {stop}: the folder serves a whole repository, the previous "
                   "publication or this one; run this again to go on")
        return 128 + signal.Signals[str(stop)].value


class Interrupted(Exception):
    """A signal to stop: SIGINT, SIGTERM or SIGHUP."""
