"""Where a running host makes itself known: a folder private to the user
that holds, under the ProgID, the registration (the host is installed) and
the socket (it runs)."""

import os
import stat
import sys
import tempfile

PROG_ID = "BricscadApp.AcadApplication"


def registration_directory():
    overridden = os.environ.get("RIMTEXT_HOST_DIR")
    if overridden:
        return overridden
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime and runtime.startswith("/"):
        return os.path.join(runtime, "rimtext-hosts")
    return "/tmp/rimtext-hosts-%d" % os.getuid()


def prepare_directory(path):
    """Creates the folder private to the user, or checks that it is."""
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    except OSError as error:
        raise SystemExit("rimtext-host: cannot create %s: %s" % (path, error))
    info = os.lstat(path)
    if stat.S_ISLNK(info.st_mode) or not stat.S_ISDIR(info.st_mode):
        raise SystemExit("rimtext-host: %s is not a folder" % path)
    if info.st_uid != os.getuid():
        raise SystemExit("rimtext-host: %s belongs to another user" % path)
    if info.st_mode & 0o022:
        raise SystemExit("rimtext-host: others may write to %s; chmod 700 it" % path)


def paths(directory):
    """The socket and the registration in `directory`."""
    return (os.path.join(directory, PROG_ID + ".sock"),
            os.path.join(directory, PROG_ID + ".registration"))


def write_registration(registration):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(registration), prefix=".registration.")
    with os.fdopen(fd, "w") as out:
        out.write(os.path.abspath(sys.argv[0]) + "\n")
    os.replace(tmp, registration)
