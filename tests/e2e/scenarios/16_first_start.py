"""A new shop's first start: once the date question is answered the waiting
window is on the screen (under the database engine's message, then with its
text while the engine starts and creates the database) until the till says
it made the database and asks to be started again; the texts say what is
true of the wait."""
import time

from shop.core import PATIENCE, ScenarioError
from shop.screens import Messages

ACTIVATING = ('尊敬的用户您好：\n检查到您还未激活数据库服务，现在系统将尝试自动激活并打开数据库；如果电脑系统有提示，'
              '请允许数据库随电脑启动和网络访问权限！\n请耐心等待，这可能需要一两分钟。首次使用时系统将建立数据库，'
              '完成后系统会关闭，请再次启动本软件。（数据库仅需激活一次）\n\n感谢使用！！！')
WAIT_TITLE = '正在激活数据库'


def flat(text):
    return text.replace('\r\n', '\n')


def showing(shop, msg):
    """What the till shows now: the message box's text, the waiting
    window's title and text, the splash or the main window; None when the
    till does not answer (busy)."""
    try:
        lst = shop.ui.listing(timeout=1)
    except ScenarioError:
        return None
    out = {'box': None, 'waiting': None, 'splash': False}
    for w in lst['windows']:
        if w['name'] == 'EngineWait':
            texts = {c['name']: c.get('text', '') for c in w['controls']}
            out['waiting'] = (w['title'], texts.get('Title'), flat(texts.get('message', '')))
        elif w['class'] in ('Tsplash', 'Tqt'):
            out['splash'] = True
    box = msg.find()
    if box:
        out['box'] = flat(msg.text_of(box))
    return out


def drawn(pixel):
    """Something but the black desktop on the screen, looked for on a grid
    over the whole screen: a window the till has mapped but not painted yet
    (a loaded machine) shows black where it lies, the window under it not."""
    return any(pixel(x, y) != (0, 0, 0) for x in range(16, 1024, 32) for y in range(16, 768, 32))


def run(shop):
    shop.lay_folder()
    shop.start_till()
    msg = Messages(shop)
    msg.answer('短日期格式', button='是', timeout=PATIENCE)
    answered = time.time()
    samples = []       # (seconds after the answer, what shows, something on the screen)
    boxes = []         # (text, the waiting window under it)
    end = time.time() + PATIENCE
    while shop.till_running() and time.time() < end:
        now = showing(shop, msg)
        seen = bool(now and (now['box'] or now['waiting'] or now['splash'])) or drawn(shop.grab())
        samples.append((time.time() - answered, now, seen))
        if now and now['box']:
            boxes.append((now['box'], now['waiting']))
            shop.screenshot('message')
            msg.answer()
            continue
        if now and now['waiting'] and len([s for s in samples if s[1] and s[1]['waiting']]) % 10 == 1:
            shop.screenshot('waiting')
        time.sleep(0.2)
    rc = shop.wait_till_exit()
    shop.check_eq('the first start did what it said: its exit status', rc, 0)

    texts = [b[0] for b in boxes]
    shop.say('(messages: %s)' % ' || '.join(t.replace('\n', ' ') for t in texts))
    activation = [b for b in boxes if '激活数据库服务' in b[0]]
    shop.check('the engine is started with its message', len(activation) == 1, repr(texts))
    shop.check('the database is made and the till asks to be started again',
               any('系统未发现数据库' in t and '重新启动' in t for t in texts), repr(texts))
    if activation:
        shop.check_eq('the engine message, word for word', activation[0][0], ACTIVATING)
        shop.check('the waiting window is under the engine message (shown since the answer)',
                   activation[0][1] is not None, repr(activation[0][1]))

    waiting = [s[1]['waiting'] for s in samples if s[1] and s[1]['waiting'] and s[1]['waiting'][0] == WAIT_TITLE]
    shop.check('the waiting window shows while the engine starts', len(waiting) > 0,
               repr([s[1] for s in samples][:10]))
    shop.check('the waiting window names the wait and says what is true of it',
               bool(waiting) and all(w == (WAIT_TITLE, WAIT_TITLE, ACTIVATING) for w in waiting),
               repr(sorted(set(waiting))))
    shop.check('no text promises 20 seconds',
               not any('20秒' in t for t in texts + [w[2] for w in waiting]), repr(texts))

    # from the answer to the end nothing but the desktop for no longer than
    # a blink (a window closing as the next one opens): no two samples in a
    # row find the screen empty. Not a time: on a loaded machine one sample
    # may come seconds after the one before.
    empty_runs = [i for i in range(1, len(samples)) if not samples[i - 1][2] and not samples[i][2]]
    shop.say('(%d samples after the answer, %d of them with nothing shown)' %
             (len(samples), sum(1 for s in samples if not s[2])))
    shop.check('from the answer on the screen is never left empty', not empty_runs,
               repr([round(samples[i][0], 1) for i in empty_runs]))
