"""The state folder's generations: a new one a copy of the current, taken
at once, served once the folder has it; what a stopped run left."""
import os
import tempfile
import unittest

from stringa_apt.state import State


class Generations(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.state = State(folder.name)

    def test_a_generation_is_taken_then_served_and_shares_the_pool(self):
        first = self.state.begin()
        os.makedirs(f"{self.state.archive(first)}/exported/pool/main")
        with open(f"{self.state.archive(first)}/exported/pool/main/a.deb", "w") as file:
            file.write("a")
        os.makedirs(f"{self.state.archive(first)}/db")
        self.state.take(first)
        self.state.mark_served(first)
        second = self.state.begin()
        self.assertEqual((self.state.current(), self.state.pending()), (first, None))
        old, new = (f"{self.state.archive(name)}/exported/pool/main/a.deb" for name in (first, second))
        self.assertEqual(os.stat(old).st_ino, os.stat(new).st_ino)
        self.assertTrue(os.path.isdir(f"{self.state.archive(second)}/db"))
        self.state.take(second)
        self.assertEqual((self.state.current(), self.state.pending(), self.state.served()), (second, second, first))
        self.state.mark_served(second)
        self.assertEqual(os.listdir(self.state.generations), [second])

    def test_a_stopped_run_leaves_the_taken_generation_alone(self):
        first = self.state.begin()
        self.state.take(first)
        self.state.mark_served(first)
        untaken = self.state.begin()
        self.state.discard_unfinished()
        self.assertFalse(os.path.exists(self.state.archive(untaken)))
        self.assertEqual(self.state.current(), first)


if __name__ == "__main__":
    unittest.main()
