"""The programs the publisher runs, each called in one place, with what it
prints kept in the publication's log; and how the publisher speaks."""
import errno
import hashlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import threading


class Failure(Exception):
    """A refusal or a failure: publisher/apt-repository: MESSAGE, status 1."""


def failure_text(error):
    """What a failure says: a system error's cause and file, the first of a
    copy's (shutil.Error, which holds one for each file)."""
    if isinstance(error, shutil.Error):
        source, _, why = error.args[0][0]
        if "[Errno 28]" in why:
            return f"no space left on the device, copying {source}"
        return f"copying {source}: {why}"
    if isinstance(error, OSError):
        if error.errno == errno.ENOSPC:
            return f"no space left on the device of {error.filename or 'the state folder'}"
        return f"{error.strerror}: {error.filename}" if error.filename else str(error.strerror or error)
    return str(error) or type(error).__name__


def say(text):
    print(text, flush=True)


def fail(text):
    raise Failure(text)


# The log that every call appends to, set once the publication has a place
# for it (the state folder, or the builds folder).
log_path = os.devnull


# The programs running now, from every thread: a signal to stop reaches
# each (stop_all), since only the main thread hears it; none starts after.
_running, _running_lock = set(), threading.Lock()
_stopping = threading.Event()


# The descriptors of the run's locks, which every build holds open too:
# the lock stays taken while a build runs, even one of a killed publisher.
held_locks = set()


def _run(argv, *, log=None, capture=False, env=None, cwd=None, input=None, pass_fds=()):
    """Runs argv; its standard error, and its output unless captured, go to
    log (by default the publication's). Returns the completed process."""
    with open(log or log_path, "ab") as out:
        out.write(("$ " + " ".join(argv) + "\n").encode())
        out.flush()
        with _running_lock:
            if _stopping.is_set():
                fail(f"stopped before {argv[0]} ran")
            process = subprocess.Popen(argv, stdin=None if input is None else subprocess.PIPE,
                                       stdout=subprocess.PIPE if capture else out, stderr=out, env=env, cwd=cwd,
                                       pass_fds=pass_fds)
            _running.add(process)
        with process:
            try:
                output, _ = process.communicate(input)
            except BaseException:
                # (As subprocess.run does, for the main thread's own.)
                process.kill()
                raise
            finally:
                with _running_lock:
                    _running.discard(process)
        return subprocess.CompletedProcess(argv, process.returncode, output, None)


def stop_all():
    """SIGTERM to every program running, in any thread: each sbuild then
    removes its copy of the chroot, and ends."""
    with _running_lock:
        _stopping.set()
        running = list(_running)
    for process in running:
        try:
            process.send_signal(signal.SIGTERM)
        except ProcessLookupError:
            pass


def _checked(argv, what, **options):
    done = _run(argv, **options)
    if done.returncode != 0:
        log = options.get("log") or log_path
        fail(f"{what} failed (status {done.returncode}: {last_line(log)}); its log: {log}")
    return done


def git(top, *args):
    """git's output on the checkout top, whoever owns it."""
    return _checked(["git", "-c", f"safe.directory={top}", "-C", top, *args], "git", capture=True).stdout.decode()


def git_archive(top, into):
    """The commit's tracked files, as git archive writes them, in into."""
    archive = _checked(["git", "-c", f"safe.directory={top}", "-C", top, "archive", "HEAD"], "git archive",
                       capture=True).stdout
    _checked(["tar", "-x", "--warning=no-timestamp", "-C", into], "tar", input=archive)


def table(top, name, *columns):
    """The rows of the checkout's table tables/NAME, as tables/table, the
    tables' one reader, prints them once it has judged them: each a list of the
    columns asked for. A row that breaks a rule fails, in its words."""
    done = subprocess.run(["bash", f"{top}/tables/table", name, *columns], capture_output=True, text=True)
    if done.returncode != 0:
        fail(done.stderr.strip() or f"tables/table {name} failed (status {done.returncode})")
    return [line.split("\t") for line in done.stdout.splitlines()]


def gpg(*args, home=None, input=None, check=True):
    """gpg, in batch mode, on the gpg home home (by default the caller's)."""
    env = dict(os.environ, GNUPGHOME=home) if home else None
    done = _run(["gpg", "--batch", *args], capture=True, env=env, input=input)
    if check and done.returncode != 0:
        fail(f"gpg {' '.join(args[:2])} failed ({last_line(log_path)}); its log: {log_path}")
    return done


def gpg_agent_stop(home):
    _run(["gpgconf", "--kill", "gpg-agent"], env=dict(os.environ, GNUPGHOME=home))


def reprepro(archive, *args):
    """reprepro on the archive's state, exporting nothing until export()."""
    _checked(["reprepro", "--basedir", archive, "--outdir", f"{archive}/exported", "--silent",
              "--export=silent-never", *args], "reprepro " + args[0])


def reprepro_output(archive, *args):
    """What reprepro prints on the archive's state (a listing)."""
    done = _run(["reprepro", "--basedir", archive, "--outdir", f"{archive}/exported", *args], capture=True)
    if done.returncode != 0:
        fail(f"reprepro cannot read the archive's database ({archive}/db): {last_line(log_path)}")
    return done.stdout.decode()


def last_line(log):
    """What the last command of a log said of its failure, for a failure's
    message: its first error (reprepro's Error: and ERROR: lines), or else
    its last line but reprepro's summary, which says nothing."""
    with open(log, errors="replace") as file:
        lines = file.read().splitlines()
    starts = [number for number, line in enumerate(lines) if line.startswith("$ ")]
    said = [line.strip() for line in lines[starts[-1] + 1 if starts else 0:]
            if line.strip() and line.strip() != "There have been errors!"]
    errors = [line for line in said if line.startswith(("Error", "ERROR"))]
    return errors[0] if errors else said[-1] if said else "(it said nothing)"


def ftparchive_release(folder, fields):
    """folder/Release, by apt-ftparchive, of the indices under folder, with
    fields (apt-ftparchive's APT::FTPArchive::Release:: options), and the
    SHA256 sums alone, the ones kept under by-hash: apt asks by-hash for
    the strongest sum a Release lists."""
    options = [word for field, value in fields.items() for word in ("-o", f"APT::FTPArchive::Release::{field}={value}")]
    options += [word for digest in ("MD5", "SHA1", "SHA512") for word in ("-o", f"APT::FTPArchive::{digest}=false")]
    text = _checked(["apt-ftparchive", *options, "release", folder], "apt-ftparchive release", capture=True).stdout
    with open(f"{folder}/Release", "wb") as file:
        file.write(text)


def reprepro_export(archive):
    _checked(["reprepro", "--basedir", archive, "--outdir", f"{archive}/exported", "--silent", "export"],
             "reprepro export")


def rsync(*args):
    """rsync; None, or what it said of its failure: its first error."""
    start = os.path.getsize(log_path) if os.path.exists(log_path) else 0
    if _run(["rsync", *args]).returncode == 0:
        return None
    with open(log_path, errors="replace") as file:
        file.seek(start)
        errors = [line.strip() for line in file if line.startswith("rsync: ") or line.startswith("rsync error: ")]
    return errors[0].removeprefix("rsync: ") if errors else last_line(log_path)


def copy_linked(source, into):
    """A copy of the folder source whose files are links to source's."""
    _checked(["cp", "-al", source, into], "cp")


def deb_fields(path, *fields):
    """The fields of a .deb's control file."""
    text = _checked(["dpkg-deb", "--field", path, *fields], "dpkg-deb", capture=True).stdout.decode()
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


def deb_members(path):
    """A .deb's files, each (its kind as ls shows it, its path), and its
    control members' paths."""
    listed = _checked(["dpkg-deb", "--contents", path], "dpkg-deb", capture=True).stdout.decode()
    contents = [(line[0], line.split(None, 5)[5].split(" -> ")[0]) for line in listed.splitlines() if line]
    control = _checked(["sh", "-c", 'dpkg-deb --ctrl-tarfile "$0" | tar -t', path], "dpkg-deb", capture=True)
    return contents, control.stdout.decode().split()


# A test hook, read here alone: STRINGA_APT_KILL_AT names a step of a
# publication (key, once add-key has made its key; builds, database,
# export, signed, rsync-1, rsync-2, switch, rsync-3, as docs/packaging.md
# lists them) at which it kills itself with SIGKILL, as a crash or a power
# cut would stop it. Unset, it does nothing.
def failpoint(step):
    if os.environ.get("STRINGA_APT_KILL_AT") == step:
        os.kill(os.getpid(), signal.SIGKILL)


def readable_by_all(folder):
    """Everything under folder readable by every user (chmod a+rX), as a
    web server needs."""
    _checked(["chmod", "-R", "a+rX", folder], "chmod")


def debian_chroot(program, release, variant, architectures, packages, log):
    """The chroot's tarball from the chroots' cache (publisher/debian-chroot),
    its output in log: (status, tarball)."""
    done = _run([f"{program}/debian-chroot", release, variant, architectures, packages], log=log, capture=True)
    return done.returncode, done.stdout.decode().strip()


def mirror_lacks(program, log):
    """The package file the mirror lacks, as log names it, or None."""
    done = subprocess.run([f"{program}/debian-chroot", "--lacks", log], stdout=subprocess.PIPE, text=True)
    return done.stdout.strip() or None if done.returncode == 0 else None


def sandbox(program, tarball, folder, script, log):
    """The shell script run in a new copy of the chroot tarball that reaches
    nothing of the host but folder, its /work (publisher/sandbox: an
    unprivileged uid, namespaces of its own, no network), in a PID namespace
    of its own (BUILD_NAMESPACE), its output in log. Its status."""
    return _run([*BUILD_NAMESPACE, f"{program}/sandbox", tarball, folder, "sh", "-euc", script], log=log,
                env=_build_env(), pass_fds=sorted(held_locks)).returncode


# What a build runs in, so that no build outlives the publisher, even one
# killed: a PID namespace of its own, whose first process, sbuild, gets
# SIGTERM (it then removes its copy of the chroot, and ends) when the
# unshare that holds it dies; and that unshare gets SIGKILL when the thread
# that started it dies, as every thread does with the publisher. The end
# of its first process ends every process of the namespace, a build's
# setsid and daemons too.
BUILD_NAMESPACE = ["setpriv", "--pdeathsig", "KILL", "unshare", "--pid", "--kill-child=SIGTERM", "--mount-proc"]


def sbuild(config, arguments, log):
    """sbuild in its unshare mode, with the configuration file config, in a
    PID namespace of its own (BUILD_NAMESPACE), its output in log. Its
    status."""
    return _run([*BUILD_NAMESPACE, "sbuild", "--chroot-mode=unshare", *arguments], log=log,
                env=dict(_build_env(), SBUILD_CONFIG=config), pass_fds=sorted(held_locks)).returncode


def _build_env():
    """The environment a build starts from: none of the caller's folders
    (gpg, state, cache) named, and root's home."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("GNUPGHOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR")}
    env["HOME"] = "/root"
    return env


def open_regular(path):
    """path opened for reading, where it is a regular file itself (no link
    followed, no device, no folder); otherwise a refusal that says what it
    is."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        if error.errno == errno.ELOOP:
            fail(f"{path} is a link")
        raise
    kind = os.fstat(descriptor).st_mode
    if not stat.S_ISREG(kind):
        os.close(descriptor)
        fail(f"{path} is not a regular file ({'a folder' if stat.S_ISDIR(kind) else 'a device, pipe or socket'})")
    return os.fdopen(descriptor, "rb")


def read_regular(path):
    with open_regular(path) as file:
        return file.read()


def copy_regular(source, into):
    """The regular file source copied to into, new, following no link:
    the copy's SHA256."""
    digest = hashlib.sha256()
    with open_regular(source) as file, open(into, "xb") as out:
        for chunk in iter(lambda: file.read(1 << 20), b""):
            digest.update(chunk)
            out.write(chunk)
    return digest.hexdigest()


def missing_tools(tools):
    """The tools of the list that are not on PATH."""
    return [tool for tool in tools if shutil.which(tool) is None]


def stderr(text):
    print(text, file=sys.stderr, flush=True)
