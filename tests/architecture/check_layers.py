#!/usr/bin/env python3
"""Checks the #include lines of src/ against the layer table of ARCHITECTURE.md.

  check_layers.py ARCHITECTURE.md SRC
  check_layers.py --self-test

The table under "## Layers and folders" lists the folders from the bottom up.
Each row's Folder cell names its folder (the first `src/...` in it); its Qt?
cell says "yes" (Qt and system headers anywhere) or starts with "no", naming
in backticks the subfolders (`linux/`) where Qt may still be included. A file
belongs to the row of the longest folder that holds it (src/app/core/ before
src/app/). Fails when
  - a file includes a project header of a folder in a row below its own,
  - a file of a "no" folder includes a Qt header outside the subfolders its
    cell names,
  - a file of a "no" folder includes, outside its system folders (posix/,
    linux/, windows/, win32/; a row's folder may be one itself), a header
    that is not part of the C++ standard library,
  - a source file lies in no folder of the table.
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")
SYSTEM_FOLDERS = ("posix", "linux", "windows", "win32")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r"^Q|^qt[a-z]*/|^Qt[A-Za-z]*/|^Qt[A-Za-z]*$")

# The headers of the C++20 standard library, with the C library's <cxxx> forms.
STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())


def layer_table(markdown):
    """The rows of the layer table: (folder, qt_anywhere, qt_subfolders), bottom first."""
    rows = []
    in_section = False
    header = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Layers and folders"
            continue
        if not in_section or not line.startswith("|"):
            if rows:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
            continue
        if set("".join(cells)) <= set("-: "):
            continue
        row = dict(zip(header, cells))
        folder = re.search(r"`(src/[^`]*)`", row.get("Folder", ""))
        if not folder:
            raise ValueError(f"a row of the layer table names no src/ folder: {line}")
        path = folder.group(1).rstrip("/")
        qt = row.get("Qt?", "")
        if qt.startswith("yes"):
            rows.append((path, True, ()))
        elif qt.startswith("no"):
            subfolders = tuple(s.rstrip("/") for s in re.findall(r"`([A-Za-z0-9_]+/)`", qt))
            rows.append((path, False, subfolders))
        else:
            raise ValueError(f"the Qt? cell of {path} says neither yes nor no: {qt!r}")
    if not rows:
        raise ValueError("no layer table under '## Layers and folders'")
    return rows


def row_of(relative, rows):
    """The index of the row whose folder holds `relative` (a path below the repository), or None."""
    best = None
    for i, (folder, _, _) in enumerate(rows):
        if relative.startswith(folder + "/") and (best is None or len(folder) > len(rows[best][0])):
            best = i
    return best


def problems(root, rows):
    """Every breach of the table in root/src, as texts."""
    found = []
    src = os.path.join(root, "src")
    for folder, _, files in sorted(os.walk(src)):
        files.sort()
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, root).replace(os.sep, "/")
            own = row_of(relative, rows)
            if own is None:
                found.append(f"{relative}: its folder has no row in the layer table")
                continue
            own_folder, qt_anywhere, qt_subfolders = rows[own]
            inner = relative[len(own_folder) + 1:].split("/")[:-1]
            # A system folder inside the row's folder, or a row that is one
            # itself (src/ui/win32/).
            in_system_folder = (bool(inner) and inner[0] in SYSTEM_FOLDERS) or \
                own_folder.rsplit("/", 1)[-1] in SYSTEM_FOLDERS
            in_qt_folder = bool(inner) and inner[0] in qt_subfolders
            with open(path, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    where = f"{relative}:{number}"
                    quoted, header = match.group(1) == '"', match.group(2)
                    target = os.path.join(src, header)
                    if quoted and not os.path.exists(target):
                        target = os.path.join(folder, header)
                    if quoted and os.path.exists(target):
                        other = row_of(os.path.relpath(target, root).replace(os.sep, "/"), rows)
                        if other is None:
                            found.append(f"{where}: includes {header}, whose folder has no row in the layer table")
                        elif other > own:
                            found.append(f"{where}: {own_folder} includes {header} of {rows[other][0]}, "
                                         "a layer below it")
                        continue
                    if quoted or qt_anywhere:
                        continue  # a generated file (moc), or a folder that may include anything
                    if QT_HEADER.match(header):
                        if not in_qt_folder:
                            found.append(f"{where}: {own_folder} is free of Qt but includes <{header}>")
                    elif not in_system_folder and header not in STANDARD_HEADERS:
                        found.append(f"{where}: <{header}> is no C++ standard header; system headers "
                                     f"belong in {', '.join(f + '/' for f in SYSTEM_FOLDERS)}")
    return found


def self_test():
    """The check finds each kind of breach in a small tree, and none in a sound one."""
    table = """# Layers
## Layers and folders

| Layer | Folder | Library | Qt? | What it holds |
|---|---|---|---|---|
| Low | `src/low/` | `low` | no | |
| Mid | `src/mid/` (`linux/`) | `mid` | no (QtDBus in `linux/`) | |
| Window | `src/mid/window/` | `window` | yes | |

## Next
"""
    sound = {
        "src/low/A.h": '#include <string>\n#include <cstdint>\n',
        "src/low/posix/A.cpp": '#include "low/A.h"\n#include <unistd.h>\n',
        "src/mid/B.h": '#include "low/A.h"\n#include "B2.h"\n',
        "src/mid/B2.h": "",
        "src/mid/linux/Bus.cpp": '#include <QDBusConnection>\n#include "Bus.moc"\n',
        "src/mid/window/W.cpp": '#include <QWidget>\n#include <unistd.h>\n#include "mid/B.h"\n',
    }
    breaches = {
        "src/low/Up.h": '#include "mid/B.h"\n',
        "src/low/Qt.cpp": '#include <QString>\n',
        "src/mid/Sys.cpp": '#include <sys/stat.h>\n',
        "src/mid/Win.cpp": '#include "mid/window/W.cpp"\n',
        "src/stray/S.cpp": "",
    }
    failures = []
    for files, expected in ((sound, 0), ({**sound, **breaches}, len(breaches))):
        with tempfile.TemporaryDirectory() as root:
            for relative, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, relative)), exist_ok=True)
                with open(os.path.join(root, relative), "w", encoding="utf-8") as out:
                    out.write(text)
            found = problems(root, layer_table(table))
            if len(found) != expected:
                failures.append(f"expected {expected} breaches, found: {found}")
            for relative in breaches if expected else ():
                if not any(p.startswith(relative + ":") for p in found):
                    failures.append(f"no breach reported for {relative}: {found}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__)
        return 2
    architecture, src = argv[1], argv[2]
    with open(architecture, encoding="utf-8") as text:
        rows = layer_table(text.read())
    root = os.path.dirname(os.path.abspath(src))
    found = problems(root, rows)
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} includes break the layer table of {architecture}")
        return 1
    print(f"{len(rows)} layers; every include of {src} follows them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
