#!/usr/bin/env python3
"""Reads one JSON document per line (what orb --json prints) and writes every field as
a line PATH=VALUE, VALUE in JSON: 0.file="x.ORB", 0.violations.length=1,
0.violations[0].x1=0. A line that is not a JSON document ends the run with status 1."""
import json
import sys


def walk(path, value):
    if isinstance(value, dict):
        print("%s.keys=%s" % (path, ",".join(value)))
        for key, v in value.items():
            walk(path + "." + key, v)
    elif isinstance(value, list):
        print("%s.length=%d" % (path, len(value)))
        for i, v in enumerate(value):
            walk("%s[%d]" % (path, i), v)
    else:
        print("%s=%s" % (path, json.dumps(value)))


for number, line in enumerate(sys.stdin):
    try:
        document = json.loads(line)
    except ValueError as e:
        print("line %d is not JSON: %s" % (number + 1, e), file=sys.stderr)
        sys.exit(1)
    walk(str(number), document)
