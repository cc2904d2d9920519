"""publish: the commit the program runs from, built for each release and
published into the folder: the release suites where it is a release, the
snapshot suites where it is between releases."""
import os

from . import archive, steps
from .run import say


def arguments(parser):
    steps.signing_arguments(parser, "the state was restored to publish into FOLDER in place of the folder it served")
    parser.add_argument("--suites", metavar='"CODENAME..."', help="the releases to publish for (by default all)")
    steps.builds_argument(parser)
    parser.add_argument("folder", metavar="FOLDER", help="the folder to publish into, served as it is")


def main(options):
    tree = steps.Tree(steps.TOP)
    suites = tree.suites(options.suites)
    names = tree.builds_for(suites)
    steps.need_tools([*steps.TOOLS, "git"])
    with steps.Work() as work:
        publication = steps.Publication(options, tree, work, published_first=False)
        built = publication.built
        # The channel and the version follow the commit.
        channel, version = steps.commit_facts(tree, built, work)
        publication.signing()
        if publication.current:
            for codename in suites:
                archive.refuse_older(publication.store.archive(publication.current),
                                     codename if channel == "release" else f"{codename}-snapshot", version)
        # The source package, once; then each release's binaries.
        publication.todo, made = steps.commit_builds(tree, built, work, names, channel, version)
        if made:
            publication.built_now.add("source")
        publication.build(names)

        def change(new):
            publication.configure(new)
            plan = archive.Plan(options.folder)
            dsc = f"{built}/source/stringa_{version}.dsc"
            left_out = {}
            if tree.cross_release:
                for arch in tree.cross:
                    marker = f"{built}/{tree.cross_release.codename}-{arch}/left-out"
                    if os.path.exists(marker):
                        with open(marker) as file:
                            left_out[arch] = file.read().rsplit("(", 1)[-1].rstrip(")\n")
            for codename in suites:
                suite = codename if channel == "release" else f"{codename}-snapshot"
                files = archive.controls([dsc, *archive.debs_for(built, codename, tree.newest.codename)])
                archive.plan(new, plan, suite, files, True,
                             left_out if tree.cross_release and codename == tree.cross_release.codename else None)
            publication.keyring_into_every_suite(new, plan)
            return publication.apply(new, plan)

        publication.generation(change)
        publication.serve()
        say(f"published: stringa {version} ({channel}) into {options.folder}")
        publication.summary()
        publication.close()
    return 0
