"""The folders the publisher writes, judged before it writes them: each one
and each of its parents only the caller (or root) can change; and the
served folder's files changed through folder descriptors that follow no
link, so that a link swapped in at any moment stops the change, never
sends it outside the folder."""
import os
import stat

from .run import fail

# A folder opened as the changes open each: never through a link.
FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


def refusal(facts, uid, parent):
    """Why another user could change a path, or None: facts, its lstat;
    uid, the caller's; parent, whether it is a parent of the folder judged.
    Its owner must be the caller or root, and no one else may write it,
    but where it is a parent that is sticky (as /tmp is), which lets others
    change their own entries alone."""
    owner, mode = facts.st_uid, facts.st_mode
    if owner not in (uid, 0):
        return "another user's"
    if mode & (stat.S_IWGRP | stat.S_IWOTH) and not (parent and mode & stat.S_ISVTX):
        return "writable by other users"
    return None


def check_owned(path, what):
    """path (what it is: the state, the builds folder, the served folder)
    and each of its parents changeable by the caller alone (or root); a
    path not made yet is judged by the parents it will have. A refusal
    names the path, its owner and its mode."""
    uid = os.geteuid()
    judged = os.path.abspath(path)
    if os.path.islink(judged):
        fail(f"{what} {judged} is a link: name the folder itself")
    # Its parents as they are, links resolved.
    path = os.path.join(os.path.realpath(os.path.dirname(judged)), os.path.basename(judged))
    parent = False
    while True:
        try:
            facts = os.lstat(path)
        except FileNotFoundError:
            facts = None
        why = facts and refusal(facts, uid, parent)
        if why:
            fail(f"{what} {judged}: {'its parent ' if parent else ''}{path} is {why} (owner uid {facts.st_uid}, "
                 f"mode {stat.filemode(facts.st_mode)}), so another user could change what is published: give it "
                 "to the caller alone (chown, chmod go-w), or name another")
        following = os.path.dirname(path)
        if following == path:
            return
        path, parent = following, True


def open_below(top, relative):
    """A descriptor of the folder relative (a path of folders) below the
    folder descriptor top, each step opened without following a link."""
    descriptor = os.dup(top)
    for part in [part for part in relative.split("/") if part]:
        try:
            following = os.open(part, FOLDER, dir_fd=descriptor)
        finally:
            os.close(descriptor)
        descriptor = following
    return descriptor


def remove(top, relative):
    """The file or link relative (below the folder descriptor top) removed,
    following no link on the way: a link is removed itself."""
    folder = open_below(top, os.path.dirname(relative))
    try:
        os.unlink(os.path.basename(relative), dir_fd=folder)
    finally:
        os.close(folder)
