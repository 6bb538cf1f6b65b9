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
    SHIFT_FIGURES = ('RzLabel70', 'RzLabel71', 'RzLabel72', 'RzLabel73', 'RzLabel74', 'RzLabel75')
    DAY_FIGURES = ('RzLabel51', 'RzLabel53', 'RzLabel54', 'RzLabel55', 'RzLabel56', 'RzLabel58', 'RzLabel60')

    def figures(self, names):
        return {n: (self.text(n) or '').strip() for n in names}

    # 交接班
    def shift_count(self):
        self.tap('RzButton4')          # 统计
        self.ui.settle(1)

    def shift_period(self):
        return self.text('RzLabel76')

    def hand_over(self):
        self.tap('RzButton1')          # 交接班并登出

    # 日结
    def open_day_end(self):
        self.tap('bt5')
        self.tap('bta15')
        self.ui.control(self.cls, 'RzButton3')

    def day_count(self):
        self.tap('RzButton3')          # 统计
        self.ui.settle(1)

    def day_period(self):
        return self.text('RzLabel98')

    def close_out(self):
        self.tap('RzButton2')          # 日结并退出系统
