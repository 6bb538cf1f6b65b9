"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. The brand's database
stops; 饺子 is given back (退单) all the same: the refund stands at the till
and the cashier is told the card's part waits and will be settled. The
database starts again, the till is started again: the card has its 20 back,
once, and a further start gives nothing more."""
import os

from shop import flows, sync
from shop.screens import Navigation, Ordering, Refund

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800777'


def card(inet):
    """(balance, points) of the card on the brand's database."""
    row = inet.sql("select je::numeric(10,2)::text, jf::numeric(10,0)::text from hyk where kh = :'v1'", CARD)
    return tuple(row[0]) if row else None


def refunds(inet, dh):
    """The card's give-back rows of the bill on the brand's database."""
    return inet.sql("select xz, je::numeric(10,2)::text from quilla_card_move where kh = :'v1' and dh = :'v2' "
                    "and xz = '退款' order by id", CARD, dh)


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        inet.create()
        inet.store('store1', PW, STORE, BRAND)
        flows.first_start(shop)
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        flows.exit_till(shop, o)
        shop.check_eq('the till is store', shop.sql_value('select fdid from copyright'), STORE)
        # the store keeps its member cards on the brand's database
        shop.sql("update setall set hyksjk = '使用互联网数据库'")
        inet.link('store1', PW)
        os.environ['QUILLA_PAY_HOST'] = sync.start_gateway()
        os.environ['QUILLA_ONLINE'] = '1'
        # a card of the brand: 200 on it, a point a yuan, no password
        inet.sql("insert into hyk (kh, name, cw, je, jf, jffa, zt, drqs, hydj, ppid, fdid, password) values "
                 "(:'v1', '王芳', '女士', 200, 0, 1, '正常', '20991231', '', :'v2', :'v3', '')", CARD, BRAND, STORE)

        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        bill = flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'))
        shop.check('one card bill', len(bill) == 1, repr(bill))
        if not bill:
            return
        dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
        shop.check_eq('the card on the brand\'s database after paying', card(inet),
                      ('%.2f' % (200 - total), str(points)))

        # the brand's database stops; 饺子 (20) given back to the card
        inet.stop()
        o.functions()
        Navigation(shop).open('退单')
        r = Refund(shop)
        r.wait()
        r.choose_bill(dh)
        r.tick('饺子')
        shop.check_eq('refund total', shop.ui.wait_text(r.cls, 'refundTotal', '20'), '20')
        r.confirm()
        said = flows.dismiss_messages(shop, until_gone=r.cls)
        shop.ui.settle(1)
        waits = [t for t in said if '会员数据库恢复连接后会自动补上' in t]
        shop.check('the cashier is told the card\'s part waits and will be settled', bool(waits), repr(said))
        shop.check('the box names the card and the amount', any(CARD in t and '退款20元' in t for t in waits),
                   repr(waits))
        shop.check('the refund stands at the till', shop.sql("select count(*) from tczd where dh = :'v1'", dh) == [['1']],
                   repr(shop.sql("select count(*) from tczd")))
        shop.check_eq('the card part is owed at the till', shop.sql("select zt, je::numeric(10,2)::text from hykls "
                                                                    "where dh = :'v1' and xz = '退款'", dh),
                      [['待定', '20.00']])
        o = Ordering(shop)
        flows.exit_till(shop, o)

        # the database and the till start again: the card gets its 20, once
        inet.restart()
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        shop.screenshot('started again')
        shop.check_eq('the card has its 20 back', card(inet)[0], '%.2f' % (200 - total + 20))
        shop.check_eq('one give-back row on the brand\'s database', refunds(inet, dh), [['退款', '20.00']])
        shop.check_eq('the owed row is done', shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh),
                      [['完成']])
        flows.exit_till(shop, o)
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        shop.check_eq('a further start gives nothing more', refunds(inet, dh), [['退款', '20.00']])
        shop.check_eq('the card still', card(inet)[0], '%.2f' % (200 - total + 20))
        flows.exit_till(shop, o)
    finally:
        inet.stop()
