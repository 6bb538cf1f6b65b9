"""A table bill reversed at a table-service till: 中餐模式, 1号台 opened for 2,
牛肉饭 and 牛肉面 sent to the kitchen, the bill paid with a member card, and
2号台 paid in cash after it. New guests then sit at 1号台 (雪碧 sent): 功能 ›
反结账 of the old bill names 1号台 and refuses, nothing done, since the table
would hold two bills and show one. The new guests' bill moved to 3号台 with
转台, 反结账 again: the card gets its money back, and at once the till is
back on 1号台 (the table taken by the cashier for the bill's 2 guests, its two
dishes on the ordering screen as rows marked 已送厨, its own count and 45
where the figures stand, not 2号台's payment, 送厨 on the button), not on a
map of free tables. The till killed there and started again comes back to
1号台 with the same rows. 送厨 parks it without sending a dish twice: the
map shows the table taken. The shift handed over and the day settled while
1号台 and 3号台 hold their bills: each names both and asks, and 否 leaves
everything as it was. The bill lists the dishes for its two guests; paid
again in cash, the bill stands on its table; 3号台 is paid; the card keeps
its money, the figures and the map add up, and the shift is then handed
over without a question."""

from shop import dining, flows
from shop.dining import TableBill, TableMap, TableMove
from shop.members import MemberLookup, MemberViewer, wait_value
from shop.screens import Checkout, Login, Messages, Navigation, Ordering, Refund, SettlementCentre

TABLE = '1号台'
OTHER = '2号台'
MOVED_TO = '3号台'
CARD = '8800301'
DISHES = ('牛肉饭', '牛肉面')   # 20 + 25
TOTAL = '45'


def card_balance(shop):
    return shop.sql_value("select je::numeric(10,2) from hyk where kh = :'v1'", CARD)


def shown_nowhere(shop, o, name):
    """True when the ordering screen does not show the control `name`."""
    w = shop.ui.find_window(o.cls)
    return not any(c['name'] == name and c['shown'][2] > 0 for c in w['controls'])


def close_the_day_and_say_no(shop, m):
    """功能 › 交接班 › 交接班并登出 (是 to its question), then 功能 › 每日结算 ›
    打印日结算: each asks about the tables that hold an order, answered 否.
    Returns the two questions."""
    asked = []
    msg = Messages(shop)
    for tile, button, step in (('交接班', 'handoverButton', '交接班'), ('每日结算', 'dailyPrintButton', '日结算')):
        m.tap('bgn')
        Navigation(shop).open(tile)
        centre = SettlementCentre(shop)
        centre.wait()
        shop.ui.settle(1)
        centre.tap(button)
        if step == '交接班':
            msg.answer('确认交接班', button='是')
        w = msg.wait('未结账的单')
        asked.append(msg.text_of(w).replace('\r', ''))
        shop.screenshot('asked before ' + step)
        msg.answer('未结账的单', button='否')
        shop.ui.settle(1)
        shop.check(step + ': the centre stays after 否', shop.ui.find_window(centre.cls) is not None)
        centre.tap(text='✕', exact=True, cls='QPushButton')
        shop.ui.wait_gone(centre.cls)
        nav = Navigation(shop)
        if nav.showing():
            nav.tap(text='关闭', exact=True, cls='QPushButton')
            shop.ui.wait_gone(nav.cls)
        m.wait()
    return asked


def reverse_from_map(shop, m, dh, expect):
    """功能 › 反结账 of bill `dh` from the table map, 是 to the question;
    returns the messages seen until one holding `expect` was answered."""
    m.tap('bgn')
    Navigation(shop).open('反结账')
    r = Refund(shop)
    r.wait()
    r.choose_bill(dh)
    shop.screenshot('the bill chosen for 反结账')
    r.reverse()
    return r, flows.dismiss_messages(shop, expect=expect)


def check_back_on_the_table(shop, o, when):
    """The ordering screen of 1号台 with the reopened bill: its dishes as rows
    marked sent, its own figures."""
    shop.check_eq(when + ': the ordering screen shows the table', o.text('tableNumber'), TABLE)
    shop.check_eq(when + ': the table\'s dishes on the screen', [l[1] for l in o.lines()], list(DISHES))
    shop.check_eq(when + ': both marked 已送厨', o.sent_lines(), list(DISHES))
    shop.check_eq(when + ': the table\'s order counts its two dishes', o.text('lineCount'), '2')
    shop.check_eq(when + ': the order total', o.total(), TOTAL)
    shop.check(when + ': 2号台\'s payment is not shown on 1号台', shown_nowhere(shop, o, 'lastBillMethods'))
    shop.check_eq(when + ': the button sends the table\'s order', o.ui.text_of(o.cls, 'checkoutButton'), '送厨')


def run(shop):
    dining.set_up_tables(shop)
    # a card of this store's brand: 200 on it, no password
    brand, store = shop.sql("select trim(ppid), trim(fdid) from copyright where id = '1'")[0]
    shop.sql("insert into hyk (kh, name, cw, je, jf, jffa, zt, drqs, hydj, ppid, fdid, password) values "
             "(:'v1', '陈静', '女士', 200, 0, 1, '正常', '20991231', '', :'v2', :'v3', '')", CARD, brand, store)

    m = dining.start_table_service(shop)
    o = dining.open_table(shop, m, TABLE, 2)
    o.tap('memberButton')
    MemberLookup(shop).attach(CARD)
    MemberViewer(shop).close()
    o.wait_ready()
    dining.order(shop, o, list(DISHES))
    dining.send_to_kitchen(shop, o)

    # 结账 on the table's bill with the member card
    m.choose(TABLE)
    bill = TableBill(shop)
    bill.wait()
    bill.pay()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    shop.check_eq('the amount due', co.due(), TOTAL)
    co.choose_method('会员卡')
    shop.ui.settle(1)
    co.confirm()
    flows.dismiss_messages(shop, until_gone=co.cls)
    m.wait()
    shop.ui.settle(1)
    paid = shop.wait_row("select dh, trim(th), rs, zdje::numeric(10,2), trim(zfs1) from yy")
    shop.check_eq('the card bill of the table', [r[1:] for r in paid], [[TABLE, '2', '45.00', '会员卡']])
    shop.check_eq('the card paid', card_balance(shop), '155.00')
    shop.check('the map shows the table free after the payment', m.looks_free(TABLE) is True)
    dh = paid[0][0] if paid else None

    # 2号台 is paid after it: its payment is the last one on the till
    o = dining.open_table(shop, m, OTHER, 1)
    dining.order(shop, o, ['雪碧'])
    dining.send_to_kitchen(shop, o)
    m.choose(OTHER)
    bill = TableBill(shop)
    bill.wait()
    dining.pay_cash(shop, bill, '6')

    # new guests at 1号台: 雪碧 sent, their bill held on the table
    o = dining.open_table(shop, m, TABLE, 3)
    dining.order(shop, o, ['雪碧'])
    dining.send_to_kitchen(shop, o)

    # 功能 › 反结账 of the old bill: the table is taken, nothing is done
    r, said = reverse_from_map(shop, m, dh, expect='已有其他账单')
    shop.screenshot('反结账 refused: the table holds a bill')
    shop.check('反结账 names the table that holds a bill',
               TABLE + '已有其他账单，请先结账或换台后再反结账。' in said, repr(said))
    shop.check('no 反结账成功', not any('反结账成功' in t for t in said), repr(said))
    shop.check_eq('the bill stands, the card untouched',
                  [shop.sql("select count(*) from yy where dh = :'v1'", dh), card_balance(shop)], [[['1']], '155.00'])
    r.close()
    nav = Navigation(shop)
    if nav.showing():
        nav.tap(text='关闭', exact=True, cls='QPushButton')
        shop.ui.wait_gone(nav.cls)

    # the new guests' bill moved to 3号台
    m = TableMap(shop)
    m.choose(TABLE)
    bill = TableBill(shop)
    bill.wait()
    bill.move()
    TableMove(shop).move_to(MOVED_TO)
    said = flows.dismiss_messages(shop, expect='已成功转到新台号')
    shop.check_eq('the bill shows its new table', bill.table(), '餐台：' + MOVED_TO)
    bill.close()
    shop.check_eq('the held bill and its dish on 3号台',
                  shop.sql("select trim(g.th), trim(c.mc), trim(c.th) from gd g join cp c on c.gqsj = g.gqsj "
                           "and c.pcname = g.pcname and trim(c.qr) = '挂起'"), [[MOVED_TO, '雪碧', MOVED_TO]])

    # 反结账 again, from the map
    r, said = reverse_from_map(shop, m, dh, expect='反结账成功')
    flows.dismiss_messages(shop, until_gone=r.cls)
    shop.check('反结账 gives the card its money back',
               any('反结账成功' in t and '已经退回45元到该会员卡' in t for t in said), repr(said))
    shop.check_eq('the card after the reverse', wait_value(shop, "select je::numeric(10,2) from hyk where kh = :'v1'",
                                                          '200.00', CARD), '200.00')

    # at once back on the table: its dishes on the ordering screen, the table taken
    o = Ordering(shop)
    o.wait_ready()
    shop.ui.wait_gone(TableMap.cls)
    shop.ui.settle(1)
    shop.screenshot('back on the table after the reverse')
    check_back_on_the_table(shop, o, 'after the reverse')
    shop.check_eq('the table is taken by the cashier for the bill\'s guests',
                  shop.sql("select trim(ddzt) not in ('', '空闲'), rs from th where th = :'v1'", TABLE), [['t', '2']])
    shop.check_eq('the lines are this till\'s open order on the table',
                  shop.sql("select trim(mc), trim(qr), trim(th) from cp where trim(qr) = '未落单' order by sx"),
                  [['牛肉饭', '未落单', TABLE], ['牛肉面', '未落单', TABLE]])
    shop.check_eq('the bill is gone', shop.sql("select count(*) from yy where dh = :'v1'", dh), [['0']])
    shop.check_eq('no message is left open', Messages(shop).count(), 0)

    # the till killed there and started again: back on 1号台 with the same rows
    shop.kill_till(9)
    flows.start_and_login(shop)
    said = flows.dismiss_messages(shop, expect='还没有完成')
    shop.check('the till says it is back on 1号台', any(TABLE in t and '还没有完成' in t for t in said), repr(said))
    o = Ordering(shop)
    o.wait_ready()
    flows.wait_lines(o, 2)
    shop.ui.settle(1)
    shop.screenshot('back on the table after a restart')
    check_back_on_the_table(shop, o, 'after a restart')

    # 送厨: the dishes were sent before; the order goes under its table
    said = dining.send_to_kitchen(shop, o)
    shop.check('no dish is sent twice', not any('将直接送厨' in t for t in said), repr(said))
    m = TableMap(shop)
    shop.check('the map shows the table taken', m.looks_free(TABLE) is False)
    shop.check_eq('the held bills of the tables', shop.sql("select trim(th), zdje::numeric(10,2) from gd order by th"),
                  [[TABLE, '45.00'], [MOVED_TO, '6.00']])

    # the shift handed over and the day settled while 1号台 holds its bill
    asked = close_the_day_and_say_no(shop, m)
    shop.check_eq('交接班 names the tables and asks', asked[0],
                  '以下餐台还有未结账的单：' + TABLE + '、' + MOVED_TO + '\n确定继续交接班吗？')
    shop.check_eq('日结算 names the tables and asks', asked[1],
                  '以下餐台还有未结账的单：' + TABLE + '、' + MOVED_TO + '\n确定继续日结算吗？')
    shop.check_eq('否: nothing handed over or settled',
                  shop.sql("select (select count(*) from syqjjl), (select count(*) from yy where qjbs = 1 or jsbs = 1)"),
                  [['0', '0']])
    shop.check_eq('the bills still stand on their tables', shop.sql("select trim(th) from gd order by th"),
                  [[TABLE], [MOVED_TO]])

    # paid again, in cash: 45 due, 50 given, 5 back
    m.choose(TABLE)
    bill = TableBill(shop)
    bill.wait()
    shop.check_eq('the bill keeps its guests', bill.guests(), '人数：2人')
    shop.check_eq('the bill lists the dishes', [l[0] for l in bill.lines()], list(DISHES))
    due, change, said = dining.pay_cash(shop, bill, '50')
    shop.check_eq('due when paid again', due, TOTAL)
    shop.check_eq('the change', change, '5')
    again = shop.wait_row("select dh, trim(th), rs, zdje::numeric(10,2), trim(zfs1), sdje::numeric(10,2), "
                          "zsje::numeric(10,2) from yy where th = :'v1'", TABLE)
    shop.check_eq('the bill paid again', [r[1:] for r in again], [[TABLE, '2', '45.00', '现金', '50.00', '5.00']])
    shop.check('a new bill number', bool(again) and again[0][0] != dh, repr((dh, again)))
    shop.check_eq('the bill lines', shop.sql("select trim(mc), trim(qr) from cp where dh = :'v1' order by sx",
                                             again[0][0] if again else ''),
                  [['牛肉饭', '已落单'], ['牛肉面', '已落单']])
    shop.check_eq('the card keeps its money', card_balance(shop), '200.00')
    shop.check_eq('the table is free', shop.sql_value("select trim(ddzt) from th where th = :'v1'", TABLE), '空闲')
    m = TableMap(shop)
    m.wait()
    shop.screenshot('map after paying again')
    shop.check('the map shows the table free', m.looks_free(TABLE) is True)

    # 3号台 paid too
    m.choose(MOVED_TO)
    bill = TableBill(shop)
    bill.wait()
    shop.check_eq('3号台 lists its dish', [l[0] for l in bill.lines()], ['雪碧'])
    dining.pay_cash(shop, bill, '6')
    shop.check_eq('no held bill, no open line', shop.sql("select (select count(*) from gd), (select count(*) from cp "
                                                         "where trim(qr) <> '已落单')"), [['0', '0']])
    m = TableMap(shop)
    m.wait()

    # every table paid: the shift is handed over without a question
    m.tap('bgn')
    Navigation(shop).open('交接班')
    SettlementCentre(shop).hand_over()
    msg = Messages(shop)
    msg.answer('确认交接班', button='是')
    said = flows.dismiss_messages(shop, until_gone=SettlementCentre.cls)
    shop.check('no table is named', not any('未结账' in t for t in said), repr(said))
    Login(shop).wait()
    shop.check_eq('the shift is handed over with the three bills', shop.sql("select count(*) from yy where qjbs = 1"),
                  [['3']])
