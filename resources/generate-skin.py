#!/usr/bin/python3
"""Paints the default skin into bitmap/<id>.png.

The build only packs the committed images; run this after changing the art or a position text:
    resources/generate-skin.py [--preview FOLDER]
Needs Pillow (Debian python3-pil) and the Nanum fonts (fonts-nanum). Every image that fills a
control takes its size from the control's rectangle in csv/103.csv, csv/138.csv or csv/165.csv, and
buttons are painted over the piece of window background they cover, so rounded corners blend in.
--preview also writes composites of the three windows, as a window draws them, for a quick look.
"""
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = "/usr/share/fonts/truetype/nanum/"

# The check boxes' own colours: the whole skin is built from them.
PANEL = (0x1E, 0x21, 0x26)
BOX = (0x39, 0x39, 0x3B)
ACCENT = (0x89, 0x95, 0xFF)
LABEL = (0x99, 0x99, 0x99)
FRAME = (0x73, 0x74, 0x76)
TITLE_BAR = (0x15, 0x17, 0x1B)
WHITE = (0xF2, 0xF3, 0xF8)


def font(name, size):
    return ImageFont.truetype(FONTS + name, size)


def read_positions(csv_id):
    rects = {}
    with open(os.path.join(HERE, "csv", "%d.csv" % csv_id), encoding="utf-8") as f:
        for line in f:
            fields = [x for x in line.strip().split(",") if x]
            if not fields or fields[0].lower() == "end":
                break
            rects[fields[0]] = tuple(int(v) for v in fields[1:5])
    return rects


def size_of(rect):
    return rect[2] - rect[0], rect[3] - rect[1]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vertical_gradient(w, h, stops):
    """stops: [(position 0..1, colour)], painted top to bottom."""
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        t = y / max(1, h - 1)
        for i in range(len(stops) - 1):
            if stops[i][0] <= t <= stops[i + 1][0]:
                span = stops[i + 1][0] - stops[i][0]
                c = mix(stops[i][1], stops[i + 1][1], (t - stops[i][0]) / span if span else 0)
                break
        for x in range(w):
            px[x, y] = c
    return img


def glow(base, shape_mask, colour, radius, strength=1.0):
    """Adds a blurred halo of colour where shape_mask is set."""
    halo = shape_mask.filter(ImageFilter.GaussianBlur(radius))
    if strength != 1.0:
        halo = halo.point(lambda v: min(255, int(v * strength)))
    base.paste(Image.new("RGB", base.size, colour), (0, 0), halo)


def ridge(w, base_y, roughness, seed, steps=9):
    """A mountain ridge line by midpoint displacement: heights per column."""
    rnd = random.Random(seed)
    n = 2**steps + 1
    pts = [0.0] * n
    pts[0], pts[-1] = rnd.uniform(-1, 1), rnd.uniform(-1, 1)
    step, scale = n - 1, 1.0
    while step > 1:
        half = step // 2
        for i in range(half, n, step):
            pts[i] = (pts[i - half] + pts[i + half]) / 2 + rnd.uniform(-scale, scale)
        step, scale = half, scale * 0.55
    return [base_y - pts[int(x * (n - 1) / max(1, w - 1))] * roughness for x in range(w)]


def paint_scene(w, h, seed=7, moon_at=(0.70, 0.30), castle_at=0.24):
    """The game art: a moonlit valley with a castle on a crag, ranges fading into mist. moon_at and
    castle_at place them as fractions of the width (and the height, for the moon)."""
    sky = vertical_gradient(
        w, h, [(0.0, (0x0B, 0x0D, 0x1C)), (0.45, (0x22, 0x1F, 0x48)), (0.78, (0x4E, 0x35, 0x66)), (1.0, (0x8A, 0x5A, 0x78))]
    )
    rnd = random.Random(seed)
    draw = ImageDraw.Draw(sky)
    for _ in range(int(w * h / 900)):
        x, y = rnd.randrange(w), rnd.randrange(int(h * 0.7))
        b = rnd.randrange(90, 255)
        draw.point((x, y), fill=(b, b, min(255, b + 20)))
        if rnd.random() < 0.06:
            draw.point([(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)], fill=(b // 2, b // 2, b // 2 + 20))

    # The moon with its halo and a faint crater or two.
    mx, my, mr = int(w * moon_at[0]), int(h * moon_at[1]), max(12, int(h * 0.14))
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).ellipse((mx - mr, my - mr, mx + mr, my + mr), fill=255)
    glow(sky, mask, (0xC8, 0xB8, 0xFF), mr * 0.9, 0.9)
    glow(sky, mask, (0xFF, 0xF0, 0xD8), mr * 0.25, 1.0)
    draw = ImageDraw.Draw(sky)
    draw.ellipse((mx - mr, my - mr, mx + mr, my + mr), fill=(0xF4, 0xEC, 0xD8))
    for dx, dy, r in ((-0.3, -0.2, 0.22), (0.25, 0.15, 0.15), (-0.05, 0.4, 0.1)):
        cx, cy, rr = mx + dx * mr, my + dy * mr, r * mr
        draw.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), fill=(0xE2, 0xD8, 0xC4))

    # Ranges from far to near, each darker and lower, with mist between them.
    layers = [
        (0.62, 0.10, (0x3C, 0x33, 0x66), 11),
        (0.72, 0.09, (0x2A, 0x25, 0x4C), 23),
        (0.84, 0.07, (0x1A, 0x18, 0x30), 31),
    ]
    for base, rough, colour, lseed in layers:
        heights = ridge(w, h * base, h * rough * 2.2, lseed)
        poly = [(0, h)] + [(x, heights[x]) for x in range(w)] + [(w - 1, h)]
        draw.polygon(poly, fill=colour)
        mist = Image.new("L", (w, h), 0)
        md = ImageDraw.Draw(mist)
        for _ in range(5):
            cx = rnd.randrange(w)
            cy = int(h * base + rnd.uniform(-0.02, 0.04) * h)
            md.ellipse((cx - w * 0.25, cy - h * 0.02, cx + w * 0.25, cy + h * 0.03), fill=70)
        mist = mist.filter(ImageFilter.GaussianBlur(h * 0.03))
        sky.paste(Image.new("RGB", (w, h), (0x9A, 0x88, 0xC0)), (0, 0), mist)
        draw = ImageDraw.Draw(sky)

    # The crag and the castle on it, in front of the far ranges.
    cx = int(w * castle_at)
    crag_top = int(h * 0.60)
    castle_colour = (0x10, 0x10, 0x1E)
    draw.polygon(
        [(cx - w * 0.16, h), (cx - w * 0.07, crag_top + h * 0.06), (cx - w * 0.03, crag_top), (cx + w * 0.06, crag_top),
         (cx + w * 0.09, crag_top + h * 0.08), (cx + w * 0.2, h)],
        fill=castle_colour,
    )
    unit = max(2, int(h * 0.012))
    lights = []
    towers = [(-0.028, 0.22, 0.016), (0.0, 0.32, 0.02), (0.03, 0.18, 0.014), (0.05, 0.12, 0.012), (-0.05, 0.1, 0.012)]
    draw.rectangle((cx - w * 0.05, crag_top - h * 0.08, cx + w * 0.06, crag_top + 1), fill=castle_colour)
    for i in range(0, int(w * 0.11), unit * 2):
        x = cx - w * 0.05 + i
        draw.rectangle((x, crag_top - h * 0.08 - unit, x + unit - 1, crag_top - h * 0.08), fill=castle_colour)
    for ox, th, tw in towers:
        x0, x1 = cx + ox * w - tw * w, cx + ox * w + tw * w
        top = crag_top - th * h
        draw.rectangle((x0, top, x1, crag_top), fill=castle_colour)
        draw.polygon([(x0 - unit, top), (x1 + unit, top), ((x0 + x1) / 2, top - th * h * 0.45)], fill=castle_colour)
        for k in range(2):
            ly = top + th * h * (0.25 + 0.3 * k)
            lights.append(((x0 + x1) / 2, ly))
    light_mask = Image.new("L", (w, h), 0)
    lm = ImageDraw.Draw(light_mask)
    for lx, ly in lights:
        lm.rectangle((lx - unit / 2, ly - unit, lx + unit / 2, ly + unit), fill=255)
    glow(sky, light_mask, (0xFF, 0xB0, 0x50), unit * 2.5, 1.6)
    sky.paste(Image.new("RGB", (w, h), (0xFF, 0xD8, 0x80)), (0, 0), light_mask)

    # Low mist over the valley floor and a vignette that keeps the edges dark.
    floor = Image.new("L", (w, h), 0)
    ImageDraw.Draw(floor).rectangle((0, int(h * 0.9), w, h), fill=90)
    floor = floor.filter(ImageFilter.GaussianBlur(h * 0.05))
    sky.paste(Image.new("RGB", (w, h), (0x6A, 0x5E, 0x90)), (0, 0), floor)
    vignette = Image.new("L", (w, h), 0)
    vd = ImageDraw.Draw(vignette)
    vd.rectangle((0, 0, w, h), fill=150)
    vd.ellipse((-w * 0.15, -h * 0.35, w * 1.15, h * 1.25), fill=0)
    vignette = vignette.filter(ImageFilter.GaussianBlur(min(w, h) * 0.12))
    sky.paste(Image.new("RGB", (w, h), (0x05, 0x05, 0x0C)), (0, 0), vignette)
    return sky


def rounded_mask(w, h, radius):
    m = Image.new("L", (w * 4, h * 4), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, w * 4 - 1, h * 4 - 1), radius * 4, fill=255)
    return m.resize((w, h), Image.LANCZOS)


def text_centre(img, box, text, fnt, fill, shadow=None, dy=0):
    d = ImageDraw.Draw(img)
    l, t, r, b = d.textbbox((0, 0), text, font=fnt)
    x = box[0] + (box[2] - box[0] - (r - l)) / 2 - l
    y = box[1] + (box[3] - box[1] - (b - t)) / 2 - t + dy
    if shadow:
        d.text((x + 1, y + 1), text, font=fnt, fill=shadow)
    d.text((x, y), text, font=fnt, fill=fill)


# Button looks: gradient top and bottom, border, label colour; per state.
PRIMARY = {
    "normal": ((0x8E, 0x9A, 0xFF), (0x4E, 0x5A, 0xD0), (0xB4, 0xBC, 0xFF), WHITE),
    "hover": ((0xB0, 0xB8, 0xFF), (0x66, 0x72, 0xE8), (0xE0, 0xE4, 0xFF), (0xFF, 0xFF, 0xFF)),
    "pressed": ((0x3E, 0x48, 0xA8), (0x5A, 0x66, 0xD8), (0x8E, 0x96, 0xE0), (0xD8, 0xDC, 0xF0)),
    "disabled": ((0x3A, 0x3C, 0x44), (0x2C, 0x2E, 0x34), (0x4A, 0x4C, 0x52), (0x6A, 0x6D, 0x73)),
}
SECONDARY = {
    "normal": ((0x44, 0x46, 0x4E), (0x2E, 0x30, 0x36), FRAME, (0xD0, 0xD2, 0xD8)),
    "hover": ((0x55, 0x58, 0x66), (0x3A, 0x3D, 0x4A), ACCENT, WHITE),
    "pressed": ((0x24, 0x26, 0x2C), (0x34, 0x36, 0x3E), (0x5A, 0x5C, 0x62), (0xB0, 0xB2, 0xB8)),
    "disabled": ((0x2C, 0x2E, 0x33), (0x26, 0x28, 0x2C), (0x3A, 0x3C, 0x40), (0x5A, 0x5C, 0x60)),
}


def button(background, label, state, look, size_px, radius=5, weight="NanumSquareB.ttf"):
    """A button face painted over the piece of background it covers."""
    w, h = background.size
    top, bottom, border, ink = look[state]
    face = vertical_gradient(w, h, [(0, top), (1, bottom)])
    if state == "hover":
        # A soft inner light along the top edge.
        hl = Image.new("L", (w, h), 0)
        ImageDraw.Draw(hl).rectangle((2, 1, w - 3, h // 3), fill=80)
        face.paste(Image.new("RGB", (w, h), (0xFF, 0xFF, 0xFF)), (0, 0), hl.filter(ImageFilter.GaussianBlur(2)))
    out = background.copy()
    edge = Image.new("RGB", (w, h), border)
    out.paste(edge, (0, 0), rounded_mask(w, h, radius))
    inner = rounded_mask(w - 2, h - 2, max(1, radius - 1))
    out.paste(face.crop((1, 1, w - 1, h - 1)), (1, 1), inner)
    dy = 1 if state == "pressed" else 0
    shadow = (0x10, 0x12, 0x20) if state != "disabled" else None
    text_centre(out, (0, 0, w, h), label, font(weight, size_px), ink, shadow, dy)
    return out


def glyph_button(kind, state):
    """The 20 x 20 title bar buttons, shared by the launcher window and the install dialog."""
    w = h = 20
    looks = {
        "normal": ((0x2A, 0x2D, 0x34), (0x20, 0x22, 0x28), (0x3C, 0x3F, 0x46), LABEL),
        "hover": ((0x3A, 0x3E, 0x4C), (0x2C, 0x30, 0x3C), ACCENT, WHITE),
        "pressed": ((0x16, 0x18, 0x1C), (0x22, 0x24, 0x2A), (0x5A, 0x5C, 0x62), (0xB0, 0xB2, 0xB8)),
    }
    if kind == "close" and state != "normal":
        looks["hover"] = ((0xD0, 0x4A, 0x5A), (0xA0, 0x30, 0x40), (0xF0, 0x80, 0x8C), WHITE)
        looks["pressed"] = ((0x80, 0x24, 0x30), (0xA0, 0x30, 0x40), (0xC0, 0x50, 0x5C), (0xF0, 0xD0, 0xD4))
    top, bottom, border, ink = looks[state]
    img = Image.new("RGB", (w, h), TITLE_BAR)
    img.paste(Image.new("RGB", (w, h), border), (0, 0), rounded_mask(w, h, 4))
    img.paste(vertical_gradient(w - 2, h - 2, [(0, top), (1, bottom)]), (1, 1), rounded_mask(w - 2, h - 2, 3))
    big = Image.new("L", (w * 4, h * 4), 0)
    d = ImageDraw.Draw(big)
    o = 4 if state == "pressed" else 0
    if kind == "close":
        d.line((24, 24 + o, 56, 56 + o), fill=255, width=7)
        d.line((56, 24 + o, 24, 56 + o), fill=255, width=7)
    else:
        d.line((22, 52 + o, 58, 52 + o), fill=255, width=7)
    img.paste(Image.new("RGB", (w, h), ink), (0, 0), big.resize((w, h), Image.LANCZOS))
    return img


def progress_fill(w, h, colours):
    """A bar fill whose columns look right at any width: a gloss along the top, ticks every 8 px."""
    img = vertical_gradient(w, h, [(0, colours[0]), (0.45, colours[1]), (1, colours[2])])
    d = ImageDraw.Draw(img)
    d.line((0, 0, w, 0), fill=mix(colours[0], (255, 255, 255), 0.5))
    for x in range(7, w, 8):
        d.line((x, 1, x, h - 1), fill=mix(colours[1], (0, 0, 0), 0.18))
    return img


def frame_rect(d, rect, fill=None, outline=BOX):
    d.rectangle((rect[0] - 1, rect[1] - 1, rect[2], rect[3]), fill=fill, outline=outline)


def logo_badge(w, h, text, sub, colours, ink):
    img = vertical_gradient(w, h, [(0, colours[0]), (1, colours[1])])
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=mix(colours[0], (255, 255, 255), 0.35))
    if sub:
        text_centre(img, (0, 2, w, h - 12), text, font("NanumSquareB.ttf", 17), ink)
        text_centre(img, (0, h - 15, w, h - 2), sub, font("NanumGothic.ttf", 9), mix(ink, colours[1], 0.3))
    else:
        text_centre(img, (0, 0, w, h), text, font("NanumSquareB.ttf", 18), ink)
    return img


def title_logo(img, rect, size):
    """The game's word mark, painted into a background."""
    d = ImageDraw.Draw(img)
    f = font("NanumMyeongjoBold.ttf", size)
    x, y = rect[0], rect[1]
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).text((x, y), "VELMORA", font=f, fill=255)
    glow(img, mask, ACCENT, 4, 1.2)
    d.text((x + 1, y + 1), "VELMORA", font=f, fill=(0x08, 0x08, 0x10))
    d.text((x, y), "VELMORA", font=f, fill=(0xEE, 0xE8, 0xFF))


def launcher_window(pos):
    w, h = size_of(pos["IMAGE_Background"])
    bar_h = pos["Web_Notice"][1] - 6
    panel_top = pos["Web_Notice"][3]
    img = Image.new("RGB", (w, h), PANEL)
    scene = paint_scene(w, panel_top - bar_h)
    img.paste(scene, (0, bar_h))
    d = ImageDraw.Draw(img)
    # Title bar with the word mark and the game's subtitle.
    img.paste(vertical_gradient(w, bar_h, [(0, (0x1B, 0x1D, 0x23)), (1, TITLE_BAR)]), (0, 0))
    d.line((0, bar_h - 1, w, bar_h - 1), fill=BOX)
    title_logo(img, pos["IMAGE_FernwayBI"], 24)
    gb = pos["IMAGE_GameBI"]
    d.text((gb[0], gb[1] + 4), "벨모라 · 잊혀진 달의 왕국", font=font("NanumBarunGothic.ttf", 12), fill=LABEL)
    # The notice area's frame: a page shown there sits inside it.
    n = pos["Web_Notice"]
    d.rectangle((n[0] - 1, n[1] - 1, n[2], n[3]), outline=(0x2E, 0x2C, 0x4A))
    caption = font("NanumSquareB.ttf", 26)
    text_centre(img, (n[0], n[3] - 74, n[2] - 250, n[3] - 40), "달빛 아래, 새로운 전설이", caption, WHITE, (0, 0, 0))
    text_centre(img, (n[0], n[3] - 44, n[2] - 250, n[3] - 16), "시즌 3  ·  월광의 성채 업데이트",
                font("NanumBarunGothic.ttf", 13), (0xC8, 0xC4, 0xE8), (0, 0, 0))
    # Bottom panel: an accent line where the art ends, grooves under the bars.
    img.paste(vertical_gradient(w, h - panel_top, [(0, (0x24, 0x27, 0x2E)), (0.25, PANEL), (1, PANEL)]), (0, panel_top))
    for x in range(w):
        t = 1 - abs(x - w / 2) / (w / 2)
        d.point((x, panel_top), fill=mix(PANEL, ACCENT, 0.25 + 0.6 * t))
    for name in ("PROGRESS_TotalProgress", "PROGRESS_FileProgress"):
        frame_rect(d, pos[name], fill=(0x12, 0x14, 0x18), outline=(0x2C, 0x30, 0x38))
    # The check boxes paint their own rows; keep them on the plain panel colour.
    for name in ("CHECK_01", "CHECK_02", "CHECK_03"):
        d.rectangle(tuple(v - (1 if i >= 2 else 0) for i, v in enumerate(pos[name])), fill=PANEL)
    sx = pos["BUTTON_Exit"][0] - 10
    d.line((sx, panel_top + 8, sx, h - 8), fill=(0x2C, 0x2F, 0x36))
    return img


def install_background(pos):
    w, h = size_of(pos["IMAGE_Background"])
    head = pos["TXT_CopyRight"][1] - 8
    img = Image.new("RGB", (w, h), PANEL)
    # A band of the same valley: the castle and the moon to the right of the title.
    scene_h = head * 3
    art = paint_scene(w, scene_h, seed=3, moon_at=(0.97, 0.34), castle_at=0.84)
    top = int(scene_h * 0.22)
    img.paste(art.crop((0, top, w, top + head)), (0, 0))
    shade = Image.new("L", (w, head), 0)
    sd = ImageDraw.Draw(shade)
    for x in range(w):
        sd.line((x, 0, x, head), fill=int(200 * max(0.0, 1 - x / (w * 0.75)) ** 1.2))
    img.paste(Image.new("RGB", (w, head), TITLE_BAR), (0, 0), shade)
    d = ImageDraw.Draw(img)
    d.rectangle((0, 0, w - 1, h - 1), outline=BOX)
    d.line((0, head, w, head), fill=mix(PANEL, ACCENT, 0.6))
    logo = pos["IMAGE_FernwayBI"]
    d.text((logo[2] + 16, logo[1] + 2), "벨모라 설치", font=font("NanumSquareB.ttf", 18), fill=WHITE)
    d.text((logo[2] + 16, logo[1] + 26), "이용약관을 확인하고 설치할 폴더를 선택해 주세요.",
           font=font("NanumBarunGothic.ttf", 11), fill=(0xC0, 0xC2, 0xCC))
    frame_rect(d, pos["TXT_CopyRight"], fill=(0x16, 0x18, 0x1C))
    frame_rect(d, pos["TXT_InstallFolder"], fill=(0x16, 0x18, 0x1C))
    for name in ("CHECK_01", "CHECK_02", "CHECK_03"):
        d.rectangle(tuple(v - (1 if i >= 2 else 0) for i, v in enumerate(pos[name])), fill=PANEL)
    sep = pos["BUTTON_Agree"][1] - 8
    d.line((16, sep, w - 17, sep), fill=(0x2C, 0x2F, 0x36))
    return img


def message_frame(pos, title_rect):
    """Left, middle and right frame pieces and the whole box at its initial width."""
    w, h = size_of(pos["Message_InitRect"])
    band = title_rect[3] + 6
    body = vertical_gradient(w, h, [(0, (0x2A, 0x2D, 0x35)), (band / h, (0x22, 0x25, 0x2B)), (band / h + 0.001, PANEL), (1, (0x1A, 0x1C, 0x21))])
    d = ImageDraw.Draw(body)
    d.line((0, band, w, band), fill=BOX)
    d.line((0, 0, w, 0), fill=ACCENT)
    d.line((0, 1, w, 1), fill=mix(ACCENT, PANEL, 0.6))
    d.rectangle((0, 0, w - 1, h - 1), outline=BOX)
    d.line((0, 0, w, 0), fill=ACCENT)
    return body


def save(img, bitmap_id):
    path = os.path.join(HERE, "bitmap", "%d.png" % bitmap_id)
    img.save(path, optimize=True)


def main():
    preview = None
    if len(sys.argv) == 3 and sys.argv[1] == "--preview":
        preview = sys.argv[2]
    os.makedirs(os.path.join(HERE, "bitmap"), exist_ok=True)
    launcher = read_positions(103)
    box = read_positions(138)
    install = read_positions(165)

    # Launcher window.
    bg = launcher_window(launcher)
    save(bg, 101)

    def crop(image, rect):
        return image.crop(rect)

    start = crop(bg, launcher["BUTTON_Exit"])
    for state, bid in (("normal", 126), ("hover", 127), ("pressed", 125), ("disabled", 1019)):
        save(button(start, "게임시작", state, PRIMARY, 20), bid)
    for kind, ids in (("close", (129, 130, 131)), ("minimize", (132, 133, 134))):
        for state, bid in zip(("normal", "hover", "pressed"), ids):
            save(glyph_button(kind, state), bid)
    tw, th = size_of(launcher["PROGRESS_TotalProgress"])
    save(progress_fill(tw, th, ((0xC8, 0xCE, 0xFF), ACCENT, (0x5A, 0x64, 0xD8))), 128)
    fw, fh = size_of(launcher["PROGRESS_FileProgress"])
    save(progress_fill(fw, fh, ((0xB8, 0xF0, 0xE8), (0x5C, 0xC8, 0xC0), (0x2E, 0x8A, 0x90))), 135)
    save(glyph_button("minimize", "normal").resize((16, 16), Image.LANCZOS), 136)

    # Message box.
    frame = message_frame(box, box["Message_Title"])
    left_w, right_w, mid_w = 20, 20, 10
    fw_, fh_ = frame.size
    save(crop(frame, (0, 0, left_w, fh_)), 141)
    save(crop(frame, (fw_ // 2, 0, fw_ // 2 + mid_w, fh_)), 140)
    save(crop(frame, (fw_ - right_w, 0, fw_, fh_)), 139)
    title = crop(frame, box["Message_Title"])
    td = ImageDraw.Draw(title)
    ty = title.size[1] // 2
    td.ellipse((2, ty - 6, 14, ty + 6), fill=ACCENT)
    text_centre(title, (2, ty - 6, 14, ty + 6), "!", font("NanumSquareB.ttf", 10), PANEL)
    td.text((20, ty - 8), "알림", font=font("NanumSquareB.ttf", 14), fill=WHITE)
    save(title, 143)
    for state, bid in zip(("normal", "hover", "pressed"), (144, 145, 146)):
        save(glyph_button("close", state), bid)
    under = crop(frame, box["Message_Button02"])
    groups = (("확인", PRIMARY, (151, 152, 153)), ("예", PRIMARY, (160, 161, 147)), ("아니오", SECONDARY, (154, 155, 156)),
              ("다시 시도", PRIMARY, (157, 158, 159)), ("취소", SECONDARY, (148, 149, 150)))
    for label, look, ids in groups:
        for state, bid in zip(("normal", "hover", "pressed"), ids):
            save(button(under, label, state, look, 13, radius=4), bid)

    # Install dialog.
    ibg = install_background(install)
    save(ibg, 166)
    lw, lh = size_of(install["IMAGE_FernwayBI"])
    logos = {
        137: ("VELMORA", "QUILLMARK GAMES", ((0x2A, 0x2C, 0x48), (0x16, 0x17, 0x26)), (0xE6, 0xE8, 0xFF)),
        162: ("NHN", "게임 포털", ((0x2E, 0x8B, 0x57), (0x1A, 0x5C, 0x38)), WHITE),
        1016: ("DAUM", "게임 포털", ((0x3B, 0x6E, 0xD8), (0x24, 0x48, 0x9C)), WHITE),
        1017: ("NAVER", "게임 포털", ((0x22, 0xA8, 0x5A), (0x14, 0x70, 0x3C)), WHITE),
        1018: ("NC", "게임 포털", ((0xB8, 0x3A, 0x3A), (0x7A, 0x22, 0x24)), WHITE),
    }
    for bid, (text, sub, colours, ink) in logos.items():
        save(logo_badge(lw, lh, text, sub, colours, ink), bid)
    for name, label, look, ids, size in (("BUTTON_Agree", "동의 및 설치", PRIMARY, (167, 168, 170, None), 14),
                                         ("BUTTON_Exit", "종료", SECONDARY, (171, 172, 169, None), 14),
                                         ("BUTTON_FIND", "찾아보기", SECONDARY, (174, 175, 173, None), 13)):
        under = crop(ibg, install[name])
        for state, bid in zip(("normal", "hover", "pressed", "disabled"), ids):
            if bid is not None:
                save(button(under, label, state, look, size), bid)

    if preview:
        write_previews(preview, launcher, box, install)


def load(bitmap_id):
    return Image.open(os.path.join(HERE, "bitmap", "%d.png" % bitmap_id)).convert("RGB")


def write_previews(folder, launcher, box, install):
    """The windows as a drawing back end shows them, for looking at the art."""
    os.makedirs(folder, exist_ok=True)
    img = load(101)
    img.paste(load(126), launcher["BUTTON_Exit"][:2])
    img.paste(load(130), launcher["BUTTON_Close"][:2])
    img.paste(load(132), launcher["BUTTON_Minimize"][:2])
    total, current = load(128), load(135)
    img.paste(total.crop((0, 0, total.size[0] * 62 // 100, total.size[1])), launcher["PROGRESS_TotalProgress"][:2])
    img.paste(current.crop((0, 0, current.size[0] * 35 // 100, current.size[1])), launcher["PROGRESS_FileProgress"][:2])
    d = ImageDraw.Draw(img)
    f = font("NanumGothic.ttf", 11)
    d.text(launcher["TXT_Status"][:2], "새 파일을 내려받고 있습니다.", font=f, fill=LABEL)
    d.text(launcher["TXT_CurrentFile"][:2], "data/world/moonkeep.pak", font=f, fill=LABEL)
    d.text(launcher["TXT_Progress"][:2], "12.4 MB / 20.0 MB · 512 KB/초 · 15초 남음", font=f, fill=LABEL)
    d.text(launcher["TXT_Version"][:2], "런처 버전 1.0.0", font=f, fill=LABEL)
    for i, name in enumerate(("CHECK_01", "CHECK_02", "CHECK_03")):
        check_box(img, launcher[name], ["바탕화면에 벨모라 바로가기를 생성합니다.", "벨모라를 시작페이지로 설정합니다.",
                                        "게임 시작과 더불어 모든 화면을 최소화합니다."][i], i != 1)
    img.save(os.path.join(folder, "launcher.png"))

    w, h = size_of(box["Message_InitRect"])
    wide = w + 120
    m = Image.new("RGB", (wide, h))
    left, mid, right = load(141), load(140), load(139)
    m.paste(left, (0, 0))
    m.paste(mid.resize((wide - left.size[0] - right.size[0], h)), (left.size[0], 0))
    m.paste(right, (wide - right.size[0], 0))
    m.paste(load(143), box["Message_Title"][:2])
    m.paste(load(144), (box["BUTTON_Close"][0] + 120, box["BUTTON_Close"][1]))
    m.paste(load(161), (box["Message_Button01"][0] + 120, box["Message_Button01"][1]))
    m.paste(load(154), (box["Message_Button02"][0] + 120, box["Message_Button02"][1]))
    text_centre(m, (box["Message_Content"][0], box["Message_Content"][1], wide - 20, box["Message_Content"][3]),
                "게임을 설치할 폴더를 직접 선택하시겠습니까?", font("NanumGothic.ttf", 12), LABEL)
    m.save(os.path.join(folder, "message.png"))

    i = load(166)
    i.paste(load(137), install["IMAGE_FernwayBI"][:2])
    for name, bid in (("BUTTON_Minimize", 132), ("BUTTON_Close", 129), ("BUTTON_Agree", 168), ("BUTTON_Exit", 171),
                      ("BUTTON_FIND", 174)):
        i.paste(load(bid), install[name][:2])
    d = ImageDraw.Draw(i)
    terms = install["TXT_CopyRight"]
    for n, line in enumerate(["제1조 (목적)", "이 약관은 회사가 제공하는 게임 서비스의 이용 조건과 절차를 정합니다.",
                              "제2조 (정의)", "이 약관에서 사용하는 용어의 뜻은 다음과 같습니다."]):
        d.text((terms[0] + 4, terms[1] + 4 + n * 16), line, font=f, fill=(0xD0, 0xD2, 0xD8))
    d.text((install["TXT_InstallFolder"][0] + 4, install["TXT_InstallFolder"][1] + 4), "/home/player/Games/Velmora/vel",
           font=f, fill=(0xD0, 0xD2, 0xD8))
    d.text(install["TXT_HaveSpace"][:2], "-남은 디스크 공간:120.45GB", font=f, fill=LABEL)
    d.text(install["TXT_NeedSpace"][:2], "-필요한 디스크 공간:2.00GB", font=f, fill=LABEL)
    for k, name in enumerate(("CHECK_01", "CHECK_02", "CHECK_03")):
        check_box(i, install[name], ["바탕화면에 벨모라 바로가기를 생성합니다.", "벨모라를 시작페이지로 설정합니다.",
                                     "게임 시작과 더불어 모든 화면을 최소화합니다."][k], k == 0)
    i.save(os.path.join(folder, "install.png"))


def check_box(img, rect, text, checked):
    """Roughly how a check box draws itself, for the previews only."""
    d = ImageDraw.Draw(img)
    x, y = rect[0], rect[1]
    d.rectangle((x, y, rect[2] - 1, rect[3] - 1), fill=PANEL)
    d.rectangle((x + 2, y + 2, x + 12, y + 12), fill=BOX)
    d.rectangle((x + 1, y + 1, x + 13, y + 13), outline=ACCENT if checked else FRAME)
    if checked:
        d.line([(x + 4, y + 7), (x + 7, y + 11), (x + 10, y + 3)], fill=ACCENT, width=2)
    d.text((x + 20, y + 1), text, font=font("NanumGothic.ttf", 11), fill=LABEL)


if __name__ == "__main__":
    main()
