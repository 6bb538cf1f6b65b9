"""The on-screen keyboard (onboard's window, placed by the till) and the
input method's candidate window (IBus), used as a person at a till without
a keyboard uses them: every letter a tap on its key, every Chinese word a
tap on its candidate. Nothing is typed through the X keyboard.

The keys are found on the screen itself: the X screen's window list gives
the keyboard window's place, and the keys are the light shapes on its dark
ground, row by row as the layout stands them (onboard's Compact layout)."""
import glob
import re
import subprocess
import time

from .core import PATIENCE, ScenarioError
from .screens import Screen

# The keys of each row from the left, by what they type, as far as they
# are used here (onboard's own keys at the right end are not).
ROWS = [
    ['`', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 'BackSpace'],
    ['Tab', 'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 'Return'],
    ['Caps', 'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l'],
    ['Shift', '<', 'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.'],
    ['Ctrl', 'Win', 'Alt', 'space'],
]


def luminance(rgb):
    r, g, b = rgb
    return (299 * r + 587 * g + 114 * b) // 1000


def runs(values, at_least):
    """(start, end) of each run of True at least `at_least` long."""
    out = []
    start = None
    for i, v in enumerate(list(values) + [False]):
        if v and start is None:
            start = i
        elif not v and start is not None:
            if i - start >= at_least:
                out.append((start, i - 1))
            start = None
    return out


def shown_x_window(shop, wm_class, at_least=(40, 20)):
    """(x, y, w, h) of a window of the X screen's top level whose class is
    `wm_class` (as xwininfo shows it) and that is viewable, or None."""
    env = {'DISPLAY': shop.display, 'PATH': '/usr/bin:/bin'}
    tree = subprocess.run(['xwininfo', '-root', '-children'], env=env, capture_output=True, text=True,
                          timeout=30).stdout
    for m in re.finditer(r'^\s+(0x[0-9a-f]+) .*\(%s\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)'
                         % re.escape(wm_class), tree, re.M):
        wid, w, h, x, y = m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))
        if w < at_least[0] or h < at_least[1]:
            continue
        info = subprocess.run(['xwininfo', '-id', wid], env=env, capture_output=True, text=True, timeout=30).stdout
        if 'IsViewable' in info:
            return (x, y, w, h)
    return None


class TouchKeyboard(Screen):
    """屏幕键盘: onboard's window, which the till shows and places."""

    def rect(self):
        return shown_x_window(self.shop, '"onboard" "Onboard"', at_least=(200, 100))

    def wait_hidden(self, timeout=PATIENCE):
        end = time.time() + timeout
        while self.rect():
            if time.time() > end:
                raise ScenarioError('the on-screen keyboard did not go away within %ds' % timeout)
            time.sleep(0.15)

    def wait_shown(self, timeout=PATIENCE):
        """Waits until the keyboard shows and onboard has drawn its keys."""
        end = time.time() + timeout
        last = None
        while time.time() < end:
            if self.rect():
                try:
                    return self.keys()
                except ScenarioError as e:
                    last = e
            time.sleep(0.2)
        raise ScenarioError('the on-screen keyboard did not show its keys within %ds (%s)' % (timeout, last))

    def tap_clear_of_it(self, window_cls, name):
        """Taps a control; when the keyboard or the digit pad lies over it, a
        tap on the window's empty edge first puts it away (as a person would)."""
        c = self.ui.control(window_cls, name)
        shown = shown_keyboard(self.shop)
        if shown:
            k = shown[1]
            x, y, w, h = c['shown']
            if k[1] < y + h and y < k[1] + k[3]:
                wx, wy, ww, wh = self.ui.find_window(window_cls)['rect']
                self.ui.click_at(wx + ww // 2, wy + 3 if k[1] > wy + 10 else wy + wh - 3)
                end = time.time() + PATIENCE
                while shown_keyboard(self.shop):
                    if time.time() > end:
                        raise ScenarioError('the keyboard did not go away within %ds' % PATIENCE)
                    time.sleep(0.15)
        self.ui.click(window_cls, name)

    def keys(self):
        """{key name: (x, y) of its middle} of the keys on the screen now."""
        r = self.rect()
        if not r:
            raise ScenarioError('the on-screen keyboard is not showing')
        x0, y0, w, h = r
        px = self.shop.grab()
        ground = luminance(px(x0 + 2, y0 + 2))
        light = lambda x, y: luminance(px(x, y)) > ground + 18
        # the rows: down a line through the first key of each row
        col = x0 + max(6, w // 60)
        rows = runs((light(col, y) for y in range(y0, y0 + h)), h // 12)
        if len(rows) != len(ROWS):
            raise ScenarioError('the keyboard shows %d rows of keys, not %d' % (len(rows), len(ROWS)))
        found = {}
        for (top, bottom), names in zip(rows, ROWS):
            y = y0 + top + (bottom - top) // 4  # above the key's caption
            spans = runs((light(x, y) for x in range(x0, x0 + w)), w // 60)
            if len(spans) < len(names):
                raise ScenarioError('a row of the keyboard shows %d keys, fewer than %d (%s ...)' %
                                    (len(spans), len(names), ' '.join(names[:4])))
            for (left, right), name in zip(spans, names):
                found.setdefault(name, (x0 + (left + right) // 2, y0 + (top + bottom) // 2))
        return found

    def tap_key(self, name, keys=None):
        keys = keys or self.keys()
        if name not in keys:
            raise ScenarioError('no key %s on the on-screen keyboard' % name)
        self.ui.click_at(*keys[name])
        time.sleep(0.08)

    def tap_text(self, text):
        """`text` key by key: lower-case letters and digits as they are, an
        upper-case letter after Shift, '.' and '\b' (退格) and '\r' (Enter)."""
        keys = self.keys()
        for ch in text:
            if ch == '\b':
                self.tap_key('BackSpace', keys)
            elif ch == '\r':
                self.tap_key('Return', keys)
            elif ch == ' ':
                self.tap_key('space', keys)
            elif ch.isupper():
                self.tap_key('Shift', keys)
                self.tap_key(ch.lower(), keys)
            else:
                self.tap_key(ch, keys)


class Candidates:
    """The input method's candidate window (IBus's panel): the words that
    the typed pinyin may stand for, the first one marked."""

    def __init__(self, shop):
        self.shop = shop

    def window(self):
        """(x, y, w, h) of the candidate window on the screen, or None."""
        return shown_x_window(self.shop, '"ibus-ui-gtk3" "Ibus-ui-gtk3"')

    def wait(self, timeout=PATIENCE):
        end = time.time() + timeout
        while time.time() < end:
            r = self.window()
            if r:
                time.sleep(0.3)  # drawn
                return self.window() or r
            time.sleep(0.2)
        raise ScenarioError('no candidate window showed within %ds' % timeout)

    def marked_rect(self):
        """(x, y, w, h) of the marked (first) candidate: the bluish block."""
        x0, y0, w, h = self.wait()
        px = self.shop.grab()
        xs, ys = [], []
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                r, g, b = px(x, y)
                if b > 150 and b - r > 60 and b - g > 20:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            raise ScenarioError('the candidate window marks no candidate')
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def marked(self):
        """The middle of the marked (first) candidate."""
        x, y, w, h = self.marked_rect()
        return (x + w // 2, y + h // 2)

    def tap_first(self):
        self.shop.ui.click_at(*self.marked())


# ---------------------------------------------------------------- a till without a keyboard

def touch_screen_only(shop):
    """The kernel's list of input devices (/sys/class/input, in the
    scenario's own mount namespace) made that of a till with a touch screen
    and no keyboard, as the till reads it when it starts: one device whose
    keys are the touch screen's BTN_TOUCH alone."""
    import os
    fake = os.path.join(shop.root, 'sys-class-input')
    dev = os.path.join(fake, 'input0', 'capabilities')
    os.makedirs(dev, exist_ok=True)
    with open(os.path.join(fake, 'input0', 'name'), 'w') as f:
        f.write('Touchscreen\n')
    with open(os.path.join(dev, 'key'), 'w') as f:
        f.write('400 0 0 0 0 0\n')  # BTN_TOUCH (330) only
    r = subprocess.run(['mount', '--bind', fake, '/sys/class/input'], capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise ScenarioError('the touch screen list could not be laid over /sys/class/input: %s' % r.stderr.strip())


PAD = 'touchkb::DigitPad'

# What finishes a window's step, as a person reads the screen: its captions,
# and the close glyphs and buttons by their control names.
FINISHING_TEXTS = ('保存', '确认', '确定', '退出', '关闭', '取消', '返回', '✕', '×', '确认退单', '反结账')
FINISHING_NAMES = ('saveButton', 'closeButton', 'closeIcon', 'closeImage', 'closePicture', 'titleCloseButton',
                   'exitButton', 'cancelButton', 'okButton', 'confirmButton')


def shown_keyboard(shop, listing=None):
    """('onboard', rect) or ('digit pad', rect) for the keyboard on the
    screen now, or None."""
    r = TouchKeyboard(shop).rect()
    if r:
        return ('onboard', r)
    for w in (listing or shop.ui.listing())['windows']:
        if w['class'] == PAD:
            return ('digit pad', tuple(w['rect']))
    return None


def overlaps(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def finishing_buttons(window):
    """The buttons of `window` (as listed) that finish its step, in sight."""
    return [c for c in window['controls'] if c['shown'][2] > 0 and c['shown'][3] > 0 and c['enabled']
            and c['class'] in ('QPushButton', 'QToolButton', 'QLabel')
            and (c['name'] in FINISHING_NAMES or
                 (c['class'] != 'QLabel' and c.get('text', '').replace('&', '').strip() in FINISHING_TEXTS))]


def check_clear_of_keyboard(shop, label, kind=None):
    """The keyboard stands (of `kind` when given) and covers neither the box
    that has the focus nor a button that finishes the box's window, and
    both are on the screen."""
    end = time.time() + PATIENCE
    while True:
        lst = shop.ui.listing()
        kb = shown_keyboard(shop, lst)
        if kb and (kind is None or kb[0] == kind):
            break
        if time.time() > end:
            return shop.check('%s: the %s comes' % (label, kind or 'keyboard'), False, '(showing %s)' % (kb,))
        time.sleep(0.2)
    time.sleep(0.3)  # placed: the window may have moved to make room
    lst = shop.ui.listing()
    kb = shown_keyboard(shop, lst)
    focus = lst.get('focus')
    window = next((w for w in lst['windows'] if focus and any(c.get('focus') for c in w['controls'])), None)
    wrong = []
    screen = (0, 0, 1024, 768)
    if not focus or not window:
        wrong.append('no box has the focus')
    else:
        if overlaps(focus['shown'], kb[1]) or not inside(focus['shown'], screen):
            wrong.append('box %s at %s' % (focus['name'], focus['shown']))
        for b in finishing_buttons(window):
            if overlaps(b['shown'], kb[1]) or not inside(b['shown'], screen):
                wrong.append('%s %s at %s' % (b['name'], b.get('text', ''), b['shown']))
    ok = shop.check('%s: the %s leaves the box and the buttons that finish the window in sight' % (label, kb[0]),
                    not wrong, '(%s at %s covers: %s)' % (kb[0], kb[1], '; '.join(wrong)))
    shop.screenshot(label)
    return ok


def inside(r, screen):
    x, y, w, h = r
    sx, sy, sw, sh = screen
    return x >= sx and y >= sy and x + w <= sx + sw and y + h <= sy + sh


class DigitPad(Screen):
    """The till's own digit pad, for the boxes of numbers, money and dates."""
    cls = PAD

    def tap_keys(self, keys):
        for k in keys:
            self.ui.click(self.cls, text=k, exact=True, cls='QPushButton')
            time.sleep(0.05)


# ---------------------------------------------------------------- the input method chooser

def chinese_engines():
    """How many Chinese engines IBus offers on this computer (the input
    method chooser asks which one when there is more than one)."""
    return sum(open(f, errors='replace').read().count('<language>zh')
               for f in glob.glob('/usr/share/ibus/component/*.xml'))


# The first box that takes Chinese asks for the input method when there is a
# choice; the choice stands from then on.
CHOOSER = {'to_come': None}


def choose_pinyin_if_asked(shop, chosen_before=False):
    """选择中文输入法 when the till asks for it: 智能拼音 tapped in its list
    (named in English under an English locale). `chosen_before`: the till
    may have asked already (a window that put the focus in a box that takes
    Chinese): the chooser is waited for a little only."""
    if CHOOSER['to_come'] is None:
        CHOOSER['to_come'] = chinese_engines() > 1
    if not CHOOSER['to_come']:
        return False
    CHOOSER['to_come'] = False
    try:
        shop.ui.wait_window('Timechoose', timeout=5 if chosen_before else PATIENCE)
    except ScenarioError:
        if chosen_before:
            return False
        raise
    shop.screenshot('input method chooser')
    shop.ui.click('Timechoose', 'methodBox')
    shop.ui.wait_popup()
    end = time.time() + PATIENCE
    while time.time() < end:
        for w in shop.ui.windows():
            for c in w['controls']:
                for cell in c.get('cells', []):
                    if cell['text'] in ('智能拼音', 'Intelligent Pinyin') and cell['rect'][2] > 0:
                        shop.ui.click_rect(cell['rect'])
                        shop.ui.wait_gone('Timechoose')
                        return True
        time.sleep(0.2)
    raise ScenarioError('智能拼音 is not in the chooser')
