"""The publication into the live folder, in the order that keeps it whole
for apt, the grace period of what the repository no longer names, and
what the folder then serves."""
import ctypes
import glob
import os
import re
import shutil
import stat
import time
import urllib.parse

from debian.deb822 import Packages

from . import paths, run
from .archive import slot_name
from .run import fail

# The grace period, in seconds, of a file the repository no longer names.
GRACE = 86400

# The archive suites' slots, which their merged indices serve in their place.
SLOTS = f"--exclude=/{slot_name('*', '[0-9]*')}"


# The served tree of indices: dists, a link to the newest of the trees
# dists.N beside it, switched by one rename(2). A tree once served is never
# changed, so whoever reads by name (a mirror, apt) meets one Release and
# the indices it names; each new tree carries the files of the one before
# (hard links) through their grace period, by-hash among them, and the
# tree before stays a publication longer, for a mirror part-way through it.
LINK = "dists"
TREE = re.compile(r"dists\.([0-9]+)")


def sync_steps(exported, folder, tree):
    """rsync's steps, in order: the pool, then the new tree of indices
    (unserved yet), then, after the switch, the key and the pages."""
    return [
        [f"{exported}/pool/", f"{folder}/pool/"],
        ["--checksum", SLOTS, f"{exported}/dists/", f"{folder}/{tree}/"],
        [f"{exported}/stringa-archive-keyring.gpg", f"{exported}/index.html", f"{exported}/README.txt", f"{folder}/"],
    ]


def served_tree(folder):
    """The tree dists names, as its number, or None where dists is no link:
    a folder published before the trees (a folder of its own), or none."""
    path = f"{folder}/{LINK}"
    if not os.path.islink(path):
        return None
    target = os.readlink(path)
    match = TREE.fullmatch(target)
    if not match:
        fail(f"{path} is a link to {target}, not to a tree of indices beside it (dists.N): mend that, then run "
             "this again")
    return int(match.group(1))


def trees(folder):
    """The numbers of the trees dists.N in folder, ascending."""
    return sorted(int(match.group(1)) for match in map(TREE.fullmatch, os.listdir(folder)) if match)


def exchange(folder, a, b):
    """The entries a and b of folder swapped in one step (renameat2's
    RENAME_EXCHANGE): the real dists of an older folder becomes the link."""
    libc = ctypes.CDLL(None, use_errno=True)
    descriptor = os.open(folder, paths.FOLDER)
    try:
        if libc.renameat2(descriptor, a.encode(), descriptor, b.encode(), 2) != 0:
            error = ctypes.get_errno()
            fail(f"{folder}: {a} and {b} could not be swapped in one step ({os.strerror(error)}), so dists cannot "
                 "become a link to its trees without a moment where it is missing; publish into a folder on a "
                 "file system that can (ext4, xfs, btrfs, tmpfs)")
    finally:
        os.close(descriptor)


def superseded(live, exported, ledger, now):
    """The grace period's verdict on the folder: live and exported, the
    files of each (paths); ledger, each path the repository no longer names
    and since when. Returns (the paths to remove now, the ledger to keep)."""
    remove, keep = [], {}
    for path in sorted(set(live) - set(exported)):
        since = ledger.get(path, now)
        if now - since >= GRACE:
            remove.append(path)
        else:
            keep[path] = since
    return remove, keep


def read_ledger(path):
    ledger = {}
    try:
        with open(path) as file:
            for line in file:
                since, name = line.rstrip("\n").split("\t", 1)
                ledger[name] = int(since)
    except FileNotFoundError:
        pass
    return ledger


def write_ledger(path, ledger):
    with open(f"{path}.new", "w") as file:
        for name, since in ledger.items():
            file.write(f"{since}\t{name}\n")
    os.replace(f"{path}.new", path)


def files(top):
    """The regular files under the folder top, as paths from it, found
    without following a link."""
    found = []
    descriptor = os.open(top, paths.FOLDER)
    try:
        for folder, _, names, fd in os.fwalk(".", dir_fd=descriptor):
            for name in names:
                if stat.S_ISREG(os.stat(name, dir_fd=fd, follow_symlinks=False).st_mode):
                    found.append(os.path.normpath(os.path.join(folder, name)))
    finally:
        os.close(descriptor)
    return found


def publish(exported, folder, removed, ledger_path, now, trace):
    """The exported tree into the live folder: the pool, then a new tree of
    indices, switched in whole; then what the repository no longer names
    removed, once its grace period is over (a release removed leaves at
    once), and the trees before the one before the switch. trace, the
    trace file's name (project/trace/NAME), written after the switch. A
    publication that stops part-way leaves the tree served before, which
    names what is still there. Every removal goes through folder
    descriptors that follow no link (paths): a link swapped into the folder
    meanwhile stops it, and nothing outside is touched."""
    os.makedirs(folder, exist_ok=True)
    served = served_tree(folder)
    number = (served or 0) + 1
    tree = f"dists.{number}"
    top = os.open(folder, paths.FOLDER)
    try:
        # What an earlier run made and never served goes first.
        for made in trees(folder):
            if served is None or made > served:
                shutil.rmtree(f"dists.{made}", dir_fd=top)
        steps = sync_steps(exported, folder, tree)
        sync(steps[0], folder)
        run.failpoint("rsync-1")
        before = f"dists.{served}" if served is not None else LINK if os.path.isdir(f"{folder}/{LINK}") else None
        if before:
            run.copy_linked(f"{folder}/{before}", f"{folder}/{tree}")
        sync(steps[1], folder)
        prune(top, tree, exported, removed)
        # What the repository no longer names, in the pool and the new tree
        # (as dists/): each kept a day from when it was first seen so.
        live = [f"pool/{path}" for path in files(f"{folder}/pool")] + [f"{LINK}/{path}" for path in
                                                                      files(f"{folder}/{tree}")]
        remove, keep = superseded(live, files(exported), read_ledger(ledger_path), now)
        for path in remove:
            if path.startswith(f"{LINK}/"):
                paths.remove(top, tree + path[len(LINK):])
        remove_empty(top, tree)
        run.readable_by_all(f"{folder}/{tree}")
        run.failpoint("rsync-2")
        switch(folder, tree, before)
        run.failpoint("switch")
        sync(steps[2], folder)
        write_trace(folder, trace, now)
        run.failpoint("rsync-3")
        for path in remove:
            if path.startswith("pool/"):
                paths.remove(top, path)
        write_ledger(ledger_path, keep)
        remove_empty(top, "pool")
        for made in trees(folder):
            if made < number - 1:
                shutil.rmtree(f"dists.{made}", dir_fd=top)
        run.readable_by_all(folder)
    finally:
        os.close(top)


def sync(step, folder):
    # Each file readable by all as it lands, whatever the umask: a web
    # server must read a new Release at once.
    said = run.rsync("-rltp", "--chmod=a+rX", *step)
    if said:
        fail(f"the publication into {folder} stopped part-way (rsync: {said}); it still serves the "
             "previous one, whole: mend that, then run this again to go on")


def prune(top, tree, exported, removed):
    """In the new tree: a release removed goes at once, and so does a link
    (Debian's names for the suites) that the archive no longer makes."""
    dists = paths.open_below(top, tree)
    try:
        for name in sorted(os.listdir(dists)):
            link = stat.S_ISLNK(os.stat(name, dir_fd=dists, follow_symlinks=False).st_mode)
            if removed and (name == removed or name.startswith(f"{removed}-")):
                if link:
                    os.unlink(name, dir_fd=dists)
                else:
                    shutil.rmtree(name, dir_fd=dists)
            elif link and not os.path.islink(f"{exported}/dists/{name}"):
                os.unlink(name, dir_fd=dists)
    finally:
        os.close(dists)


def switch(folder, tree, before):
    """dists made a link to tree in one rename(2); where dists was a folder
    of its own (before), it is swapped for the link in one step, and kept
    as the tree before, dists.0."""
    made = f"{folder}/{LINK}.switch"
    if os.path.lexists(made):
        os.unlink(made)
    os.symlink(tree, made)
    if before == LINK:
        exchange(folder, f"{LINK}.switch", LINK)
        os.rename(made, f"{folder}/dists.0")
    else:
        os.rename(made, f"{folder}/{LINK}")


def remove_empty(top, below):
    """The empty folders below the folder below (of the folder descriptor
    top) removed."""
    descriptor = paths.open_below(top, below)
    try:
        for _, names, _, fd in os.fwalk(".", topdown=False, dir_fd=descriptor):
            for name in names:
                try:
                    os.rmdir(name, dir_fd=fd)
                except OSError:
                    pass
    finally:
        os.close(descriptor)


def trace_name(url):
    """The trace file's name: the host of the folder's URL, as Debian's
    mirrors name theirs, or master until the URL is given."""
    host = urllib.parse.urlsplit(url).hostname if url else None
    return host if host and re.fullmatch(r"[a-z0-9][a-z0-9.:-]*", host) else "master"


def write_trace(folder, name, now):
    """project/trace/NAME, as Debian's archive and mirrors keep it: when
    the tree now served was switched in, and its serial (the day, and the
    publication of that day, YYYYMMDDNN), so that a mirror can tell how
    fresh it is."""
    path = f"{folder}/project/trace/{name}"
    day = time.strftime("%Y%m%d", time.gmtime(now))
    serial = f"{day}01"
    try:
        with open(path) as file:
            for line in file:
                if line.startswith("Archive serial: ") and line[16:24] == day:
                    serial = f"{day}{int(line[24:].strip()) + 1:02d}"
    except (FileNotFoundError, ValueError):
        pass
    for made in (f"{folder}/project", f"{folder}/project/trace"):
        os.makedirs(made, exist_ok=True)
        os.chmod(made, 0o755)
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(now))
    with open(f"{path}.new", "w") as file:
        file.write(f"{time.strftime('%a %b %d %H:%M:%S UTC %Y', time.gmtime(now))}\nDate: {stamp}\n"
                   f"Archive serial: {serial}\nCreator: stringa apt-repository\nRunning on host: {name}\n")
    os.chmod(f"{path}.new", 0o644)
    os.replace(f"{path}.new", path)


def served(folder, suite):
    """What a suite of the folder serves: package=version, each once, sorted."""
    held = set()
    for index in glob.glob(f"{folder}/dists/{suite}/main/binary-*/Packages"):
        with open(index) as file:
            for paragraph in Packages.iter_paragraphs(file, use_apt_pkg=False):
                held.add(f"{paragraph['Package']}={paragraph['Version']}")
    return sorted(held)


def without(folder, suite, package):
    """The architectures of a suite whose index lacks package, where another
    has it."""
    having, lacking = False, []
    for index in sorted(glob.glob(f"{folder}/dists/{suite}/main/binary-*/Packages")):
        with open(index) as file:
            names = {paragraph["Package"] for paragraph in Packages.iter_paragraphs(file, use_apt_pkg=False)}
        if package in names:
            having = True
        else:
            lacking.append(os.path.basename(os.path.dirname(index))[len("binary-"):])
    return lacking if having else []
