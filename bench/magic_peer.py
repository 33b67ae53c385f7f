#!/usr/bin/env python3
"""Times the peer on the layout the ORB benchmarks use: examples/inverter.ORB tiled
rows x cols at its cell pitch, written as CIF for magic's scmos technology, then
`drc check` and `extract all` in magic's batch mode (magic -dnull -noconsole).

    bench/magic_peer.py [rows cols]      (default 25 20)

Only for measuring: the mapping covers the layers of the example (well, diffusion,
poly, contacts, metal, via, metal 2) and nothing else."""
import os
import re
import subprocess
import sys
import tempfile

PITCH_X, PITCH_Y = 24, 64
HERE = os.path.dirname(os.path.abspath(__file__))


def read_cell(path):
    boxes = []
    for line in open(path, encoding="latin-1"):
        m = re.match(r"REC\((-?\d+),(-?\d+),(\d+),(\d+),(\w\w)\)", line.strip())
        if m:
            x, y, w, h = map(int, m.groups()[:4])
            boxes.append((x, y, x + w, y + h, m.group(5)))
    return boxes


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def cif_layers(box, cell):
    """CIF layers of one ORB box in magic's scmos input style lambda=1.0(gen)."""
    code = box[4]
    if code == "CN":
        return ["CWN"]
    if code == "DN":
        return ["CAA", "CSN"]
    if code == "DP":
        return ["CAA", "CSP"]
    if code == "PO":
        return ["CPG"]
    if code == "ME":
        return ["CMF"]
    if code == "VI":
        return ["CVA"]
    if code == "M2":
        return ["CMS"]
    if code == "CO":  # a poly contact or a diffusion contact, by what lies under it
        on_poly = any(b[4] == "PO" and overlaps(b, box) for b in cell)
        return ["CCP" if on_poly else "CCA"]
    return []


def write_cif(path, rows, cols, cell):
    by_layer = {}
    for r in range(rows):
        for c in range(cols):
            ox, oy = PITCH_X * c, PITCH_Y * r
            for b in cell:
                rect = (b[0] + ox, b[1] + oy, b[2] + ox, b[3] + oy)
                for layer in cif_layers(b, cell):
                    by_layer.setdefault(layer, []).append(rect)
    # n diffusion needs a p well in this style: one over the whole array.
    xs = [x for rs in by_layer.values() for r in rs for x in (r[0], r[2])]
    ys = [y for rs in by_layer.values() for r in rs for y in (r[1], r[3])]
    by_layer["CWP"] = [(min(xs) - 10, min(ys) - 10, max(xs) + 10, max(ys) + 10)]
    with open(path, "w") as f:
        f.write("DS 1 1 1;\n9 array;\n")
        for layer, rects in by_layer.items():
            f.write("L %s;\n" % layer)
            for x1, y1, x2, y2 in rects:  # 1 lambda = 100 CIF units
                f.write("B %d %d %d %d;\n" % ((x2 - x1) * 100, (y2 - y1) * 100,
                                              (x1 + x2) * 50, (y1 + y2) * 50))
        f.write("DF;\nC 1;\nE\n")


SCRIPT = """
drc off
cif istyle lambda=1.0(gen)
cif read {cif}
load array
select top cell
puts "drc [time {{drc check; drc catchup}}]"
puts "drc-count [drc listall count total]"
puts "extract [time {{extract all}}]"
quit -noprompt
"""


def main():
    rows, cols = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (25, 20)
    cell = read_cell(os.path.join(HERE, "..", "examples", "inverter.ORB"))
    with tempfile.TemporaryDirectory() as d:
        write_cif(os.path.join(d, "array.cif"), rows, cols, cell)
        with open(os.path.join(d, "run.tcl"), "w") as f:
            f.write(SCRIPT.format(cif=os.path.join(d, "array")))
        out = subprocess.run(["magic", "-dnull", "-noconsole", "-T", "scmos", "run.tcl"],
                             cwd=d, capture_output=True, text=True, timeout=600)
        print("%d x %d inverters, %d boxes" % (rows, cols, rows * cols * len(cell)))
        for line in out.stdout.splitlines():
            if line.startswith(("drc", "extract")):
                print(line)
        if out.returncode != 0:
            print(out.stdout[-2000:], out.stderr[-2000:])


if __name__ == "__main__":
    main()
