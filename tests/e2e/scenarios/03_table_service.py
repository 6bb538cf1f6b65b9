"""Table service: 中餐模式 chosen through the settings pages and a kitchen
printer saved on the kitchen printing page, the till started again; a table
opened for 4, dishes ordered and sent to the kitchen (the table slip and the
kitchen ticket), a dish added, a dish returned, the bill moved to another
table (the guests go with it) and paid in cash; both tables free again."""
import os

from shop import dining, flows
from shop.dining import KITCHEN_PRINTER, DishReturn, TableBill, TableMap, TableMove
from shop.screens import Messages

FIRST, SECOND = '1号台', '2号台'


def run(shop):
    # the printers this till can choose from (as the system lists them)
    os.environ['QUILLA_PRINTERS'] = '%s;LPT1' % KITCHEN_PRINTER
    o = flows.open_fast_food(shop)
    bo = dining.switch_to_tables(shop, o)
    dining.choose_kitchen_printer(shop, bo)
    shop.check_eq('every category prints in the kitchen',
                  shop.sql("select distinct trim(printer) from bm where bm <> '全部'"), [[KITCHEN_PRINTER]])
    shop.check_eq('one kitchen printer (set.ini cdjms)', shop.read_ini('szqt', 'cdjms'), '1')
    bo.close()
    flows.exit_till(shop, o)

    m = dining.start_table_service(shop)
    shop.check('both tables are free on the map', m.looks_free(FIRST) and m.looks_free(SECOND))

    # a table for 4: three dishes, sent to the kitchen
    o = dining.open_table(shop, m, FIRST, 4)
    shop.check_eq('th.rs of the opened table', shop.sql_value("select rs from th where th = :'v1'", FIRST), '4')
    shop.check_eq('the table holds the lock',
                  shop.sql_value("select trim(ddzt) from th where th = :'v1'", FIRST) not in ('', '空闲'), True)
    lines = dining.order(shop, o, ['牛肉饭', '牛肉面', '可口可乐'])
    shop.check_eq('ordered', [l[1:] for l in lines],
                  [('牛肉饭', '1', '20'), ('牛肉面', '1', '25'), ('可口可乐', '1', '5')])
    shop.check_eq('nothing sent yet', shop.sql("select trim(mc) from cp where trim(zcsc) = '已送厨'"), [])
    kitchen0 = dining.printer_size(shop, KITCHEN_PRINTER)
    sizes = dining.printer_sizes(shop)
    said = dining.send_to_kitchen(shop, o)
    shop.check('送厨 asks for the three dishes', any('3项出品将直接送厨' in t for t in said), repr(said))
    ticket = shop.wait_printed(KITCHEN_PRINTER, '可口可乐', kitchen0)
    # one ticket a dish (the kitchen's split printing), each with its table
    tickets = [t for t in ticket.split('\x1b@') if '台号：' in t]
    shop.check_eq('kitchen tickets: one a dish, each naming the table',
                  [(('台号：' + FIRST) in t, [d for d in ('牛肉饭', '牛肉面', '可口可乐') if d in t]) for t in tickets],
                  [(True, ['牛肉饭']), (True, ['牛肉面']), (True, ['可口可乐'])])
    slip = dining.printed_since(shop, sizes, '餐桌点菜单')
    shop.check('the table slip lists the dishes for the guests',
               '餐桌点菜单' in slip and '餐台：' + FIRST in slip and '牛肉面' in slip and '金额小计：50.00元' in slip,
               repr(slip[:400]))
    held = shop.sql("select trim(th), zdje::numeric(10,2) from gd")
    shop.check_eq('one held bill for the table', held, [[FIRST, '50.00']])
    shop.check_eq('the lines are sent and held',
                  shop.sql("select trim(mc), trim(zcsc), trim(qr) from cp order by sx"),
                  [['牛肉饭', '已送厨', '挂起'], ['牛肉面', '已送厨', '挂起'], ['可口可乐', '已送厨', '挂起']])
    shop.check_eq('the lock is free after 送厨', shop.sql_value("select trim(ddzt) from th where th = :'v1'", FIRST), '空闲')
    shop.check('the table shows occupied', m.looks_free(FIRST) is False)

    # 加菜: one more dish; only that one goes to the kitchen
    m.choose(FIRST)
    bill = TableBill(shop)
    bill.wait()
    shop.check_eq('the bill shows 4 guests', bill.guests(), '人数：4人')
    bill.add_dishes()
    o.wait_ready()
    lines = dining.order(shop, o, ['饺子'])
    # the screen lists what is being ordered now; the total counts the whole table
    shop.check_eq('the added dish is listed', [l[1:] for l in lines], [('饺子', '1', '20')])
    shop.check_eq('the total counts the whole table', o.total(), '70')
    shop.check_eq('the sent dishes stay on the order',
                  shop.sql("select trim(mc), trim(zcsc) from cp where trim(qr) = '未落单' order by sx"),
                  [['牛肉饭', '已送厨'], ['牛肉面', '已送厨'], ['可口可乐', '已送厨'], ['饺子', '未送厨']])
    kitchen1 = dining.printer_size(shop, KITCHEN_PRINTER)
    said = dining.send_to_kitchen(shop, o)
    shop.check('送厨 asks for the one added dish', any('1项出品将直接送厨' in t for t in said), repr(said))
    ticket = shop.wait_printed(KITCHEN_PRINTER, '饺子', kitchen1)
    shop.check('the second ticket holds only the added dish',
               '饺子' in ticket and not any(d in ticket for d in ('牛肉饭', '牛肉面', '可口可乐')), repr(ticket[:400]))
    shop.check_eq('the held bill', shop.sql("select trim(th), zdje::numeric(10,2) from gd"), [[FIRST, '70.00']])

    # 退菜: 牛肉面 goes back, with a reason; the kitchen gets a return slip
    m.choose(FIRST)
    bill.wait()
    shop.check_eq('the bill lists four dishes', [l[0] for l in bill.lines()], ['牛肉饭', '牛肉面', '可口可乐', '饺子'])
    bill.select('牛肉面')
    kitchen2 = dining.printer_size(shop, KITCHEN_PRINTER)
    sizes = dining.printer_sizes(shop)
    bill.return_dish()
    DishReturn(shop).confirm('下错单')
    said = flows.dismiss_messages(shop, until_gone=DishReturn.cls)
    shop.check('the return is confirmed', any('退菜操作成功' in t for t in said), repr(said))
    bill.wait(text='总价格：45元')
    shop.check_eq('the bill after the return', [l[0] for l in bill.lines()], ['牛肉饭', '可口可乐', '饺子'])
    shop.check_eq('the bill total', bill.total(), '总价格：45元')
    shop.check_eq('the return record', shop.sql("select trim(xz), trim(mc), tcsl::numeric(10,0), tce::numeric(10,2), "
                                                 "trim(yy), trim(th) from tc"),
                  [['结账前退单', '牛肉面', '1', '25.00', '下错单', FIRST]])
    back = shop.wait_printed(KITCHEN_PRINTER, '牛肉面', kitchen2)
    shop.check('the kitchen gets the return slip (table, dish, reason)',
               all(part in back for part in ('退餐单', '餐桌：' + FIRST, '牛肉面', '退餐原因：下错单'))
               and '饺子' not in back, repr(back[:300]))
    signed = dining.printed_since(shop, sizes, '主管签名')
    shop.check('the return receipt to be signed (the table, 牛肉面 25.00, the first return of the bill)',
               all(part in signed for part in ('餐桌：' + FIRST, '25.00', '本单结账前第1次退单', '主管签名')) and
               '牛肉面' in signed, repr(signed[:400]))

    # 转台 to 2号台: the bill and its 4 guests move
    bill.move()
    TableMove(shop).move_to(SECOND)
    said = flows.dismiss_messages(shop, until_gone=TableMove.cls, expect='已成功转到新台号：')
    shop.check('the move is confirmed', any('已成功转到新台号：' + SECOND in t for t in said), repr(said))
    bill.wait(text='餐台：' + SECOND)
    shop.check_eq('the moved bill keeps its guests', bill.guests(), '人数：4人')
    shop.check_eq('the held bill is on the new table', shop.sql("select trim(th), zdje::numeric(10,2) from gd"),
                  [[SECOND, '45.00']])
    shop.check_eq('th.rs of the new table', shop.sql_value("select rs from th where th = :'v1'", SECOND), '4')
    shop.check_eq('locks after the move',
                  shop.sql("select trim(th), trim(ddzt) = '空闲' from th where th in (:'v1', :'v2') order by bh", FIRST, SECOND),
                  [[FIRST, 't'], [SECOND, 'f']])

    # paid in cash: 45 due, 50 given, 5 back
    sizes = dining.printer_sizes(shop)
    due, change, said = dining.pay_cash(shop, bill, '50')
    shop.check_eq('the amount due', due, '45')
    shop.check_eq('the change', change, '5')
    bill_row = shop.wait_row("select trim(th), rs, zdje::numeric(10,2), trim(zffs), trim(zfs1), zfm1::numeric(10,2), "
                             "sdje::numeric(10,2), zsje::numeric(10,2) from yy")
    shop.check_eq('the bill (table, guests, due, payment, received, change)', bill_row,
                  [[SECOND, '4', '45.00', '单一支付', '现金', '45.00', '50.00', '5.00']])
    shop.check_eq('the bill lines', shop.sql("select trim(mc), sl::numeric(10,0), jg::numeric(10,2) from cp "
                                             "where trim(qr) = '已落单' order by sx"),
                  [['牛肉饭', '1', '20.00'], ['可口可乐', '1', '5.00'], ['饺子', '1', '20.00']])
    receipt = dining.printed_since(shop, sizes, '找零')
    for part in ('台号：' + SECOND, '牛肉饭', '可口可乐', '饺子', '45.00', '实收：50.00', '找零：5.00'):
        shop.check('the receipt shows ' + part, part in receipt, repr(receipt[-500:]))
    shop.check('the receipt leaves out the returned dish', '牛肉面' not in receipt, repr(receipt[-500:]))

    # both tables free: in the database and on the map
    shop.check_eq('no held bill is left', shop.sql("select count(*) from gd"), [['0']])
    shop.check_eq('no open line is left', shop.sql("select count(*) from cp where trim(qr) in ('未落单', '挂起')"), [['0']])
    shop.check_eq('both locks are free',
                  shop.sql("select trim(ddzt) from th where th in (:'v1', :'v2') order by bh", FIRST, SECOND),
                  [['空闲'], ['空闲']])
    m = TableMap(shop)
    m.wait()
    shop.screenshot('map after payment')
    shop.check('both tables show free on the map', m.looks_free(FIRST) is True and m.looks_free(SECOND) is True,
               repr((m.looks_free(FIRST), m.looks_free(SECOND))))
    shop.check_eq('no message is left open', Messages(shop).count(), 0)
