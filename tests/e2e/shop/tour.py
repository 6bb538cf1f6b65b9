"""A tour of the till's menus by touch alone: every entry of 功能导航, the
settings centre (设置中心) and the console (超市后台) tapped, every window it
brings closed again by its own touch button, and after every tap the screen
checked: a grey layer always has a window on it.

The screens the tour stands on are those of screens.py and console.py; this
module holds what the tour does with any window: find what came up, read
whether a layer stands bare, close a window by touch."""
import json
import time

from .console import ConsoleTiles
from .core import ScenarioError
from .screens import LAYERS, MSG_BOXES, Login, Navigation, Screen

# Buttons that leave a window without doing anything, by object name and by
# caption, in the order they are tried. A message is answered with its most
# harmless button.
CLOSE_NAMES = ('closeButton', 'exitButton', 'cancelButton', 'closeImage', 'closePicture', 'titleCloseButton',
               'backButton', 'closeIcon', 'bt9')
CLOSE_TEXTS = ('✕', '×', '关闭', '退出', '返回', '取消', '返回收银', '关 闭', '退 出')
MESSAGE_ANSWERS = ('暂不退出', '否', '取消', '放弃', '返回', '好的', '知道了', '确定', 'OK')

# How long a screen may take to come to rest after a tap before a bare layer
# counts: a layer and its window come up in one step of the program, so a
# bare layer that stays this long is one no tap will clear.
BARE_PATIENCE = 6


def bare_layer(listing):
    """What is wrong on the screen as the probe lists it: the program runs a
    modal window that is not on the screen (nothing can be tapped then), or
    a grey layer is up while no window runs on it. None when all is well."""
    windows = listing['windows']
    layers = [w['class'] for w in windows if w['class'] in LAYERS]
    shown = [w['class'] for w in windows if w['class'] not in LAYERS]
    modal = listing.get('modal')
    if modal and modal not in shown:
        return 'the program waits for %s, which is not on the screen (layers %s, showing %s)' % (modal, layers, shown)
    if layers and not modal:
        return 'grey layer %s up with no window on it (showing %s)' % (layers, shown)
    return None


class Tour:
    """The tour's bookkeeping: the screen checked after each step, windows
    closed by touch, what was seen."""

    def __init__(self, shop, password):
        self.shop = shop
        self.ui = shop.ui
        self.password = password      # the logged-in user's, for 重新登录 by touch
        self.seen = {}                # window class -> the steps that brought it
        self.steps = 0

    # ------------------------------------------------------------ the screen
    def screen_ok(self, label):
        """Checks that no grey layer stands bare (waiting out a screen that is
        still coming up); returns the listing. A bare layer fails the step
        and is left with Esc (the one way out there is; a touch till has
        none) so the tour can go on."""
        end = time.time() + BARE_PATIENCE
        while True:
            lst = self.ui.listing()
            wrong = bare_layer(lst)
            if not wrong:
                return lst
            if time.time() > end:
                break
            time.sleep(0.2)
        self.shop.check('%s: no grey layer without a window, no window off the screen' % label, False, wrong)
        self.shop.dump_listing('bare-layer-%d' % self.steps)
        for _ in range(3):
            self.ui.key('Escape')
            time.sleep(0.5)
            if not bare_layer(self.ui.listing()):
                break
        return self.ui.listing()

    def top(self, lst, home):
        """The window that came up over `home` (the modal one first), or None."""
        modal = lst.get('modal')
        others = [w for w in lst['windows'] if w['class'] not in LAYERS and w['class'] not in home]
        for w in others:
            if w['class'] == modal:
                return w
        return others[-1] if others else None

    # ------------------------------------------------------------ closing
    def close_by_touch(self, w, label):
        """Closes window `w` with its own touch control: a message with its
        most harmless answer, the login by logging in again, any other
        window by its close, exit or cancel button. False when it has none
        that works."""
        cls = w['class']
        if cls == Login.cls:
            Login(self.shop).login_by_touch('0000', self.password)
            return self._went(cls, None)
        if cls in MSG_BOXES:
            buttons = [c for c in w['controls'] if c['class'] == 'QPushButton' and c['shown'][2] > 0 and c['enabled']]
            buttons.sort(key=lambda c: next((i for i, t in enumerate(MESSAGE_ANSWERS)
                                             if t == c.get('text', '').replace('&', '').split('(')[0].strip()), 99))
            for c in buttons:
                before = self._shows(cls)
                self.ui.click_rect(c['shown'])
                if self._went(cls, before):
                    return True
            return False
        for c in self._close_controls(w):
            before = self._shows(cls)
            self.ui.click_rect(c['shown'])
            if self._went(cls, before):
                return True
            w = self.ui.find_window(cls) or w
        return False

    def _close_controls(self, w):
        shown = [c for c in w['controls'] if c['shown'][2] > 0 and c['shown'][3] > 0 and c['enabled']
                 and c['class'] in ('QPushButton', 'QToolButton', 'QLabel')]
        out = []
        for name in CLOSE_NAMES:  # a close picture may be a label that takes taps
            out += [c for c in shown if c['name'] == name]
        for text in CLOSE_TEXTS:
            out += [c for c in shown if c['class'] != 'QLabel' and c.get('text', '').replace('&', '').strip() == text
                    and c not in out]
        return out

    def _shows(self, cls):
        return self.ui.listing().get('shows', {}).get(cls, 0)

    def _went(self, cls, shows_before, timeout=20):
        """The window went away (or went and came again: the program's count
        of its showings rose). A control that does not close the window is
        given `timeout` before the next one is tried."""
        end = time.time() + timeout
        while time.time() < end:
            lst = self.ui.listing()
            if not any(x['class'] == cls for x in lst['windows']):
                return True
            if shows_before is not None and lst.get('shows', {}).get(cls, 0) != shows_before:
                return True
            time.sleep(0.15)
        return False

    def _signature(self):
        return json.dumps(self.ui.windows(), sort_keys=True)

    def _changed_since(self, before, timeout=5):
        """Waits for the screen to answer the tap (it changed), then for it
        to come to rest. A tap that changes nothing (the page shown already)
        is waited for no longer than `timeout`."""
        end = time.time() + timeout
        while time.time() < end and self._signature() == before:
            time.sleep(0.15)
        self.ui.settle(2)

    # ------------------------------------------------------------ a step
    def step(self, label, tap, home, keep=()):
        """`tap`, then every window it brought up is checked and closed by
        touch until the screen is back on `home` (the windows the tour stands
        on); windows in `keep` are the tour's next ground and stay. Returns
        the classes that came up, in order."""
        self.steps += 1
        self.shop.say('(tour: %s)' % label)
        before = self._signature()
        tap()
        self._changed_since(before)
        came = []
        for _ in range(12):
            lst = self.screen_ok(label)
            w = self.top(lst, tuple(home) + tuple(keep))
            if w is None:
                break
            cls = w['class']
            if cls not in came:
                came.append(cls)
                self.seen.setdefault(cls, []).append(label)
                self.shop.screenshot('%s - %s' % (label, cls))
            if not self.close_by_touch(w, label):
                self.shop.check('%s: %s can be left by touch' % (label, cls), False,
                                '(its controls: %s)' % [(c['name'], c.get('text', '')) for c in w['controls']
                                                         if c['class'] == 'QPushButton'][:40])
                self.shop.dump_listing('no-way-back-%d' % self.steps)
                self.ui.key('Escape')  # to go on with the tour after the failure
                if self.ui.find_window(cls):
                    raise ScenarioError('%s: %s could not be left at all' % (label, cls))
        else:
            raise ScenarioError('%s: windows kept coming up' % label)
        lst = self.screen_ok(label + ' (closed)')
        left = [w['class'] for w in lst['windows'] if w['class'] in LAYERS]
        wanted_layers = [h for h in home if h in LAYERS]
        self.shop.check('%s: back where it started' % label,
                        not [x for x in left if x not in wanted_layers] and
                        all(any(w['class'] == h for w in lst['windows']) for h in home if h not in LAYERS),
                        '(showing %s)' % [w['class'] for w in lst['windows']])
        return came


class Settings(Screen):
    """设置中心 (Tszz) as the tour goes through it: each main button, the
    sub-buttons of its page, and the buttons of the pages that open a
    window of their own."""
    cls = 'Tszz'
    PAGES = (('bdl1', ('bta1', 'bta2', 'bta14', 'bta3', 'bta4')),
             ('bdl2', ('bta5', 'bta6', 'bta7')),
             ('bdl3', ('bta8', 'bta23')),
             ('bdl4', ('bta9', 'bta16', 'bta17', 'bta18', 'bta19', 'bta24')),
             ('bdl5', ('bta10', 'bta21', 'bta22')),
             ('bdl6', ('bta11', 'bta12', 'bta15', 'bta13', 'bta20')))
    # (main, sub, button): the page buttons that open a window or a message
    DIALOGS = (('bdl2', 'bta7', 'fullReductionButton'),
               ('bdl3', 'bta8', 'memberRechargeButton'),
               ('bdl3', 'bta8', 'memberPointsButton'),
               ('bdl3', 'bta23', 'bonusRulesButton'),
               ('bdl4', 'bta17', 'passwordButton'),
               ('bdl5', 'bta21', 'systemSettingsButton'),
               ('bdl5', 'bta21', 'tillNamesButton'),
               ('bdl6', 'bta11', 'tillDevicesButton'),
               ('bdl6', 'bta12', 'printStationsButton'),
               ('bdl6', 'bta12', 'advancedPrintingButton'))

    def caption(self, name):
        c = self.ui.control(self.cls, name, enabled=False)
        return c.get('text', name)


class ConsoleTour(Screen):
    """超市后台 (Tszzx) as the tour goes through it."""
    cls = 'Tszzx'
    PAGES = (('bt1', ('bta1', 'bta2', 'bta3', 'bta24', 'bta4', 'bta5', 'bta6', 'bta7')),
             ('bt2', ()),
             ('bt3', ('bta8', 'bta9', 'bta10', 'bta11', 'bta12', 'bta13')),
             ('bt4', ()),
             ('bt5', ('bta14', 'bta15', 'bta16')),
             ('bt6', ('bta25', 'bta26', 'bta27', 'bta28', 'bta29', 'bta30', 'bta31')),
             ('bt7', ('bta17', 'bta18', 'bta19', 'bta20', 'bta21', 'bta22', 'bta23')))
    DIALOGS = (('bt1', 'bta1', 'productBatchEditButton'),
               ('bt7', 'bta23', 'tablesButton'),
               ('bt7', 'bta23', 'syncWindowButton'))


# ---------------------------------------------------------------- the whole tour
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
