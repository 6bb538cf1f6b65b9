"""A till comes up whatever its database engine is doing. The engine started
by hand as the service starts it, at the same moment as the till (engine
first, till first, the engine half a second later); an engine whose server
was killed (SIGKILL) and recovers; a stale postmaster.pid after a power cut
whose pid a live process of the postgres user holds; scripts/install-folder
laid over a running engine. Each time the till reaches its login with no
box, shows the waiting window 正在启动数据库 while it waits, and exactly one
server serves the cluster. A server that cannot start (a line of
postgresql.conf it does not accept) brings a box at once that says so, in
place of minutes of waiting; mended, the next start reaches the login. Last,
`install-folder --service` where systemd is not running enables its unit for
the next boot."""
import os
import pwd
import shutil
import signal
import subprocess
import time

from shop import engine, flows
from shop.core import PATIENCE, ScenarioError
from shop.screens import Messages

STARTING_TITLE = engine.STARTING_TITLE


def till_waits(shop):
    """How many tries of the till of the last start its engine did not
    answer (its log says each; one try every 0.2 s)."""
    path = os.path.join(shop.logs, 'till-%d.log' % shop.starts)
    log = open(path, 'rb').read().decode('utf-8', errors='replace')
    return log.count('does not answer yet') + log.count('does not answer:')


def till_logs(shop, first=1):
    """What the tills (and the launchers they started) wrote, from start `first` on."""
    return ''.join(open(os.path.join(shop.logs, 'till-%d.log' % n), 'rb').read().decode('utf-8', errors='replace')
                   for n in range(first, shop.starts + 1))


def at_login(shop, case, boxes, waiting, must_wait):
    """The checks every case ends with, at the till's login."""
    shop.screenshot('%s: the login' % case)
    shop.say('(%s: boxes %r; waiting %r)' % (case, boxes, waiting))
    shop.check('%s: the login, no box on the way' % case, boxes == [], repr(boxes))
    tries = till_waits(shop)
    shop.say('(%s: the engine did not answer %d tries)' % (case, tries))
    if must_wait:
        # on a quick machine an engine the till started answers at its first
        # try, and the till may reach its login before LiteSQL has said so
        started = False
        end = time.time() + PATIENCE
        while tries == 0 and not started and time.time() < end:
            started = 'LiteSQL: ready on port' in till_logs(shop, shop.starts)
            if not started:
                time.sleep(0.2)
        shop.check('%s: the till waited for its engine, or started it' % case, tries > 0 or started,
                   'tries %d' % tries)
    # a wait of a try or two is over before the listing is asked again
    shop.check('%s: the waiting window showed while the till waited, saying it starts the database' % case,
               (tries < 3 or bool(waiting)) and all(t == STARTING_TITLE and '激活' not in m for t, m in waiting),
               repr(waiting))
    # a launcher that lost a race ends at once: looked at once it has
    end = time.time() + PATIENCE
    while len(engine.servers(shop)) != 1 and time.time() < end:
        time.sleep(0.2)
    shop.check_eq('%s: servers of the cluster' % case, len(engine.servers(shop)), 1)
    shop.stop()


def launcher_ok(shop, case, p):
    """A launcher started by hand is serving, standing by, or ended by itself
    without failing (it found the folder served)."""
    rc = p.poll()
    shop.check('%s: the launcher started by hand did not fail' % case, rc in (None, 0), 'exit %r' % rc)


def same_moment(shop):
    for case, engine_first, delay in (('engine first', True, 0), ('till first', False, 0),
                                      ('engine half a second after the till', False, 0.5)):
        engine.stop_engines(shop)
        if engine_first:
            p = engine.start_engine(shop, case)
            shop.start_till()
        else:
            shop.start_till()
            time.sleep(delay)
            p = engine.start_engine(shop, case)
        boxes, waiting = engine.watch_until_login(shop)
        at_login(shop, case, boxes, waiting, must_wait=False)
        launcher_ok(shop, case, p)
    engine.stop_engines(shop)


def killed_server(shop):
    """The server killed with SIGKILL, as a crash leaves it: the next start
    recovers it."""
    case = 'server killed'
    p = engine.start_engine(shop, case, service=False)
    end = time.time() + PATIENCE
    while not engine.servers(shop) or 'ready on port' not in open(
            os.path.join(shop.logs, 'litesql-%s.log' % case), 'rb').read().decode(errors='replace'):
        if time.time() > end:
            raise ScenarioError('the engine did not come up')
        time.sleep(0.2)
    shop.sql('create table if not exists recovery_probe (v int); insert into recovery_probe values (1)')
    os.kill(engine.servers(shop)[0], signal.SIGKILL)
    boxes, waiting = engine.start_till_until_login(shop)
    at_login(shop, case, boxes, waiting, must_wait=True)
    shop.check_eq('%s: what was written before the kill is there' % case,
                  shop.sql_value('select count(*) from recovery_probe'), '1')
    p.wait(30)
    engine.stop_engines(shop)


def stale_lock(shop):
    """A power cut: postmaster.pid stays, and after the restart its pid is a
    live process of the postgres user."""
    case = 'stale postmaster.pid'
    other = subprocess.Popen(['runuser', '-u', 'postgres', '--', 'sleep', '600'])
    postgres = pwd.getpwnam('postgres').pw_uid
    end = time.time() + PATIENCE
    pid = None
    while pid is None and time.time() < end:
        # the sleep: runuser itself once it is the postgres user's, else its child
        kids = [int(k) for k in open('/proc/%d/task/%d/children' % (other.pid, other.pid)).read().split()]
        for candidate in [other.pid] + kids:
            if os.stat('/proc/%d' % candidate).st_uid == postgres:
                pid = candidate
                break
        time.sleep(0.1)
    if pid is None:
        raise ScenarioError('no process of the postgres user')
    data = engine.data_dir(shop)
    lock = os.path.join(data, 'postmaster.pid')
    with open(lock, 'w') as f:
        f.write('%d\n%s\n1700000000\n2433\n/tmp\n*\n  5432001     32768\nready   \n' % (pid, data))
    shutil.chown(lock, 'postgres', 'postgres')
    boxes, waiting = engine.start_till_until_login(shop)
    at_login(shop, case, boxes, waiting, must_wait=True)
    shop.check('%s: the postgres process named in it lives on' % case, os.path.exists('/proc/%d' % pid))
    shop.check('%s: no message names a program that is not here' % case, 'LiteSQL.exe' not in till_logs(shop))
    other.kill()
    other.wait()


def server_cannot_start(shop):
    """A line of postgresql.conf the server does not accept: LiteSQL ends
    with the reason, and the till shows a box of what happened and what to
    do before its five minutes of patience for a recovering server are
    anywhere near, then ends. Mended, the next start reaches the login."""
    case = 'a line the server does not accept'
    engine.stop_engines(shop)
    conf = os.path.join(engine.data_dir(shop), 'postgresql.conf')
    original = open(conf, 'rb').read()
    with open(conf, 'ab') as f:
        f.write(b'\nshared_bufferz = 128MB\n')
    shop.start_till()
    msg = Messages(shop)
    box = msg.wait('postgresql.conf', timeout=PATIENCE)
    shop.screenshot('%s: the box' % case)
    text = msg.text_of(box)
    shop.check('%s: the box says what happened, what to do, and the line at fault' % case,
               '改正或删除' in text and 'shared_bufferz' in text and '再启动本系统' in text, text)
    shop.check('%s: no LiteSQL and no server left running' % case,
               not engine.launchers(shop) and not engine.servers(shop),
               '%r %r' % (engine.launchers(shop), engine.servers(shop)))
    msg.answer(shown=box)
    shop.check_eq('%s: the till ends with exit status 1' % case, shop.wait_till_exit(), 1)
    with open(conf, 'wb') as f:
        f.write(original)
    boxes, waiting = engine.start_till_until_login(shop)
    at_login(shop, '%s, mended' % case, boxes, waiting, must_wait=True)
    engine.stop_engines(shop)


def install_over_running(shop):
    """scripts/install-folder run while the engine serves (as scripts/run
    does at every use): a new LiteSQL program is laid down, the running one
    keeps serving, and the next till start finds it."""
    case = 'install-folder over a running engine'
    boxes, waiting = engine.start_till_until_login(shop)  # the till starts the engine
    shop.stop()
    running = engine.launchers(shop)
    shop.check_eq('%s: one LiteSQL runs' % case, len(running), 1)
    server = engine.servers(shop)
    # a newer build: another LiteSQL program file
    build = os.path.join(shop.root, 'newer-build')
    os.makedirs(build, exist_ok=True)
    for f in ('quilla', 'LiteSQL'):
        shutil.copy2(os.path.join(shop.build_dir, f), os.path.join(build, f))
    with open(os.path.join(build, 'LiteSQL'), 'ab') as f:
        f.write(b'\0' * 16)
    src = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'scripts', 'install-folder')
    subprocess.run([src, shop.dir], env=dict(os.environ, BUILD_DIR=build), check=True)
    shop.check('%s: the new program is in place' % case,
               os.path.getsize(os.path.join(shop.dir, 'DBSql', 'LiteSQL')) ==
               os.path.getsize(os.path.join(build, 'LiteSQL')))
    exe = os.readlink('/proc/%d/exe' % running[0])
    shop.check('%s: the running LiteSQL kept its own program' % case, exe.endswith(' (deleted)'), exe)
    first = shop.starts + 1
    for start in (1, 2):
        boxes, waiting = engine.start_till_until_login(shop)
        at_login(shop, '%s, start %d' % (case, start), boxes, waiting, must_wait=False)
        shop.check_eq('%s, start %d: the same LiteSQL and server serve' % (case, start),
                      (engine.launchers(shop), engine.servers(shop)), (running, server))
    log = till_logs(shop, first)
    shop.check('%s: no second server was tried' % case, 'already exists' not in log and 'ended by itself' not in log)
    engine.stop_engines(shop)


def service_without_systemd(shop):
    case = 'install-folder --service without systemd'
    units = os.path.join(shop.root, 'systemd')
    src = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'scripts', 'install-folder')
    r = subprocess.run([src, '--service', shop.dir], env=dict(os.environ, BUILD_DIR=shop.build_dir,
                                                              QUILLA_SYSTEMD_DIR=units),
                       capture_output=True, text=True)
    shop.check_eq('%s: exit status' % case, r.returncode, 0)
    names = [n for n in os.listdir(units) if n.endswith('.service')]
    shop.check_eq('%s: one unit' % case, len(names), 1)
    if not names:
        return
    text = open(os.path.join(units, names[0])).read()
    shop.check('%s: the unit starts LiteSQL as the service' % case,
               '/DBSql/LiteSQL" --service' in text, text)
    link = os.path.join(units, 'multi-user.target.wants', names[0])
    shop.check('%s: enabled for the next boot (its link in multi-user.target.wants)' % case,
               os.path.islink(link) and os.path.realpath(link) == os.path.realpath(os.path.join(units, names[0])),
               link)


def run(shop):
    flows.first_start(shop)
    same_moment(shop)
    killed_server(shop)
    stale_lock(shop)
    server_cannot_start(shop)
    install_over_running(shop)
    service_without_systemd(shop)
