"""refresh: the folder re-signed from its state alone, whatever the
checkout holds, or with none: its Release files dated now, valid a week
more; the keyring package made again where its keys changed."""
from . import steps


def arguments(parser):
    steps.signing_arguments(parser, "the state was restored to serve FOLDER in place of the folder it served")
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    return steps.resign(options)
