"""The archive: reprepro's configuration of the suites, and the by-hash
step on a Release as reprepro exports it."""
import gzip
import os
import tarfile
import tempfile
import unittest
from unittest import mock

from debian.deb822 import Deb822

from stringa_apt import archive
from stringa_apt.tables import Release

BOOKWORM = Release("bookworm", "-", "12", "~deb12", False, "", "Debian 12 (bookworm)")
TRIXIE = Release("trixie", "-", "13", "~deb13", True, "", "Debian 13 (trixie)")
SID = Release("sid", "unstable", "-", "", False, "", "Debian unstable (sid)")

EXPORTED = """\
Origin: stringa
Label: stringa
Suite: unstable-snapshot
Codename: sid-snapshot
Date: Sun, 03 Jan 2027 11:00:58 UTC
Valid-Until: Sun, 10 Jan 2027 11:00:58 UTC
Architectures: amd64
Components: main
Description: stringa snapshots for Debian unstable (sid)
NotAutomatic: yes
ButAutomaticUpgrades: yes
MD5Sum:
 0b09a8d64bdbe12a6ae3cdf533deba78 2645 main/binary-amd64/Packages
 3f3d2e3b8e1b1bfa9d4e2c7c2d6f8a11 1232 main/binary-amd64/Packages.gz
SHA1:
 1111111111111111111111111111111111111111 2645 main/binary-amd64/Packages
 2222222222222222222222222222222222222222 1232 main/binary-amd64/Packages.gz
SHA256:
 438b871241074c9e77fa1f2cb8370a470a440f94855a5c80bb0b2bd45191f571 2645 main/binary-amd64/Packages
 49368b7830c6f7bb2c643dfa7f774a75b303b0a587b844bac1c56953a45ffafe 1232 main/binary-amd64/Packages.gz
 4d0ff2923c77735ca406203d1c9dba396c184f396f2aece900d94626d58ccb72 190 main/source/Sources
"""


def suites(text):
    return {paragraph["Codename"]: paragraph for paragraph in Deb822.iter_paragraphs(text)}


class Configuration(unittest.TestCase):
    def test_each_release_has_both_channels_and_their_debug_suites(self):
        configured = suites(archive.distributions([BOOKWORM, TRIXIE, SID], TRIXIE, ["arm64", "i386"], None, ""))
        # Each channel's suite, its debug suite, and the slots of the
        # archive suites of both.
        self.assertEqual(list(configured), [
            f"{codename}{channel}{suite}" for codename in ("bookworm", "trixie", "sid")
            for channel in ("", "-snapshot")
            for suite in ("", "-debug", *(f"{debug}-archive-{slot}" for debug in ("", "-debug")
                                          for slot in range(1, archive.KEPT + 1)))])
        self.assertEqual(configured["trixie-snapshot-archive-2"]["Architectures"], "source amd64 arm64 i386")
        self.assertEqual(configured["trixie-snapshot-debug-archive-2"]["Architectures"], "amd64 arm64 i386")
        for codename in ("trixie-snapshot-archive-2", "trixie-snapshot-archive", "trixie-archive", "trixie-debug"):
            self.assertEqual(archive.release_of(codename), "trixie", codename)
        # (codename, Suite, Architectures, NotAutomatic)
        expected = [
            ("bookworm", "bookworm", "source amd64", None),
            ("bookworm-debug", "bookworm-debug", "amd64", None),
            ("trixie", "trixie", "source amd64 arm64 i386", None),
            ("trixie-snapshot-debug", "trixie-snapshot-debug", "amd64 arm64 i386", "yes"),
            ("sid", "unstable", "source amd64", None),
            ("sid-snapshot", "unstable-snapshot", "source amd64", "yes"),
            ("sid-snapshot-debug", "unstable-snapshot-debug", "amd64", "yes"),
        ]
        for codename, suite, architectures, not_automatic in expected:
            with self.subTest(codename):
                stanza = configured[codename]
                self.assertEqual((stanza["Suite"], stanza["Architectures"], stanza.get("NotAutomatic")),
                                 (suite, architectures, not_automatic))
                self.assertEqual(stanza.get("ButAutomaticUpgrades"), not_automatic)
                self.assertEqual((stanza["Origin"], stanza["Label"], stanza["ValidFor"]), ("stringa", "stringa", "7d"))
                # Each index in xz too, as Debian's archive serves it.
                self.assertEqual(stanza["DebIndices"], "Packages Release . .gz .xz",
                                 "expected each suite's Packages in xz too")
                self.assertEqual(stanza.get("DscIndices"), None if codename.endswith("-debug") else
                                 "Sources Release .gz .xz", "expected each suite's Sources in xz too")
        self.assertEqual(configured["trixie-debug"]["Description"], "stringa releases for Debian 13 (trixie), debug symbols")

    def test_a_release_dropped_from_the_table_keeps_its_suites_until_removed(self):
        before = archive.distributions([BOOKWORM, TRIXIE, SID], TRIXIE, [], None, "")
        kept = suites(archive.distributions([TRIXIE, SID], TRIXIE, [], before, ""))
        self.assertIn("bookworm-snapshot", kept)
        self.assertEqual(str(kept["bookworm-snapshot"]), str(suites(before)["bookworm-snapshot"]))
        self.assertEqual(len(kept), 3 * 2 * (2 + 2 * archive.KEPT))
        removed = suites(archive.distributions([TRIXIE, SID], TRIXIE, [], before, "bookworm"))
        self.assertEqual(sorted(removed), sorted(c for c in kept if not c.startswith("bookworm")))


class ByHash(unittest.TestCase):
    def test_every_sha256_index_is_linked_by_its_sum(self):
        self.assertEqual(archive.by_hash_links(EXPORTED), [
            ("main/binary-amd64/Packages",
             "main/binary-amd64/by-hash/SHA256/438b871241074c9e77fa1f2cb8370a470a440f94855a5c80bb0b2bd45191f571"),
            ("main/binary-amd64/Packages.gz",
             "main/binary-amd64/by-hash/SHA256/49368b7830c6f7bb2c643dfa7f774a75b303b0a587b844bac1c56953a45ffafe"),
            ("main/source/Sources",
             "main/source/by-hash/SHA256/4d0ff2923c77735ca406203d1c9dba396c184f396f2aece900d94626d58ccb72"),
        ])

    def test_the_release_says_acquire_by_hash_before_its_sums(self):
        said = archive.with_acquire_by_hash(EXPORTED)
        lines = said.splitlines()
        self.assertEqual(lines.count("Acquire-By-Hash: yes"), 1)
        self.assertEqual(lines.index("Acquire-By-Hash: yes") + 1, lines.index("MD5Sum:"))
        # The rest as it was, byte for byte.
        self.assertEqual(said.replace("Acquire-By-Hash: yes\n", ""), EXPORTED)
        # Once only, however often the step runs.
        self.assertEqual(archive.with_acquire_by_hash(said), said)

    def test_the_release_names_the_changelogs_by_an_absolute_url_once_given(self):
        self.assertNotIn("Changelogs:", archive.with_acquire_by_hash(EXPORTED))
        said = archive.with_acquire_by_hash(EXPORTED, "https://stringa.example.org/apt")
        lines = said.splitlines()
        self.assertEqual(lines[lines.index("MD5Sum:") - 1],
                         "Changelogs: https://stringa.example.org/apt/pool/@CHANGEPATH@_changelog")
        self.assertEqual(archive.with_acquire_by_hash(said, "https://stringa.example.org/apt"), said)

    def test_each_pooled_source_package_has_its_changelog_beside_it(self):
        with tempfile.TemporaryDirectory() as exported:
            pool = f"{exported}/pool/main/s/stringa"
            os.makedirs(f"{exported}/source/stringa/debian")
            os.makedirs(pool)
            with open(f"{exported}/source/stringa/debian/changelog", "w") as file:
                file.write("stringa (1.2.0) unstable; urgency=medium\n")
            with tarfile.open(f"{pool}/stringa_1.2.0.tar.xz", "w:xz") as tarball:
                tarball.add(f"{exported}/source/stringa", "stringa")
            with open(f"{pool}/stringa_1.2.0.dsc", "w") as file:
                file.write("Source: stringa\nVersion: 1.2.0\nFiles:\n 0 1 stringa_1.2.0.tar.xz\n")
            with open(f"{pool}/stringa_0.9.0_changelog", "w") as file:
                file.write("of a version no longer pooled")
            archive.changelogs(exported)
            self.assertEqual(sorted(os.listdir(pool)), ["stringa_1.2.0.dsc", "stringa_1.2.0.tar.xz",
                                                        "stringa_1.2.0_changelog"])
            with open(f"{pool}/stringa_1.2.0_changelog") as file:
                self.assertEqual(file.read(), "stringa (1.2.0) unstable; urgency=medium\n")


class Plans(unittest.TestCase):
    """A publication's changes to a suite, judged against what it holds
    (reprepro's listing, here given), before any is made."""

    OLD, NEW = "1.0+git1", "1.0+git2"

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.archive = self.folder.name

    def held(self, holdings):
        return mock.patch.object(archive, "held", side_effect=lambda _, suite: holdings.get(suite, []))

    def files(self, version, archs=("amd64", "arm64")):
        made = []
        for name, control in [("stringa.dsc", {"Package": "stringa", "Architecture": "source"})] + \
                [(f"stringa_{arch}.deb", {"Package": "stringa", "Architecture": arch}) for arch in archs] + \
                [(f"stringa-dbgsym_{arch}.deb", {"Package": "stringa-dbgsym", "Architecture": arch}) for arch in archs] + \
                [("libstringa-dev_all.deb", {"Package": "libstringa-dev", "Architecture": "all"})]:
            path = f"{self.archive}/{version}-{name}"
            with open(path, "w") as file:
                file.write(version)
            made.append((path, dict(control, Version=version)))
        return made

    def holdings(self, version, archs=("amd64", "arm64")):
        suite = [archive.Entry("stringa", "source", version, "stringa")]
        suite += [archive.Entry("stringa", arch, version, "stringa") for arch in archs]
        suite += [archive.Entry("libstringa-dev", arch, version, "stringa") for arch in archs]
        debug = [archive.Entry("stringa-dbgsym", arch, version, "stringa") for arch in archs]
        return {"s": suite, "s-debug": debug}

    def test_a_newer_version_replaces_the_held_one_in_place(self):
        plan = archive.Plan("/srv/a")
        with self.held(self.holdings(self.OLD)), mock.patch.object(archive, "indices_of", return_value=["amd64", "arm64"]):
            archive.plan(self.archive, plan, "s", self.files(self.NEW), True)
        self.assertEqual(sorted(target for target, _ in plan.includes), ["s"] * 4 + ["s-debug"] * 2)
        self.assertEqual((plan.removals, plan.kept), ([], []))

    def test_an_architecture_left_out_keeps_its_previous_build_and_the_rest_goes(self):
        plan = archive.Plan("/srv/a")
        holdings = self.holdings(self.OLD, ("amd64", "arm64", "i386"))
        with self.held(holdings), mock.patch.object(archive, "indices_of", return_value=["amd64", "arm64", "i386"]):
            archive.plan(self.archive, plan, "s", self.files(self.NEW, ("amd64",)), True, {"arm64": "libc6_arm64.deb"})
        self.assertEqual(sorted(plan.removals), [("s", "i386", "stringa"), ("s-debug", "i386", "stringa-dbgsym")])
        self.assertEqual(plan.kept, [f"s arm64: kept stringa {self.OLD}, the mirror lacks libc6_arm64.deb",
                                     f"s-debug arm64: kept stringa-dbgsym {self.OLD}, the mirror lacks libc6_arm64.deb"])

    def test_the_same_version_is_left_as_held_and_an_older_one_refused(self):
        plan = archive.Plan("/srv/a")
        with self.held(self.holdings(self.NEW)), mock.patch.object(archive, "indices_of", return_value=["amd64", "arm64"]):
            archive.plan(self.archive, plan, "s", self.files(self.NEW), True)
            self.assertEqual((plan.includes, plan.removals), ([], []))
            with self.assertRaises(archive.run.Failure) as refused:
                archive.plan(self.archive, plan, "s", self.files(self.OLD), True)
        self.assertIn(f"s holds stringa {self.NEW}, newer than {self.OLD}: a suite does not go back", str(refused.exception))

    def test_the_current_version_and_its_debug_symbols_move_to_the_archive_suites_slot_by_slot(self):
        plan = archive.Plan("/srv/a")
        configuration = "Codename: s\n\nCodename: s-archive-1\n\nCodename: s-debug\n\nCodename: s-debug-archive-1\n"
        with self.held(self.holdings(self.OLD)), mock.patch.object(archive, "indices_of", return_value=["amd64", "arm64"]), \
                mock.patch.object(archive, "existing_configuration", return_value=configuration):
            archive.plan(self.archive, plan, "s", self.files(self.NEW), True)
        self.assertEqual(plan.shifts, [("s", "stringa"), ("s-debug", "stringa")],
                         "expected the debug symbols of the version moved to go with it")
        older = self.holdings("1.0+git0")
        holding = {**self.holdings(self.OLD), "s-archive-1": older["s"], "s-debug-archive-1": older["s-debug"]}
        calls = []
        with self.held(holding), mock.patch.object(archive.run, "reprepro", side_effect=lambda *a: calls.append(a[1:])), \
                mock.patch.object(archive.run, "failpoint"):
            archive.apply(self.archive, plan)
        self.assertEqual(calls[:4], [("copysrc", "s-archive-2", "s-archive-1", "stringa"),
                                     ("copysrc", "s-archive-1", "s", "stringa"),
                                     ("copysrc", "s-debug-archive-2", "s-debug-archive-1", "stringa"),
                                     ("copysrc", "s-debug-archive-1", "s-debug", "stringa")])

    def test_an_archive_suite_serves_its_slots_together(self):
        with tempfile.TemporaryDirectory() as exported:
            for suite, text in (("s", "Origin: stringa\nLabel: stringa\nSuite: u\nCodename: s\n"
                                      "Description: stringa snapshots\n"),
                                ("s-archive-1", "Architectures: source amd64\n"), ("s-archive-2", "")):
                os.makedirs(f"{exported}/dists/{suite}/main/binary-amd64")
                with open(f"{exported}/dists/{suite}/Release", "w") as file:
                    file.write(text)
            for slot, version in ((1, "2"), (2, "1")):
                with open(f"{exported}/dists/s-archive-{slot}/main/binary-amd64/Packages", "w") as file:
                    file.write(f"Package: stringa\nVersion: {version}\n\n")
                os.makedirs(f"{exported}/dists/s-archive-{slot}/main/source")
                with gzip.open(f"{exported}/dists/s-archive-{slot}/main/source/Sources.gz", "wt") as file:
                    file.write(f"Package: stringa\nVersion: {version}\n")
            with mock.patch.object(archive.run, "ftparchive_release") as release:
                archive.merge_archives(exported)
            with open(f"{exported}/dists/s-archive/main/binary-amd64/Packages") as file:
                self.assertEqual(file.read(), "Package: stringa\nVersion: 2\n\nPackage: stringa\nVersion: 1\n")
            self.assertTrue(os.path.isfile(f"{exported}/dists/s-archive/main/binary-amd64/Packages.gz"))
            with open(f"{exported}/dists/s-archive/main/source/Sources") as file:
                self.assertEqual(file.read(), "Package: stringa\nVersion: 2\n\nPackage: stringa\nVersion: 1\n")
            folder, fields = release.call_args.args
            self.assertEqual(folder, f"{exported}/dists/s-archive")
            self.assertEqual((fields["Suite"], fields["Codename"], fields["NotAutomatic"], fields["Architectures"]),
                             ("u-archive", "s-archive", "yes", "amd64"))
            # Debian's name for the suite reaches its archive suite too.
            self.assertTrue(os.path.islink(f"{exported}/dists/u-archive"),
                            "expected dists/u-archive, Debian's name for the suite's archive suite, a link")
            self.assertEqual(os.readlink(f"{exported}/dists/u-archive"), "s-archive")
            # Slots that hold nothing give an empty index, which apt reads.
            for slot in (1, 2):
                os.remove(f"{exported}/dists/s-archive-{slot}/main/binary-amd64/Packages")
                open(f"{exported}/dists/s-archive-{slot}/main/binary-amd64/Packages", "w").close()
            with mock.patch.object(archive.run, "ftparchive_release"):
                archive.merge_archives(exported)
            self.assertEqual(os.path.getsize(f"{exported}/dists/s-archive/main/binary-amd64/Packages"), 0)
            self.assertEqual(sorted(os.path.basename(path.rstrip("/")) for path in archive.suites(exported)), ["s", "s-archive"])

    def test_a_build_that_differs_from_the_pooled_file_gives_way_to_it(self):
        files = self.files(self.NEW)
        deb = files[1][0]
        pooled = f"{self.archive}/exported/pool/main/s/stringa/{os.path.basename(deb)}"
        os.makedirs(os.path.dirname(pooled))
        with open(pooled, "w") as file:
            file.write("what users have")
        plan = archive.Plan("/srv/a")
        with self.held(self.holdings(self.OLD)), mock.patch.object(archive, "indices_of", return_value=["amd64", "arm64"]):
            archive.plan(self.archive, plan, "s", files, True)
        self.assertIn(("s", pooled), plan.includes)
        self.assertNotIn(("s", deb), plan.includes)
        [warning] = plan.warnings
        self.assertIn(f"the build {deb} differs from /srv/a/pool/main/s/stringa/{os.path.basename(deb)}", warning)
        self.assertIn("the build is not reproducible", warning)


if __name__ == "__main__":
    unittest.main()
