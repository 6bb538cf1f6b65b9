"""A manager at a till without a keyboard: the on-screen keyboard shows for
the boxes that take text, Chinese included (pinyin tapped on its keys, the
word tapped among the input method's candidates), and stays away from the
boxes the windows' own keypads serve. By taps alone a user is added in
系统用户管理, a member card in 会员管理 and a product in 商品管理, each
with a Chinese name, and the names stand in the database and on the screen;
a price takes the till's digit pad; a barcode scanner still types into
the code box, and the product sells under its name."""
import time

from shop import flows
from shop.core import PATIENCE, ScenarioError
from shop.members import BackOfficeMembers, CardEditor
from shop.screens import Login, Messages, Ordering, ProductEditor
from shop.touchkeys import Candidates, DigitPad, TouchKeyboard, choose_pinyin_if_asked, overlaps, shown_keyboard

PASSWORD = 'k7m2'
# pinyin tapped and the word the input method offers first for it
USER_PINYIN, USER_NAME = 'zhangsan', '章三'
MEMBER_PINYIN, MEMBER_NAME = 'wangfang', '王芳'
PRODUCT_PINYIN, PRODUCT_NAME, PRODUCT_CODE = 'hongshaorou', '红烧肉', 'HSROU'
CARD = '8001'
PHONE = '13800138000'
BARCODE = '6900000000031'


def not_covered(shop, kb, window_cls, name):
    """The keyboard leaves the box it types into in sight."""
    box = shop.ui.control(window_cls, name)['shown']
    k = kb.rect()
    bx, by, bw, bh = box
    kx, ky, kw, kh = k
    overlap = bx < kx + kw and kx < bx + bw and by < ky + kh and ky < by + bh
    shop.check('the keyboard leaves %s in sight' % name, not overlap, '(box %s, keyboard %s)' % (box, k))


def type_box(shop, kb, window_cls, name, keys):
    """A tap on the box, the keyboard comes, the text tapped on its keys."""
    tap_clear_of_keyboard(shop, kb, window_cls, name)
    kb.wait_shown()
    not_covered(shop, kb, window_cls, name)
    kb.tap_text(keys)


def type_digits(shop, kb, window_cls, name, digits):
    """A tap on a box of a number: the digit pad comes, not the letters, and
    leaves the box in sight; the digits tapped on it."""
    tap_clear_of_keyboard(shop, kb, window_cls, name)
    pad = DigitPad(shop)
    pad.wait()
    shop.check('%s brings the digit pad, not the letter keyboard' % name, kb.rect() is None)
    box = shop.ui.control(window_cls, name)['shown']
    shop.check('the digit pad leaves %s in sight' % name, not overlaps(box, shown_keyboard(shop)[1]))
    pad.tap_keys(list(digits))
    return shop.check_eq_soon('%s shows the number tapped' % name, lambda: shop.ui.text_of(window_cls, name), digits)


def type_chinese(shop, kb, window_cls, name, pinyin, word):
    """The pinyin tapped on the keys, the first candidate tapped; the box shows `word`."""
    tap_clear_of_keyboard(shop, kb, window_cls, name)
    choose_pinyin_if_asked(shop)
    kb.wait_shown()
    not_covered(shop, kb, window_cls, name)
    kb.tap_text(pinyin)
    cands = Candidates(shop)
    cands.wait()
    shop.screenshot('candidates of %s' % pinyin)
    cands.tap_first()
    return shop.check_eq_soon('%s shows the word chosen' % name, lambda: shop.ui.text_of(window_cls, name), word)


def tap_clear_of_keyboard(shop, kb, window_cls, name):
    """Taps a control, putting the keyboard away first when it lies over it."""
    kb.tap_clear_of_it(window_cls, name)


def keyboard_gone_then(kb, tap):
    """A tap on a button low on the screen once the focus has left the boxes
    that take text: the keyboard goes then (a person waits for it; a tap
    while it still stands there goes to its keys)."""
    kb.wait_hidden()
    tap()


def run(shop):
    flows.first_start(shop)
    shop.write_ini({'szqt': {'pmjp': '总是'}})
    shop.start_till()
    login = Login(shop)
    login.wait(timeout=90)
    kb = TouchKeyboard(shop)
    login.tap('userEdit')
    time.sleep(1)
    shop.check('the login\'s own keys serve its boxes: no on-screen keyboard', kb.rect() is None)
    login.login_by_touch('0000', '168')
    flows.new_password_by_touch(shop, PASSWORD)
    shop.passwords['0000'] = PASSWORD
    o = Ordering(shop)
    o.wait_ready()
    time.sleep(1)
    shop.check('the ordering screen\'s keypad serves its code box: no on-screen keyboard', kb.rect() is None)
    shop.screenshot('ordering')

    # 系统用户管理 › 添加: 编号 and 用户名
    bo = flows.open_settings(shop, o)
    bo.tap('bdl4')
    bo.tap('bta16')
    keyboard_gone_then(kb, lambda: bo.tap('addButton'))
    type_digits(shop, kb, 'Tszz', 'userNumberEdit', '1003')
    shop.screenshot('user number on the digit pad')
    type_chinese(shop, kb, 'Tszz', 'userNameEdit', USER_PINYIN, USER_NAME)
    tap_clear_of_keyboard(shop, kb, 'Tszz', 'saveButton')
    flows.dismiss_messages(shop)
    rows = shop.wait_row("select username from kcuser where bh = '1003'")
    shop.check_eq('the user stands with the Chinese name', rows, [[USER_NAME]])
    shop.check('the user list shows the name', any(USER_NAME in r for r in shop.ui.rows('Tszz', 'userGrid')),
               repr(shop.ui.rows('Tszz', 'userGrid')))

    # 会员管理 › 添加: 卡号, 姓名, 电话, 密码
    members = BackOfficeMembers(shop)
    members.open_cards()
    keyboard_gone_then(kb, members.add_card)
    card = CardEditor(shop)
    card.wait()
    type_digits(shop, kb, card.cls, 'cardNumberEdit', CARD)
    type_chinese(shop, kb, card.cls, 'memberNameEdit', MEMBER_PINYIN, MEMBER_NAME)
    type_digits(shop, kb, card.cls, 'phone1Edit', PHONE)
    type_box(shop, kb, card.cls, 'passwordEdit', '2468')
    type_box(shop, kb, card.cls, 'passwordAgainEdit', '2468')
    shop.screenshot('member card typed by touch')
    tap_clear_of_keyboard(shop, kb, card.cls, 'saveButton')
    Messages(shop).answer('添加成功', button='返回')  # no recharge now
    flows.dismiss_messages(shop, until_gone=card.cls)
    rows = shop.wait_row("select name, dh1 from hyk where kh = :'v1'", CARD)
    shop.check_eq('the member card stands with the Chinese name and the phone', rows, [[MEMBER_NAME, PHONE]])

    # 商品管理 › 添加: 条码, 商品名称 (拼音码 follows it), 价格
    bo.tap(text='商品管理', exact=True, cls='QPushButton')
    keyboard_gone_then(kb, lambda: bo.tap(text='添加', exact=True, cls='QPushButton'))
    ed = ProductEditor(shop)
    ed.wait()
    type_box(shop, kb, ed.cls, 'barcodeEdit', BARCODE)
    type_chinese(shop, kb, ed.cls, 'nameEdit', PRODUCT_PINYIN, PRODUCT_NAME)
    tap_clear_of_keyboard(shop, kb, ed.cls, 'pinyinEdit')
    kb.wait_shown()
    shop.check_eq('拼音码 follows the name', ed.text('pinyinEdit'), PRODUCT_CODE)
    ed.section('规格价格')
    # a price takes the till's digit pad, not the letters
    tap_clear_of_keyboard(shop, kb, ed.cls, 'priceEdit')
    pad = DigitPad(shop)
    pad.wait()
    shop.check('a price brings the digit pad, not the letter keyboard', kb.rect() is None)
    pad.tap_keys(['3', '8'])
    shop.check_eq_soon('零售价 shows the price tapped on the digit pad', lambda: ed.text('priceEdit'), '38')
    shop.screenshot('product typed by touch')
    tap_clear_of_keyboard(shop, kb, ed.cls, 'saveButton')
    flows.dismiss_messages(shop, until_gone=ed.cls)
    rows = shop.wait_row("select mc, py, jg::numeric(10,2) from zcp where tm = :'v1'", BARCODE)
    shop.check_eq('the product stands with the Chinese name and the price', rows,
                  [[PRODUCT_NAME, PRODUCT_CODE, '38.00']])

    # a barcode scanner (a keyboard to the computer) still types with the
    # keyboard and the input method about: the new product sells by its name
    bo.close()
    o.wait_ready()
    time.sleep(1)
    shop.check('the code box keeps the ordering screen\'s keypad: no on-screen keyboard', kb.rect() is None)
    o.tap('codeBox')
    shop.check_eq_soon('the code box has the focus', lambda: (shop.ui.listing().get('focus') or {}).get('name'),
                       'codeBox')
    shop.ui.scan(BARCODE)
    lines = flows.wait_lines(o, 1)
    if not shop.check_eq('the scanned product sells under its Chinese name', [l[1:] for l in lines[:1]],
                         [(PRODUCT_NAME, '1', '38')]):
        shop.dump_listing('after-scan')
    shop.screenshot('sold by its Chinese name')
