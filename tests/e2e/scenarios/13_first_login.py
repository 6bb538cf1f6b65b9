"""A new shop's first login, by README alone: the administrator's user
number and password as README gives them, the new-password window that
comes at once, the ordering screen. Then two users added in 系统用户管理
start on the same default password: the cashier sets their own at their
first login; the manager, still on the default, cannot authorise the
cashier's 开钱箱 until then; the administrator's new password can."""
import os
import re
import time

from shop import flows
from shop.core import PATIENCE, ScenarioError
from shop.screens import Login, Messages, Navigation, Ordering

README = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'README.md')
ADMIN_PASSWORD = 'qy2580'
CASHIER_PASSWORD = 'sy1357'
# the mark "must set a password of one's own", read so that a database
# without the column answers null instead of failing
MARK = "coalesce(to_jsonb(kcuser)->>'xgmm', 'none')"


def readme_first_login():
    """The user number and password README's set-up names for the first login."""
    text = open(README, encoding='utf-8').read()
    m = re.search(r'The first login is the administrator\'s: user number\s+`(\d+)`.*?password\s+`(\w+)`', text, re.S)
    if not m:
        raise ScenarioError('README does not say how the first login goes')
    return m.group(1), m.group(2)


def type_login(shop, user, password):
    login = Login(shop)
    login.wait(timeout=PATIENCE)
    login.type_into('userEdit', user)
    login.type_into('passwordEdit', password)
    shop.ui.key('Return')


def set_new_password(shop, password, label):
    """The 设置新密码 window: the new password twice, 确定, its message."""
    shop.ui.wait_window('TNewPassword', timeout=PATIENCE)
    shop.screenshot(label)
    shop.ui.click('TNewPassword', 'newEdit')
    shop.ui.type(password)
    shop.ui.click('TNewPassword', 'confirmEdit')
    shop.ui.type(password)
    shop.ui.click('TNewPassword', 'saveButton')
    said = Messages(shop).answer('修改成功')
    shop.ui.wait_gone('TNewPassword')
    return said


def add_user(shop, number, name):
    """系统用户管理 › 添加: a number and a name, 保存 (level and rights as the editor presets them)."""
    ui = shop.ui
    ui.click('Tszz', 'addButton')
    ui.control('Tszz', 'userNumberEdit')
    ui.click('Tszz', 'userNumberEdit')
    ui.type(number)
    ui.click('Tszz', 'userNameEdit')
    ui.type(name)
    return ui


def run(shop):
    user, password = readme_first_login()
    shop.check_eq('README names the administrator for the first login', user, '0000')

    flows.first_start(shop)
    shop.start_till()
    login = Login(shop)
    login.wait(timeout=PATIENCE)
    shop.screenshot('first login')

    # README's password opens only the new-password window
    type_login(shop, user, password)
    shop.ui.wait_window('TNewPassword', timeout=PATIENCE)
    shop.check('the login window is still there under it', login.showing())
    note = shop.ui.text_of('TNewPassword', 'noteLabel') or ''
    shop.check('the window names no password', password not in note, repr(note))
    # the default password is refused as the new one
    shop.ui.click('TNewPassword', 'newEdit')
    shop.ui.type(password)
    shop.ui.click('TNewPassword', 'confirmEdit')
    shop.ui.type(password)
    shop.ui.click('TNewPassword', 'saveButton')
    refusal = Messages(shop).answer('系统默认密码')
    shop.check('the default cannot be kept', '不能是系统默认密码' in refusal, repr(refusal))
    said = set_new_password(shop, ADMIN_PASSWORD, 'new password')
    shop.check('the new password is saved', '修改成功' in said, repr(said))
    o = Ordering(shop)
    o.wait_ready()
    shop.screenshot('ordering after the first login')
    shop.check('the ordering screen shows', o.showing())
    row = shop.sql("select password, %s from kcuser where bh = '0000'" % MARK)
    shop.check('the administrator\'s password is its own now', row and row[0][0] != password and
               row[0][0].startswith('$p1$') and row[0][1] == '0', repr(row))

    # two users added in 系统用户管理: a manager (the editor's level) and a cashier
    bo = flows.open_settings(shop, o)
    bo.tap('bdl4')
    bo.tap('bta16')
    ui = add_user(shop, '1001', 'DZ')
    ui.click('Tszz', 'saveButton')
    flows.dismiss_messages(shop)
    shop.wait_row("select 1 from kcuser where bh = '1001'")
    ui = add_user(shop, '1002', 'SY')
    # level 收银员: the list's next entry after 经理
    ui.click('Tszz', 'levelCombo')
    ui.wait_popup()
    ui.key('Down')
    ui.key('Return')
    flows.dismiss_messages(shop)   # the level's advice
    shop.screenshot('cashier added')
    ui.click('Tszz', 'saveButton')
    flows.dismiss_messages(shop)
    users = shop.wait_row("select bh, trim(ygjb), password, " + MARK + " from kcuser where bh in ('1001', '1002') and "
                          "(select count(*) from kcuser where bh in ('1001', '1002')) = 2 order by bh")
    shop.check_eq('the new users start on the default password, marked',
                  [[r[0], r[3]] for r in users], [['1001', '1'], ['1002', '1']])
    shop.check('the new users\' password is stored hashed, never as typed',
               all(r[2].startswith('$p1$') and r[2] != password for r in users), repr([r[2] for r in users]))
    shop.check_eq('levels', [r[1] for r in users], ['经理', '收银员'])
    bo.close()

    # the cashier's first login: the same window, then the till
    o.wait_ready()
    o.functions()
    Navigation(shop).open('重新登录')
    type_login(shop, '1002', password)
    set_new_password(shop, CASHIER_PASSWORD, 'cashier new password')
    shop.ui.wait_gone('Tdl')
    flows.dismiss_messages(shop)
    shop.ui.settle()
    shop.screenshot('cashier logged in')
    shop.check_eq('the cashier\'s password is their own', shop.sql_value("select %s from kcuser where bh = '1002'" % MARK), '0')

    # 开钱箱 without a sale (the menu stays open after 重新登录): a manager's
    # authority. The manager still on the default password is refused; the
    # administrator's own password passes.
    flows.open_menu(shop, o, '开钱箱')
    shop.ui.wait_window('Tdl2', timeout=PATIENCE)
    shop.ui.click('Tdl2', 'userEdit')
    shop.ui.type('1001')
    shop.ui.click('Tdl2', 'passwordEdit')
    shop.ui.type(password)
    shop.ui.click('Tdl2', 'confirmButton')
    msg = Messages(shop)
    refused = None
    end = time.time() + PATIENCE
    while time.time() < end:
        if msg.find('不能授权'):
            shop.screenshot('authorisation refused')
            refused = msg.answer('不能授权')
            break
        if not shop.ui.find_window('Tdl2'):
            break
        time.sleep(0.2)
    shop.check('the manager still on the default password is refused, saying why',
               refused is not None and '还没有设置自己的密码' in refused,
               '%r; drawer records: %r' % (refused, shop.sql("select xz, czrbh, sqrbh from czjl")))
    if refused is None:
        return
    shop.check('the authorisation window stays open', shop.ui.find_window('Tdl2') is not None)
    shop.check_eq('no drawer record yet', shop.sql_value("select count(*) from czjl"), '0')
    shop.check_eq('the default password is cleared', shop.ui.text_of('Tdl2', 'passwordEdit'), '')
    shop.ui.click('Tdl2', 'userEdit')
    shop.ui.xdo('key', 'End', *(['BackSpace'] * 4))
    shop.ui.type('0000')
    shop.ui.click('Tdl2', 'passwordEdit')
    shop.ui.type(ADMIN_PASSWORD)
    shop.ui.click('Tdl2', 'confirmButton')
    shop.ui.wait_gone('Tdl2')
    flows.dismiss_messages(shop)
    rec = shop.wait_row("select xz, czrbh, sqrbh from czjl")
    shop.check_eq('the drawer opened on the administrator\'s authority', rec, [['开钱箱', '1002', '0000']])
    shop.screenshot('after the drawer')
