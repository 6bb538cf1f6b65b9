"""Member cards on the brand's internet database (a second PostgreSQL), the
till with its own store's login: a card a sibling store of the brand opened
(its level one of the brand's) is found at the member window by its phone,
shown with its balance and level, and pays a bill of 牛肉饭 and 饺子 at
checkout. A card of another brand sharing the phone's number is not the one
found, and is itself not found by its number."""
from shop import flows, sync
from shop.members import MemberLookup, MemberViewer
from shop.screens import Checkout, Messages, Ordering

STORE, SIBLING, BRAND, PW = '900001', '900009', 'qv01', 'store1-pw-x'
CARD, PHONE = '8800555', '13800138055'
OTHER = '8800111'  # brand qv02's card, the same phone and a lower number


def card(inet, kh=CARD):
    """(balance, points) of a card on the brand's database."""
    row = inet.sql("select je::numeric(10,2)::text, jf::numeric(10,0)::text from hyk where kh = :'v1'", kh)
    return tuple(row[0]) if row else None


def run(shop):
    inet = sync.InternetDb(shop)
    inet.start()
    try:
        sync.till_of_store(shop, inet, 'store1', PW, STORE, BRAND)
        # the sibling store's level and card (150 on it, a point a yuan), and brand qv02's card of the same phone
        inet.sql("insert into hykdj (hykdj, zk, ppid, fdid) values ('银卡', 10, :'v1', :'v2')", BRAND, SIBLING)
        inet.sql("insert into hyk (kh, name, cw, dh1, je, jf, jffa, zt, drqs, hydj, ppid, fdid, kkfdid, password) values "
                 "(:'v1', '李娜', '女士', :'v2', 150, 0, 1, '正常', '20991231', '银卡', :'v3', :'v4', :'v4', '')",
                 CARD, PHONE, BRAND, SIBLING)
        inet.sql("insert into hyk (kh, name, cw, dh1, je, jf, jffa, zt, drqs, hydj, ppid, fdid, password) values "
                 "(:'v1', '张伟', '先生', :'v2', 500, 0, 1, '正常', '20991231', '', 'qv02', '900002', '')",
                 OTHER, PHONE)
        shop.check_eq('the till\'s login sees no row of the sibling\'s card',
                      inet.sql("select count(*) from hyk", user='store1', password=PW), [['0']])

        flows.start_and_login(shop)
        o = Ordering(shop)
        o.wait_ready()

        # another brand's card by its number: not found
        o.tap('memberButton')
        lookup = MemberLookup(shop)
        lookup.wait()
        lookup.type_into('cardEdit', OTHER)
        lookup.tap('okButton')
        said = Messages(shop).answer('遗憾，查找不到相关会员', button='知道了')
        shop.screenshot('another brand\'s card is not found')
        shop.check('another brand\'s card: "遗憾，查找不到相关会员。"', '遗憾，查找不到相关会员' in said, said)
        shop.ui.key('Escape')
        shop.ui.wait_gone(lookup.cls)
        o.wait_ready()

        # the sibling's card by the phone it shares with the other brand's card
        o.tap('memberButton')
        MemberLookup(shop).attach(PHONE)
        viewer = MemberViewer(shop)
        shop.screenshot('the sibling store\'s card')
        shop.check_eq('the member window shows the sibling\'s card', viewer.figures(), (CARD, '150', '0'))
        shop.check_eq('with the brand\'s level', viewer.text('level'), '银卡')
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
        shop.check_eq('the card on the brand\'s database after paying', card(inet), ('%.2f' % (150 - total), str(points)))
        shop.check_eq('the payment is written down under this store and its bill',
                      inet.sql("select fdid, je::numeric(10,2)::text from quilla_card_move where kh = :'v1' "
                               "and xz = '消费' and dh = :'v2'", CARD, dh),
                      [[STORE, '%.2f' % -total]])
        shop.check_eq('the other brand\'s card as it was', card(inet, OTHER), ('500.00', '0'))
        shop.check_eq('no card was written to the till\'s own member table', shop.sql("select count(*) from hyk"),
                      [['0']])
        o = Ordering(shop)
        flows.exit_till(shop, o)
    finally:
        inet.stop()
