# Writes the drawings of the native benchmarks (bench/bench_layouts.h) as layout
# files, so that the browser and the native program are timed on the same ones:
#   inverters  BuildInverterArray: one wide inverter per row, which extracts whole
#   example    BuildExampleInverterArray: examples/inverter.ORB tiled, which passes
#              the rule check (500 inverters, about 1 000 nodes)
# rows x cols cells of 20 boxes each (25 x 20 = 10 000, a full box table).
import sys

# One cell of PutInverter: x1, y1, x2, y2 relative to the cell's corner, and layer.
CELL = [
    (0, 20, 12, 36, 'CN'), (1, 24, 11, 30, 'DP'), (1, 6, 11, 12, 'DN'), (5, 4, 7, 32, 'PO'),
    (0, 16, 12, 18, 'PO'), (2, 7, 4, 9, 'CO'), (8, 7, 10, 9, 'CO'), (2, 27, 4, 29, 'CO'),
    (8, 27, 10, 29, 'CO'), (2, 0, 4, 9, 'ME'), (2, 27, 4, 38, 'ME'), (0, 0, 6, 2, 'ME'),
    (6, 0, 12, 2, 'ME'), (0, 36, 6, 38, 'ME'), (6, 36, 12, 38, 'ME'), (8, 7, 10, 29, 'ME'),
    (8, 20, 10, 22, 'VI'), (0, 20, 4, 22, 'M2'), (4, 20, 8, 22, 'M2'), (8, 20, 12, 22, 'M2'),
]


# examples/inverter.ORB, at its cell pitch of 24 x 64.
EXAMPLE = [
    (-10, -8, 20, -4, 'ME'), (-10, 46, 20, 50, 'ME'), (-5, 25, 19, 56, 'CN'),
    (0, 45, 6, 51, 'DN'), (2, 47, 4, 49, 'CO'), (0, 0, 14, 6, 'DN'), (0, 30, 14, 42, 'DP'),
    (6, -2, 8, 44, 'PO'), (0, 14, 6, 20, 'PO'), (2, 16, 4, 18, 'CO'), (1, 15, 5, 19, 'ME'),
    (2, 2, 4, 4, 'CO'), (1, -4, 5, 5, 'ME'), (10, 2, 12, 4, 'CO'), (2, 32, 4, 34, 'CO'),
    (2, 38, 4, 40, 'CO'), (1, 31, 5, 46, 'ME'), (10, 32, 12, 34, 'CO'), (10, 38, 12, 40, 'CO'),
    (9, 1, 13, 41, 'ME'),
]
KINDS = {'inverters': (CELL, 12, 40), 'example': (EXAMPLE, 24, 64)}


def layout(name, kind, rows, cols):
    cell, pitch_x, pitch_y = KINDS[kind]
    boxes = [(pitch_x * c + x1, pitch_y * r + y1, pitch_x * c + x2, pitch_y * r + y2, layer)
             for r in range(rows) for c in range(cols) for x1, y1, x2, y2, layer in cell]
    lines = ['VERSION  3.01.00   9: 0', 'FIG #' + name,
             'BB(%d,%d,%d,%d)' % (min(b[0] for b in boxes), min(b[1] for b in boxes),
                                  max(b[2] for b in boxes), max(b[3] for b in boxes))]
    for x1, y1, x2, y2, layer in boxes:
        lines.append('REC(%d,%d,%d,%d,%s)' % (x1, y1, x2 - x1, y2 - y1, layer))
    lines.append('FFIG ' + name)
    return '\n'.join(lines) + '\n'


if __name__ == '__main__':
    if len(sys.argv) < 3 or sys.argv[2] not in KINDS:
        sys.exit('usage: make_layout.py OUT.ORB inverters|example [ROWS COLS]')
    path, kind = sys.argv[1], sys.argv[2]
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    cols = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    with open(path, 'w') as f:
        f.write(layout(path.rsplit('/', 1)[-1], kind, rows, cols))
