#!/usr/bin/env python3
"""Checks that every #include points down the project's layers.

Usage: check-layering.py [ROOT]   (default: the project's root)

Reads the includes of every source under client/, lib-common/ and
veltrane-core/: every '#include "..."', and every '#include <...>' whose first
path part is a folder of ours (client/, lib-common/src and
veltrane-core/include are public include folders, so <ui/mainwindow.h> reaches
client/ui as "ui/mainwindow.h" does). Fails, naming file, line and both
folders, for each include that the table below does not allow. Also fails
where QCustomPlot is included below the widgets by anything but the two
models that fill its graph container.
"""

import os
import re
import sys

# client/, from the bottom: a folder includes only the folders below it
# (and lib-common, veltrane-core and the generated schema code).
CLIENT_LAYERS = ["resources", "rpc", "services", "state", "widgets", "dialogs", "settings", "ui", "app"]

# Below client/widgets only these include <qcustomplot.h>, for its graph
# container, which the views draw without a copy.
QCUSTOMPLOT_BELOW_WIDGETS = {
    "client/state/scopemodel.h", "client/state/scopemodel.cpp",
    "client/state/statusmodel.h", "client/state/statusmodel.cpp",
}

# Where '#include "x/y.h"' is looked for after the including file's folder.
INCLUDE_ROOTS = ["client", "lib-common/src", "veltrane-core/include"]

SOURCE = re.compile(r".*\.(h|hpp|cpp|cc|c)$")
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
BRACKETED = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
QCUSTOMPLOT = re.compile(r'^\s*#\s*include\s*[<"]qcustomplot\.h[">]')
GENERATED = re.compile(r"^(nv-[a-z]+|common)\.(grpc\.)?pb\.h$")


def folder_of(path):
    """The folder a file counts under: (kind, name) or None outside the checked tree."""
    parts = path.split("/")
    if parts[0] == "client" and len(parts) > 2:
        return ("client", parts[1])
    if parts[0] == "client":
        return ("client", "")
    if parts[0] == "veltrane-core":
        return ("core", "veltrane-core")
    if parts[:2] == ["lib-common", "src"]:
        rest = parts[2:]
        if len(rest) == 1:
            return ("common-base", "lib-common/src")
        if rest[0] == "devicemanager" and len(rest) > 2 and rest[1] == "drivers":
            # The files straight in drivers/ are one folder, the shared vendor
            # binding; each folder below it is one driver.
            if len(rest) == 3:
                return ("binding", "/".join(parts[:4]))
            return ("driver", "/".join(parts[:5]))
        return ("common", "lib-common/src/" + rest[0])
    if parts[0] == "lib-common":
        return ("common-base", "lib-common")
    return None


def label(folder):
    kind, name = folder
    if kind == "client":
        return "client/" + name if name else "client"
    if kind == "generated":
        return "generated schema code"
    return name


def allowed(src, dst):
    skind, sname = src
    dkind, dname = dst
    if src == dst:
        return True
    if skind == "client":
        if dkind in ("core", "generated", "common", "common-base", "driver", "binding"):
            return True
        if dkind == "client":
            if sname not in CLIENT_LAYERS or dname not in CLIENT_LAYERS:
                return sname == ""  # files straight in client/ are the program's build glue
            return CLIENT_LAYERS.index(dname) < CLIENT_LAYERS.index(sname)
        return False
    if skind == "core":
        return dkind == "core"
    # lib-common: nothing of client/ or the schema code; its base and
    # veltrane-core for all.
    if dkind in ("core", "common-base"):
        return True
    if skind == "common":
        return False  # service, math, devicemanager and nmea include none of each other
    if skind == "binding":
        return dname == "lib-common/src/devicemanager"
    if skind == "driver":
        # the device framework and the shared vendor binding, no other driver
        return dname == "lib-common/src/devicemanager" or dkind == "binding"
    return False


def our_folders(root):
    """The first path parts that name a folder of ours: the folders straight
    in the include folders, and client's layers (also for files the build
    makes)."""
    folders = set(CLIENT_LAYERS)
    for include_root in INCLUDE_ROOTS:
        directory = os.path.join(root, include_root)
        if os.path.isdir(directory):
            folders.update(entry for entry in os.listdir(directory)
                           if os.path.isdir(os.path.join(directory, entry)))
    return folders


def resolve(root, including, name, quoted=True):
    """The included file's path relative to root, 'generated', or None.
    A bracketed include is not looked for beside the including file."""
    candidates = [os.path.join(os.path.dirname(including), name)] if quoted else []
    candidates += [os.path.join(r, name) for r in INCLUDE_ROOTS]
    for candidate in candidates:
        full = os.path.normpath(os.path.join(root, candidate))
        if os.path.isfile(full):
            return os.path.relpath(full, root).replace(os.sep, "/")
    if GENERATED.match(os.path.basename(name)):
        return "generated"
    # Made by the build beside the sources (the build id, the glyph tables):
    # it counts under the folder its path names.
    first = name.split("/")[0]
    if "/" in name and first in CLIENT_LAYERS:
        return "client/" + name
    return None


def included(line, folders):
    """The name an include line names and whether it is quoted, or None when
    it is no include the check reads: a bracketed one whose first path part
    is no folder of ours is a system or third-party header."""
    match = QUOTED.match(line)
    if match:
        return match.group(1), True
    match = BRACKETED.match(line)
    if match and "/" in match.group(1) and match.group(1).split("/")[0] in folders:
        return match.group(1), False
    return None


def check(root):
    problems = []
    folders = our_folders(root)
    for top in ("client", "lib-common", "veltrane-core"):
        for directory, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file in sorted(files):
                if not SOURCE.match(file):
                    continue
                full = os.path.join(directory, file)
                path = os.path.relpath(full, root).replace(os.sep, "/")
                src = folder_of(path)
                with open(full, encoding="utf-8", errors="replace") as text:
                    lines = text.readlines()
                for number, line in enumerate(lines, 1):
                    if QCUSTOMPLOT.match(line):
                        layer = src[1] if src[0] == "client" else None
                        below = layer is None or layer not in CLIENT_LAYERS or \
                            CLIENT_LAYERS.index(layer) < CLIENT_LAYERS.index("widgets")
                        if below and path not in QCUSTOMPLOT_BELOW_WIDGETS:
                            problems.append(f"{path}:{number}: {label(src)} includes <qcustomplot.h>, "
                                            "which below client/widgets only the scope and status models may")
                        continue
                    include = included(line, folders)
                    if include is None:
                        continue
                    name, quoted = include
                    if name.endswith(".moc") or name.startswith("moc_") or name.startswith("ui_"):
                        continue
                    spelt = f'"{name}"' if quoted else f"<{name}>"
                    target = resolve(root, path, name, quoted)
                    if target is None:
                        problems.append(f"{path}:{number}: {label(src)} includes {spelt}, found nowhere")
                        continue
                    dst = ("generated", "") if target == "generated" else folder_of(target)
                    if dst is None:
                        problems.append(f"{path}:{number}: {label(src)} includes {spelt} from outside "
                                        "client/, lib-common/ and veltrane-core/")
                    elif not allowed(src, dst):
                        problems.append(f"{path}:{number}: {label(src)} includes {spelt} of {label(dst)}")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the layering")
        return 1
    print("layering: every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
