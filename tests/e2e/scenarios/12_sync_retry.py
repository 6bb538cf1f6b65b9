"""Sync retries: the chain's internet database (a second PostgreSQL, as in
09_sync) refuses this store's bills for a while. A bill refused while the
server is busy (a lock it could not take) waits in the queue and arrives with
the next sale once the refusal is lifted; bills refused for their data wait
a pause, and the manager sees them in 数据上传 (功能导航 > 超市后台 > 系统设置 >
数据备份及恢复 > 数据上传): how many wait, the refusal, and a change set aside
two days ago by an older version of the till, of which the start of the till
warned. 上传同步数据 sends the waiting bills once the refusal is lifted;
重新上传搁置的数据 sends the change set aside. Every bill arrives once."""
import os
import time

from shop import flows, sync
from shop.console import ConsoleTiles
from shop.core import PATIENCE
from shop.screens import Messages, Navigation, Ordering

STORE, BRAND = '900001', 'qv01'
PW = 'store1-pw-x'
LATE = '条数据超过一天未上传到互联网数据库'


def wait_for(shop, label, probe, want, timeout=PATIENCE):
    """Polls `probe` until it returns `want`; the check says what it got."""
    end = time.time() + timeout
    got = probe()
    while got != want and time.time() < end:
        time.sleep(0.3)
        got = probe()
    shop.check_eq(label, got, want)
    return got


def refuse(inet, code):
    """The internet database refuses this store's bills with SQLSTATE `code`
    (None lifts the refusal)."""
    inet.sql("delete from refusal")
    if code:
        inet.sql("insert into refusal values (:'v1')", code)


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        inet.create()
        inet.store('store1', PW, STORE, BRAND)
        inet.sql("create table refusal (code char(5));"
                 "create function refuse_bill() returns trigger language plpgsql security definer as $$ "
                 "declare c text; begin select code into c from refusal limit 1; "
                 "if c is not null then raise exception '总部暂不接收账单' using errcode = c; end if; return new; end $$;"
                 "create trigger refuse_bill before insert on yy for each row execute function refuse_bill()")

        flows.started_once(shop)
        shop.sql("update setall set sjtbbf = '数据同步备份到互联网'")
        inet.link('store1', PW)
        os.environ['QUILLA_PAY_HOST'] = sync.start_gateway()
        os.environ['QUILLA_ONLINE'] = '1'

        # a product's price changed two days ago, its change set aside for
        # good by an older version of the till after a time-out
        product = shop.sql("select bh, mc from zcp where fdid = :'v1' and mc not in ('牛肉饭', '雪碧') order by bh limit 1",
                           STORE)[0]
        shop.sql("update zcp set jg = 23 where bh = :'v1'", product[0])
        shop.sql("insert into dataupload (tablename, cz, dh, bh, mc, rqs, pcname, jrsj, qr) "
                 "values ('zcp', '修改', '', :'v1', '', '', 'POS1', localtimestamp(0) - interval '2 days', '上传失败');"
                 "insert into sccw (id, cw, sj) select max(id), 'canceling statement due to statement timeout', "
                 "localtimestamp(0) from dataupload", product[0])

        # the start says so
        flows.start_and_login(shop)
        msg = Messages(shop)
        end = time.time() + PATIENCE
        while not msg.find(LATE) and time.time() < end:
            time.sleep(0.2)
        warned = msg.find(LATE)
        shop.screenshot('the start warns of a change a day old')
        shop.check('the start warns of changes waiting over a day', warned is not None)
        if warned:
            shop.check_eq('the warning', msg.answer(LATE).strip(),
                          '有1条数据超过一天未上传到互联网数据库，请检查网络，或在“数据上传”中查看。')
        o = Ordering(shop)
        o.wait_ready()

        # 1. refused while the server is busy: the bill waits and goes with the next sale
        refuse(inet, '55P03')
        flows.cash_sale(shop, o, ['牛肉饭'], '20')
        first = shop.wait_row("select dh from yy")[0][0]
        wait_for(shop, 'the first bill waits in the queue with its error',
                 lambda: shop.sql_value("select count(*) from dataupload d join sccw e on e.id = d.id "
                                        "where d.tablename = 'yy' and d.bh = :'v1' and d.qr = '未上传'", first) != '0', True)
        shop.check_eq('it waits for no pause',
                      shop.sql_value("select count(*) from sccw where xcsj is not null"), '0')
        refuse(inet, None)
        flows.cash_sale(shop, o, ['雪碧'], '10')
        wait_for(shop, 'the refused bill arrived with the next sale, each bill once',
                 lambda: inet.sql("select count(*), count(distinct dh) from yy where fdid = :'v1'", STORE), [['2', '2']])

        # 2. refused for its data: the bill waits a pause, shown in 数据上传
        refuse(inet, '23514')
        flows.cash_sale(shop, o, ['牛肉饭'], '20')
        third = shop.sql_value("select max(dh) from yy")
        wait_for(shop, 'the third bill waits for its pause',
                 lambda: shop.sql_value("select count(*) from dataupload d join sccw e on e.id = d.id "
                                        "where d.tablename = 'yy' and d.bh = :'v1' and e.xcsj is not null", third) != '0', True)
        o.functions()
        Navigation(shop).open('超市后台')
        console = ConsoleTiles(shop).open('交接班')
        console.open_sync_window()
        window = sync.SyncWindow(shop)
        window.wait()

        def counted():
            waiting = shop.sql("select count(*) filter (where d.qr = '未上传'), count(e.id) filter "
                               "(where d.qr = '未上传') from dataupload d left join sccw e on e.id = d.id")[0]
            return '待上传：%s条（其中%s条被拒绝，稍后重试）　已搁置：1条' % (waiting[0], waiting[1])
        shop.check_soon('the window counts what waits and what is set aside', lambda: window.counts() == counted(),
                        lambda: '(shows %r, the queue %r)' % (window.counts(), counted()))
        shop.check_eq_soon('the window warns of the change a day old', window.late_warning,
                           '有1条数据超过一天未上传到互联网数据库，请检查网络，或在“数据上传”中查看。')
        shop.check_soon('the refusal is shown', lambda: any('总部暂不接收账单' in e for e in window.row_errors('yy')),
                        lambda: repr(window.row_errors('yy')))
        shop.screenshot('sync window: the refused bill waits')

        # the refusal lifted, 上传同步数据 sends it at once
        refuse(inet, None)
        window.upload()
        wait_for(shop, 'the third bill arrived, each bill once',
                 lambda: inet.sql("select count(*), count(distinct dh) from yy where fdid = :'v1'", STORE), [['3', '3']])
        window.wait_counts('待上传：0条　已搁置：1条')
        shop.check_eq('nothing waits', window.counts(), '待上传：0条　已搁置：1条')
        shop.screenshot('sync window: nothing waits')

        # the change set aside, queued again
        window.show_state('上传失败')
        shop.check_eq('the change set aside is listed', [r[0] for r in window.rows() if r], ['zcp'])
        shop.screenshot('sync window: the change set aside')
        window.requeue()
        wait_for(shop, 'the change set aside arrived',
                 lambda: inet.sql("select jg::numeric(10,2) from zcp where fdid = :'v1' and bh = :'v2'", STORE, product[0]),
                 [['23.00']])
        window.wait_counts('待上传：0条　已搁置：0条')
        shop.check_eq('nothing is set aside', window.counts(), '待上传：0条　已搁置：0条')
        shop.check_eq('no warning left', window.late_warning(), '')
        shop.screenshot('sync window: everything arrived')
        window.close()
        shop.check_eq('the bills on the internet database are the till\'s',
                      inet.sql("select dh, zdje::numeric(10,2) from yy where fdid = :'v1' order by dh", STORE),
                      shop.sql("select dh, zdje::numeric(10,2) from yy where fdid = :'v1' order by dh", STORE))
    finally:
        inet.stop()
