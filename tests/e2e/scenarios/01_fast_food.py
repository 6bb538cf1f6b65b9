"""Fast food: a new shop's first start, the login, an order built from a
tile, a keypad (T9) search and a barcode, a quantity and a discount, parked
and resumed, paid in cash with change, and the receipt."""
from shop import flows
from shop.screens import Checkout, Discount, HeldBills, Quantity


COLA = '6901939621257'  # the can's barcode, given to the sample product 可口可乐


def run(shop):
    o = flows.open_fast_food(shop)
    shop.sql("update zcp set tm = :'v1' where mc = '可口可乐'", COLA)
    tiles = dict(o.tiles())
    shop.check_eq('tile 牛肉饭', tiles.get('牛肉饭'), '￥20元')
    shop.check_eq('tile 可口可乐', tiles.get('可口可乐'), '￥5元')

    # a tile
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    # the keypad's T9 search: 9-2-4 finds 雪碧 (XB...) only
    o.keypad('924')
    shop.check_eq_soon('T9 924 shows', lambda: [n for n, _ in o.tiles()], ['雪碧'])
    shop.screenshot('t9')
    o.click_tile('雪碧')
    flows.wait_lines(o, 2)
    o.clear_code()
    # a barcode typed at scanner speed
    o.scan(COLA)
    lines = flows.wait_lines(o, 3)
    shop.check_eq('three lines', [l[1:] for l in lines],
                  [('牛肉饭', '1', '20'), ('雪碧', '1', '6'), ('可口可乐', '1', '5')])

    # quantity 3 for 可口可乐 (the current line after the scan)
    o.select_line(3)
    o.command('改数量')
    Quantity(shop).set('3')
    # 8折 on 牛肉饭
    o.select_line(1)
    o.command('折扣')
    Discount(shop).give('8')
    shop.check_eq_soon('lines after quantity and discount', lambda: [l[1:] for l in o.lines()],
                       [('牛肉饭', '1', '16'), ('雪碧', '1', '6'), ('可口可乐', '3', '15')])
    shop.check_eq_soon('order total', o.total, '37')
    shop.screenshot('order')

    # park and resume
    o.command('挂/解单')
    flows.dismiss_messages(shop)
    shop.check_eq_soon('screen empty after parking', o.lines, [])
    shop.check_eq_soon('held bill', lambda: shop.sql("select spmc, zdje::numeric(10,2) from gd"),
                       [['牛肉饭；雪碧；可口可乐', '37.00']])
    o.command('挂/解单')
    HeldBills(shop).resume_first()
    flows.dismiss_messages(shop)
    lines = flows.wait_lines(o, 3)
    shop.check_eq('resumed lines', [l[1:] for l in lines],
                  [('牛肉饭', '1', '16'), ('雪碧', '1', '6'), ('可口可乐', '3', '15')])
    shop.check_eq('resumed total', o.total(), '37')

    # cash 50, change 13
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    shop.check_eq('amount due', co.due(), '37')
    co.keypad(['5', '0'])
    shop.check_eq('change', shop.ui.wait_text(co.cls, 'changeAmount', '13'), '13')
    co.confirm()
    shop.ui.wait_gone(co.cls)
    bill = shop.wait_row("select dh, zdje::numeric(10,2), zffs, zfs1, zfm1::numeric(10,2) from yy")
    shop.check('one bill', len(bill) == 1, repr(bill))
    if bill:
        shop.check_eq('bill due and payment', bill[0][1:], ['37.00', '单一支付', '现金', '37.00'])
        lines = shop.sql("select mc, sl::int, jg::numeric(10,2) from cp where dh = :'v1' order by sx", bill[0][0])
        shop.check_eq('bill lines', lines, [['牛肉饭', '1', '16.00'], ['雪碧', '1', '6.00'], ['可口可乐', '3', '15.00']])
    shop.check_eq('no held bill left', shop.sql("select count(*) from gd"), [['0']])
    receipt = flows.receipt_text(shop, '找零')
    for part in ('牛肉饭', '雪碧', '可口可乐', '37.00', '实收：50.00', '找零：13.00'):
        shop.check('receipt shows ' + part, part in receipt, repr(receipt[-400:]))
