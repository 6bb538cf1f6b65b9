"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. The brand's server stops
under the running till: 饺子 is given back all the same (its card part waits),
and 会员 says in plain words that the member database cannot be reached. The
server starts again; without restarting the till, the next card sale goes
through, and the card has the 20 of 饺子 back, once."""
from shop import flows, sync
from shop.members import MemberLookup
from shop.screens import Ordering

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800778'


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        o, first = sync.card_bill(shop, inet, CARD, '李雷', STORE, BRAND)
        if not first:
            return
        dh, total = first[:2]

        # the brand's server stops under the running till: 饺子 given back all the same
        inet.stop()
        said = flows.refund_dish(shop, o, dh, '饺子', '20')
        shop.check('the cashier is told the card\'s 20 waits and will be settled',
                   any('退款20元' in t and '会员数据库恢复连接后会自动补上' in t for t in said), repr(said))
        shop.check_eq('the card part is owed at the till',
                      shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh), [['待定']])

        # 会员 says plainly that the member database cannot be reached
        o = Ordering(shop)
        o.wait_ready()
        o.tap('memberButton')
        lookup = MemberLookup(shop)
        lookup.look_up(CARD)
        said = flows.dismiss_messages(shop, expect='会员数据库')
        box = [t for t in said if '连接不上会员数据库' in t]
        shop.check('会员 says the member database cannot be reached', bool(box), repr(said))
        shop.check('in this system\'s words, without asking to try again',
                   not any(w in t for t in said for w in ('SSL', '连接未打开', '请重新操作', 'error')), repr(said))
        lookup.tap('closeIcon')
        shop.ui.wait_gone(lookup.cls)

        # the server starts again; the till is not restarted
        inet.restart()
        o = Ordering(shop)
        o.wait_ready()
        flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'))
        shop.screenshot('the next card sale after the restart')
        shop.check_eq('the next card sale went through', len(shop.sql("select dh from yy")), 2)
        shop.check_eq('the card paid it and has its 20 back', inet.card(CARD)[0],
                      '%.2f' % (200 - total + 20 - total))
        shop.check_eq('one give-back row on the brand\'s database', inet.card_refunds(CARD), [['退款', '20.00']])
        shop.check_eq('the owed row is done', shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh),
                      [['完成']])
        flows.exit_till(shop, o)
    finally:
        inet.stop()
