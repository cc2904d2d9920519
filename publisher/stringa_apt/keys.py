"""The signing keys: gpg's listing of them, their expiry, the repository's
own key, the keyring the repository publishes, and the signatures."""
import calendar
from dataclasses import dataclass
import os
import re
import time

from . import run
from .run import fail, say

# A key that expires within this many days is warned of.
WARN_DAYS = 60
DAY = 86400
# A period that sets no expiry.
NEVER = "never"


@dataclass(frozen=True)
class Key:
    fingerprint: str
    validity: str  # gpg's: e expired, r revoked, ...
    expires: int | None  # seconds since 1970, or None for never
    secret: bool


def parse(listing):
    """The primary keys of gpg's --with-colons --fixed-list-mode listing."""
    keys, primary = [], None
    for line in listing.splitlines():
        fields = line.split(":")
        if fields[0] in ("sec", "pub"):
            primary = fields
        elif fields[0] == "fpr" and primary is not None:
            expires = primary[6]
            keys.append(Key(fields[9], primary[1], int(expires) if expires else None, primary[0] == "sec"))
            primary = None
        elif fields[0] in ("ssb", "sub"):
            primary = None
    return keys


def day(seconds):
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))


def judge(key, now, extend=None):
    """(the refusal, the warning) for signing with key at now; each None
    where there is none. Each names the command that extends the key:
    extend, which does and publishes, for the repository's own; gpg's, in
    the caller's gpg home, for a key --key names."""
    then = "" if extend else ", then publish again"
    extend = extend or f"gpg --batch --quick-set-expire {key.fingerprint} 2y"
    if key.expires is not None:
        if key.validity == "e" or key.expires <= now:
            return f"the key {key.fingerprint} expired on {day(key.expires)}: extend it with {extend}{then}", None
        if key.expires - now < WARN_DAYS * DAY:
            return None, (f"warning: the key {key.fingerprint} expires on {day(key.expires)}, in "
                          f"{(key.expires - now) // DAY} days: extend it with {extend}{then}, which brings the "
                          "new date to users in stringa-archive-keyring")
    if key.validity == "r":
        return f"the key {key.fingerprint} is revoked: sign with another", None
    return None, None


def secret_keys(home):
    """The fingerprints of the secret keys in the gpg home."""
    done = run.gpg("--with-colons", "--fixed-list-mode", "--list-secret-keys", home=home, check=False)
    return [key.fingerprint for key in parse(done.stdout.decode()) if key.secret] if done.returncode == 0 else []


def revoked(home):
    """The fingerprints of the revoked keys in the gpg home."""
    done = run.gpg("--with-colons", "--fixed-list-mode", "--list-keys", home=home, check=False)
    return [key.fingerprint for key in parse(done.stdout.decode()) if key.validity == "r"] if done.returncode == 0 else []


def make_key(home, maintainer):
    """A key of the repository's own (ed25519, for two years), with no
    passphrase, named for the maintainer's address (maintainer: debian/
    control's Name <address>)."""
    address = maintainer.rsplit("<", 1)[1].rstrip(">")
    # (--yes: a second key of the same name, for a rotation.)
    run.gpg("--quiet", "--yes", "--passphrase", "", "--quick-generate-key", f"stringa apt repository <{address}>",
            "ed25519", "sign", "2y", home=home)


def signing_key(name, home, shown_home):
    """The key name names, with its secret, in the gpg home; refused unless
    it is one key."""
    done = run.gpg("--with-colons", "--fixed-list-mode", "--list-secret-keys", "--", name, home=home, check=False)
    keys = [key for key in parse(done.stdout.decode()) if key.secret] if done.returncode == 0 else []
    if not keys:
        fail(f"no secret key {name} in gpg's keyring ({shown_home}): name a key whose secret is there")
    if len(keys) > 1:
        fail(f"{name} names more than one key: give its fingerprint")
    return keys[0]


def keyring(fingerprints, home):
    """The public keys alone, minimal: the keyring the repository publishes."""
    return run.gpg("--export", "--export-options", "export-minimal", *fingerprints, home=home).stdout


def expiry(fingerprint, home):
    """When the key expires (seconds since 1970), or None."""
    listing = run.gpg("--with-colons", "--fixed-list-mode", "--list-keys", fingerprint, home=home).stdout.decode()
    keys = parse(listing)
    return keys[0].expires if keys else None


def newest_signature(fingerprints, home):
    """The time of the keys' newest signature: a key's making, or its new
    expiry."""
    listing = run.gpg("--with-colons", "--fixed-list-mode", "--list-sigs", *fingerprints, home=home).stdout.decode()
    return max(int(fields[5]) for fields in (line.split(":") for line in listing.splitlines()) if fields[0] == "sig")


def sign(release, fingerprints, home):
    """The Release file release signed by every key, inline (InRelease) and
    detached (Release.gpg), beside it."""
    folder = os.path.dirname(release)
    signers = [option for fingerprint in fingerprints for option in ("--local-user", f"{fingerprint}!")]
    for name in ("InRelease", "Release.gpg"):
        if os.path.exists(f"{folder}/{name}"):
            os.remove(f"{folder}/{name}")
    run.gpg("--quiet", "--yes", "--digest-algo", "SHA512", *signers, "--clearsign", "-o", f"{folder}/InRelease",
            release, home=home)
    run.gpg("--quiet", "--yes", "--digest-algo", "SHA512", *signers, "--armor", "--detach-sign", "-o",
            f"{folder}/Release.gpg", release, home=home)


def period_end(period, now):
    """When a key given period by gpg's --quick-set-expire expires, from
    now: for a number of days, weeks, months or years (gpg's months are 30
    days, its years 365) or a date (YYYY-MM-DD, at its start, UTC); NEVER
    for 0 or never; None where period is in another of gpg's forms."""
    period = period.strip().lower()
    if period in ("0", "never", "none"):
        return NEVER
    number = re.fullmatch(r"([0-9]+)([dwmy]?)", period)
    if number:
        days = int(number.group(1)) * {"": 1, "d": 1, "w": 7, "m": 30, "y": 365}[number.group(2)]
        return now + days * DAY
    if re.fullmatch(r"[0-9]{4}-[0-9]{2}-[0-9]{2}", period):
        return calendar.timegm(time.strptime(period, "%Y-%m-%d"))
    return None


def refuse_shortening(key, period, now):
    """The refusal of extend-key where period brings the key's expiry
    nearer, or None."""
    end = period_end(period, now)
    if key.expires is None or end is None or end is NEVER or end >= key.expires:
        return None
    return (f"extend-key {key.fingerprint} {period} would bring its expiry nearer, from {day(key.expires)} to "
            f"{day(end)}: give a period that reaches past {day(key.expires)} (2y, for two years from now)")


def change(mode, home, shown, fingerprint, period, maintainer, command, before):
    """The key command mode (add-key, extend-key, drop-key) done in the
    state's gpg home, before the run that publishes its keys; command, the
    line that runs another (its words); before, the secret keys the home
    held when the command first ran: a run that stopped part-way has done
    what it did (a key added, a key dropped), and is not done again."""
    held = secret_keys(home)
    if mode == "add-key":
        added = [key for key in held if key not in before]
        if not added:
            make_key(home, maintainer)
            run.failpoint("key")
            added = [key for key in secret_keys(home) if key not in before]
        say(f"added the key {added[0]} beside {' '.join(before)}: every key signs from now on; once users have the "
            f"new stringa-archive-keyring (a week of daily updates), drop the old one with: "
            f"{' or '.join(command('drop-key', old) for old in before)}")
        return
    if mode == "drop-key" and fingerprint in before and fingerprint not in held:
        say(f"dropped the key {fingerprint}: {' '.join(held)} signs alone")
        return
    key = signing_key(fingerprint, home, shown)
    if mode == "extend-key":
        done = run.gpg("--quick-set-expire", key.fingerprint, period, home=home, check=False)
        if done.returncode != 0:
            fail(f"gpg did not extend {key.fingerprint} by {period}: give the period as gpg takes it (2y, 18m, "
                 "or a date, 2029-01-31)")
        until = expiry(key.fingerprint, home)
        say(f"extended the key {key.fingerprint} until {day(until) if until else 'it is revoked'}")
        return
    if held == [key.fingerprint]:
        fail(f"{key.fingerprint} is the repository's only key: add another first (add-key), and drop this one "
             "once users have the keyring package that holds both")
    if key.validity == "r":
        # Its public half stays, revoked, in the keyring users get.
        run.gpg("--yes", "--delete-secret-keys", f"{key.fingerprint}!", home=home)
        say(f"dropped the revoked key {key.fingerprint}: {' '.join(k for k in held if k != key.fingerprint)} signs "
            "alone, and stringa-archive-keyring carries its revocation")
        return
    run.gpg("--yes", "--delete-secret-and-public-key", f"{key.fingerprint}!", home=home)
    say(f"dropped the key {key.fingerprint}: {' '.join(k for k in held if k != key.fingerprint)} signs alone")
