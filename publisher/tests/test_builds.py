"""What a build may return: the regular files its .changes names, with the
checksums it gives them, and nothing else; and a kept build as recorded."""
import hashlib
import os
import tempfile
import unittest

from stringa_apt import builds, run


def changes_naming(files):
    """A .changes whose Checksums-Sha256 names files ({name: bytes})."""
    lines = [f" {hashlib.sha256(data).hexdigest()} {len(data)} {name}" for name, data in files.items()]
    return ("Format: 1.8\nSource: stringa\nChecksums-Sha256:\n" + "\n".join(lines) + "\n").encode()


class Returned(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        self.out, self.into = f"{self.top.name}/out", f"{self.top.name}/into"
        os.makedirs(self.out)
        os.makedirs(self.into)
        self.files = {"stringa_1_amd64.deb": b"a package", "stringa_1_amd64.buildinfo": b"its buildinfo"}
        for name, data in self.files.items():
            with open(f"{self.out}/{name}", "wb") as file:
                file.write(data)
        with open(f"{self.out}/stringa_1_amd64.changes", "wb") as file:
            file.write(changes_naming(self.files))
        with open(f"{self.top.name}/secret", "wb") as file:
            file.write(b"the state's key")

    def tearDown(self):
        self.top.cleanup()

    def take(self):
        return builds.take_named(self.out, self.into, "stringa_1_amd64.changes", "the build sid")

    def test_the_named_files_are_taken_with_their_checksums(self):
        taken = self.take()
        self.assertEqual(sorted(taken), sorted([*self.files, "stringa_1_amd64.changes"]))
        for name, data in self.files.items():
            with open(f"{self.into}/{name}", "rb") as file:
                self.assertEqual(file.read(), data)
            self.assertEqual(taken[name], hashlib.sha256(data).hexdigest())

    def test_a_named_file_that_is_not_a_regular_file_is_refused_and_not_followed(self):
        deb = f"{self.out}/stringa_1_amd64.deb"
        for kind, plant in [("is a link", lambda: os.symlink(f"{self.top.name}/secret", deb)),
                            ("is not a regular file", lambda: os.mkfifo(deb)),
                            ("is not a regular file", lambda: os.mkdir(deb))]:
            with self.subTest(kind=kind):
                for name in os.listdir(self.into):
                    os.remove(f"{self.into}/{name}")
                os.rmdir(deb) if os.path.isdir(deb) and not os.path.islink(deb) else os.remove(deb)
                plant()
                with self.assertRaisesRegex(run.Failure, f"the build sid: .*stringa_1_amd64.deb {kind}.* refused"):
                    self.take()
                self.assertFalse(os.path.exists(f"{self.into}/stringa_1_amd64.deb"))

    def test_a_checksum_that_differs_is_refused(self):
        with open(f"{self.out}/stringa_1_amd64.deb", "wb") as file:
            file.write(b"another package")
        with self.assertRaisesRegex(run.Failure, "stringa_1_amd64.deb's SHA256 is .*, not .* as its "
                                                 "stringa_1_amd64.changes says: refused"):
            self.take()

    def test_a_name_that_is_no_file_name_is_refused(self):
        for name in ("../secret", "sub/x.deb", ".hidden"):
            with self.subTest(name=name), open(f"{self.out}/stringa_1_amd64.changes", "wb") as file:
                file.write(changes_naming({name: b"x"}))
                file.flush()
                with self.assertRaisesRegex(run.Failure, "which is no file name of a build"):
                    self.take()

    def test_anything_the_changes_does_not_name_is_refused(self):
        taken = self.take()
        log = "stringa_1_amd64-2027-01-04T12:00:00Z.build"
        open(f"{self.out}/{log}", "w").close()
        os.symlink(log, f"{self.out}/stringa_1_amd64.build")
        builds.refuse_unnamed(self.out, [*taken, log], "stringa_1_amd64.changes", "the build sid")
        for planted, make in [("loot", lambda path: os.symlink(f"{self.top.name}/secret", path)),
                              ("other.build", lambda path: os.symlink(f"{self.top.name}/secret", path)),
                              ("extra.deb", lambda path: open(path, "w").close())]:
            with self.subTest(planted=planted):
                make(f"{self.out}/{planted}")
                with self.assertRaisesRegex(run.Failure, f"the build sid returned {planted}, which its "
                                                         "stringa_1_amd64.changes does not name"):
                    builds.refuse_unnamed(self.out, [*taken, log], "stringa_1_amd64.changes", "the build sid")
                os.remove(f"{self.out}/{planted}")


class Kept(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        self.builds = self.top.name
        os.makedirs(f"{self.builds}/sid")
        with open(f"{self.builds}/sid/stringa_1_amd64.deb", "wb") as file:
            file.write(b"a package")
        with open(f"{self.builds}/sid/done", "w") as file:
            file.write("1\n")
        builds.write_sums(f"{self.builds}/sid", builds.sums(f"{self.builds}/sid"))
        self.record = builds.judge_kept(self.builds, ["sid"], {}, set())

    def tearDown(self):
        self.top.cleanup()

    def test_a_kept_build_as_recorded_is_taken(self):
        self.assertEqual(builds.judge_kept(self.builds, ["sid"], self.record, set()), self.record)
        self.assertEqual(self.record["sid"]["done"], "1")

    def test_a_kept_build_that_differs_is_refused(self):
        for record, said in [(self.record, "this state recorded when it was built"), ({}, "its SHA256SUMS says")]:
            with self.subTest(said=said):
                with open(f"{self.builds}/sid/stringa_1_amd64.deb", "wb") as file:
                    file.write(b"planted by the builds folder's owner")
                with self.assertRaisesRegex(run.Failure, f"the build sid in .* is not what {said} "
                                                         r"\(stringa_1_amd64.deb differs\): it is not signed"):
                    builds.judge_kept(self.builds, ["sid"], record, set())

    def test_a_build_made_by_this_run_is_recorded_as_it_is(self):
        with open(f"{self.builds}/sid/stringa_1_amd64.deb", "wb") as file:
            file.write(b"built again")
        self.assertNotEqual(builds.judge_kept(self.builds, ["sid"], self.record, {"sid"}), self.record)


class LintianOwnFailure(unittest.TestCase):
    def test_a_package_lintian_could_not_read_is_said_to_be_its_own_failure(self):
        report = ["N: Using profile debian/main.",
                  "E: libstringa-dev: unpack-message-for-deb-data Cannot run md5sum --:"]
        note = builds.lintian_own_failure(report, 3 * 2**20)
        self.assertIn("lintian itself failed, not the build", note or "")
        self.assertIn("unpack-message-for-deb-data Cannot run md5sum --:", note)
        self.assertIn("3 MB free in TMPDIR", note)
        # A fault lintian found is the build's.
        self.assertIsNone(builds.lintian_own_failure(["E: stringa: undeclared-elf-prerequisites"], 0))


class Keyring(unittest.TestCase):
    def test_the_keyring_package_holds_its_keyring_and_documents_alone(self):
        folders = [("d", path) for path in ("./", "./usr/", "./usr/share/", "./usr/share/keyrings/", "./usr/share/doc/",
                                            "./usr/share/doc/stringa-archive-keyring/")]
        shipped = folders + [("-", path) for path in builds.KEYRING_FILES]
        self.assertIsNone(builds.keyring_refusal(shipped, ["./", "./control", "./md5sums"]))
        cases = [
            ([("-", "./etc/apt/trusted.gpg.d/stringa-archive-keyring.gpg")], [], "ships ./etc/apt/trusted.gpg.d/"),
            ([("l", "./usr/share/keyrings/other.gpg")], [], "ships ./usr/share/keyrings/other.gpg"),
            ([("d", "./etc/")], [], "ships ./etc/"),
            ([], ["./postinst"], "has the control member ./postinst"),
            ([], ["./conffiles"], "has the control member ./conffiles"),
        ]
        for extra, control, said in cases:
            with self.subTest(said=said):
                self.assertIn(said, builds.keyring_refusal(shipped + extra, ["./control", *control]))


class Configuration(unittest.TestCase):
    def test_sbuild_is_told_its_user_and_its_folder_quoted(self):
        config = builds.sbuild_config("/tmp/a'b")
        self.assertIn("$build_user = 'sbuild';", config)
        self.assertIn("$unshare_tmpdir_template = '/tmp/a\\'b/chroot.XXXXXXXXXX';", config)
        self.assertIn("$run_lintian = 0;", config)


if __name__ == "__main__":
    unittest.main()
