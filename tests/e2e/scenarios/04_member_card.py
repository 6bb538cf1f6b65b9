"""Member card: a recharge bonus rule set in the back office, a new card with
a password, a recharge that earns the bonus and its printed receipt, then a
bill paid by the card at the till (a wrong password refused first), the
card's balance and points after it; then the card disabled in the back office
while attached to an open order is refused when that order is paid."""
from shop import flows
from shop.core import PATIENCE
from shop.members import (BackOfficeMembers, BonusRules, CardEditor, MemberLookup, MemberViewer, PasswordBox, Recharge,
                          wait_value)
from shop.screens import Checkout, Messages, Navigation

CARD = '8800123'
NAME = 'Lily'
PASSWORD = '1357'


def run(shop):
    o = flows.open_fast_food(shop)

    # 设置中心 > 会员相关设置 > 会员卡充值赠送规则设置: 100 earns 20
    o.functions()
    Navigation(shop).open('设置中心')
    bo = BackOfficeMembers(shop)
    bo.wait()
    bo.open_member_settings()
    shop.ui.settle(1)
    shop.screenshot('member settings')
    bo.tap(text='会员卡充值赠送规则设置', cls='QPushButton')
    rules = BonusRules(shop)
    rules.add('100', '20')
    said = flows.dismiss_messages(shop)
    shop.screenshot('bonus rule')
    shop.check_eq('the bonus rule', shop.sql("select czje::numeric(10,2), zsje::numeric(10,2) from hykczgz"),
                  [['100.00', '20.00']])
    rules.close()

    # 会员管理 > 添加: a new card with a password, one point a yuan
    bo.open_cards()
    bo.add_card()
    ed = CardEditor(shop)
    ed.fill(CARD, NAME, password=PASSWORD, points_per_yuan=1)
    shop.screenshot('new card')
    ed.save()
    # "添加成功！是否马上充值？" > 马上充值
    Messages(shop).answer('是否马上充值', button='马上充值')
    card = shop.wait_row("select kh, name, je::numeric(10,2), jf::int, jffa, zt, password from hyk where kh = :'v1'", CARD)
    shop.check('the card is stored', len(card) == 1, repr(card))
    if card:
        shop.check_eq('new card: name, balance, points, rate, state', card[0][1:6], [NAME, '0.00', '0', '1', '正常'])
        shop.check('the password is not stored as typed', card[0][6] not in ('', PASSWORD), repr(card[0][6]))

    # the recharge opens with the new card looked up: 100 in cash earns 20
    rc = Recharge(shop)
    rc.wait()
    shop.check_eq('recharge shows the new card', shop.ui.wait_text(rc.cls, 'cardNumber', CARD), CARD)
    rc.keypad(['100'])
    shop.check_eq('bonus of 100', shop.ui.wait_text(rc.cls, 'bonusLabel', '20'), '20')
    shop.check_eq('credited', shop.ui.wait_text(rc.cls, 'creditedLabel', '120'), '120')
    shop.screenshot('recharge')
    rc.confirm()
    msg = Messages(shop)
    asked = msg.answer('确认为卡号', button='是')
    shop.check('the recharge asks with card and amount', CARD in asked and '120' in asked, repr(asked))
    done = msg.answer('成功为卡号')
    shop.check('the recharge is confirmed', CARD in done and '120' in done, repr(done))
    shop.ui.wait_gone(rc.cls)
    shop.check_eq('balance after the recharge',
                  wait_value(shop, "select je::numeric(10,2) from hyk where kh = :'v1'", '120.00', CARD), '120.00')
    moves = shop.sql("select xz, czkqe::numeric(10,2), czkye::numeric(10,2), czkxf::numeric(10,2), zfs1, "
                     "zfm1::numeric(10,2), zsm::numeric(10,2) from hykjl where kh = :'v1'", CARD)
    shop.check_eq('the recharge movement', moves, [['充值', '0.00', '120.00', '120.00', '现金', '100.00', '20.00']])
    receipt = flows.receipt_text(shop, CARD)
    for part in ('会员充值', '会员卡：' + CARD, '会员：' + NAME, '充值前余额：0', '充值后余额：120', '现金:100元',
                 '充值赠送金额:20元'):
        shop.check('top-up receipt shows ' + part, part in receipt, repr(receipt[-500:]))
    shop.screenshot('after recharge')
    bo.close()

    # at the till: the member attached, 牛肉饭 paid by the card
    o.wait_ready()
    o.tap('memberButton')
    MemberLookup(shop).attach(CARD)
    viewer = MemberViewer(shop)
    shop.check_eq('the card as the till shows it', viewer.figures(), (CARD, '120', '0'))
    viewer.close()
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    shop.check_eq_soon('the order total at the card\'s level', o.total, '18')
    due_screen = o.total()
    shop.screenshot('member order')
    o.checkout()
    co = Checkout(shop)
    co.wait()
    flows.table_number_if_asked(shop)
    due = co.due()
    shop.check_eq('due equals the order', due, due_screen)
    shop.check_eq('牛肉饭 (20) at the card level 黄金卡 (9折)', due, '18')
    co.choose_method('会员卡')
    shop.ui.settle(1)
    shop.screenshot('card chosen')
    co.confirm()
    pw = PasswordBox(shop)
    prompt = pw.answer('2468')
    shop.check('the card asks for its password', '会员卡密码' in prompt, repr(prompt))
    refused = Messages(shop).answer('密码')
    shop.check_eq('a wrong password is refused', refused.strip(), '密码错误！请重新输入！')
    shop.check_eq('nothing settled after the wrong password', shop.sql("select count(*) from yy"), [['0']])
    co.confirm()
    pw.answer(PASSWORD)
    flows.dismiss_messages(shop, until_gone=co.cls)
    bill = shop.wait_row("select dh, zdje::numeric(10,2), ssje::numeric(10,2), zffs, zfs1, zfm1::numeric(10,2), "
                         "coalesce(zfs2, ''), zfm2::numeric(10,2), zdjf::int, hyk from yy")
    shop.check('one bill', len(bill) == 1, repr(bill))
    if not bill:
        return
    dh, zdje = bill[0][0], bill[0][1]
    shop.check_eq('the bill is due what the screen asked', zdje, '%.2f' % float(due))
    shop.check_eq('a card payment alone (no 0 leg)', bill[0][3:8], ['单一支付', '会员卡', zdje, '', '0.00'])
    shop.check_eq('the bill names the card', bill[0][9], CARD)
    points = int(float(zdje))
    shop.check_eq('points of the bill', bill[0][8], str(points))
    balance = '%.2f' % (120 - float(zdje))
    card = shop.sql("select je::numeric(10,2), jf::int from hyk where kh = :'v1'", CARD)
    shop.check_eq('card balance and points', card, [[balance, str(points)]])
    spent = shop.sql("select czkqe::numeric(10,2), czkye::numeric(10,2), czkxf::numeric(10,2), zfs1, "
                     "coalesce(zfs2, ''), dh from hykjl where xz = '消费'")
    shop.check_eq('the card movement', spent, [['120.00', balance, zdje, '会员卡', '', dh]])
    receipt = flows.receipt_text(shop, '本次消费')
    receipt = receipt[receipt.find('单号：' + dh):]
    shown = lambda v: ('%.2f' % v).rstrip('0').rstrip('.')
    for part in ('会员卡：' + CARD, '消费前余额：120元', '本次消费：%s元' % shown(float(zdje)),
                 '当前余额：%s元' % shown(120 - float(zdje)), '已付：会员卡%s元' % shown(float(zdje))):
        shop.check('the receipt shows ' + part, part in receipt, repr(receipt[:600]))

    # the screen: the card's balance and points as the lookup shows them
    o.wait_ready()
    o.tap('memberButton')
    MemberLookup(shop).attach(CARD)
    shop.screenshot('card after paying')
    shop.check_eq('the card as the till shows it after paying', viewer.figures(),
                  (CARD, ('%.2f' % (120 - float(zdje))).rstrip('0').rstrip('.'), str(points)))
    viewer.close()

    # the card (attached again by that look-up) disabled in 会员管理 while an
    # order is open: the card payment is refused when the bill is settled
    o.wait_ready()
    o.click_tile('雪碧')
    flows.wait_lines(o, 1)
    o.functions()
    Navigation(shop).open('会员管理')
    bo.wait()
    bo.choose_card(CARD)
    bo.tap(text='修改', exact=True, cls='QPushButton')
    ed.wait()
    ed.choose('statusCombo', '禁用')
    shop.screenshot('card disabled')
    ed.save()
    flows.dismiss_messages(shop, until_gone=ed.cls)
    shop.check_eq('the card is disabled', wait_value(shop, "select zt from hyk where kh = :'v1'", '禁用', CARD), '禁用')
    bo.close()
    o.wait_ready()
    o.checkout()
    co.wait()
    flows.table_number_if_asked(shop)
    co.choose_method('会员卡')
    shop.ui.settle(1)
    co.confirm()
    if _asks(shop, pw):
        pw.answer(PASSWORD)
    refused = Messages(shop).answer('会员卡')
    shop.check_eq('a disabled card is refused at settlement', refused.strip(), '该会员卡已经被禁用！')
    shop.check_eq('no bill for the refused payment', shop.sql("select count(*) from yy"), [['1']])
    shop.check_eq('the balance is untouched', shop.sql("select je::numeric(10,2) from hyk where kh = :'v1'", CARD),
                  [[balance]])


def _asks(shop, pw, timeout=PATIENCE):
    """True when the password box comes (before any message) within `timeout` seconds."""
    import time
    end = time.time() + timeout
    while time.time() < end:
        if pw.showing():
            return True
        if Messages(shop).find():
            return False
        time.sleep(0.15)
    return False
