"""The publication into the live folder, in the order that keeps it whole
for apt, the grace period of what the repository no longer names, and
what the folder then serves."""
import glob
import os
import shutil
import stat

from debian.deb822 import Packages

from . import paths, run
from .archive import slot_name
from .run import fail

# The grace period, in seconds, of a file the repository no longer names.
GRACE = 86400

# The archive suites' slots, which their merged indices serve in their place.
SLOTS = f"--exclude=/{slot_name('*', '[0-9]*')}"


def sync_steps(exported, folder):
    """rsync's steps, in order: the pool and the by-hash indices first, then
    the other indices, then the Release files and the key. An apt update
    meanwhile reads the old Release and fetches what it names, which is
    still there, or the new one, whose files are already there."""
    return [
        [f"{exported}/pool/", f"{folder}/pool/"],
        [SLOTS, "--include=*/", "--include=by-hash/**", "--exclude=*", f"{exported}/dists/", f"{folder}/dists/"],
        [SLOTS, "--exclude=InRelease", "--exclude=Release", "--exclude=Release.gpg", f"{exported}/dists/",
         f"{folder}/dists/"],
        [SLOTS, f"{exported}/dists/", f"{folder}/dists/"],
        [f"{exported}/stringa-archive-keyring.gpg", f"{exported}/index.html", f"{exported}/README.txt", f"{folder}/"],
    ]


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


def publish(exported, folder, removed, ledger_path, now):
    """The exported tree into the live folder; then what it no longer names
    removed, once its grace period is over (a release removed leaves at
    once). A publication that stops part-way leaves the previous Release
    files, which name what is still there. Every removal goes through
    folder descriptors that follow no link (paths): a link swapped into
    the folder meanwhile stops it, and nothing outside is touched."""
    os.makedirs(folder, exist_ok=True)
    for number, step in enumerate(sync_steps(exported, folder), 1):
        # Each file readable by all as it lands, whatever the umask: a web
        # server must read a new Release at once.
        said = run.rsync("-rltp", "--chmod=a+rX", *step)
        if said:
            fail(f"the publication into {folder} stopped part-way (rsync: {said}); it still serves the "
                 "previous one, whole: mend that, then run this again to go on")
        run.failpoint(f"rsync-{number}")
    run.readable_by_all(folder)
    top = os.open(folder, paths.FOLDER)
    try:
        dists = paths.open_below(top, "dists")
        try:
            for name in sorted(os.listdir(dists)):
                link = stat.S_ISLNK(os.stat(name, dir_fd=dists, follow_symlinks=False).st_mode)
                if removed and (name == removed or name.startswith(f"{removed}-")):
                    if link:
                        os.unlink(name, dir_fd=dists)
                    else:
                        shutil.rmtree(name, dir_fd=dists)
                # Debian's names for the suites: a link the archive no
                # longer makes goes.
                elif link and not os.path.islink(f"{exported}/dists/{name}"):
                    os.unlink(name, dir_fd=dists)
        finally:
            os.close(dists)
        remove, keep = superseded(files(folder), files(exported), read_ledger(ledger_path), now)
        for path in remove:
            paths.remove(top, path)
        write_ledger(ledger_path, keep)
        for _, names, _, fd in os.fwalk(".", topdown=False, dir_fd=top):
            for name in names:
                try:
                    os.rmdir(name, dir_fd=fd)
                except OSError:
                    pass
    finally:
        os.close(top)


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
