"""build: the builds named, of the commit the program runs from, into a
builds folder, and no more: what a later publication takes from there."""
import os

from . import builds, run, steps


def arguments(parser):
    parser.add_argument("--builds", metavar="DIR", required=True, help="the builds folder")
    parser.add_argument("names", metavar="BUILD", nargs="+",
                        help="source, a release of tables/releases, or the cross release's RELEASE-ARCH")


def main(options):
    tree = steps.Tree(steps.TOP)
    tree.check_builds(options.names)
    steps.need_tools(["mmdebstrap", "sbuild", "newuidmap", "newgidmap", "git"])
    with steps.Work() as work:
        built = os.path.abspath(options.builds)
        steps.paths.check_owned(built, "the builds folder")
        os.makedirs(built, exist_ok=True)
        lock = steps.lock_folder(built, f"another run builds into {built}")
        work.open_for(built)
        run.log_path = f"{built}/log"
        channel, version = steps.commit_facts(tree, built, work)
        todo, _ = steps.commit_builds(tree, built, work, options.names, channel, version)
        builds.run_builds(tree.program, built, work, todo, tree.maintainer, None)
        lock.close()
    return 0
