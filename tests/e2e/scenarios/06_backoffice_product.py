"""Back office to till: a manager adds a product in 商品设置 (the name typed
letter by letter, a barcode, a price); the cashier scans it at the till and
it sells at that price under that name."""
from shop import flows
from shop.screens import Checkout, ProductEditor

BARCODE = '6901234567892'
NAME = 'MILK'
PRICE = '12.5'


def run(shop):
    o = flows.open_fast_food(shop)

    # 功能 > 设置中心 > 商品管理 > 添加
    bo = flows.open_settings(shop, o)
    shop.screenshot('back office')
    bo.tap(text='添加', exact=True, cls='QPushButton')
    ed = ProductEditor(shop)
    ed.fill(barcode=BARCODE, name=NAME, price=PRICE)
    shop.screenshot('product typed')
    shop.check_eq('商品名称 shows what was typed', ed.text('nameEdit'), NAME)
    ed.save()
    flows.dismiss_messages(shop, until_gone=ed.cls)
    rows = shop.wait_row("select mc, jg::numeric(10,2), tm from zcp where tm = :'v1'", BARCODE)
    shop.check('the product is stored with its barcode', len(rows) == 1, repr(rows))
    if rows:
        shop.check_eq('stored name', rows[0][0], NAME)
        shop.check_eq('stored price', rows[0][1], '12.50')
    bo.close()

    # At the till: scan it, it sells under that name at that price.
    o.wait_ready()
    o.scan(BARCODE)
    lines = flows.wait_lines(o, 1)
    shop.check_eq('scanned line', lines[:1], [('01', NAME, '1', PRICE)])
    shop.check_eq('order total', o.total(), PRICE)
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    shop.check_eq('amount due', co.due(), PRICE)
    co.keypad(['2', '0'])
    shop.check_eq('change from 20', shop.ui.wait_text(co.cls, 'changeAmount', '7.5'), '7.5')
    shop.screenshot('checkout')
    co.confirm()
    shop.ui.wait_gone(co.cls)
    bill = shop.wait_row("select dh, zdje::numeric(10,2), ssje::numeric(10,2), zffs from yy order by dh desc limit 1")
    shop.check('one bill written', len(bill) == 1, repr(bill))
    if bill:
        dh = bill[0][0]
        shop.check_eq('bill due', bill[0][1], '12.50')
        line = shop.sql("select mc, sl::numeric(10,2), dj::numeric(10,2), jg::numeric(10,2) from cp where dh = :'v1'", dh)
        shop.check_eq('bill line', line, [[NAME, '1.00', '12.50', '12.50']])
    receipt = flows.receipt_text(shop, NAME)
    shop.check('the receipt names the product', NAME in receipt, repr(receipt[-300:]))
    shop.check('the receipt shows the price', '12.5' in receipt, repr(receipt[-300:]))
