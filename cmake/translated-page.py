#!/usr/bin/env python3
"""Makes a translated manual page from the page po4a wrote: CMake's
@PROJECT_VERSION@ filled in, and, for a language written without blanks
between words (Chinese), a break point (\\:) between any two of its
characters (not before closing punctuation, not after an opening bracket,
not in headings or the NAME section) and the page set ragged right, as such text is set. Without them groff finds
no place to break a long line of Chinese and warns.

    translated-page.py IN OUT VERSION
"""
import sys

import re

WIDE = "\u2e80-\u9fff\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\u3000-\u303f"
OPENING = "（“‘《「"
CLOSING = "，。；：、）”’》」！？"
# A break point after a wide character that is no opening bracket, before
# any character but closing punctuation.
BREAK = re.compile("([%s])(?<![%s])(?=[^%s\n])" % (WIDE, OPENING, CLOSING))


def with_break_points(lines):
    """The lines with break points, except in headings, comments and the NAME
    section, which man's whatis reads as they are."""
    result, headings = [], 0
    for line in lines:
        if line.startswith(".SH"):
            headings += 1
        keep = headings <= 1 or re.match(r'\.(TH|SH|SS)\b|\.\\"|\'', line)
        result.append(line if keep else BREAK.sub(lambda match: match.group(1) + "\\:", line))
    return result


def main(source, target, version):
    with open(source, encoding="utf-8") as f:
        page = f.read().replace("@PROJECT_VERSION@", version)
    if re.search("[%s]" % WIDE, page):
        lines = with_break_points(page.split("\n"))
        th = next(i for i, line in enumerate(lines) if line.startswith(".TH "))
        lines.insert(th + 1, ".ad l")
        page = "\n".join(lines)
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    main(*sys.argv[1:4])
