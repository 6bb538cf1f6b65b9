"""The chain's internet database for the sync scenario: a second PostgreSQL
inside the scenario's namespace, with TLS on a certificate of a CA made for
the chain; quilla-inetdb creates it, gives each store its login and links the
till. A page on 127.0.0.1 answers as the payment gateway, which opens the
till's internet gate."""
import http.server
import os
import socketserver
import subprocess
import threading

from .core import PATIENCE, ScenarioError

PGBIN = '/usr/lib/postgresql/15/bin'
ADMIN, ADMIN_PW = 'chainadmin', 'admin-pw-of-the-chain'
OWNER, OWNER_PW = 'chain', 'owner-pw-of-the-chain'


def _run(cmd, as_postgres=False, **kw):
    if as_postgres:
        cmd = ['runuser', '-u', 'postgres', '--'] + cmd
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise ScenarioError('%s failed: %s %s' % (' '.join(cmd[:4]), r.stdout.strip(), r.stderr.strip()))
    return r.stdout


def _drop_port(port):
    """tc's classic BPF program (direct action) that drops an IPv4 TCP or
    UDP packet from or to `port` and lets every other one pass."""
    code = ['40 0 0 12', '21 0 8 2048',          # IPv4, else pass
            '48 0 0 23', '21 1 0 6', '21 0 5 17',  # TCP or UDP, else pass
            '177 0 0 14',                          # x = IP header length
            '72 0 0 14', '21 3 0 %d' % port,       # source port: drop
            '72 0 0 16', '21 1 0 %d' % port,       # destination port: drop
            '6 0 0 0', '6 0 0 2']                  # pass / drop
    return '%d,%s' % (len(code), ','.join(code))


class InternetDb:
    def __init__(self, shop, port=5433):
        self.shop = shop
        self.port = port
        self.dir = os.path.join(shop.root, 'internet')
        self.ca = os.path.join(self.dir, 'chain-ca.crt')
        self.server = '127.0.0.1,%d' % port

    def start(self):
        d = self.dir
        os.makedirs(d, exist_ok=True)
        ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes']
        _run(['openssl', 'req', '-x509'] + ec + ['-keyout', d + '/chain-ca.key', '-out', self.ca, '-days', '2',
                                                 '-subj', '/CN=chain CA'])
        _run(['openssl', 'req'] + ec + ['-keyout', d + '/server.key', '-out', d + '/server.csr', '-subj', '/CN=127.0.0.1'])
        with open(d + '/server.ext', 'w') as f:
            f.write('subjectAltName=IP:127.0.0.1\n')
        _run(['openssl', 'x509', '-req', '-in', d + '/server.csr', '-CA', self.ca, '-CAkey', d + '/chain-ca.key',
              '-CAcreateserial', '-out', d + '/server.crt', '-days', '2', '-extfile', d + '/server.ext'])
        os.chmod(d + '/server.key', 0o600)
        with open(d + '/pw', 'w') as f:
            f.write(ADMIN_PW + '\n')
        _run(['chown', '-R', 'postgres', d])
        _run([PGBIN + '/initdb', '-D', d + '/data', '-U', ADMIN, '--pwfile=' + d + '/pw', '-E', 'UTF8', '--locale=C',
              '--auth=scram-sha-256'], as_postgres=True)
        _run([PGBIN + '/pg_ctl', '-D', d + '/data', '-l', d + '/log', '-w', '-o',
              '-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on -c ssl_cert_file=%s/server.crt '
              '-c ssl_key_file=%s/server.key' % (self.port, d, d, d), 'start'], as_postgres=True)

    def restart(self):
        """Starts the stopped server again, on its data as it was left."""
        d = self.dir
        _run([PGBIN + '/pg_ctl', '-D', d + '/data', '-l', d + '/log', '-w', '-o',
              '-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on -c ssl_cert_file=%s/server.crt '
              '-c ssl_key_file=%s/server.key' % (self.port, d, d, d), 'start'], as_postgres=True)

    def stop(self):
        subprocess.run(['runuser', '-u', 'postgres', '--', PGBIN + '/pg_ctl', '-D', self.dir + '/data', '-m', 'immediate',
                        'stop'], capture_output=True)

    def cut(self):
        """The route to the server goes silent under the running till: every
        packet to or from its port is held on the way (no reset, no reject),
        as a cut route or a dead access point holds them; the server runs on.
        (A classic BPF drop filter on the namespace's loopback, where packets
        arrive, so that their senders see them go; the till's own database
        and the rest of the loopback are untouched.)"""
        subprocess.run(['tc', 'qdisc', 'add', 'dev', 'lo', 'clsact'], capture_output=True)  # kept once added
        _run(['tc', 'filter', 'add', 'dev', 'lo', 'ingress', 'bpf', 'da', 'bytecode', _drop_port(self.port)])

    def mend(self):
        """The route back: what was held is sent again by the two ends."""
        _run(['tc', 'filter', 'del', 'dev', 'lo', 'ingress'])

    def tool(self, *args, secrets=''):
        exe = os.path.join(self.shop.build_dir, 'quilla-inetdb')
        out = _run([exe] + list(args), input=secrets)
        self.shop.say('(quilla-inetdb %s: %s)' % (args[0], ' / '.join(out.strip().splitlines())))
        return out

    def create(self):
        """The owner and its database db_chain, with the tables."""
        return self.tool('create', '--server', self.server, '--admin', ADMIN, '--login', OWNER, '--ca', self.ca,
                         secrets='admin=%s\npassword=%s\n' % (ADMIN_PW, OWNER_PW))

    def store(self, login, password, fdid, ppid):
        return self.tool('store', '--server', self.server, '--admin', ADMIN, '--owner', OWNER, '--login', login,
                         '--store', fdid, '--brand', ppid, '--ca', self.ca,
                         secrets='admin=%s\npassword=%s\n' % (ADMIN_PW, password))

    def link(self, login, password):
        return self.tool('link', '--dir', self.shop.dir, '--server', self.server, '--login', login, '--owner', OWNER,
                         '--ca', self.ca, secrets='password=%s\n' % password)

    def sql(self, query, *args, user=OWNER, password=OWNER_PW):
        """Rows of a query on the internet database, as `user` over verified TLS."""
        conn = 'host=127.0.0.1 port=%d dbname=db_%s user=%s sslmode=verify-full sslrootcert=%s' % (
            self.port, OWNER, user, self.ca)
        cmd = ['psql', '-X', '-q', '-A', '-t', '-F', '\t', '-v', 'ON_ERROR_STOP=1', conn]
        for i, a in enumerate(args, 1):
            cmd += ['-v', 'v%d=%s' % (i, a)]
        r = subprocess.run(cmd, input=query, capture_output=True, text=True, env=dict(os.environ, PGPASSWORD=password),
                           timeout=PATIENCE)
        if r.returncode != 0:
            raise ScenarioError('internet sql failed: %s\n%s' % (query, r.stderr.strip()))
        return [line.split('\t') for line in r.stdout.splitlines() if line != '']

    def card(self, kh):
        """(balance, points) of card `kh` on the brand's database, None when it is not there."""
        row = self.sql("select je::numeric(10,2)::text, jf::numeric(10,0)::text from hyk where kh = :'v1'", kh)
        return tuple(row[0]) if row else None

    def card_refunds(self, kh, dh=None):
        """The give-back rows of card `kh` on the brand's database (of bill
        `dh` alone when given), in their order."""
        return self.sql("select xz, je::numeric(10,2)::text from quilla_card_move where kh = :'v1' and xz = '退款' "
                        "and (:'v2' = '' or dh = :'v2') order by id", kh, dh or '')

    def add_card(self, kh, name, brand, store, balance=200, phone='', level=''):
        """A card of `brand` opened at `store`: `balance` on it, no points, a
        point a yuan, no password."""
        self.sql("insert into hyk (kh, name, cw, dh1, je, jf, jffa, zt, drqs, hydj, ppid, fdid, kkfdid, password) "
                 "values (:'v1', :'v2', '', :'v3', :'v4', 0, 1, '正常', '20991231', :'v5', :'v6', :'v7', :'v7', '')",
                 kh, name, phone, balance, level, brand, store)

    def store_rows(self, tables, fdid):
        """A digest of every row of store `fdid`, table by table."""
        out = {}
        for t in tables:
            out[t] = self.sql("select count(*)::text || ':' || coalesce(md5(string_agg(x::text, '|' order by x::text)), '') "
                              "from %s x where fdid = :'v1'" % t, fdid)[0][0]
        return out


def till_of_store(shop, inet, login, password, store, brand):
    """A new shop whose till is store `store` of brand `brand`, its member
    cards on the brand's database `inet` (started): the database made, the
    store given `login`, the till started once and ended (its store id
    checked), its member database set to the brand's and its link written,
    a gateway page up and the computer online for its next start."""
    from . import flows
    inet.create()
    inet.store(login, password, store, brand)
    flows.started_once(shop)
    shop.check_eq('the till is store', shop.sql_value('select fdid from copyright'), store)
    shop.sql("update setall set hyksjk = '使用互联网数据库'")
    inet.link(login, password)
    os.environ['QUILLA_PAY_HOST'] = start_gateway()
    os.environ['QUILLA_ONLINE'] = '1'


def card_bill(shop, inet, card, name, store, brand):
    """The till (of till_of_store, ended) started and a bill of 牛肉饭 and
    饺子 paid whole by a new card `card` of the brand holding 200 (a point a
    yuan), the card checked on the brand's database. Returns the ordering
    screen and the bill's (dh, total, points); None for the bill when the
    till wrote none."""
    from . import flows
    from .screens import Ordering
    inet.add_card(card, name, brand, store)
    flows.start_and_login(shop)
    o = Ordering(shop)
    o.wait_ready()
    bill = flows.pay_by_card(shop, o, card, ('牛肉饭', '饺子'))
    shop.check('one card bill', len(bill) == 1, repr(bill))
    if not bill:
        return o, None
    dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
    shop.check_eq('the card on the brand\'s database after paying', inet.card(card),
                  ('%.2f' % (200 - total), str(points)))
    return o, (dh, total, points)


class _Gateway(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b'<html><body>QuillaPayGateway</body></html>'
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *a):
        pass


def start_gateway():
    """A page on 127.0.0.1 that answers as the payment gateway; returns its base address."""
    srv = socketserver.ThreadingTCPServer(('127.0.0.1', 0), _Gateway)
    srv.daemon_threads = True
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    return 'http://127.0.0.1:%d' % srv.server_address[1]


class SyncWindow:
    """数据上传 (the change queue of the till): what waits, what is set aside
    and why, the upload by hand and the set-aside rows queued again."""
    cls = 'TDataUp'

    def __init__(self, shop):
        self.shop = shop
        self.ui = shop.ui

    def wait(self, timeout=PATIENCE):
        return self.ui.wait_window(self.cls, timeout=timeout)

    def counts(self):
        return self.ui.text_of(self.cls, 'queueCounts')

    def wait_counts(self, want, timeout=PATIENCE):
        return self.ui.wait_text(self.cls, 'queueCounts', want, timeout)

    def late_warning(self):
        return self.ui.text_of(self.cls, 'lateWarning')

    def show_state(self, state):
        from .dining import choose_in_combo
        choose_in_combo(self.shop, self.cls, 'stateChoice', state)
        self.ui.settle(1)

    def rows(self):
        return self.ui.rows(self.cls, 'queueGrid')

    def row_errors(self, table):
        """The error column of the rows of `table`: the grid is scrolled to
        its last column as a person does, a cell tapped and End pressed."""
        first = self.ui.cell(self.cls, 'queueGrid', table)
        self.ui.click_rect(first['rect'])
        self.ui.key('End')
        self.ui.settle(1)
        self.shop.screenshot('sync window: the errors')
        errors = [r[-2] for r in self.rows() if len(r) > 1]
        self.ui.key('Home')
        self.ui.settle(1)
        return errors

    def upload(self):
        """上传同步数据"""
        self.ui.click(self.cls, 'uploadButton')

    def requeue(self):
        """重新上传搁置的数据"""
        self.ui.click(self.cls, 'requeueButton')

    def close(self):
        self.ui.click(self.cls, 'closeButton')
        self.ui.wait_gone(self.cls)
