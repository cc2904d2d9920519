"""How a tool's failure is named: its first error, not the summary after."""
import tempfile
import unittest

from stringa_apt import run


class Failures(unittest.TestCase):
    def test_the_last_command_first_error_is_what_a_failure_says(self):
        cases = [
            ("$ reprepro list a\nall well\n$ reprepro list b\nError: packages database contains unused 'x'.\n"
             "This usually means...\nThere have been errors!\n", "Error: packages database contains unused 'x'."),
            ("$ rsync a b\nrsync: [receiver] write failed: No space left on device (28)\n",
             "rsync: [receiver] write failed: No space left on device (28)"),
            ("$ reprepro list a\nBDB0210 db/packages.db: metadata page checksum error\n"
             "db_open(db/packages.db)[22]: Invalid argument\nThere have been errors!\n",
             "db_open(db/packages.db)[22]: Invalid argument"),
            ("$ gpg --list-keys\n", "(it said nothing)"),
        ]
        for text, said in cases:
            with self.subTest(said=said), tempfile.NamedTemporaryFile("w") as log:
                log.write(text)
                log.flush()
                self.assertEqual(run.last_line(log.name), said)


if __name__ == "__main__":
    unittest.main()
