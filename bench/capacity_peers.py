#!/usr/bin/env python3
"""ORB against magic and KLayout at 10^4, 10^5 and 10^6 boxes, whole processes, on the
same geometry: the layouts of bench/bench_layouts.h (the example inverter tiled
near-square, and random clean devices) written by orb_make_layout, and ORB's own CIF
and GDS export of them for the peers.

    bench/capacity_peers.py BUILD_DIR [sizes...] [--no-magic-drc-above N]

Per layout it prints, in seconds and MB of peak memory (/usr/bin/time -v):
  orb --check (read + rule check), orb --export gds (read + write GDS),
  magic: CIF read, then `drc check` (magic -dnull -noconsole, scmos),
  KLayout: GDS read, then a width and spacing deck of the checked layers
  (klayout -b -r), with the ratio peer / ORB for the check.
Only for measuring: the decks are not ORB's full rule set, and magic's scmos style
reads n diffusion without a p well as it likes."""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")

# (GDS layer, width, spacing) in lambda from data/ORB.RUL: well, active, poly,
# contacts, metal, via, metal 2.
DECK = [(42, 10, 9), (43, 3, 3), (46, 2, 2), (47, 2, 2), (48, 2, 2), (49, 3, 2),
        (50, 2, 3), (51, 3, 3)]

KLAYOUT = r'''
import time, pya
t0 = time.time()
layout = pya.Layout()
layout.read("{gds}")
t1 = time.time()
top = layout.top_cell()
dbu = layout.dbu
count = 0
for number, width, space in {deck}:
    li = layout.find_layer(number, 0)
    if li is None:
        continue
    region = pya.Region(top.begin_shapes_rec(li)).merged()
    count += region.width_check(int(round(width / dbu))).count()
    count += region.space_check(int(round(space / dbu))).count()
t2 = time.time()
print("klayout-read %.3f" % (t1 - t0))
print("klayout-drc %.3f" % (t2 - t1))
print("klayout-violations %d" % count)
'''

MAGIC = """
drc off
cif istyle lambda=1.0(gen)
puts "read [time {{cif read {cif}}}]"
load {cell}
select top cell
{drc}
quit -noprompt
"""


def timed(cmd, cwd, timeout=3600):
    """Runs cmd under /usr/bin/time -v: (stdout, seconds, peak MB)."""
    out = subprocess.run(["/usr/bin/time", "-v"] + cmd, cwd=cwd, capture_output=True,
                         text=True, timeout=timeout)
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", out.stderr)
    secs = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
            if wall else float("nan"))
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", out.stderr)
    return out.stdout, secs, (int(peak.group(1)) / 1024 if peak else float("nan"))


def micro(text, key):
    m = re.search(key + r" (\d+) microseconds", text)
    return int(m.group(1)) / 1e6 if m else float("nan")


def main():
    build = os.path.abspath(sys.argv[1])
    args = sys.argv[2:]
    drc_limit = 10 ** 9
    if "--no-magic-drc-above" in args:
        k = args.index("--no-magic-drc-above")
        drc_limit = int(args[k + 1])
        del args[k:k + 2]
    sizes = [int(a) for a in args] or [10000, 100000, 1000000]
    orb = os.path.join(build, "orb")
    make = os.path.join(build, "bench", "orb_make_layout")
    with tempfile.TemporaryDirectory() as d:
        for family in ("inverters", "random"):
            for n in sizes:
                name = "%s%d" % (family[:3], n)
                orbfile = os.path.join(d, name + ".ORB")
                subprocess.run([make, family, str(n), orbfile], check=True, capture_output=True)
                _, check, check_mb = timed([orb, "--check", orbfile], DATA)
                _, gds_t, gds_mb = timed([orb, "--export", "gds", orbfile, "-o",
                                          os.path.join(d, name + ".gds")], DATA)
                subprocess.run([orb, "--export", "cif", orbfile, "-o",
                                os.path.join(d, name + ".cif")], cwd=DATA, check=True,
                               capture_output=True)
                print("%s %d boxes: orb --check %.2f s %.0f MB; orb --export gds %.2f s %.0f MB"
                      % (family, n, check, check_mb, gds_t, gds_mb), flush=True)
                drc = ('puts "drc [time {drc check; drc catchup}]"\n'
                       'puts "drc-count [drc listall count total]"') if n <= drc_limit else ""
                with open(os.path.join(d, "run.tcl"), "w") as f:
                    f.write(MAGIC.format(cif=os.path.join(d, name), cell=name, drc=drc))
                out, whole, mb = timed(["magic", "-dnull", "-noconsole", "-T", "scmos",
                                        "run.tcl"], d)
                mdrc = micro(out, "drc")
                count = re.search(r"drc-count (.*)", out)
                print("  magic: read %.2f s, drc %s (%s), whole %.2f s %.0f MB, drc ratio %s"
                      % (micro(out, "read"), "%.2f s" % mdrc if drc else "not run",
                         count.group(1).strip() if count else "no count", whole, mb,
                         "%.0f x" % (mdrc / check) if drc else "-"), flush=True)
                with open(os.path.join(d, "deck.py"), "w") as f:
                    f.write(KLAYOUT.format(gds=os.path.join(d, name + ".gds"), deck=DECK))
                out, whole, mb = timed(["klayout", "-b", "-r", "deck.py"], d)
                kr = re.search(r"klayout-read ([\d.]+)", out)
                kd = re.search(r"klayout-drc ([\d.]+)", out)
                kv = re.search(r"klayout-violations (\d+)", out)
                print("  klayout: read %s s, width/space deck %s s (%s marks), whole %.2f s "
                      "%.0f MB, deck ratio %s" % (kr and kr.group(1), kd and kd.group(1),
                                                  kv and kv.group(1), whole, mb,
                                                  "%.0f x" % (float(kd.group(1)) / check)
                                                  if kd else "-"), flush=True)


if __name__ == "__main__":
    main()
