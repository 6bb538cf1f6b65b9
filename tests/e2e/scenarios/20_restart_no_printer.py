"""A new shop's next morning: the computer restarted, so LiteSQL is not
running. The till starts it under a short waiting window and goes on to the
login, without the first start's notice (that the database is not activated,
that it will be made and the program will close). The till has no printer
set up and the computer none installed: a cash sale stands, and the box
after it says plainly that no receipt printer is set up and where to set it,
for the receipt and for the drawer, not the system's error. The device page
the box names shows what the till has (no receipt printer, no interface,
the drawer kicked); saved as shown it keeps that, and the next sale's box
says the same, never that a printer port the shop never chose cannot be
opened. Every planned end of the program exits 0."""
from shop import engine, flows
from shop.core import PATIENCE
from shop.screens import Checkout, Login, Messages, Ordering

# No printer folder (real printers) and no CUPS to reach: a till without a printer.
NO_PRINTER = {'QUILLA_PRINTER_DIR': '', 'CUPS_SERVER': '/nonexistent/cups.sock'}
STARTING_TITLE = '正在启动数据库'
PLACE = '设置中心 › 设备设置 › 收银桌面周边设备设置'
NEW_TILL_BOXES = {'receiptPrinterCombo': '未设置', 'receiptPortCombo': '', 'drawerCombo': '有钱箱'}


def start_after_restart(shop):
    """Starts the till and watches it until the login shows: the message
    boxes it shows (answered) and the waiting windows (title, text)."""
    return engine.start_till_until_login(shop, env_extra=NO_PRINTER, timeout=PATIENCE)


def sale_without_printer(shop, o, when):
    """A cash sale of 牛肉饭 paid with 50 on the till without a printer: the
    sale stands and the box after it says that no receipt printer is set up."""
    bills = int(shop.sql_value('select count(*) from yy'))
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    co.keypad(['5', '0'])
    co.confirm()
    msg = Messages(shop)
    box = msg.wait('已经结账')
    text = msg.text_of(box)
    shop.screenshot('the box after %s' % when)
    shop.say('(the box: %s)' % text.replace('\n', ' / '))
    shop.check_eq_soon('%s stands: bills' % when, lambda: int(shop.sql_value('select count(*) from yy')), bills + 1)
    lines = text.replace('\r', '').split('\n')
    shop.check('%s: the receipt line says that no receipt printer is set up, and where to set one' % when,
               any(l.startswith('小票：这台收银机还没有设置小票打印机') and PLACE in l for l in lines), repr(lines))
    shop.check('%s: the drawer line says the same, and how a till without a drawer stops it' % when,
               any(l.startswith('钱箱：') and '还没有设置小票打印机' in l and '无钱箱' in l for l in lines), repr(lines))
    shop.check('%s: no system error is quoted, no printer port named' % when,
               not any(w in text for w in ('execvp', '默认打印机', 'No such file', '此文件或目录', 'LPT1', '/dev/lp',
                                           '无法打开')), repr(text))
    x, y, w, h = box['rect']
    shop.check('the box fits the screen', x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, repr(box['rect']))
    msg.answer('已经结账')
    flows.dismiss_messages(shop, until_gone=co.cls)
    shop.ui.settle(1)


def device_boxes(shop):
    """The device page's receipt printer, interface and drawer boxes as shown."""
    return {name: shop.ui.text_of('Tszqt', name) for name in NEW_TILL_BOXES}


def run(shop):
    flows.first_start(shop)
    shop.stop_engine()
    shop.check('the database engine is stopped, as a restart of the computer leaves it', not shop.engine_running())

    boxes, waiting = start_after_restart(shop)
    shop.screenshot('login after the restart')
    shop.say('(boxes: %r; waiting: %r)' % (boxes, waiting))
    shop.check('after the restart: no first-start notice, no box at all before the login', boxes == [], repr(boxes))
    shop.check('the till started the database engine again', shop.engine_running())
    shop.check('a short waiting window says the engine is being started',
               bool(waiting) and all(t == STARTING_TITLE and '激活' not in m for t, m in waiting), repr(waiting))

    Login(shop).login()
    o = Ordering(shop)
    o.wait_ready()
    sale_without_printer(shop, o, 'a sale without a printer')

    # where the box sends the shop: 功能 › 设置中心 › 设备设置 › 收银桌面周边设备设置
    bo = flows.open_settings(shop, o)
    bo.tap(text='设备设置', exact=True, cls='QPushButton')
    shop.ui.click('Tszz', text='收银桌面周边设备设置', cls='QPushButton')
    devices = shop.ui.wait_window('Tszqt')
    shop.ui.settle()
    shop.screenshot('device settings, where the receipt printer is chosen')
    shown = [c.get('text', '') for c in shop.ui.find_window('Tszqt')['controls'] if c['shown'][2] > 0]
    shop.check('the place the box names holds the receipt printer and the drawer',
               devices['title'] == '设备设置' and '前台小票机名称：' in shown and '钱箱' in shown, repr(shown))
    shop.check_eq('a new till\'s page shows no receipt printer, no interface and the drawer kicked',
                  device_boxes(shop), NEW_TILL_BOXES)
    x, y, w, h = devices['rect']
    shop.check('the page fits the screen', x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, repr(devices['rect']))
    save = shop.ui.control('Tszqt', 'saveButton', text='保存')
    shop.check('保存 shows on the screen', save['shown'][2:] == save['rect'][2:] and save['shown'][1] + save['shown'][3] <= 768,
               repr(save))

    # saved as it opened, it keeps what the till had
    shop.ui.click_rect(save['shown'])
    said = flows.dismiss_messages(shop, until_gone='Tszqt', expect='设置成功')
    shop.check('the page says it saved', any('设置成功' in t for t in said), repr(said))
    shop.check_eq('set.ini keeps no receipt printer, no interface and the drawer',
                  {k: shop.read_ini('szqt', k) for k in ('xpjmc', 'xpjdk', 'qx')}, {'xpjmc': '', 'xpjdk': '', 'qx': '有钱箱'})
    shop.ui.click('Tszz', text='收银桌面周边设备设置', cls='QPushButton')
    shop.ui.wait_window('Tszqt')
    shop.ui.settle()
    shop.screenshot('device settings opened again after saving')
    shop.check_eq('opened again it shows the same', device_boxes(shop), NEW_TILL_BOXES)
    shop.ui.click('Tszqt', 'cancelButton')
    shop.ui.wait_gone('Tszqt')
    bo.close()

    sale_without_printer(shop, o, 'the sale after saving the device page unchanged')
    flows.exit_till(shop, o)
