"""The supermarket back office as a manager reaches it from the till: the
panel of tiles (超市后台, or F9 on the supermarket screen), the console's
交接日结 pages and its 营业统计 pages."""
from .screens import Screen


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

    def grid_rows(self, grid):
        return self.ui.rows(self.cls, grid)

    # 系统设置 > 数据备份及恢复 > 数据上传
    def open_sync_window(self):
        self.tap('bt7')
        self.tap('bta23')
        self.tap('syncWindowButton')

    def close_out(self):
        self.tap('closeOutButton')  # 日结并退出系统
