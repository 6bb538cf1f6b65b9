"""A till whose kernel lists a touch screen and no keyboard (no `pmjp`
set): the till starts its on-screen keyboard by itself. Every window of
功能导航, 设置中心 and the console is opened and closed by touch, and no
keyboard comes for a box no one tapped. Boxes tapped bring the keyboard
(letters) or the digit pad (numbers, money) where neither covers the box
nor a button that finishes the window. A price and a refund amount take
digits and never pinyin; the recharge takes another card's number from its
own keypad; and at the supermarket screen five products are scanned with
every basket line in view."""
import time

from shop import flows
from shop.members import BackOfficeMembers, CardEditor, Recharge
from shop.screens import Login, Messages, Ordering, ProductEditor, Refund, Supermarket
from shop.touchkeys import (Candidates, DigitPad, TouchKeyboard, check_clear_of_keyboard, choose_pinyin_if_asked,
                            overlaps, shown_keyboard, touch_screen_only)
from shop.tour import Settings, Tour, console_tour, menu_tour, settings_tour

PASSWORD = 'k7m2'
CARD, OTHER_CARD = '8001', '8002'


class WatchedTour(Tour):
    """The tour, with the screen read for a keyboard after every tap: no box
    is tapped on the tour, so none may come."""

    def __init__(self, shop, password):
        super().__init__(shop, password)
        self.unasked = []

    def screen_ok(self, label):
        lst = super().screen_ok(label)
        kb = shown_keyboard(self.shop, lst)
        if kb:
            self.unasked.append('%s: %s at %s' % (label, kb[0], kb[1]))
            self.shop.screenshot('unasked keyboard %d' % len(self.unasked))
        return lst


def tap_clear(shop, kb, cls, name):
    """A button the keyboard leaves in sight, tapped; the keyboard goes."""
    shop.ui.click(cls, name)
    kb.wait_hidden()


def no_keyboard(shop, label):
    time.sleep(0.8)  # the till decides once the tap's events have settled
    kb = shown_keyboard(shop)
    return shop.check(label, kb is None, '(showing %s)' % (kb,))


def no_pinyin(shop, label):
    shop.ui.settle(1)
    return shop.check(label, Candidates(shop).window() is None, '(a candidate window shows)')


def run(shop):
    flows.first_start(shop)

    # the computer: a touch screen, no keyboard; set.ini says nothing of it
    touch_screen_only(shop)
    shop.start_till()
    login = Login(shop)
    login.wait(timeout=90)
    kb = TouchKeyboard(shop)
    shop.check_soon('the till starts its on-screen keyboard by itself',
                    lambda: 'the digit pad follow the text boxes' in open(shop.till_log.name, errors='replace').read())
    no_keyboard(shop, 'the login comes with no keyboard over it')
    login.login_by_touch('0000', '168')
    flows.new_password_by_touch(shop, PASSWORD)
    shop.passwords['0000'] = PASSWORD
    o = Ordering(shop)
    o.wait_ready()
    no_keyboard(shop, 'the ordering screen comes with no keyboard over it')
    brand, store = shop.sql("select trim(ppid), trim(fdid) from copyright where id = '1'")[0]
    for kh, name in ((CARD, '张三'), (OTHER_CARD, '王芳')):
        shop.sql("insert into hyk (kh, name, cw, je, jf, jffa, zt, drqs, hydj, ppid, fdid, password) values "
                 "(:'v1', :'v2', '', 30, 0, 1, '正常', '20991231', '', :'v3', :'v4', '')", kh, name, brand, store)

    # every window of the menu, the settings centre and the console
    tour = WatchedTour(shop, PASSWORD)
    menu_tour(shop, tour, o, 'touch only')
    settings_tour(shop, tour, o, 'touch only')
    console_tour(shop, tour, o)
    shop.check('no keyboard came for a box no one tapped (%d steps)' % tour.steps, not tour.unasked,
               '(%s)' % '; '.join(tour.unasked[:10]))
    o.wait_ready()

    # 系统用户管理 › 添加: the keyboard for each box tapped, 保存 and 退出 in sight
    bo = flows.open_settings(shop, o)
    s = Settings(shop)
    s.tap('bdl4')
    s.tap('bta16')
    bo.tap('addButton')
    no_keyboard(shop, '系统用户管理 › 添加: no keyboard before a box is tapped')
    bo.tap('userNumberEdit')
    check_clear_of_keyboard(shop, '系统用户管理 › 编号 tapped', 'digit pad')
    shop.check('编号: a user number takes no letter keyboard', kb.rect() is None)
    DigitPad(shop).tap_keys(list('1003'))
    shop.check_eq_soon('编号 takes the number tapped', lambda: shop.ui.text_of('Tszz', 'userNumberEdit'), '1003')
    bo.tap('userNameEdit')
    choose_pinyin_if_asked(shop, chosen_before=True)  # the first box that takes Chinese asks once
    check_clear_of_keyboard(shop, '系统用户管理 › 用户名 tapped')
    tap_clear(shop, kb, 'Tszz', 'cancelButton')

    # the card editor
    members = BackOfficeMembers(shop)
    members.open_cards()
    members.add_card()
    card = CardEditor(shop)
    card.wait()
    no_keyboard(shop, 'the card editor comes with no keyboard over it')
    # the card number and the phone on the digit pad, the name on the letters
    # (the phone lies under the letters: a tap on the window's edge puts them away first)
    for box, kind in (('cardNumberEdit', 'digit pad'), ('memberNameEdit', 'onboard'), ('phone1Edit', 'digit pad')):
        kb.tap_clear_of_it(card.cls, box)
        check_clear_of_keyboard(shop, 'card editor › %s tapped' % box, kind)
    card.leave()

    # the product editor: letters for the name, the digit pad for the price, no pinyin in it
    bo.tap(text='商品管理', exact=True, cls='QPushButton')
    kb.wait_hidden()
    bo.tap(text='添加', exact=True, cls='QPushButton')
    ed = ProductEditor(shop)
    ed.wait()
    no_keyboard(shop, 'the product editor comes with no keyboard over it')
    for box in ('barcodeEdit', 'nameEdit'):
        ed.tap(box)
        check_clear_of_keyboard(shop, 'product editor › %s tapped' % box, 'onboard')
    ed.section('规格价格')
    ed.tap('priceEdit')
    check_clear_of_keyboard(shop, 'product editor › 零售价 tapped', 'digit pad')
    shop.check('零售价: no letter keyboard for a price', kb.rect() is None)
    pad = DigitPad(shop)
    pad.tap_keys(['3', '8'])
    shop.check_eq_soon('零售价 takes the digits tapped on the pad', lambda: ed.text('priceEdit'), '38')
    shop.ui.type('jiang', delay_ms=60)  # letters as a keyboard would type them
    no_pinyin(shop, '零售价: letters bring no pinyin candidates')
    shop.check_eq('零售价 keeps its digits alone', ed.text('priceEdit'), '38')
    ed.tap('cancelButton')
    flows.dismiss_messages(shop, until_gone=ed.cls)

    # 会员卡充值: another card's number on the window's own keypad, then the amount
    bo.tap('bdl3')
    bo.tap('bta8')
    bo.tap('memberRechargeButton')
    rc = Recharge(shop)
    rc.wait()
    rc.tap('cardEdit')
    no_keyboard(shop, '会员卡充值 › 会员卡号: the window\'s keypad serves it, no on-screen keyboard')
    rc.keypad(list(OTHER_CARD))
    shop.check_eq_soon('会员卡号 takes the number tapped on the keypad', lambda: rc.text('cardEdit'), OTHER_CARD)
    shop.check_eq('实际到账 stays 0 while the card number is typed', rc.credited(), '0')
    rc.confirm()
    shop.check_eq_soon('确认 finds the other card', rc.card, OTHER_CARD)
    rc.keypad(['5', '0'])
    shop.check_eq_soon('the keypad then types the amount', rc.credited, '50')
    rc.confirm()
    Messages(shop).answer('确认为卡号：%s' % OTHER_CARD, button='是')
    flows.dismiss_messages(shop)
    shop.check_eq_soon('the other card holds the recharge', lambda: shop.sql_value(
        "select je::numeric(10,2) from hyk where kh = :'v1'", OTHER_CARD), '80.00')
    if rc.showing():
        rc.tap('closeIcon')
        rc.ui.wait_gone(rc.cls)
    bo.close()
    o.wait_ready()

    # 退单: choosing a bill brings no keyboard; the refund amount takes the digit pad, no pinyin
    dh = flows.cash_sale(shop, o, ['牛肉饭'], '50')
    flows.open_menu(shop, o, '退单')
    r = Refund(shop)
    r.wait()
    r.choose_bill(dh)
    no_keyboard(shop, '退单: choosing a bill brings no keyboard over its lines')
    r.tap('singleRefundEdit')
    check_clear_of_keyboard(shop, '退单 › refund amount tapped', 'digit pad')
    shop.ui.type('j', delay_ms=60)
    no_pinyin(shop, 'the refund amount: a letter brings no pinyin')
    shop.check_eq('the refund amount takes no letter', r.text('singleRefundEdit'), '0')
    r.close()
    r.ui.wait_gone(r.cls)
    o.wait_ready()

    # the supermarket screen: five products scanned, every line in view
    flows.exit_till(shop, o)
    shop.sql("update setall set yyms = '超市模式' where id = '1'")
    names = [row[0] for row in shop.sql("select mc from zcp where coalesce(taocan, '') <> '套餐' order by bh limit 5")]
    codes = ['69000000%05d' % (i + 11) for i in range(len(names))]
    for code, name in zip(codes, names):
        shop.sql("update zcp set tm = :'v1' where mc = :'v2'", code, name)
    shop.start_till()
    Login(shop).login_by_touch('0000', PASSWORD)
    cs = Supermarket(shop)
    cs.wait()
    shop.ui.settle()
    no_keyboard(shop, 'the supermarket screen comes with no keyboard over the basket')
    for i, code in enumerate(codes):
        cs.scan(code)
        shop.check_soon('scan %d: the basket holds %d lines' % (i + 1, i + 1), lambda n=i + 1: len(cs.basket()) == n)
        lst = shop.ui.listing()
        kb_now = shown_keyboard(shop, lst)
        grid = shop.ui.control(cs.cls, 'lineGrid')
        rows = {c['row'] for c in grid.get('cells', [])}
        covered = [c for c in grid.get('cells', []) if kb_now and overlaps(c['rect'], kb_now[1])]
        shop.check('scan %d: every basket line in view, no keyboard over them' % (i + 1),
                   kb_now is None and rows == set(range(i + 1)) and not covered,
                   '(keyboard %s, rows in view %s)' % (kb_now, sorted(rows)))
    shop.screenshot('five products scanned')
    cs.tap('codeBox')
    no_keyboard(shop, 'a tap on the scanner\'s code box brings no keyboard over the basket')
