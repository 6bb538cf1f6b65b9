"""Steps every scenario shares: opening a new shop and starting the till."""
from .core import PATIENCE
from .screens import Checkout, Login, Messages, Ordering, Supermarket

# The barcodes the supermarket scenarios give three of the sample products.
BARCODES = {'可口可乐': '6901939621257', '雪碧': '6921168509256', '牛肉面': '6920202888883'}


def first_start(shop):
    """A new shop: the program folder laid down, the till started the first
    time. It asks to set the date format (yes), starts its database engine
    (a message, then a wait), creates the database and asks to be started
    again, then ends."""
    import time
    shop.lay_folder()
    shop.start_till()
    msg = Messages(shop)
    seen = []
    end = time.time() + PATIENCE
    while shop.till_running() and time.time() < end:
        w = msg.find()
        if not w:
            time.sleep(0.2)
            continue
        text = msg.text_of(w)
        if '短日期格式' in text:
            msg.answer('短日期格式', button='是')
        else:
            msg.answer(shown=w)
        seen.append(text)
    shop.check('first start: the database engine is started',
               any('激活数据库服务' in t for t in seen), repr(seen))
    shop.check('first start: the database is created and the till asks to be started again',
               any('系统未发现数据库' in t and '重新启动' in t for t in seen), repr(seen))
    rc = shop.wait_till_exit()
    shop.check_eq('first start: the planned end exits with status', rc, 0)


def start_and_login(shop, user='0000', password=None):
    """The till started again: the upgrade steps run, the login (with the
    password the shop set, once it replaced the default), the screen."""
    shop.start_till()
    Login(shop).login(user, password)


def open_fast_food(shop):
    first_start(shop)
    start_and_login(shop)
    o = Ordering(shop)
    o.wait_ready()
    shop.screenshot('ordering')
    return o


def dismiss_messages(shop, until_gone=None, timeout=PATIENCE, expect=None):
    """Taps away the messages that come (保存成功 and the like) until the
    window `until_gone` has closed and a message holding `expect` (when
    given) has been answered; returns the texts seen. Without either it
    answers the messages up now: the till answers the listing only once it
    is back from the step that shows them, so a message of the last tap is
    up by then."""
    import time
    msg = Messages(shop)
    seen = []
    end = time.time() + timeout
    while time.time() < end:
        w = msg.find()
        if w:
            shop.screenshot('message')
            text = msg.answer(shown=w)
            shop.say('(message: %s)' % text.replace('\r', '').replace('\n', ' '))
            seen.append(text)
            continue
        waiting = (until_gone and shop.ui.find_window(until_gone)) or \
            (expect and not any(expect in t for t in seen))
        if not waiting:
            break
        time.sleep(0.2)
    return seen


def refund_dish(shop, ordering, dh, dish, total):
    """功能 > 退单: dish `dish` of bill `dh` ticked (the refund total shows
    `total`) and given back; the messages that came, until the window closed."""
    from .screens import Refund
    open_menu(shop, ordering, '退单')
    r = Refund(shop)
    r.wait()
    r.choose_bill(dh)
    r.tick(dish)
    shop.check_eq('refund total', shop.ui.wait_text(r.cls, 'refundTotal', total), total)
    r.confirm()
    said = dismiss_messages(shop, until_gone=r.cls)
    shop.ui.settle(1)
    return said


def wait_lines(ordering, n, timeout=PATIENCE):
    import time
    end = time.time() + timeout
    while True:
        lines = ordering.lines()
        if len(lines) >= n or time.time() > end:
            return lines
        time.sleep(0.15)


def table_number_if_asked(shop):
    """The table/plate number window (台/牌号模式) before checkout: skipped
    with its confirm button left empty. The store's numbering mode says
    whether it comes, so a slow till is waited for, never passed by."""
    from .screens import TableNumber
    mode = shop.sql_value("select trim(thms) from setall where id = '1'")
    if mode == '自动流水号模式':
        return False
    t = TableNumber(shop)
    t.wait(timeout=PATIENCE)
    shop.screenshot('table number')
    t.skip()
    return True


def receipt_text(shop, contains, start=0):
    """The receipt printer's bytes decoded from GBK (the printer is a file)."""
    import time
    end = time.time() + PATIENCE
    while time.time() < end:
        for f in shop.printer_files():
            text = shop.printed(f)[start:].decode('gbk', errors='replace')
            if contains in text:
                return text
        time.sleep(0.2)
    return ''.join(shop.printed(f).decode('gbk', errors='replace') for f in shop.printer_files())


def printer_sizes(shop):
    """How much each printer file holds now (a mark for printed_since)."""
    return {f: len(shop.printed(f)) for f in shop.printer_files()}


def printed_since(shop, sizes):
    """What every printer printed after `sizes` was taken, decoded from GBK."""
    return ''.join(shop.printed(f)[sizes.get(f, 0):].decode('gbk', errors='replace') for f in shop.printer_files())


def open_menu(shop, o, caption):
    """功能, then one of the menu's tiles; 功能 is tapped again when the menu
    does not come (a tap while the screen was still settling). A menu still
    open (it stays after 重新登录) is used as it is."""
    from .core import ScenarioError
    from .screens import Navigation
    for attempt in range(3):
        if shop.ui.find_window('Tszindex'):
            break
        o.functions()
        try:
            shop.ui.wait_window('Tszindex', timeout=PATIENCE)
            break
        except ScenarioError:
            if attempt == 2:
                raise
    Navigation(shop).open(caption)


def new_password_by_touch(shop, password):
    """设置新密码: the new password twice on its keyboard, 确定, its message."""
    shop.ui.wait_window('TNewPassword', timeout=PATIENCE)
    for box in ('newEdit', 'confirmEdit'):
        shop.ui.click('TNewPassword', box)
        for ch in password:
            shop.ui.click('TNewPassword', ('digit%sButton' if ch.isdigit() else 'letter%sButton') % ch)
    shop.screenshot('new password typed on the keys')
    shop.ui.click('TNewPassword', 'saveButton')
    said = Messages(shop).answer('修改成功')
    shop.ui.wait_gone('TNewPassword')
    return said


def open_settings(shop, o):
    """功能 › 设置中心 from the ordering screen `o`: the back office, shown."""
    from .screens import BackOffice
    open_menu(shop, o, '设置中心')
    bo = BackOffice(shop)
    bo.wait()
    return bo


def exit_till(shop, ordering):
    """功能 > 退出系统 > 退出系统: the till backs up and ends."""
    open_menu(shop, ordering, '退出系统')
    Messages(shop).answer('确认退出系统吗', button='退出系统')
    rc = shop.wait_till_exit()
    shop.check_eq('退出系统 ends the till with exit status', rc, 0)


def started_once(shop):
    """A new shop's till started for the first time (its database built),
    then logged in once and ended as planned, ready for its next start."""
    first_start(shop)
    start_and_login(shop)
    o = Ordering(shop)
    o.wait_ready()
    exit_till(shop, o)


def start_supermarket(shop):
    """With the till ended and the shop set to 超市模式: the products given
    their BARCODES, the till started again on the supermarket screen."""
    for name, code in BARCODES.items():
        shop.sql("update zcp set tm = :'v1' where mc = :'v2'", code, name)
    start_and_login(shop)
    cs = Supermarket(shop)
    cs.wait(timeout=PATIENCE)
    shop.ui.settle()
    shop.screenshot('supermarket screen')
    return cs


def cash_sale(shop, o, tiles, cash):
    """Taps the tiles, checks out and pays `cash` on the keypad; the new bill's number."""
    for t in tiles:
        o.click_tile(t)
    wait_lines(o, len(tiles))
    o.checkout()
    co = Checkout(shop)
    co.wait()
    table_number_if_asked(shop)
    co.keypad(list(cash))
    co.confirm()
    dismiss_messages(shop, until_gone=co.cls)
    shop.ui.settle(1)
    return shop.sql_value("select max(dh) from yy")


def pay_by_card(shop, o, card, dishes, attached=False):
    """Attaches member card `card` on the ordering screen `o` (unless it is
    `attached` already), orders `dishes` and pays the whole bill by the
    card; the bill's rows (dh, zdje, zdjf) once the till wrote it."""
    from .members import MemberLookup, MemberViewer
    if not attached:
        o.tap('memberButton')
        MemberLookup(shop).attach(card)
        MemberViewer(shop).close()
    o.wait_ready()
    for dish in dishes:
        o.click_tile(dish)
    wait_lines(o, len(dishes))
    shop.ui.settle(1)
    o.checkout()
    co = Checkout(shop)
    co.wait()
    table_number_if_asked(shop)
    co.choose_method('会员卡')
    shop.ui.settle(1)
    co.confirm()
    dismiss_messages(shop, until_gone=co.cls)
    shop.ui.settle(1)
    return shop.wait_row("select dh, zdje::numeric(10,2), zdjf::int from yy")
