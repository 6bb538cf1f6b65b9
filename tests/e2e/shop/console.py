"""The supermarket back office as a manager reaches it from the till: the
panel of tiles (超市后台, or F9 on the supermarket screen), the console's
交接日结 pages and its 营业统计 pages."""
from . import flows
import time

from .core import PATIENCE, ScenarioError
from .screens import Login, Messages, Navigation, Screen


def open_from_till(shop, o, tile='交接班'):
    """功能 > 超市后台 > `tile` from the ordering screen `o`, as a manager
    reaches the console: the console on that page."""
    o.functions()
    Navigation(shop).open('超市后台')
    return ConsoleTiles(shop).open(tile)


class ConsoleTiles(Screen):
    """The panel of tiles that leads into the console's pages."""
    cls = 'TGnIndex'

    def open(self, caption):
        self.wait()
        self.tap(text=caption, exact=True, cls='QPushButton')
        console = Console(self.shop)
        console.wait()
        self.ui.settle(1)
        return console


class Console(Screen):
    """超市后台 (the console): 交接班 and 日结 of the top page 交接日结."""
    cls = 'Tszzx'
    SHIFT_FIGURES = ('shiftCashiers', 'shiftCash', 'shiftSales', 'shiftRecharge', 'shiftRechargeBonus', 'shiftCashBook')
    DAY_FIGURES = ('daySales', 'dayRecharge', 'dayRechargeBonus', 'dayMemberCardPaid', 'dayRefunds', 'dayCashBook', 'dayCashDrawer')

    def figures(self, names):
        return {n: (self.text(n) or '').strip() for n in names}

    # 交接班
    def shift_count(self):
        self.tap('shiftCountButton')  # 统计
        self.ui.settle(1)

    def shift_period(self):
        return self.text('shiftPeriod')

    def hand_over(self):
        self.tap('handOverButton')  # 交接班并登出

    # 日结
    def open_day_end(self):
        self.tap('bt5')
        self.tap('bta15')
        self.ui.control(self.cls, 'dayCountButton')

    def day_count(self):
        self.tap('dayCountButton')  # 统计
        self.ui.settle(1)

    def day_period(self):
        return self.text('dayPeriod')

    # 营业统计: 销售明细 first, then the other pages by their buttons
    STATISTICS_PAGES = {'销售明细': 'bta25', '销售汇总': 'bta26', '营业统计': 'bta27', '进货退货盘点报损': 'bta28',
                        '会员明细': 'bta29', '交接班明细': 'bta30'}

    def open_statistics(self):
        self.tap('bt6')
        self.ui.control(self.cls, 'statisticsCountButton')

    def statistics_count(self):
        self.tap('statisticsCountButton')  # 统计
        self.ui.settle(1)

    def statistics_page(self, caption):
        self.tap(self.STATISTICS_PAGES[caption])
        self.ui.settle(1)

    def statistics_tab(self, caption):
        """Taps the tab `caption` of the shown statistics page (进货明细,
        进货汇总, 盘点明细 ...)."""
        end = time.time() + PATIENCE
        while True:
            w = self.ui.find_window(self.cls)
            for c in (w or {'controls': []})['controls']:
                for t in c.get('tabs', []):
                    if t['text'] == caption and c['shown'][2] > 0:
                        self.ui.click_rect(t['rect'])
                        self.ui.settle(1)
                        return
            if time.time() > end:
                raise ScenarioError('no tab "%s" on %s' % (caption, self.cls))
            time.sleep(0.15)

    def grid_rows(self, grid):
        return self.ui.rows(self.cls, grid)

    def grid_rows_on_screen(self, grid):
        """The rows of a grid by column, None where a cell is not wholly on the screen."""
        return self.ui.rows_on_screen(self.cls, grid)

    # 系统设置 > 数据备份及恢复 > 数据上传
    def open_sync_window(self):
        self.tap('bt7')
        self.tap('bta23')
        self.tap('syncWindowButton')

    def close_out(self):
        self.tap('closeOutButton')  # 日结并退出系统


def hand_over(shop, o, cashier, sales, bills):
    """功能 > 超市后台 > 交接班 from the ordering screen `o`: counted (the
    count finds the shift's business) and handed over; the figures on the
    page and the shift report printed (two copies) show `sales` in cash over
    `bills` bills; the console closed for the next cashier's login. Returns
    the printed text."""
    console = open_from_till(shop, o)
    shop.screenshot('console shift page')
    console.shift_count()
    said = flows.dismiss_messages(shop)
    shop.check('the count finds the shift\'s business', not any('没有发生任何营业信息' in t for t in said), repr(said))
    shop.screenshot('shift counted')
    figures = console.figures(Console.SHIFT_FIGURES)
    shop.check_eq('shift: cashier, drawer, sales, recharges, income',
                  [figures[n] for n in ('shiftCashiers', 'shiftCash', 'shiftSales', 'shiftRecharge', 'shiftCashBook')],
                  [cashier, sales, sales, '0', '0'])
    return print_and_log_out(shop, console.hand_over, '确认交接班', '交班报表',
                             ['收银员：' + cashier, '营业额：%s元' % sales, '账单数：%d张' % bills, '现金：%s元' % sales])


def print_and_log_out(shop, press, question, title, parts):
    """`press` (交接班并登出 or 日结并退出系统 of the console) and 是 to
    `question`: the report `title` printed twice, showing each of `parts`,
    the console closed and the login shown. Returns the printed text."""
    before = flows.printer_sizes(shop)
    press()
    Messages(shop).answer(question, button='是')
    Login(shop).wait(timeout=PATIENCE)
    shop.check('the console closed for the next login', not Console(shop).showing())
    report = flows.printed_since(shop, before)
    shop.check_eq('two copies of the report ' + title, report.count(title), 2)
    for part in parts:
        shop.check('the report %s shows %s' % (title, part), part in report, repr(report[-900:]))
    return report
