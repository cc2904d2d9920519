"""The publisher's view of the project's tables, through their one reader,
tables/table: the rows, and each rule a row can break, named by file and line."""
import os
import shutil
import tempfile
import unittest

from stringa_apt import tables
from stringa_apt.run import Failure

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RELEASES = """\
# codename alias number suffix roles lintian
bookworm    -         12      ~deb12  installed,readme          --fail-on error,warning
trixie      -         13      ~deb13  stable,cross,installed    --fail-on error,warning,info --suppress-tags newer-standards-version
sid         unstable  -       -       arch-all,installed        --fail-on error,warning
"""


class Tables(unittest.TestCase):
    def tree(self, releases, version="2.0.0+git"):
        top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, top)
        os.mkdir(f"{top}/tables")
        shutil.copy(f"{TOP}/tables/table", f"{top}/tables/table")
        shutil.copy(f"{TOP}/tables/targets", f"{top}/tables/targets")
        with open(f"{top}/VERSION", "w") as file:
            file.write(version + "\n")
        with open(f"{top}/tables/releases", "w") as file:
            file.write(releases)
        return top

    def test_releases_in_order_with_their_names_suites_and_roles(self):
        releases = tables.releases(self.tree(RELEASES))
        self.assertEqual([r.codename for r in releases], ["bookworm", "trixie", "sid"])
        bookworm, trixie, sid = releases
        self.assertEqual((bookworm.suite, bookworm.named, bookworm.suffix), ("bookworm", "Debian 12 (bookworm)", "~deb12"))
        self.assertEqual((sid.suite, sid.named, sid.suffix), ("unstable", "Debian unstable (sid)", ""))
        self.assertEqual([(r.cross, r.arch_all) for r in releases], [(False, False), (True, False), (False, True)])
        # The last column is the rest of the line, spaces and all.
        self.assertEqual(trixie.lintian, "--fail-on error,warning,info --suppress-tags newer-standards-version")

    def test_a_broken_table_is_refused_naming_its_line_and_rule(self):
        duke = "duke        testing   15      ~deb15  -                 --fail-on error\n"
        cases = {
            "a row twice": (RELEASES + "trixie  -  13  ~deb13  -  --fail-on error\n",
                            "tables/releases:5: a second row for trixie (the first is line 3)"),
            "indented": (RELEASES.replace("sid ", " sid"), "tables/releases:4: a row must start at the first character"),
            "a column short": (RELEASES.replace("~deb12  installed,readme          --fail-on error,warning", "~deb12"),
                               "tables/releases:2: expected 6 columns, found 4"),
            "a row after unstable": (RELEASES + duke, "tables/releases:5: duke: a row after unstable (sid, line 4)"),
            "suffixes out of order": (RELEASES.replace("~deb13", "~deb11"),
                                      "tables/releases:3: trixie's builds sort before bookworm's (line 2)"),
            "two stable releases": (RELEASES.replace("installed,readme ", "stable,installed "),
                                    "two releases say stable, bookworm (line 2) and trixie (line 3)"),
            "no arch-all": (RELEASES.replace("arch-all,installed", "installed         "),
                            "tables/releases: no release says arch-all"),
            "an unknown role": (RELEASES.replace("installed,readme", "installed,reedme"),
                                "tables/releases:2: bookworm: no role reedme"),
            "empty": ("# nothing\n", "tables/releases: empty"),
        }
        for name, (text, said) in cases.items():
            with self.subTest(name), self.assertRaises(Failure) as refused:
                tables.releases(self.tree(text))
            self.assertIn(said, str(refused.exception), name)

    def test_the_order_is_judged_for_a_release_as_for_a_snapshot(self):
        for version in ("2.0.0", "2.0.0+git"):
            with self.subTest(version):
                self.assertEqual(len(tables.releases(self.tree(RELEASES, version))), 3)
                with self.assertRaises(Failure) as refused:
                    tables.releases(self.tree(RELEASES.replace("~deb13", "~deb11"), version))
                self.assertIn("2.0.0~deb11 is not later than 2.0.0~deb12", str(refused.exception))

    def test_an_alias_names_one_release(self):
        text = RELEASES.replace("bookworm    -       ", "bookworm    unstable")
        with self.assertRaises(Failure) as refused:
            tables.releases(self.tree(text))
        self.assertIn("tables/releases:4: sid: the alias unstable is line 2's already", str(refused.exception))

    def test_cross_architectures_from_the_targets(self):
        self.assertIn("arm64", tables.cross_architectures(self.tree(RELEASES)))
        self.assertNotIn("amd64", tables.cross_architectures(self.tree(RELEASES)))


if __name__ == "__main__":
    unittest.main()
