"""Every key arrives once and in order, with IBus and the on-screen keyboard
running (`pmjp` 总是) and the machine kept busy: a thousand digits each
scanned into the ordering screen's code box, typed into the login's user
number, and into the quantity and the price of 商品进货. A key held down
far past the X server's repeat delay (a key whose release comes late on a
busy machine) types once."""
import os
import random
import subprocess
import sys
import time

from shop import flows
from shop.screens import Login, Ordering
from shop.stock import Purchase

DIGITS = 1000
BUSY_SECONDS = 900  # the busy loops end by themselves even if the scenario does not


def busy_loops(n):
    """`n` processes that keep a core busy each, ended by the scenario (or
    by themselves after BUSY_SECONDS)."""
    code = 'import time\nend = time.time() + %d\nwhile time.time() < end:\n    pass\n' % BUSY_SECONDS
    return [subprocess.Popen([sys.executable, '-c', code]) for _ in range(n)]


def chunks(rng, size, total, first_nonzero=False):
    out, left = [], total
    while left > 0:
        n = min(size, left)
        digits = [rng.choice('0123456789') for _ in range(n)]
        if first_nonzero:
            digits[0] = rng.choice('123456789')
        out.append(''.join(digits))
        left -= n
    return out


def text_when_still(shop, cls, name, want_len, timeout=20):
    """The box's text once it holds `want_len` characters or more, or once
    it has not changed for two seconds (keys lost), at most `timeout`."""
    end = time.time() + timeout
    last, since = None, time.time()
    while time.time() < end:
        t = shop.ui.text_of(cls, name)
        if len(t) >= want_len:
            time.sleep(0.2)  # a key that would come twice comes now
            return shop.ui.text_of(cls, name)
        if t != last:
            last, since = t, time.time()
        elif time.time() - since > 2:
            return t
        time.sleep(0.05)
    return shop.ui.text_of(cls, name)


def digits_arrive_once(shop, label, cls, name, parts, type_part):
    """Each part typed into the empty box arrives in it as typed; the box is
    emptied again after each. One check for the whole."""
    wrong = []
    for i, part in enumerate(parts):
        type_part(part)
        got = text_when_still(shop, cls, name, len(part))
        if got != part:
            wrong.append('part %d: typed %s, got %s' % (i + 1, part, got))
            shop.screenshot('%s wrong %d' % (label, len(wrong)))
        if got:
            shop.ui.xdo('key', '--delay', 2, *(['End'] + ['BackSpace'] * (len(got) + 2)))
        end = time.time() + 20
        while shop.ui.text_of(cls, name) and time.time() < end:
            shop.ui.xdo('key', '--delay', 2, 'End', 'BackSpace', 'BackSpace')
            time.sleep(0.1)
    return shop.check('%s: %d digits arrive once and in order' % (label, sum(map(len, parts))), not wrong,
                      '(%d of %d parts wrong: %s)' % (len(wrong), len(parts), '; '.join(wrong[:5])))


def run(shop):
    flows.first_start(shop)
    shop.write_ini({'szqt': {'pmjp': '总是'}})
    flows.start_and_login(shop)
    o = Ordering(shop)
    o.wait_ready()
    shop.check_soon('IBus serves the till', lambda: 'input method: ibus' in open(shop.till_log.name, errors='replace').read())
    rng = random.Random(97)
    busy = busy_loops(os.cpu_count() or 2)
    try:
        # a key held 1.5 s, as a late release leaves it: one digit
        o.tap('codeBox')
        shop.ui.xdo('keydown', '5', 'sleep', 1.5, 'keyup', '5')
        held = text_when_still(shop, o.cls, 'codeBox', 2, timeout=5)
        shop.check_eq('a digit held down past the repeat delay types once', held, '5')
        shop.ui.xdo('key', 'End', 'BackSpace', 'BackSpace')

        # the code box, by scanner: 13 digits at a time, 5 ms a key
        o.tap('codeBox')
        digits_arrive_once(shop, 'the code box by scanner', o.cls, 'codeBox', chunks(rng, 13, DIGITS),
                           lambda p: shop.ui.xdo('type', '--delay', 5, p))

        # the login's user number, typed
        flows.open_menu(shop, o, '重新登录')
        login = Login(shop)
        login.wait()
        login.tap('userEdit')
        digits_arrive_once(shop, 'the login\'s user number', login.cls, 'userEdit', chunks(rng, 4, DIGITS),
                           lambda p: shop.ui.xdo('type', '--delay', 30, p))
        login.login('0000')

        # 商品进货 (from the menu, which stays after 重新登录): a product on the list, then its
        # quantity and its price (money), by scanner speed
        flows.open_menu(shop, o, '商品进货')
        purchase = Purchase(shop)
        purchase.wait()
        purchase.type_shown('searchEdit', '可口可乐')
        shop.ui.key('Return')
        shop.ui.settle(1)
        for name, label in (('lineQuantityEdit', 'the purchase quantity'), ('linePriceEdit', 'the purchase price')):
            purchase.tap(name)
            shop.ui.xdo('key', '--delay', 2, 'End', *(['BackSpace'] * 12))
            digits_arrive_once(shop, label, purchase.cls, name, chunks(rng, 25, DIGITS, first_nonzero=True),
                               lambda p: shop.ui.xdo('type', '--delay', 5, p))
            shop.ui.xdo('type', '--delay', 5, '2')  # the line keeps a figure when the box is left
            shop.ui.settle(1)
        shop.screenshot('purchase boxes after the digits')
    finally:
        for p in busy:
            p.kill()
        for p in busy:
            p.wait()
