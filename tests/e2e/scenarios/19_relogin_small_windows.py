"""A change of cashier and the small windows around it: 功能 › 重新登录 as a
second user, the menu's strip and the ordering screen's 收银 name the new
one at once; a sale of hers found in 账单查询, whose two grids show every
column title whole; then table service, the till killed in the middle of a
table's order and started again: the box that brings the cashier back to the
table is titled as what happened."""

from shop import dining, flows
from shop.core import PATIENCE
from shop.screens import Login, Messages, Navigation, Ordering

USER, NAME, LEVEL, PASSWORD = '0077', '小李', '经理', '2468'
HEADER_PX, HEADER_PAD = 15, 8  # the grids' titles: px a Chinese character, and a little room


def columns(shop, cls, grid):
    """{column: width} of the cells a grid shows."""
    w = shop.ui.find_window(cls)
    out = {}
    for c in (w or {'controls': []})['controls']:
        if c['name'] == grid:
            for cell in c.get('cells', []):
                out[cell['col']] = max(out.get(cell['col'], 0), cell['rect'][2])
    return out


def check_titles(shop, cls, grid, titles, label):
    """Each column at least as wide as its title needs."""
    widths = columns(shop, cls, grid)
    cut = ['%s (%s px, needs %d)' % (t, widths.get(i), len(t) * HEADER_PX + HEADER_PAD)
           for i, t in enumerate(titles) if widths.get(i, 0) < len(t) * HEADER_PX + HEADER_PAD]
    shop.check(label, not cut, '(cut: %s; widths %s)' % (cut, widths))


def run(shop):
    o = flows.open_fast_food(shop)
    # a second user with the manager's rights (the user editor's copy of a user)
    shop.sql("create temp table u as select * from kcuser where bh = '0000'; "
             "update u set bh = :'v1', username = :'v2', password = :'v3', ygjb = :'v4'; "
             "insert into kcuser select * from u", USER, NAME, PASSWORD, LEVEL)

    # 功能 › 重新登录 as the second user
    o.functions()
    nav = Navigation(shop)
    nav.open('重新登录')
    Login(shop).login(USER, PASSWORD)
    shop.ui.settle(1)
    shop.screenshot('after relogin')
    if nav.showing():
        shop.check_eq('the menu\'s strip names the new user', (nav.text('userName'), nav.text('userLevel')),
                      (NAME, LEVEL))
        nav.tap(text='关闭', exact=True, cls='QPushButton')
        shop.ui.wait_gone(nav.cls)
    o.wait_ready()
    shop.check_eq('收银 on the ordering screen', shop.ui.text_of(o.cls, 'cashier'), NAME)

    # her sale, found in 账单查询 with its lines
    dh = flows.cash_sale(shop, o, ['牛肉饭', '雪碧'], '30')
    shop.check_eq('the bill is hers', shop.sql_value("select trim(skr) from yy where dh = :'v1'", dh), NAME)
    o.functions()
    nav.open('账单查询')
    query = shop.ui.wait_window('Tzdcx')
    shop.ui.click_rect(shop.ui.cell('Tzdcx', 'billGrid', dh)['rect'])
    shop.ui.cell('Tzdcx', 'lineGrid', '雪碧')
    shop.ui.settle(1)
    shop.screenshot('bill query')
    check_titles(shop, 'Tzdcx', 'lineGrid', ['顺序', '商品名称', '数量', '价格', '做法备注', '销售方式'],
                 'the lines grid shows every column title whole')
    check_titles(shop, 'Tzdcx', 'billGrid', ['台号', '送餐编号', '单号', '时间', '账单金额', '销售方式'],
                 'the bills grid shows every column title whole')
    shop.ui.click('Tzdcx', 'closeButton')
    shop.ui.wait_gone('Tzdcx')

    # table service: a dish ordered at 1号台 and not sent, the till killed
    shop.sql("update setall set zcms = '中餐模式' where id = '1'")
    o.wait_ready()
    flows.exit_till(shop, o)
    m = dining.start_table_service(shop)
    o = dining.open_table(shop, m, '1号台', 2)
    dining.order(shop, o, ['饺子'])
    shop.screenshot('before kill')
    shop.kill_till(9)
    flows.start_and_login(shop)
    msg = Messages(shop)
    box = msg.wait('还没有完成', timeout=PATIENCE)
    shop.screenshot('back at the table')
    title = next((c.get('text', '') for c in box['controls'] if c['name'] == 'titleLabel'), None)
    shop.check_eq('the box that brings the cashier back is titled as what happened', title, '·上次没有正常退出')
    msg.answer('还没有完成')
    Ordering(shop).wait_ready()
    shop.check_eq('back at 1号台 with its dish', [l[1] for l in flows.wait_lines(Ordering(shop), 1)], ['饺子'])
