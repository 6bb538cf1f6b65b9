"""A touch till without a keyboard and without a receipt printer, tapped
through the boxes that stranded its cashier. The shift is handed over
(功能 › 交接班 › 交接班并登出, 是): it stands and is recorded, and the box
says that the shift report did not print and why, then the next cashier
logs in on the keys. A cashier opens the drawer without a sale: 权限确认
names what it authorises; a wrong password is refused, the password box is
emptied and takes the next keys, and the right one, tapped straight away,
opens the drawer on the manager's authority. 会员 with a number no card has,
then 添加会员, opens the card editor on that number. Every box on the way
has buttons of the touch size, measured on the screen."""
from shop import flows
from shop.members import CardEditor, MemberLookup
from shop.screens import Authorisation, Login, Messages, Navigation, Ordering, SettlementCentre

# No printer folder (real printers) and no CUPS to reach: a till without a printer.
NO_PRINTER = {'QUILLA_PRINTER_DIR': '', 'CUPS_SERVER': '/nonexistent/cups.sock'}
NOT_SET_UP = '这台收银机还没有设置小票打印机'
TOUCH_W, TOUCH_H = 177, 49
CASHIER, CASHIER_NAME, CASHIER_PASSWORD = '0088', '小周', '1357'
NEW_CARD = '8866'


def check_buttons(shop, box, label):
    """Every button of the message `box` as shown is at least the touch
    size, and the box lies on the screen."""
    buttons = Messages.buttons(box)
    shop.check('%s: the box has buttons' % label, bool(buttons), repr(box['controls']))
    small = [(t, r) for t, r in buttons if r[2] < TOUCH_W or r[3] < TOUCH_H]
    shop.check('%s: every button at least %dx%d (%s)' % (label, TOUCH_W, TOUCH_H, buttons), not small, repr(small))
    x, y, w, h = box['rect']
    shop.check('%s: the box fits the screen' % label, x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768,
               repr(box['rect']))


def hand_over_without_printer(shop, o):
    """功能 › 交接班 › 交接班并登出 by taps, 是: the shift is recorded, the
    box says the report did not print and why, and the login follows."""
    bills = shop.sql_value("select count(*) from yy")
    flows.open_menu(shop, o, '交接班')
    centre = SettlementCentre(shop)
    centre.hand_over()
    msg = Messages(shop)
    question = msg.wait('确认交接班')
    shop.screenshot('确认交接班 box')
    check_buttons(shop, question, '确认交接班？')
    msg.answer('确认交接班', button='是')
    box = msg.wait('交接班已经完成')
    text = msg.text_of(box)
    shop.screenshot('the handover box without a printer')
    shop.say('(the box: %s)' % text.replace('\r', '').replace('\n', ' / '))
    check_buttons(shop, box, 'the handover box')
    lines = text.replace('\r', '').split('\n')
    shop.check('the box says the handover is done and the report did not print, and why',
               lines[0].startswith('交接班已经完成') and
               any(l.startswith('交班报表：' + NOT_SET_UP) for l in lines), repr(lines))
    shop.check('no system error is quoted', '发生错误' not in text, repr(text))
    msg.answer(shown=box)
    Login(shop).wait()
    shop.check('the settlement centre closed for the next login', not centre.showing())
    shop.check_eq('the shift is recorded as handed over', shop.sql("select count(*) from syqjjl where qr <> '已打印'"),
                  [['0']])
    shop.check('the shift rows stand', int(shop.sql_value("select count(*) from syqjjl")) >= 1)
    shop.check_eq('every bill of the shift is handed over', shop.sql_value("select count(*) from yy where qjbs = 1"),
                  bills)


def drawer_on_authority(shop, o):
    """功能 › 开钱箱 as a cashier: 权限确认 names what it authorises; a wrong
    password by taps is refused, the box is emptied and takes the next keys;
    the right one opens the drawer on the manager's authority."""
    flows.open_menu(shop, o, '开钱箱')
    auth = Authorisation(shop)
    auth.wait()
    shop.check_eq('权限确认 names what it authorises', auth.purpose(), '授权操作：无销售开钱箱')
    auth.enter('0000', '9999')
    shop.screenshot('权限确认 with a wrong password')
    auth.confirm()
    msg = Messages(shop)
    refused = msg.wait('密码不正确')
    shop.screenshot('the wrong password box')
    check_buttons(shop, refused, '密码不正确')
    msg.answer(shown=refused)
    shop.ui.settle(1)
    shop.check_eq('the refused password is emptied', auth.text('passwordEdit'), '')
    shop.check_eq('the user number stays', auth.text('userEdit'), '0000')
    shop.check_eq('the password box has the focus', auth.focused(), 'passwordEdit')
    password = shop.passwords.get('0000', '168')
    auth.tap_keys(password)  # no tap on the box first: the keys go where the focus is
    shop.screenshot('权限确认 with the password tapped again')
    shop.check_eq('the next keys land in the password box', auth.text('passwordEdit'), password)
    shop.check_eq('none in the user number', auth.text('userEdit'), '0000')
    auth.confirm()
    shop.ui.wait_gone(auth.cls)
    flows.dismiss_messages(shop)
    rec = shop.wait_row("select xz, czrbh, sqrbh from czjl")
    shop.check_eq('the drawer opened on the manager\'s authority', rec, [['开钱箱', CASHIER, '0000']])
    nav = Navigation(shop)
    if nav.showing():  # 开钱箱 keeps the menu open
        nav.tap(text='关闭', exact=True, cls='QPushButton')
        shop.ui.wait_gone(nav.cls)


def add_member_from_lookup(shop, o):
    """会员, a number no card has on the keypad, 确定, then 添加会员: the
    card editor opens on that number; left with 退出, no card is added."""
    o.wait_ready()
    o.tap('memberButton')
    lookup = MemberLookup(shop)
    lookup.tap_number(NEW_CARD)
    msg = Messages(shop)
    box = msg.wait('遗憾，查找不到相关会员')
    shop.screenshot('not found box')
    check_buttons(shop, box, '遗憾，查找不到相关会员')
    msg.answer('遗憾，查找不到相关会员', button='添加会员')
    editor = CardEditor(shop)
    editor.wait()
    shop.ui.settle(1)
    shop.screenshot('the card editor from the lookup')
    shop.check_eq('the card editor opens with the number typed', editor.text('cardNumberEdit'), NEW_CARD)
    editor.leave()
    shop.check_eq('left with 退出: no card added', shop.sql_value("select count(*) from hyk where kh = :'v1'", NEW_CARD),
                  '0')
    shop.check('the lookup is there again for another try', lookup.showing())
    lookup.tap('closeIcon')
    shop.ui.wait_gone(lookup.cls)
    o.wait_ready()
    shop.check('no grey layer is left without a window',
               not any(w['class'] in ('Tbackground', 'Tbackground2', 'Tbackground3') for w in shop.ui.windows()),
               repr([w['class'] for w in shop.ui.windows()]))


def run(shop):
    flows.first_start(shop)
    shop.start_till(env_extra=NO_PRINTER)
    Login(shop).login()
    o = Ordering(shop)
    o.wait_ready()
    # a cashier of the shop (the user editor's copy of a user, at the cashier's level)
    shop.sql("create temp table u as select * from kcuser where bh = '0000'; "
             "update u set bh = :'v1', username = :'v2', password = :'v3', ygjb = '收银员'; "
             "insert into kcuser select * from u", CASHIER, CASHIER_NAME, CASHIER_PASSWORD)

    dh = flows.cash_sale(shop, o, ['牛肉饭'], '20')
    shop.check('a cash sale stands without a printer', dh is not None, repr(dh))

    hand_over_without_printer(shop, o)
    Login(shop).login_by_touch(CASHIER, CASHIER_PASSWORD)
    shop.ui.wait_gone('Tdl')
    flows.dismiss_messages(shop)
    o.wait_ready()
    shop.screenshot('the cashier logged in by touch')

    drawer_on_authority(shop, o)
    add_member_from_lookup(shop, o)
