"""refresh: the folder re-signed from its state alone, whatever the
checkout holds, or with none: its Release files dated now, valid a week
more; the keyring package made again where its keys changed."""
from . import steps


def arguments(parser):
    steps.keys_argument(parser)
    steps.state_argument(parser)
    parser.add_argument("--moved", action="store_true",
                        help="the state was restored to serve FOLDER in place of the folder it served")
    parser.add_argument("--url", type=steps.check_url, help="the folder's public URL, kept in the state")
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    return steps.resign(options)
