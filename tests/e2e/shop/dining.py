"""Table service (中餐模式) as a restaurant's staff use it: the table map, the
open-table dialog, the table bill and its return and move dialogs, the
kitchen printer page of the back office, and the steps the table scenarios
share."""
import os
import socket
import struct
import subprocess
import threading
import time

from . import flows
from .core import PATIENCE, ScenarioError
from .screens import Checkout, Messages, Ordering, Screen

KITCHEN_PRINTER = 'KITCHEN'

# The table buttons' faces (occupied: a held bill of the day; free).
OCCUPIED_RGB = (8, 156, 239)
FREE_RGB = (192, 192, 192)


def pixel(shop, x, y):
    """The colour of one pixel of the X screen, as (r, g, b)."""
    xwd = subprocess.run(['xwd', '-root', '-silent', '-display', shop.display], capture_output=True,
                         timeout=PATIENCE).stdout
    h = struct.unpack('>25I', xwd[:100])
    header_size, byte_order, bpp, bpl, ncolors = h[0], h[7], h[11], h[12], h[19]
    if bpp != 32:
        raise ScenarioError('xwd with %d bits a pixel' % bpp)
    at = header_size + ncolors * 12 + y * bpl + x * 4
    px = xwd[at:at + 4]
    return (px[2], px[1], px[0]) if byte_order == 0 else (px[1], px[2], px[3])


def near(rgb, want, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, want))


def choose_in_combo(shop, window_cls, name, text):
    """Picks `text` in a pick-only list as a person does: the list opened with
    a tap, the entry tapped; when no list comes up, the arrow keys."""
    ui = shop.ui
    combo = ui.control(window_cls, name)
    items = combo.get('items', [])
    if text not in items:
        raise ScenarioError('the list %s offers no "%s" (%s)' % (name, text, items))
    if combo.get('text') == text:
        return
    ui.click_rect(combo['shown'])
    # a list that has not come up in a minute is taken for none: the keys
    # below choose as well (and say so when they cannot)
    end = time.time() + 60
    while time.time() < end:
        for w in ui.windows():
            if w['class'] == window_cls:
                continue
            for c in w['controls']:
                for cell in c.get('cells', []):
                    if cell['text'] == text and cell['rect'][2] > 0:
                        ui.click_rect(cell['rect'])
                        ui.settle(1)
                        if ui.text_of(window_cls, name) == text:
                            return
        time.sleep(0.15)
    # no list came up: the keys of the focused list box
    ui.key('Home')
    for _ in range(len(items)):
        if ui.text_of(window_cls, name) == text:
            return
        ui.key('Down')
    if ui.text_of(window_cls, name) != text:
        raise ScenarioError('could not choose "%s" in %s' % (text, name))


def scroll_into_view(shop, window_cls, name, text=None, area='DockScroll', tries=30):
    """Turns the mouse wheel over the scroll area until the control is
    wholly on the screen; returns the control."""
    ui = shop.ui
    for _ in range(tries):
        w = ui.find_window(window_cls)
        if not w:
            raise ScenarioError('no window %s' % window_cls)
        ctl = scroller = None
        for c in w['controls']:
            if c['name'] == name and (text is None or text in c.get('text', '')):
                ctl = c
            if c['name'] == area and c['shown'][2] > 0:
                scroller = c
        if ctl is None:
            raise ScenarioError('no control %s on %s' % (name, window_cls))
        if ctl['shown'][2] >= ctl['rect'][2] and ctl['shown'][3] >= ctl['rect'][3]:
            return ctl
        if scroller is None:
            raise ScenarioError('%s is cut off and no scroll area %s shows' % (name, area))
        x, y, sw, sh = scroller['shown']
        below = ctl['rect'][1] >= y + sh // 2
        ui.xdo('mousemove', '--sync', x + sw // 2, y + sh // 2, 'click', 5 if below else 4)
        time.sleep(0.15)
    raise ScenarioError('the wheel did not bring %s into view' % name)


class TableMap(Screen):
    """中餐开台: the tables zone by zone."""
    cls = 'Tzkt'

    def button(self, table):
        w = self.ui.find_window(self.cls)
        for c in (w or {'controls': []})['controls']:
            if c['name'].startswith('btn') and c['name'][3:].isdigit() and c.get('text') == table:
                return c
        raise ScenarioError('no table button "%s" on the map' % table)

    def choose(self, table):
        self.wait()
        self.ui.click_rect(self.button(table)['shown'])

    def marked_unsent(self, table):
        """True when the table's button carries the "未送厨" mark (dishes of
        its held bill wait for the kitchen)."""
        n = self.button(table)['name'][3:]
        w = self.ui.find_window(self.cls)
        # a hidden mark is not listed
        return any(c['name'] == 'unsentMark' + n and c['shown'][2] > 0 and c.get('text') == '未送厨'
                   for c in (w or {'controls': []})['controls'])

    def looks_free(self, table):
        """True when the table's button shows the free colour, False for the
        occupied colour (read off the screen), None for neither."""
        x, y, w, h = self.button(table)['shown']
        rgb = pixel(self.shop, x + 8, y + 8)
        if near(rgb, FREE_RGB):
            return True
        if near(rgb, OCCUPIED_RGB):
            return False
        self.shop.say('(table %s shows colour %s)' % (table, rgb))
        return None


class Guests(Screen):
    """开台 / 改人数: the number of guests."""
    cls = 'Tzkts'

    def enter(self, count):
        self.wait()
        self.tap('guestsEdit')
        self.ui.type(str(count))
        self.tap('confirmButton')
        self.ui.wait_gone(self.cls)


class TableBill(Screen):
    """中餐台号账单查询: a table's held bill."""
    cls = 'Tzktzd'

    def lines(self):
        """(name, qty, price) of the bill's rows."""
        rows = self.ui.rows(self.cls, 'lineGrid')
        return [(r[1], r[2], r[3]) for r in rows if len(r) > 3 and r[1]]

    def select(self, name):
        self.ui.click_rect(self.ui.cell(self.cls, 'lineGrid', name)['rect'])
        self.ui.settle(1)

    def guests(self):
        return self.text('guests')

    def total(self):
        return self.text('total')

    def unsent(self):
        """"N项出品未送厨" when dishes of the bill wait for the kitchen."""
        return self.text('unsentNote')

    def table(self):
        return self.text('tableName')

    def add_dishes(self):
        self.tap('addDishesButton')
        self.ui.wait_gone(self.cls)

    def pay(self):
        self.tap('checkoutButton')

    def return_dish(self):
        self.tap('returnDishButton')

    def move(self):
        self.tap('moveButton')

    def close(self):
        self.tap('closeButton')
        self.ui.wait_gone(self.cls)


class DishReturn(Screen):
    """中餐退菜: portions and reason of a returned dish."""
    cls = 'Tzctc'

    def confirm(self, reason='下错单', portions=None):
        self.wait()
        if portions is not None:
            choose_in_combo(self.shop, self.cls, 'portionsChoice', str(portions))
        self.tap(text=reason, exact=True, cls='QPushButton')
        self.tap('returnButton')


class TableMove(Screen):
    """中餐转台: the free table to move the bill to."""
    cls = 'Tzczt'

    def move_to(self, table):
        self.wait()
        choose_in_combo(self.shop, self.cls, 'freeTables', table)
        self.tap('moveButton')


class KitchenPrinter:
    """A raw network printer on 127.0.0.1 in a thread of its own. Each
    connection takes the next step of `steps` ('hangup': a few bytes read,
    then a reset), and prints when none is left (the job read to its end, then
    closed). refuse() closes the port until accept() opens it again."""

    def __init__(self):
        self.jobs = []  # (kind, text) in the order the connections came
        self.steps = []
        self.port = 0
        self.lock = threading.Lock()
        self.server = None
        self.accept()
        threading.Thread(target=self.serve, daemon=True).start()

    @property
    def name(self):
        return 'tcp://127.0.0.1:%d' % self.port

    def accept(self):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(('127.0.0.1', self.port))
        s.listen(8)
        s.settimeout(0.1)
        self.port = s.getsockname()[1]
        with self.lock:
            self.server = s

    def refuse(self):
        with self.lock:
            s, self.server = self.server, None
        s.close()

    def serve(self):
        while True:
            with self.lock:
                s = self.server
            if s is None:
                time.sleep(0.05)
                continue
            try:
                c, _ = s.accept()
            except OSError:
                continue
            c.settimeout(10)
            step = self.steps.pop(0) if self.steps else 'print'
            data = b''
            try:
                if step == 'hangup':
                    data = c.recv(20)
                    c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                else:
                    while True:
                        got = c.recv(4096)
                        if not got:
                            break
                        data += got
            except OSError:
                pass
            self.jobs.append((step, data.decode('gbk', errors='replace')))
            c.close()

    def printed(self, since):
        return [text for kind, text in self.jobs[since:] if kind == 'print']


# ---------------------------------------------------------------- steps
def switch_to_tables(shop, o):
    """设置中心 › 系统设置 › 高级系统设置: 餐饮模式 › 中餐模式, as a manager
    does; the till is ended (the mode is read at start)."""
    bo = flows.open_settings(shop, o)
    bo.tap(text='系统设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    flows.dismiss_messages(shop)
    bo.tap(text='高级系统设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    flows.dismiss_messages(shop)
    bo.tap('serviceModeTrack')
    shop.ui.settle()
    shop.screenshot('table service chosen')
    shop.check_eq('setall.zcms', shop.sql_value("select trim(zcms) from setall where id = '1'"), '中餐模式')
    return bo


def choose_kitchen_printer(shop, bo, printer=KITCHEN_PRINTER):
    """设备设置 › 后台打印设置: the simple kitchen printing, one printer for the
    whole kitchen, saved with 保存 (the whole docked window shows, 保存 too)."""
    bo.tap(text='设备设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    flows.dismiss_messages(shop)
    bo.tap(text='后台打印设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    flows.dismiss_messages(shop)
    shop.screenshot('kitchen printing page')
    save = shop.ui.control(bo.cls, 'saveButton', text='保存')
    shop.check('the simple kitchen printing shows 保存 without scrolling',
               save['shown'][2:] == save['rect'][2:] and save['shown'][1] + save['shown'][3] <= 768, repr(save))
    radio = scroll_into_view(shop, bo.cls, 'onePrinterRadio')
    shop.ui.click_rect(radio['shown'])
    shop.ui.settle(1)
    flows.dismiss_messages(shop)
    scroll_into_view(shop, bo.cls, 'printerCombo')
    choose_in_combo(shop, bo.cls, 'printerCombo', printer)
    save = scroll_into_view(shop, bo.cls, 'saveButton', text='保存')
    shop.screenshot('kitchen printer chosen')
    shop.ui.click_rect(save['shown'])
    said = flows.dismiss_messages(shop, expect='设置成功')
    shop.check('the kitchen printer is saved ("设置成功")', any('设置成功' in t for t in said), repr(said))
    return said


def set_up_tables(shop):
    """A new shop made a table-service one with the kitchen printer chosen
    (QUILLA_PRINTERS offering KITCHEN_PRINTER), the till ended."""
    os.environ['QUILLA_PRINTERS'] = '%s;LPT1' % KITCHEN_PRINTER
    o = flows.open_fast_food(shop)
    bo = switch_to_tables(shop, o)
    choose_kitchen_printer(shop, bo)
    bo.close()
    flows.exit_till(shop, o)


def start_table_service(shop):
    """The till started again in table service: the login, then the map."""
    flows.start_and_login(shop)
    m = TableMap(shop)
    m.wait(timeout=PATIENCE)
    shop.ui.settle()
    shop.screenshot('table map')
    return m


def open_table(shop, m, table, guests):
    m.choose(table)
    Guests(shop).enter(guests)
    o = Ordering(shop)
    o.wait_ready()
    shop.ui.wait_gone(TableMap.cls)
    return o


def order(shop, o, dishes):
    before = len(o.lines())
    for d in dishes:
        o.click_tile(d)
    lines = flows.wait_lines(o, before + len(dishes))
    shop.ui.settle(1)
    return lines


def message_or_map(shop):
    """The next message the till shows, or None once the table map is back."""
    msg = Messages(shop)
    end = time.time() + PATIENCE
    while time.time() < end:
        w = msg.find()
        if w:
            return w
        if shop.ui.find_window(TableMap.cls):
            return None
        time.sleep(0.15)
    raise ScenarioError('neither a message nor the table map came')


def send_to_kitchen(shop, o):
    """送厨: the question for the unsent dishes is answered 送厨; the map
    comes back. Returns the messages seen."""
    o.checkout()  # RzButton3 reads 送厨 at a table
    said = []
    msg = Messages(shop)
    while True:
        w = message_or_map(shop)
        if w is None:
            break
        text = msg.text_of(w)
        said.append(text)
        msg.answer(button='送厨' if '直接送厨' in text else None, shown=w)
    TableMap(shop).wait()
    shop.ui.settle(1)
    return said


def leave_table(shop, o, answer='返回选择房台'):
    """餐台 on a table's ordering screen. Returns the message it answered
    (with `answer`), or None when the map came back without one."""
    o.functions()  # RzButton4 reads 餐台 at a table
    w = message_or_map(shop)
    if w is None:
        return None
    msg = Messages(shop)
    text = msg.text_of(w)
    shop.screenshot('餐台 answered')
    msg.answer(button=answer if answer in [b for b, _ in msg.buttons(w)] else None, shown=w)
    return text


def set_up_network_kitchen(shop):
    """A new shop made a table-service one whose whole kitchen prints on a
    network printer (a KitchenPrinter, returned), the till ended."""
    printer = KitchenPrinter()
    os.environ['QUILLA_PRINTERS'] = '%s;LPT1' % printer.name
    o = flows.open_fast_food(shop)
    bo = switch_to_tables(shop, o)
    choose_kitchen_printer(shop, bo, printer.name)
    shop.check_eq('every category prints on the network printer',
                  shop.sql("select distinct trim(printer) from bm where bm <> '全部'"), [[printer.name]])
    bo.close()
    flows.exit_till(shop, o)
    return printer


def pay_cash(shop, bill, cash):
    """结账 on the table bill: the checkout, cash on its keypad, confirmed;
    back on the map."""
    bill.pay()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    shop.ui.settle(1)
    due = co.due()
    co.keypad(list(cash))
    shop.ui.settle(1)
    change = co.change()
    shop.screenshot('table checkout')
    co.confirm()
    said = flows.dismiss_messages(shop, until_gone=co.cls)
    shop.ui.wait_gone(TableBill.cls, timeout=PATIENCE)
    TableMap(shop).wait()
    shop.ui.settle(1)
    return due, change, said


def printer_size(shop, name):
    return len(shop.printed(name))


def printer_sizes(shop):
    """How many bytes each printer file holds now (to read what comes after)."""
    return {f: len(shop.printed(f)) for f in shop.printer_files()}


def printed_since(shop, sizes, contains, timeout=PATIENCE):
    """The text (from GBK) a printer received after `sizes` that holds
    `contains`; all new text when none does within the time-out."""
    end = time.time() + timeout
    while True:
        texts = {f: shop.printed(f)[sizes.get(f, 0):].decode('gbk', errors='replace') for f in shop.printer_files()}
        for text in texts.values():
            if contains in text:
                return text
        if time.time() > end:
            return '\n'.join(texts.values())
        time.sleep(0.2)
