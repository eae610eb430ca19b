#!/usr/bin/env python3
# Seeds of the workbook fuzz targets for the inputs the import refuses or
# splits: texts holding a NUL character, and texts holding CR alone and
# CR LF. Each seed is a plain BIFF8 workbook stream (the records of a
# "Workbook" stream without the compound file around it), which both targets
# read as it stands and wrapped in a compound file. The records are those of
# the program's own workbook writer (base/xlsescrita.cpp).
#   cd fuzz/seeds && python3 make_seeds.py
import struct


def rec(kind, body=b''):
    return struct.pack('<HH', kind, len(body)) + body


def bof(kind):
    return struct.pack('<HHHHII', 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x06)


def xf(fmt, style):
    return struct.pack('<HHHBBBBIIH', 0, fmt, 0xFFF5 if style else 0x0001, 0x20, 0, 0,
                       0xF4 if style else (0x04 if fmt else 0x00), 0, 0, 0x20C0)


def utf16(text):
    return text.encode('utf-16-le')


def workbook(sheet, cells):
    g = rec(0x0809, bof(0x0005)) + rec(0x0042, struct.pack('<H', 1200))
    g += rec(0x003D, struct.pack('<HHHHHHHHH', 0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258))
    for _ in range(4):
        g += rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0)
                 + struct.pack('<BB', 5, 1) + utf16('Arial'))
    for _ in range(15):
        g += rec(0x00E0, xf(0, True))
    g += rec(0x00E0, xf(0, False)) + rec(0x00E0, xf(1, False))
    g += rec(0x0293, struct.pack('<HBB', 0x8000, 0, 0xFF))
    bound = len(g) + 4
    g += rec(0x0085, struct.pack('<IBBBB', 0, 0, 0, len(sheet), 1) + utf16(sheet))
    g += rec(0x000A)
    g = g[:bound] + struct.pack('<I', len(g)) + g[bound + 4:]

    s = rec(0x0809, bof(0x0010))
    rows = max(r for r, _, _ in cells) + 1
    cols = max(c for _, c, _ in cells) + 1
    s += rec(0x0200, struct.pack('<IIHHH', 0, rows, 0, cols, 0))
    for r, c, v in cells:
        if isinstance(v, str):
            s += rec(0x0204, struct.pack('<HHHHB', r, c, 15, len(v), 1) + utf16(v))
        else:
            s += rec(0x0203, struct.pack('<HHHd', r, c, 16, float(v)))
    s += rec(0x023E, struct.pack('<HHHIHHI', 0x06B6, 0, 0, 64, 0, 0, 0))
    s += rec(0x000A)
    return g + s


def header():
    return [(0, 0, 'CODIGO'), (0, 1, 'NOME')]


seeds = {
    'nul_cell.xls': workbook('Dados', header() + [(1, 0, 1), (1, 1, 'ANA'), (2, 0, 2), (2, 1, 'B\0IA'),
                                                  (3, 0, 3), (3, 1, '\0'), (4, 0, 4), (4, 1, 'FIM\0')]),
    'cr_cell.xls': workbook('Dados', header() + [(1, 0, 1), (1, 1, 'LINHA1\rLINHA2'), (2, 0, 2),
                                                 (2, 1, 'A\r\nB'), (3, 0, 3), (3, 1, '\r'), (4, 0, 4),
                                                 (4, 1, 'C\n\rD\r')]),
    'nul_sheet_name.xls': workbook('Da\0dos\r', header() + [(1, 0, 1), (1, 1, 'X')]),
}
for name, data in seeds.items():
    with open(name, 'wb') as f:
        f.write(data)
