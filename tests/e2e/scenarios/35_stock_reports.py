"""The stock reports a manager reads: 可口可乐 bought in and confirmed, 雪碧
entered on the purchase list and left there unconfirmed; a stocktake that
finds 可口可乐 2 short and 雪碧 1 over. In the console's 营业统计 >
进货退货盘点报损, 进货明细 marks the 雪碧 line 未确认 and the 可口可乐 line
已确认, 进货汇总 keeps each barcode's sums with the unconfirmed part beside
them, and 盘点明细 shows the book stock beside each count with 盘亏 and 盘盈."""
from shop import flows
from shop.console import open_from_till
from shop.screens import Messages, Navigation
from shop.stock import StockHub

COLA, SPRITE = '可口可乐', '雪碧'


def num(text):
    """A grid's number as the manager reads it: 24, 2.5, -2."""
    try:
        return '%g' % float(text)
    except ValueError:
        return text


def cells(row, cols):
    """The cells `cols` of a row as read on the screen: None for one that is
    not wholly there."""
    return [num(row[c]) if c < len(row) and row[c] is not None else None for c in cols]


def run(shop):
    o = flows.open_fast_food(shop)
    # both sold from stock: 12 cans of 可口可乐 and 24 of 雪碧 in the books
    shop.sql("update zcp set jxc = 1, kc = 12 where mc = :'v1'", COLA)
    shop.sql("update zcp set jxc = 1, kc = 24 where mc = :'v1'", SPRITE)

    o.functions()
    Navigation(shop).open('商品库存管理')
    hub = StockHub(shop)
    hub.wait()
    msg = Messages(shop)

    # 商品进货: 24 可口可乐 at 2 confirmed; 6 雪碧 at 3 entered and left on the list
    p = hub.purchase()
    p.add(COLA, '24', '2')
    p.confirm_all()
    msg.answer('您确认表格中的项目进货吗', button='是')
    shop.check_eq('the purchase is confirmed', msg.answer('进货').strip(), '进货成功！')
    p.add(SPRITE, '6', '3')
    shop.screenshot('purchase left pending')
    p.close()
    shop.check_eq_soon('可口可乐 in stock, 雪碧 not yet', lambda: (hub.stock_of(COLA), hub.stock_of(SPRITE)), ('36', '24'))

    # 盘点: 可口可乐 counted 34 (2 short), 雪碧 counted 25 (1 over)
    for name, counted in ((COLA, '34'), (SPRITE, '25')):
        st = hub.stocktake(name)
        st.count(counted)
        st.confirm()
        shop.check_eq('the stocktake of %s is confirmed' % name, msg.answer('盘点').strip(), '盘点成功！')
        shop.ui.wait_gone(st.cls)
    shop.check_eq_soon('the hub shows the counts', lambda: (hub.stock_of(COLA), hub.stock_of(SPRITE)), ('34', '25'))
    hub.close()
    o.wait_ready()

    # 超市后台 > 营业统计 > 进货退货盘点报损, today counted
    console = open_from_till(shop, o)
    console.open_statistics()
    console.statistics_count()
    flows.dismiss_messages(shop)
    console.statistics_page('进货退货盘点报损')

    console.statistics_tab('进货明细')
    # 进货时间, 条码, 商品名称, 进货数量, 进货单价, 进货金额, 状态, ...
    rows = sorted(cells(r, [2, 3, 5, 6]) for r in console.grid_rows_on_screen('purchaseGrid'))
    shop.check_eq('each purchase line with its state, whole on the screen', rows,
                  [[COLA, '24', '48', '已确认'], [SPRITE, '6', '18', '未确认']])
    shop.screenshot('purchase detail')

    console.statistics_tab('进货汇总')
    # 条码, 商品名称, 进货数量, 进货金额, 未确认数量, 未确认金额
    rows = sorted(cells(r, [1, 2, 3, 4, 5]) for r in console.grid_rows_on_screen('purchaseSummaryGrid'))
    shop.check_eq('the sums of every purchase, the unconfirmed part apart, whole on the screen', rows,
                  [[COLA, '24', '48', '', ''], [SPRITE, '6', '18', '6', '18']])
    shop.screenshot('purchase summary')

    console.statistics_tab('盘点明细')
    # 盘点时间, 条码, 商品名称, 账面库存, 实盘数, 盘盈盘亏, 调整数量, ...
    rows = sorted(cells(r, [2, 3, 4, 5, 6]) for r in console.grid_rows_on_screen('stocktakeGrid'))
    shop.check_eq('each count beside the book stock, short or over, whole on the screen', rows,
                  [[COLA, '36', '34', '盘亏', '2'], [SPRITE, '24', '25', '盘盈', '1']])
    shop.screenshot('stocktake detail')
