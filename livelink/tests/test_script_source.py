"""The script's source as Live's interpreter and the installer see it."""

import ast
import importlib.util
import os
import re
import sys
import sysconfig
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "..", "script", "VelorinLive", "__init__.py")


class ScriptSourceTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(SCRIPT, encoding="utf-8") as f:
            cls.source = f.read()

    def test_parses_with_python_3_7_syntax(self):
        if sys.version_info >= (3, 8):
            ast.parse(self.source, SCRIPT, feature_version=(3, 7))
        else:
            ast.parse(self.source, SCRIPT)  # this interpreter is Live's own version

    def test_imports_only_the_standard_library_and_live(self):
        imported = set()
        for node in ast.walk(ast.parse(self.source)):
            if isinstance(node, ast.Import):
                imported.update(alias.name.split(".")[0] for alias in node.names)
            elif isinstance(node, ast.ImportFrom):
                imported.add(node.module.split(".")[0])
        self.assertEqual({name for name in imported if not _in_standard_library(name)},
                         {"Live", "_Framework"})

    def test_the_installer_finds_the_version_near_the_top(self):
        head = self.source.splitlines()[:20]
        versions = [m.group(1) for m in (re.match(r'BRIDGE_VERSION = "([^"]+)"$', l) for l in head) if m]
        self.assertEqual(versions, ["0.1.0"])


def _in_standard_library(name):
    if hasattr(sys, "stdlib_module_names"):
        return name in sys.stdlib_module_names
    # Before 3.10: built in, or found in the interpreter's own library folder
    # (not in its site-packages).
    if name in sys.builtin_module_names:
        return True
    spec = importlib.util.find_spec(name)
    if spec is None or not spec.origin:
        return False
    library = os.path.normcase(sysconfig.get_paths()["stdlib"])
    origin = os.path.normcase(os.path.abspath(spec.origin))
    return origin.startswith(library + os.sep) and "site-packages" not in origin


if __name__ == "__main__":
    unittest.main()
