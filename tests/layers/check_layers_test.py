#!/usr/bin/env python3
"""The layer check fails on an include of a higher floor and on a circle of
two folders, passes on a clean tree, and passes on the program itself.

    check_layers_test.py PROJECT_ROOT"""
import os
import subprocess
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
check = os.path.join(root, 'scripts', 'check-layers')
fixtures = os.path.join(root, 'tests', 'layers', 'fixtures')


def run(tree):
    r = subprocess.run([sys.executable, check, tree], capture_output=True, text=True)
    return r.returncode, r.stdout


failures = []


def expect(name, ok, detail):
    print(('ok   ' if ok else 'FAIL ') + name)
    if not ok:
        failures.append(name)
        print(detail)


rc, out = run(os.path.join(fixtures, 'upward'))
expect('upward include fails', rc == 1 and 'src/low/Model.h:2: low includes high, a higher floor' in out
       and 'circle' not in out, out)

rc, out = run(os.path.join(fixtures, 'circle'))
expect('two-folder circle fails', rc == 1 and 'circle of folders: high -> low -> high' in out, out)

rc, out = run(os.path.join(fixtures, 'clean'))
expect('clean tree passes', rc == 0 and out == '', out)

rc, out = run(root)
expect('the program passes', rc == 0 and out == '', out)

sys.exit(1 if failures else 0)
