"""The tables of ci/ that the publisher reads: the Debian releases
(ci/releases) and the targets' Debian architectures (ci/targets). The same
rules as ci/table, the shell's and CMake's reader: a row starts at the
line's first character, its columns are separated by spaces, its first
column is its key, which no other row has, and the last column may be the
rest of the line; lines that start with # and blank lines are ignored. A
row that breaks a rule is an error, naming the file and line."""
from dataclasses import dataclass
import re

from .run import fail


def read(path, columns, rest_of_line):
    """The rows of the table at path, each a list of its columns."""
    rows, line_of = [], {}
    with open(path) as table:
        lines = table.read().splitlines()
    for number, line in enumerate(lines, 1):
        if line.startswith("#") or not line.strip():
            continue
        where = f"{path}:{number}"
        if line[0].isspace():
            fail(f"{where}: a row must start at the first character: {line}")
        fields = re.split(" +", line)
        if len(fields) < columns or (not rest_of_line and len(fields) > columns):
            fail(f"{where}: expected {columns} columns, found {len(fields)}: {line}")
        if rest_of_line:
            fields = re.split(" +", line, maxsplit=columns - 1)
        if fields[0] in line_of:
            fail(f"{where}: a second row for {fields[0]} (the first is line {line_of[fields[0]]}): {line}")
        line_of[fields[0]] = number
        rows.append(fields)
    if not rows:
        fail(f"{path}: empty")
    return rows


@dataclass(frozen=True)
class Release:
    """A row of ci/releases: a Debian release the packages are built for."""
    codename: str
    alias: str  # Debian's alias for its suite (testing, unstable), or -
    number: str  # its number, or - (unstable has none)
    suffix: str  # the version suffix of its builds, "" for none
    cross: bool  # whether the other architectures are cross-built on it
    lintian: str  # its lintian options

    @property
    def suite(self):
        """The Release files' Suite: Debian's alias, or the codename."""
        return self.codename if self.alias == "-" else self.alias

    @property
    def named(self):
        """The release in words: Debian 12 (bookworm), Debian testing (forky)."""
        return f"Debian {self.number if self.number != '-' else self.alias} ({self.codename})"


def releases(top):
    """The releases of ci/releases, oldest first."""
    path = f"{top}/ci/releases"
    rows = read(path, 6, True)
    found = []
    for codename, alias, number, suffix, cross, lintian in rows:
        if cross not in ("yes", "-"):
            fail(f"{path}: {codename}: the cross column is yes or -, not {cross}")
        found.append(Release(codename, alias, number, "" if suffix == "-" else suffix, cross == "yes", lintian))
    if sum(release.cross for release in found) > 1:
        fail(f"{path}: more than one release cross-builds the other architectures")
    return found


def cross_architectures(top):
    """The Debian architectures of ci/targets that the packages are
    cross-built for: all but amd64, this machine's."""
    rows = read(f"{top}/ci/targets", 7, True)
    return [row[4] for row in rows if row[4] not in ("-", "amd64")]
