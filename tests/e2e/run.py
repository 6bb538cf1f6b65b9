#!/usr/bin/env python3
"""Runs the end-to-end scenarios: each in its own network and process
namespace, with its own X screen (Xvfb, 1024x768, no window manager), program
folder and printer folder, all sharing the built program.

    run.py [-R REGEX] [-j N] [--build DIR] [--keep]

Every check prints a line (PASS, FAIL, or KNOWN for a known fault not yet
mended); the last line is "N passed, N failed". Screenshots and logs of each
scenario go to BUILD/e2e-results/<scenario>/. QUILLA_E2E_DISPLAY names an X
server to use instead of Xvfb (to watch one scenario run)."""
import argparse
import importlib.util
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

# The longest a scenario may run: far beyond the slowest on a crowded machine
# (every step waits for its event, at most shop.core.PATIENCE); one that
# goes on past it hangs, is stopped with everything it started, and fails.
SCENARIO_LIMIT = 25 * 60

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, HERE)


def scenarios():
    out = []
    d = os.path.join(HERE, 'scenarios')
    for f in sorted(os.listdir(d)):
        m = re.match(r'^\d+_(\w+)\.py$', f)
        if m:
            out.append((m.group(1), os.path.join(d, f)))
    return out


# ---------------------------------------------------------------- one scenario (inside its namespaces)
def start_xvfb(logs, screens=None, tries=3):
    """Xvfb now and then fails to compile its keymap when several start at
    once; such a start is tried again. `screens`: the sizes of its X screens
    (one 1024x768 screen when not given)."""
    for attempt in range(tries):
        try:
            return start_xvfb_once(logs, screens or ['1024x768x24'])
        except RuntimeError:
            if attempt == tries - 1:
                raise
            time.sleep(1 + attempt)


def start_xvfb_once(logs, screens):
    r, w = os.pipe()
    log = open(os.path.join(logs, 'xvfb.log'), 'ab')
    args = [a for i, size in enumerate(screens) for a in ('-screen', str(i), size)]
    # The screens' pixels as the server holds them, in files that screenshots
    # read (xwd reading the root window gives some programs' windows as black
    # once another program's window is on the screen).
    fbdir = tempfile.mkdtemp(prefix='fb-', dir=os.path.dirname(os.path.abspath(logs)))
    p = subprocess.Popen(['Xvfb', '-displayfd', str(w)] + args + ['-nolisten', 'tcp', '-noreset', '-fbdir', fbdir],
                         pass_fds=(w,), stdout=log, stderr=subprocess.STDOUT)
    os.close(w)
    num = b''
    while not num.endswith(b'\n'):
        c = os.read(r, 16)
        if not c:
            break
        num += c
    os.close(r)
    if not num.strip():
        p.kill()
        p.wait()
        raise RuntimeError('Xvfb did not start')
    display = ':' + num.decode().strip()
    from shop import core
    core.FRAMEBUFFERS[display] = fbdir
    return p, display


def run_one(name, path, root, build_dir):
    from shop.core import Shop, ScenarioError
    os.makedirs(root, exist_ok=True)
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    logs = os.path.join(root, 'logs')
    os.makedirs(logs, exist_ok=True)
    spec = importlib.util.spec_from_file_location('scenario_' + name, path)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    xvfb = None
    display = os.environ.get('QUILLA_E2E_DISPLAY')
    if not display:
        # a scenario may ask for more X screens (XVFB_SCREENS = ['1024x768x24', ...])
        xvfb, display = start_xvfb(logs, getattr(mod, 'XVFB_SCREENS', None))

    def report(text):
        sys.stdout.write(text + '\n')
        sys.stdout.flush()

    shop = Shop(name, root, build_dir, display, report)
    try:
        mod.run(shop)
    except ScenarioError as e:
        shop.failed_step(e)
    except Exception:
        shop.failed_step(traceback.format_exc().strip().replace('\n', '\n    '))
    finally:
        try:
            shop.screenshot('end')
            shop.stop()
        except Exception:
            pass
        if xvfb:
            xvfb.terminate()
    report('RESULT %d %d %d %d' % (shop.passed, shop.failed, shop.known, shop.stale_marks))


# ---------------------------------------------------------------- the runner
def program_bin(build_dir, tmp):
    """The built program and LiteSQL, once, where the scenario folders can
    hard-link them (the same file system)."""
    b = os.path.join(tmp, 'bin')
    os.makedirs(b, exist_ok=True)
    for f in ('quilla', 'LiteSQL', 'quilla-inetdb'):
        src = os.path.join(build_dir, f)
        if not os.path.exists(src):
            sys.exit('%s is missing: build first (scripts/build)' % src)
        try:
            os.link(src, os.path.join(b, f))
        except OSError:
            shutil.copy2(src, os.path.join(b, f))
    return b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('-R', dest='regex', default='')
    ap.add_argument('-j', dest='jobs', type=int, default=os.cpu_count() or 2)
    ap.add_argument('--build', default=os.path.join(ROOT, os.environ.get('BUILD_DIR', 'build')))
    ap.add_argument('--keep', action='store_true', help='keep the scenario folders (databases and all)')
    ap.add_argument('--limit', type=int, default=SCENARIO_LIMIT, help='seconds a scenario may run at most')
    ap.add_argument('--one', nargs=3, metavar=('NAME', 'PATH', 'ROOT'), help=argparse.SUPPRESS)
    a = ap.parse_args()
    build_dir = os.path.abspath(a.build)
    if a.one:
        run_one(a.one[0], a.one[1], a.one[2], os.environ['QUILLA_E2E_BIN'])
        return 0

    if os.geteuid() != 0:
        # Each scenario needs namespaces of its own (the till's fixed port).
        print('e2e: skipped, the scenarios run as root (unshare); CI runs them')
        print('0 passed, 0 failed')
        return 0
    chosen = [(n, p) for n, p in scenarios() if re.search(a.regex, n)]
    if not chosen:
        print('no scenario matches %r' % a.regex)
        print('0 passed, 0 failed')
        return 1
    tmp = tempfile.mkdtemp(prefix='quilla-e2e.')
    os.chmod(tmp, 0o755)  # the database server runs as postgres inside
    bindir = program_bin(build_dir, tmp)
    results = os.path.join(build_dir, 'e2e-results')
    jobs = max(1, min(a.jobs, len(chosen)))
    print('e2e: %d scenario(s), %d at a time; screenshots and logs in %s' % (len(chosen), jobs, results))
    sys.stdout.flush()
    lock = threading.Lock()
    totals = {'passed': 0, 'failed': 0, 'known': 0, 'stale': 0}
    times = {}
    failures = []   # the failed checks, said again at the end
    work = queue.Queue()
    for c in chosen:
        work.put(c)

    def worker():
        while True:
            try:
                name, path = work.get_nowait()
            except queue.Empty:
                return
            root = os.path.join(tmp, name)
            started = time.time()
            env = dict(os.environ, QUILLA_E2E_BIN=bindir, PYTHONUNBUFFERED='1')
            cmd = ['unshare', '--net', '--pid', '--fork', '--mount-proc', '--kill-child',
                   sys.executable, os.path.abspath(__file__), '--one', name, path, root]
            p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True,
                                 errors='replace')
            # killing unshare ends its namespace: the scenario and all it started
            overran = threading.Event()
            limit = threading.Timer(a.limit, lambda: (overran.set(), p.kill()))
            limit.start()
            got = None
            for line in p.stdout:
                line = line.rstrip('\n')
                m = re.match(r'^RESULT (\d+) (\d+) (\d+) (\d+)$', line)
                if m:
                    got = tuple(map(int, m.groups()))
                    continue
                with lock:
                    print('[%s] %s' % (name, line))
                    sys.stdout.flush()
                    if line.lstrip().startswith('FAIL'):
                        failures.append('[%s] %s' % (name, line.strip().splitlines()[0][:300]))
            p.wait()
            limit.cancel()
            with lock:
                if overran.is_set():
                    print('[%s] FAIL the scenario did not end within %d minutes: stopped' % (name, a.limit // 60))
                    failures.append('[%s] FAIL the scenario did not end within %d minutes' % (name, a.limit // 60))
                    passed, failed, known, stale = got or (0, 0, 0, 0)
                    got = (passed, failed + 1, known, stale)
                elif got is None:
                    print('[%s] FAIL the scenario ended without its result (exit %s)' % (name, p.returncode))
                    failures.append('[%s] FAIL the scenario ended without its result' % name)
                    got = (0, 1, 0, 0)
                totals['passed'] += got[0]
                totals['failed'] += got[1]
                totals['known'] += got[2]
                totals['stale'] += got[3]
                times[name] = time.time() - started
                print('[%s] done in %.0fs: %d passed, %d failed, %d known faults' % (name, times[name], *got[:3]))
                sys.stdout.flush()
            # keep what a person looks at after the run
            dest = os.path.join(results, name)
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest, exist_ok=True)
            for sub in ('shots', 'logs', 'printers'):
                if os.path.isdir(os.path.join(root, sub)):
                    shutil.copytree(os.path.join(root, sub), os.path.join(dest, sub))
            if not a.keep:
                shutil.rmtree(root, ignore_errors=True)

    threads = [threading.Thread(target=worker) for _ in range(jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if not a.keep:
        shutil.rmtree(tmp, ignore_errors=True)
    else:
        print('e2e: scenario folders kept in %s' % tmp)
    if totals['stale']:
        print('%d check(s) marked with a fault passed: the fault is mended, drop the mark' % totals['stale'])
    if totals['known']:
        print('%d known fault(s) not counted' % totals['known'])
    if failures:
        print('e2e: the failed checks (screenshots in %s):' % results)
        for f in sorted(failures):
            print('  ' + f)
    print('%d passed, %d failed' % (totals['passed'], totals['failed']))
    return 1 if totals['failed'] else 0


if __name__ == '__main__':
    sys.exit(main())
