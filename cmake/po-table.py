#!/usr/bin/env python3
"""Writes the translations of a gettext catalog (.po) as the entries of a C++
table for cli/TranslationTable.cpp: {"English", "translation"}, sorted by the
English text's bytes, each text as a narrow string literal of its UTF-8
bytes. A plural entry is found by its singular and gives its first form (the
catalog's language has one). Fuzzy and untranslated entries are left out.

    po-table.py zh_CN.po zh_CN-table.inc
"""
import re
import sys

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "a": "\a", "b": "\b",
           "f": "\f", "r": "\r", "v": "\v"}


def unquote(text):
    body = text.strip()
    if not (body.startswith('"') and body.endswith('"')):
        raise ValueError("not a quoted string: " + text)
    body = body[1:-1]
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body):
            out.append(ESCAPES.get(body[i + 1], body[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def entries(lines):
    """Yields (flags, fields) for each entry; fields maps msgid, msgid_plural,
    msgstr, msgstr[0], ... to their text."""
    flags, fields, key = set(), {}, None
    for line in lines + [""]:
        line = line.rstrip("\n")
        if not line.strip():
            if fields:
                yield flags, fields
            flags, fields, key = set(), {}, None
        elif line.startswith("#,"):
            flags.update(f.strip() for f in line[2:].split(","))
        elif line.startswith("#"):
            continue  # comments, references, obsolete entries
        elif line.startswith('"'):
            fields[key] += unquote(line)
        else:
            match = re.match(r'(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?)\s+(".*")$', line)
            if not match:
                raise ValueError("cannot read: " + line)
            key = match.group(1)
            fields[key] = unquote(match.group(2))


def literal(text):
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char == "\n":
            out.append("\\n")
        elif char in '"\\':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F and char != "?":  # "?" could start a trigraph
            out.append(char)
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main(source, target):
    with open(source, encoding="utf-8") as po:
        lines = po.readlines()
    table = {}
    for flags, fields in entries(lines):
        english = fields.get("msgid", "")
        translated = fields.get("msgstr", fields.get("msgstr[0]", ""))
        if english and translated and "fuzzy" not in flags and "msgctxt" not in fields:
            table[english.encode("utf-8")] = (english, translated)
    with open(target, "w", encoding="ascii", newline="\n") as out:
        out.write("// Made from %s by cmake/po-table.py; do not edit.\n" %
                  re.sub(r".*[/\\]", "", source))
        for key in sorted(table):
            english, translated = table[key]
            out.write("{%s,\n %s},\n" % (literal(english), literal(translated)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
