"""A touch till without a keyboard: the administrator's first login, the new
password of letters and digits that 设置新密码 asks for, and every later login
with it, typed on the keys of the windows alone (a slip put right with 退格, a
wrong password refused)."""
import time

from shop import flows
from shop.core import PATIENCE
from shop.screens import Login, Messages, Ordering

PASSWORD = 'k7m2x9'


def run(shop):
    flows.first_start(shop)
    shop.start_till()
    login = Login(shop)
    login.wait(timeout=PATIENCE)
    shop.screenshot('login keyboard')
    login.login_by_touch('0000', '168')
    said = flows.new_password_by_touch(shop, PASSWORD)
    shop.check('the letter password is saved', '修改成功' in said, repr(said))
    o = Ordering(shop)
    o.wait_ready()
    shop.passwords['0000'] = PASSWORD

    # 重新登录: a wrong password is refused, the right one logs in, both by touch
    flows.open_menu(shop, o, '重新登录')
    login.wait(timeout=PATIENCE)
    login.login_by_touch('0000', 'k7m2x8')
    refused = Messages(shop).answer('密码不正确')
    shop.check('a wrong letter password is refused', '密码不正确' in refused, repr(refused))
    shop.check('the login stays', login.showing())
    login.tap('passwordEdit')
    login.tap_keys(PASSWORD[:-1] + 'q\b' + PASSWORD[-1])
    shop.screenshot('letter password typed on the login keys')
    login.tap('loginButton')
    shop.ui.wait_gone('Tdl', timeout=PATIENCE)
    flows.dismiss_messages(shop)
    shop.check('the letter password typed by touch logs in', not login.showing() and o.showing())

    # the next start: the login by touch alone
    flows.exit_till(shop, o)
    shop.start_till()
    login.login_by_touch('0000', PASSWORD, slip='a')
    end = time.time() + PATIENCE
    while login.showing() and time.time() < end:
        time.sleep(0.15)
    o.wait_ready()
    shop.screenshot('ordering after the touch login')
    shop.check('after a restart the letter password typed by touch logs in', not login.showing() and o.showing())
