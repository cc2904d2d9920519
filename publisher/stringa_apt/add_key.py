"""add-key: a new key for the repository, beside its own, in the state's
gpg home; every key signs from then on, and the keyring package holds
them all."""
from . import refresh, steps
from .run import say


def arguments(parser):
    steps.state_argument(parser)
    steps.builds_argument(parser)
    parser.add_argument("folder", metavar="FOLDER", help="the folder published")


def main(options):
    steps.need_tools(steps.TOOLS)
    with steps.Work() as work:
        publication = steps.Publication(options, None, work, published_first=True)
        publication.change_key("add-key")
        publication.signing()
        publication.build([])
        publication.generation(lambda new: refresh.resign(publication, new))
        publication.serve()
        publication.finish_key()
        say(f"re-signed: {options.folder}")
        publication.summary()
        publication.close()
    return 0
