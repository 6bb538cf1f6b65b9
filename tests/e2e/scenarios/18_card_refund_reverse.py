"""Member card: a bill of 牛肉饭 and 饺子 paid by the card (a point a yuan),
most of the points exchanged since (the card holds 5). One dish given back to
the card (退单): of the dish's 20 points the card gives up the 5 it holds and
stops at 0, the message names the 5, and the last-bill panel reads the bill as
it now stands. Then the bill reopened (反结账): the card loses the bill's other
points whole, below zero, and gets its money back; only 牛肉饭 comes back to
the order (饺子 stays given back); the panel forgets the bill."""
import re

from shop import flows
from shop.members import wait_value
from shop.screens import Navigation, Refund

CARD = '8800777'


def card(shop):
    """(balance, points) of the card."""
    row = shop.sql("select je::numeric(10,2), jf::numeric(10,0) from hyk where kh = :'v1'", CARD)
    return tuple(row[0]) if row else None


def panel(shop):
    return tuple(shop.ui.text_of('Tqt', n) for n in ('lastBillMethods', 'lastBillDue', 'lastBillReceived',
                                                     'lastBillChange'))


def run(shop):
    o = flows.open_fast_food(shop)
    # a card of this store's brand: 200 on it, a point a yuan, no password
    brand, store = shop.sql("select trim(ppid), trim(fdid) from copyright where id = '1'")[0]
    shop.sql("insert into hyk (kh, name, cw, je, jf, jffa, zt, drqs, hydj, ppid, fdid, password) values "
             "(:'v1', '王芳', '女士', 200, 0, 1, '正常', '20991231', '', :'v2', :'v3', '')", CARD, brand, store)

    # 牛肉饭 and 饺子 for the member, paid by the card
    bill = flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'))
    shop.check('one card bill', len(bill) == 1, repr(bill))
    if not bill:
        return
    dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
    shop.check_eq('the bill earned a point a yuan', points, int(total))
    shop.check_eq('the card after paying', card(shop), ('%.2f' % (200 - total), str(points)))
    shop.check_eq('the last-bill panel after paying', panel(shop)[:2],
                  ('上单收款：会员卡:%g元' % total, '%g' % total))
    shop.screenshot('card bill paid')

    # most of the points exchanged since: the card holds 5
    shop.sql("update hyk set jf = 5 where kh = :'v1'", CARD)

    # 退单: 饺子 (20) back to the card
    o.functions()
    Navigation(shop).open('退单')
    r = Refund(shop)
    r.wait()
    r.choose_bill(dh)
    r.tick('饺子')
    shop.check_eq('refund total', shop.ui.wait_text(r.cls, 'refundTotal', '20'), '20')
    shop.screenshot('refund of 饺子')
    r.confirm()
    said = flows.dismiss_messages(shop, until_gone=r.cls)
    shop.ui.settle(1)
    done = [t for t in said if '退单成功' in t]
    shop.check('the refund is confirmed', bool(done), repr(said))
    after = card(shop)
    shop.check_eq('the card after the refund: its money back, the 5 points it held gone, not below zero', after,
                  ('%.2f' % (200 - total + 20), '0'))
    named = re.search(r'退回(-?[\d.]+)积分', done[0]) if done else None
    lost = 5 - float(after[1]) if after else None
    shop.check('the message names the points the card lost', named is not None and float(named.group(1)) == lost == 5,
               '(message %r, card lost %s)' % (done, lost))
    shop.check_eq('the bill gave up the dish\'s 20 points all the same', shop.sql("select zdjf::int from yy"),
                  [['%d' % (points - 20)]])
    left = total - 20
    shop.check_eq('the last-bill panel reads the bill as it now stands', panel(shop),
                  ('上单收款：会员卡:%g元' % left, '%g' % left, '%g' % left, '0'))
    shop.screenshot('after the refund')

    # 反结账: the rest of the bill reopened
    o.functions()
    Navigation(shop).open('反结账')
    r.wait()
    r.choose_bill(dh)
    r.reverse()
    said = flows.dismiss_messages(shop, until_gone=r.cls)
    shop.ui.settle(1)
    shop.check('the reverse is confirmed', any('反结账成功' in t for t in said), repr(said))
    shop.check_eq_soon('the bill is gone', lambda: shop.sql("select count(*) from yy"), [['0']])
    want = ('200.00', '%d' % -(points - 20))
    shop.check_eq('the card after the reverse: all its money back, the bill\'s points taken below zero',
                  (wait_value(shop, "select je::numeric(10,2) from hyk where kh = :'v1'", want[0], CARD),
                   card(shop)[1]), want)
    shop.check_eq('the reopened lines: only what still stands (饺子 was given back whole)',
                  [l[1:] for l in o.lines()], [('牛肉饭', '1', '%g' % left)])
    shop.check('the last-bill panel forgets the reopened bill', not any(panel(shop)[1:]), repr(panel(shop)))
    shop.screenshot('after the reverse')
