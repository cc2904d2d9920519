"""The command line: its modes, and the commands it prints for pasting."""
import os
import tempfile
import unittest
from unittest import mock

from stringa_apt import cli, run


class CommandLine(unittest.TestCase):
    def test_modes_and_their_refusals(self):
        cases = [
            (["--refresh", "/srv/a"], "refresh", None),
            (["--add-key", "/srv/a"], "add-key", None),
            (["--extend-key", "F" * 40, "2y", "/srv/a"], "extend-key", None),
            (["--drop-key", "F" * 40, "/srv/a"], "drop-key", None),
            (["--moved", "/srv/a"], "publish", None),
            (["--extend-key", "F" * 40], None, "--extend-key needs a FINGERPRINT and a PERIOD"),
            (["--refresh", "--add-key", "/srv/a"], None, "--refresh and --add-key do not go together"),
            (["--add-key", "--key", "K", "/srv/a"], None, "changes the repository's own key"),
            (["--refresh", "--suites", "sid", "/srv/a"], None, "--suites is for a publication"),
            (["--drop-key", "/srv/a"], None, None),
            (["--url", "https://stringa.example.org/apt/", "/srv/a"], "publish", None),
            (["--url", "ftp://stringa.example.org/apt", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", "https://stringa.example.org/a pt", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", "https://stringa.example.org/a'pt", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", 'https://stringa.example.org/"', "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", "https://", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", "https://stringa.example.org/apt/$(touch${IFS}/tmp/PWNED)&x=`id`", "/srv/a"], None,
             "is not an http:// or https:// URL of the characters"),
            (["--url", "https://stringa.example.org/apt;id", "/srv/a"], None, "is not an http:// or https:// URL"),
            (["--url", "http://[2001:db8::1]:8080/apt", "/srv/a"], "publish", None),
        ]
        for argv, mode, refusal in cases:
            with self.subTest(argv=argv):
                if mode:
                    options = cli.parse(argv)
                    self.assertEqual(options.mode, mode)
                    self.assertEqual(options.moved, "--moved" in argv)
                    continue
                with self.assertRaises(cli.UsageError) as caught:
                    cli.parse(argv)
                if refusal:
                    self.assertIn(refusal, str(caught.exception))

    def test_the_url_is_kept_without_its_last_slash(self):
        self.assertEqual(cli.parse(["--url", "https://stringa.example.org/apt/", "/srv/a"]).url,
                         "https://stringa.example.org/apt")

    def test_a_printed_command_is_quoted_and_names_a_state_not_the_default(self):
        with mock.patch.dict(os.environ, {"XDG_STATE_HOME": "/var/lib/st ate"}):
            default = cli.default_state("/srv/stringa-apt")
            line = cli.command_line(f"{default}/archive/program/apt-repository", default, "/srv/stringa-apt",
                                    "--refresh")
            self.assertEqual(line, f"'{default}/archive/program/apt-repository' --refresh /srv/stringa-apt")
            line = cli.command_line("/p/apt-repository", "/elsewhere", "/srv/stringa-apt", "--extend-key", "F", "2y")
            self.assertEqual(line, "/p/apt-repository --extend-key F 2y --state /elsewhere /srv/stringa-apt")


class States(unittest.TestCase):
    """The state, the builds folder and the served folder, judged before
    anything is made, on folders of a temporary tree."""

    def setUp(self):
        self.top = tempfile.TemporaryDirectory()
        os.chmod(self.top.name, 0o755)

    def tearDown(self):
        self.top.cleanup()

    def options(self, *words):
        return cli.parse([*words, f"{self.top.name}/srv/stringa-apt"])

    def test_the_builds_folder_is_the_state_s_own_and_locked(self):
        state, builds, locks = cli.check_state(self.options("--state", f"{self.top.name}/state"))
        self.assertEqual(builds, f"{state}/builds")
        with self.assertRaisesRegex(run.Failure, "another run builds into .*/builds"):
            cli.lock_folder(builds, f"another run builds into {builds}")
        for lock in locks:
            lock.close()

    def test_a_state_inside_or_beside_the_served_folder_is_refused(self):
        for state, said in ((f"{self.top.name}/srv/stringa-apt/state", "is inside"),
                            (f"{self.top.name}/srv/state", "is beside")):
            with self.subTest(said=said), self.assertRaisesRegex(
                    run.Failure, f"the state folder {state} {said}",
                    msg=f"expected the state {state}, which {said} the served folder, refused; it was taken"):
                cli.check_state(self.options("--state", state))
        self.assertFalse(os.path.exists(f"{self.top.name}/srv"))


if __name__ == "__main__":
    unittest.main()
