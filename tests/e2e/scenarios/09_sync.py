"""Sync: the chain's internet database on a second PostgreSQL (TLS with the
chain's CA), made with quilla-inetdb create, a login for this store and one
for another store, the till linked on its own store's login. Another store's
rows are there first. A sale, and a held bill parked and resumed at the till,
then paid: the internet database holds exactly this store's bills, lines and
held bills, and nothing of the other store is touched."""
import os
import stat
import time

from shop import flows, sync
from shop.core import PATIENCE
from shop.screens import Checkout, HeldBills, Ordering

STORE, OTHER, BRAND = '900001', '900002', 'qv01'
PW1, PW2 = 'store1-pw-x', 'store2-pw-y'
TABLES = ('yy', 'cp', 'gd', 'zcp', 'dataupload')


def pay_cash(shop, o, keys):
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    co.keypad(keys)
    co.confirm()
    shop.ui.wait_gone(co.cls)
    flows.dismiss_messages(shop)


def same(shop, inet, label, local_sql, inet_sql, *args):
    end = time.time() + PATIENCE
    while True:
        here = shop.sql(local_sql, *args)
        there = inet.sql(inet_sql, *args)
        if here == there or time.time() > end:
            break
        time.sleep(0.3)
    shop.check_eq(label, there, here)
    return here


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        inet.create()
        inet.store('store1', PW1, STORE, BRAND)
        inet.store('store2', PW2, OTHER, BRAND)
        # the other store's day is on the internet database first
        inet.sql("insert into yy (dh, zdje, rqs, fdid) values ('2612120001', 88, '20261212', :'v1');"
                 "insert into cp (id, dh, mc, sl, jg, fdid) values ('o-1', '2612120001', '别店牛肉饭', 1, 88, :'v1');"
                 "insert into gd (th, gqsj, spmc, zdje, fdid) values ('', '2026-12-12 10:00:00', '别店挂单', 12, :'v1');"
                 "insert into zcp (id, bh, mc, jg, fdid) values ('000001', '000001', '别店商品', 9, :'v1');"
                 "insert into dataupload (tablename, cz, bh, qr, jrsj, fdid) "
                 "values ('yy', '添加', '2612120001', '未上传', '2026-12-12 10:00:00', :'v1')", OTHER)
        before = inet.store_rows(TABLES, OTHER)

        # a new shop, started and closed once (its database built)
        flows.started_once(shop)
        shop.check_eq('the till is store', shop.sql_value('select fdid from copyright'), STORE)
        shop.sql("update setall set sjtbbf = '数据同步备份到互联网'")
        inet.link('store1', PW1)
        link = os.path.join(shop.dir, 'internet-link.ini')
        shop.check_eq('the link file is its owner\'s only', oct(stat.S_IMODE(os.stat(link).st_mode)), '0o600')
        os.environ['QUILLA_PAY_HOST'] = sync.start_gateway()
        os.environ['QUILLA_ONLINE'] = '1'

        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()

        # a sale
        o.click_tile('牛肉饭')
        flows.wait_lines(o, 1)
        pay_cash(shop, o, ['2', '0'])
        shop.wait_row("select dh from yy")

        # a held bill: parked, seen on the internet database, resumed and paid
        o.click_tile('雪碧')
        flows.wait_lines(o, 1)
        o.command('挂/解单')
        flows.dismiss_messages(shop)
        shop.ui.settle()
        same(shop, inet, 'the parked bill on the internet database',
             "select spmc, zdje::numeric(10,2) from gd where fdid = :'v1' order by 1",
             "select spmc, zdje::numeric(10,2) from gd where fdid = :'v1' order by 1", STORE)
        o.command('挂/解单')
        HeldBills(shop).resume_first()
        flows.dismiss_messages(shop)
        flows.wait_lines(o, 1)
        pay_cash(shop, o, ['1', '0'])
        shop.screenshot('after the second sale')

        pending = None
        end = time.time() + PATIENCE
        while pending != '0' and time.time() < end:
            pending = shop.sql_value("select count(*) from dataupload where qr = '未上传'")
            time.sleep(0.3)
        shop.check_eq('the queue is replayed', pending, '0')
        bills = same(shop, inet, 'bills on the internet database are the store\'s',
                     "select dh, zdje::numeric(10,2) from yy where fdid = :'v1' order by dh",
                     "select dh, zdje::numeric(10,2) from yy where fdid = :'v1' order by dh", STORE)
        shop.check_eq('two bills', len(bills), 2)
        same(shop, inet, 'bill lines on the internet database are the store\'s',
             "select dh, mc, sl::numeric(10,2), jg::numeric(10,2) from cp where fdid = :'v1' order by dh, mc",
             "select dh, mc, sl::numeric(10,2), jg::numeric(10,2) from cp where fdid = :'v1' order by dh, mc", STORE)
        same(shop, inet, 'no held bill of the store is left on the internet database',
             "select count(*) from gd where fdid = :'v1'", "select count(*) from gd where fdid = :'v1'", STORE)
        shop.check_eq('the other store\'s rows are untouched', inet.store_rows(TABLES, OTHER), before)
        shop.check_eq('the store\'s login sees nothing of the other store',
                      inet.sql("select count(*) from yy where fdid = :'v1'", OTHER, user='store1', password=PW1), [['0']])
        shop.check_eq('the store\'s login sees its bills',
                      inet.sql("select count(*) from yy", user='store1', password=PW1), [[str(len(bills))]])
    finally:
        inet.stop()
