"""The folder's pages: every suite as its Release says, the sources lines
with the URL or its placeholder, the keys, the frozen releases."""
import os
import tempfile
import unittest

from stringa_apt import pages

RELEASE = """\
Origin: stringa
Codename: {codename}
Date: Sun, 03 Jan 2027 11:00:58 UTC
Valid-Until: Sun, 10 Jan 2027 11:00:58 UTC
Description: stringa {kind}s for Debian 12 (bookworm)
"""


class Pages(unittest.TestCase):
    def test_each_suite_the_sources_lines_the_keys_and_the_frozen_releases(self):
        with tempfile.TemporaryDirectory() as exported:
            for codename, kind in (("bookworm", "release"), ("bookworm-snapshot", "snapshot")):
                os.makedirs(f"{exported}/dists/{codename}/main/binary-amd64")
                with open(f"{exported}/dists/{codename}/Release", "w") as file:
                    file.write(RELEASE.format(codename=codename, kind=kind))
                with open(f"{exported}/dists/{codename}/main/binary-amd64/Packages", "w") as file:
                    file.write("Package: stringa\nVersion: 1.2.0~deb12\n" if kind == "release" else "")
            os.symlink("bookworm", f"{exported}/dists/stable")
            for url, shown in ((None, pages.NO_URL), ("https://stringa.example.org/apt", "https://stringa.example.org/apt")):
                with self.subTest(url=url):
                    text = pages.text(exported, url, [("F" * 40, 1_800_000_000)], {"buster": "2027-02-02"})
                    self.assertIn("  bookworm: stringa releases for Debian 12 (bookworm); signed Sun, 03 Jan 2027 "
                                  "11:00:58 UTC, valid until Sun, 10 Jan 2027 11:00:58 UTC\n    stringa 1.2.0~deb12",
                                  text)
                    self.assertIn("  bookworm-snapshot: stringa snapshots", text)
                    self.assertNotIn("stable:", text)
                    self.assertIn(f"  URIs: {shown}\n", text)
                    self.assertIn(f"  {'F' * 40}, expires 2027-01-15", text)
                    self.assertIn("  buster: may be removed from 2027-02-02", text)
                    self.assertNotIn(exported, text)
            page = pages.page(pages.text(exported, None, [], {}))
            self.assertIn("<pre>", page)
            self.assertNotIn("<script", page)


if __name__ == "__main__":
    unittest.main()
