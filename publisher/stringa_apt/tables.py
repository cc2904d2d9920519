"""The project's tables that the publisher reads, the Debian releases
(tables/releases) and the targets' Debian architectures (tables/targets),
through tables/table, their one reader, which judges them first."""
from dataclasses import dataclass

from . import run


@dataclass(frozen=True)
class Release:
    """A row of tables/releases: a Debian release the packages are built for."""
    codename: str
    alias: str  # Debian's alias for its suite (testing, unstable), or -
    number: str  # its number, or - (unstable has none)
    suffix: str  # the version suffix of its builds, "" for none
    cross: bool  # whether the other architectures are cross-built on it
    lintian: str  # its lintian options
    named: str  # the release in words, as the reader says it: Debian 12 (bookworm)
    arch_all: bool = False  # whether it builds the architecture-independent packages

    @property
    def suite(self):
        """The Release files' Suite: Debian's alias, or the codename."""
        return self.codename if self.alias == "-" else self.alias


def releases(top):
    """The releases of tables/releases, oldest first."""
    found = []
    for codename, alias, number, suffix, roles, lintian, named in run.table(
            top, "releases", "codename", "alias", "number", "suffix", "roles", "lintian", "named"):
        roles = roles.split(",")
        found.append(Release(codename, alias, number, "" if suffix == "-" else suffix, "cross" in roles, lintian,
                             named, "arch-all" in roles))
    return found


def cross_architectures(top):
    """The Debian architectures of tables/targets that the packages are
    cross-built for, as the reader says them."""
    return [arch for (arch,) in run.table(top, "cross")]
