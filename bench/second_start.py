"""The till's start to its login window, on a shop whose database exists.

A new shop is laid down and started the first time (the database engine and
the database are created, the till asks to be started again); then the till
is started again several times and each start is timed from the process
start to the login window (Tdl) on the screen. The last line gives the
figures. Run it as root through the end-to-end runner, which gives it a
network and an X screen of its own (QUILLA_E2E_BIN: a folder holding the
built quilla, LiteSQL and quilla-inetdb; QUILLA_STARTS: how many starts):

    QUILLA_E2E_BIN=build unshare --net --pid --fork --mount-proc --kill-child \
        python3 tests/e2e/run.py --one second_start bench/second_start.py /tmp/second-start
"""
import os
import time

from shop.flows import first_start
from shop.screens import Login


def run(shop):
    first_start(shop)
    starts = int(os.environ.get('QUILLA_STARTS', '5'))
    times = []
    for i in range(starts):
        t0 = time.time()
        shop.start_till()
        Login(shop).wait(timeout=60)
        times.append(time.time() - t0)
        shop.say('start %d: login window after %.2f s' % (i + 2, times[-1]))
        shop.stop()
        time.sleep(0.5)
    times.sort()
    shop.say('second start to login: median %.2f s, best %.2f s, worst %.2f s over %d starts'
             % (times[len(times) // 2], times[0], times[-1], len(times)))
