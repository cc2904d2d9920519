"""The command line: a table of the commands, each a module of its own
with its arguments and its main; and how a run ends, in the publisher's
words, whatever stops it."""
import argparse
import os
import signal
import traceback

from . import add_key, build, drop_key, extend_key, publish, refresh, remove_release, run, steps

PROGRAM = "publisher/apt-repository"

# The commands, in the order --help lists them: (name, module, what it does).
COMMANDS = (
    ("publish", publish, "build the commit this program runs from and publish it into FOLDER"),
    ("refresh", refresh, "re-sign FOLDER from its state alone, for a daily timer"),
    ("add-key", add_key, "add a key beside the repository's own, and re-sign"),
    ("extend-key", extend_key, "give one of the repository's keys a new expiry, and re-sign"),
    ("drop-key", drop_key, "drop one of the repository's keys, never its only one, and re-sign"),
    ("remove-release", remove_release, "take out the suites of a release that left tables/releases"),
    ("build", build, "build into a builds folder, and publish nothing"),
)


def parser():
    top = argparse.ArgumentParser(prog=PROGRAM, description="Builds the stringa packages for each Debian release of "
                                  "tables/releases and publishes them as a signed apt repository.")
    commands = top.add_subparsers(dest="command", metavar="COMMAND", required=True)
    for name, module, what in COMMANDS:
        command = commands.add_parser(name, help=what, description=module.__doc__.split("\n\n")[0].replace("\n", " "))
        module.arguments(command)
        command.set_defaults(module=module, usage=command.format_usage)
    return top


def parse(argv):
    """The options of argv, FOLDER made absolute; a usage error exits 2."""
    options = parser().parse_args(argv)
    if getattr(options, "folder", None) is not None:
        if not options.folder:
            parser().error("FOLDER is empty")
        options.folder = os.path.realpath(options.folder)
    return options


def main(argv):
    # Root's tools (chroot, unshare) are in the sbin folders, which cron's
    # PATH leaves out.
    path = os.environ.get("PATH", "/usr/bin:/bin").split(":")
    os.environ["PATH"] = ":".join(path + [folder for folder in ("/usr/local/sbin", "/usr/sbin", "/sbin")
                                          if folder not in path])
    options = parse(argv)

    # A signal to stop ends the run as a failure does: what it made in its
    # temporary folder is removed, and it says so.
    def interrupted(number, _):
        raise Interrupted(signal.Signals(number).name)

    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, interrupted)
    try:
        if os.geteuid() != 0:
            run.fail("needs root, for the chroots")
        return options.module.main(options)
    except steps.UsageError as error:
        run.stderr(options.usage().rstrip("\n"))
        run.stderr(f"{PROGRAM} {options.command}: error: {error}")
        return 2
    except run.Failure as failure:
        run.stderr(f"{PROGRAM}: {failure}")
        return 1
    except OSError as error:
        run.stderr(f"{PROGRAM}: {run.failure_text(error)}")
        return 1
    except Exception as error:
        # A fault of the publisher's own: said in one line, its traceback
        # kept in the log.
        kept = ""
        if run.log_path != os.devnull:
            with open(run.log_path, "a") as log:
                traceback.print_exc(file=log)
            kept = f"; its traceback: {run.log_path}"
        run.stderr(f"{PROGRAM}: {type(error).__name__}: {run.failure_text(error)} (a fault of the publisher's "
                   f"own{kept}); the folder serves a whole repository, the previous publication or this one")
        return 1
    except Interrupted as stop:
        run.stderr(f"{PROGRAM}: stopped by {stop}: the folder serves a whole repository, the previous publication or "
                   "this one; run this again to go on")
        return 128 + signal.Signals[str(stop)].value


class Interrupted(BaseException):
    """A signal to stop: SIGINT, SIGTERM or SIGHUP."""
