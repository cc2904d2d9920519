"""add-key: a new key for the repository, beside its own, in the state's
gpg home; every key signs from then on, and the keyring package holds
them all."""
from . import steps


def arguments(parser):
    steps.state_argument(parser)
    steps.builds_argument(parser)
    steps.folder_argument(parser)


def main(options):
    return steps.resign(options, lambda publication: publication.change_key("add-key"))
