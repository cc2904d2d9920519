"""The command line: its commands, and the commands it prints for pasting;
the state, the builds folder and the served folder judged."""
import contextlib
import io
import os
import shlex
import tempfile
import unittest
from unittest import mock

from stringa_apt import cli, run, steps


class CommandLine(unittest.TestCase):
    def test_commands_and_their_refusals(self):
        fingerprint = "F" * 40
        cases = [
            (["refresh", "/srv/a"], "refresh", None),
            (["add-key", "/srv/a"], "add-key", None),
            (["extend-key", fingerprint, "2y", "/srv/a"], "extend-key", None),
            (["drop-key", fingerprint, "/srv/a"], "drop-key", None),
            (["publish", "--moved", "/srv/a"], "publish", None),
            (["remove-release", "buster", "--notice-days", "0", "/srv/a"], "remove-release", None),
            (["build", "--builds", "/b", "source", "sid"], "build", None),
            (["/srv/a"], None, "invalid choice: '/srv/a'"),
            ([], None, "the following arguments are required: COMMAND"),
            (["extend-key", fingerprint, "/srv/a"], None, "the following arguments are required: FOLDER"),
            (["refresh", "--add-key", "/srv/a"], None, "unrecognized arguments: --add-key"),
            (["add-key", "--key", "K", "/srv/a"], None, "unrecognized arguments: --key"),
            (["refresh", "--suites", "sid", "/srv/a"], None, "unrecognized arguments: --suites"),
            (["drop-key", "/srv/a"], None, "the following arguments are required: FOLDER"),
            (["remove-release", "buster", "--notice-days", "ten", "/srv/a"], None,
             "argument --notice-days: 'ten' is not a number of days"),
            (["build", "source"], None, "the following arguments are required: --builds"),
            (["build", "--builds", "/b"], None, "the following arguments are required: BUILD"),
            (["publish", ""], None, "FOLDER is empty"),
            (["publish", "--url", "https://stringa.example.org/apt/", "/srv/a"], "publish", None),
            (["publish", "--url", "ftp://stringa.example.org/apt", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["publish", "--url", "https://stringa.example.org/a pt", "/srv/a"], None, "is not an http:// or https://"),
            (["publish", "--url", "https://stringa.example.org/a'pt", "/srv/a"], None, "is not an http:// or https://"),
            (["publish", "--url", 'https://stringa.example.org/"', "/srv/a"], None, "is not an http:// or https://"),
            (["publish", "--url", "https://", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["publish", "--url", "https://stringa.example.org/apt/$(touch${IFS}/tmp/PWNED)&x=`id`", "/srv/a"], None,
             "is not an http:// or https:// URL of the characters"),
            (["publish", "--url", "https://stringa.example.org/apt;id", "/srv/a"], None, "is not an http:// or https://"),
            (["refresh", "--url", "http://[2001:db8::1]:8080/apt", "/srv/a"], "refresh", None),
        ]
        for argv, command, refusal in cases:
            with self.subTest(argv=argv):
                if command:
                    options = cli.parse(argv)
                    self.assertEqual(options.command, command)
                    self.assertEqual(getattr(options, "moved", False), "--moved" in argv)
                    continue
                error = io.StringIO()
                with self.assertRaises(SystemExit) as caught, contextlib.redirect_stderr(error):
                    cli.parse(argv)
                self.assertEqual(caught.exception.code, 2, "expected a usage error's status, 2")
                self.assertIn(refusal, error.getvalue())
                self.assertIn("usage: publisher/apt-repository", error.getvalue())

    def test_each_command_has_its_help(self):
        for name, _, _ in cli.COMMANDS:
            with self.subTest(name), self.assertRaises(SystemExit) as caught, \
                    contextlib.redirect_stdout(io.StringIO()) as said:
                cli.parse([name, "--help"])
            self.assertEqual(caught.exception.code, 0)
            self.assertIn(f"usage: publisher/apt-repository {name} ", said.getvalue())

    def test_the_url_is_kept_without_its_last_slash(self):
        self.assertEqual(cli.parse(["publish", "--url", "https://stringa.example.org/apt/", "/srv/a"]).url,
                         "https://stringa.example.org/apt")

    def test_a_printed_command_is_quoted_and_names_a_state_not_the_default(self):
        with mock.patch.dict(os.environ, {"XDG_STATE_HOME": "/var/lib/st ate"}):
            default = steps.default_state("/srv/stringa-apt")
            line = steps.command_line(f"{default}/archive/program/publisher/apt-repository", default,
                                      "/srv/stringa-apt", "refresh")
            self.assertEqual(line, f"'{default}/archive/program/publisher/apt-repository' refresh /srv/stringa-apt")
            line = steps.command_line("/p/apt-repository", "/elsewhere", "/srv/stringa-apt", "extend-key", "F", "2y")
            self.assertEqual(line, "/p/apt-repository extend-key F 2y --state /elsewhere /srv/stringa-apt")
            # (The line parses as the command it says.)
            options = cli.parse(shlex.split(line)[1:])
            self.assertEqual((options.command, options.fingerprint, options.period, options.state),
                             ("extend-key", "F", "2y", "/elsewhere"))


class States(unittest.TestCase):
    """The state, the builds folder and the served folder, judged before
    anything is made, on folders of a temporary tree."""

    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        os.chmod(self.top.name, 0o755)

    def tearDown(self):
        self.top.cleanup()

    def options(self, *words):
        return cli.parse(["publish", *words, f"{self.top.name}/srv/stringa-apt"])

    def test_the_builds_folder_is_the_state_s_own_and_locked(self):
        state, builds, locks = steps.check_state(self.options("--state", f"{self.top.name}/state"), False)
        self.assertEqual(builds, f"{state}/builds")
        with self.assertRaisesRegex(run.Failure, "another run builds into .*/builds"):
            steps.lock_folder(builds, f"another run builds into {builds}")
        for lock in locks:
            lock.close()

    def test_a_state_inside_or_beside_the_served_folder_is_refused(self):
        for state, said in ((f"{self.top.name}/srv/stringa-apt/state", "is inside"),
                            (f"{self.top.name}/srv/state", "is beside")):
            with self.subTest(said=said), self.assertRaisesRegex(
                    run.Failure, f"the state folder {state} {said}",
                    msg=f"expected the state {state}, which {said} the served folder, refused; it was taken"):
                steps.check_state(self.options("--state", state), False)
        self.assertFalse(os.path.exists(f"{self.top.name}/srv"))

    def test_each_refusal_of_the_folders_before_anything_changes(self):
        top = self.top.name
        os.makedirs(f"{top}/a-file-parent")
        open(f"{top}/a-file-parent/file", "w").close()
        os.makedirs(f"{top}/foreign")
        open(f"{top}/foreign/index.html", "w").close()
        os.makedirs(f"{top}/other/dists")
        open(f"{top}/other/stringa-archive-keyring.gpg", "w").close()
        os.makedirs(f"{top}/owned/state")
        with open(f"{top}/owned/state/folder", "w") as file:
            file.write(f"{top}/elsewhere\n")
        cases = [
            (["publish", "--state", f"{top}/states/s1", f"{top}/a-file-parent/file"], False, "is not a folder"),
            (["publish", "--state", f"{top}/states/s2", f"{top}/foreign"], False, "is not a stringa apt repository"),
            (["publish", "--state", f"{top}/states/s3", f"{top}/other"], False, "was published from another state folder"),
            (["refresh", "--state", f"{top}/states/s4", f"{top}/srv/new"], True, "has not been published from"),
            (["publish", "--state", f"{top}/owned/state", f"{top}/srv/new"], False,
             f"is {top}/elsewhere's, not {top}/srv/new's: publish into {top}/elsewhere, or, where the state was "
             "restored"),
        ]
        for argv, published_first, said in cases:
            with self.subTest(said), self.assertRaises(run.Failure) as refused:
                steps.check_state(cli.parse(argv), published_first)
            self.assertIn(said, str(refused.exception))
        # (Nothing made for a refused run.)
        for state in ("s1", "s2", "s3", "s4"):
            self.assertFalse(os.path.exists(f"{top}/states/{state}"), state)
        # --moved takes a restored state for another folder.
        state, _, locks = steps.check_state(cli.parse(["publish", "--moved", "--state", f"{top}/owned/state",
                                                       f"{top}/srv/new"]), False)
        self.assertEqual(state, f"{top}/owned/state")
        # A second run while the first holds the lock.
        with self.assertRaisesRegex(run.Failure, "another publication into .* is running"):
            steps.check_state(cli.parse(["publish", "--moved", "--state", state, f"{top}/srv/new"]), False)
        for lock in locks:
            lock.close()

    def test_the_builds_own_folder_is_found_again_and_what_a_killed_run_left_removed(self):
        top = self.top.name
        with mock.patch.object(tempfile, "tempdir", f"{top}/tmp"), contextlib.redirect_stdout(io.StringIO()) as said:
            os.makedirs(f"{top}/tmp")
            with steps.Work() as work:
                work.open_for(f"{top}/builds")
                first = work.open
                # What a run killed during its builds leaves: a chroot's copy.
                os.makedirs(f"{first}/sid/chroot.abc/usr/bin")
            self.assertFalse(os.path.exists(first), "expected the builds' folder removed at the run's end")
            os.makedirs(f"{first}/sid/chroot.abc/usr/bin")
            with steps.Work() as work:
                work.open_for(f"{top}/builds")
                self.assertEqual(work.open, first, "expected the next run to find the folder of the same builds")
                self.assertEqual(os.listdir(work.open), [], "expected what the killed run left removed first")
                self.assertEqual(oct(os.stat(work.open).st_mode & 0o777), "0o755")
            self.assertIn(f"removing what a run that stopped left in {first}", said.getvalue())
            # A link in its place, or a folder another user can write, is
            # refused, and left as it is.
            os.symlink(f"{top}/elsewhere", first)
            with steps.Work() as work, self.assertRaisesRegex(run.Failure, "is a link"):
                work.open_for(f"{top}/builds")
            self.assertTrue(os.path.islink(first))
            os.remove(first)
            os.mkdir(first)
            os.chmod(first, 0o777)
            with steps.Work() as work, self.assertRaisesRegex(run.Failure, "writable by other users"):
                work.open_for(f"{top}/builds")
            self.assertTrue(os.path.isdir(first))


if __name__ == "__main__":
    unittest.main()
