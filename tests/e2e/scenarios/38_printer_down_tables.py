"""A restaurant's evening with the kitchen printer down (a network printer
that refuses every connection). 1号台's dish does not print: the waiter
chooses 稍后, then 餐台, and is back on the map at once, the dish kept unsent
on 1号台, whose button says 未送厨. 2号台 is opened and served meanwhile: a
dish never sent still holds the waiter until it is sent; its send fails too,
and it waits the same way. The printer comes back: from each table's bill,
加菜 and 送厨 send what waited; every dish comes out on one ticket, once,
and the marks are gone."""
from shop import dining
from shop.core import PATIENCE
from shop.dining import TableBill, TableMap
from shop.screens import Messages, Ordering

FIRST, SECOND = '1号台', '2号台'
DISHES = ('牛肉饭', '牛肉面')


def send_while_down(shop, o):
    """送厨, answered 送厨; the kitchen printer cannot be reached: 稍后."""
    o.checkout()
    msg = Messages(shop)
    asked = msg.answer('直接送厨', button='送厨')
    shop.check('送厨 asks for the dish first', '1项出品将直接送厨' in asked, repr(asked))
    w = msg.wait('出品单没有打印出来', timeout=PATIENCE)
    text = msg.text_of(w)
    shop.check('the waiter is told the ticket did not print', '无法连接' in text, repr(text))
    msg.answer('出品单没有打印出来', button='稍后')
    shop.ui.settle(1)


def leave_for_the_map(shop, o, table):
    """餐台 after a failed send: told what waits, back to the map."""
    said = dining.leave_table(shop, o, answer='返回选择房台')
    shop.check('the waiter is told the dish waits on the table',
               said is not None and (table + '有1项出品厨房打印机没有打印出来') in said, repr(said))
    m = TableMap(shop)
    m.wait()
    shop.ui.settle(1)
    return m


def send_from_the_bill(shop, m, table, printer):
    """The table's bill: what waits, 加菜, 送厨; returns what the kitchen got."""
    m.choose(table)
    bill = TableBill(shop)
    bill.wait()
    shop.check_eq(table + '\'s bill says what waits', bill.unsent(), '1项出品未送厨')
    shop.screenshot(table + ' bill with a dish waiting')
    bill.add_dishes()
    o = Ordering(shop)
    o.wait_ready()
    shop.check_eq(table + '\'s waiting dish is on its screen', len(o.lines()), 1)
    first = len(printer.jobs)
    said = dining.send_to_kitchen(shop, o)
    shop.check('送厨 sends the one dish', any('1项出品将直接送厨' in t for t in said), repr(said))
    return printer.printed(first)


def run(shop):
    printer = dining.set_up_network_kitchen(shop)

    m = dining.start_table_service(shop)
    printer.refuse()

    # 1号台: its dish does not reach the kitchen; the waiter leaves the table
    o = dining.open_table(shop, m, FIRST, 2)
    dining.order(shop, o, [DISHES[0]])
    send_while_down(shop, o)
    shop.check('after 稍后 the till is still on the table', shop.ui.find_window(TableMap.cls) is None)
    m = leave_for_the_map(shop, o, FIRST)
    shop.screenshot('map with a table waiting for the kitchen')
    shop.check('1号台 is taken on the map', m.looks_free(FIRST) is False)
    shop.check('1号台 is marked 未送厨', m.marked_unsent(FIRST))
    shop.check('2号台 is free and not marked', m.looks_free(SECOND) is True and not m.marked_unsent(SECOND))
    shop.check_eq('the dish waits unsent under 1号台',
                  shop.sql("select trim(c.mc), trim(c.qr), trim(c.zcsc), trim(g.th) from cp c join gd g "
                           "on g.gqsj = c.gqsj and g.pcname = c.pcname"),
                  [[DISHES[0], '挂起', '未送厨', FIRST]])
    shop.check_eq('the table is free for the next waiter', shop.sql_value("select trim(ddzt) from th where th = :'v1'", FIRST),
                  '空闲')

    # 2号台 meanwhile: a dish never sent holds the waiter until it is sent
    o = dining.open_table(shop, m, SECOND, 3)
    dining.order(shop, o, [DISHES[1]])
    said = dining.leave_table(shop, o, answer='好的')
    shop.check('a dish never sent is sent or deleted first', said is not None and '还未送厨' in said, repr(said))
    shop.check('the till stays on 2号台', shop.ui.find_window(TableMap.cls) is None)
    send_while_down(shop, o)
    m = leave_for_the_map(shop, o, SECOND)
    shop.check('both tables are marked', m.marked_unsent(FIRST) and m.marked_unsent(SECOND))
    shop.check_eq('nothing reached the kitchen while it was down', printer.printed(0), [])

    # the printer is back: each table sends what waited, once
    printer.accept()
    got = send_from_the_bill(shop, m, FIRST, printer)
    shop.check_eq('1号台\'s dish comes out on one ticket', [[d for d in DISHES if d in t] for t in got], [[DISHES[0]]])
    m = TableMap(shop)
    shop.check('1号台 is no longer marked', not m.marked_unsent(FIRST))
    shop.check('2号台 still waits', m.marked_unsent(SECOND))
    got = send_from_the_bill(shop, m, SECOND, printer)
    shop.check_eq('2号台\'s dish comes out on one ticket', [[d for d in DISHES if d in t] for t in got], [[DISHES[1]]])
    m = TableMap(shop)
    m.wait()
    shop.screenshot('map after the kitchen got every dish')
    shop.check('no table is marked', not m.marked_unsent(FIRST) and not m.marked_unsent(SECOND))
    everything = printer.printed(0)
    shop.check_eq('every dish printed once in all', sorted(d for t in everything for d in DISHES if d in t), sorted(DISHES))
    shop.check_eq('every dish sent, held under its table',
                  shop.sql("select trim(c.mc), trim(c.zcsc), trim(g.th) from cp c join gd g "
                           "on g.gqsj = c.gqsj and g.pcname = c.pcname order by g.th"),
                  [[DISHES[0], '已送厨', FIRST], [DISHES[1], '已送厨', SECOND]])
    shop.check_eq('no message is left open', Messages(shop).count(), 0)
