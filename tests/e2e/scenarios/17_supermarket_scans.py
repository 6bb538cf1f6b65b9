"""Supermarket: scans as a scanner gives them, wherever the keyboard focus is
(no tap on the code box first). An unknown code opens the product finder,
which is closed without a choice; the next good scan adds its product. The
console's panel of tiles (F9) is left by Esc and by its close picture, a scan
follows at once. The console opened from the panel is closed (返回收银) while
the desktop holds the keyboard, as it can on a till without a window
manager: the screen takes the keyboard back; and with the keyboard left on
the desktop a scan still ends with its Enter and adds its product."""
import re
import subprocess
import time

from shop import flows
from shop.console import Console, ConsoleTiles
from shop.core import PATIENCE, ScenarioError

PRODUCTS = flows.BARCODES
UNKNOWN = '6900000000009'


def gone(shop, cls, timeout=PATIENCE):
    """True when the window `cls` is gone within `timeout` seconds."""
    end = time.time() + timeout
    while time.time() < end:
        if not shop.ui.find_window(cls):
            return True
        time.sleep(0.15)
    return False


def quantity(cs, name):
    return sum(int(float(q)) for n, q, _ in cs.basket() if n == name)


def scan_adds(shop, cs, code, name, label):
    """A scan straight away, as the scanner types it wherever the keyboard
    focus is (no tap on the code box first): `name` one more in the basket.
    A finder the scan opened is closed and the code box emptied."""
    before = quantity(cs, name)
    shop.ui.scan(code)
    end = time.time() + PATIENCE
    while time.time() < end and quantity(cs, name) != before + 1:
        time.sleep(0.15)
    ok = shop.check_eq(label, quantity(cs, name), before + 1)
    if not ok:
        lst = shop.ui.listing()
        shop.say('(Tcs active: %s, focus: %s, code box: %r)' %
                 ([w.get('active') for w in lst['windows'] if w['class'] == 'Tcs'],
                  lst.get('focus', {}).get('name'), cs.text('codeBox')))
        if shop.ui.find_window('Tczsp'):
            shop.ui.key('Escape')
            gone(shop, 'Tczsp')
        cs.tap('codeBox')
        shop.ui.xdo('key', 'End', *(['BackSpace'] * 40))
    return ok


def focus_to_desktop(shop):
    """The keyboard focus on the root window, where a till without a window
    manager can leave it when a window closes."""
    info = subprocess.run(['xwininfo', '-root', '-display', shop.display], capture_output=True, text=True).stdout
    root = re.search(r'Window id: (0x[0-9a-f]+)', info).group(1)
    shop.ui.xdo('windowfocus', '--sync', root)
    # the till has seen it lose the keyboard: none of its windows is active
    end = time.time() + PATIENCE
    while any(w.get('active') for w in shop.ui.windows()) and time.time() < end:
        time.sleep(0.1)


def keyboard_on_code_box(shop):
    lst = shop.ui.listing()
    active = [w['class'] for w in lst['windows'] if w.get('active')]
    return active == ['Tcs'] and lst.get('focus', {}).get('name') == 'codeBox', \
        '(active: %s, focus: %s)' % (active, lst.get('focus', {}).get('name'))


def keyboard_back_on_code_box(shop, timeout=PATIENCE):
    """Polls until the supermarket screen holds the keyboard in its code
    box, or the time-out passes; what the last look found."""
    end = time.time() + timeout
    while True:
        ok, detail = keyboard_on_code_box(shop)
        if ok or time.time() > end:
            return ok, detail
        time.sleep(0.15)


def run(shop):
    o = flows.open_fast_food(shop)
    flows.exit_till(shop, o)
    shop.sql("update setall set yyms = '超市模式' where id = '1'")
    cs = flows.start_supermarket(shop)
    cola, sprite, noodles = PRODUCTS['可口可乐'], PRODUCTS['雪碧'], PRODUCTS['牛肉面']

    # an unknown code: the finder comes with it, and is closed without a choice
    cs.scan(UNKNOWN)
    finder = shop.ui.wait_window('Tczsp', timeout=PATIENCE)
    shop.check('the finder searches for the unknown code',
               any(c['name'] == 'searchEdit' and c.get('text') == UNKNOWN for c in finder['controls']), '')
    shop.ui.key('Escape')
    shop.check('Esc closes the finder', gone(shop, 'Tczsp'))
    shop.ui.settle(1)
    shop.screenshot('finder closed')
    shop.check_eq_soon('the code box after the finder closed without a choice', lambda: cs.text('codeBox'), '')
    scan_adds(shop, cs, cola, '可口可乐', 'the next good scan adds its product')

    # F9: the panel of tiles, left with Esc; a scan at once
    shop.ui.key('F9')
    ConsoleTiles(shop).wait()
    shop.screenshot('panel of tiles')
    shop.ui.key('Escape')
    left = gone(shop, 'TGnIndex')
    shop.check('Esc leaves the panel of tiles', left)
    if not left:
        ConsoleTiles(shop).tap('tile14')  # 返回收银
        gone(shop, 'TGnIndex')
    scan_adds(shop, cs, sprite, '雪碧', 'a scan right after the panel was left')

    # F9 again: the panel's close picture
    shop.ui.key('F9')
    tiles = ConsoleTiles(shop)
    tiles.wait()
    picture = None
    try:
        picture = shop.ui.control('TGnIndex', 'closeImage', timeout=PATIENCE)
    except ScenarioError:
        pass
    shop.check('the panel of tiles has a close picture', picture is not None)
    if picture:
        shop.ui.click_rect(picture['shown'])
    else:
        tiles.tap('tile14')
    shop.check('the panel is left', gone(shop, 'TGnIndex'))
    scan_adds(shop, cs, cola, '可口可乐', 'a scan right after the close picture')

    # a back-office window: 商品编辑 of the panel opens the console, the
    # desktop takes the keyboard meanwhile; 返回收银 (a tap) closes it
    shop.ui.key('F9')
    console = ConsoleTiles(shop).open('商品编辑')
    shop.screenshot('console open')
    focus_to_desktop(shop)
    console.tap('bt9')  # 返回收银
    shop.ui.wait_gone(Console.cls)
    ok, detail = keyboard_back_on_code_box(shop)
    shop.check('the supermarket screen takes the keyboard back when the console closes', ok, detail)
    scan_adds(shop, cs, noodles, '牛肉面', 'a scan right after the console closed')

    # the keyboard left on the desktop: the scanner's digits reach the code
    # box, and so does its Enter
    focus_to_desktop(shop)
    ok, detail = keyboard_on_code_box(shop)
    shop.say('(the desktop has the keyboard: %s)' % detail)
    scan_adds(shop, cs, sprite, '雪碧', 'a scan while the desktop has the keyboard adds its product')
    shop.screenshot('basket')
    shop.check_eq('the basket', cs.basket(), [('可口可乐', '2', '10'), ('雪碧', '2', '12'), ('牛肉面', '1', '25')])
    shop.check_eq('金额 of the basket', cs.total(), '47.00')
