"""A second start of the till while it runs (a double tap on the desktop
icon): the same program folder, the same computer. It ends at once with a
box that says the till runs already, before any question or window of its
own, and the running till sells on unaffected, its order its own. A till
killed (kill -9) leaves nothing that stops the next start."""
import time

from shop import engine, flows
from shop.core import PATIENCE
from shop.screens import Login, Messages, Ordering


def second_start(shop):
    """Starts the till again beside the running one; returns the texts of the
    windows it showed (by their classes) until it ended, and its exit status."""
    twin = shop.twin('second')
    twin.start_till()
    msg = Messages(twin)
    seen = []
    classes = set()
    end = time.time() + PATIENCE
    while twin.till_running() and time.time() < end:
        ws = twin.ui.windows()
        classes.update(w['class'] for w in ws)
        w = msg.find()
        if w:
            seen.append(msg.text_of(w))
            shop.screenshot('the second start\'s box')
            msg.answer(shown=w)
            continue
        time.sleep(0.15)
    return seen, classes, twin.wait_till_exit()


def run(shop):
    o = flows.open_fast_food(shop)
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    lines = shop.sql("select trim(pcname), trim(mc) from cp where qr = '未落单'")

    seen, classes, rc = second_start(shop)
    shop.check('the second start says the till runs already, once',
               len(seen) == 1 and '已经在这台电脑上运行' in seen[0] and 'TILL1' in seen[0], repr(seen))
    shop.check_eq('the second start shows nothing else', sorted(classes), ['QMessageBox'])
    shop.check_eq('the second start ends with exit status', rc, 0)

    # the running till: its order as it was, and it sells on
    shop.check('the running till still shows its ordering screen', shop.till_running() and o.showing())
    shop.check_eq('its open order is its own', shop.sql("select trim(pcname), trim(mc) from cp where qr = '未落单'"),
                  lines)
    bill = flows.cash_sale(shop, o, ['雪碧'], '26')
    shop.check_eq('its bill holds its own lines', shop.sql(
        "select zdje::numeric(10,2), (select count(*) from cp where dh = :'v1') from yy where dh = :'v1'", bill),
        [['26.00', '2']])

    # killed at the ordering screen: the next start goes on to the login
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    shop.kill_till(9)
    boxes, _ = engine.start_till_until_login(shop, timeout=PATIENCE)
    shop.check_eq('after kill -9 the next start reaches the login with no box', boxes, [])
    Login(shop).login()
    o = Ordering(shop)
    o.wait_ready()
    shop.screenshot('ordering after the killed till')
    shop.check_eq('the killed till\'s open line is shown again', [l[1] for l in flows.wait_lines(o, 1)], ['牛肉饭'])
