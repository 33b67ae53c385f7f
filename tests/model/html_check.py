#!/usr/bin/env python3
"""Reads report pages with Python's html.parser and an SVG with its XML parser.

usage: html_check.py FILE.html|FILE.svg...

Prints one line per local file a page names (src= and href=, not http: or #):
"PAGE -> NAME", then "PAGE ok" when every element that was opened was closed in
order (void elements excepted) and the page has a doctype, a title and one <html>;
otherwise "PAGE bad: WHY" and the exit status is 1.
"""
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
        "source", "track", "wbr"}


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.problems, self.links = [], [], []
        self.doctype = False
        self.tags = {}

    def handle_decl(self, decl):
        self.doctype |= decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        for name, value in attrs:
            if name in ("src", "href") and value and not value.startswith(("http:", "https:", "#")):
                self.links.append(value)
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_endtag(self, tag):
        if tag in VOID:
            self.problems.append("</%s> closes a void element" % tag)
        elif not self.stack or self.stack[-1][0] != tag:
            self.problems.append("</%s> at line %d does not close <%s>" % (
                tag, self.getpos()[0], self.stack[-1][0] if self.stack else "nothing"))
        else:
            self.stack.pop()


def check(path):
    if path.endswith(".svg"):
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as e:
            return ["not XML: %s" % e]
        return [] if root.tag == "{http://www.w3.org/2000/svg}svg" else ["root is " + root.tag]
    page = Page()
    with open(path, encoding="utf-8") as f:
        page.feed(f.read())
    page.close()
    problems = list(page.problems)
    problems += ["<%s> from line %d never closed" % (t, p[0]) for t, p in page.stack]
    if not page.doctype:
        problems.append("no <!DOCTYPE html>")
    for tag in ("html", "head", "title", "body"):
        if page.tags.get(tag) != 1:
            problems.append("%d <%s> elements" % (page.tags.get(tag, 0), tag))
    for link in page.links:
        print("%s -> %s" % (path, link))
    return problems


status = 0
for path in sys.argv[1:]:
    problems = check(path)
    print("%s %s" % (path, "ok" if not problems else "bad: " + "; ".join(problems)))
    status |= bool(problems)
sys.exit(status)
