"""drop-key: one of the repository's keys taken out (never its only one);
the others sign alone, and a revoked key's revocation stays in the keyring
package."""
from . import refresh, steps
from .run import say


def arguments(parser):
    parser.add_argument("fingerprint", metavar="FINGERPRINT", help="the key's fingerprint")
    steps.state_argument(parser)
    steps.builds_argument(parser)
    parser.add_argument("folder", metavar="FOLDER", help="the folder published")


def main(options):
    steps.need_tools(steps.TOOLS)
    with steps.Work() as work:
        publication = steps.Publication(options, None, work, published_first=True)
        publication.change_key("drop-key", options.fingerprint)
        publication.signing()
        publication.build([])
        publication.generation(lambda new: refresh.resign(publication, new))
        publication.serve()
        publication.finish_key()
        say(f"re-signed: {options.folder}")
        publication.summary()
        publication.close()
    return 0
