"""Member cards on the brand's internet database (a second PostgreSQL): a
bill of 牛肉饭 and 饺子 paid by a card of the brand. Then the route to the
brand's server goes silent under the running till: every packet held on the
way, no reset, no reject (a cut route, a dead access point, an ISP outage).
会员 answers within seconds with the plain box that the member database
cannot be reached (it used to give no answer for minutes), and 饺子 is given
back all the same, its card part waiting. The route comes back: without
restarting the till, 会员 finds the card and first settles what the card
was owed, and the next card sale goes through. The till's own member table
holds nothing of the brand's card: the row an older version left there is
set aside when the link first stands."""
import time

from shop import flows, sync
from shop.members import MemberLookup, MemberViewer
from shop.screens import Messages, Ordering

STORE, BRAND, PW = '900001', 'qv01', 'store1-pw-x'
CARD = '8800779'
# What a cashier may wait on a silent route: the till gives a statement 5 s
# of silence and a reopening 3 s; this leaves room for a busy machine.
BOUND = 12


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        # the till's own member table still holds the card at the figures an older version's replay left there
        shop.sql("insert into hyk (kh, name, je, jf, jffa, zt, drqs, ppid, fdid) "
                 "values (:'v1', '韩梅梅', 999, 9, 1, '正常', '20991231', :'v2', :'v3')", CARD, BRAND, STORE)
        o, first = sync.card_bill(shop, inet, CARD, '韩梅梅', STORE, BRAND)
        if not first:
            return
        dh, total = first[:2]
        shop.check_eq('the till\'s own member table gave the brand\'s card up once the link stood',
                      shop.sql("select count(*) from hyk where kh = :'v1'", CARD), [['0']])
        shop.check_eq('its old row kept aside as it stood',
                      shop.sql("select (hyk->>'je')::numeric::int::text from hykpp where kh = :'v1'", CARD), [['999']])

        # the route goes silent under the running till, its member link open
        inet.cut()
        o.tap('memberButton')
        lookup = MemberLookup(shop)
        lookup.look_up(CARD)
        start = time.time()
        Messages(shop).wait('连接不上会员数据库', timeout=180)
        took = time.time() - start
        shop.screenshot('会员 on a silent route')
        shop.say('(measured: 会员 on the silent route answered in %.1f s)' % took)
        shop.check('会员 answers within %d seconds' % BOUND, took < BOUND, '%.1f s' % took)
        said = flows.dismiss_messages(shop)
        shop.check('with the plain box, in this system\'s words',
                   len(said) == 1 and not any(w in said[0] for w in ('SSL', 'timed out', '连接未打开', '请重新操作')),
                   repr(said))
        lookup.tap('closeIcon')
        shop.ui.wait_gone(lookup.cls)

        # 饺子 given back all the same: the refund stands, its card part waits
        o = Ordering(shop)
        o.wait_ready()
        said = flows.refund_dish(shop, o, dh, '饺子', '20')
        shop.check('the cashier is told the card\'s 20 waits and will be settled',
                   any('退款20元' in t and '会员数据库恢复连接后会自动补上' in t for t in said), repr(said))
        shop.check_eq('the card part is owed at the till',
                      shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh), [['待定']])

        # the route back; the till is not restarted: 会员 finds the card and settles the 20 first
        inet.mend()
        o = Ordering(shop)
        o.wait_ready()
        o.tap('memberButton')
        MemberLookup(shop).attach(CARD)
        shop.screenshot('会员 once the route is back')
        MemberViewer(shop).close()
        shop.check_eq('会员 settled the owed part', shop.sql("select zt from hykls where dh = :'v1' and xz = '退款'", dh),
                      [['完成']])
        shop.check_eq('one give-back row on the brand\'s database', inet.card_refunds(CARD), [['退款', '20.00']])

        # and the next card sale goes through
        o.wait_ready()
        flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'), attached=True)
        shop.screenshot('the next card sale once the route is back')
        shop.check_eq('the next card sale went through', len(shop.sql("select dh from yy")), 2)
        shop.check_eq('the card paid it and has its 20 back', inet.card(CARD)[0],
                      '%.2f' % (200 - total + 20 - total))
        shop.check_eq('still one give-back row', inet.card_refunds(CARD), [['退款', '20.00']])
        shop.check_eq('and nothing of the card in the till\'s own member table',
                      shop.sql("select count(*) from hyk where kh = :'v1'", CARD), [['0']])
        flows.exit_till(shop, o)
    finally:
        inet.stop()
