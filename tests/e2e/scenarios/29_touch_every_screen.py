"""Every screen by touch alone: every entry of 功能导航, every page and window
button of 设置中心 and every page, tile and window button of the console
超市后台, each tapped and what it brings closed again by its own touch
button, once before and once after the console has been shown (the console
docks windows that the menu and the settings centre show too: 修改用户密码,
the device settings, the purchase and stocktake windows). After every tap
the screen is read: a grey layer always has a window on it, and the tour
comes back to where it started. No key is typed on the tour (the login
before it is the shop's setup)."""
from shop import flows
from shop.tour import Tour, console_tour, menu_tour, settings_tour


def run(shop):
    o = flows.open_fast_food(shop)
    tour = Tour(shop, shop.passwords.get('0000', '168'))

    # before the console has been shown
    menu_tour(shop, tour, o, 'before the console')
    settings_tour(shop, tour, o, 'before the console')

    # the console, as every hand-over shows it
    console_tour(shop, tour, o)

    # after: the windows the console docks are shown by the menu and the
    # settings centre again
    menu_tour(shop, tour, o, 'after the console')
    settings_tour(shop, tour, o, 'after the console')

    o.wait_ready()
    shop.screenshot('the till after the tour')
    shop.say('(tour: %d steps; windows seen: %s)' % (tour.steps, ', '.join(sorted(tour.seen))))
