"""The publication into the live folder: the order of its steps, and the
grace period of what the repository no longer names."""
import hashlib
import os
import shutil
import stat
import tempfile
import time
import unittest
from unittest import mock

from stringa_apt import folder, run

NOW = 1_800_000_000


def export(top, version, key="key 1"):
    """An exported tree whose Release names its one index by name and by
    hash, as an archive's does, and the index its one package file."""
    shutil.rmtree(top, ignore_errors=True)
    index = f"{top}/dists/sid/main/binary-amd64"
    pooled = f"pool/main/s/stringa/stringa_{version}.deb"
    packages = f"Package: stringa\nVersion: {version}\nFilename: {pooled}\n"
    digest = hashlib.sha256(packages.encode()).hexdigest()
    for path, content in ((f"{index}/Packages", packages), (f"{index}/by-hash/SHA256/{digest}", packages),
                          (f"{top}/dists/sid/Release", f"SHA256:\n {digest} main/binary-amd64/Packages\n"),
                          (f"{top}/{pooled}", packages),
                          (f"{top}/stringa-archive-keyring.gpg", key), (f"{top}/index.html", ""),
                          (f"{top}/README.txt", "")):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(content)
    os.symlink("sid", f"{top}/dists/unstable")
    return digest


def consistent(live):
    """Why the tree dists serves is not whole by name, or None: its Release
    names an index its by-name file does not match, or the index a package
    file the pool lacks."""
    with open(f"{live}/dists/sid/Release") as file:
        digest = file.read().split()[1]
    with open(f"{live}/dists/sid/main/binary-amd64/Packages", "rb") as file:
        packages = file.read()
    if hashlib.sha256(packages).hexdigest() != digest:
        return "Packages is not the one its Release names"
    pooled = packages.decode().split("Filename: ")[1].strip()
    return None if os.path.isfile(f"{live}/{pooled}") else f"the pool lacks {pooled}, which Packages names"


def served(live):
    """Each file of the tree dists serves, with its content."""
    tree = f"{live}/dists/"
    found = {}
    for at, _, names in os.walk(tree):
        for name in names:
            with open(f"{at}/{name}", "rb") as file:
                found[os.path.relpath(f"{at}/{name}", tree)] = file.read()
    return found


@unittest.skipUnless(shutil.which("rsync"), "needs rsync")
class Switch(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        self.exported, self.live = f"{self.top}/exported", f"{self.top}/live"

    def publish(self, now=NOW):
        """A publication, and at each of its steps why the tree served is
        not whole, or None; until the switch, the tree served before must
        not have changed."""
        seen, before = [], served(self.live)

        def after_each_step(point):
            if os.path.lexists(f"{self.live}/dists"):
                seen.append((point, consistent(self.live)))
            if point in ("rsync-1", "rsync-2"):
                self.assertEqual(served(self.live), before, f"expected the tree served unchanged until the "
                                 f"switch; at {point} it had changed")

        with mock.patch.object(run, "failpoint", after_each_step):
            folder.publish(self.exported, self.live, None, f"{self.top}/ledger", now, "stringa.example.org")
        return seen

    def test_the_served_tree_is_whole_by_name_at_every_step_and_carries_the_hashes_before(self):
        first = export(self.exported, 1)
        self.publish()
        self.assertEqual(os.readlink(f"{self.live}/dists"), "dists.1")
        self.assertEqual(os.readlink(f"{self.live}/dists/unstable"), "sid")
        export(self.exported, 2)
        seen = self.publish(NOW + 60)
        self.assertEqual([point for point, _ in seen], ["rsync-1", "rsync-2", "switch", "rsync-3"])
        self.assertEqual([why for _, why in seen], [None] * 4, "expected the tree served whole at every step")
        self.assertEqual(os.readlink(f"{self.live}/dists"), "dists.2")
        # The tree before, unchanged, and its index by hash in the new one.
        with open(f"{self.live}/dists.1/sid/main/binary-amd64/Packages") as file:
            self.assertIn("Version: 1\n", file.read())
        self.assertTrue(os.path.isfile(f"{self.live}/dists/sid/main/binary-amd64/by-hash/SHA256/{first}"))
        export(self.exported, 3)
        self.publish(NOW + 120)
        self.assertEqual(sorted(name for name in os.listdir(self.live) if name.startswith("dists")),
                         ["dists", "dists.2", "dists.3"])
        with open(f"{self.live}/project/trace/stringa.example.org") as file:
            trace = file.read()
        self.assertIn(f"Archive serial: {time.strftime('%Y%m%d', time.gmtime(NOW))}03\n", trace)

    def test_a_tree_made_and_never_served_is_made_again(self):
        export(self.exported, 1)
        self.publish()
        os.makedirs(f"{self.live}/dists.2/sid")
        with open(f"{self.live}/dists.2/sid/Release", "w") as file:
            file.write("a run that stopped")
        export(self.exported, 2)
        self.publish()
        self.assertEqual(os.readlink(f"{self.live}/dists"), "dists.2")
        self.assertIsNone(consistent(self.live))

    def test_a_folder_of_its_own_dists_becomes_the_link_in_one_step(self):
        export(self.exported, 1)
        shutil.copytree(self.exported, self.live, symlinks=True)
        export(self.exported, 2)
        seen = self.publish()
        self.assertEqual([why for _, why in seen], [None] * 4, "expected the tree served whole at every step")
        self.assertEqual(os.readlink(f"{self.live}/dists"), "dists.1")
        self.assertTrue(os.path.isdir(f"{self.live}/dists.0/sid"))

    def test_a_link_to_elsewhere_is_refused(self):
        export(self.exported, 1)
        os.makedirs(self.live)
        os.symlink("/etc", f"{self.live}/dists")
        with self.assertRaises(run.Failure):
            folder.publish(self.exported, self.live, None, f"{self.top}/ledger", NOW, "master")
        self.assertEqual(os.readlink(f"{self.live}/dists"), "/etc")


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
            folder.publish(exported, live, None, f"{top}/ledger", NOW, "master")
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
