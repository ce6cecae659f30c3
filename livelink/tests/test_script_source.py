"""The script's source as Live's interpreter and the installer see it."""

import ast
import os
import re
import sys
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      "..", "script", "VelorinLive", "__init__.py")


class ScriptSourceTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        with open(SCRIPT, encoding="utf-8") as f:
            cls.source = f.read()

    def test_parses_with_python_3_7_syntax(self):
        ast.parse(self.source, SCRIPT, feature_version=(3, 7))

    def test_imports_only_the_standard_library_and_live(self):
        allowed = set(sys.stdlib_module_names) | {"Live", "_Framework"}
        imported = set()
        for node in ast.walk(ast.parse(self.source)):
            if isinstance(node, ast.Import):
                imported.update(alias.name.split(".")[0] for alias in node.names)
            elif isinstance(node, ast.ImportFrom):
                imported.add(node.module.split(".")[0])
        self.assertEqual(imported - allowed, set())

    def test_the_installer_finds_the_version_near_the_top(self):
        head = self.source.splitlines()[:20]
        versions = [m.group(1) for m in (re.match(r'BRIDGE_VERSION = "([^"]+)"$', l) for l in head) if m]
        self.assertEqual(versions, ["0.1.0"])


if __name__ == "__main__":
    unittest.main()
