"""A till killed (kill -9) in the middle of a table order and started again:
dishes sent to the kitchen and one not yet sent stay with their table (the
till brings the cashier back to it), the lock a dead till left on a table is
asked about and taken over, and the next table opened starts empty."""
import time

from shop import dining, flows
from shop.core import PATIENCE
from shop.dining import KITCHEN_PRINTER, TableBill, TableMap
from shop.screens import Messages, Ordering

FIRST, SECOND = '1号台', '2号台'


def answer_restart_messages(shop, offer=True):
    """After the login: the messages the till shows once, answered until the
    one offering the unfinished table back has been (`offer`), or until the
    table map shows (and those up with it); returns their texts. A till that
    never comes there is waited for as long as any step, and the check after
    says so."""
    msg = Messages(shop)
    seen = []

    def there():
        if offer:
            return any(FIRST in t and '还没有完成' in t for t in seen)
        return TableMap(shop).showing()
    end = time.time() + PATIENCE
    while time.time() < end and not there():
        w = msg.find()
        if w:
            text = msg.text_of(w)
            seen.append(text)
            shop.screenshot('restart message')
            msg.answer(shown=w)
            continue
        time.sleep(0.2)
    seen += flows.dismiss_messages(shop)
    return seen


def run(shop):
    dining.set_up_tables(shop)

    # 1号台 for 2: two dishes sent, then one more ordered and not sent
    m = dining.start_table_service(shop)
    o = dining.open_table(shop, m, FIRST, 2)
    dining.order(shop, o, ['牛肉饭', '牛肉面'])
    dining.send_to_kitchen(shop, o)
    m.choose(FIRST)
    bill = TableBill(shop)
    bill.wait()
    bill.add_dishes()
    o.wait_ready()
    lines = dining.order(shop, o, ['饺子'])
    shop.check_eq('on the screen before the crash (the dish being ordered)', [l[1] for l in lines], ['饺子'])
    shop.check_eq('kitchen state before the crash',
                  shop.sql("select trim(mc), trim(zcsc), trim(th) from cp order by sx"),
                  [['牛肉饭', '已送厨', FIRST], ['牛肉面', '已送厨', FIRST], ['饺子', '未送厨', FIRST]])
    shop.screenshot('before kill')
    shop.kill_till(9)
    shop.check('the till is gone', not shop.till_running())

    # started again: the cashier is brought back to 1号台 with all three dishes
    flows.start_and_login(shop)
    seen = answer_restart_messages(shop)
    shop.say('(after the restart: %s)' % [t.replace('\r\n', ' ') for t in seen])
    offered_back = any(FIRST in t and '还没有完成' in t for t in seen)
    shop.check('the unfinished table is offered back', offered_back, repr(seen))
    o = Ordering(shop)
    if not offered_back and TableMap(shop).showing():
        # the map came instead: the next table opened must not take the unsent dish
        o = dining.open_table(shop, TableMap(shop), SECOND, 3)
        shop.ui.settle(1)
        shop.check_eq('another table opened next starts empty', o.lines(), [])
        shop.check_eq('the unsent dish stays with 1号台',
                      shop.sql("select trim(mc), trim(th) from cp where trim(mc) = '饺子'"), [['饺子', FIRST]])
        return
    o.wait_ready()
    lines = flows.wait_lines(o, 1)
    shop.check_eq('the unsent dish is back on the screen', [l[1] for l in lines], ['饺子'])
    shop.check_eq('the total counts the whole table', o.total(), '65')
    shop.check_eq('the table label', shop.ui.text_of('Tqt', 'tableNumber'), FIRST)
    shop.check_eq('nothing was lost or doubled',
                  shop.sql("select trim(mc), trim(zcsc), trim(th) from cp order by sx"),
                  [['牛肉饭', '已送厨', FIRST], ['牛肉面', '已送厨', FIRST], ['饺子', '未送厨', FIRST]])
    # only the dish not yet sent goes to the kitchen now
    kitchen = dining.printer_size(shop, KITCHEN_PRINTER)
    said = dining.send_to_kitchen(shop, o)
    shop.check('送厨 asks for the one unsent dish only', any('1项出品将直接送厨' in t for t in said), repr(said))
    ticket = shop.wait_printed(KITCHEN_PRINTER, '饺子', kitchen)
    shop.check('the ticket after the restart holds only 饺子',
               '饺子' in ticket and '牛肉饭' not in ticket and '牛肉面' not in ticket, repr(ticket[:300]))
    shop.check_eq('1号台 holds its whole bill', shop.sql("select trim(th), zdje::numeric(10,2) from gd"),
                  [[FIRST, '65.00']])

    # killed again while the table's bill is open (its lock taken)
    m = TableMap(shop)
    m.choose(FIRST)
    bill.wait()
    shop.check_eq('the lock is held while the bill is open',
                  shop.sql_value("select trim(ddzt) <> '空闲' from th where th = :'v1'", FIRST), 't')
    shop.kill_till(9)
    flows.start_and_login(shop)
    answer_restart_messages(shop, offer=False)
    m = TableMap(shop)
    m.wait(timeout=PATIENCE)
    shop.check('after the second restart the map shows 1号台 occupied', m.looks_free(FIRST) is False)
    m.choose(FIRST)
    text = Messages(shop).wait('该台被锁定')
    shop.check('the lock the dead till left is asked about', '正在操作' in Messages(shop).text_of(text),
               repr(Messages(shop).text_of(text)))
    shop.screenshot('lock question')
    Messages(shop).answer('该台被锁定', button='继续操作该台')
    bill.wait()
    shop.check_eq('the bill after the crash', [l[0] for l in bill.lines()], ['牛肉饭', '牛肉面', '饺子'])
    shop.check_eq('its total', bill.total(), '总价格：65元')
    bill.close()

    # the next table opened starts empty; 1号台 keeps its own bill
    o = dining.open_table(shop, m, SECOND, 3)
    shop.ui.settle(1)
    shop.check_eq('2号台 starts with no dishes', o.lines(), [])
    shop.check_eq('no open line on this till', shop.sql("select count(*) from cp where trim(qr) = '未落单'"), [['0']])
    dining.order(shop, o, ['可口可乐'])
    dining.send_to_kitchen(shop, o)
    shop.check_eq('each table its own bill',
                  shop.sql("select trim(th), zdje::numeric(10,2), zdxms from gd order by th"),
                  [[FIRST, '65.00', '3'], [SECOND, '5.00', '1']])
    shop.check_eq('each line on its table',
                  shop.sql("select trim(mc), trim(th) from cp order by th, sx"),
                  [['牛肉饭', FIRST], ['牛肉面', FIRST], ['饺子', FIRST], ['可口可乐', SECOND]])
