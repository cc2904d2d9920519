"""remove-release: the suites of a release that has left the releases'
table taken out of the folder, once its users have had notice."""
import argparse

from . import archive, keys, steps
from .run import fail, say


def notice_days(text):
    if not text.isdigit():
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of days (0 or more)")
    return int(text)


def arguments(parser):
    parser.add_argument("removed", metavar="CODENAME", help="the release whose suites go")
    parser.add_argument("--notice-days", type=notice_days, default=steps.NOTICE_DAYS, dest="notice", metavar="N",
                        help=f"the days of notice its users get from the run that first found it frozen "
                             f"(by default {steps.NOTICE_DAYS}; 0 removes it now)")
    steps.keys_argument(parser)
    steps.state_argument(parser)
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    removed = options.removed
    tree = steps.Tree(steps.TOP)
    if removed in tree.by_codename:
        fail(f"{removed} is still a row of tables/releases: drop its row first")
    steps.need_tools(steps.TOOLS)
    with steps.Work() as work:
        publication = steps.Publication(options, tree, work, published_first=True)
        publication.signing()
        # A release leaves once its users have had notice: from the first
        # run that found it frozen, or this one.
        archive.check_removable(archive.existing_configuration(publication.store.archive(publication.current)),
                                removed, options.folder)
        since = publication.record.get("frozen", {}).get(removed, publication.now)
        if publication.now - since < options.notice * keys.DAY:
            fail(f"{removed} left the table on {keys.day(since)}; its users are given {options.notice} days' "
                 f"notice, so it may be removed from {keys.day(since + options.notice * keys.DAY)}: --notice-days N "
                 "gives another notice (0 removes it now)")
        publication.build([])

        def change(new):
            publication.configure(new, removed)
            archive.remove_release(new, removed)
            plan = archive.Plan(options.folder)
            publication.keyring_into_every_suite(new, plan)
            return publication.apply(new, plan)

        publication.generation(change, removed)
        publication.serve(removed)
        say(f"removed: {removed}'s suites from {options.folder}")
        publication.summary()
        publication.close()
    return 0
