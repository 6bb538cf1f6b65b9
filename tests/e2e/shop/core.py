"""One scenario's shop: its program folder, X screen, till process, database,
printers and the checks it reports.

Controls are found in one way only: the till's screen listing (QUILLA_UI_PROBE,
a local socket answering "list" with every visible window and control), by
window class and the control's objectName or shown text. Input is real X input
through xdotool; nothing here talks to the program any other way."""
import json
import os
import re
import socket
import subprocess
import time

PG_HOST = '127.0.0.1'
PG_PORT = 2433


class ScenarioError(Exception):
    """A step could not be taken (a window never came, a control is missing):
    the scenario stops and the step counts as a failed check."""


class TillEnded(ScenarioError):
    """The till's process has ended: it shows no window any more."""


# How long a step waits for what it needs: a window or control, a message, a
# row, a printed ticket, the till's end. A loaded machine answers ten times
# slower than an idle one and more; a wait ends at the event, and one that
# runs out stops the scenario (or fails its check) saying what did not come,
# never goes on as if it had come.
PATIENCE = 300

# How long the till may take to answer the screen listing. A till that is
# busy (a loaded machine, a long step on its screen) answers late; one that
# has not answered in this time is stuck, and the scenario says so. A probe
# that did not answer is never read as "no window".
PROBE_PATIENCE = PATIENCE


def gbk(text):
    return text.encode('gbk')


class Shop:
    def __init__(self, name, root, build_dir, display, report):
        self.name = name
        self.root = root                  # this scenario's own folder
        self.build_dir = build_dir
        self.dir = os.path.join(root, 'program')
        self.printers = os.path.join(root, 'printers')
        self.shots = os.path.join(root, 'shots')
        self.logs = os.path.join(root, 'logs')
        self.display = display
        self.report = report
        self.till = None
        self.till_log = None
        self.step_no = 0
        self.passed = 0
        self.failed = 0
        self.known = 0
        for d in (self.printers, self.shots, self.logs):
            os.makedirs(d, exist_ok=True)
        self.probe_path = os.path.join(root, 'probe.sock')
        self.starts = 0
        self.passwords = {}     # user number -> password, once changed at a login
        self.stale_marks = 0    # marked checks that passed: their fault is mended

    # ------------------------------------------------------------ checks
    def say(self, text):
        self.report(text)

    def check(self, label, ok, detail='', fault=None):
        """One check: prints its line and counts it. `fault` names a known
        fault not yet mended: a failure then counts as known, not failed."""
        if ok:
            self.passed += 1
            if fault:
                self.stale_marks += 1
                self.say('PASS %s (marked [%s]: the fault is mended, drop the mark)' % (label, fault))
            else:
                self.say('PASS %s' % label)
            return True
        if fault:
            self.known += 1
            self.say('KNOWN %s [%s] %s' % (label, fault, detail))
        else:
            self.failed += 1
            self.say('FAIL %s %s' % (label, detail))
        self.screenshot('fail-' + re.sub(r'\W+', '_', label)[:40])
        return False

    def check_eq(self, label, got, want, fault=None):
        return self.check('%s = %s' % (label, want), got == want, '(got %r)' % (got,), fault)

    def check_eq_soon(self, label, get, want, timeout=PATIENCE, fault=None):
        """check_eq on get(), asked again until it gives `want` or the
        time-out passes: the till may still be answering the last input (a
        loaded machine answers late), and a check must not race it."""
        end = time.time() + timeout
        got = get()
        while got != want and time.time() < end:
            time.sleep(0.15)
            got = get()
        return self.check_eq(label, got, want, fault)

    def check_soon(self, label, ok, detail=lambda: '', timeout=PATIENCE, fault=None):
        """check on ok(), asked again until it holds or the time-out passes
        (the till answers the last input late on a loaded machine); the
        failure says detail()."""
        end = time.time() + timeout
        good = ok()
        while not good and time.time() < end:
            time.sleep(0.15)
            good = ok()
        return self.check(label, good, '' if good else detail(), fault)

    def failed_step(self, err):
        self.failed += 1
        self.say('FAIL step: %s' % err)
        self.screenshot('fail-step')
        self.dump_listing('fail-step')

    def dump_listing(self, label):
        """What the screen listing shows, one control a line, into the logs."""
        try:
            lst = self.ui.listing(timeout=20)
            lines = ['modal: %s  focus: %s  shows: %s' % (lst.get('modal'), lst.get('focus', {}).get('name'),
                                                         lst.get('shows'))]
            for w in lst['windows']:
                lines.append('== %s "%s" modal=%s %s' % (w['class'], w['title'], w['modal'], w['rect']))
                for c in w['controls']:
                    lines.append('   %s %s %r %s%s' % (c['class'], c['name'], c.get('text', '')[:60], c['shown'],
                                                     '' if c['enabled'] else ' disabled'))
            open(os.path.join(self.logs, 'listing-%s.txt' % label), 'w').write('\n'.join(lines) + '\n')
        except Exception:
            pass

    # ------------------------------------------------------------ program folder
    def lay_folder(self, set_ini=None):
        """The program folder as scripts/install-folder lays it, sharing the built program."""
        env = dict(os.environ, BUILD_DIR=self.build_dir)
        src = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'scripts', 'install-folder')
        subprocess.run([src, self.dir], env=env, check=True)
        if set_ini:
            self.write_ini(set_ini)

    def write_ini(self, sections):
        """Sets keys of set.ini (GBK, CRLF) keeping the others."""
        path = os.path.join(self.dir, 'set.ini')
        data = {}
        order = []
        cur = None
        if os.path.exists(path):
            for line in open(path, 'rb').read().decode('gbk').splitlines():
                line = line.strip()
                m = re.match(r'^\[(.*)\]$', line)
                if m:
                    cur = m.group(1)
                    if cur not in data:
                        data[cur] = {}
                        order.append(cur)
                elif '=' in line and cur is not None:
                    k, v = line.split('=', 1)
                    data[cur][k] = v
        for sec, kv in sections.items():
            if sec not in data:
                data[sec] = {}
                order.append(sec)
            data[sec].update(kv)
        text = ''.join('[%s]\r\n' % s + ''.join('%s=%s\r\n' % kv for kv in data[s].items()) for s in order)
        open(path, 'wb').write(text.encode('gbk'))

    def read_ini(self, section, key):
        path = os.path.join(self.dir, 'set.ini')
        cur = None
        for line in open(path, 'rb').read().decode('gbk').splitlines():
            line = line.strip()
            m = re.match(r'^\[(.*)\]$', line)
            if m:
                cur = m.group(1)
            elif cur == section and line.startswith(key + '='):
                return line.split('=', 1)[1]
        return None

    # ------------------------------------------------------------ the till
    def start_till(self, wait_for=None, timeout=PATIENCE, env_extra=None):
        """Starts the till of this program folder; `env_extra` adds to or
        replaces its environment (another computer's name, for example)."""
        self.starts += 1
        env = dict(os.environ)
        # A computer of its own: its home (the locale file), its runtime folder.
        home = os.path.join(self.root, 'home')
        xdg = os.path.join(self.root, 'xdg')
        for d in (home, xdg):
            os.makedirs(d, mode=0o700, exist_ok=True)
        env.update(DISPLAY=self.display, QUILLA_UI_PROBE=self.probe_path, QUILLA_PRINTER_DIR=self.printers,
                   QT_QPA_PLATFORM='xcb', LANG='C.UTF-8', QUILLA_COMPUTERNAME='TILL1', HOME=home,
                   XDG_RUNTIME_DIR=xdg)
        env.pop('QUILLA_PROGRAM_DIR', None)
        for k in ('QT_QPA_PLATFORM_PLUGIN_PATH',):
            env.pop(k, None)
        env.update(env_extra or {})
        self.till_log = open(os.path.join(self.logs, 'till-%d.log' % self.starts), 'wb')
        self.till = subprocess.Popen([os.path.join(self.dir, 'quilla')], cwd=self.dir, env=env,
                                     stdout=self.till_log, stderr=subprocess.STDOUT)
        if wait_for:
            return self.ui.wait_window(wait_for, timeout=timeout)
        return None

    def twin(self, label='second'):
        """Another start of this shop's till on the same computer: the same
        program folder, home and computer name, with a screen listing and
        logs of its own. Its checks are told through this shop."""
        other = Shop(self.name, self.root, self.build_dir, self.display, self.report)
        other.probe_path = os.path.join(self.root, 'probe-%s.sock' % label)
        other.logs = os.path.join(self.logs, label)
        os.makedirs(other.logs, exist_ok=True)
        other.step_no = 200
        other.passwords = self.passwords
        return other

    def till_running(self):
        return self.till is not None and self.till.poll() is None

    def wait_till_exit(self, timeout=PATIENCE):
        try:
            return self.till.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioError('the till did not end within %ds' % timeout)

    def kill_till(self, sig=9):
        if self.till_running():
            os.kill(self.till.pid, sig)
            self.till.wait(PATIENCE)

    def stop(self):
        if self.till_running():
            self.till.terminate()
            try:
                self.till.wait(10)
            except subprocess.TimeoutExpired:
                self.till.kill()

    # ------------------------------------------------------------ the database engine
    def engine_pids(self):
        """The processes of this program folder's DBSql/LiteSQL."""
        want = os.path.realpath(os.path.join(self.dir, 'DBSql', 'LiteSQL'))
        pids = []
        for e in os.listdir('/proc'):
            if not e.isdigit():
                continue
            try:
                if os.path.realpath(os.readlink('/proc/%s/exe' % e)) == want:
                    pids.append(int(e))
            except OSError:
                pass
        return pids

    def engine_running(self):
        return bool(self.engine_pids())

    def stop_engine(self, timeout=PATIENCE):
        """Stops LiteSQL (and with it its server) as a restart of the computer
        leaves it: not running, the database kept."""
        import signal
        for pid in self.engine_pids():
            os.kill(pid, signal.SIGTERM)
        end = time.time() + timeout
        while self.engine_running():
            if time.time() > end:
                raise ScenarioError('LiteSQL did not stop within %ds' % timeout)
            time.sleep(0.2)

    @property
    def ui(self):
        return Ui(self)

    # ------------------------------------------------------------ database
    def sql(self, query, *args):
        """Rows of a query on the till's database (psql, tab separated).
        Arguments are passed as psql variables :'v1', :'v2', ..."""
        cmd = ['psql', '-X', '-q', '-A', '-t', '-F', '\t', '-h', PG_HOST, '-p', str(PG_PORT), '-U', 'sa', '-d', 'qvcash',
               '-v', 'ON_ERROR_STOP=1']
        for i, a in enumerate(args, 1):
            cmd += ['-v', 'v%d=%s' % (i, a)]
        r = subprocess.run(cmd, input=query, capture_output=True, text=True,
                           env=dict(os.environ, PGPASSWORD=self.db_password()), timeout=PATIENCE)
        if r.returncode != 0:
            raise ScenarioError('sql failed: %s\n%s' % (query, r.stderr.strip()))
        return [line.split('\t') for line in r.stdout.splitlines() if line != '']

    def db_password(self):
        """sa's password: the shop's own, kept by LiteSQL beside its data."""
        try:
            with open(os.path.join(self.dir, 'DBSql', 'LiteSQL.password')) as f:
                return f.readline().strip() or 'tiw'
        except OSError:
            return 'tiw'

    def sql_value(self, query, *args):
        rows = self.sql(query, *args)
        return rows[0][0] if rows else None

    def wait_row(self, query, *args, timeout=PATIENCE):
        end = time.time() + timeout
        while True:
            rows = self.sql(query, *args)
            if rows:
                return rows
            if time.time() > end:
                return []
            time.sleep(0.2)

    # ------------------------------------------------------------ printers
    def printed(self, name):
        """Bytes sent to the printer `name` (a file in the printer folder)."""
        path = os.path.join(self.printers, name)
        return open(path, 'rb').read() if os.path.exists(path) else b''

    def printer_files(self):
        return sorted(os.listdir(self.printers))

    def wait_printed(self, name, contains, start=0, timeout=PATIENCE):
        """Waits until the printer `name` received text holding `contains`
        (after byte `start`); returns that text decoded from GBK."""
        end = time.time() + timeout
        while True:
            text = self.printed(name)[start:].decode('gbk', errors='replace')
            if contains in text or time.time() > end:
                return text
            time.sleep(0.2)

    # ------------------------------------------------------------ screenshots
    def screen_dump(self, screen=None):
        """The X screen (or X screen number `screen`) as an xwd dump: the
        server's own framebuffer file where the runner started it, else
        what xwd reads of the root window."""
        fbdir = FRAMEBUFFERS.get(self.display)
        if fbdir:
            with open(os.path.join(fbdir, 'Xvfb_screen%d' % (screen or 0)), 'rb') as f:
                return f.read()
        display = self.display if screen is None else '%s.%d' % (self.display, screen)
        for attempt in range(3):
            xwd = subprocess.run(['xwd', '-root', '-silent', '-display', display], capture_output=True, timeout=PATIENCE)
            if len(xwd.stdout) >= 100:
                return xwd.stdout
            time.sleep(0.2)  # a window going away while xwd reads it
        raise ScenarioError('xwd: %s' % xwd.stderr.decode(errors='replace').strip())

    def screenshot(self, label, screen=None):
        """The whole X screen (or X screen number `screen` of the display) as
        a PNG in the scenario's screenshot folder."""
        self.step_no += 1
        path = os.path.join(self.shots, '%03d-%s.png' % (self.step_no, re.sub(r'[^\w.-]+', '_', label)))
        try:
            png = xwd_to_png(self.screen_dump(screen))
            open(path, 'wb').write(png)
        except Exception as e:
            self.say('(no screenshot: %s)' % e)
        return path

    def grab(self, screen=None):
        """The X screen's pixels now: a function (x, y) -> (r, g, b)."""
        _, _, rows = xwd_rows(self.screen_dump(screen))
        return lambda x, y: tuple(rows[y][x * 3:x * 3 + 3])


# The framebuffer folder of each X display the runner started (Xvfb -fbdir).
FRAMEBUFFERS = {}


def xwd_rows(data):
    """An xwd dump of a 24/32-bit TrueColor screen: width, height and its
    rows of R G B bytes."""
    import struct
    h = struct.unpack('>25I', data[:100])
    header_size, width, height = h[0], h[4], h[5]
    byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
    if bpp not in (24, 32):
        raise ValueError('xwd with %d bits a pixel' % bpp)
    # xwd packs 3 bytes a pixel when windows of other visuals (a translucent
    # window's 32-bit one) are on the screen
    n = bpp // 8
    start = header_size + ncolors * 12
    rows = []
    for y in range(height):
        row = data[start + y * bpl:start + y * bpl + width * n]
        rgb = bytearray(width * 3)
        if byte_order == 0:  # LSB first: B G R (x)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::n], row[1::n], row[0::n]
        else:                # MSB first: (x) R G B
            rgb[0::3], rgb[1::3], rgb[2::3] = row[n - 3::n], row[n - 2::n], row[n - 1::n]
        rows.append(bytes(rgb))
    return width, height, rows


def xwd_to_png(data):
    """An xwd dump of a 24/32-bit TrueColor screen as PNG bytes."""
    import struct
    import zlib
    width, height, rows = xwd_rows(data)
    raw = b''.join(b'\0' + r for r in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


class Ui:
    """The screen as the probe lists it, and X input onto it."""

    def __init__(self, shop):
        self.shop = shop

    # ------------------------------------------------------------ listing
    def listing(self, timeout=PROBE_PATIENCE):
        """What the till shows now, as its probe lists it. Raises TillEnded
        once the till's process has ended, and ScenarioError when the till
        runs but did not answer within `timeout` seconds."""
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if not self.shop.till_running():
                raise TillEnded('the till has ended (exit status %s)' %
                                (self.shop.till.returncode if self.shop.till else 'never started'))
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.settimeout(max(0.5, end - time.time()))
                s.connect(self.shop.probe_path)
                s.sendall(b'list\n')
                data = b''
                while not data.endswith(b'\n'):
                    chunk = s.recv(1 << 20)
                    if not chunk:
                        break
                    data += chunk
                s.close()
                return json.loads(data.decode('utf-8'))
            except (OSError, ValueError) as e:
                last = e
                time.sleep(0.1)
        raise ScenarioError('the till did not answer the screen listing within %ds: it is stuck (%s)' % (timeout, last))

    def windows(self):
        """The till's windows: none once the till has ended; a till that runs
        and does not answer stops the scenario (ScenarioError), never reads
        as a screen without windows."""
        try:
            return self.listing()['windows']
        except TillEnded:
            return []

    def top(self):
        """The window that takes input now: the modal window when one is up."""
        lst = self.listing()
        ws = lst['windows']
        modal = lst.get('modal')
        if modal:
            for w in reversed(ws):
                if w['class'] == modal:
                    return w
        return ws[-1] if ws else None

    def find_window(self, cls, title=None):
        for w in self.windows():
            if w['class'] == cls and (title is None or title in w['title']):
                return w
        return None

    def wait_window(self, cls, title=None, timeout=PATIENCE, text=None):
        """Polls until a window of class `cls` shows (and holds a control
        showing `text`, when given)."""
        end = time.time() + timeout
        while True:
            w = self.find_window(cls, title)
            if w and (text is None or any(text in c.get('text', '') for c in w['controls'])):
                return w
            if not self.shop.till_running():
                raise ScenarioError('the till ended while waiting for %s' % cls)
            if time.time() > end:
                names = [x['class'] for x in self.windows()]
                raise ScenarioError('window %s%s did not show within %ds (showing: %s)' %
                                    (cls, ' with ' + text if text else '', timeout, names))
            time.sleep(0.15)

    def wait_gone(self, cls, timeout=PATIENCE):
        end = time.time() + timeout
        while self.find_window(cls):
            if time.time() > end:
                raise ScenarioError('window %s did not close within %ds' % (cls, timeout))
            time.sleep(0.15)

    def wait_popup(self, timeout=PATIENCE):
        """Polls until a popup (a combo box's list, a menu) is open: keys
        sent before it opens would reach the control under it."""
        end = time.time() + timeout
        while True:
            popup = self.listing().get('popup')
            if popup:
                return popup
            if time.time() > end:
                raise ScenarioError('no popup opened within %ds' % timeout)
            time.sleep(0.1)

    def count_windows(self, cls):
        return sum(1 for w in self.windows() if w['class'] == cls)

    @staticmethod
    def controls(window, cls=None):
        return [c for c in window['controls'] if cls is None or c['class'] == cls]

    def control(self, window_cls, name=None, text=None, cls=None, timeout=PATIENCE, exact=False, enabled=True):
        """The control of a window named `name` (objectName) or showing `text`."""
        end = time.time() + timeout
        while True:
            w = self.find_window(window_cls)
            if w:
                for c in w['controls']:
                    if name is not None and c['name'] != name:
                        continue
                    if text is not None:
                        t = c.get('text', '').replace('&', '')
                        if (t != text) if exact else (text not in t):
                            continue
                    if cls is not None and c['class'] != cls:
                        continue
                    if c['shown'][2] <= 0 or c['shown'][3] <= 0:
                        continue
                    if enabled and not c['enabled']:
                        continue
                    return c
            if time.time() > end:
                raise ScenarioError('no control %s%s on %s' % (name or '', ' "%s"' % text if text else '', window_cls))
            time.sleep(0.15)

    def text_of(self, window_cls, name):
        w = self.find_window(window_cls)
        if not w:
            return None
        for c in w['controls']:
            if c['name'] == name:
                return c.get('text', '')
        return None

    def wait_text(self, window_cls, name, want, timeout=PATIENCE):
        end = time.time() + timeout
        while True:
            got = self.text_of(window_cls, name)
            if got == want or time.time() > end:
                return got
            time.sleep(0.15)

    def cell(self, window_cls, view_name, text, timeout=PATIENCE):
        """A cell of an item view showing `text`."""
        end = time.time() + timeout
        while True:
            w = self.find_window(window_cls)
            if w:
                for c in w['controls']:
                    if c['name'] == view_name or view_name is None:
                        for cell in c.get('cells', []):
                            if cell['text'] == text:
                                return cell
            if time.time() > end:
                raise ScenarioError('no cell "%s" in %s.%s' % (text, window_cls, view_name))
            time.sleep(0.15)

    def rows(self, window_cls, view_name):
        """The visible rows of an item view as lists of cell texts."""
        w = self.find_window(window_cls)
        out = {}
        for c in (w or {'controls': []})['controls']:
            if c['name'] == view_name:
                for cell in c.get('cells', []):
                    out.setdefault(cell['row'], {})[cell['col']] = cell['text']
        return [[r[k] for k in sorted(r)] for _, r in sorted(out.items())]

    def rows_on_screen(self, window_cls, view_name):
        """The rows of an item view as a reader sees them: a list per row,
        indexed by column, with the text of each cell wholly on the screen
        and None for a cell scrolled away or cut at the view's edge."""
        w = self.find_window(window_cls)
        out = {}
        for c in (w or {'controls': []})['controls']:
            if c['name'] == view_name:
                for cell in c.get('cells', []):
                    out.setdefault(cell['row'], {})[cell['col']] = cell['text'] if cell.get('whole') else None
        return [[r.get(k) for k in range(max(r) + 1)] for _, r in sorted(out.items())]

    # ------------------------------------------------------------ X input
    def xdo(self, *args):
        r = subprocess.run(['xdotool'] + [str(a) for a in args], env=dict(os.environ, DISPLAY=self.shop.display),
                           capture_output=True, text=True, timeout=PATIENCE)
        if r.returncode != 0:
            raise ScenarioError('xdotool %s: %s' % (' '.join(map(str, args)), r.stderr.strip()))

    def click_at(self, x, y):
        self.xdo('mousemove', '--sync', x, y, 'click', 1)

    def click_rect(self, rect):
        x, y, w, h = rect
        self.click_at(x + w // 2, y + h // 2)

    def click(self, window_cls, name=None, text=None, **kw):
        """Taps the middle of the part of a control that is on the screen."""
        c = self.control(window_cls, name, text, **kw)
        self.click_rect(c['shown'])
        return c

    def double_click_rect(self, rect):
        x, y, w, h = rect
        self.xdo('mousemove', '--sync', x + w // 2, y + h // 2, 'click', '--repeat', 2, '--delay', 80, 1)

    def key(self, name, hold=0.06):
        """One key press and release with a person's pause between them."""
        self.xdo('keydown', name, 'sleep', hold, 'keyup', name)
        time.sleep(0.05)

    def type(self, text, delay_ms=120):
        """Typed text, letter by letter at a person's pace."""
        self.map_letters(text)
        self.xdo('type', '--delay', delay_ms, text)

    def map_letters(self, text):
        """Gives each letter of `text` that no key of the X keyboard makes
        (Chinese ones) a spare key of its own, which it keeps. Left to
        itself, xdotool binds such a letter to a scratch key for the moment
        of its press and takes it back; the program reads the keyboard map
        when it comes to the event, and on a loaded machine it reads it
        after the key was taken back, and the letter is lost."""
        wanted = {ch for ch in text if ord(ch) > 0x7e}
        if not wanted:
            return
        env = dict(os.environ, DISPLAY=self.shop.display)
        keymap = subprocess.run(['xmodmap', '-pke'], env=env, capture_output=True, text=True, timeout=PATIENCE)
        if keymap.returncode != 0:
            raise ScenarioError('xmodmap -pke: %s' % keymap.stderr.strip())
        have = {int(m.group(1), 16) for m in re.finditer(r'^keycode\s+\d+\s*=\s*U([0-9A-F]+)\b', keymap.stdout, re.M)}
        wanted = sorted(ch for ch in wanted if ord(ch) not in have)
        if not wanted:
            return
        empty = [int(m.group(1)) for m in re.finditer(r'^keycode\s+(\d+)\s*=\s*$', keymap.stdout, re.M)]
        media = [int(m.group(1)) for m in re.finditer(r'^keycode\s+(\d+)\s*=\s*XF86', keymap.stdout, re.M)]
        # the first empty keys stay free for xdotool's own use; the media
        # keys, which no till has, are taken after the other empty ones
        spare = empty[4:] + media
        if len(spare) < len(wanted):
            raise ScenarioError('no spare keys left on %s for %s' % (self.shop.display, ''.join(wanted)))
        # one symbol a key: Xvfb keeps no line of two symbols
        lines = ['keycode %d = U%04X' % (code, ord(ch)) for ch, code in zip(wanted, spare)]
        r = subprocess.run(['xmodmap', '-'], input='\n'.join(lines) + '\n', env=env,
                           capture_output=True, text=True, timeout=PATIENCE)
        if r.returncode != 0:
            raise ScenarioError('xmodmap: %s' % r.stderr.strip())

    def scan(self, code):
        """A barcode scanner: the digits at about 5 ms a key, then Enter."""
        self.xdo('type', '--delay', 5, code)
        self.xdo('key', '--delay', 5, 'Return')

    def settle(self, timeout=3):
        """A pause until the listing stops changing or the time-out passes:
        a pace between steps, no wait for an event (a loaded machine may not
        have taken the last input yet when two listings agree). What a step
        reads after it, it waits for: check_eq_soon, check_soon, wait_text,
        control, wait_window."""
        end = time.time() + timeout
        last = None
        while time.time() < end:
            cur = json.dumps(self.windows(), sort_keys=True)
            if cur == last:
                return
            last = cur
            time.sleep(0.15)
