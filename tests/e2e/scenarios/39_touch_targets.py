"""A manager at a till without a keyboard, whose fingers must find every
target: the input-method chooser offers 智能拼音 first, every engine named in
Chinese, its rows and 确定 of the touch size; the candidate words of the
pinyin are as tall as the touch size. In 设置中心 the user editor's own ✕,
pressed in its page, gives the page back (商品管理, nothing grey), and the
page chosen again shows the editor; 导出数据's file dialog has answer
buttons as big as every box's, and 收银周边设备设置's ✕ takes a finger. On
the ordering screen a line's × is as wide as the touch size and as tall as
its row, and deletes the line."""
from shop import flows
from shop.core import PATIENCE
from shop.screens import LAYERS, BackOffice, Login, Messages, Ordering
from shop.touchkeys import Candidates, TouchKeyboard

TOUCH = 49                     # the touch size: the least side of a target
BOX_W, BOX_H = 177, 49         # every box's answer buttons
PASSWORD = 'k7m2'


def size_ok(rect, w=TOUCH, h=TOUCH):
    return rect[2] >= w and rect[3] >= h


def no_layer_left(shop):
    return not any(w['class'] in LAYERS for w in shop.ui.windows())


def choose_pinyin(shop):
    """选择中文输入法 asks at the first box that takes Chinese: its list
    offers 智能拼音 first and names every engine in Chinese; the list, its
    open rows and 确定 are of the touch size; 智能拼音 is tapped."""
    w = shop.ui.wait_window('Timechoose', timeout=PATIENCE)
    box = shop.ui.control('Timechoose', 'methodBox')
    items = box.get('items', [])
    shop.screenshot('input method chooser')
    shop.check_eq('the chooser offers 智能拼音 first', items[:1], ['智能拼音'])
    shop.check('every engine is named in Chinese', items and all(any('\u4e00' <= ch <= '\u9fff' for ch in i) for i in items),
               repr(items))
    shop.check('the list is of the touch size', size_ok(box['shown'], 200, TOUCH), repr(box['shown']))
    ok = shop.ui.control('Timechoose', 'confirmButton')
    shop.check('确定 is as big as every box\'s buttons', size_ok(ok['shown'], BOX_W, BOX_H), repr(ok['shown']))
    shop.ui.click('Timechoose', 'methodBox')
    shop.ui.wait_popup()
    shop.ui.settle(1)
    shop.screenshot('the chooser\'s open list')
    # the open list is a window of its own, its rows the cells of its view
    rows = [cell for win in shop.ui.windows() for c in win['controls'] for cell in c.get('cells', [])
            if cell['text'] in items and cell['rect'][2] > 0]
    shop.check('every row of the open list is of the touch size', rows and all(r['rect'][3] >= TOUCH for r in rows),
               repr([(r['text'], r['rect']) for r in rows]))
    first = [r for r in rows if r['text'] == '智能拼音']
    if first:
        shop.ui.click_rect(first[0]['rect'])
    else:
        shop.ui.click('Timechoose', 'confirmButton')
    shop.ui.wait_gone('Timechoose')
    return w


def candidate_words(shop, kb, pinyin):
    """The pinyin tapped on the keyboard: the candidate words come in rows
    as tall as the touch size; the first is tapped."""
    kb.wait_shown()
    kb.tap_text(pinyin)
    cands = Candidates(shop)
    cands.wait()
    shop.screenshot('candidate words of %s' % pinyin)
    # the marked word itself; what a finger taps is the word with its number
    x, y, w, h = cands.marked_rect()
    shop.check('the first candidate stands as tall as the touch size, in a large font (%dx%d)' % (w, h),
               h >= TOUCH - 2 and w >= 30, repr((x, y, w, h)))
    cands.tap_first()


def docked_close(shop, bo, kb):
    """系统用户管理 in its page: 添加, a Chinese name by pinyin, 取消; then its
    own ✕: 设置中心 goes back to 商品管理, nothing blank, nothing grey; the
    page chosen again shows the editor."""
    bo.tap('bdl4')
    bo.tap('bta16')
    shop.ui.control('Tszz', 'userGrid')
    kb.wait_hidden()
    bo.tap('addButton')
    kb.tap_clear_of_it('Tszz', 'userNameEdit')
    choose_pinyin(shop)
    candidate_words(shop, kb, 'wang')
    name = lambda: shop.ui.text_of('Tszz', 'userNameEdit') or ''
    shop.check_soon('用户名 shows the word chosen', lambda: any('\u4e00' <= ch <= '\u9fff' for ch in name()), name)
    kb.tap_clear_of_it('Tszz', 'cancelButton')
    flows.dismiss_messages(shop)
    kb.wait_hidden()
    close = shop.ui.control('Tszz', 'titleBar', text='✕')
    shop.check('the editor\'s ✕ is of the touch size', size_ok(close['shown']), repr(close['shown']))
    shop.screenshot('系统用户管理 in its page')
    kb.tap_clear_of_it('Tszz', 'titleBar')
    shop.check_eq_soon('its ✕ gives the page back: 设置中心 on 商品管理',
                       lambda: bool(shop.ui.control('Tszz', 'productGrid', timeout=5)), True)
    shop.screenshot('the page given back')
    shop.check('nothing grey', no_layer_left(shop), repr([w['class'] for w in shop.ui.windows()]))
    bo.tap('bdl4')
    bo.tap('bta16')
    shop.check_eq_soon('系统用户管理 chosen again shows the editor',
                       lambda: bool(shop.ui.control('Tszz', 'userGrid', timeout=5)), True)


def export_dialog(shop, bo):
    """商品管理 › 导出数据: Qt's file dialog, its answers as big as every
    box's buttons and its tool buttons of the touch size; 取消 leaves it."""
    bo.tap('bdl1')
    bo.tap('productExportButton')
    dlg = shop.ui.wait_window('QFileDialog', timeout=PATIENCE)
    shop.ui.settle(1)
    dlg = shop.ui.find_window('QFileDialog')
    shop.screenshot('导出数据 file dialog')
    answers = [(c.get('text'), c['shown']) for c in dlg['controls'] if c['class'] == 'QPushButton' and c['shown'][2] > 0]
    tools = [(c['name'], c['shown']) for c in dlg['controls'] if c['class'] == 'QToolButton' and c['shown'][2] > 0]
    shop.check('the file dialog\'s answers are as big as every box\'s buttons (%s)' % answers,
               len(answers) >= 2 and all(size_ok(r, BOX_W, BOX_H) for _, r in answers))
    shop.check('its tool buttons are of the touch size', tools and all(size_ok(r) for _, r in tools), repr(tools))
    x, y, w, h = dlg['rect']
    shop.check('it fits the screen', x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, repr(dlg['rect']))
    shop.ui.click('QFileDialog', text='取消', cls='QPushButton')
    shop.ui.wait_gone('QFileDialog')


def device_settings_close(shop, bo):
    """设备设置 › 收银桌面周边设备设置: its ✕ takes a finger and closes it."""
    bo.tap('bdl6')
    bo.tap('bta11')
    bo.tap('tillDevicesButton')
    shop.ui.wait_window('Tszqt', timeout=PATIENCE)
    close = shop.ui.control('Tszqt', 'closeButton')
    shop.screenshot('收银周边设备设置')
    shop.check('收银周边设备设置\'s ✕ is of the touch size', size_ok(close['shown']), repr(close['shown']))
    shop.ui.click_rect(close['shown'])
    shop.ui.wait_gone('Tszqt')
    shop.check('nothing grey', no_layer_left(shop), repr([w['class'] for w in shop.ui.windows()]))


def line_delete(shop, o):
    """A line on the ordering screen: its × as wide as the touch size and
    as tall as its row; tapped, the line goes."""
    name = o.tiles()[0][0]
    o.click_tile(name)
    flows.wait_lines(o, 1)
    x = shop.ui.control('Tqt', 'deleteLineButton1')
    row = shop.ui.control('Tqt', 'psp1')
    shop.screenshot('an order line and its ×')
    shop.check('the line\'s × is as wide as the touch size and as tall as its row',
               x['shown'][2] >= TOUCH and x['shown'][3] >= row['shown'][3] - 2, repr((x['shown'], row['shown'])))
    shop.ui.click_rect(x['shown'])
    flows.dismiss_messages(shop)
    shop.check_eq_soon('the × deletes the line', lambda: shop.sql_value("select count(*) from cp where qr = '未落单'"),
                       '0')


def run(shop):
    flows.first_start(shop)
    shop.write_ini({'szqt': {'pmjp': '总是'}})
    shop.start_till()
    Login(shop).login_by_touch('0000', '168')
    flows.new_password_by_touch(shop, PASSWORD)
    shop.passwords['0000'] = PASSWORD
    o = Ordering(shop)
    o.wait_ready()
    kb = TouchKeyboard(shop)

    line_delete(shop, o)
    bo = flows.open_settings(shop, o)
    docked_close(shop, bo, kb)
    export_dialog(shop, bo)
    device_settings_close(shop, bo)
    bo.close()
    o.wait_ready()
    flows.exit_till(shop, o)
