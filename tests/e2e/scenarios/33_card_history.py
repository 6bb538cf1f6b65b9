"""A card's history across a chain's stores, read at the till of a sibling
store: the brand's database (a second PostgreSQL) set up as the README says,
its first store given the brand's first levels; a card opened at store
900009, recharged and paid with there (that store's till, through its own
login); at this till (store 900001) a bill of 牛肉饭 and 饺子 paid with it
and 饺子 given back. 会员 › 消费充值纪录 then lists every change of the card
at both stores, each with its store, each row taking over where the one
before ended, the last at the balance the card shows."""
from shop import flows, sync
from shop.members import MemberLookup, MemberViewer
from shop.screens import Ordering

STORE, SIBLING, BRAND = '900001', '900009', 'qv01'
PW, SIBLING_PW = 'store1-pw-x', 'store9-pw-x'
CARD = '8800933'


def sibling(inet, query, *args):
    """What store 900009's till does on the brand's database, with its login."""
    return inet.sql(query, *args, user='store9', password=SIBLING_PW)


def open_viewer(shop, o):
    """会员 from the ordering screen: the card's 会员资料, through the
    chooser when the card is still on the order."""
    o.tap('memberButton')
    for _ in range(200):
        if shop.ui.find_window('Thyks2'):
            shop.ui.click('Thyks2', 'viewButton')
            break
        if shop.ui.find_window(MemberLookup.cls):
            MemberLookup(shop).attach(CARD)
            break
        shop.ui.settle(0.3)
    viewer = MemberViewer(shop)
    viewer.wait()
    return viewer


def money(text):
    return round(float(text), 2)


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        shop.check_eq('the brand\'s first store gave it its first levels',
                      inet.sql("select hykdj, zk::text, fdid from hykdj where ppid = :'v1' order by zk", BRAND),
                      [['钻石卡', '8', STORE], ['黄金卡', '9', STORE]])
        inet.store('store9', SIBLING_PW, SIBLING, BRAND)
        shop.check_eq('a second store of the brand leaves its levels as they are',
                      inet.sql("select count(*) from hykdj where ppid = :'v1'", BRAND), [['2']])
        # the sibling store's settings (its name) have come up with its replay
        inet.sql("insert into copyright (id, fdid, fd, ppid) values ('1', :'v1', '江北店', :'v2')", SIBLING, BRAND)
        inet.add_card(CARD, '周敏', BRAND, SIBLING, balance=0)

        # store 900009's till: 200 put on the card, a bill of 30 paid with it
        sibling(inet, "insert into hykls (jkey, xz, kh, je, jf, dh, zt, pcname, fdid, sj) "
                      "values ('R9-1', '充值', :'v1', 200, 0, '', '完成', 'POS1', :'v2', now())", CARD, SIBLING)
        sibling(inet, "select quilla_card_recharge(:'v1', :'v2', 'POS1', :'v3', 'R9-1', 200)", BRAND, SIBLING, CARD)
        sibling(inet, "select quilla_card_pay(:'v1', :'v2', 'POS1', :'v3', '202601010001', '', 30, 30, '20991230')",
                BRAND, SIBLING, CARD)
        shop.check_eq('the card after the sibling store', inet.card(CARD), ('170.00', '0'))

        # this till: 牛肉饭 and 饺子 paid with the card, then 饺子 given back
        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()
        bill = flows.pay_by_card(shop, o, CARD, ('牛肉饭', '饺子'))
        shop.check('one card bill', len(bill) == 1, repr(bill))
        if not bill:
            return
        dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
        said = flows.refund_dish(shop, o, dh, '饺子', '20')
        shop.check('the refund is confirmed', any('退单成功' in t for t in said), repr(said))
        left = round(170 - total + 20, 2)
        shop.check_eq_soon('the card after the refund', lambda: inet.card(CARD)[0], '%.2f' % left)

        # 会员 › 消费充值纪录 at this till
        viewer = open_viewer(shop, o)
        shown = viewer.figures()
        shop.check_eq('the balance shown', money(shown[1]), left)
        viewer.tap('movementsTab')
        viewer.tap('movementsSearchButton')
        shop.ui.settle(2)
        rows = shop.ui.rows(viewer.cls, 'movementsGrid')
        shop.screenshot('the card\'s history at the sibling store')
        here = shop.sql_value("select trim(fd) from copyright where id = '1'") or STORE
        shop.check_eq('every change of the card at both stores, each with its store',
                      [(r[0], r[1]) for r in rows],
                      [('江北店', '充值'), ('江北店', '消费'), (here, '消费'), (here, '积分'), (here, '退积分'),
                       (here, '退款')])
        balance = 0.0
        for r in rows:
            before, change, after = money(r[2]), money(r[3]), money(r[4])
            shop.check_eq('%s %s: it starts where the row before ended' % (r[0], r[1]), before, balance)
            shop.check_eq('%s %s: before and the change make after' % (r[0], r[1]), round(before + change, 2), after)
            balance = after
        shop.check_eq('the last row ends at the balance shown', balance, money(shown[1]))
        shop.check_eq('the payment and the refund at this store', [money(r[3]) for r in rows[2:] if r[1] in ('消费', '退款')],
                      [-total, 20.0])
        viewer.close()
        o.wait_ready()
        flows.exit_till(shop, o)
    finally:
        inet.stop()
