"""The customer's second screen: two pictures and a short video in files/,
the screen on the second of two X screens, sampled from screenshots over a
few cycles, first with an empty order (the show over the whole screen),
then with an order on the till (the order column and the show beside it):
the pictures come back after each video and the order column stays in
front. Then the same till on one wide X screen of two monitors: the second
screen stands on the second monitor."""
import os
import struct
import subprocess
import time

from shop import flows
from shop.core import PATIENCE
from shop.screens import Login, Ordering

XVFB_SCREENS = ['1024x768x24', '1024x768x24']

# what the samples are told apart by
COLOURS = {
    'green': (0, 170, 0),        # the first picture
    'orange': (250, 160, 0),     # the second picture
    'video': (200, 0, 200),      # every frame of the video
    'band': (8, 156, 239),       # the order column's header band
    'white': (255, 255, 255),    # an empty picture panel
    'black': (0, 0, 0),          # an empty video panel, or nothing
}
PICTURE_SECONDS = 2
VIDEO_SECONDS = 3


def bmp(width, height, rgb):
    """A 24-bit Windows bitmap of one colour."""
    stride = (width * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * width + b'\0' * (stride - width * 3)
    pixels = row * height
    header = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def yuv(rgb):
    """The video levels (BT.601, limited range) of a colour."""
    r, g, b = rgb
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    return round(y), round(u), round(v)


def video(width, height, rgb, seconds, fps=5):
    """A short video of one colour: an AVI of uncompressed I420 frames (the
    ffmpeg backend of Qt Multimedia reads a file by its content, whatever
    its name)."""
    frames = seconds * fps
    y, u, v = yuv(rgb)
    frame = bytes([y]) * (width * height) + bytes([u]) * (width * height // 4) + bytes([v]) * (width * height // 4)

    def chunk(fourcc, body):
        return fourcc + struct.pack('<I', len(body)) + body + (b'\0' if len(body) % 2 else b'')

    def lst(kind, body):
        return chunk(b'LIST', kind + body)
    avih = struct.pack('<14I', 1000000 // fps, len(frame) * fps, 0, 0x10, frames, 0, 1, len(frame), width, height,
                       0, 0, 0, 0)
    strh = struct.pack('<4s4sIHHIIIIIIiI4h', b'vids', b'I420', 0, 0, 0, 0, 1, fps, 0, frames, len(frame), -1, 0,
                       0, 0, width, height)
    strf = struct.pack('<IiiHH4sIiiII', 40, width, height, 1, 12, b'I420', len(frame), 0, 0, 0, 0)
    hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))
    movi = lst(b'movi', b''.join(chunk(b'00dc', frame) for _ in range(frames)))
    # offsets from the 'movi' word
    idx = b''.join(struct.pack('<4sIII', b'00dc', 0x10, 4 + i * (8 + len(frame)), len(frame)) for i in range(frames))
    body = b'AVI ' + hdrl + movi + chunk(b'idx1', idx)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def lay_media(shop):
    files = os.path.join(shop.dir, 'files')
    os.makedirs(files, exist_ok=True)
    open(os.path.join(files, '1开业.bmp'), 'wb').write(bmp(64, 48, COLOURS['green']))
    open(os.path.join(files, '2套餐.bmp'), 'wb').write(bmp(64, 48, COLOURS['orange']))
    open(os.path.join(files, '3广告.wmv'), 'wb').write(video(64, 48, COLOURS['video'], VIDEO_SECONDS))


def kind(rgb):
    best, dist = 'other', 60 ** 2 * 3
    for name, c in COLOURS.items():
        d = sum((a - b) ** 2 for a, b in zip(rgb, c))
        if d < dist:
            best, dist = name, d
    return best


def sample(shop, points, seconds, screen=None, every=0.35, until=None, longest=None):
    """What the screen shows at `points` ({label: (x, y)}), a sample every
    `every` seconds for `seconds` seconds; with `until`, on after that until
    until(samples) holds (the show runs on the wall clock: a loaded machine
    plays it slower), `longest` seconds at most."""
    out = []
    shot = None
    start = time.time()
    end = start + seconds
    last = start + (longest or seconds)
    while time.time() < end or (until and not until(out) and time.time() < last):
        px = shop.grab(screen)
        out.append({label: kind(px(x, y)) for label, (x, y) in points.items()})
        if 'video' in out[-1].values() and not shot:
            shot = shop.screenshot('the video plays', screen=screen)
        time.sleep(every)
    return out


def pictures_after_videos(seq):
    """How many times a picture follows the video in the sequence of kinds."""
    back = 0
    in_video = False
    for k in seq:
        if k == 'video':
            in_video = True
        elif in_video and k in ('green', 'orange'):
            back += 1
            in_video = False
    return back


def both_pictures_after_video(seq):
    return 'video' in seq and {'green', 'orange'} <= set(seq[seq.index('video'):])


def on_x_screen(shop, screen, title):
    """The top-level windows whose name begins with `title` on X screen
    `screen`: their positions as xwininfo gives them."""
    r = subprocess.run(['xwininfo', '-root', '-children', '-display', '%s.%d' % (shop.display, screen)],
                       capture_output=True, text=True, timeout=PATIENCE, env=dict(os.environ, LANG='C.UTF-8'))
    # the name is the title with the program's name after it
    return [line.split()[-2:] for line in r.stdout.splitlines() if '"%s' % title in line]


def run(shop):
    flows.first_start(shop)
    lay_media(shop)
    shop.write_ini({'fp': {'show': 'yes', 'pi': '1', 'PicMov': '图片和视频轮换播放',
                           'pictime': str(PICTURE_SECONDS)}})
    flows.start_and_login(shop)
    o = Ordering(shop)
    o.wait_ready()
    shop.ui.wait_window('TfpggN', timeout=PATIENCE)

    # [fp] pi = 1: the second X screen, the till alone on the first
    shop.check('the second screen stands on X screen 1', len(on_x_screen(shop, 1, '副屏')) == 1,
               repr(on_x_screen(shop, 1, '副屏')))
    shop.check_eq('no second screen over the till on X screen 0', on_x_screen(shop, 0, '副屏'), [])
    shop.screenshot('till on screen 0', screen=0)

    # an empty order: the show over the whole screen, a few cycles
    cycle = 2 * PICTURE_SECONDS + VIDEO_SECONDS + 1
    # on a loaded machine a sample may come seconds after the one before and
    # miss a picture's turn: sampled on until both were seen after a video
    full = sample(shop, {'left': (200, 200), 'right': (770, 575)}, 3 * cycle, screen=1,
                  until=lambda out: pictures_after_videos([s['left'] for s in out]) >= 2 and
                  both_pictures_after_video([s['left'] for s in out]), longest=12 * cycle)
    shop.screenshot('second screen, empty order', screen=1)
    left = [s['left'] for s in full]
    shop.say('(empty order, left half: %s)' % ' '.join(left))
    shop.check('the video plays', 'video' in left, repr(left))
    shop.check('both pictures are seen after the video', both_pictures_after_video(left), repr(left))
    shop.check('the pictures come back after each video of a few cycles', pictures_after_videos(left) >= 2,
               repr(left))

    # an order on the till: the order column in front, the show beside it
    o.click_tile('牛肉饭')
    flows.wait_lines(o, 1)
    shop.check_soon('the order line is on the second screen',
                    lambda: any('牛肉饭' in r for r in shop.ui.rows('TfpggN', 'lineGrid')),
                    lambda: repr(shop.ui.rows('TfpggN', 'lineGrid')))
    small = sample(shop, {'band': (20, 28), 'column': (100, 150), 'media': (770, 575)}, 3 * cycle, screen=1,
                   until=lambda out: pictures_after_videos([s['media'] for s in out]) >= 1, longest=12 * cycle)
    shop.screenshot('second screen, an order', screen=1)
    media = [s['media'] for s in small]
    shop.say('(an order, the show: %s)' % ' '.join(media))
    shop.check('the order column stays in front of the show',
               all(s['band'] == 'band' and s['column'] not in ('video', 'black', 'green', 'orange') for s in small),
               repr([s for s in small if s['band'] != 'band' or s['column'] in ('video', 'black', 'green', 'orange')][:5]))
    shop.check('beside the order the pictures come back after the video', pictures_after_videos(media) >= 1,
               repr(media))

    # one X screen of two monitors side by side: [fp] pi = 1 is the right one
    shop.kill_till(15)
    wide(shop)


def wide(shop):
    import run as runner
    xvfb, display = runner.start_xvfb(shop.logs, ['2048x768x24'])
    first_display = shop.display
    try:
        env = dict(os.environ, DISPLAY=display)
        for args in (['--setmonitor', 'LEFT', '1024/270x768/203+0+0', 'screen'],
                     ['--setmonitor', 'RIGHT', '1024/270x768/203+1024+0', 'none']):
            subprocess.run(['xrandr'] + args, env=env, capture_output=True, timeout=PATIENCE)
        monitors = subprocess.run(['xrandr', '--listmonitors'], env=env, capture_output=True, text=True,
                                  timeout=PATIENCE).stdout
        shop.say('(monitors: %s)' % ' | '.join(monitors.splitlines()))
        shop.display = display
        shop.start_till()
        Login(shop).login()
        o = Ordering(shop)
        o.wait_ready()
        w = shop.ui.wait_window('TfpggN', timeout=PATIENCE)
        shop.check_eq('on one wide screen the second screen takes the right monitor', w['rect'], [1024, 0, 1024, 768])
        till = shop.ui.find_window('Tqt')
        shop.check_eq('the till keeps the left monitor', till and till['rect'], [0, 0, 1024, 768])
        # the show's first picture painted there (a loaded machine paints late)
        end = time.time() + PATIENCE
        while True:
            right = kind(shop.grab()(1024 + 200, 200))
            if right in ('green', 'orange', 'video', 'white') or time.time() > end:
                break
            time.sleep(0.2)
        shop.screenshot('one wide screen')
        shop.check('the right monitor shows the show', right in ('green', 'orange', 'video', 'white'), right)
        shop.kill_till(15)
    finally:
        shop.display = first_display
        xvfb.terminate()
