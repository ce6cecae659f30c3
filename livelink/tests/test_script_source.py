"""The script's source as Live's interpreter and the installer see it: every
module of the package."""

import ast
import builtins
import importlib.util
import os
import re
import symtable
import sys
import sysconfig
import unittest

PACKAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "script", "VelorinLive")


class ScriptSourceTests(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.sources = {}
        for name in sorted(os.listdir(PACKAGE)):
            if name.endswith(".py"):
                with open(os.path.join(PACKAGE, name), encoding="utf-8") as f:
                    cls.sources[name] = f.read()

    def modules(self):
        for name, source in self.sources.items():
            with self.subTest(module=name):
                yield name, source

    def test_parses_with_python_3_7_syntax(self):
        for name, source in self.modules():
            if sys.version_info >= (3, 8):
                ast.parse(source, name, feature_version=(3, 7))
            else:
                ast.parse(source, name)  # this interpreter is Live's own version

    def test_imports_only_the_standard_library_live_and_its_own_modules(self):
        outside = set()
        for name, source in self.modules():
            for node in ast.walk(ast.parse(source)):
                if isinstance(node, ast.Import):
                    outside.update(alias.name.split(".")[0] for alias in node.names)
                elif isinstance(node, ast.ImportFrom) and node.level == 0:
                    outside.add(node.module.split(".")[0])
                elif isinstance(node, ast.ImportFrom):
                    # from . import a, b  or  from .a import x: modules of the package
                    own = [node.module] if node.module else [alias.name for alias in node.names]
                    self.assertEqual(node.level, 1)
                    for module in own:
                        self.assertIn(module + ".py", self.sources)
        self.assertEqual({name for name in outside if not _in_standard_library(name)},
                         {"Live", "_Framework"})

    def test_every_name_a_module_reads_is_defined_or_imported_in_it(self):
        # A helper moved to another module without its import fails only when
        # Live runs the one command that reaches it.
        for name, source in self.modules():
            top = symtable.symtable(source, name, "exec")
            defined = {s.get_name() for s in top.get_symbols()
                       if s.is_assigned() or s.is_imported() or s.is_namespace()}
            self.assertEqual(sorted(n for n in _globals_read(top) if n not in defined
                                    and not hasattr(builtins, n)), [])

    def test_the_installer_finds_the_version_near_the_top(self):
        head = self.sources["__init__.py"].splitlines()[:20]
        versions = [m.group(1) for m in (re.match(r'BRIDGE_VERSION = "([^"]+)"$', l) for l in head) if m]
        self.assertEqual(versions, ["0.2.0"])


def _globals_read(table):
    """The global names that table and the scopes inside it read."""
    names = set()
    for symbol in table.get_symbols():
        if symbol.is_referenced() and (symbol.is_global() or table.get_type() == "module"):
            names.add(symbol.get_name())
    for child in table.get_children():
        names |= _globals_read(child)
    return names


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
