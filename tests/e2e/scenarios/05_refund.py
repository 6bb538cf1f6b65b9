"""Refund and reverse checkout: two cash bills; one line of the first given
back (退单), the second bill reopened (反结账) and its lines back on the
screen, then paid again. The shift handed over and the day closed out: no
product has a cost price, so the close-out's 总利润 is its 营业额, the
refunded line's share taken off with it."""
from shop import flows
from shop.console import open_from_till, print_and_log_out
from shop.screens import Login, Navigation, Refund


def run(shop):
    o = flows.open_fast_food(shop)
    first = flows.cash_sale(shop, o, ['牛肉饭', '雪碧'], '26')
    second = flows.cash_sale(shop, o, ['饺子'], '20')
    shop.check('two bills', first and second and first != second, repr((first, second)))

    # 退单: 雪碧 (6) of the first bill, in cash
    o.functions()
    Navigation(shop).open('退单')
    r = Refund(shop)
    r.wait()
    r.choose_bill(first)
    r.tick('雪碧')
    shop.check_eq('refund total', shop.ui.wait_text(r.cls, 'refundTotal', '6'), '6')
    shop.screenshot('refund chosen')
    r.confirm()
    said = flows.dismiss_messages(shop, until_gone=r.cls)
    bill = shop.sql("select zdje::numeric(10,2), ssje::numeric(10,2) from yy where dh = :'v1'", first)
    shop.check('the refund is confirmed', any('退单成功' in t for t in said), repr(said))
    refund = shop.sql("select dh, tkfs, tce::numeric(10,2) from tczd")
    shop.check_eq('the refund record', refund, [[first, '现金', '6.00']])
    lines = shop.sql("select mc, sl::numeric(10,2) from cp where dh = :'v1' order by sx", first)
    shop.check_eq('the bill keeps 牛肉饭, 雪碧 given back', lines, [['牛肉饭', '1.00'], ['雪碧', '0.00']])
    shop.check_eq('bill after refunding 6', bill, [['20.00', '20.00']])

    # 反结账 of the second bill: its line comes back open
    if shop.ui.find_window(r.cls):
        r.close()
    o.functions()
    Navigation(shop).open('反结账')
    r.wait()
    r.choose_bill(second)
    r.reverse()
    flows.dismiss_messages(shop, until_gone=r.cls)
    shop.ui.settle(1)
    shop.check_eq_soon('the second bill is gone', lambda: shop.sql("select count(*) from yy where dh = :'v1'", second),
                       [['0']])
    shop.check_eq_soon('its line is open again', lambda: [l[1:] for l in o.lines()], [('饺子', '1', '20')])

    # paid again: one bill for it, the first bill untouched
    again = flows.cash_sale(shop, o, [], '20')
    shop.check('paid again under a new number', again not in (None, first, second), repr(again))
    shop.check_eq('bills now', shop.sql("select zdje::numeric(10,2), ssje::numeric(10,2) from yy order by dh"),
                  [['20.00', '20.00'], ['20.00', '20.00']])
    shop.check_eq('each bill\'s profit is its sale, 雪碧\'s share gone with it',
                  shop.sql("select zdje::numeric(10,2), lirun::numeric(10,2) from yy order by dh"),
                  [['20.00', '20.00'], ['20.00', '20.00']])

    # the shift handed over, then the day closed out
    console = open_from_till(shop, o)
    console.shift_count()
    flows.dismiss_messages(shop)
    print_and_log_out(shop, console.hand_over, '确认交接班', '交班报表', ['营业额：40元'])
    Login(shop).login()
    o.wait_ready()
    console = open_from_till(shop, o)
    console.open_day_end()
    console.day_count()
    flows.dismiss_messages(shop)
    shop.screenshot('day counted after a refund')
    print_and_log_out(shop, console.close_out, '确认日结', '日结报表', ['营业额：40元', '总利润：40元'])
    shop.check_eq('the close-out row: no more profit than sales',
                  shop.sql("select yye::numeric(10,2), zlr::numeric(10,2) from jsgz"), [['40.00', '40.00']])
