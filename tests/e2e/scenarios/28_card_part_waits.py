"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. The brand's database
stops. 饺子 is given back (退单), then the rest of the bill reopened (反结账):
both stand at the till, each warning says why in words and names the card's
part, and each success box says that part waits (待补), naming the money and
points of the warning, never that the card got them. The database and the
till start again: the card gets both parts, once, and ends where it began."""
import os
import re

from shop import flows, sync
from shop.screens import Navigation, Ordering, Refund

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800778'


def card(inet):
    """(balance, points) of the card on the brand's database."""
    row = inet.sql("select je::numeric(10,2)::text, jf::numeric(10,0)::text from hyk where kh = :'v1'", CARD)
    return tuple(row[0]) if row else None


def owed_part(text):
    """The card's part a warning or box names ("退款20元、扣回20积分")."""
    m = re.search(r'会员卡%s的((?:退款[\d.]+元)?、?(?:扣回[\d.]+积分)?)' % CARD, text)
    return m.group(1) if m else None


def check_boxes(shop, said, success_head, money, points):
    """The warning and the success box of a refund or reverse whose card part waits."""
    said = [t.replace('\r\n', '\n') for t in said]
    part = '退款%g元、扣回%d积分' % (money, points)
    warnings = [t for t in said if '会员数据库恢复连接后会自动补上，请不要重新操作' in t]
    shop.check('the cashier is warned the card\'s part waits', len(warnings) == 1, repr(said))
    shop.check('the warning says why', warnings and '错误原因:<>' not in warnings[0]
               and '错误原因:<无法连接会员数据库' in warnings[0], repr(warnings))
    shop.check_eq('the warning names the card\'s part', owed_part(warnings[0]) if warnings else None, part)
    boxes = [t for t in said if t.startswith(success_head)]
    shop.check_eq('the success box says the part waits, with the warning\'s figures', boxes,
                  ['%s\n卡号：%s的会员卡%s待补，会员数据库恢复连接后会自动补上。' % (success_head, CARD, part)])
    shop.check('no box says the card got it', not any('返还' in t or '已经退回' in t for t in said), repr(said))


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
                 "(:'v1', '李明', '先生', 200, 0, 1, '正常', '20991231', '', :'v2', :'v3', '')", CARD, BRAND, STORE)

        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        bill = flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'))
        shop.check('one card bill', len(bill) == 1, repr(bill))
        if not bill:
            return
        dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
        shop.check_eq('the card after paying', card(inet), ('%.2f' % (200 - total), str(points)))

        # the brand's database stops; 饺子 (20, its 20 points) given back all the same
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
        shop.screenshot('refund while the brand database is down')
        check_boxes(shop, said, '退单成功！', 20, 20)
        shop.check('the refund stands at the till', shop.sql("select count(*) from tczd where dh = :'v1'", dh) == [['1']])

        # still down: the rest of the bill reopened
        o = Ordering(shop)
        o.functions()
        Navigation(shop).open('反结账')
        r.wait()
        r.choose_bill(dh)
        r.reverse()
        said = flows.dismiss_messages(shop, until_gone=r.cls)
        shop.ui.settle(1)
        shop.screenshot('reverse while the brand database is down')
        check_boxes(shop, said, '反结账成功！', total - 20, points - 20)
        shop.check_eq_soon('the bill is gone', lambda: shop.sql("select count(*) from yy where dh = :'v1'", dh), [['0']])
        shop.check_eq('both card parts owed at the till',
                      shop.sql("select xz, je::numeric(10,2)::text from hykls where dh = :'v1' and zt = '待定' "
                               "order by je", dh),
                      [['退款', '20.00'], ['反结账', '%.2f' % (total - 20)]])
        o = Ordering(shop)
        flows.exit_till(shop, o)

        # the database and the till start again: the card gets both parts, once
        inet.restart()
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        shop.check_eq('the card where it began', card(inet), ('200.00', '0'))
        shop.check_eq('one give-back of each part on the brand\'s database',
                      inet.sql("select je::numeric(10,2)::text from quilla_card_move where kh = :'v1' and dh = :'v2' "
                               "and xz = '退款' order by je", CARD, dh),
                      [['20.00'], ['%.2f' % (total - 20)]])
        shop.check_eq('nothing owed at the till', shop.sql("select count(*) from hykls where zt = '待定'"), [['0']])
        flows.exit_till(shop, o)
    finally:
        inet.stop()
