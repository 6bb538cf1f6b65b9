"""Shift handover and the day's close-out from the supermarket console: a
cash sale, the console reached from the till as a manager reaches it
(功能导航 > 超市后台), the shift counted and handed over (the report printed,
the user logged out), a second sale after logging in again, then the day
counted and closed out; the shift and day rows and the printed reports.
Before the close-out the day's figures on the 营业统计 pages: 统计 on the
bills page lists the bills, and the ranking is built when its page is shown.
Last,
in 超市模式, F9 on the supermarket screen leads into the same console."""
from shop import flows
from shop.console import Console, ConsoleTiles, hand_over, open_from_till, print_and_log_out
from shop.core import PATIENCE
from shop.screens import Login, Supermarket


def statistics(shop, console):
    """营业统计 of today: the two bills and their total at 统计 on the bills
    page; the ranking of this till built only when its page is shown."""
    console.open_statistics()
    shop.sql("delete from xspxlj")
    console.statistics_count()
    flows.dismiss_messages(shop)
    shop.check_eq('the total of the day\'s bills', console.text('salesTotalLabel'), '销售总金额：26元')
    bills = console.grid_rows('billGrid')
    shop.check_eq('both bills listed with their amounts', sorted(r[2] for r in bills), ['20', '6'])
    shop.screenshot('statistics bills')
    shop.check_eq('no ranking built while its page is not shown', shop.sql("select count(*) from xspxlj"), [['0']])
    console.statistics_page('销售汇总')
    shop.check_eq('the ranking page: most sold first', [r[:3] for r in console.grid_rows('rankingGrid')],
                  [['牛肉饭', '1', '20'], ['雪碧', '1', '6']])
    shop.screenshot('statistics ranking')
    console.statistics_page('营业统计')
    shop.check_eq('the chart rows built when the chart page is shown',
                  shop.sql("select mc2 from tchart1 order by id"), [['销售金额[26]'], ['现金结账[26]'], ['利润金额[26]']])
    shop.screenshot('statistics chart')
    console.statistics_page('交接班明细')
    shop.check_eq('the two shifts listed', len(console.grid_rows('shiftGrid')), 2)


def run(shop):
    o = flows.open_fast_food(shop)
    first = flows.cash_sale(shop, o, ['牛肉饭'], '20')
    shop.check('a cash bill of 20', first is not None, repr(first))

    # the first shift
    hand_over(shop, o, '管理员', '20', 1)
    shop.check_eq('the first shift row', shop.sql("select zsy, zyye::numeric(10,2), zxj::numeric(10,2), qr from syqjjl"),
                  [['管理员', '20.00', '20.00', '已打印']])
    shop.check_eq('its bill is handed over', shop.sql("select qjbs from yy where dh = :'v1'", first), [['1']])

    # the next shift: logged in again, a second sale, handed over
    Login(shop).login()
    o.wait_ready()
    second = flows.cash_sale(shop, o, ['雪碧'], '6')
    shop.check('a second cash bill', second not in (None, first), repr(second))
    shop.check_eq('the new bill is not handed over yet', shop.sql("select qjbs from yy where dh = :'v1'", second),
                  [['0']])
    hand_over(shop, o, '管理员', '6', 1)
    shop.check_eq('the shift rows', shop.sql("select zyye::numeric(10,2), qr from syqjjl order by qjsj1"),
                  [['20.00', '已打印'], ['6.00', '已打印']])
    shop.check_eq('every bill handed over', shop.sql("select count(*) from yy where qjbs <> 1"), [['0']])

    # the day: counted and closed out with its report printed
    Login(shop).login()
    o.wait_ready()
    console = open_from_till(shop, o)
    statistics(shop, console)
    console.open_day_end()
    console.day_count()
    flows.dismiss_messages(shop)
    shop.screenshot('day counted')
    figures = console.figures(Console.DAY_FIGURES)
    shop.check_eq('day: sales, recharges, refunds, income, drawer',
                  [figures[n] for n in ('daySales', 'dayRecharge', 'dayRefunds', 'dayCashBook', 'dayCashDrawer')],
                  ['26', '0', '0', '0', '26'])
    print_and_log_out(shop, console.close_out, '确认日结', '日结报表', ['营业额：26元', '账单数：2张', '现金：26元', '退餐额：0元'])
    days = shop.sql("select yye::numeric(10,2), zfs1, zfm1::numeric(10,2), qr from jsgz")
    shop.check_eq('the close-out row', days, [['26.00', '现金', '26.00', '已打印']])

    # the supermarket screen: F9 leads a manager into the same console
    Login(shop).tap('cancelKey')              # 取消 at the login ends the program
    shop.wait_till_exit()
    shop.sql("update setall set yyms = '超市模式' where id = '1'")
    flows.start_and_login(shop)
    cs = Supermarket(shop)
    cs.wait(timeout=PATIENCE)
    shop.ui.settle(1)
    shop.ui.key('F9')
    tiles = ConsoleTiles(shop)
    tiles.wait()
    shop.check_eq('F9 opens one panel of tiles', shop.ui.count_windows(tiles.cls), 1)
    shop.screenshot('F9 tiles')
    console = tiles.open('交接班')
    shop.check('F9 leads to the console\'s shift page', console.showing(), '')
    shop.ui.control(console.cls, 'shiftCountButton')
    shop.screenshot('console from F9')
