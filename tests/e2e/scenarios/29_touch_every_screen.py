"""Every screen by touch alone: every entry of 功能导航, every page and window
button of 设置中心 and every page, tile and window button of the console
超市后台, each tapped and what it brings closed again by its own touch
button, once before and once after the console has been shown (the console
docks windows that the menu and the settings centre show too: 修改用户密码,
the device settings, the purchase and stocktake windows). After every tap
the screen is read: a grey layer always has a window on it, and the tour
comes back to where it started. No key is typed on the tour (the login
before it is the shop's setup)."""
from shop import flows
from shop.console import ConsoleTiles
from shop.screens import Navigation
from shop.tour import ConsoleTour, Settings, Tour

# 功能导航: each entry and the window it brings (None: none; the menu stays or closes).
MENU = (('交接班', 'Tyybb2'), ('每日结算', 'Tyybb2'), ('销售排行', 'Tyybb2'), ('营业分析中心', 'Tyyfx'),
        ('高级运营协助', 'Tyyfx2'), ('账单查询', 'Tzdcx'), ('沽清停售', 'Tgq'), ('日常收支', 'Trcsz'),
        ('数据管理', 'Tsjgl'), ('系统设置', 'Tszxt2'), ('修改密码', 'Tszpassword'), ('退单', 'Ttc'),
        ('反结账', 'Ttc'), ('开钱箱', None), ('会员管理', 'Tszz'), ('外卖顾客管理', 'Tszdhyh'),
        ('帮助中心', 'THelpCenter'), ('设置中心', 'Tszz'), ('超市后台', 'TGnIndex'), ('商品库存管理', 'Tszjxc'),
        ('商品进货', 'Tkrk'), ('商品盘点', 'TksPds'), ('关闭', None), ('重新登录', 'Tdl'), ('退出系统', 'TMsgBox2'))
# 最小化 is left out: it takes the whole program off a screen that has no
# task bar to bring it back.

SETTINGS_WINDOWS = {'fullReductionButton': 'Tszmj', 'memberRechargeButton': 'Tszhykcz',
                    'memberPointsButton': 'Tszjfdh', 'bonusRulesButton': 'Thykczgz', 'passwordButton': 'Tszpassword',
                    'systemSettingsButton': 'Tszxt2', 'tillNamesButton': 'Tszpcn', 'tillDevicesButton': 'Tszqt',
                    'printStationsButton': 'Tszcpw', 'advancedPrintingButton': 'QMessageBox'}
CONSOLE_WINDOWS = {'productBatchEditButton': 'Tszzcp2', 'tablesButton': 'Tszth', 'syncWindowButton': 'TDataUp'}
# the console's tiles: those that open the console on a page, and the others
CONSOLE_TILES = ('商品编辑', '商品进货', '系统参数', '商品退货', '商品报损', '交接班', '营业报表', '商品盘点', '会员管理')
OTHER_TILES = (('沽清停售', 'Tgq'), ('开钱箱', None), ('退出系统', 'QMessageBox'), ('返回收银', None))


def menu_tour(shop, tour, o, phase):
    nav = Navigation(shop)
    for caption, window in MENU:
        def tap(caption=caption):
            o.functions()
            nav.open(caption)
        came = tour.step('%s: 功能 › %s' % (phase, caption), tap, home=('Tqt',))
        if window:
            shop.check('%s: 功能 › %s shows %s' % (phase, caption, window), window in came, repr(came))


def settings_tour(shop, tour, o, phase):
    s = Settings(shop)
    here = ('Tqt', 'Tszz')

    def enter():
        o.functions()
        Navigation(shop).open('设置中心')
        s.wait()
    tour.step('%s: 功能 › 设置中心' % phase, enter, home=('Tqt',), keep=('Tszz',))
    for main, subs in Settings.PAGES:
        tour.step('%s: 设置中心 › %s' % (phase, s.caption(main)), lambda main=main: s.tap(main), home=here)
        for sub in subs:
            tour.step('%s: 设置中心 › %s' % (phase, s.caption(sub)), lambda sub=sub: s.tap(sub), home=here)
    for main, sub, button in Settings.DIALOGS:
        s.tap(main)
        s.tap(sub)
        shop.ui.settle(1)
        label = '%s: 设置中心 › %s › %s' % (phase, s.caption(sub), s.caption(button))
        came = tour.step(label, lambda button=button: s.tap(button), home=here)
        shop.check('%s shows %s' % (label, SETTINGS_WINDOWS[button]), SETTINGS_WINDOWS[button] in came, repr(came))
    tour.step('%s: 设置中心 › 退出' % phase, lambda: s.tap('closeButton'), home=('Tqt',))


def console_tour(shop, tour, o):
    c = ConsoleTour(shop)
    here = ('Tqt', 'Tszzx')

    def enter():
        o.functions()
        Navigation(shop).open('超市后台')
        ConsoleTiles(shop).open('交接班')
    tour.step('功能 › 超市后台 › 交接班', enter, home=('Tqt',), keep=('Tszzx',))
    for main, subs in ConsoleTour.PAGES:
        caption = shop.ui.control(c.cls, main).get('text', main)
        tour.step('超市后台 › %s' % caption, lambda main=main: c.tap(main), home=here)
        for sub in subs:
            caption = shop.ui.control(c.cls, sub).get('text', sub)
            tour.step('超市后台 › %s' % caption, lambda sub=sub: c.tap(sub), home=here)
    for main, sub, button in ConsoleTour.DIALOGS:
        c.tap(main)
        c.tap(sub)
        shop.ui.settle(1)
        label = '超市后台 › %s' % shop.ui.control(c.cls, button).get('text', button)
        came = tour.step(label, lambda button=button: c.tap(button), home=here)
        shop.check('%s shows %s' % (label, CONSOLE_WINDOWS[button]), CONSOLE_WINDOWS[button] in came, repr(came))
    came = tour.step('超市后台 › 退出系统', lambda: c.tap('bt8'), home=here)
    shop.check('超市后台 › 退出系统 asks first', 'QMessageBox' in came, repr(came))
    tour.step('超市后台 › 返回收银', lambda: c.tap('bt9'), home=('Tqt',))

    # the panel of tiles: each tile, and back by touch
    tiles = ConsoleTiles(shop)

    def tile(caption):
        def tap():
            o.functions()
            Navigation(shop).open('超市后台')
            tiles.wait()
            tiles.tap(text=caption, exact=True, cls='QPushButton')
        return tour.step('功能 › 超市后台 › %s' % caption, tap, home=('Tqt',))

    for caption in CONSOLE_TILES:
        came = tile(caption)
        shop.check('功能 › 超市后台 › %s shows the console' % caption, 'Tszzx' in came, repr(came))
    for caption, window in OTHER_TILES:
        came = tile(caption)
        if window:
            shop.check('功能 › 超市后台 › %s shows %s' % (caption, window), window in came, repr(came))
        if caption == '退出系统':
            shop.check('功能 › 超市后台 › 退出系统 leaves the console alone', 'Tszzx' not in came, repr(came))


def run(shop):
    o = flows.open_fast_food(shop)
    tour = Tour(shop, shop.passwords.get('0000', '168'))

    # before the console has been shown
    menu_tour(shop, tour, o, 'before the console')
    settings_tour(shop, tour, o, 'before the console')

    # the console, as every hand-over shows it
    console_tour(shop, tour, o)

    # after: the windows the console docks are shown by the menu and the
    # settings centre again
    menu_tour(shop, tour, o, 'after the console')
    settings_tour(shop, tour, o, 'after the console')

    o.wait_ready()
    shop.screenshot('the till after the tour')
    shop.say('(tour: %d steps; windows seen: %s)' % (tour.steps, ', '.join(sorted(tour.seen))))
