"""A tree's channel: the version's format, and a release tree that is not
its release."""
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


if __name__ == "__main__":
    unittest.main()
