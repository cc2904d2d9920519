"""The archive's state folder, and the generations that keep it whole.

  folder       the folder it publishes into
  lock         held by the run that changes either
  log          the tools' own output, of the last run
  gnupg/       the repository's own key
  program/     the publisher, as the last publication ran it, with what it
               builds the keyring package from and the tables it reads:
               every command runs from it, refresh and the key commands
               with no checkout
  archive      a link to the generation that is the archive's state
  generations/ each a whole archive: reprepro's conf/ and db/, the tree it
               exports (exported/), and what its publication recorded
               (publication.json)
  served       the generation that the folder serves whole
  superseded   the files the folder serves that the archive no longer names

A run changes a new generation, a copy of the current one, exports and
signs it there, and only then takes it as the archive's state (the link,
replaced at once); the folder then gets it, and served says that it has. A
run stopped at any point leaves the state one whole archive, and the next
run finds out where it stopped: a generation not taken is thrown away, one
taken and not served is published first."""
import glob
import json
import os
import shutil

from . import run

# The files of a generation that are never changed in place, shared with
# the generation it was copied from: the pool.
SHARED = "exported/pool"


def write(path, text):
    """path's new content, written beside it and put in its place at once."""
    with open(f"{path}.new", "w") as file:
        file.write(text)
        file.flush()
        os.fsync(file.fileno())
    os.replace(f"{path}.new", path)


def read(path):
    try:
        with open(path) as file:
            return file.read().rstrip("\n")
    except FileNotFoundError:
        return None


class State:
    read = staticmethod(read)
    write = staticmethod(write)

    def __init__(self, path):
        self.path = path
        self.generations = f"{path}/generations"

    def clear_stale_locks(self):
        """reprepro's lock of each generation, left by a reprepro that was
        killed: this run holds the state's own lock, so none of reprepro's
        is held."""
        for lock in glob.glob(f"{self.generations}/*/db/lockfile"):
            os.remove(lock)

    def current(self):
        """The generation taken as the archive's state (its name), or None."""
        try:
            return os.path.basename(os.readlink(f"{self.path}/archive"))
        except FileNotFoundError:
            return None

    def served(self):
        return read(f"{self.path}/served")

    def archive(self, name):
        return f"{self.generations}/{name}"

    def record(self, name):
        """What the generation's publication recorded."""
        text = read(f"{self.archive(name)}/publication.json") if name else None
        return json.loads(text) if text else {}

    def pending(self):
        """The generation taken and not yet served, or None."""
        current = self.current()
        return current if current and current != self.served() else None

    def discard_unfinished(self):
        """The generations a stopped run left untaken, thrown away."""
        keep = {self.current(), self.served()}
        for name in os.listdir(self.generations) if os.path.isdir(self.generations) else []:
            if name not in keep:
                shutil.rmtree(self.archive(name))

    def begin(self):
        """A new generation, a copy of the current one (its pool shared):
        its name."""
        self.discard_unfinished()
        os.makedirs(self.generations, exist_ok=True)
        names = [int(name) for name in os.listdir(self.generations) if name.isdigit()]
        name = str(max(names, default=0) + 1)
        new, current = self.archive(name), self.current()
        try:
            if current:
                old = self.archive(current)
                shutil.copytree(old, new, symlinks=True, ignore=lambda folder, _: [SHARED.split("/")[1]]
                                if folder == f"{old}/exported" else [])
                if os.path.isdir(f"{old}/{SHARED}"):
                    run.copy_linked(f"{old}/{SHARED}", f"{new}/{SHARED}")
            else:
                os.makedirs(new)
        except BaseException:
            shutil.rmtree(new, ignore_errors=True)
            raise
        return name

    def _link(self, name):
        link = f"{self.path}/archive"
        if os.path.lexists(f"{link}.new"):
            os.remove(f"{link}.new")
        os.symlink(f"generations/{name}", f"{link}.new")
        os.replace(f"{link}.new", link)

    def take(self, name):
        """The generation, whole, as the archive's state."""
        self._link(name)

    def mark_served(self, name):
        """The folder serves the generation: the others go."""
        write(f"{self.path}/served", f"{name}\n")
        self.discard_unfinished()
