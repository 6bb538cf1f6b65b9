"""Table service with the kitchen printer on the network, and the printer
failing: it hangs up in the middle of the first ticket, then refuses
connections. Each time the cashier is told at once and offered 重打;
the dishes reach the kitchen, a ticket that may already be on paper comes out
again marked 重打, and a ticket the printer took is not printed again. A dish
returned while the printer refuses: the return stands and its slip is offered
again, marked 重打."""
import time

from shop import dining, flows
from shop.core import PATIENCE
from shop.dining import DishReturn, TableBill, TableMap
from shop.screens import Messages, Ordering

FIRST = '1号台'
MARK = '重打'
# A hang-up or a refusal is known at once. How long the message takes on a
# loaded machine is no check here; a till that waited for anything of its
# own, or for the network's time-outs, would take longer than this.
TOLD_WITHIN = 60


def send_and_wait_for_failure(shop, o):
    """送厨 answered 送厨; returns the failure message and the seconds from
    the answer to the message."""
    o.checkout()
    msg = Messages(shop)
    asked = msg.answer('直接送厨', button='送厨')
    shop.check('送厨 asks first', '直接送厨' in asked, repr(asked))
    start = time.time()
    w = msg.wait('出品单没有打印出来', timeout=PATIENCE)
    return msg.text_of(w), time.time() - start


def run(shop):
    printer = dining.set_up_network_kitchen(shop)

    m = dining.start_table_service(shop)
    o = dining.open_table(shop, m, FIRST, 2)
    dining.order(shop, o, ['牛肉饭', '牛肉面'])

    # the printer hangs up in the middle of the first ticket
    printer.steps = ['hangup']
    text, took = send_and_wait_for_failure(shop, o)
    shop.screenshot('kitchen printer hung up')
    shop.check('the cashier is told the tickets did not print, and why', '写入失败' in text, repr(text))
    shop.check('told at once', took < TOLD_WITHIN, '%.1f s' % took)
    shop.check_eq('the dishes wait unsent',
                  shop.sql("select trim(mc), trim(zcsc), trim(qr) from cp order by sx"),
                  [['牛肉饭', '未送厨', '未落单'], ['牛肉面', '未送厨', '未落单']])
    w = Messages(shop).find('出品单没有打印出来')
    shop.check('重打 is offered', any(c.get('text', '').replace('&', '') == '重打' for c in w['controls']))
    first = len(printer.jobs)
    Messages(shop).answer('出品单没有打印出来', button='重打')
    TableMap(shop).wait()
    shop.ui.settle(1)
    again = printer.printed(first)
    shop.check_eq('both dishes come out, one ticket each',
                  [[d for d in ('牛肉饭', '牛肉面') if d in t] for t in again], [['牛肉饭'], ['牛肉面']])
    shop.check('the ticket that may be on paper already is marked 重打', MARK in again[0], repr(again[0][:200]))
    shop.check('the ticket never sent before is not', MARK not in again[1], repr(again[1][:200]))
    shop.check_eq('the dishes are sent and held under the table',
                  shop.sql("select trim(mc), trim(zcsc), trim(qr) from cp order by sx"),
                  [['牛肉饭', '已送厨', '挂起'], ['牛肉面', '已送厨', '挂起']])

    # 加菜 while the printer refuses: the cashier sends later
    m.choose(FIRST)
    bill = TableBill(shop)
    bill.wait()
    bill.add_dishes()
    o = Ordering(shop)
    o.wait_ready()
    dining.order(shop, o, ['饺子'])
    printer.refuse()
    text, took = send_and_wait_for_failure(shop, o)
    shop.screenshot('kitchen printer refuses')
    shop.check('the cashier is told the printer cannot be reached', '无法连接' in text, repr(text))
    shop.check('told at once', took < TOLD_WITHIN, '%.1f s' % took)
    Messages(shop).answer('出品单没有打印出来', button='稍后')
    shop.ui.settle(1)
    shop.check('the till stays with the table', shop.ui.find_window(TableMap.cls) is None)
    shop.check_eq('the added dish waits unsent',
                  shop.sql("select trim(mc), trim(zcsc) from cp where trim(qr) = '未落单' order by sx"),
                  [['牛肉饭', '已送厨'], ['牛肉面', '已送厨'], ['饺子', '未送厨']])
    shop.screenshot('dish waiting for the kitchen')

    # the printer is back: 送厨 again prints the added dish alone, unmarked
    printer.accept()
    first = len(printer.jobs)
    said = dining.send_to_kitchen(shop, o)
    shop.check('送厨 asks for the one dish', any('1项出品将直接送厨' in t for t in said), repr(said))
    again = printer.printed(first)
    shop.check_eq('only the added dish comes out', [[d for d in ('牛肉饭', '牛肉面', '饺子') if d in t] for t in again],
                  [['饺子']])
    shop.check('not marked: it never reached the printer before', MARK not in again[0], repr(again[0][:200]))
    shop.check_eq('every dish is sent', shop.sql("select count(*) from cp where trim(zcsc) <> '已送厨'"), [['0']])
    shop.check_eq('no message is left open', Messages(shop).count(), 0)

    # 退菜 while the printer refuses: the return stands, its slip is offered again
    m.choose(FIRST)
    bill = TableBill(shop)
    bill.wait()
    bill.select('牛肉面')
    printer.refuse()
    bill.return_dish()
    DishReturn(shop).confirm('下错单')
    start = time.time()
    msg = Messages(shop)
    msg.wait('退菜单没有打印出来', timeout=PATIENCE)
    took = time.time() - start
    w = msg.find('退菜单没有打印出来')
    shop.screenshot('return slip not printed')
    shop.check('the cashier is told the return slip did not print, and why', '无法连接' in msg.text_of(w),
               repr(msg.text_of(w)))
    shop.check('told at once', took < TOLD_WITHIN, '%.1f s' % took)
    shop.check('重打 is offered for the return slip',
               any(c.get('text', '').replace('&', '') == '重打' for c in w['controls']))
    shop.check_eq('the return stands', shop.sql("select trim(mc), trim(yy) from tc"), [['牛肉面', '下错单']])
    printer.accept()
    first = len(printer.jobs)
    msg.answer('退菜单没有打印出来', button='重打')
    said = flows.dismiss_messages(shop, until_gone=DishReturn.cls)
    shop.check('the return is confirmed', any('退菜操作成功' in t for t in said), repr(said))
    slips = [t for t in printer.printed(first) if '退餐单' in t]
    shop.check_eq('the return slip comes out once', len(slips), 1)
    shop.check('marked 重打, naming the dish', slips and MARK in slips[0] and '牛肉面' in slips[0],
               repr(slips[0][:200]) if slips else 'none')
    shop.check_eq('no message is left open at the end', Messages(shop).count(), 0)
