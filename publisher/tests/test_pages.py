"""The folder's pages: every suite as its Release says, the sources lines
with the URL or its placeholder, the keys, the frozen releases."""
import os
import shlex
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
            for codename, kind in (("bookworm", "release"), ("bookworm-snapshot", "snapshot"),
                                   ("trixie", "release"), ("trixie-snapshot", "snapshot")):
                os.makedirs(f"{exported}/dists/{codename}/main/binary-amd64")
                with open(f"{exported}/dists/{codename}/Release", "w") as file:
                    file.write(RELEASE.format(codename=codename, kind=kind))
                with open(f"{exported}/dists/{codename}/main/binary-amd64/Packages", "w") as file:
                    file.write("Package: stringa\nVersion: 1.2.0~deb12\n" if codename == "bookworm" else "")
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
                    # trixie's release suite holds nothing yet: the
                    # sources name its snapshots, and say why.
                    self.assertIn("  Suites: trixie-snapshot\n", text)
                    self.assertIn("No release is published yet", text)
            with open(f"{exported}/dists/trixie/main/binary-amd64/Packages", "w") as file:
                file.write("Package: stringa\nVersion: 1.2.0\n")
            text = pages.text(exported, None, [], {})
            self.assertIn("  Suites: trixie\n", text)
            self.assertNotIn("No release is published yet", text)
            page = pages.page(pages.text(exported, None, [], {}))
            self.assertIn("  fingerprints=" + "F" * 40 + "\n", pages.text(exported, None, [("F" * 40, None)], {}))
            self.assertIn("<pre>", page)
            self.assertNotIn("<script", page)


class KeyLines(unittest.TestCase):
    def test_each_value_is_one_word_for_the_shell_and_the_key_goes_where_the_sources_look(self):
        for url in ("https://stringa.example.org/apt", None, "http://[2001:db8::1]:8080/a%20b"):
            with self.subTest(url=url):
                lines = pages.key_lines(url, ["A" * 40, "B" * 40])
                fetch = next(line for line in lines if line.startswith("curl "))
                self.assertEqual(shlex.split(fetch)[2], f"{url or pages.NO_URL}/stringa-archive-keyring.gpg")
                self.assertIn(f"fingerprints='{'A' * 40} {'B' * 40}'", lines)
                installed = next(line for line in lines if " install -m 0644 " in line)
                signed_by = next(line for line in pages.sources(url, "trixie") if line.startswith("Signed-By: "))
                self.assertIn(signed_by.split(": ", 1)[1], shlex.split(installed.replace("||", "")))


if __name__ == "__main__":
    unittest.main()
