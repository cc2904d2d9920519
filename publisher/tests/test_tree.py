"""A tree's channel: the version's format, and a release tree that is not
its release."""
import os
import shutil
import subprocess
import tempfile
import unittest

from stringa_apt import tree
from stringa_apt.run import Failure


class Channel(unittest.TestCase):
    def test_the_version_says_the_channel(self):
        for version, channel in [("9.2.0", "release"), ("10.20.30", "release"), ("9.2.0+git", "snapshot")]:
            with self.subTest(version):
                self.assertEqual(tree.channel_of(version), channel)
        for version in ["1.2", "9.2.0+git20261224.221502.5331cc6", "9.2.0~rc1", "v9.2.0", "9.2.0 ", ""]:
            with self.subTest(version), self.assertRaises(Failure) as refused:
                tree.channel_of(version)
            self.assertIn(f"VERSION is {version}: a release, X.Y.Z, or the tree between releases", str(refused.exception))

    def test_a_release_tree_must_be_tagged_and_listed(self):
        good = ("9.2.0", ["v9.2.0"], ("9.2.0", False), "9.2.0")
        self.assertIsNone(tree.release_refusal(*good))
        cases = [
            (["v9.1.0"], ("9.2.0", False), "9.2.0", "the commit is not tagged v9.2.0"),
            (["v9.2.0"], ("9.1.0", True), "9.2.0",
             "CHANGELOG.md's newest release is 9.1.0, with changes listed as unreleased"),
            (["v9.2.0"], ("9.2.0", True), "9.2.0", "with changes listed as unreleased"),
            (["v9.2.0"], (None, False), "9.2.0", "CHANGELOG.md's newest release is none"),
            (["v9.2.0"], ("9.2.0", False), "9.1.0+git", "debian/changelog's newest entry is 9.1.0+git"),
        ]
        for tags, changelog, debian, said in cases:
            with self.subTest(said):
                self.assertIn(said, tree.release_refusal("9.2.0", tags, changelog, debian))


@unittest.skipUnless(shutil.which("git"), "needs git")
class Tagged(unittest.TestCase):
    """A release is the commit its tag points at, and no commit after it."""

    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        os.makedirs(f"{self.top}/debian")
        with open(f"{self.top}/VERSION", "w") as file:
            file.write("9.2.0\n")
        with open(f"{self.top}/debian/changelog", "w") as file:
            file.write("stringa (9.2.0) unstable; urgency=medium\n\n  * Release.\n\n"
                       " -- A <a@localhost>  Fri, 01 Jan 2027 00:00:00 +0000\n")
        self.git("init", "-q")
        self.commit("Release 9.2.0")
        self.git("tag", "v9.2.0")

    def git(self, *words):
        subprocess.run(["git", "-C", self.top, "-c", "user.name=A", "-c", "user.email=a@localhost",
                        "-c", "commit.gpgsign=false", "-c", "tag.gpgsign=false", *words], check=True,
                       stdout=subprocess.DEVNULL)

    def commit(self, subject):
        self.git("add", "-A")
        self.git("commit", "-q", "--allow-empty", "-m", subject)

    def test_the_tagged_commit_is_the_release(self):
        self.assertEqual(tree.channel(self.top, ["9.2.0"]), "release")

    def test_a_commit_after_the_tag_is_not_the_release(self):
        self.commit("A change after the release, VERSION not yet moved on")
        with self.assertRaises(Failure, msg="expected a commit after the tag v9.2.0 refused as the release; it "
                               "was taken for the release") as refused:
            tree.channel(self.top, ["9.2.0"])
        self.assertIn("the commit is not tagged v9.2.0", str(refused.exception))


if __name__ == "__main__":
    unittest.main()
