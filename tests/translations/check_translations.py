#!/usr/bin/env python3
"""Checks the window's translation files against the sources.

  check_translations.py LUPDATE LISTFILE TS [TS ...] -- LUPDATE_OPTION ...

Runs lupdate with the build's options over the sources named in LISTFILE into
a copy of each shipped .ts file, keeping entries whose text left the sources.
Fails when lupdate finds a text the file lacks (unfinished), when the file
holds a text the sources no longer have (vanished or obsolete), when a
translation is empty, or when a translation drops or adds a placeholder
(%1, %2, %s) or the mnemonic '&' of its source text.
"""

import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:\d|s)")


def mnemonics(text):
    """The number of '&' that mark a letter ('&&' is a plain ampersand)."""
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def problems_of(ts_path):
    found = []
    root = ET.parse(ts_path).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "missing"
            text = (translation.text or "") if translation is not None else ""
            where = f"{name}: {source!r}"
            if kind == "unfinished":
                found.append(f"not translated: {where}")
            elif kind in ("vanished", "obsolete"):
                found.append(f"no longer in the sources: {where}")
            elif not text:
                found.append(f"empty translation: {where}")
            else:
                if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                    found.append(f"placeholders differ: {where} -> {text!r}")
                if mnemonics(source) != mnemonics(text):
                    found.append(f"mnemonic '&' differs: {where} -> {text!r}")
    return found


def main(argv):
    if "--" not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    split = argv.index("--")
    lupdate, listfile, *ts_files = argv[1:split]
    # Entries that left the sources must stay visible in the copy.
    options = [o for o in argv[split + 1:] if o != "-no-obsolete"]
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for ts in ts_files:
            copy = f"{tmp}/{ts.rsplit('/', 1)[-1]}"
            shutil.copyfile(ts, copy)
            run = subprocess.run([lupdate, *options, f"@{listfile}", "-ts", copy],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                print(run.stdout + run.stderr, file=sys.stderr)
                return 1
            found = problems_of(copy)
            for problem in found:
                print(f"{ts}: {problem}")
            if not found:
                print(f"{ts}: complete")
            failed = failed or bool(found)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
