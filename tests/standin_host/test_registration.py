"""The folder where a running host makes itself known: where it is, and
that it is the user's own and closed to others."""

import os
import stat
import sys
import unittest
from unittest import mock

import fixtures

from standin_host import registration


class RegistrationDirectoryTest(unittest.TestCase):
    def test_where_hosts_register(self):
        private = "/tmp/rimtext-hosts-%d" % os.getuid()
        cases = [
            ({"RIMTEXT_HOST_DIR": "/x/hosts", "XDG_RUNTIME_DIR": "/run/user/1000"}, "/x/hosts"),
            ({"RIMTEXT_HOST_DIR": "", "XDG_RUNTIME_DIR": "/run/user/1000"}, "/run/user/1000/rimtext-hosts"),
            ({"XDG_RUNTIME_DIR": "/run/user/1000"}, "/run/user/1000/rimtext-hosts"),
            ({"XDG_RUNTIME_DIR": "run/user/1000"}, private),     # a relative path is no runtime folder
            ({"XDG_RUNTIME_DIR": ""}, private),
            ({}, private),
        ]
        for environment, folder in cases:
            with self.subTest(environment=environment):
                with mock.patch.dict(os.environ, environment, clear=True):
                    self.assertEqual(registration.registration_directory(), folder)

    def test_the_socket_and_the_registration_by_the_prog_id(self):
        self.assertEqual(registration.paths("/f"), ("/f/BricscadApp.AcadApplication.sock",
                                                    "/f/BricscadApp.AcadApplication.registration"))


class PrepareDirectoryTest(fixtures.HostTestCase):
    def refusal(self, path):
        with self.assertRaises(SystemExit) as refused:
            registration.prepare_directory(path)
        return str(refused.exception)

    def test_a_new_folder_is_private(self):
        path = self.path("hosts")
        registration.prepare_directory(path)
        self.assertEqual(stat.S_IMODE(os.lstat(path).st_mode), 0o700)
        registration.prepare_directory(path)    # and found so again

    def test_a_folder_that_is_not_private_is_refused(self):
        os.mkdir(self.path("folder"), 0o700)
        self.write("file", b"")
        os.symlink("folder", self.path("link"))
        for mode in (0o720, 0o702, 0o777):
            with self.subTest(mode=oct(mode)):
                os.chmod(self.path("folder"), mode)
                self.assertEqual(self.refusal(self.path("folder")),
                                 "rimtext-host: others may write to %s; chmod 700 it" % self.path("folder"))
        os.chmod(self.path("folder"), 0o750)
        registration.prepare_directory(self.path("folder"))   # others may look, not write
        for name in ("file", "link"):
            with self.subTest(name=name):
                self.assertEqual(self.refusal(self.path(name)),
                                 "rimtext-host: %s is not a folder" % self.path(name))
        self.assertTrue(self.refusal(self.path("file/hosts")).startswith(
            "rimtext-host: cannot create %s: " % self.path("file/hosts")))

    @unittest.skipUnless(os.getuid() == 0, "needs root to give a folder away")
    def test_a_folder_of_another_user_is_refused(self):
        os.mkdir(self.path("theirs"), 0o700)
        os.chown(self.path("theirs"), 65534, 65534)
        self.assertEqual(self.refusal(self.path("theirs")),
                         "rimtext-host: %s belongs to another user" % self.path("theirs"))

    def test_the_registration_names_the_launcher_and_replaces_the_old_one(self):
        _sock, path = registration.paths(self.folder)
        self.write(os.path.basename(path), b"old\n")
        with mock.patch.object(sys, "argv", ["bin/rimtext-host", "drawing.dxf"]):
            registration.write_registration(path)
        with open(path) as f:
            self.assertEqual(f.read(), os.path.abspath("bin/rimtext-host") + "\n")
        self.assertEqual(os.listdir(self.folder), [os.path.basename(path)])


if __name__ == "__main__":
    unittest.main()
