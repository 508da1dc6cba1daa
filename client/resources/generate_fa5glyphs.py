#!/usr/bin/env python3
"""Writes the glyph enumerations Fa5, Fa5pro and Fa5brands from Font Awesome's
icons.yml.

usage: generate_fa5glyphs.py ICONS_YML PRO_ONLY_TXT OUTPUT_HEADER VERSION

Fa5 holds every icon of the Free set (solid or regular style), Fa5brands every
brand icon, Fa5pro the Free keys plus the Pro-only icons listed in PRO_ONLY_TXT
("name codepoint" per line). Only the standard library is used.
"""

import re
import sys

KEY_RE = re.compile(r"^(?:'([^']+)'|\"([^\"]+)\"|([^\s#'\"][^:]*)):\s*$")
FIELD_RE = re.compile(r"^  (\w+):\s*(.*)$")
ITEM_RE = re.compile(r"^    - (.*)$")


def unquote(text):
    text = text.strip()
    if len(text) >= 2 and text[0] == text[-1] and text[0] in "'\"":
        return text[1:-1]
    return text


def parse_icons(path):
    """Icon name -> (code point, set of styles), from the top-level keys and
    their "unicode" and "styles" fields; the other fields are skipped."""
    icons = {}
    name = None
    field = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key = KEY_RE.match(line)
            if key:
                name = next(g for g in key.groups() if g is not None)
                if name in icons:
                    sys.exit(f"{path}:{number}: icon {name} given twice")
                icons[name] = [None, set()]
                field = None
                continue
            if name is None:
                sys.exit(f"{path}:{number}: field outside an icon")
            entry = FIELD_RE.match(line)
            if entry:
                field = entry.group(1)
                if field == "unicode":
                    icons[name][0] = int(unquote(entry.group(2)), 16)
                continue
            item = ITEM_RE.match(line)
            if item and field == "styles":
                icons[name][1].add(unquote(item.group(1)))
    for name, (code, styles) in icons.items():
        if code is None or not styles:
            sys.exit(f"{path}: icon {name} has no code point or no style")
    return icons


def parse_pro_only(path):
    extra = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 2:
                sys.exit(f"{path}:{number}: expected 'name codepoint'")
            extra[parts[0]] = int(parts[1], 16)
    return extra


def key(name):
    key = "fa_" + name.replace("-", "_")
    if not re.fullmatch(r"[A-Za-z0-9_]+", key):
        sys.exit(f"icon name {name} makes no identifier")
    return key


def enum_block(namespace, comment, glyphs):
    seen = {}
    for name, code in glyphs.items():
        if code in seen:
            sys.exit(f"{namespace}: {name} and {seen[code]} share U+{code:04X}")
        seen[code] = name
    lines = [f"// {comment}", f"namespace {namespace} {{", "Q_NAMESPACE", "", "enum Glyph {"]
    for name in sorted(glyphs):
        lines.append(f"    {key(name)} = 0x{glyphs[name]:04X},")
    lines += ["};", "Q_ENUM_NS(Glyph)", "", f"}} // namespace {namespace}", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    icons_path, pro_only_path, output, version = argv[1:]
    icons = parse_icons(icons_path)
    free = {n: c for n, (c, s) in icons.items() if s & {"solid", "regular"}}
    brands = {n: c for n, (c, s) in icons.items() if "brands" in s}
    pro = dict(free)
    for name, code in parse_pro_only(pro_only_path).items():
        if name in free and free[name] != code:
            sys.exit(f"{pro_only_path}: {name} is a Free icon at U+{free[name]:04X}")
        pro[name] = code

    text = "\n".join([
        f"// Generated from Font Awesome Free {version} (metadata/icons.yml) by",
        "// generate_fa5glyphs.py. Do not edit.",
        "#pragma once",
        "",
        "#include <QObject>",
        "",
        enum_block("Fa5", f"The {len(free)} icons of the Free set (solid and regular).", free),
        enum_block("Fa5pro", "The Free icons and the Pro-only icons the client names.", pro),
        enum_block("Fa5brands", f"The {len(brands)} brand icons.", brands),
    ])
    # Rewrite only on change, so that dependants do not rebuild needlessly.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
