"""The archive, by reprepro, in the state folder (archive/): its
configuration, both channels of every release of the table, each with its
debug suite; the packages into the suites; its export; then what reprepro
makes neither of: Acquire-By-Hash in each Release, with every index kept
under by-hash/SHA256/ too, and the signatures."""
import glob
import gzip
import os
import re
import shlex
import shutil
import tarfile

from debian.debian_support import Version
from debian.deb822 import Deb822, Dsc, Packages, Release

from . import keys, run
from .run import fail

# How long each Release is valid, in days (reprepro's ValidFor, and
# apt-ftparchive's ValidTime in seconds).
VALID_DAYS = 7

# The versions before the current one that each suite keeps installable,
# in its archive suite (SUITE-archive): each in a distribution of its own
# (SUITE-archive-1, the newest, to SUITE-archive-KEPT), which the archive
# suite's indices merge, and which are not served themselves.
KEPT = 2
SLOT = re.compile(r"-archive-[0-9]+$")


def slot_name(suite, slot):
    """The distribution of a suite's archive slot: SUITE-archive-N."""
    return f"{suite}-archive-{slot}"


def stanza(release, kind, debug, cross):
    """reprepro's distribution for release's suite of the channel kind
    (release or snapshot), or its debug suite; cross, the architectures
    cross-built for it."""
    name, suite = release.codename, release.suite
    if kind == "snapshot":
        name, suite = f"{name}-snapshot", f"{suite}-snapshot"
    if debug:
        name, suite = f"{name}-debug", f"{suite}-debug"
    architectures = ["amd64", *cross]
    if not debug:
        architectures.insert(0, "source")
    fields = Deb822()
    fields["Origin"] = "stringa"
    fields["Label"] = "stringa"
    fields["Codename"] = name
    fields["Suite"] = suite
    fields["Description"] = f"stringa {kind}s for {release.named}{', debug symbols' if debug else ''}"
    fields["Architectures"] = " ".join(architectures)
    fields["Components"] = "main"
    fields["ValidFor"] = f"{VALID_DAYS}d"
    # Contents-ARCH.gz of each component, which apt-file reads.
    fields["Contents"] = ".gz"
    # Each index as Debian's archive serves it: plain, gzip and xz.
    fields["DebIndices"] = "Packages Release . .gz .xz"
    if not debug:
        fields["DscIndices"] = "Sources Release .gz .xz"
    if kind == "snapshot":
        # As Debian's backports: installed only when asked, then upgraded.
        fields["NotAutomatic"] = "yes"
        fields["ButAutomaticUpgrades"] = "yes"
    return fields


def release_of(codename):
    """The release a distribution's codename is of."""
    codename = re.sub(r"-archive(-[0-9]+)?$", "", codename)
    for ending in ("-debug", "-snapshot"):
        if codename.endswith(ending):
            codename = codename[: -len(ending)]
    return codename


def slot_stanza(release, kind, slot, cross, debug):
    """A distribution that keeps a version before the current one of
    release's suite of the channel kind, or of its debug suite: its
    slot-th."""
    name = release.codename if kind == "release" else f"{release.codename}-snapshot"
    if debug:
        name = f"{name}-debug"
    fields = Deb822()
    fields["Codename"] = fields["Suite"] = slot_name(name, slot)
    fields["Description"] = f"the version of {name} before the current one's, by {slot}"
    fields["Architectures"] = " ".join([*([] if debug else ["source"]), "amd64", *cross])
    fields["Components"] = "main"
    return fields


def distributions(releases, cross_release, cross, existing, removed):
    """reprepro's conf/distributions: every release's four suites, then the
    stanzas of existing (the configuration as it was) of releases no longer
    in the table, but removed's, kept as they were."""
    stanzas = []
    for release in releases:
        for kind in ("release", "snapshot"):
            for debug in (False, True):
                stanzas.append(stanza(release, kind, debug, cross if release == cross_release else []))
            for debug in (False, True):
                for slot in range(1, KEPT + 1):
                    stanzas.append(slot_stanza(release, kind, slot, cross if release == cross_release else [], debug))
    listed = {release.codename for release in releases}
    for paragraph in Deb822.iter_paragraphs(existing or ""):
        codename = release_of(paragraph["Codename"])
        if codename not in listed and codename != removed:
            stanzas.append(paragraph)
    return "\n".join(str(paragraph) for paragraph in stanzas)


def codenames(configuration):
    """The distributions' codenames of a configuration."""
    return [paragraph["Codename"] for paragraph in Deb822.iter_paragraphs(configuration)]


def configure(archive, text):
    os.makedirs(f"{archive}/conf", exist_ok=True)
    os.makedirs(f"{archive}/exported", exist_ok=True)
    with open(f"{archive}/conf/distributions", "w") as file:
        file.write(text)


def existing_configuration(archive):
    try:
        with open(f"{archive}/conf/distributions") as file:
            return file.read()
    except FileNotFoundError:
        return None


def remove_release(archive, removed):
    """A release dropped from the table: its suites leave the database, and
    its files the exported tree."""
    run.reprepro(archive, "--delete", "clearvanished")
    for path in glob.glob(f"{archive}/exported/dists/{removed}") + glob.glob(f"{archive}/exported/dists/{removed}-*"):
        shutil.rmtree(path)


def debs_for(builds, codename, newest):
    """The packages a release's suites take, from the builds folder: its own
    build's and its cross-builds' (but those left out), and the
    architecture-independent ones of the newest release's build alone."""
    found = set(glob.glob(f"{builds}/{codename}/*.deb")) | set(glob.glob(f"{builds}/{codename}-*/*.deb")) | \
        set(glob.glob(f"{builds}/{newest}/*_all.deb"))
    debs = []
    for deb in sorted(found):
        folder = os.path.dirname(deb)
        if os.path.basename(folder).startswith(f"{codename}-") and os.path.exists(f"{folder}/left-out"):
            continue
        if deb.endswith("_all.deb") and folder != f"{builds}/{newest}":
            continue
        debs.append(deb)
    return debs


class Entry:
    """A package of a suite's index: its name, the index's architecture
    (source for a source package), its version and its source package's
    name."""

    def __init__(self, package, index, version, source):
        self.package, self.index, self.version, self.source = package, index, version, source


def held(archive, suite):
    """What the suite holds, as reprepro's database says."""
    text = run.reprepro_output(archive, "--list-format", "${package}\t${$architecture}\t${version}\t${$source}\n",
                               "list", suite)
    return [Entry(*line.split("\t")) for line in text.splitlines() if line]


def refuse_older(archive, suite, version):
    """Refused, before anything is built: a version older than the source
    package the suite holds."""
    if suite not in codenames(existing_configuration(archive) or ""):
        return
    for entry in held(archive, suite):
        if entry.index == "source" and entry.package == "stringa" and Version(entry.version) > Version(version):
            fail(f"{suite} holds stringa {entry.version}, newer than {version}: a suite does not go back; "
                 "publish a later commit")


def pooled(archive, name):
    """The pool's file of that name, or None."""
    found = glob.glob(f"{archive}/exported/pool/*/*/*/{glob.escape(name)}")
    return found[0] if found else None


def same_bytes(one, other):
    with open(one, "rb") as a, open(other, "rb") as b:
        while True:
            block, other_block = a.read(1 << 20), b.read(1 << 20)
            if block != other_block:
                return False
            if not block:
                return True


class Plan:
    """A publication's changes to the database, all judged before any is
    made: each file to include, into its suite; each package to remove, of
    a suite and an index; what is kept, and why; the warnings."""

    def __init__(self, folder):
        self.folder = folder
        # (The warnings: each once, in the order said.)
        self.includes, self.removals, self.kept, self.warnings = [], [], [], {}
        # The suites whose current version moves to their archive suite.
        self.shifts = []


def controls(paths):
    """Each package file with its Package, Version and Architecture (source
    for a .dsc)."""
    found = []
    for path in paths:
        if path.endswith(".dsc"):
            with open(path) as file:
                dsc = Dsc(file)
            found.append((path, {"Package": dsc["Source"], "Version": dsc["Version"], "Architecture": "source"}))
        else:
            found.append((path, run.deb_fields(path, "Package", "Version", "Architecture")))
    return found


def plan(archive, plan_, suite, files, debug, left_out=None):
    """Into plan_, the files (a .dsc and .deb files, each (path, control))
    into suite, and its -debug suite for the debug symbols: each in place of
    the version held, refused where the suite holds a newer one, left out
    where it holds the same; what the new version no longer builds
    removed, except in an architecture left out (left_out: index ->
    what the mirror lacks), which keeps its previous build."""
    source_name, new_version = next((control["Package"], control["Version"]) for path, control in files
                                    if path.endswith(".dsc"))
    holdings = {name: held(archive, name) for name in ([suite, f"{suite}-debug"] if debug else [suite])}
    configured = codenames(existing_configuration(archive) or "")
    if slot_name(suite, 1) in configured and any(
            entry.index == "source" and entry.package == source_name and Version(entry.version) < Version(new_version)
            for entry in holdings[suite]):
        plan_.shifts.append((suite, source_name))
        # The debug symbols of the version moved go with it.
        if debug and slot_name(f"{suite}-debug", 1) in configured:
            plan_.shifts.append((f"{suite}-debug", source_name))
    covered = set()
    for path, control in files:
        target = f"{suite}-debug" if control["Package"].endswith("-dbgsym") else suite
        arch = control["Architecture"]
        indices = ["source"] if path.endswith(".dsc") else None
        entries = [entry for entry in holdings[target] if entry.package == control["Package"] and
                   (entry.index == "source") == path.endswith(".dsc") and
                   (indices is not None or arch == "all" or entry.index == arch)]
        version = Version(control["Version"])
        newer = [entry for entry in entries if Version(entry.version) > version]
        if newer:
            fail(f"{target} holds {newer[0].package} {newer[0].version}, newer than {control['Version']}: a suite "
                 "does not go back; publish a later commit")
        for entry in entries:
            covered.add((target, entry.package, entry.index))
        pool_file = pooled(archive, os.path.basename(path))
        if pool_file and not same_bytes(path, pool_file):
            served = f"{plan_.folder}/{os.path.relpath(pool_file, f'{archive}/exported')}"
            plan_.warnings.setdefault(
                f"warning: the build {path} differs from {served}, the pooled file of its name, which stays, being "
                "what users have: the build is not reproducible, a fault to look into "
                f"(diffoscope {shlex.quote(path)} {shlex.quote(served)})", None)
            path = pool_file
        if entries and all(entry.version == control["Version"] for entry in entries) and \
                (arch != "all" or {entry.index for entry in entries} >= set(indices_of(archive, target))):
            continue
        plan_.includes.append((target, path))
    for target, entries in holdings.items():
        for entry in entries:
            if entry.source != source_name or (target, entry.package, entry.index) in covered:
                continue
            if entry.index in (left_out or {}):
                plan_.kept.append(f"{target} {entry.index}: kept {entry.package} {entry.version}, the mirror lacks "
                                  f"{left_out[entry.index]}")
            else:
                plan_.removals.append((target, entry.index, entry.package))


def indices_of(archive, codename):
    """The binary architectures of a distribution of the configuration."""
    for paragraph in Deb822.iter_paragraphs(existing_configuration(archive) or ""):
        if paragraph["Codename"] == codename:
            return [arch for arch in paragraph["Architectures"].split() if arch != "source"]
    return []


def apply(archive, plan_):
    """The plan's changes, into the database: first each suite's current
    version into its archive suite's first slot, each slot's into the next,
    the last one's dropped."""
    for suite, source in plan_.shifts:
        for slot in range(KEPT, 0, -1):
            older = slot_name(suite, slot - 1) if slot > 1 else suite
            if any(entry.source == source for entry in held(archive, older)):
                run.reprepro(archive, "copysrc", slot_name(suite, slot), older, source)
    for target, path in plan_.includes:
        if path.endswith(".dsc"):
            run.reprepro(archive, "includedsc", target, path)
        else:
            run.reprepro(archive, "includedeb", target, path)
        run.failpoint("database")
    for target, index, package in plan_.removals:
        run.reprepro(archive, "-A", index, "-T", "dsc" if index == "source" else "deb", "remove", target, package)


def by_hash_links(release_text):
    """The links of by-hash: (index path, its by-hash path) for each index
    of the Release's SHA256 list."""
    links = []
    for entry in Release(release_text).get("SHA256", []):
        path = entry["name"]
        links.append((path, f"{os.path.dirname(path) or '.'}/by-hash/SHA256/{entry['sha256']}".removeprefix("./")))
    return links


def with_acquire_by_hash(release_text, url=None):
    """The Release, saying Acquire-By-Hash: yes before its checksums, and,
    where the folder's URL is known, Changelogs: where apt finds each
    package's changelog (an absolute URL: apt takes a relative one for a
    method of its own); the rest as it was."""
    release = Deb822(release_text)
    added = {"Acquire-By-Hash": "yes"}
    if url:
        added["Changelogs"] = f"{url}/pool/@CHANGEPATH@_changelog"
    said = Deb822()
    for field in release:
        if field == "MD5Sum":
            said.update(added)
        if field not in added:
            said[field] = release[field]
    for field, value in added.items():
        said.setdefault(field, value)
    return said.dump()


def changelogs(exported):
    """Beside each source package of the pool, its changelog, where apt's
    Changelogs field names it (SOURCE_VERSION_changelog, the version
    without its epoch); those of source packages no longer pooled go."""
    wanted = set()
    for dsc_path in glob.glob(f"{exported}/pool/*/*/*/*.dsc"):
        with open(dsc_path) as file:
            dsc = Dsc(file)
        version = dsc["Version"].split(":", 1)[-1]
        path = f"{os.path.dirname(dsc_path)}/{dsc['Source']}_{version}_changelog"
        wanted.add(path)
        if os.path.exists(path):
            continue
        tarball = next(entry["name"] for entry in dsc["Files"] if ".tar." in entry["name"])
        with tarfile.open(f"{os.path.dirname(dsc_path)}/{tarball}") as archive_file:
            member = next(member for member in archive_file.getmembers()
                          if member.name.split("/", 1)[-1] == "debian/changelog")
            text = archive_file.extractfile(member).read()
        with open(f"{path}.new", "wb") as file:
            file.write(text)
        os.replace(f"{path}.new", path)
    for path in glob.glob(f"{exported}/pool/*/*/*/*_changelog"):
        if path not in wanted:
            os.remove(path)


def suites(exported):
    """The suites' folders of the exported tree, Debian's names for them
    (links) and the archive suites' slots aside."""
    return [path for path in sorted(glob.glob(f"{exported}/dists/*/"))
            if not os.path.islink(path.rstrip("/")) and not SLOT.search(path.rstrip("/"))]


def merge_archives(exported):
    """Each archive suite, SUITE-archive, made anew from its slots: each
    index the slots' together, and its Release by apt-ftparchive, with the
    Release fields of every suite, NotAutomatic (apt installs from it only
    when asked for a version); reached by Debian's name for its suite too
    (unstable-snapshot-archive, as unstable-snapshot is sid-snapshot)."""
    for first in sorted(glob.glob(f"{exported}/dists/{slot_name('*', 1)}")):
        base = first[: -len(slot_name("", 1))]
        merged = f"{base}-archive"
        shutil.rmtree(merged, ignore_errors=True)
        slots = [slot_name(base, slot) for slot in range(1, KEPT + 1) if os.path.isdir(slot_name(base, slot))]
        # (reprepro writes Packages as it is and gzipped, Sources gzipped.)
        indices = sorted({os.path.relpath(path, slot).removesuffix(".gz") for slot in slots
                          for path in glob.glob(f"{slot}/main/*/Packages") + glob.glob(f"{slot}/main/source/Sources.gz")})
        for index in indices:
            texts = []
            for slot in slots:
                if os.path.isfile(f"{slot}/{index}"):
                    with open(f"{slot}/{index}") as file:
                        texts.append(file.read().strip("\n"))
                elif os.path.isfile(f"{slot}/{index}.gz"):
                    with gzip.open(f"{slot}/{index}.gz", "rt") as file:
                        texts.append(file.read().strip("\n"))
            text = "\n\n".join(text for text in texts if text)
            text += "\n" if text else ""
            os.makedirs(os.path.dirname(f"{merged}/{index}"), exist_ok=True)
            with open(f"{merged}/{index}", "w") as file:
                file.write(text)
            with open(f"{merged}/{index}.gz", "wb") as file:
                file.write(gzip.compress(text.encode(), mtime=0))
        with open(f"{first}/Release") as file:
            architectures = Release(file).get("Architectures", "amd64")
        with open(f"{base}/Release") as file:
            served = Release(file)
        name = os.path.basename(merged)
        suite = f"{served.get('Suite', os.path.basename(base))}-archive"
        fields = {"Origin": served["Origin"], "Label": served["Label"], "Suite": suite, "Codename": name,
                  "Architectures": " ".join(arch for arch in architectures.split() if arch != "source"),
                  "Components": "main", "NotAutomatic": "yes", "ValidTime": str(VALID_DAYS * keys.DAY),
                  "Description": f"{served['Description']}: the {KEPT} versions before the current one"}
        run.ftparchive_release(merged, fields)
        if suite != name:
            alias = f"{os.path.dirname(base)}/{suite}"
            if os.path.lexists(alias):
                os.remove(alias)
            os.symlink(name, alias)


def export(archive, url=None):
    """Every suite exported anew, with a fresh Date and Valid-Until, each
    also reached by Debian's name for it (dists/unstable, a link to sid);
    each index kept under by-hash/ too; each Release saying so, and where
    the changelogs are."""
    exported = f"{archive}/exported"
    for link in glob.glob(f"{exported}/dists/*"):
        if os.path.islink(link):
            os.remove(link)
    run.reprepro_export(archive)
    for path in sorted(glob.glob(f"{exported}/dists/**/by-hash", recursive=True), reverse=True):
        shutil.rmtree(path)
    run.reprepro(archive, "createsymlinks")
    changelogs(exported)
    merge_archives(exported)
    for suite in suites(exported):
        release = f"{suite}Release"
        with open(release) as file:
            text = file.read()
        for path, link in by_hash_links(text):
            if os.path.isfile(f"{suite}{path}"):
                os.makedirs(os.path.dirname(f"{suite}{link}"), exist_ok=True)
                if os.path.exists(f"{suite}{link}"):
                    os.remove(f"{suite}{link}")
                os.link(f"{suite}{path}", f"{suite}{link}")
        with open(release, "w") as file:
            file.write(with_acquire_by_hash(text, url))
    return exported


def sign_all(exported, fingerprints, home):
    """Each Release of the exported tree signed by every key."""
    for suite in suites(exported):
        keys.sign(f"{suite}Release", fingerprints, home)


def describe_missing(archive, listed):
    """Each suite of a release of listed that holds stringa, described with
    the architectures that have no build of it."""
    paragraphs = list(Deb822.iter_paragraphs(existing_configuration(archive)))
    for paragraph in paragraphs:
        codename = paragraph["Codename"]
        if codename.endswith("-debug") or SLOT.search(codename) or release_of(codename) not in listed:
            continue
        having = {entry.index for entry in held(archive, codename) if entry.package == "stringa"}
        missing = sorted(arch for arch in paragraph["Architectures"].split() if arch != "source" and arch not in having)
        if having and missing:
            paragraph["Description"] += f"; no build of stringa for {', '.join(missing)}"
    configure(archive, "\n".join(str(paragraph) for paragraph in paragraphs))


def binaries(exported, codename):
    """What the exported tree's indices of a suite name: (package, index,
    version) each."""
    found = set()
    for index in glob.glob(f"{exported}/dists/{codename}/main/binary-*/Packages"):
        arch = os.path.basename(os.path.dirname(index))[len("binary-"):]
        with open(index) as file:
            for paragraph in Packages.iter_paragraphs(file, use_apt_pkg=False):
                found.add((paragraph["Package"], arch, paragraph["Version"]))
    return found


def verify(archive, folder):
    """The database, readable, and holding what the tree it exported names;
    and the folder, unless None, serving that tree."""
    exported = f"{archive}/exported"
    for codename in codenames(existing_configuration(archive) or ""):
        listed = {(entry.package, entry.index, entry.version) for entry in held(archive, codename)
                  if entry.index != "source"}
        if listed != binaries(exported, codename):
            fail(f"the archive's database ({archive}/db) does not hold what its own export names ({codename}: "
                 f"{len(listed)} packages against {len(binaries(exported, codename))}): it is another "
                 "repository's, or damaged; restore the state folder from this repository's backup")
        if folder is None or SLOT.search(codename):
            continue
        ours, served = f"{exported}/dists/{codename}/InRelease", f"{folder}/dists/{codename}/InRelease"
        if not os.path.isfile(served) or not same_bytes(ours, served):
            fail(f"{folder} does not serve what the state's archive holds ({codename}'s InRelease differs): it is "
                 "another state's folder; name that with --state, or, where this state is to publish into it in "
                 "place of its own, say so with --moved")


def check_removable(configuration, removed, folder):
    if not any(release_of(codename) == removed for codename in codenames(configuration or "")):
        fail(f"{folder} holds no release {removed}")
