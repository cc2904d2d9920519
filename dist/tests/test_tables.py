"""The publisher's reader of ci/'s tables: the rows, and each rule a row
can break, named by file and line."""
import os
import tempfile
import unittest

from stringa_apt import tables
from stringa_apt.run import Failure

RELEASES = """\
# codename alias number suffix cross lintian
bookworm    -         12      ~deb12  -      --fail-on error,warning
trixie      -         13      ~deb13  yes    --fail-on error,warning,info --suppress-tags newer-standards-version
sid         unstable  -       -       -      --fail-on error,warning
"""


class Tables(unittest.TestCase):
    def tree(self, releases):
        top = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(top))
        os.mkdir(f"{top}/ci")
        with open(f"{top}/ci/releases", "w") as file:
            file.write(releases)
        return top

    def test_releases_in_order_with_their_names_and_suites(self):
        releases = tables.releases(self.tree(RELEASES))
        self.assertEqual([r.codename for r in releases], ["bookworm", "trixie", "sid"])
        bookworm, trixie, sid = releases
        self.assertEqual((bookworm.suite, bookworm.named, bookworm.suffix), ("bookworm", "Debian 12 (bookworm)", "~deb12"))
        self.assertEqual((sid.suite, sid.named, sid.suffix), ("unstable", "Debian unstable (sid)", ""))
        self.assertTrue(trixie.cross)
        self.assertFalse(sid.cross)
        # The last column is the rest of the line, spaces and all.
        self.assertEqual(trixie.lintian, "--fail-on error,warning,info --suppress-tags newer-standards-version")

    def test_a_broken_row_is_refused_naming_its_line(self):
        cases = {
            "a row twice": (RELEASES + "trixie  -  13  ~deb13  -  --fail-on error\n",
                            "ci/releases:5: a second row for trixie (the first is line 3)"),
            "indented": (RELEASES.replace("sid ", " sid"), "ci/releases:4: a row must start at the first character"),
            "a column short": (RELEASES.replace("~deb12  -      --fail-on error,warning", "~deb12"),
                               "ci/releases:2: expected 6 columns, found 4"),
            "two cross releases": (RELEASES.replace("~deb12  -  ", "~deb12  yes"),
                                   "more than one release cross-builds"),
            "empty": ("# nothing\n", "ci/releases: empty"),
        }
        for name, (text, said) in cases.items():
            with self.subTest(name), self.assertRaises(Failure) as refused:
                tables.releases(self.tree(text))
            self.assertIn(said, str(refused.exception), name)


if __name__ == "__main__":
    unittest.main()
