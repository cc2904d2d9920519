"""Folders only the caller can change, and removals in the served folder
that follow no link."""
import os
import stat
import tempfile
import unittest
from types import SimpleNamespace

from stringa_apt import paths, run


def facts(owner, mode):
    return SimpleNamespace(st_uid=owner, st_mode=mode)


class Owned(unittest.TestCase):
    def test_who_can_change_a_path(self):
        me, other = 1000, 65534
        cases = [
            (facts(me, stat.S_IFDIR | 0o755), False, None),
            (facts(0, stat.S_IFDIR | 0o755), True, None),
            (facts(0, stat.S_IFDIR | 0o1777), True, None),  # /tmp, as a parent
            (facts(0, stat.S_IFDIR | 0o1777), False, "writable by other users"),
            (facts(other, stat.S_IFDIR | 0o700), False, "another user's"),
            (facts(other, stat.S_IFDIR | 0o755), True, "another user's"),
            (facts(me, stat.S_IFDIR | 0o775), True, "writable by other users"),
            (facts(me, stat.S_IFDIR | 0o757), False, "writable by other users"),
        ]
        for given, parent, why in cases:
            with self.subTest(mode=oct(given.st_mode), owner=given.st_uid, parent=parent):
                self.assertEqual(paths.refusal(given, me, parent), why)

    def test_a_folder_or_parent_others_can_write_is_refused_naming_it(self):
        with tempfile.TemporaryDirectory() as top:
            os.chmod(top, 0o755)
            os.makedirs(f"{top}/open/state")
            os.chmod(f"{top}/open", 0o777)
            with self.assertRaisesRegex(run.Failure, f"the state {top}/open/state: its parent {top}/open is writable "
                                                     r"by other users \(owner uid \d+, mode drwxrwxrwx\)"):
                paths.check_owned(f"{top}/open/state", "the state")
            with self.assertRaisesRegex(run.Failure, f"the state {top}/open/not-made: its parent {top}/open"):
                paths.check_owned(f"{top}/open/not-made", "the state")
            os.symlink(f"{top}/open", f"{top}/link")
            with self.assertRaisesRegex(run.Failure, f"the folder {top}/link is a link"):
                paths.check_owned(f"{top}/link", "the folder")
            os.chmod(f"{top}/open", 0o755)
            paths.check_owned(f"{top}/open/state", "the state")


class Removals(unittest.TestCase):
    def test_a_removal_through_a_link_stops_and_leaves_what_is_outside(self):
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(f"{top}/served/dists/a")
            os.makedirs(f"{top}/outside")
            open(f"{top}/outside/Release", "w").close()
            open(f"{top}/served/dists/a/Release", "w").close()
            os.symlink(f"{top}/outside", f"{top}/served/dists/b")
            folder = os.open(f"{top}/served", paths.FOLDER)
            try:
                with self.assertRaises(OSError):
                    paths.remove(folder, "dists/b/Release")
                paths.remove(folder, "dists/a/Release")
                paths.remove(folder, "dists/b")
            finally:
                os.close(folder)
            self.assertTrue(os.path.exists(f"{top}/outside/Release"))
            self.assertFalse(os.path.lexists(f"{top}/served/dists/b"))
            self.assertFalse(os.path.exists(f"{top}/served/dists/a/Release"))


if __name__ == "__main__":
    unittest.main()
