"""A new till on a computer without a printer opens its device page
(设置中心 › 设备设置 › 收银桌面周边设备设置): it shows what the till has, no
receipt printer and no interface chosen, the drawer kicked (有钱箱). Saved
as shown it keeps that, and the next sale's box still says that no receipt
printer is set up and where to set it, for the receipt and for the drawer,
never that a printer port the shop never chose cannot be opened."""
from shop import flows
from shop.screens import BackOffice, Checkout, Login, Messages, Navigation, Ordering

# No printer folder (real printers) and no CUPS to reach: a till without a printer.
NO_PRINTER = {'QUILLA_PRINTER_DIR': '', 'CUPS_SERVER': '/nonexistent/cups.sock'}
PLACE = '设置中心 › 设备设置 › 收银桌面周边设备设置'
NOT_SET = '未设置'


def open_device_page(shop, o):
    """功能 › 设置中心 › 设备设置 › 收银桌面周边设备设置."""
    o.functions()
    Navigation(shop).open('设置中心')
    bo = BackOffice(shop)
    bo.wait()
    bo.tap(text='设备设置', exact=True, cls='QPushButton')
    shop.ui.click('Tszz', text='收银桌面周边设备设置', cls='QPushButton')
    page = shop.ui.wait_window('Tszqt')
    shop.ui.settle()
    return bo, page


def boxes(shop):
    """The device page's receipt printer, interface and drawer boxes as shown."""
    return {name: shop.ui.text_of('Tszqt', name) for name in ('receiptPrinterCombo', 'receiptPortCombo', 'drawerCombo')}


def sale_box(shop, o):
    """A cash sale of 牛肉饭 paid with 50; the lines of the box after it."""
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
    shop.screenshot('the box after the sale')
    x, y, w, h = box['rect']
    shop.check('the box fits the screen', x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, repr(box['rect']))
    msg.answer('已经结账')
    flows.dismiss_messages(shop, until_gone=co.cls)
    return text.replace('\r', '').split('\n')


def says_no_printer(shop, lines, when):
    shop.check('%s: the receipt line says that no receipt printer is set up, and where' % when,
               any(l.startswith('小票：这台收银机还没有设置小票打印机') and PLACE in l for l in lines), repr(lines))
    shop.check('%s: the drawer line says the same, and how a till without a drawer stops it' % when,
               any(l.startswith('钱箱：') and '还没有设置小票打印机' in l and '无钱箱' in l for l in lines), repr(lines))
    shop.check('%s: no printer port is named, nothing "cannot be opened"' % when,
               not any(w in l for l in lines for w in ('LPT1', '/dev/lp', '无法打开')), repr(lines))


def run(shop):
    flows.first_start(shop)
    shop.start_till(env_extra=NO_PRINTER)
    Login(shop).login()
    o = Ordering(shop)
    o.wait_ready()
    says_no_printer(shop, sale_box(shop, o), 'the first sale')

    bo, page = open_device_page(shop, o)
    shop.screenshot('the device page of a new till')
    shop.check_eq('a new till\'s page shows', boxes(shop),
                  {'receiptPrinterCombo': NOT_SET, 'receiptPortCombo': '', 'drawerCombo': '有钱箱'})
    x, y, w, h = page['rect']
    shop.check('the page fits the screen', x >= 0 and y >= 0 and x + w <= 1024 and y + h <= 768, repr(page['rect']))
    save = shop.ui.control('Tszqt', 'saveButton')
    sx, sy, sw, sh = save['shown']
    shop.check('保存 shows on the screen', sw > 0 and sh > 0 and sy + sh <= 768 and save.get('text') == '保存', repr(save))

    # saved as it opened
    shop.ui.click_rect(save['shown'])
    said = flows.dismiss_messages(shop, until_gone='Tszqt', expect='设置成功')
    shop.check('the page says it saved', any('设置成功' in t for t in said), repr(said))
    stored = {k: shop.read_ini('szqt', k) for k in ('xpjmc', 'xpjdk', 'qx')}
    shop.check_eq('set.ini keeps no receipt printer, no interface and the drawer', stored,
                  {'xpjmc': '', 'xpjdk': '', 'qx': '有钱箱'})

    # the page shows the same when it opens again
    shop.ui.click('Tszz', text='收银桌面周边设备设置', cls='QPushButton')
    shop.ui.wait_window('Tszqt')
    shop.ui.settle()
    shop.check_eq('opened again after saving it shows', boxes(shop),
                  {'receiptPrinterCombo': NOT_SET, 'receiptPortCombo': '', 'drawerCombo': '有钱箱'})
    shop.ui.click('Tszqt', 'cancelButton')
    shop.ui.wait_gone('Tszqt')
    bo.close()

    says_no_printer(shop, sale_box(shop, o), 'the sale after saving the page unchanged')
    shop.check_eq_soon('both sales stand', lambda: shop.sql_value('select count(*) from yy'), '2')
    flows.exit_till(shop, o)
