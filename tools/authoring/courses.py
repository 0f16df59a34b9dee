#!/usr/bin/env python3
"""Designs the course files and writes them into data/ in code page 932.

Run by hand when the courses change; the build copies the committed files.
Every course is drawn as a turtle path of straights and curves; closed laps are
closed by solving two stretchable straights, and each candidate is re-seeded
until it passes the same geometry checks the race relies on.
"""
import math, os, random, sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', '..', 'data')

# The corner sweeps cut a corner by a third of its shorter leg and cut again only while the
# nearer neighbour is 150 units away or more. A sharp corner between legs of 450 is cut twice
# and its final turns stay at a quarter of it; shorter legs (or 450 rounded down to 449) leave
# half of it at one final point, where the corner pieces cut the road's middle off. Legs next
# to sharp corners are therefore at least MIN_LEG, and every final turn at most MAX_FINAL_TURN.
MIN_LEG = 480
MAX_FINAL_TURN = 30.5

def dirv(h):
    return (math.sin(h), math.cos(h))

def rounded(raw):
    for P in raw:
        P[0] = float(round(P[0])); P[1] = float(round(P[1]))
    return raw

# ---------------------------------------------------------------- turtle
class Path:
    def __init__(self, x=0.0, z=0.0, h=0.0):
        self.pts = [[x, z, 0, 0]]    # x, z, surface, role
        self.h = h
        self.surface = 0
    def pos(self):
        return self.pts[-1][0], self.pts[-1][1]
    def step(self, length):
        x, z = self.pos()
        dx, dz = dirv(self.h)
        self.pts.append([x + dx * length, z + dz * length, self.surface, 0])
    def straight(self, length, seg=1100):
        n = max(1, math.ceil(length / seg))
        for _ in range(n):
            self.step(length / n)
    def curve(self, total_deg, step_deg, seg):
        n = max(1, math.ceil(abs(total_deg) / step_deg - 1e-9))
        for _ in range(n):
            self.h += math.radians(total_deg / n)
            self.step(seg)

# Feature programs: ('S', length) | ('C', degrees, step degrees, segment) | ('X', name)
def feature_cmds(kind, sign, rnd, diff):
    """A named feature as commands; sign picks the hand of the first turn."""
    s = sign
    if kind == 'sweep':
        a = rnd.choice([30, 45, 60])
        return [('C', s * a, 15, rnd.choice([900, 1000, 1200]))]
    if kind == 'esses':
        a = rnd.choice([30, 40, 50]) if diff < 2 else rnd.choice([50, 60, 70])
        seg = 700 if diff < 2 else 550
        return [('C', s * a, 30, seg), ('C', -s * 2 * a, 35, seg), ('C', s * a, 30, seg)]
    if kind == 'chicane':
        a = rnd.choice([45, 60]) if diff < 3 else rnd.choice([60, 75])
        return [('C', s * a, 90, 480), ('C', -s * a, 90, 480), ('S', 500), ('C', -s * a, 90, 480),
                ('C', s * a, 90, 480)]
    raise ValueError(kind)

def build(cmds, x0=0.0, z0=0.0, h0=0.0, stretch=None):
    """Runs the turtle; stretch maps a command index to extra length for a straight.
    Returns the path and, per straight command, its heading."""
    p = Path(x0, z0, h0)
    heads = {}
    for ci, c in enumerate(cmds):
        if c[0] == 'S':
            heads[ci] = p.h
            # the first straight of a lap is one segment: the start needs 1200 units in line
            p.straight(c[1] + (stretch.get(ci, 0.0) if stretch else 0.0), seg=1500 if ci == 0 else 1100)
        elif c[0] == 'C':
            p.curve(c[1], c[2], c[3])
        elif c[0] == 'T':          # surface kind from here on
            p.surface = c[1]
    return p, heads

def solve_closed(cmds, close_len, fixed=(0,)):
    """Closes a lap that starts at the origin heading +z: the last point must land at
    (0, -close_len) heading +z. The straights share the correction with the least
    change (a least-norm solution, straights held between 480 and 4500 units)."""
    base, heads = build(cmds)
    if abs(math.remainder(base.h, 2 * math.pi)) > 1e-6:
        return None
    ex, ez = base.pos()
    r = [0.0 - ex, -close_len - ez]
    free = [k for k in heads if k not in fixed]
    delta = {k: 0.0 for k in free}
    for _ in range(20):
        if not free:
            return None
        # U U^T for the free straights
        sxx = sum(dirv(heads[k])[0] ** 2 for k in free)
        szz = sum(dirv(heads[k])[1] ** 2 for k in free)
        sxz = sum(dirv(heads[k])[0] * dirv(heads[k])[1] for k in free)
        det = sxx * szz - sxz * sxz
        if abs(det) < 1e-6:
            return None
        lx = (szz * r[0] - sxz * r[1]) / det
        lz = (sxx * r[1] - sxz * r[0]) / det
        clamped = False
        for k in list(free):
            u = dirv(heads[k])
            d = u[0] * lx + u[1] * lz
            L = cmds[k][1] + delta[k] + d
            hi = max(4500, cmds[k][1])
            if L < MIN_LEG or L > hi:
                Lc = min(hi, max(MIN_LEG, L))
                step = Lc - cmds[k][1] - delta[k]
                delta[k] += step
                r[0] -= u[0] * step; r[1] -= u[1] * step
                free.remove(k)
                clamped = True
        if not clamped:
            for k in free:
                u = dirv(heads[k])
                delta[k] += u[0] * lx + u[1] * lz
            r = [0.0, 0.0]
            break
    if abs(r[0]) > 1e-3 or abs(r[1]) > 1e-3:
        return None
    p, _ = build(cmds, stretch=delta)
    ex, ez = p.pos()
    if abs(ex) > 0.5 or abs(ez + close_len) > 0.5:
        return None
    return p

# ---------------------------------------------------------------- geometry checks
def chamfer(pts, cut, closed):
    n = len(pts)
    out = []
    for i, P in enumerate(pts):
        if not closed and (i == 0 or i == n - 1):
            out.append(list(P)); continue
        prv, nxt = pts[i - 1], pts[(i + 1) % n]
        if closed and (i == 0 or i == n - 1):
            d = cut
        else:
            d = min(math.dist(P[:2], prv[:2]), math.dist(P[:2], nxt[:2])) / 3
        if d < 50:
            out.append(list(P)); continue
        L1 = math.dist(P[:2], prv[:2])
        if L1 == 0:
            out.append(list(P)); continue
        q1 = list(prv)
        q1[0] = P[0] + (prv[0] - P[0]) * d / L1
        q1[1] = P[1] + (prv[1] - P[1]) * d / L1
        q1[3] = P[3]
        if len(P) > 4:
            q1[4:] = P[4:]
        out.append(q1)
        L2 = math.dist(P[:2], nxt[:2])
        if L2 == 0:
            continue
        q2 = list(nxt)
        q2[0] = P[0] + (nxt[0] - P[0]) * d / L2
        q2[1] = P[1] + (nxt[1] - P[1]) * d / L2
        q2[3] = 0
        out.append(q2)
    return out

def final_points(pts, closed):
    for cut in (200, 150, 100, 50, 10):
        pts = chamfer(pts, cut, closed)
    work = []
    n = len(pts)
    for j, S in enumerate(pts):
        if not closed and j == n - 1:
            continue
        E = pts[(j + 1) % n]
        work.append(list(S))
        d = math.dist(S[:2], E[:2])
        q = d / 200
        k = int(q + 0.9)
        if k == int(q):
            k -= 1
        for i in range(1, k + 1):
            x = S[0] + i / k * (E[0] - S[0]); z = S[1] + i / k * (E[1] - S[1])
            if i == k:
                continue           # heights are 0, so E stands for itself
            work.append([x, z, S[2], 0])
    out = []
    for i, P in enumerate(work):
        if not closed and (i == 0 or i == len(work) - 1):
            continue
        if out and int(out[-1][0]) == int(P[0]) and int(out[-1][1]) == int(P[1]):
            continue
        out.append([P[0] + 5000, P[1] + 5000, P[2], P[3]])
    return out

def seg_dist(a, b, c, d):
    def pd(p, s, e):
        vx, vz = e[0] - s[0], e[1] - s[1]
        L = vx * vx + vz * vz
        t = 0 if L == 0 else max(0, min(1, ((p[0] - s[0]) * vx + (p[1] - s[1]) * vz) / L))
        return math.hypot(p[0] - s[0] - t * vx, p[1] - s[1] - t * vz)
    def cross(o, p, q):
        return (p[0] - o[0]) * (q[1] - o[1]) - (p[1] - o[1]) * (q[0] - o[0])
    if (cross(a, b, c) * cross(a, b, d) < 0) and (cross(c, d, a) * cross(c, d, b) < 0):
        return 0.0
    return min(pd(a, c, d), pd(b, c, d), pd(c, a, b), pd(d, a, b))

def check_course(raw, closed, errors, min_gap=160):
    """raw: list of [x, z, surface, role]."""
    n = len(raw)
    for i, P in enumerate(raw):
        if P[0] + 5000 < 0 or P[1] + 5000 < 0:
            errors.append('point %d goes negative' % i)
    segs = range(n if closed else n - 1)
    for i in segs:
        L = math.dist(raw[i][:2], raw[(i + 1) % n][:2])
        if not (400 <= L <= 1500):
            errors.append('segment %d length %.0f' % (i, L))
    for i in range(n):
        if not closed and (i == 0 or i == n - 1):
            continue
        a, b, c = raw[i - 1], raw[i], raw[(i + 1) % n]
        h1 = math.atan2(b[0] - a[0], b[1] - a[1]); h2 = math.atan2(c[0] - b[0], c[1] - b[1])
        t = abs(math.degrees(math.remainder(h2 - h1, 2 * math.pi)))
        if t > 90.5:
            errors.append('turn %.0f at point %d' % (t, i))
    # the road must not run into itself: distance between non-neighbouring segments
    m = n if closed else n - 1
    for i in range(m):
        for j in range(i + 2, m):
            if closed and i == 0 and j == m - 1:
                continue
            # neighbours through one short segment may come close in a hairpin
            if j - i <= 2:
                continue
            if closed and (i + m - j) <= 2:
                continue
            dd = seg_dist(raw[i], raw[(i + 1) % n], raw[j], raw[(j + 1) % n])
            if dd < min_gap:
                errors.append('segments %d and %d only %.0f apart' % (i, j, dd))
    if closed:
        a, b, c = raw[-1], raw[0], raw[1]
        if math.dist(a[:2], b[:2]) < 1200 or math.dist(b[:2], c[:2]) < 1200:
            errors.append('start straight too short')
        if abs((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0])) > 1e-6 * 1500 * 1500:
            errors.append('start straight not in line')
        if b[0] == a[0] and b[1] == a[1]:
            errors.append('first point repeated')
    # surfaces in runs of three points or more
    i = 0
    while i < n:
        k = raw[i][2]
        j = i
        while j < n and raw[j][2] == k:
            j += 1
        if k != 0 and j - i < 3:
            errors.append('surface %d run of %d at %d' % (k, j - i, i))
        i = j
    fin = final_points(raw, closed)
    pieces = 2 * len(fin) if closed else 2 * len(fin) - 5
    if pieces < 40:
        errors.append('only %d pieces' % pieces)
    m = len(fin)
    for i in range(m):
        if not closed and (i == 0 or i == m - 1):
            continue
        a, b, c = fin[i - 1], fin[i], fin[(i + 1) % m]
        h1 = math.atan2(b[0] - a[0], b[1] - a[1]); h2 = math.atan2(c[0] - b[0], c[1] - b[1])
        t = abs(math.degrees(math.remainder(h2 - h1, 2 * math.pi)))
        if t > MAX_FINAL_TURN:
            errors.append('final turn %.1f at final point %d' % (t, i))
    if not closed:
        # the road starts a third into the first final segment: the start must lie beyond
        starts = [i for i, P in enumerate(fin) if P[3] == 1]
        if starts and starts[0] < 1:
            errors.append('start on the first final point, before the road')
    return fin, pieces

def piece_of(index, closed):
    return 2 * index + 1 if closed else 2 * index - 1

# ---------------------------------------------------------------- design
def closed_design(rnd, race, course):
    """A lap as a list of commands. Difficulty grows with race and course."""
    diff = race + course / 4.0          # 0 .. 3.75
    target = 14000 + race * 3500 + course * 400
    cmds = [('S', 1400)]                # first half of the start straight
    # corners that make up the lap: positive turns add to 360 plus the negatives
    corners = []
    neg = []
    nsharp = int(diff)
    if diff >= 1.0:
        neg.append(rnd.choice([60, 90]))
    if diff >= 2.0:
        neg.append(rnd.choice([90, 120, 150]))
    if diff >= 3.0:
        neg.append(rnd.choice([120, 180]))
    total = 360 + sum(neg)
    k = 4 + min(int(diff), 2)
    # split the positive turning into k corners of 30..180 degrees
    while True:
        parts = [rnd.choice([45, 60, 75, 90, 105, 120, 135, 150, 180]) for _ in range(k - 1)]
        last = total - sum(parts)
        if 30 <= last <= 180 and last % 15 == 0:
            parts.append(last)
            break
    signs = [1] * len(parts) + [-1] * len(neg)
    angles = parts + neg
    order = list(range(len(angles)))
    rnd.shuffle(order)
    seq = [(signs[i] * angles[i]) for i in order]
    surf_choices = {0: [1, 2], 1: [1, 2, 3, 4], 2: [1, 2, 3, 4], 3: [1, 2, 3, 4]}[race]
    for idx, a in enumerate(seq):
        # corner sharpness: big angles drawn with larger steps on harder courses
        if abs(a) >= 150 and diff >= 1.5:
            step, seg = 90, MIN_LEG + rnd.choice([0, 50, 100])    # hairpin
        elif diff >= 2.5:
            step, seg = rnd.choice([45, 60, 90]), rnd.choice([MIN_LEG, 500, 550])
        elif diff >= 1.0:
            step, seg = rnd.choice([30, 45, 60]), rnd.choice([MIN_LEG, 550, 650])
        else:
            step, seg = rnd.choice([30, 45]), rnd.choice([500, 600, 700])
        use_surface = surf_choices and rnd.random() < (0.25 if race == 0 else 0.45)
        if use_surface:
            cmds.append(('T', rnd.choice(surf_choices)))
        cmds.append(('C', a, step, seg))
        straight = rnd.choice([600, 900, 1300, 2000]) if diff < 2 else rnd.choice([MIN_LEG, 600, 900, 1400])
        cmds.append(('S', straight))
        if True:
            if diff >= 0.5 and rnd.random() < min(0.45, 0.25 + 0.15 * diff):
                cmds += feature_cmds(rnd.choice(['esses', 'chicane'] if diff > 1.5 else ['sweep', 'esses']),
                                     rnd.choice([1, -1]), rnd, diff)
                cmds.append(('S', 600))
        if use_surface:
            cmds.append(('T', 0))
    return cmds, target

def make_closed(race, course, seed_base):
    for attempt in range(4000):
        rnd = random.Random(seed_base * 7919 + attempt)
        cmds, target = closed_design(rnd, race, course)
        close_len = 1400
        p = solve_closed(cmds, close_len)
        if p is None:
            continue
        raw = rounded(p.pts)
        # split the closing straight in one segment (it is the start straight's first half)
        length = sum(math.dist(raw[i][:2], raw[(i + 1) % len(raw)][:2]) for i in range(len(raw)))
        if not (12000 + 2000 * race <= length <= 22000 + 3000 * race):
            continue
        errors = []
        # the surface of the last point runs into the first: keep the start straight plain
        fin, pieces = check_course(raw, True, errors)
        if errors:
            continue
        return raw, length, pieces, attempt
    raise SystemExit('no valid course for race %d course %d' % (race + 1, course + 1))

def open_design(rnd, m):
    """One map of the cross-country race: starts at the origin heading +x, ends heading +x."""
    # first point, start point, then the grid. The sweeps walk the start toward the first
    # point by a third of its shorter leg each time; a long first leg and a short second one
    # keep it well inside the road, which begins a third into the first final segment.
    cmds = [('S', 1500), ('S', MIN_LEG)]
    h = 0
    diff = 2.0 + m / 3.0
    surf = [1, 2, 3, 4]
    for _ in range(6 + m // 3):
        # keep the heading within about 100 degrees of east so the road marches on
        choices = [a for a in (-90, -60, -45, -30, 30, 45, 60, 90) if abs(h + a) <= 105]
        a = rnd.choice(choices)
        h += a
        use_surface = rnd.random() < 0.4
        if use_surface:
            cmds.append(('T', rnd.choice(surf)))
        step = rnd.choice([30, 45, 45, 60, 90]) if diff > 2.5 else rnd.choice([30, 45])
        cmds.append(('C', a, step, rnd.choice([500, 650, 800])))
        cmds.append(('S', rnd.choice([900, 1300, 1800, 2400])))
        if use_surface:
            cmds.append(('T', 0))
        if rnd.random() < 0.35:
            cmds += feature_cmds(rnd.choice(['esses', 'chicane', 'sweep']), rnd.choice([1, -1]), rnd, diff)
            h += 0
            cmds.append(('S', 800))
    p, _ = build(cmds, h0=math.pi / 2)
    hd = round(math.degrees(math.remainder(p.h - math.pi / 2, 2 * math.pi)))
    if abs(hd) > 120:
        return None
    if hd:
        cmds.append(('C', -hd, 45, 700))
    cmds.append(('S', 1200))
    cmds.append(('S', 1200))               # run-out past the goal
    return cmds

# Cross-country stages: the sections named along each, with kana readings.
STAGES = [
    [('梅田', 'うめだ'), ('淀川大橋', 'よどがわおおはし'), ('枚方', 'ひらかた'), ('天王山', 'てんのうざん')],
    [('伏見', 'ふしみ'), ('山科', 'やましな'), ('逢坂山', 'おうさかやま'), ('瀬田川', 'せたがわ')],
    [('琵琶湖', 'びわこ'), ('関ヶ原', 'せきがはら'), ('大垣', 'おおがき'), ('木曽川', 'きそがわ')],
    [('熱田', 'あつた'), ('岡崎', 'おかざき'), ('浜名湖', 'はまなこ'), ('天竜川', 'てんりゅうがわ')],
    [('大井川', 'おおいがわ'), ('日本平', 'にほんだいら'), ('由比', 'ゆい'), ('富士川', 'ふじかわ')],
    [('箱根峠', 'はこねとうげ'), ('小田原', 'おだわら'), ('湘南', 'しょうなん'), ('横浜', 'よこはま')],
    [('多摩川', 'たまがわ'), ('品川', 'しながわ'), ('銀座', 'ぎんざ'), ('日本橋', 'にほんばし')],
]

def make_open(m, seed_base, x0, z0):
    for attempt in range(4000):
        rnd = random.Random(seed_base * 104729 + attempt)
        cmds = open_design(rnd, m)
        if cmds is None:
            continue
        p, _ = build(cmds, h0=math.pi / 2)
        raw = rounded(p.pts)
        if abs(math.remainder(p.h - math.pi / 2, 2 * math.pi)) > 1e-6:
            continue
        # every coordinate stays positive after the 5000 offset, alone and joined
        if min(x for x, z, *_ in raw) + x0 < -4800 or min(z for x, z, *_ in raw) + z0 < -4800:
            continue
        if min(z for x, z, *_ in raw) < -4800:
            continue
        errors = []
        fin, pieces = check_course(raw, False, errors)
        if errors:
            continue
        length = sum(math.dist(raw[i][:2], raw[i + 1][:2]) for i in range(len(raw) - 1))
        if not (16000 <= length <= 28000):
            continue
        return raw, length, pieces, attempt
    raise SystemExit('no valid stage %d' % (m + 1))

# ---------------------------------------------------------------- writing
def write_course(path, raw, closed, laps, texts=None):
    texts = texts or {}
    lines = ['<COURSE>', '<MAPLOOP>%d</MAPLOOP>' % (1 if closed else 0), '<LOOPCNT>%d</LOOPCNT>' % laps,
             '<BAISUU>1</BAISUU>']
    for i, P in enumerate(raw):
        lines.append('<MAPPOINT>')
        lines.append('<X>%d</X>' % round(P[0]))
        lines.append('<Y>0</Y>')
        lines.append('<Z>%d</Z>' % round(P[1]))
        lines.append('<TEX1>%d</TEX1>' % P[2])
        lines.append('<TEX2>0</TEX2>')
        lines.append('<MODE1>%d</MODE1>' % P[3])
        lines.append('<MODE2>0</MODE2>')
        if i in texts:
            lines.append('<TEXT1>%s</TEXT1>' % texts[i][0])
            lines.append('<TEXT2>%s</TEXT2>' % texts[i][1])
        lines.append('</MAPPOINT>')
    lines.append('</COURSE>')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(('\r\n'.join(lines) + '\r\n').encode('cp932'))

def main():
    report = []
    for race in range(3):
        for course in range(8):
            raw, length, pieces, att = make_closed(race, course, 100 * race + course + 1)
            raw = rounded(raw)
            # closed laps start heading +z from the middle of the start straight
            laps = 2
            write_course(os.path.join(DATA, 'map%d' % (race + 1), 'map%d.xml' % (course + 1)), raw, True, laps)
            report.append('map%d/map%d.xml closed %d points %d pieces lap %.0f' % (race + 1, course + 1, len(raw), pieces, length))
    # the cross-country race: seven stages that join end to end
    jx, jz = 0.0, 0.0
    for m in range(7):
        raw, length, pieces, att = make_open(m, 900 + m, jx, jz)
        raw = rounded(raw)
        raw[1][3] = 1                       # start (a join point in the joined run)
        # goal three points before the end, so the run-out lies behind it
        raw[-3][3] = 2
        # text points spread along the stage, away from start, goal and each other
        names = STAGES[m]
        span = len(raw) - 6
        texts = {}
        for t in range(len(names)):
            i = 3 + (t * span) // len(names) + 1
            while raw[i][3] != 0 or (i - 1) in texts:
                i += 1
            raw[i][3] = 10
            texts[i] = names[t]
        write_course(os.path.join(DATA, 'map4', 'map%d.xml' % (m + 1)), raw, False, 1, texts)
        jx += raw[-1][0]; jz += raw[-1][1]
        report.append('map4/map%d.xml open %d points %d pieces length %.0f' % (m + 1, len(raw), pieces, length))
    # driving school: a long oval that starts along +z
    cmds = [('S', 1400), ('S', 1000), ('C', 90, 45, 600), ('S', 1200), ('C', 90, 45, 600), ('S', 4800),
            ('C', 90, 45, 600), ('S', 1200), ('C', 90, 45, 600), ('S', 1000)]
    p = solve_closed(cmds, 1400)
    raw = rounded(p.pts)
    errors = []
    fin, pieces = check_course(raw, True, errors)
    assert not errors, errors
    write_course(os.path.join(DATA, 'map1', 'mapt.xml'), raw, True, 99)
    report.append('map1/mapt.xml closed %d points %d pieces' % (len(raw), pieces))
    print('\n'.join(report))

def tag_text(line, tag):
    """A tagged line's value as the game reads it: the line without its tags and spaces."""
    return line.replace('<%s>' % tag, '').replace('</%s>' % tag, '').replace(' ', '')

def verify_written():
    """Reads the files back as the race does and checks the rules that span files."""
    def read(path):
        pts = []
        cur = None
        for line in open(path, encoding='cp932'):
            if '<MAPPOINT>' in line:
                cur = [0, 0, 0, 0]
            elif cur is not None and '<X>' in line:
                cur[0] = int(tag_text(line, 'X'))
            elif cur is not None and '<Z>' in line:
                cur[1] = int(tag_text(line, 'Z'))
            elif cur is not None and '<TEX1>' in line:
                cur[2] = int(tag_text(line, 'TEX1'))
            elif cur is not None and '<MODE1>' in line:
                cur[3] = int(tag_text(line, 'MODE1'))
            elif '</MAPPOINT>' in line:
                pts.append(cur); cur = None
        return pts
    joined = []
    prev = None
    for m in range(7):
        pts = read(os.path.join(DATA, 'map4', 'map%d.xml' % (m + 1)))
        off = (0, 0)
        if m > 0:
            off = (prev[0] + pts[0][0], prev[1] + pts[0][1])
        for i, P in enumerate(pts):
            Q = [P[0] + off[0], P[1] + off[1], P[2], 20 if (m > 0 and P[3] == 1) else P[3]]
            if joined and joined[-1][0] == Q[0] and joined[-1][1] == Q[1]:
                prev = Q
                continue
            joined.append(Q)
            prev = Q
        # alone: start and goal far apart
        fin = final_points(pts, False)
        s = [i for i, P in enumerate(fin) if P[3] == 1][0]
        g = [i for i, P in enumerate(fin) if P[3] == 2][-1]
        assert piece_of(g, False) - piece_of(s, False) >= 30, m
    errors = []
    fin, pieces = check_course(joined, False, errors)
    assert not errors, errors[:5]
    joins = [piece_of(i, False) for i, P in enumerate(fin) if P[3] == 20]
    assert len(joins) == 6, joins
    assert all(b - a >= 2 for a, b in zip(joins, joins[1:])), joins
    assert joins[-1] < pieces - 2, (joins, pieces)
    assert min(P[0] for P in fin) >= 0 and min(P[1] for P in fin) >= 0
    print('joined: %d pieces, joins at %s' % (pieces, joins))

if __name__ == '__main__':
    main()
    verify_written()
