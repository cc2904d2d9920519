"""The archive, by reprepro, in the state folder (archive/): its
configuration, both channels of every release of the table, each with its
debug suite; the packages into the suites; its export; then what reprepro
makes neither of: Acquire-By-Hash in each Release, with every index kept
under by-hash/SHA256/ too, and the signatures."""
import glob
import os
import shutil

from debian.deb822 import Deb822, Release

from . import keys, run
from .run import fail

# How long each Release is valid (reprepro's ValidFor).
VALID_FOR = "7d"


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
    fields["ValidFor"] = VALID_FOR
    if kind == "snapshot":
        # As Debian's backports: installed only when asked, then upgraded.
        fields["NotAutomatic"] = "yes"
        fields["ButAutomaticUpgrades"] = "yes"
    return fields


def release_of(codename):
    """The release a distribution's codename is of."""
    for ending in ("-debug", "-snapshot"):
        if codename.endswith(ending):
            codename = codename[: -len(ending)]
    return codename


def distributions(releases, cross_release, cross, existing, removed):
    """reprepro's conf/distributions: every release's four suites, then the
    stanzas of existing (the configuration as it was) of releases no longer
    in the table, but removed's, kept as they were."""
    stanzas = []
    for release in releases:
        for kind in ("release", "snapshot"):
            for debug in (False, True):
                stanzas.append(stanza(release, kind, debug, cross if release == cross_release else []))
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


def include(archive, suite, dsc, debs):
    """Into suite, the new version in place of whatever it held."""
    run.reprepro(archive, "removesrc", suite, "stringa")
    run.reprepro(archive, "removesrc", f"{suite}-debug", "stringa")
    run.reprepro(archive, "includedsc", suite, dsc)
    for deb in debs:
        target = f"{suite}-debug" if "-dbgsym_" in os.path.basename(deb) else suite
        run.reprepro(archive, "includedeb", target, deb)


def include_keyring(archive, dsc, deb):
    """The keyring package into every suite but the debug ones."""
    for codename in codenames(existing_configuration(archive)):
        if codename.endswith("-debug"):
            continue
        run.reprepro(archive, "includedsc", codename, dsc)
        run.reprepro(archive, "includedeb", codename, deb)


def by_hash_links(release_text):
    """The links of by-hash: (index path, its by-hash path) for each index
    of the Release's SHA256 list."""
    links = []
    for entry in Release(release_text).get("SHA256", []):
        path = entry["name"]
        links.append((path, f"{os.path.dirname(path) or '.'}/by-hash/SHA256/{entry['sha256']}".removeprefix("./")))
    return links


def with_acquire_by_hash(release_text):
    """The Release, saying Acquire-By-Hash: yes, before its checksums, the
    rest as it was."""
    release = Deb822(release_text)
    said = Deb822()
    for field in release:
        if field == "MD5Sum":
            said["Acquire-By-Hash"] = "yes"
        if field != "Acquire-By-Hash":
            said[field] = release[field]
    if "Acquire-By-Hash" not in said:
        said["Acquire-By-Hash"] = "yes"
    return said.dump()


def export(archive, fingerprints, home):
    """Every suite exported anew, with a fresh Date and Valid-Until; each
    index kept under by-hash/ too; each Release then signed by every key."""
    run.reprepro_export(archive)
    exported = f"{archive}/exported"
    for path in sorted(glob.glob(f"{exported}/dists/**/by-hash", recursive=True), reverse=True):
        shutil.rmtree(path)
    for suite in sorted(glob.glob(f"{exported}/dists/*/")):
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
            file.write(with_acquire_by_hash(text))
        keys.sign(release, fingerprints, home)
    return exported


def check_removable(configuration, removed, folder):
    if not any(release_of(codename) == removed for codename in codenames(configuration or "")):
        fail(f"{folder} holds no release {removed}")
