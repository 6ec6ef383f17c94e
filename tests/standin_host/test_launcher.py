"""tools/rimtext-host finds the package where it travels with it, and
tools/dxfread.py reads drawings with the package's reader."""

import os
import runpy
import shutil
import sys
import unittest
from unittest import mock

import fixtures

from standin_host import drawing

LAUNCHER = runpy.run_path(fixtures.LAUNCHER, run_name="rimtext_host_launcher")


class PackageFolderTest(fixtures.HostTestCase):
    def lay_out(self, *files):
        for name in files:
            path = self.path(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w"):
                pass

    def test_beside_the_launcher_in_share_rimtext_or_in_the_source_tree(self):
        package = "standin_host/__init__.py"
        cases = [
            ("build", ["build/bin/rimtext-host", "build/bin/" + package], "build/bin/rimtext-host", "build/bin"),
            ("installed", ["p/bin/rimtext-host", "p/share/rimtext/" + package], "p/bin/rimtext-host",
             "p/share/rimtext"),
            ("source tree", ["src/tools/rimtext-host", "src/" + package], "src/tools/rimtext-host", "src"),
            ("beside comes first", ["b/bin/rimtext-host", "b/bin/" + package, "b/share/rimtext/" + package],
             "b/bin/rimtext-host", "b/bin"),
            ("no package", ["n/bin/rimtext-host", "n/bin/standin_host/server.py"], "n/bin/rimtext-host", None),
        ]
        for name, files, launcher, folder in cases:
            with self.subTest(name=name):
                self.lay_out(*files)
                found = LAUNCHER["package_folder"](self.path(launcher))
                self.assertEqual(found, None if folder is None else self.path(folder))

    def test_a_link_to_the_launcher_finds_the_package_of_the_launcher(self):
        self.lay_out("p/bin/rimtext-host", "p/share/rimtext/standin_host/__init__.py")
        os.mkdir(self.path("elsewhere"))
        os.symlink(self.path("p/bin/rimtext-host"), self.path("elsewhere/rimtext-host"))
        self.assertEqual(LAUNCHER["package_folder"](self.path("elsewhere/rimtext-host")),
                         self.path("p/share/rimtext"))

    def test_a_launcher_without_its_package_says_where_it_looked(self):
        launcher = self.path("bin/rimtext-host")
        os.mkdir(self.path("bin"))
        shutil.copy(fixtures.LAUNCHER, launcher)
        moved = runpy.run_path(launcher, run_name="rimtext_host_launcher")
        with mock.patch.dict(sys.modules):     # as if the package had not been loaded yet
            for name in [name for name in sys.modules if name.split(".")[0] == "standin_host"]:
                del sys.modules[name]
            with self.assertRaises(SystemExit) as refused:
                moved["load_package"](launcher)
        self.assertEqual(str(refused.exception), "rimtext-host: the standin_host package is neither beside %s "
                                                 "nor in ../share/rimtext" % launcher)


class OneReaderTest(unittest.TestCase):
    def test_the_scripts_read_drawings_with_the_hosts_reader(self):
        dxfread = runpy.run_path(os.path.join(fixtures.SOURCE_DIR, "tools", "dxfread.py"))
        self.assertIs(dxfread["read_dxf"], drawing.read_dxf)


if __name__ == "__main__":
    unittest.main()
