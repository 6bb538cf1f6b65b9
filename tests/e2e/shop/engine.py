"""The program folder's database engine as the computer sees it: the
LiteSQL launchers of the folder (also those whose program file was replaced
while they run), the servers of its cluster, and starting a till while
watching what it shows until its login."""
import hashlib
import os
import signal
import subprocess
import time

from .core import PATIENCE, ScenarioError, TillEnded
from .screens import Messages

STARTING_TITLE = '正在启动数据库'


def _link(pid, what):
    """The target of /proc/<pid>/<what> without " (deleted)"; None when unreadable."""
    try:
        t = os.readlink('/proc/%s/%s' % (pid, what))
    except OSError:
        return None
    return t[:-len(' (deleted)')] if t.endswith(' (deleted)') else t


def _pids():
    return [int(e) for e in os.listdir('/proc') if e.isdigit()]


def _ppid(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return int(f.read().rsplit(')', 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        return 0


def data_dir(shop):
    """The folder's cluster: DBSql/data, or where LiteSQL run as root keeps
    it when the server account cannot enter the program folder."""
    folder = os.path.realpath(shop.dir)
    own = os.path.join(folder, 'DBSql', 'data')
    if os.path.exists(os.path.join(own, 'PG_VERSION')):
        return own
    h = hashlib.sha1(folder.encode()).hexdigest()[:12]
    return '/var/lib/quilla/%s-%s/data' % (os.path.basename(folder), h)


def launchers(shop):
    """Pids of the folder's DBSql/LiteSQL, whatever became of its file."""
    want = os.path.join(os.path.realpath(shop.dir), 'DBSql', 'LiteSQL')
    return [p for p in _pids() if _link(p, 'exe') == want]


def servers(shop):
    """Pids of the servers (postmasters) of the folder's cluster: postgres
    processes working in its data folder whose parent is no such process."""
    data = os.path.realpath(data_dir(shop))
    ours = set(p for p in _pids()
               if os.path.basename(_link(p, 'exe') or '') == 'postgres' and _link(p, 'cwd') == data)
    return sorted(p for p in ours if _ppid(p) not in ours)


def stop_engines(shop, timeout=PATIENCE):
    """Stops every LiteSQL of the folder (and so their servers), as a
    restart of the computer leaves them: none running, the data kept."""
    for pid in launchers(shop):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    end = time.time() + timeout
    while launchers(shop) or servers(shop):
        if time.time() > end:
            raise ScenarioError('the engine did not stop within %ds (LiteSQL %r, servers %r)' %
                                (timeout, launchers(shop), servers(shop)))
        time.sleep(0.2)


def start_engine(shop, label, service=True):
    """Starts DBSql/LiteSQL by hand as the service unit starts it
    (`--service`); its output goes to the logs. The process."""
    log = open(os.path.join(shop.logs, 'litesql-%s.log' % label), 'wb')
    args = [os.path.join(shop.dir, 'DBSql', 'LiteSQL')] + (['--service'] if service else [])
    return subprocess.Popen(args, cwd=os.path.join(shop.dir, 'DBSql'), stdout=log, stderr=subprocess.STDOUT)


def watch_until_login(shop, timeout=PATIENCE):
    """Watches a started till until its login shows: the message boxes it
    shows (answered, and the till's end then is no login) and the waiting
    windows (title, text) in the order they came."""
    msg = Messages(shop)
    boxes, waiting = [], []
    end = time.time() + timeout
    while not shop.ui.find_window('Tdl'):
        if not shop.till_running():
            raise ScenarioError('the till ended before its login (boxes: %r)' % boxes)
        if time.time() > end:
            raise ScenarioError('no login within %d s (boxes: %r)' % (timeout, boxes))
        try:
            # a till that does not answer within the probe's patience stops
            # the scenario; one that ended is told by the loop's head
            windows = shop.ui.listing()['windows']
        except TillEnded:
            continue
        for w in windows:
            if w['name'] == 'EngineWait':
                texts = {c['name']: c.get('text', '') for c in w['controls']}
                seen = (w['title'], texts.get('message', ''))
                if seen not in waiting:
                    waiting.append(seen)
                    shop.screenshot('waiting for the engine')
        box = msg.find()
        if box:
            boxes.append(msg.text_of(box))
            shop.screenshot('message')
            msg.answer(shown=box)
            continue
        time.sleep(0.1)
    return boxes, waiting


def start_till_until_login(shop, env_extra=None, timeout=PATIENCE):
    shop.start_till(env_extra=env_extra)
    return watch_until_login(shop, timeout)
