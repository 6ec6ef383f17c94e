#!/usr/bin/python3
"""check_host_listen.py RIMTEXT-HOST FOLDER: starts the stand-in host's
listening socket in FOLDER as the host does and exits 0 when the socket's
name did not exist before the socket listened, and a connection to the name
succeeds at once afterwards."""

import importlib
import os
import runpy
import socket
import sys


def load_host(path):
    """The stand-in host's server module, from the package that the launcher
    at `path` finds."""
    runpy.run_path(path, run_name="rimtext_host_launcher")["load_package"](path)
    return importlib.import_module("standin_host.server")


def main():
    host = load_host(sys.argv[1])
    folder = sys.argv[2]
    sock_path, _registration = host.paths(folder)
    named_before_listening = []
    listen = socket.socket.listen

    def watched_listen(self, *args):
        named_before_listening.append(os.path.lexists(sock_path))
        return listen(self, *args)

    socket.socket.listen = watched_listen
    server, path, _inode = host.listen(folder)
    socket.socket.listen = listen
    if named_before_listening != [False]:
        print("the socket had its name before it listened: %r" % named_before_listening)
        return 1
    caller = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    caller.connect(path)
    caller.close()
    server.close()
    os.unlink(path)
    print("named once listening")
    return 0


if __name__ == "__main__":
    sys.exit(main())
