"""refresh: the folder re-signed from its state alone, whatever the
checkout holds, or with none: its Release files dated now, valid a week
more; the keyring package made again where its keys changed."""
from . import archive, steps
from .run import say


def arguments(parser):
    steps.keys_argument(parser)
    steps.state_argument(parser)
    parser.add_argument("--moved", action="store_true",
                        help="the state was restored to serve FOLDER in place of the folder it served")
    parser.add_argument("--url", type=steps.check_url, help="the folder's public URL, kept in the state")
    steps.builds_argument(parser)
    parser.add_argument("folder", metavar="FOLDER", help="the folder published")


def main(options):
    steps.need_tools(steps.TOOLS)
    with steps.Work() as work:
        publication = steps.Publication(options, None, work, published_first=True)
        publication.signing()
        publication.build([])
        publication.generation(lambda new: resign(publication, new))
        publication.serve()
        say(f"re-signed: {options.folder}")
        publication.summary()
        publication.close()
    return 0


def resign(publication, new):
    """The database's changes for a command that reads the state alone: the
    keyring package into every suite."""
    plan = archive.Plan(publication.folder)
    publication.keyring_into_every_suite(new, plan)
    return publication.apply(new, plan)
