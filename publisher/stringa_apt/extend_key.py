"""extend-key: one of the repository's keys given a new expiry, PERIOD from
now, and the folder re-signed with the keyring package that says so."""
from . import refresh, steps
from .run import say


def arguments(parser):
    parser.add_argument("fingerprint", metavar="FINGERPRINT", help="the key's fingerprint")
    parser.add_argument("period", metavar="PERIOD", help="its new expiry from now, as gpg takes it (2y, 18m, or a "
                                                         "date, 2029-01-31)")
    steps.state_argument(parser)
    steps.builds_argument(parser)
    parser.add_argument("folder", metavar="FOLDER", help="the folder published")


def main(options):
    steps.need_tools(steps.TOOLS)
    with steps.Work() as work:
        publication = steps.Publication(options, None, work, published_first=True)
        publication.change_key("extend-key", options.fingerprint, options.period)
        publication.signing()
        publication.build([])
        publication.generation(lambda new: refresh.resign(publication, new))
        publication.serve()
        publication.finish_key()
        say(f"re-signed: {options.folder}")
        publication.summary()
        publication.close()
    return 0
