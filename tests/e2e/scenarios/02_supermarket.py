"""Supermarket: 超市模式 chosen through the settings pages, the till started
again, 13-digit codes scanned at scanner speed, a repeat scan stacking, an
unknown code, the command list by taps (its buttons of the touch size),
every F-key of the screen once, keypad + and -, park and resume, member
lookup, and a cash checkout whose due equals the basket."""
import os

from shop import flows
from shop.screens import Checkout, HeldBills, windows_opened_by


FKEYS = [('F1', 'Tczsp'), ('F3', 'Tzdcx'), ('F4', 'Ttc'), ('F5', 'Ttc'), ('F6', 'Trcsz'), ('F7', 'Tyybb2'),
         ('F8', 'Tyybb2'), ('F12', 'Thyks')]
PRODUCTS = flows.BARCODES


TOUCH = 49  # the touch size: the least side of a target
# commands of the list tapped, and the window each brings
TAPPED = [('查找商品', 'Tczsp'), ('补打小票', 'Tzdcx'), ('日常收支', 'Trcsz')]


def command_list_by_touch(shop, cs):
    """The command list of the screen: every command a button of the touch
    size with its key and what it does, set apart, as are 功能, 最小化 and
    退出系统; a tap on a command brings its window, as its key does."""
    shop.screenshot('the supermarket command list')
    buttons = cs.commands()
    shop.check_eq('the list holds its 18 commands', len(buttons), 18)
    small = [(t, r) for t, r in buttons if r[2] < TOUCH or r[3] < TOUCH]
    shop.check('every command is of the touch size', not small, repr(small))
    rects = [r for _, r in buttons] + [shop.ui.control('Tcs', n)['shown']
                                       for n in ('functionButton', 'minimiseButton', 'exitButton')]
    touching = [(a, b) for i, a in enumerate(rects) for b in rects[i + 1:]
                if a[0] < b[0] + b[2] + 2 and b[0] < a[0] + a[2] + 2 and a[1] < b[1] + b[3] + 2 and b[1] < a[1] + a[3] + 2]
    shop.check('the targets stand apart', not touching, repr(touching))
    for name, n in (('最小化', 'minimiseButton'), ('退出系统', 'exitButton')):
        r = shop.ui.control('Tcs', n)['shown']
        shop.check('%s is of the touch size' % name, r[2] >= TOUCH and r[3] >= TOUCH, repr(r))
    for caption, want in TAPPED:
        seen = windows_opened_by(shop, lambda c=caption: cs.command(c))
        shop.check('a tap on %s opens %s once' % (caption, want), seen == {want: 1}, '(got %s)' % seen)


def run(shop):
    o = flows.open_fast_food(shop)
    bo = flows.open_settings(shop, o)
    bo.tap(text='系统设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    said = flows.dismiss_messages(shop)
    shop.check('opening 系统设置 saves nothing', not any('保存成功' in t for t in said), repr(said))
    bo.tap(text='高级系统设置', exact=True, cls='QPushButton')
    shop.ui.settle()
    flows.dismiss_messages(shop)
    bo.tap('shopModeTrack')
    shop.ui.settle()
    shop.screenshot('supermarket chosen')
    shop.check_eq('setall.yyms', shop.sql_value("select trim(yyms) from setall where id = '1'"), '超市模式')
    bo.close()
    flows.exit_till(shop, o)
    cs = flows.start_supermarket(shop)
    command_list_by_touch(shop, cs)

    # scanner-speed scans; a repeat scan stacks on its line
    cola, sprite, noodles = PRODUCTS['可口可乐'], PRODUCTS['雪碧'], PRODUCTS['牛肉面']
    for code in (cola, cola, sprite, noodles):
        cs.scan(code)
        shop.ui.settle(1)
    shop.check_eq_soon('basket after four scans', cs.basket,
                       [('可口可乐', '2', '10'), ('雪碧', '1', '6'), ('牛肉面', '1', '25')])
    shop.check_eq_soon('金额 of the basket', cs.total, '41.00')

    # an unknown code opens the product finder once, and adds nothing
    seen = windows_opened_by(shop, lambda: cs.scan('6900000000009'))
    shop.check_eq('an unknown code opens', seen, {'Tczsp': 1})
    shop.check_eq('basket unchanged', len(cs.basket()), 3)
    cs.clear_code()

    # keypad + and - on the selected line (牛肉面)
    cs.select_row(2)
    shop.ui.key('KP_Add')
    shop.ui.settle(1)
    shop.check_eq_soon('keypad + adds one', lambda: cs.basket()[2:3], [('牛肉面', '2', '50')])
    shop.check_eq_soon('金额 after +', cs.total, '66.00')
    shop.ui.key('KP_Subtract')
    shop.ui.settle(1)
    shop.check_eq_soon('keypad - takes one', lambda: cs.basket()[2:3], [('牛肉面', '1', '25')])
    shop.check_eq_soon('金额 after -', cs.total, '41.00')

    # every F-key with a window opens it exactly once
    for key, want in FKEYS if not os.environ.get('E2E_SKIP_FKEYS') else []:
        seen = windows_opened_by(shop, lambda k=key: shop.ui.key(k))
        shop.check('%s opens %s once' % (key, want), seen == {want: 1}, '(got %s)' % seen)
    shop.check_eq('basket still there after the F-keys', len(cs.basket()), 3)

    # park (F11) and resume (F11 again, from the held bills)
    shop.ui.key('F11')
    flows.dismiss_messages(shop)
    shop.ui.settle(1)
    shop.check_eq_soon('basket empty after parking', cs.basket, [])
    shop.check_eq_soon('held bill', lambda: shop.sql("select spmc, zdje::numeric(10,2) from gd"),
                       [['可口可乐；雪碧；牛肉面', '41.00']])
    shop.ui.key('F11')
    HeldBills(shop).resume_first()
    flows.dismiss_messages(shop)
    shop.ui.settle(1)
    shop.ui.settle(2)
    shop.check_eq_soon('no held bill left after resuming', lambda: shop.sql("select count(*) from gd"), [['0']])
    shop.check_eq_soon('resumed lines open again',
                       lambda: shop.sql("select mc, sl::int from cp where qr = '未落单' order by sx"),
                       [['可口可乐', '2'], ['雪碧', '1'], ['牛肉面', '1']])
    shop.check_eq_soon('basket resumed', cs.basket, [('可口可乐', '2', '10'), ('雪碧', '1', '6'), ('牛肉面', '1', '25')])
    shop.check_eq_soon('金额 after resuming', cs.total, '41.00')

    # Enter on the empty code box: the checkout's due is the basket's 41
    cs.tap('codeBox')
    shop.ui.key('Return')
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    shop.screenshot('supermarket checkout')
    shop.check_eq('amount due equals the basket', co.due(), '41')
    co.keypad(['5', '0'])
    shop.check_eq('change from 50', shop.ui.wait_text(co.cls, 'changeAmount', '9'), '9')
    co.confirm()
    flows.dismiss_messages(shop, until_gone=co.cls)
    bill = shop.wait_row("select dh, zdje::numeric(10,2), zfs1, zfm1::numeric(10,2) from yy")
    shop.check('one bill', len(bill) == 1, repr(bill))
    if bill:
        shop.check_eq('bill due and cash', bill[0][1:], ['41.00', '现金', '41.00'])
        lines = shop.sql("select mc, sl::int, jg::numeric(10,2) from cp where dh = :'v1' order by sx", bill[0][0])
        shop.check_eq('bill lines', lines, [['可口可乐', '2', '10.00'], ['雪碧', '1', '6.00'], ['牛肉面', '1', '25.00']])
    receipt = flows.receipt_text(shop, '找零')
    shop.check('receipt total 41.00', '41.00' in receipt, repr(receipt[-400:]))
    shop.check('receipt change 9.00', '找零：9.00' in receipt, repr(receipt[-400:]))
