"""A second till on another computer works on the shop's database. It is laid
down as README says: the shop server's certificate exported there (LiteSQL
--export-cert) and copied with the password file, a c.udl naming the server
("shop-server", this computer in the scenario's own hosts file) and the
certificate. Its first start says nothing of making a database and closing
(the shop's server holds it); it connects, logs in, sells into the shop's
database and backs it up at exit. A c.udl that names the server but no certificate says how to
get one; with an impostor's certificate, or with another machine answering at
the server's address, it says why it cannot connect and never shows the
login: no selling starts."""
import os
import shutil
import subprocess
import time

from shop import flows
from shop.core import PATIENCE, Shop
from shop.screens import Login, Messages, Ordering

SERVER = 'shop-server'
PGBIN = '/usr/lib/postgresql/15/bin'
IMPOSTOR_PORT = 2435


def name_the_server(shop):
    """'shop-server' is the shop's server computer: here this one, in the
    hosts file of this scenario's own mount namespace."""
    path = os.path.join(shop.root, 'hosts')
    with open(path, 'w') as f:
        f.write('127.0.0.1 localhost\n127.0.0.1 %s\n::1 localhost\n' % SERVER)
    subprocess.run(['mount', '--bind', path, '/etc/hosts'], check=True)


def lay_second_till(shop):
    """Another computer's program folder, with its own home and name; its
    checks and pictures go with the shop's, its queries to the shop's database."""
    till2 = Shop(shop.name, os.path.join(shop.root, 'till2'), shop.build_dir, shop.display, shop.report)
    till2.shots = shop.shots
    till2.step_no = 100
    till2.logs = os.path.join(shop.logs, 'till2')
    os.makedirs(till2.logs, exist_ok=True)
    till2.passwords = shop.passwords
    till2.db_password = shop.db_password
    till2.lay_folder({'sjk': {'SQLbb': '使用网络数据库'}})
    pw = os.path.join(till2.dir, 'LiteSQL.password')
    shutil.copy(os.path.join(shop.dir, 'DBSql', 'LiteSQL.password'), pw)
    os.chmod(pw, 0o600)
    return till2


def write_udl(till2, port=2433, certificate='shop-server.crt'):
    line = ('Provider=SQLOLEDB.1;User ID=sa;Password File=LiteSQL.password;Initial Catalog=qvcash;'
            'Data Source=%s,%d;Use Encryption for Data=True' % (SERVER, port))
    if certificate:
        line += ';Server Certificate=' + certificate
    path = os.path.join(till2.dir, 'c.udl')
    with open(path, 'w') as f:
        f.write('[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n' + line + '\r\n')
    os.chmod(path, 0o600)


def make_certificate(path, key):
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                    '-days', '2', '-subj', '/CN=LiteSQL', '-keyout', key, '-out', path],
                   check=True, capture_output=True)


def start(till2, until='Tdl', timeout=PATIENCE):
    """Starts the second till and answers what it says on the way (the date
    format: yes; the engine's start; a refusal, after its picture) until the
    window `until` shows or the till ends. Returns (whether `until` showed,
    the message texts, the window classes seen)."""
    till2.start_till(env_extra={'QUILLA_COMPUTERNAME': 'TILL2', 'QUILLA_LITESQL_PORT': '2434'})
    msg = Messages(till2)
    seen, classes = [], set()
    end = time.time() + timeout
    while till2.till_running() and time.time() < end:
        classes.update(w['class'] for w in till2.ui.windows())
        if until in classes:
            return True, seen, classes
        w = msg.find()
        if not w:
            time.sleep(0.2)
            continue
        text = msg.text_of(w)
        seen.append(text)
        till2.say('(second till: %s)' % text.replace('\r', '').replace('\n', ' '))
        if '短日期格式' in text:
            msg.answer('短日期格式', button='是')
        else:
            till2.screenshot('second till message')
            msg.answer(shown=w)
    return False, seen, classes


def refused(shop, till2, label, want):
    """The second till started against a server it cannot verify: one message
    holding every piece of `want`, no login, and the till ends."""
    bills = shop.sql_value('select count(*) from yy')
    shown, texts, classes = start(till2)
    if shown:
        till2.screenshot('second till went on to the login')
        till2.stop()
    elif till2.till_running():
        till2.wait_till_exit()
    said = [t for t in texts if all(w in t for w in want)]
    shop.check('%s: the till says why it cannot connect' % label, len(said) == 1, repr(texts))
    shop.check('%s: no login, no selling' % label, not shown and 'Tdl' not in classes and not till2.till_running(),
               repr(sorted(classes)))
    shop.check_eq('%s: no bill written' % label, shop.sql_value('select count(*) from yy'), bills)


def start_impostor(shop):
    """Another machine answering at the server's address: a PostgreSQL with
    a certificate of its own that lets anyone in."""
    d = os.path.join(shop.root, 'impostor')
    os.makedirs(d)
    make_certificate(d + '/server.crt', d + '/server.key')
    subprocess.run(['chown', '-R', 'postgres', d], check=True)
    os.chmod(d + '/server.key', 0o600)
    run = ['runuser', '-u', 'postgres', '--']
    subprocess.run(run + [PGBIN + '/initdb', '-D', d + '/data', '-U', 'sa', '--auth=trust', '-E', 'UTF8', '--locale=C'],
                   check=True, capture_output=True)
    subprocess.run(run + [PGBIN + '/pg_ctl', '-D', d + '/data', '-l', d + '/log', '-w', '-o',
                          '-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on -c ssl_cert_file=%s/server.crt '
                          '-c ssl_key_file=%s/server.key' % (IMPOSTOR_PORT, d, d, d), 'start'],
                   check=True, capture_output=True)
    subprocess.run(run + [PGBIN + '/createdb', '-h', d, '-p', str(IMPOSTOR_PORT), '-U', 'sa', 'qvcash'], check=True)
    return d


def run(shop):
    name_the_server(shop)
    # the shop's server: the first till's computer, its database made
    o = flows.open_fast_food(shop)
    flows.exit_till(shop, o)

    # on the server computer: its certificate, for the second till
    exported = os.path.join(shop.root, 'shop-server.crt')
    r = subprocess.run([os.path.join(shop.dir, 'DBSql', 'LiteSQL'), '--export-cert', exported], capture_output=True, text=True)
    if not shop.check('the server\'s certificate is exported', r.returncode == 0 and os.path.exists(exported), r.stderr):
        shutil.copy(os.path.join(shop.dir, 'DBSql', 'data', 'server.crt'), exported)  # the checks below still run

    till2 = lay_second_till(shop)
    impostor = None
    try:
        # a data link that names the server but no certificate to check it by
        write_udl(till2, certificate=None)
        refused(shop, till2, 'no certificate named', ['shop-server,2433', '没有指定', '--export-cert'])

        # laid down with the server's certificate: it connects and sells
        shutil.copy(exported, os.path.join(till2.dir, 'shop-server.crt'))
        write_udl(till2)
        shown, texts, _ = start(till2)
        shop.check('with the server\'s certificate the second till reaches the login', shown, repr(texts))
        # its own folder holds no database yet, but the shop's server holds the till's: the first
        # start's notice (a database made, then the program closes) is not for it
        shop.check('the second till\'s first start says nothing of making a database or closing',
                   not any(w in t for t in texts for w in ('建立数据库', '系统会关闭', '激活数据库')), repr(texts))
        Login(till2).login('0000')
        o2 = Ordering(till2)
        o2.wait_ready()
        till2.screenshot('second till ordering')
        bill = flows.cash_sale(till2, o2, ['牛肉饭'], '20')
        shop.check_eq('the second till\'s bill is in the shop\'s database',
                      shop.sql("select trim(pcname), zdje::numeric(10,2) from yy where dh = :'v1'", bill),
                      [['TILL2', '20.00']])
        flows.exit_till(till2, o2)
        backup = os.path.join(till2.dir, 'D', 'DATA', 'kvo.bak')
        shop.check('the exit backup reached the server the same checked way',
                   os.path.exists(backup) and os.path.getsize(backup) > 0, backup)

        # given an impostor's certificate: refused
        make_certificate(os.path.join(till2.dir, 'shop-server.crt'), os.path.join(shop.root, 'impostor.key'))
        refused(shop, till2, 'an impostor\'s certificate', ['shop-server,%d' % 2433, '不符', '不会开始收银'])

        # the right certificate, but another machine answers at the address
        shutil.copy(exported, os.path.join(till2.dir, 'shop-server.crt'))
        impostor = start_impostor(shop)
        write_udl(till2, port=IMPOSTOR_PORT)
        refused(shop, till2, 'another machine at the server\'s address', ['shop-server,%d' % IMPOSTOR_PORT, '不符'])
    finally:
        till2.stop()
        if impostor:
            subprocess.run(['runuser', '-u', 'postgres', '--', PGBIN + '/pg_ctl', '-D', impostor + '/data', '-m', 'immediate',
                            'stop'], capture_output=True)
