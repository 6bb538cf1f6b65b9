"""Member card screens: the bonus rules, the card editor, the recharge, the
member lookup at the till and the card password box."""
import time

from .core import PATIENCE, ScenarioError
from .screens import BackOffice, Screen


class BackOfficeMembers(BackOffice):
    """设置中心's member pages: 会员管理 (the card list) and 会员相关设置."""

    def open_cards(self):
        self.tap('bdl3')
        self.tap('bta8')
        self.ui.control(self.cls, text='添加', exact=True, cls='QPushButton')

    def open_member_settings(self):
        self.tap('bdl3')
        self.tap('bta23')

    def add_card(self):
        self.tap(text='添加', exact=True, cls='QPushButton')

    def choose_card(self, card):
        """Taps the card's row in the card list."""
        self.ui.click_rect(self.ui.cell(self.cls, 'memberGrid', card)['rect'])
        self.ui.settle(1)

    def card_rows(self):
        """The card grid's rows as lists of cell texts."""
        return self.ui.rows(self.cls, 'memberGrid')


class BonusRules(Screen):
    """会员卡充值规则: threshold and bonus of each rule."""
    cls = 'Thykczgz'

    def add(self, threshold, bonus):
        self.wait()
        self.tap('addButton')  # 添加
        self.type_into('rechargeAmountEdit', threshold, clear=True)
        self.type_into('bonusAmountEdit', bonus, clear=True)
        self.tap('saveButton')  # 保存
        self.ui.settle(1)

    def rows(self):
        return self.ui.rows(self.cls, 'ruleGrid')

    def close(self):
        self.ui.key('Escape')
        self.ui.wait_gone(self.cls)


class CardEditor(Screen):
    """设置会员卡: one card."""
    cls = 'Tszhyk'

    def fill(self, card, name, password=None, points_per_yuan=None):
        self.wait()
        self.type_into('cardNumberEdit', card)
        self.type_into('memberNameEdit', name)
        if points_per_yuan is not None:
            self.tap('pointsPerYuanSpin')
            self.ui.xdo('key', 'ctrl+a')
            self.ui.type(str(points_per_yuan))
        if password is not None:
            self.type_into('passwordEdit', password)
            self.type_into('passwordAgainEdit', password)

    def choose(self, combo, item):
        """Picks `item` of a list box: its list opened with a tap, the item tapped."""
        self.tap(combo)
        end = time.time() + PATIENCE
        while time.time() < end:
            for w in self.ui.windows():
                for c in w['controls']:
                    for cell in c.get('cells', []):
                        if cell['text'] == item and w['class'] != self.cls:
                            self.ui.click_rect(cell['rect'])
                            self.ui.settle(1)
                            return
            time.sleep(0.15)
        raise ScenarioError('no item %s in the list of %s' % (item, combo))

    def save(self):
        self.tap('saveButton')

    def leave(self):
        self.tap('exitButton')  # 退出
        self.ui.wait_gone(self.cls)


class Recharge(Screen):
    """会员卡充值: the card, the amounts on the keypad, the bonus, 确认."""
    cls = 'Tszhykcz'

    def card(self):
        return self.text('cardNumber')

    def balance(self):
        return self.text('balance')

    def keypad(self, keys):
        for k in keys:
            self.ui.click(self.cls, text=k, exact=True, cls='QPushButton')

    def bonus(self):
        return self.text('bonusLabel')

    def credited(self):
        return self.text('creditedLabel')

    def confirm(self):
        self.tap('bjz18')


class MemberLookup(Screen):
    """查找会员/会员刷卡 (the till's 会员 button): a card number or phone.
    A card found is attached to the order and its 会员资料 shows."""
    cls = 'Thyks'

    def look_up(self, card):
        """Types `card` (a number or phone) and taps 确定; what follows is the caller's."""
        self.wait()
        self.type_into('cardEdit', card)
        self.tap('okButton')

    def tap_number(self, number):
        """`number` tapped on the window's keypad, then 确定; what follows is the caller's."""
        self.wait()
        for d in number:
            self.ui.click(self.cls, text=d, exact=True, cls='QPushButton')
        self.tap('okButton')

    def attach(self, card):
        self.look_up(card)
        self.ui.wait_gone(self.cls)
        return MemberViewer(self.shop).wait()


class CardChoice(Screen):
    """选择会员卡: the cards of several stores that a number or phone found at
    会员, one per store, this store's first; the cashier taps the customer's."""
    cls = 'TCardChoice'

    def cards(self):
        """The cards offered, in their order: each button's two lines (number
        and name; store and balance) joined by ' / '."""
        self.wait()
        w = self.ui.find_window(self.cls)
        buttons = [c for c in w['controls'] if c['name'].startswith('cardButton')]
        buttons.sort(key=lambda c: int(c['name'][len('cardButton'):]))
        return [' / '.join(line.strip() for line in c.get('text', '').split('\n')) for c in buttons]

    def choose(self, card):
        """Taps the button of card number `card`."""
        self.tap(text=card + ' ', cls='QPushButton')
        self.ui.wait_gone(self.cls)

    def leave(self):
        self.tap('cancelButton')  # 取消
        self.ui.wait_gone(self.cls)


class MemberViewer(Screen):
    """会员资料: the card's balance, points and level."""
    cls = 'Thyk'

    def figures(self):
        """(card, balance, points) as shown."""
        return (self.text('cardNumber'), self.text('balance'), self.text('points'))

    def close(self):
        self.tap('okButton')
        self.ui.wait_gone(self.cls)


class PasswordBox(Screen):
    """The box asking for a card's password at checkout."""
    cls = 'TInputBox'

    def answer(self, password, timeout=PATIENCE):
        self.wait(timeout)
        prompt = ' '.join(c.get('text', '') for c in self.ui.find_window(self.cls)['controls'] if c['class'] == 'QLabel')
        self.type_into('textEdit', password, delay_ms=80)
        self.ui.key('Return')
        self.ui.wait_gone(self.cls)
        return prompt


def wait_value(shop, query, want, *args, timeout=PATIENCE):
    """Polls a one-value query until it gives `want` (or the time-out); returns the last value."""
    end = time.time() + timeout
    while True:
        got = shop.sql_value(query, *args)
        if got == want or time.time() > end:
            return got
        time.sleep(0.2)
