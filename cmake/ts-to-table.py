#!/usr/bin/env python3
"""Turns a Qt translation file (translations/flopdex_LANG.ts) into a C++ table
for the Win32 window: one {context, source, translation} entry per finished
message, in the file's order.

  ts-to-table.py INPUT.ts OUTPUT.inc

The window looks its texts up by context and English text, as Qt's
translator does, so the .ts files stay the one source of both windows' texts.
"""

import sys
import xml.etree.ElementTree as ET


def literal(text, prefix):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return prefix + '"' + "".join(out) + '"'


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root = ET.parse(argv[1]).getroot()
    lines = ["// Made by cmake/ts-to-table.py from " + argv[1].rsplit("/", 1)[-1] + "; do not edit."]
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            if source is None or translation is None:
                continue
            kind = translation.get("type", "")
            if kind in ("unfinished", "obsolete", "vanished") or not (translation.text or ""):
                continue
            lines.append("{" + literal(name, "") + ", " + literal(source, "u") + ", " +
                         literal(translation.text, "u") + "},")
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
