"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. The brand's database
stops. 饺子 is given back (退单), then the rest of the bill reopened (反结账):
both stand at the till, each warning says why in words and names the card's
part, and each success box says that part waits (待补), naming the money and
points of the warning, never that the card got them. The database starts
again under the running till: the reopened order paid by the card settles
both parts first, once."""
import re

from shop import flows, sync
from shop.screens import Ordering, Refund

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800778'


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
    reason = re.search(r'错误原因:<([^>]*)>', warnings[0]) if warnings else None
    shop.check('the warning says why, in words: the member database cannot be reached',
               reason is not None and '会员数据库' in reason.group(1) and not re.search('[A-Za-z]', reason.group(1)),
               repr(warnings))
    shop.check_eq('the warning names the card\'s part', owed_part(warnings[0]) if warnings else None, part)
    boxes = [t for t in said if t.startswith(success_head)]
    shop.check_eq('the success box says the part waits, with the warning\'s figures', boxes,
                  ['%s\n卡号：%s的会员卡%s待补，会员数据库恢复连接后会自动补上。' % (success_head, CARD, part)])
    shop.check('no box says the card got it', not any('返还' in t or '已经退回' in t for t in said), repr(said))


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        # the store keeps its member cards on the brand's database
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        o, bill = sync.card_bill(shop, inet, CARD, '李明', STORE, BRAND)
        if not bill:
            return
        dh, total, points = bill

        # the brand's database stops; 饺子 (20, its 20 points) given back all the same
        inet.stop()
        said = flows.refund_dish(shop, o, dh, '饺子', '20')
        shop.screenshot('refund while the brand database is down')
        check_boxes(shop, said, '退单成功！', 20, 20)
        shop.check('the refund stands at the till', shop.sql("select count(*) from tczd where dh = :'v1'", dh) == [['1']])

        # still down: the rest of the bill reopened
        o = Ordering(shop)
        flows.open_menu(shop, o, '反结账')
        r = Refund(shop)
        r.wait()
        r.choose_bill(dh)
        r.reverse()
        said = flows.dismiss_messages(shop, until_gone=r.cls)
        shop.ui.settle(1)
        shop.screenshot('reverse while the brand database is down')
        check_boxes(shop, said, '反结账成功！', total - 20, points - 20)
        shop.check_eq_soon('the bill is gone', lambda: shop.sql("select count(*) from yy where dh = :'v1'", dh), [['0']])
        shop.check_eq('both card parts owed at the till',
                      sorted(shop.sql("select xz, je::numeric(10,2)::text from hykls where dh = :'v1' and zt = '待定'",
                                      dh)),
                      sorted([['退款', '20.00'], ['反结账', '%.2f' % (total - 20)]]))

        # the database back under the running till: paying the reopened 牛肉饭 by the card settles both
        # parts first, once
        inet.restart()
        o = Ordering(shop)
        o.wait_ready()
        again = flows.pay_by_card(shop, o, CARD, ())
        shop.screenshot('the reopened order paid by the card')
        shop.check_eq('the reopened order paid by the card', [r[1:] for r in again],
                      [['%.2f' % (total - 20), '%d' % (points - 20)]])
        shop.check_eq('the card got both parts, then paid the reopened order', inet.card(CARD),
                      ('%.2f' % (200 - (total - 20)), str(points - 20)))
        shop.check_eq('one give-back of each part on the brand\'s database',
                      sorted(inet.sql("select je::numeric(10,2)::text from quilla_card_move where kh = :'v1' "
                                      "and dh = :'v2' and xz = '退款'", CARD, dh)),
                      sorted([['20.00'], ['%.2f' % (total - 20)]]))
        shop.check_eq('nothing owed at the till', shop.sql("select count(*) from hykls where zt = '待定'"), [['0']])
        flows.exit_till(shop, o)
    finally:
        inet.stop()
