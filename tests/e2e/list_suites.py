"""Prints MODULE.CLASS for every test class of the end-to-end modules (test_*.py in this folder):
each class that defines a test method, or inherits one from a class of its module. CMake registers
one test per line, so that a class added to a module runs without being named anywhere else. The
modules are parsed, not imported, so that listing needs none of their readers."""

import ast
import os
import sys


def suites(folder):
    for file_name in sorted(os.listdir(folder)):
        if not (file_name.startswith("test_") and file_name.endswith(".py")):
            continue
        module = file_name[:-3]
        with open(os.path.join(folder, file_name)) as handle:
            tree = ast.parse(handle.read(), file_name)
        classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}

        def has_tests(node):
            if any(isinstance(item, ast.FunctionDef) and item.name.startswith("test") for item in node.body):
                return True
            return any(isinstance(base, ast.Name) and base.id in classes and has_tests(classes[base.id])
                       for base in node.bases)

        for name, node in classes.items():
            if has_tests(node):
                yield "%s.%s" % (module, name)


if __name__ == "__main__":
    for suite in suites(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))):
        print(suite)
