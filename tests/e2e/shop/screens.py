"""The till's screens as a cashier and a manager use them: one class per
screen, holding its actions (what a person taps and types) and its checks
(what a person reads). Controls are the ones the screen listing names."""
import re
import time

from .core import PATIENCE, ScenarioError

MSG_BOXES = ('QMessageBox', 'TMsgBox1', 'TMsgBox2', 'TInputBox')


class Screen:
    cls = None  # the window class

    def __init__(self, shop):
        self.shop = shop
        self.ui = shop.ui

    def wait(self, timeout=PATIENCE, text=None):
        return self.ui.wait_window(self.cls, timeout=timeout, text=text)

    def showing(self):
        return self.ui.find_window(self.cls) is not None

    def tap(self, name=None, text=None, **kw):
        return self.ui.click(self.cls, name, text, **kw)

    def text(self, name):
        return self.ui.text_of(self.cls, name)

    def type_into(self, name, text, delay_ms=120, clear=False):
        self.tap(name)
        if clear:
            self.ui.xdo('key', 'ctrl+a', 'BackSpace')
        self.ui.type(text, delay_ms)

    def type_shown(self, name, text, tries=3):
        """Types `text` into the line box `name` (cleared first) and waits
        until the box shows it; a box that comes to show something else (a
        letter lost on the way) is cleared and typed again. The till takes
        the keys in the order they were sent, so typing again over a slow
        first try still leaves the second in the box."""
        for _ in range(tries):
            before = self.text(name)
            self.type_into(name, text, clear=True)
            end = time.time() + PATIENCE
            while time.time() < end:
                shown = self.text(name)
                if shown == text:
                    return
                # the old text still there: the till has not come to the keys yet
                if shown is not None and shown != before and not text.startswith(shown):
                    break
                time.sleep(0.15)
        raise ScenarioError('%s.%s did not come to show "%s" (shows "%s")' % (self.cls, name, text, self.text(name)))

    def shot(self, label):
        return self.shop.screenshot(label)

    def tap_keys(self, text):
        """`text` on the window's password keyboard, a tap a key ('\b' taps
        退格): a till without a keyboard."""
        for ch in text:
            if ch == '\b':
                self.tap('backspaceButton')
            else:
                self.tap(('digit%sButton' if ch.isdigit() else 'letter%sButton') % ch)


class Messages(Screen):
    """The message boxes of the program (the system box and the touch boxes)."""

    def find(self, contains=None):
        for w in self.ui.windows():
            if w['class'] in MSG_BOXES:
                texts = ' '.join(c.get('text', '') for c in w['controls'])
                if contains is None or contains in texts:
                    return w
        return None

    def wait(self, contains=None, timeout=PATIENCE):
        end = time.time() + timeout
        while True:
            w = self.find(contains)
            if w:
                return w
            if not self.shop.till_running():
                raise ScenarioError('the till ended while waiting for a message "%s"' % contains)
            if time.time() > end:
                shown = [(x['class'], x['title']) for x in self.ui.windows()]
                raise ScenarioError('no message "%s" within %ds (showing: %s)' % (contains, timeout, shown))
            time.sleep(0.15)

    @staticmethod
    def text_of(w):
        return '\n'.join(c.get('text', '') for c in w['controls'] if c['class'] in ('QLabel',) and c.get('text'))

    def answer(self, contains=None, button=None, timeout=PATIENCE, shown=None):
        """Waits for a message holding `contains` and taps `button` (its only
        or first button when none is named). Returns the message text.
        `shown`: the message as found a moment ago; one that has closed by
        itself since (a box that closes after a few seconds, outlived by a
        slow screenshot) is not waited for again: its text is returned and
        nothing is tapped."""
        if shown is not None:
            w = self.find(contains)
            if w is None:
                return self.text_of(shown)
        else:
            w = self.wait(contains, timeout)
        def place(win):
            buttons = [c for c in win['controls'] if c['class'] in ('QPushButton',) and c['rect'][2] > 0]
            if button:
                buttons = [c for c in buttons if button in c.get('text', '').replace('&', '')]
            return buttons[0]['rect'] if buttons else None

        rect = place(w)
        if rect is None:
            raise ScenarioError('the message "%s" has no button %s' % (contains, button or ''))
        text = self.text_of(w)
        # A box that has just come may still be giving its buttons the touch
        # size, which moves them: the button is tapped where two listings in
        # a row agree it stands (a box that closed by itself meanwhile is
        # left as it went).
        end = time.time() + PATIENCE
        while time.time() < end:
            time.sleep(0.1)
            again = self.find(contains)
            if again is None:
                return text
            now = place(again)
            if now == rect:
                break
            rect = now or rect
        self.ui.click_rect(rect)
        return text

    def count(self):
        return sum(1 for w in self.ui.windows() if w['class'] in MSG_BOXES)

    @staticmethod
    def buttons(w):
        """The buttons of a message as shown: [(caption, (x, y, width, height))]."""
        return [(c.get('text', '').replace('&', ''), tuple(c['rect'])) for c in w['controls']
                if c['class'] == 'QPushButton' and c['rect'][2] > 0]


class Login(Screen):
    """登录: user number and password typed on the keyboard, then Enter. A
    user still on the default password is asked for a new one first: the
    shop's new password is typed twice and kept for the next logins."""
    cls = 'Tdl'
    NEW_PASSWORD = '2580'

    def login(self, user='0000', password=None):
        shop = self.shop
        password = password or shop.passwords.get(user, '168')
        self.wait(timeout=PATIENCE)
        self.type_into('userEdit', user)
        self.type_into('passwordEdit', password)
        self.ui.key('Return')
        msg = Messages(shop)
        end = time.time() + PATIENCE
        while self.showing():
            if time.time() > end:
                raise ScenarioError('the login did not complete')
            # a message (the new password's "修改成功") is answered before the
            # window under it is looked at again
            box = msg.find()
            if box:
                shop.say('(login message: %s)' % msg.answer(shown=box).replace('\r', '').replace('\n', ' '))
                continue
            if self.ui.find_window('TNewPassword'):
                self.ui.click('TNewPassword', 'newEdit')
                self.ui.type(self.NEW_PASSWORD)
                self.ui.click('TNewPassword', 'confirmEdit')
                self.ui.type(self.NEW_PASSWORD)
                self.ui.click('TNewPassword', 'saveButton')
                shop.passwords[user] = self.NEW_PASSWORD
                shop.say('(the default password of %s was replaced)' % user)
                time.sleep(0.3)
                continue
            time.sleep(0.15)

    def login_by_touch(self, user, password, slip=None):
        """The user number and the password tapped on the window's keyboard
        (`slip`: a wrong key first, put right with 退格), then 登录系统."""
        self.wait(timeout=PATIENCE)
        self.tap('userEdit')
        self.tap_keys(user)
        self.tap('passwordEdit')
        self.tap_keys(password if slip is None else password[:-1] + slip + '\b' + password[-1])
        self.tap('loginButton')


class Authorisation(Screen):
    """权限确认: a manager's user number and password tapped on the window's
    keys, for the operation the window names under its heading."""
    cls = 'Tdl2'

    def purpose(self):
        return self.text('purposeLabel')

    def enter(self, user, password):
        self.wait()
        self.tap('userEdit')
        self.tap_keys(user)
        self.tap('passwordEdit')
        self.tap_keys(password)

    def confirm(self):
        self.tap('confirmButton')

    def focused(self):
        """The name of the control that has the focus, None when none."""
        w = self.ui.find_window(self.cls)
        for c in (w or {'controls': []})['controls']:
            if c.get('focus'):
                return c['name']
        return None


class SettlementCentre(Screen):
    """营业结算中心 (功能 › 交接班): the handover page."""
    cls = 'Tyybb2'

    def hand_over(self):
        self.wait()
        self.tap('handoverButton')  # 交接班并登出


class Ordering(Screen):
    """The fast-food ordering screen (Tqt): tiles, code box, keypad, lines."""
    cls = 'Tqt'

    def wait_ready(self, timeout=PATIENCE):
        self.wait(timeout)
        self.ui.control(self.cls, 'checkoutButton', timeout=timeout)

    def tiles(self):
        """Names and prices of the product tiles shown, in order."""
        w = self.ui.find_window(self.cls)
        names = {}
        prices = {}
        for c in w['controls']:
            m = re.match(r'^t?lcp(mc|jg)(\d+)$', c['name'])
            if m and c.get('text') and c['shown'][2] > 0:
                (names if m.group(1) == 'mc' else prices)[int(m.group(2))] = c['text']
        return [(names[k], prices.get(k, '')) for k in sorted(names)]

    def click_tile(self, name):
        w = self.ui.find_window(self.cls)
        for c in w['controls']:
            if re.match(r'^t?lcpmc\d+$', c['name']) and c.get('text') == name and c['shown'][2] > 0:
                self.ui.click_rect(c['shown'])
                return
        raise ScenarioError('no tile "%s" (tiles: %s)' % (name, self.tiles()))

    def keypad(self, digits):
        """Digits on the screen's keypad (the T9 search of the tiles)."""
        for d in digits:
            self.ui.click(self.cls, text=d, exact=True, cls='QPushButton')

    def clear_code(self):
        self.ui.click(self.cls, text='清除', exact=True)

    def scan(self, code):
        self.tap('codeBox')
        self.ui.scan(code)

    def command(self, caption):
        """One of the function buttons (加, 减, 删除, 改数量, 折扣, 挂/解单 ...)."""
        self.ui.click(self.cls, text=caption, exact=True, cls='QPushButton')

    def lines(self):
        """The order lines shown: (no, name, qty, amount)."""
        w = self.ui.find_window(self.cls)
        rows = {}
        for c in w['controls']:
            for key in ('ssx', 'smc', 'ssl', 'sje'):
                n = c['name']
                if n.startswith(key) and n[len(key):].isdigit():
                    rows.setdefault(int(n[len(key):]), {})[key] = c.get('text', '')
        out = []
        for k in sorted(rows):
            r = rows[k]
            if r.get('smc'):
                out.append((r.get('ssx', ''), r['smc'], r.get('ssl', ''), r.get('sje', '')))
        return out

    def sent_lines(self):
        """Names of the lines shown marked "已送厨" (dishes already in the kitchen)."""
        w = self.ui.find_window(self.cls)
        names, marked = {}, set()
        for c in w['controls']:
            n = c['name']
            if n.startswith('smc') and n[3:].isdigit():
                names[int(n[3:])] = c.get('text', '')
            if n.startswith('sentMark') and n[8:].isdigit() and c['shown'][2] > 0 and c.get('text') == '已送厨':
                marked.add(int(n[8:]))
        return [names[k] for k in sorted(marked) if names.get(k)]

    def select_line(self, no):
        self.tap('sb%d' % no)

    def total(self):
        return self.text('orderTotal')

    def checkout(self):
        self.tap('checkoutButton')

    def functions(self):
        self.tap('functionsButton')


class Navigation(Screen):
    """功能导航."""
    cls = 'Tszindex'

    def open(self, caption):
        self.wait()
        self.tap(text=caption, exact=True, cls='QPushButton')


class BackOffice(Screen):
    """设置中心 (the restaurant back office)."""
    cls = 'Tszz'

    def close(self):
        self.tap('closeButton')
        self.ui.wait_gone(self.cls)


class ProductEditor(Screen):
    """商品设置: one product."""
    cls = 'Tszzcp'

    def section(self, caption):
        self.tap(text=caption, exact=True, cls='QPushButton')

    def fill(self, barcode=None, name=None, price=None):
        self.wait()
        if barcode is not None:
            self.type_into('barcodeEdit', barcode)
        if name is not None:
            self.type_into('nameEdit', name)
        if price is not None:
            self.section('规格价格')
            self.type_into('priceEdit', price, clear=True)

    def save(self):
        self.tap('saveButton')


class Checkout(Screen):
    """结账: the amount due, payment methods and the cash keypad."""
    cls = 'Tjz'

    def due(self):
        return self.text('dueAmount')

    def change(self):
        return self.text('changeAmount')

    def received(self):
        return self.text('singleAmountEdit')

    def keypad(self, keys):
        """Keys of the cash keypad, e.g. ['1', '0', '0']."""
        for k in keys:
            self.ui.click(self.cls, text=k, exact=True, cls='QPushButton')

    def choose_method(self, name):
        self.ui.click(self.cls, text=name, exact=True, cls='QPushButton')

    def confirm(self):
        self.ui.click(self.cls, 'bjz18')


class TableNumber(Screen):
    """输入台号 (shown before checkout in 台/牌号模式)."""
    cls = 'Tths'

    def enter(self, digits):
        self.ui.type(digits)

    def skip(self):
        self.ui.key('Escape')
        self.ui.wait_gone(self.cls)


class Quantity(Screen):
    """修改数量: the quantity of the current line."""
    cls = 'Tsl'

    def set(self, qty):
        self.wait()
        self.ui.control(self.cls, 'quantityEdit')
        self.ui.type(qty)
        self.tap('confirmButton')
        self.ui.wait_gone(self.cls)


class Discount(Screen):
    """折扣: a rate in tenths ("8" is 80 %) for the current line."""
    cls = 'Tzk'

    def give(self, rate):
        self.wait()
        self.type_into('rateEdit', rate)
        self.tap('confirmDiscountButton')
        self.ui.wait_gone(self.cls)


class HeldBills(Screen):
    """The held bills (挂单) window: resume the chosen one."""
    cls = 'Tjgzd2'

    def rows(self):
        return self.ui.rows(self.cls, 'billGrid')

    def resume_first(self):
        self.wait()
        cell = self.ui.cell(self.cls, 'billGrid', None) if False else None
        rows = self.rows()
        if not rows:
            raise ScenarioError('no held bill listed')
        w = self.ui.find_window(self.cls)
        for c in w['controls']:
            if c['name'] == 'billGrid' and c.get('cells'):
                self.ui.click_rect(c['cells'][0]['rect'])
                break
        self.shot('held bills')
        self.shop.dump_listing('held-bills')
        self.tap('resumeButton')
        self.ui.wait_gone(self.cls)


class Supermarket(Screen):
    """超市收银 (Tcs): the code box, the basket list, the F-keys."""
    cls = 'Tcs'

    def scan(self, code):
        self.tap('codeBox')
        self.ui.scan(code)

    def clear_code(self):
        self.tap('codeBox')
        self.ui.xdo('key', 'End', *(['BackSpace'] * 20))

    def basket(self):
        """The basket rows: (name, qty, amount)."""
        rows = self.ui.rows(self.cls, 'lineGrid')
        return [(r[2], r[3], r[7]) for r in rows if len(r) > 7 and r[2]]

    def total(self):
        return self.text('orderTotal')

    def commands(self):
        """The command list: (what the command does, its rect) of each button."""
        w = self.ui.find_window(self.cls)
        return [(c['text'].split('\n')[-1], c['shown']) for c in w['controls']
                if c['name'].startswith('legendButton') and c['shown'][2] > 0]

    def command(self, caption):
        """A tap on the command `caption` of the list."""
        for text, rect in self.commands():
            if text == caption:
                self.ui.click_rect(rect)
                return
        raise ScenarioError('no command %s in the list' % caption)

    def select_row(self, index):
        w = self.ui.find_window(self.cls)
        for c in w['controls']:
            if c['name'] == 'lineGrid':
                for cell in c.get('cells', []):
                    if cell['row'] == index and cell['col'] == 2:
                        self.ui.click_rect(cell['rect'])
                        return
        raise ScenarioError('no basket row %d' % index)


LAYERS = ('Tbackground', 'Tbackground2', 'Tbackground3')


def windows_opened_by(shop, press, base=('Tcs', 'Tqt'), quiet=2.5, timeout=PATIENCE):
    """Runs `press` (a key or a tap) and counts the windows it opens: each
    window that comes up is closed again (Esc, else its close control) until
    none has come for `quiet` seconds after the last one closed (the first
    may take up to `timeout`). Returns {window class: times shown}, from the
    program's own count of shown windows."""
    ui = shop.ui
    before = ui.listing().get('shows', {})
    press()
    end = time.time() + timeout
    while time.time() < end:
        tops = [w for w in ui.windows() if w['class'] not in base and w['class'] not in LAYERS]
        if not tops:
            time.sleep(0.15)
            continue
        w = tops[-1]
        shop.screenshot('opened ' + w['class'])
        close_window(shop, w)
        end = time.time() + quiet
    after = ui.listing().get('shows', {})
    return {k: v - before.get(k, 0) for k, v in after.items()
            if v != before.get(k, 0) and k not in base and k not in LAYERS and k != 'QMessageBox'}


def close_window(shop, w):
    """Closes a window as a person does: Esc, else its close picture or a
    button that says 关闭/退出/取消/确定."""
    ui = shop.ui
    cls = w['class']
    before = ui.listing().get('shows', {}).get(cls, 0)
    ui.key('Escape')
    if gone_or_shown_again(ui, cls, before):
        return
    cur = ui.find_window(cls) or w
    for c in cur['controls']:
        if c['shown'][2] <= 0 or not c['enabled']:
            continue
        t = c.get('text', '').replace('&', '').strip()
        if c['class'] == 'QPushButton' and (t in ('✕', '×', '关闭', '退出', '取消', '确定', '返回') or
                                            (c['name'].startswith('Image') and t in ('', '✕', '×'))):
            before = ui.listing().get('shows', {}).get(cls, 0)
            ui.click_rect(c['shown'])
            if gone_or_shown_again(ui, cls, before):
                return
    shop.dump_listing('cannot-close-' + cls)
    raise ScenarioError('window %s could not be closed' % cls)


def gone_or_shown_again(ui, cls, shows_before, timeout=PATIENCE):
    """True when the window went away, or went and came again (the
    program's count of shown windows rose past `shows_before`)."""
    end = time.time() + timeout
    while time.time() < end:
        lst = ui.listing()
        if lst.get('shows', {}).get(cls, 0) != shows_before or not any(x['class'] == cls for x in lst['windows']):
            return True
        time.sleep(0.15)
    return False


class Refund(Screen):
    """退餐: a settled bill chosen from the list, its lines ticked for the
    refund (确认退单) or the whole bill reopened (反结账)."""
    cls = 'Ttc'

    def choose_bill(self, dh):
        self.ui.click_rect(self.ui.cell(self.cls, 'billGrid', dh)['rect'])
        self.ui.settle(1)

    def tick(self, name):
        self.ui.click_rect(self.ui.cell(self.cls, 'lineGrid', name)['rect'])
        self.ui.settle(1)

    def confirm(self):
        self.tap('confirmRefundButton')

    def reverse(self):
        self.tap('reverseCheckoutButton')

    def close(self):
        self.tap('closeButton')
        self.ui.wait_gone(self.cls)
