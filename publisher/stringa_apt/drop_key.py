"""drop-key: one of the repository's keys taken out (never its only one);
the others sign alone, and a revoked key's revocation stays in the keyring
package."""
from . import steps


def arguments(parser):
    parser.add_argument("fingerprint", metavar="FINGERPRINT", help="the key's fingerprint")
    steps.state_argument(parser)
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    return steps.resign(options, lambda publication: publication.change_key("drop-key", options.fingerprint))
