"""The signing keys: gpg's listing read, each key's expiry judged, and a
key command run again after a stop."""
import contextlib
import io
import os
import shutil
import tempfile
import unittest

from stringa_apt import keys, run

DAY = 86400
NOW = 1_800_000_000

LISTING = """\
sec:u:255:22:AAAA:1700000000:1900000000::u:::scESC:::+:::ed25519:::0:
fpr:::::::::1111111111111111111111111111111111111111:
grp:::::::::0000:
uid:u::::1700000000::HASH::stringa apt repository <s@example.org>::::::::::0:
ssb:u:255:18:BBBB:1700000000::::::e:::+:::cv25519::
fpr:::::::::2222222222222222222222222222222222222222:
sec:e:255:22:CCCC:1600000000:1650000000::u:::sc:::+:::ed25519:::0:
fpr:::::::::3333333333333333333333333333333333333333:
pub:u:255:22:DDDD:1700000000:::u:::scSC::::::ed25519:::0:
fpr:::::::::4444444444444444444444444444444444444444:
"""


class Keys(unittest.TestCase):
    def test_the_listing_gives_the_primary_keys(self):
        self.assertEqual(keys.parse(LISTING), [
            keys.Key("1" * 40, "u", 1900000000, True),
            keys.Key("3" * 40, "e", 1650000000, True),
            keys.Key("4" * 40, "u", None, False),
        ])

    def test_expiry(self):
        fingerprint = "F" * 40
        # (when it expires, its validity, what is said: refused, warned or nothing)
        cases = [
            (None, "u", None),
            (NOW + 400 * DAY, "u", None),
            (NOW + 60 * DAY, "u", None),
            (NOW + 60 * DAY - 1, "u", "warning: the key F* expires on 2027-03-16, in 59 days"),
            (NOW + 10 * DAY + 5, "u", "warning: the key F* expires on 2027-01-25, in 10 days"),
            (NOW + 1, "u", "in 0 days"),
            (NOW, "u", "refused: the key F* expired on 2027-01-15"),
            (NOW - DAY, "u", "refused: the key F* expired on 2027-01-14"),
            (NOW + 100 * DAY, "e", "refused: the key F* expired on"),
            (None, "r", "refused: the key F* is revoked: sign with another"),
        ]
        for expires, validity, said in cases:
            with self.subTest(expires=expires, validity=validity):
                refusal, warning = keys.judge(keys.Key(fingerprint, validity, expires, True), NOW)
                text = f"refused: {refusal}" if refusal else warning
                if said is None:
                    self.assertIsNone(text)
                    continue
                self.assertIsNotNone(text)
                self.assertIn(said.replace("F*", fingerprint), text)
                if refusal and "expired" in refusal:
                    self.assertIn(f"extend it with gpg --batch --quick-set-expire {fingerprint} 2y, then publish again", refusal)

    def test_the_advice_for_the_own_key_is_the_command_given(self):
        # The repository's own key: the command that extends it and
        # publishes, as given, and nothing to do after it.
        extend = "'/a place/archive/program/publisher/apt-repository' extend-key FFFF 2y /srv/stringa-apt"
        _, warning = keys.judge(keys.Key("F" * 40, "u", NOW + 10 * DAY, True), NOW, extend)
        self.assertIn(f"extend it with {extend}, which brings", warning)
        refusal, _ = keys.judge(keys.Key("F" * 40, "u", NOW - 1, True), NOW, extend)
        self.assertTrue(refusal.endswith(f"extend it with {extend}"), refusal)

@unittest.skipUnless(shutil.which("gpg") and shutil.which("gpg-agent"), "needs gpg and gpg-agent (gnupg)")
class Commands(unittest.TestCase):
    """Each in a gpg home of its own, in TMPDIR."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="k.")
        run.log_path = os.devnull
        keys.make_key(self.home, "A Maintainer <s@example.org>")
        self.first = keys.secret_keys(self.home)

    def tearDown(self):
        run.gpg_agent_stop(self.home)
        shutil.rmtree(self.home, ignore_errors=True)

    def change(self, mode, fingerprint, before):
        with contextlib.redirect_stdout(io.StringIO()):
            keys.change(mode, self.home, self.home, fingerprint, None, "m <s@example.org>",
                        lambda *words: " ".join(words), before)

    def test_add_key_run_again_after_a_stop_makes_no_other_key(self):
        self.change("add-key", None, self.first)
        two = keys.secret_keys(self.home)
        self.assertEqual(len(two), 2)
        # Run again, as after a kill once its key was made: the same two.
        self.change("add-key", None, self.first)
        self.assertEqual(sorted(keys.secret_keys(self.home)), sorted(two))
        # A new add-key, once the first has ended, makes a third.
        self.change("add-key", None, two)
        self.assertEqual(len(keys.secret_keys(self.home)), 3)

    def test_the_only_key_is_not_dropped(self):
        with self.assertRaisesRegex(run.Failure, f"{self.first[0]} is the repository's only key: add another first",
                                    msg="expected drop-key of the only key refused; it was dropped"):
            self.change("drop-key", self.first[0], self.first)
        self.assertEqual(keys.secret_keys(self.home), self.first)

    def test_drop_key_run_again_after_a_stop_is_done(self):
        self.change("add-key", None, self.first)
        before = keys.secret_keys(self.home)
        self.change("drop-key", self.first[0], before)
        self.change("drop-key", self.first[0], before)
        self.assertEqual(keys.secret_keys(self.home), [key for key in before if key != self.first[0]])



class Periods(unittest.TestCase):
    def test_a_period_gpg_takes_gives_its_end_and_one_that_brings_the_expiry_nearer_is_refused(self):
        for period, end in [("20d", NOW + 20 * DAY), ("3w", NOW + 21 * DAY), ("18m", NOW + 540 * DAY),
                            ("2y", NOW + 730 * DAY), ("10", NOW + 10 * DAY), ("0", keys.NEVER),
                            ("never", keys.NEVER), ("2030-01-31", 1896048000), ("seconds=60", None)]:
            with self.subTest(period):
                self.assertEqual(keys.period_end(period, NOW), end)
        key = keys.Key("F" * 40, "u", NOW + 700 * DAY, True)
        refusal = keys.refuse_shortening(key, "20d", NOW)
        self.assertIsNotNone(refusal, "expected a period that shortens the key refused")
        self.assertIn(f"extend-key {'F' * 40} 20d would bring its expiry nearer, from ", refusal,
                      "expected a period that shortens the key refused")
        for period in ("2y", "0", "seconds=60"):
            with self.subTest(period):
                self.assertIsNone(keys.refuse_shortening(key, period, NOW))
        self.assertIsNone(keys.refuse_shortening(keys.Key("F" * 40, "u", None, True), "20d", NOW))

if __name__ == "__main__":
    unittest.main()
