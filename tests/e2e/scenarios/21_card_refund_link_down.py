"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. The brand's database
stops; 饺子 is given back (退单) all the same: the refund stands at the till
and the cashier is told the card's part waits and will be settled. The
database starts again, the till is started again: the card has its 20 back,
once, and a further start gives nothing more."""
from shop import flows, sync
from shop.screens import Ordering

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800777'


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        # the store keeps its member cards on the brand's database
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        o, bill = sync.card_bill(shop, inet, CARD, '王芳', STORE, BRAND)
        if not bill:
            return
        dh, total, points = bill

        # the brand's database stops; 饺子 (20) given back to the card
        inet.stop()
        said = flows.refund_dish(shop, o, dh, '饺子', '20')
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
        shop.check_eq('the card has its 20 back', inet.card(CARD)[0], '%.2f' % (200 - total + 20))
        shop.check_eq('one give-back row on the brand\'s database', inet.card_refunds(CARD, dh), [['退款', '20.00']])
        shop.check_eq('the owed row is done', shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh),
                      [['完成']])
        flows.exit_till(shop, o)
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        shop.check_eq('a further start gives nothing more', inet.card_refunds(CARD, dh), [['退款', '20.00']])
        shop.check_eq('the card still', inet.card(CARD)[0], '%.2f' % (200 - total + 20))
        flows.exit_till(shop, o)
    finally:
        inet.stop()
