"""The plan of a publication's builds, before any runs: which builds each
release needs and with what options, a rebuild's changelog entry, the
builds' shares of the processors, which packages each release's suites
take, and what a failure says; the builds stopped by a signal."""
import contextlib
import errno
import io
import os
import shutil
import signal
import tempfile
import time
import unittest
from unittest import mock

from debian.changelog import Changelog

from stringa_apt import archive, builds, run, steps
from stringa_apt.tables import Release

BOOKWORM = Release("bookworm", "-", "12", "~deb12", False, "--fail-on error", "Debian 12 (bookworm)")
TRIXIE = Release("trixie", "-", "13", "~deb13", True, "--fail-on error", "Debian 13 (trixie)")
SID = Release("sid", "unstable", "-", "", False, "--fail-on error", "Debian unstable (sid)", arch_all=True)
RELEASES = [BOOKWORM, TRIXIE, SID]
VERSION = "1.2.0+git20270104.120000.0123abc"
MAINTAINER = "A Maintainer <a@localhost>"


class ReleaseBuilds(unittest.TestCase):
    def setUp(self):
        self.builds = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.builds)

    def plan(self, names, channel="snapshot"):
        return {build.name: build for build in builds.release_builds(
            self.builds, names, RELEASES, TRIXIE, SID, VERSION, channel, MAINTAINER, 1_800_000_000)}

    def test_each_release_its_options_the_newest_the_architecture_independent_packages(self):
        planned = self.plan(["source", "bookworm", "trixie", "trixie-arm64", "sid"])
        self.assertEqual(sorted(planned), ["bookworm", "sid", "trixie", "trixie-arm64"])
        sid, bookworm, arm64 = planned["sid"], planned["bookworm"], planned["trixie-arm64"]
        # unstable's build is the source's own: no rebuild entry.
        self.assertEqual(sid.options, ["--dist=unstable", "--arch-any", "--arch-all"])
        self.assertIn("--no-arch-all", bookworm.options)
        self.assertTrue(any(option.startswith("--binNMU-changelog=") for option in bookworm.options))
        self.assertEqual(arm64.host, "arm64")
        self.assertIn("--host=arm64", arm64.options)
        self.assertIn("--no-arch-all", arm64.options)
        for build in planned.values():
            self.assertEqual(build.dsc, f"{self.builds}/source/stringa_{VERSION}.dsc")
            self.assertEqual(build.done, VERSION)

    def test_a_build_done_for_the_version_is_kept(self):
        self.enterContext(contextlib.redirect_stdout(io.StringIO()))
        os.makedirs(f"{self.builds}/bookworm")
        with open(f"{self.builds}/bookworm/done", "w") as file:
            file.write(f"{VERSION}\n")
        os.makedirs(f"{self.builds}/trixie")
        with open(f"{self.builds}/trixie/done", "w") as file:
            file.write("0.9.0\n")
        self.assertEqual(sorted(self.plan(["bookworm", "trixie"])), ["trixie"])

    def test_a_rebuild_s_entry_names_the_release_and_is_dated_a_second_after_the_source(self):
        entry = Changelog(builds.rebuild_entry(VERSION, BOOKWORM, "bookworm", f"snapshot {VERSION}", MAINTAINER,
                                               1_800_000_001))
        self.assertEqual(str(entry.version), f"{VERSION}~deb12")
        self.assertEqual(entry.distributions, "bookworm")
        self.assertIn(f"Rebuild of the snapshot {VERSION} for Debian 12 (bookworm).", "\n".join(entry[0].changes()))
        self.assertEqual(entry.date, "Fri, 15 Jan 2027 08:00:01 +0000")
        self.assertIn("binary-only=yes", str(entry))


class Names(unittest.TestCase):
    """The suites and builds a command names, judged against the tables."""

    def setUp(self):
        self.tree = object.__new__(steps.Tree)
        self.tree.releases, self.tree.newest, self.tree.cross_release = RELEASES, SID, TRIXIE
        self.tree.by_codename = {release.codename: release for release in RELEASES}
        self.tree.cross = ["arm64", "i386"]

    def test_a_publication_builds_what_its_suites_need(self):
        self.assertEqual(self.tree.builds_for(self.tree.suites(None)),
                         ["source", "bookworm", "trixie", "sid", "trixie-arm64", "trixie-i386"])
        # The newest release's build carries the architecture-independent
        # packages, whatever the suites.
        self.assertEqual(self.tree.builds_for(self.tree.suites("bookworm")), ["source", "bookworm", "sid"])

    def test_suites_and_builds_not_in_the_tables_are_refused(self):
        with self.assertRaisesRegex(steps.UsageError, "--suites names no release: give one or more of bookworm "):
            self.tree.suites("  ")
        with self.assertRaisesRegex(run.Failure, r"no release jessie in tables/releases \(bookworm trixie sid\)"):
            self.tree.suites("bookworm jessie")
        self.tree.check_builds(["source", "sid", "trixie-i386"])
        for name, said in [("trixie-mips", "trixie-mips: mips is not one of the Debian architectures of tables/targets"),
                           ("jessie", "no build jessie \\(source, a release of tables/releases, or trixie-ARCH\\)"),
                           ("bookworm-arm64", "no build bookworm-arm64")]:
            with self.subTest(name), self.assertRaisesRegex(run.Failure, said):
                self.tree.check_builds([name])


class Shares(unittest.TestCase):
    def test_never_more_builds_than_processors_nor_more_jobs_in_all(self):
        for count, processors, expected in [(9, 15, (9, 1)), (3, 15, (3, 5)), (9, 2, (2, 1)), (1, 2, (1, 2)),
                                            (0, 4, (1, 4)), (1, 1, (1, 1))]:
            with self.subTest(builds=count, processors=processors):
                side_by_side, jobs = builds.shares(count, processors)
                self.assertEqual((side_by_side, jobs), expected)
                self.assertLessEqual(side_by_side * jobs, max(processors, 1))


class DebsFor(unittest.TestCase):
    def test_a_release_takes_its_own_its_cross_builds_but_those_left_out_and_the_newest_s_all(self):
        top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, top)
        files = ["bookworm/stringa_1~deb12_amd64.deb", "bookworm/libstringa-dev_1~deb12_all.deb",
                 "trixie/stringa_1~deb13_amd64.deb", "trixie-arm64/stringa_1~deb13_arm64.deb",
                 "trixie-s390x/stringa_1~deb13_s390x.deb", "trixie-s390x/left-out",
                 "sid/stringa_1_amd64.deb", "sid/libstringa-dev_1_all.deb", "sid/stringa-dbgsym_1_amd64.deb"]
        for name in files:
            os.makedirs(os.path.dirname(f"{top}/{name}"), exist_ok=True)
            open(f"{top}/{name}", "w").close()
        taken = lambda codename: [os.path.relpath(deb, top) for deb in archive.debs_for(top, codename, "sid")]
        self.assertEqual(taken("trixie"), ["sid/libstringa-dev_1_all.deb", "trixie-arm64/stringa_1~deb13_arm64.deb",
                                           "trixie/stringa_1~deb13_amd64.deb"])
        self.assertEqual(taken("bookworm"), ["bookworm/stringa_1~deb12_amd64.deb", "sid/libstringa-dev_1_all.deb"])
        self.assertEqual(taken("sid"), ["sid/libstringa-dev_1_all.deb", "sid/stringa-dbgsym_1_amd64.deb",
                                        "sid/stringa_1_amd64.deb"])


class FailureText(unittest.TestCase):
    def test_a_failure_names_its_cause_and_its_file(self):
        cases = [
            (OSError(errno.ENOSPC, "No space left on device", "/var/lib/state/log"),
             "no space left on the device of /var/lib/state/log"),
            (OSError(errno.ENOSPC, "No space left on device"), "no space left on the device of the state folder"),
            (PermissionError(errno.EACCES, "Permission denied", "/srv/a"), "Permission denied: /srv/a"),
            (shutil.Error([("/a/pool/x.deb", "/b/pool/x.deb", "[Errno 28] No space left on device")]),
             "no space left on the device, copying /a/pool/x.deb"),
            (shutil.Error([("/a/x", "/b/x", "[Errno 13] Permission denied")]), "copying /a/x: [Errno 13] Permission denied"),
            (run.Failure("a refusal"), "a refusal"),
            (KeyError(), "KeyError"),
        ]
        for error, said in cases:
            with self.subTest(said):
                self.assertEqual(run.failure_text(error), said)


class Stop(BaseException):
    """The test's signal to stop, as the command's is."""


class RunBuilds(unittest.TestCase):
    """Builds side by side, as the publisher runs them, each a program of
    the test's (sleep) in place of sbuild."""

    def setUp(self):
        self.top = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.top)
        self.addCleanup(run._stopping.clear)
        self.enterContext(contextlib.redirect_stdout(io.StringIO()))
        self.said = self.enterContext(contextlib.redirect_stderr(io.StringIO()))
        # (As on a machine of four processors, whatever this one has.)
        self.enterContext(mock.patch.object(builds.os, "sched_getaffinity", lambda _: {0, 1, 2, 3}))

    def todo(self, make, count=2):
        return [builds.Build(f"b{number}", SID, "x.dsc", [], VERSION, make=make) for number in range(count)]

    def test_a_build_that_raises_ends_in_the_publisher_s_words(self):
        def make(*_):
            raise PermissionError(errno.EACCES, "Permission denied", f"{self.top}/b0/job.log")

        with self.assertRaisesRegex(run.Failure, "a build failed; nothing was published, and /srv/a is as it was"):
            builds.run_builds("/p", self.top, {}, self.todo(make, 1), MAINTAINER, "/srv/a")
        self.assertIn(f"failed: the build b0: Permission denied: {self.top}/b0/job.log", self.said.getvalue())

    def test_a_signal_to_stop_ends_every_build_at_once(self):
        def make(*_):
            return run._run(["sh", "-c", 'echo $$ >>"$0"; exec sleep 20', f"{self.top}/pids"],
                            log=f"{self.top}/log").returncode == 0

        def stop(*_):
            raise Stop()

        before = signal.signal(signal.SIGALRM, stop)
        self.addCleanup(signal.signal, signal.SIGALRM, before)
        signal.setitimer(signal.ITIMER_REAL, 1)
        started = time.monotonic()
        with self.assertRaises(Stop):
            builds.run_builds("/p", self.top, {}, self.todo(make), MAINTAINER, None)
        took = time.monotonic() - started
        self.assertLess(took, 10, "expected the builds stopped within seconds of the signal")
        with open(f"{self.top}/pids") as file:
            pids = [int(line) for line in file]
        self.assertEqual(len(pids), 2, "expected both builds running when the signal came")
        for pid in pids:
            with self.assertRaises(ProcessLookupError, msg=f"expected the build's process {pid} ended"):
                os.kill(pid, 0)


if __name__ == "__main__":
    unittest.main()
