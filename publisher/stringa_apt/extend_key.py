"""extend-key: one of the repository's keys given a new expiry, PERIOD from
now, and the folder re-signed with the keyring package that says so."""
from . import steps


def arguments(parser):
    parser.add_argument("fingerprint", metavar="FINGERPRINT", help="the key's fingerprint")
    parser.add_argument("period", metavar="PERIOD", help="its new expiry from now, as gpg takes it (2y, 18m, or a "
                                                         "date, 2029-01-31)")
    steps.state_argument(parser)
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    return steps.resign(options, lambda publication: publication.change_key("extend-key", options.fingerprint,
                                                                            options.period))
