"""The tree's channel and version. A release is a tree whose VERSION is
X.Y.Z, tagged vX.Y.Z, CHANGELOG.md's and debian/changelog's newest; a tree
between releases is X.Y.Z+git, and published as its commit's snapshot
(cmake/snapshot.cmake). The version's format is matched here alone. What
the commit's own scripts say of it (its version, CHANGELOG.md's newest
release) is read by running them where they reach nothing (builds.facts),
and judged here before it is used."""
import re

from debian.changelog import Changelog

from . import run
from .run import fail

RELEASE = re.compile(r"[0-9]+\.[0-9]+\.[0-9]+")
BETWEEN_RELEASES = re.compile(r"[0-9]+\.[0-9]+\.[0-9]+\+git")
SNAPSHOT = re.compile(r"[0-9]+\.[0-9]+\.[0-9]+\+git[0-9]{8}\.[0-9]{6}\.[0-9a-f]{7}")


def channel_of(version):
    """release or snapshot, for the VERSION version; a refusal otherwise."""
    if RELEASE.fullmatch(version):
        return "release"
    if BETWEEN_RELEASES.fullmatch(version):
        return "snapshot"
    fail(f"VERSION is {version}: a release, X.Y.Z, or the tree between releases, X.Y.Z+git")


def release_refusal(version, tags, changelog_md, debian_version):
    """Why a tree whose VERSION is the release version is not that release,
    or None: tags, the commit's; changelog_md, (CHANGELOG.md's newest release
    or None, whether changes are listed as unreleased); debian_version,
    debian/changelog's newest entry's."""
    if f"v{version}" not in tags:
        return (f"VERSION is {version}, but the commit is not tagged v{version}: "
                f"tag it (git tag v{version}), as docs/versions.md says")
    newest, pending = changelog_md
    if newest != version or pending:
        return (f"VERSION is {version}, but CHANGELOG.md's newest release is {newest or 'none'}"
                f"{', with changes listed as unreleased' if pending else ''}: cut the release as docs/versions.md says")
    if debian_version != version:
        return f"VERSION is {version}, but debian/changelog's newest entry is {debian_version}"
    return None


def published_version(said, channel_):
    """The version the commit's snapshot script said (said), judged: the
    release's own, or a snapshot's; a refusal otherwise."""
    if not (RELEASE if channel_ == "release" else SNAPSHOT).fullmatch(said):
        fail(f"cmake/snapshot.cmake says the version is {said[:80]!r}, not a {channel_}'s")
    return said


def channel(top, changelog_words):
    """The tree's channel, once a release tree is shown to be the release:
    changelog_words, what cmake/changelog.cmake said of CHANGELOG.md (its
    newest release, then a word where changes are listed as unreleased)."""
    with open(f"{top}/VERSION") as file:
        version = file.readline().strip()
    found = channel_of(version)
    if found == "release":
        tags = run.git(top, "tag", "--points-at", "HEAD").split()
        changelog_md = (changelog_words[0] if changelog_words else None, len(changelog_words) > 1)
        with open(f"{top}/debian/changelog") as file:
            debian_version = str(Changelog(file, max_blocks=1).version)
        refusal = release_refusal(version, tags, changelog_md, debian_version)
        if refusal:
            fail(refusal)
    return found
