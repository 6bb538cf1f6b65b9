"""Stock: 可口可乐 sold from stock; 24 cans purchased and confirmed, 2
written off, a stocktake counting 20, one sold; the stock hub, the till's
tiles and the back office's product list show the new stock, and the
movement rows are stored."""
from shop import flows
from shop.dining import choose_in_combo
from shop.screens import Checkout, Messages, Navigation
from shop.stock import StockHub

NAME = '可口可乐'


def tile_of(o, name):
    return dict(o.tiles()).get(name)


def product_list_stock(shop, bo, name):
    """The 库存数 cell of the product's row in 设置中心's 商品管理 list
    (columns 条码, 商品名称, 商品分类, 单位, 零售价, 会员价, 库存数, ...)."""
    for r in shop.ui.rows(bo.cls, 'productGrid'):
        if len(r) > 6 and r[1] == name:
            return r[6]
    return None


def run(shop):
    o = flows.open_fast_food(shop)
    # the shop sells 可口可乐 from stock (商品使用库存模式销售), none in stock yet
    shop.sql("update zcp set jxc = 1, kc = 0 where mc = :'v1'", NAME)
    unit = shop.sql_value("select trim(coalesce(dw, '')) from zcp where mc = :'v1'", NAME)
    o.tap(text='全部', exact=True, cls='QPushButton')   # the tiles read again
    shop.check_eq_soon('the tile shows no stock', lambda: tile_of(o, NAME), '￥5元 (0%s)' % unit)

    o.functions()
    Navigation(shop).open('商品库存管理')
    hub = StockHub(shop)
    hub.wait()
    shop.check_eq_soon('the hub lists the product with no stock', lambda: hub.stock_of(NAME), '0')

    # 商品进货: 24 cans at 2.5, confirmed
    p = hub.purchase()
    p.add(NAME, '24', '2.5')
    shop.screenshot('purchase list')
    shop.check_eq_soon('the pending purchase line',
                       lambda: shop.sql("select mc, rks::numeric(10,2), rkdj::numeric(10,2), rke::numeric(10,2), "
                                        "kcq, kcy, qr from kRh"),
                       [[NAME, '24.00', '2.50', '60.00', '0', '24', '未确认']])
    p.confirm_all()
    msg = Messages(shop)
    msg.answer('您确认表格中的项目进货吗', button='是')
    done = msg.answer('进货')
    shop.check_eq('the purchase is confirmed', done.strip(), '进货成功！')
    shop.check_eq('stock after the purchase', shop.sql_value("select kc from zcp where mc = :'v1'", NAME), '24')
    p.close()
    shop.check_eq_soon('the hub shows the purchase', lambda: hub.stock_of(NAME), '24')

    # 商品处理/报废: 2 cans written off
    wo = hub.write_off()
    wo.fill(NAME, '2', '2.5')
    shop.screenshot('write-off')
    wo.confirm()
    msg.answer('确认处理/报损', button='是')
    done = msg.answer('成功')
    shop.check_eq('the write-off is confirmed', done.strip(), '处理/报损成功！')
    shop.ui.wait_gone(wo.cls)
    shop.check_eq('stock after the write-off', shop.sql_value("select kc from zcp where mc = :'v1'", NAME), '22')
    shop.check_eq_soon('the hub shows the write-off', lambda: hub.stock_of(NAME), '22')

    # 盘点: 20 cans counted
    st = hub.stocktake(NAME)
    shop.check_eq('the stocktake opens on the product', shop.ui.wait_text(st.cls, 'productName', NAME), NAME)
    st.count('20')
    shop.screenshot('stocktake')
    st.confirm()
    done = msg.answer('盘点')
    shop.check_eq('the stocktake is confirmed', done.strip(), '盘点成功！')
    shop.ui.wait_gone(st.cls)
    shop.check_eq_soon('the hub shows the count', lambda: hub.stock_of(NAME), '20')
    shop.screenshot('hub after stocktake')

    # the stored rows
    shop.check_eq('stock now', shop.sql("select kc, jxc from zcp where mc = :'v1'", NAME), [['20', '1']])
    shop.check_eq('the purchase row', shop.sql("select mc, rks::numeric(10,2), rke::numeric(10,2), qr from kRh"),
                  [[NAME, '24.00', '60.00', '已确认']])
    shop.check_eq('the write-off row', shop.sql("select mc, cls::numeric(10,2), kcq, kcy, qr from kCl"),
                  [[NAME, '2.00', '24', '22', '已确认']])
    shop.check_eq('the stocktake row', shop.sql("select mc, kcq, kcy, pypk, cs, ce::numeric(10,2), qr from kPd"),
                  [[NAME, '22', '20', '盘亏', '2', '10.00', '已确认']])
    hub.close()

    # the till's tile shows the stock
    o.wait_ready()
    shop.check_eq_soon('the tile shows the stock', lambda: tile_of(o, NAME), '￥5元 (20%s)' % unit)
    shop.screenshot('tiles')

    # one can sold in cash: the stock and the tile follow the sale
    o.click_tile(NAME)
    flows.wait_lines(o, 1)
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    co.keypad(['5'])
    co.confirm()
    flows.dismiss_messages(shop, until_gone=co.cls)
    shop.check_eq_soon('stock after selling one', lambda: shop.sql_value("select kc from zcp where mc = :'v1'", NAME),
                       '19')
    shop.check_eq_soon('the tile after selling one', lambda: tile_of(o, NAME), '￥5元 (19%s)' % unit)

    # 设置中心 > 商品管理: the product list shows the stock
    bo = flows.open_settings(shop, o)
    # the product's category chosen: the list shows it among a few (a screenful of rows of the touch size)
    choose_in_combo(shop, bo.cls, 'categoryCombo', shop.sql_value("select trim(bm) from zcp where mc = :'v1'", NAME))
    shop.check_eq_soon('the back office lists the stock', lambda: product_list_stock(shop, bo, NAME), '19')
    bo.close()
