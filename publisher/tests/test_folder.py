"""The publication into the live folder: the order of its steps, and the
grace period of what the repository no longer names."""
import os
import shutil
import stat
import tempfile
import unittest
from unittest import mock

from stringa_apt import folder, run

NOW = 1_800_000_000


class Steps(unittest.TestCase):
    def test_the_pool_first_then_by_hash_then_indices_then_releases(self):
        steps = folder.sync_steps("/e", "/f")
        self.assertEqual(steps[0], ["/e/pool/", "/f/pool/"])
        self.assertIn("--include=by-hash/**", steps[1])
        self.assertIn("--exclude=*", steps[1])
        for release in ("--exclude=InRelease", "--exclude=Release", "--exclude=Release.gpg"):
            self.assertIn(release, steps[2])
        # The Release files come with the last copy of dists/, after every
        # index; the key last.
        self.assertEqual(steps[3], [folder.SLOTS, "/e/dists/", "/f/dists/"])
        self.assertEqual(steps[4], ["/e/stringa-archive-keyring.gpg", "/e/index.html", "/e/README.txt", "/f/"])
        self.assertEqual(len(steps), 5)


@unittest.skipUnless(shutil.which("rsync"), "needs rsync")
class Readable(unittest.TestCase):
    def test_each_file_is_readable_by_all_as_it_lands_whatever_the_umask(self):
        top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, top)
        exported, live = f"{top}/exported", f"{top}/live"
        before = os.umask(0o077)
        self.addCleanup(os.umask, before)
        for name in ("pool/main/s/stringa/stringa_1_amd64.deb", "dists/sid/main/binary-amd64/Packages",
                     "dists/sid/main/binary-amd64/by-hash/SHA256/0123", "dists/sid/InRelease",
                     "stringa-archive-keyring.gpg", "index.html", "README.txt"):
            os.makedirs(os.path.dirname(f"{exported}/{name}"), exist_ok=True)
            with open(f"{exported}/{name}", "w") as file:
                file.write(name)
        closed = []

        def after_each_step(point):
            # What a web server reading as another user meets between two
            # steps, before any step after rsync's.
            for at, folders, names in os.walk(live):
                for name in [*folders, *names]:
                    mode = os.lstat(f"{at}/{name}").st_mode
                    if mode & 0o444 != 0o444 or stat.S_ISDIR(mode) and mode & 0o111 != 0o111:
                        closed.append(f"{point}: {oct(mode & 0o777)} {os.path.relpath(f'{at}/{name}', live)}")

        with mock.patch.object(run, "failpoint", after_each_step):
            folder.publish(exported, live, None, f"{top}/ledger", NOW)
        self.assertEqual(closed, [])
        self.assertEqual(oct(os.stat(live).st_mode & 0o777), "0o755")


class Grace(unittest.TestCase):
    def test_a_file_no_longer_named_stays_a_day(self):
        live = ["pool/a_1.deb", "pool/a_2.deb", "dists/x/Packages", "pool/old_1.deb", "pool/older_1.deb"]
        exported = ["pool/a_2.deb", "dists/x/Packages"]
        ledger = {
            "pool/old_1.deb": NOW - folder.GRACE + 1,  # a second short of a day
            "pool/older_1.deb": NOW - folder.GRACE,  # a day exactly
            "pool/gone_1.deb": NOW - 5,  # no longer in the folder
        }
        remove, keep = folder.superseded(live, exported, ledger, NOW)
        self.assertEqual(remove, ["pool/older_1.deb"])
        self.assertEqual(keep, {"pool/a_1.deb": NOW, "pool/old_1.deb": NOW - folder.GRACE + 1})

    def test_what_the_repository_names_is_never_removed(self):
        remove, keep = folder.superseded(["pool/a.deb"], ["pool/a.deb"], {"pool/a.deb": 0}, NOW)
        self.assertEqual((remove, keep), ([], {}))


if __name__ == "__main__":
    unittest.main()
