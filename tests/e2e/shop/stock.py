"""Stock screens: the stock hub (商品库存管理), the purchase window and the
single-product write-off and stocktake dialogs."""
from .core import ScenarioError
from .screens import Screen


def opened(screen):
    screen.wait()
    screen.ui.settle(1)
    return screen


class GridScreen(Screen):
    grid = 'productGrid'

    def grid_rows(self):
        return self.ui.rows(self.cls, self.grid)

    def grid_cell(self, row, col):
        w = self.ui.find_window(self.cls)
        for c in (w or {'controls': []})['controls']:
            if c['name'] == self.grid:
                for cell in c.get('cells', []):
                    if cell['row'] == row and cell['col'] == col:
                        return cell
        raise ScenarioError('no cell %d,%d in %s.%s' % (row, col, self.cls, self.grid))

    def row_of(self, text):
        return self.ui.cell(self.cls, self.grid, text)['row']

    def choose(self, text):
        """Taps the grid's cell showing `text` (its row becomes the current one)."""
        self.ui.click_rect(self.ui.cell(self.cls, self.grid, text)['rect'])
        self.ui.settle(1)


class StockHub(GridScreen):
    """商品库存管理: the stock-managed products and the doors to the movements."""
    cls = 'Tszjxc'
    STOCKTAKE_COLUMN = 11   # the 盘点 action cells

    def stock_of(self, name):
        """The 库存 cell of the product's row (columns 条码, 名称, 库存, ...)."""
        for r in self.grid_rows():
            if len(r) > 2 and r[1] == name:
                return r[2]
        return None

    def purchase(self):
        self.tap('purchaseButton')
        return opened(Purchase(self.shop))

    def write_off(self):
        self.tap('writeOffButton')
        return opened(WriteOff(self.shop))

    def stocktake(self, name):
        """The 盘点 cell of the product's row: the single-product stocktake."""
        self.ui.click_rect(self.grid_cell(self.row_of(name), self.STOCKTAKE_COLUMN)['rect'])
        return opened(Stocktake(self.shop))

    def close(self):
        self.ui.key('Escape')
        self.ui.wait_gone(self.cls)


class Purchase(GridScreen):
    """商品进货: products looked up by name or barcode onto the pending list,
    quantity and price typed on the list, the list confirmed."""
    cls = 'Tkrk'
    grid = 'listGrid'

    def add(self, text, qty, price):
        self.type_shown('searchEdit', text)
        self.ui.key('Return')
        self.ui.settle(1)
        # the new line's quantity box has the focus; Enter moves on to the price
        self.type_into('lineQuantityEdit', qty, clear=True)
        self.ui.key('Return')
        self.type_into('linePriceEdit', price, clear=True)
        self.ui.key('Return')
        self.ui.settle(1)

    def summary(self):
        return self.text('listSummary')

    def confirm_all(self):
        self.tap('confirmAllButton')

    def close(self):
        self.ui.key('Escape')
        self.ui.wait_gone(self.cls)


class WriteOff(GridScreen):
    """单品处理: the product chosen in its list, quantity, unit price, reason."""
    cls = 'TksCl'

    def fill(self, name, qty, price=None):
        self.choose(name)
        self.type_into('quantityEdit', qty, clear=True)
        if price is not None:
            self.type_into('priceEdit', price, clear=True)

    def confirm(self):
        self.tap('confirmButton')


class Stocktake(WriteOff):
    """单品盘点: the counted quantity of one product."""
    cls = 'TksPd'

    def count(self, qty):
        self.type_into('quantityEdit', qty, clear=True)
