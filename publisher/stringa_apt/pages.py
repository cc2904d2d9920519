"""The folder's own pages, at its top: index.html (static, no script) and
README.txt, which say the same: the suites of each channel with what they
hold and when they were signed, the sources lines to add, the key's
fingerprint, and the next expiry of the key and of the Releases. They name
nothing of the maintainer's machine."""
import glob
import html
import os
import shlex

from debian.deb822 import Packages, Release

from .keys import day
from .archive import SLOT

# The placeholder for the folder's URL, until --url gives it.
NO_URL = "URL-NOT-SET (the maintainer has not given the folder's URL)"


def suite_rows(exported):
    """Each suite's (codename, description, date, valid until, what it
    holds of stringa), from its Release and indices; Debian's names for
    them (links) aside."""
    rows = []
    for top in sorted(glob.glob(f"{exported}/dists/*/")):
        if os.path.islink(top.rstrip("/")) or SLOT.search(top.rstrip("/")):
            continue
        with open(f"{top}Release") as file:
            release = Release(file)
        held = set()
        for index in glob.glob(f"{top}main/binary-*/Packages"):
            with open(index) as file:
                for paragraph in Packages.iter_paragraphs(file, use_apt_pkg=False):
                    if paragraph["Package"] in ("stringa", "libstringa-dev", "stringa-dbgsym"):
                        held.add(f"{paragraph['Package']} {paragraph['Version']}")
        rows.append((release["Codename"], release.get("Description", ""), release["Date"], release["Valid-Until"],
                     sorted(held)))
    return rows


def text(exported, url, keys, frozen):
    """README.txt: keys, (fingerprint, expiry or None) each; frozen, each
    frozen release's codename with the first day it may be removed."""
    rows = suite_rows(exported)
    lines = ["stringa's apt repository", "", "Suites, each signed and valid until the date shown (each is re-signed "
             "before then):"]
    for title, test in (("Releases", lambda c: not c.endswith(("-snapshot", "-debug", "-archive"))),
                        ("Snapshots of every commit between releases", lambda c: c.endswith("-snapshot")),
                        ("Earlier versions, installed only when asked for by version", lambda c: c.endswith("-archive")),
                        ("Debug symbols", lambda c: c.endswith("-debug"))):
        lines += ["", f"{title}:"]
        for codename, description, date, until, held in rows:
            if test(codename):
                lines.append(f"  {codename}: {description}; signed {date}, valid until {until}")
                lines += [f"    {package}" for package in held]
        if not any(test(row[0]) for row in rows):
            lines.append("  (none)")
    if frozen:
        lines += ["", "Releases that left the project's table, still served and signed, frozen:"]
        lines += [f"  {codename}: may be removed from {removal}; move to a later release" for codename, removal
                  in sorted(frozen.items())]
    lines += ["", "To install from it (here for Debian 13, trixie), as root, with the fingerprints below (check "
              "them against the ones the project's README and release notes publish):", ""]
    lines += [f"  {line}" for line in key_lines(url, [fingerprint for fingerprint, _ in keys])]
    # The release suite until it holds a release, the snapshots.
    released = any(codename == "trixie" and held for codename, _, _, _, held in rows)
    suite = "trixie" if released else "trixie-snapshot"
    lines += ["", "and this in /etc/apt/sources.list.d/stringa.sources (then apt update; apt install "
              "stringa-archive-keyring, and name /usr/share/keyrings/stringa-archive-keyring.gpg there instead):", ""]
    lines += [f"  {line}" for line in sources(url, suite)]
    if not released:
        lines += ["", "(No release is published yet: trixie-snapshot takes the snapshots; Suites: trixie takes "
                  "the releases once one is.)"]
    lines += ["", "The key, stringa-archive-keyring.gpg at the top of this folder:"]
    for fingerprint, expires in keys:
        lines.append(f"  {fingerprint}{f', expires {day(expires)}' if expires else ''}")
    lines += [""]
    return "\n".join(lines)


def key_lines(url, fingerprints):
    """The shell lines that install the folder's key where it holds the keys
    fingerprints alone, each value quoted for the shell."""
    return ["install -d -m 0755 /etc/apt/keyrings",
            f"fingerprints={shlex.quote(' '.join(fingerprints))}",
            "key=$(mktemp)",
            f"curl -fsSL {shlex.quote(f'{url or NO_URL}/stringa-archive-keyring.gpg')} -o \"$key\" &&",
            "  [ \"$(gpg --show-keys --with-colons \"$key\" | awk -F: '$1 == \"pub\" { p = 1 } p && $1 == \"fpr\" "
            "{ print $10; p = 0 }' | paste -s -d ' ')\" = \"$fingerprints\" ] &&",
            "  install -m 0644 \"$key\" /etc/apt/keyrings/stringa-archive-keyring.gpg ||",
            "  echo \"not the repository's keys alone: not installed\"",
            "rm -f \"$key\""]


def sources(url, suite):
    return ["Types: deb deb-src", f"URIs: {url or NO_URL}", f"Suites: {suite}", "Components: main",
            "Signed-By: /etc/apt/keyrings/stringa-archive-keyring.gpg"]


def page(readme):
    """index.html: README.txt's text, as a page."""
    body = readme.split("\n", 2)[2]
    return "\n".join(["<!DOCTYPE html>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
                      "<title>stringa's apt repository</title>",
                      "<style>body { font-family: sans-serif; max-width: 60em; margin: 2em auto; } pre { white-space: pre-wrap; }</style>",
                      "</head>", "<body>", "<h1>stringa's apt repository</h1>",
                      f"<pre>{html.escape(body)}</pre>", "</body>", "</html>", ""])


def write(exported, url, keys, frozen):
    readme = text(exported, url, keys, frozen)
    for name, content in (("README.txt", readme), ("index.html", page(readme))):
        with open(f"{exported}/{name}", "w") as file:
            file.write(content)
