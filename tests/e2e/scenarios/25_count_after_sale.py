"""A sale, and at once the shift's 统计 and hand-over from the console: the
count finds the sale just made (never "没有发生任何营业信息"), the figures
and the printed report show its amount, and the hand-over marks it. The next
shift, a sale and its hand-over right after logging in again, counts that
sale alone: each bill lies in exactly one handed-over shift. The day's 统计
at once after it counts both bills, all handed over."""
from shop import flows
from shop.console import Console, hand_over, open_from_till
from shop.screens import Login


def run(shop):
    o = flows.open_fast_food(shop)
    first = flows.cash_sale(shop, o, ['牛肉饭'], '20')
    shop.check('a cash bill of 20', first is not None, repr(first))
    hand_over(shop, o, '管理员', '20', 1)
    shop.check_eq('the shift row: its bill and amount, printed',
                  shop.sql("select zzds, zyye::numeric(10,2), qr from syqjjl"), [['1', '20.00', '已打印']])
    shop.check_eq('the sale is handed over', shop.sql("select qjbs from yy where dh = :'v1'", first), [['1']])

    # the next shift: a sale at once after logging in, handed over at once
    Login(shop).login()
    o.wait_ready()
    second = flows.cash_sale(shop, o, ['雪碧'], '6')
    shop.check('a second cash bill', second not in (None, first), repr(second))
    hand_over(shop, o, '管理员', '6', 1)
    shop.check_eq('two shifts, each with its own bill',
                  shop.sql("select zzds, zyye::numeric(10,2), qr from syqjjl order by qjsj1"),
                  [['1', '20.00', '已打印'], ['1', '6.00', '已打印']])
    shop.check_eq('each bill lies in exactly one handed-over shift',
                  shop.sql("select dh, qjbs, (select count(*) from syqjjl j where j.qr = '已打印' "
                           "and y.jzsj >= j.qjsj1 and y.jzsj < j.qjsj2) from yy y order by dh"),
                  [[first, '1', '1'], [second, '1', '1']])

    # the day counted at once: both bills, none waiting for a hand-over
    Login(shop).login()
    o.wait_ready()
    console = open_from_till(shop, o)
    console.open_day_end()
    console.day_count()
    said = flows.dismiss_messages(shop)
    shop.check('the day\'s count is not refused', not any('未进行交班' in t for t in said), repr(said))
    shop.screenshot('day counted')
    figures = console.figures(Console.DAY_FIGURES)
    shop.check_eq('day: sales and drawer', [figures['daySales'], figures['dayCashDrawer']], ['26', '26'])
    shop.check_eq('the day row counts both bills', shop.sql("select zds, yye::numeric(10,2) from jsgz"), [['2', '26.00']])
