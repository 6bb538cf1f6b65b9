"""The supermarket back office as a manager reaches it from the till: the
panel of tiles (超市后台, or F9 on the supermarket screen) and the console's
交接日结 pages."""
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

    def close_out(self):
        self.tap('closeOutButton')  # 日结并退出系统
