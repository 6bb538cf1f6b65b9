"""Member cards on the brand's internet database (a second PostgreSQL), the
till with its own store's login: a card a sibling store of the brand opened
(its level one of the brand's) is found at the member window by its number,
shown with its balance and level. The customer also holds a card of this
store under the same phone: by the phone the member window offers both
cards (选择会员卡), this store's first, each with its number, name, store
and balance, and takes neither unseen; the cashier taps the sibling's card,
which then pays a bill of 牛肉饭 and 饺子 at checkout. A card of another
brand sharing the phone's number is not offered, and is itself not found
by its number. The console's member list (超市后台 › 会员管理) names the
store that opened the sibling's card (开卡分店), and its search by part of
the phone finds the brand's two cards of that phone."""
from shop import flows, sync
from shop.console import open_from_till
from shop.members import CardChoice, MemberLookup, MemberViewer
from shop.screens import Checkout, Messages, Ordering, Screen

STORE, SIBLING, BRAND, PW = '900001', '900009', 'qv01', 'store1-pw-x'
CARD, PHONE = '8800555', '13800138055'
OWN = '8800556'    # this store's card of the same customer, the same phone
OTHER = '8800111'  # brand qv02's card, the same phone and a lower number


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        # the sibling store's level and card (150 on it, a point a yuan), and brand qv02's card of the same phone
        inet.sql("insert into hykdj (hykdj, zk, ppid, fdid) values ('银卡', 10, :'v1', :'v2')", BRAND, SIBLING)
        inet.add_card(CARD, '李娜', BRAND, SIBLING, balance=150, phone=PHONE, level='银卡')
        inet.add_card(OTHER, '张伟', 'qv02', '900002', balance=500, phone=PHONE)
        shop.check_eq('the till\'s login sees no row of the sibling\'s card',
                      inet.sql("select count(*) from hyk", user='store1', password=PW), [['0']])
        inet.add_card(OWN, '李娜', BRAND, STORE, balance=20, phone=PHONE)
        # the sibling's settings (its name) have come up with its replay
        inet.sql("insert into setall (id, fd, fdid) values ('1', '江北店', :'v1')", SIBLING)

        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()

        # another brand's card by its number: not found
        o.tap('memberButton')
        lookup = MemberLookup(shop)
        lookup.look_up(OTHER)
        said = Messages(shop).answer('遗憾，查找不到相关会员', button='知道了')
        shop.screenshot('another brand\'s card is not found')
        shop.check('another brand\'s card: "遗憾，查找不到相关会员。"', '遗憾，查找不到相关会员' in said, said)
        shop.ui.key('Escape')
        shop.ui.wait_gone(lookup.cls)
        o.wait_ready()

        # the sibling's card by its number, then by the phone this store's card and the other brand's share
        here = shop.sql_value("select trim(fd) from copyright where id = '1'") or STORE
        for by, key in (('number', CARD), ('phone', PHONE)):
            o.tap('memberButton')
            if by == 'number':
                MemberLookup(shop).attach(key)
            else:
                # the card found by its number is on the order: 会员 asks what to do with it
                shop.ui.wait_window('Thyks2')
                shop.ui.click('Thyks2', 'swipeAgainButton')  # 重新刷会员卡
                MemberLookup(shop).look_up(key)
                choice = CardChoice(shop)
                offered = choice.cards()
                shop.screenshot('the phone\'s cards at two stores of the brand')
                shop.check_eq('by the phone: this store\'s card first, then the sibling\'s, not the other brand\'s',
                              offered, ['%s    李娜 / %s（本店）    余额：20元' % (OWN, here),
                                        '%s    李娜 / 江北店    余额：150元' % CARD])
                # the customer means the sibling's card
                choice.choose(CARD)
                shop.ui.wait_gone(MemberLookup.cls)
            viewer = MemberViewer(shop)
            viewer.wait()
            shop.screenshot('the sibling store\'s card by its %s' % by)
            shop.check_eq('by its %s the member window shows the sibling\'s card' % by, viewer.figures(),
                          (CARD, '150', '0'))
            shop.check_eq('by its %s, with the brand\'s level' % by, viewer.text('level'), '银卡')
            viewer.close()
            o.wait_ready()

        # 牛肉饭 and 饺子 paid whole with it (the card stays on the order)
        for dish in ('牛肉饭', '饺子'):
            o.click_tile(dish)
        flows.wait_lines(o, 2)
        shop.ui.settle(1)
        o.checkout()
        co = Checkout(shop)
        co.wait()
        flows.table_number_if_asked(shop)
        co.choose_method('会员卡')
        shop.ui.settle(1)
        shop.screenshot('paid with the sibling\'s card')
        co.confirm()
        flows.dismiss_messages(shop, until_gone=co.cls)
        shop.ui.settle(1)
        bill = shop.wait_row("select dh, zdje::numeric(10,2), zdjf::int, hyk from yy")
        shop.check('one bill, on the sibling\'s card', len(bill) == 1 and bill[0][3] == CARD, repr(bill))
        if not bill:
            return
        dh, total, points = bill[0][0], float(bill[0][1]), int(bill[0][2])
        shop.check_eq('the card on the brand\'s database after paying', inet.card(CARD), ('%.2f' % (150 - total), str(points)))
        shop.check_eq('the payment is written down under this store and its bill',
                      inet.sql("select fdid, je::numeric(10,2)::text from quilla_card_move where kh = :'v1' "
                               "and xz = '消费' and dh = :'v2'", CARD, dh),
                      [[STORE, '%.2f' % -total]])
        shop.check_eq('the other brand\'s card as it was', inet.card(OTHER), ('500.00', '0'))
        shop.check_eq('this store\'s card of the phone as it was', inet.card(OWN), ('20.00', '0'))
        shop.check_eq('no card was written to the till\'s own member table', shop.sql("select count(*) from hyk"),
                      [['0']])

        # 超市后台 › 会员管理: the brand's cards, the sibling's named by the store that opened it
        o = Ordering(shop)
        console = open_from_till(shop, o, '会员管理')
        listed = [r for r in console.grid_rows('memberGrid') if r and r[0] == CARD]
        shop.screenshot('the brand\'s member list at this store')
        shop.check_eq('the member list names the store that opened the sibling\'s card (开卡分店)',
                      listed[0][1] if listed else None, '江北店')
        # 会员查询 › 电话 part of the phone › 查找: the sibling's card, not the other brand's of the same phone
        console.tap('memberSearchButton')
        console.type_into('phoneSearchEdit', '0138055')
        console.tap('memberFindButton')
        shop.ui.settle(1)
        shop.screenshot('the member list searched by part of the phone')
        shop.check_eq('the search by part of the phone finds the brand\'s two cards of it, not the other brand\'s',
                      [r[0] for r in console.grid_rows('memberGrid') if r], [CARD, OWN])
        console.tap('bt9')  # 返回收银
        panel = Screen(shop)
        panel.cls = 'TGnIndex'
        if panel.showing():
            panel.tap('closeImage')
        o = Ordering(shop)
        o.wait_ready()
        flows.exit_till(shop, o)
    finally:
        inet.stop()
