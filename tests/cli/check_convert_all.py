#!/usr/bin/python3
"""Compares a drawing after --convert-all with the drawing before it:
check_convert_all.py BEFORE.dxf AFTER.dxf

Prints JSON:
- texts, mtexts: the model space's TEXT and MTEXT left; block_texts: TEXT of
  the block BLOCKTEXT, if there is one;
- audit: what ezdxf's audit finds in AFTER and in BEFORE (errors and fixes);
- untouched: whether AFTER is BEFORE byte for byte but for the TEXT and
  MTEXT entities it replaced with new entities and the value of $HANDSEED;
  changed lists the records that differ otherwise;
- handseed: whether $HANDSEED lies past every handle of AFTER;
- circles: the model space's CIRCLE entities; groups: each group's members;
- blocks: per block definition of AFTER (not the layouts' own blocks): its
  TEXT, MTEXT, lettering (POLYLINE, LWPOLYLINE) and LINE entities, the
  owners of its entities (the block record's handle), and the INSERTs of it;
- lettering_in_layouts: the POLYLINE and LWPOLYLINE entities of every
  layout;
- inserts: per INSERT of the ENTITIES section (by handle) its attributes
  left, its flag 66, its owner and the owner of its SEQEND (inserts_before:
  the same of BEFORE);
- layers: per layer of a TEXT or MTEXT of BEFORE (one case a layer), the
  new entities' count, their extents, the first one's colour, linetype and
  the like, and the extents ezdxf gives that text: text2path of a TEXT, of
  an MTEXT text2path of the TEXT entities ezdxf's MTextExplode makes of it."""

import json
import re
import sys

import ezdxf
from ezdxf.addons import MTextExplode, text2path
from ezdxf.math import BoundingBox
from ezdxf.tools import fonts


def add_installed_font(ttf, family):
    """ezdxf's font table knows its bundled fonts only: an installed face
    that a style names by its file is added for this run."""
    from ezdxf.tools import _matplotlib_font_support as support
    face = fonts.FontFace(ttf=ttf, family=family, style="normal", stretch="normal", weight=400)
    fonts.font_face_cache[fonts.cache_key(ttf)] = face
    fonts.font_measurement_cache[fonts.cache_key(ttf)] = support.get_font_measurements(face)


def pairs(data):
    """(code, value, bytes) of each pair of a DXF file's bytes."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = []
    for i in range(0, len(lines) - 1, 2):
        code_line, value_line = lines[i], lines[i + 1]
        out.append((int(code_line.strip()), value_line.rstrip(b"\r"), code_line + b"\n" + value_line + b"\n"))
    return out


def records(data):
    """Records (a "0" pair and the pairs up to the next one) as (section,
    type, bytes)."""
    out, section, pending_section = [], None, False
    for code, value, raw in pairs(data):
        if code == 0:
            name = value.strip().decode("ascii", "replace")
            if name == "ENDSEC":
                section = None
            out.append([section, name, raw])
            continue
        if out and out[-1][1] == "SECTION" and code == 2:
            section = value.strip().decode("ascii", "replace")
        if out:
            out[-1][2] += raw
    return out


def without_handseed(raw):
    return re.sub(rb"(\$HANDSEED\r?\n *5\r?\n)[0-9A-Fa-f]+", rb"\1*", raw)


def without_members(raw):
    """A group's members: the lettering takes a converted TEXT's place
    there (the test looks at the members themselves)."""
    return re.sub(rb"\n *340\r?\n[0-9A-Fa-f]+\r?(?=\n)", b"", raw)


NEW_TYPES = {"POLYLINE", "LWPOLYLINE", "VERTEX", "SEQEND", "LINE"}


def without_follows(raw):
    """An INSERT without its attributes-follow flag (66)."""
    return re.sub(rb"\n *66\r?\n *1\r?(?=\n)", b"", raw)


def record_handle(raw):
    found = re.match(rb" *0\r?\n[^\n]*\n *5\r?\n([0-9A-Fa-f]+)\r?\n", raw)
    return int(found.group(1), 16) if found else None


def compare_bytes(before, after):
    """Walks both record lists: a TEXT of BEFORE's ENTITIES or BLOCKS, or an
    MTEXT of its ENTITIES, may stand for any run of new entities in AFTER; an
    ATTRIB of BEFORE's ENTITIES may leave its chain, its lettering a run of
    new entities after the chain's end; an INSERT may lose its flag 66 and
    then its SEQEND with its last attribute; every other record must be
    equal. A new entity is told from one of BEFORE (a LINE after a converted
    text) by its handle, past every handle of BEFORE, where the drawing has
    handles."""
    old, new = records(before), records(after)
    seed, handles = seed_and_handles(before)
    fresh = max([seed] + [h + 1 for h in handles])
    changed, i, j = [], 0, 0
    chain_removed = False  # the INSERT before lost its 66: its SEQEND goes too

    def is_new(record, nxt):
        if record[1] not in NEW_TYPES:
            return False
        handle = record_handle(record[2])
        return record[2] != nxt if handle is None else handle >= fresh

    def skip_new_run():
        nonlocal j
        nxt = old[i][2] if i < len(old) else None
        while j < len(new) and is_new(new[j], nxt):
            j += 1

    while i < len(old) and j < len(new):
        a, b = old[i], new[j]
        replaced = (a[0] in ("ENTITIES", "BLOCKS") and a[1] == "TEXT") or (a[0] == "ENTITIES" and a[1] == "MTEXT")
        if replaced and (b[1] != a[1] or a[2] != b[2]):
            i += 1
            skip_new_run()
            continue
        if a[0] == "ENTITIES" and a[1] == "ATTRIB" and a[2] != b[2]:
            i += 1
            continue
        if a[0] == "ENTITIES" and a[1] == "SEQEND" and chain_removed:
            chain_removed = False
            i += 1
            skip_new_run()
            continue
        if a[0] == "ENTITIES" and a[1] == "SEQEND" and a[2] == b[2]:
            i += 1
            j += 1
            skip_new_run()
            continue
        if a[1] == "INSERT" and b[1] == "INSERT" and a[2] != b[2] and without_follows(a[2]) == b[2]:
            chain_removed = True
            i += 1
            j += 1
            continue
        if a[1] == "GROUP" and b[1] == "GROUP":
            same = without_members(a[2]) == without_members(b[2])
        else:
            same = without_handseed(a[2]) == without_handseed(b[2])
        if not same:
            changed.append(a[2][:200].decode("latin-1"))
        i += 1
        j += 1
    if i < len(old) or j < len(new):
        changed.append("records left over: %d before, %d after" % (len(old) - i, len(new) - j))
    return changed


def text_extents(text):
    # Drawings before R2007 keep characters beyond their code page as
    # \U+XXXX escapes, which a CAD draws as the characters.
    text.dxf.text = re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text.dxf.text)
    box = BoundingBox()
    for path in text2path.make_paths_from_entity(text):
        box.extend(path.flattening(0.01))
    return [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y] if box.has_data else None


def mtext_extents(mtext, scratch):
    """ezdxf reads no \\U+XXXX escape in an MTEXT, which a CAD draws as the
    character; an escaped backslash before U+ stays text."""
    mtext.text = re.sub(r"\\\\|\\U\+([0-9A-Fa-f]{4})",
                        lambda m: m.group(0) if m.group(1) is None else chr(int(m.group(1), 16)), mtext.text)
    with MTextExplode(scratch) as explode:
        explode.explode(mtext, destroy=False)
    box = BoundingBox()
    for text in list(scratch):
        for path in text2path.make_paths_from_entity(text):
            box.extend(path.flattening(0.01))
        scratch.delete_entity(text)
    return [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y] if box.has_data else None


def union(a, b):
    if a is None or b is None:
        return a or b
    return [min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])]


def entity_points(entity):
    kind = entity.dxftype()
    if kind == "POLYLINE":
        return list(entity.points())
    if kind == "LWPOLYLINE":
        return [(x, y, 0) for x, y in entity.get_points("xy")]
    return [entity.dxf.start, entity.dxf.end]


def entity_elevations(entity):
    """The world z of an entity's points (the lettering has no extrusion of its own)."""
    if entity.dxftype() == "LWPOLYLINE":
        return [entity.dxf.get("elevation", 0.0)]
    return [point[2] for point in entity_points(entity)]


def audit(doc):
    auditor = doc.audit()
    return {"errors": [e.message for e in auditor.errors], "fixes": [f.message for f in auditor.fixes]}


def seed_and_handles(data):
    """$HANDSEED and every handle the file itself holds (ezdxf makes
    objects of its own when it loads a drawing)."""
    seed, handles, section = 0, [], None
    previous = None
    for code, value, _raw in pairs(data):
        if previous == (0, b"SECTION") and code == 2:
            section = value.strip()
        if section == b"HEADER" and previous == (9, b"$HANDSEED") and code == 5:
            seed = int(value, 16)
        elif section != b"HEADER" and code in (5, 105) and value.strip():
            handles.append(int(value, 16))
        previous = (code, value.strip())
    return seed, handles


def inserts_of(doc, data):
    """Per INSERT of the layouts (by handle): its attributes left (tag and
    whether invisible), whether its record holds 66, and the owner of the
    SEQEND that follows it in the file (None without one)."""
    out = {}
    recs = records(data)
    for k, (section, kind, raw) in enumerate(recs):
        if section != "ENTITIES" or kind != "INSERT":
            continue
        handle = re.search(rb"\n *5\r?\n([0-9A-Fa-f]+)", raw)
        handle = handle.group(1).decode() if handle else None
        follows = re.search(rb"\n *66\r?\n *1\r?\n", raw) is not None
        seqend_owner = None
        m = k + 1
        while m < len(recs) and recs[m][1] == "ATTRIB":
            m += 1
        if m < len(recs) and recs[m][1] == "SEQEND":
            owner = re.search(rb"\n *330\r?\n([0-9A-Fa-f]+)", recs[m][2])
            seqend_owner = owner.group(1).decode() if owner else "(none)"
        out[handle] = {"follows": follows, "seqend_owner": seqend_owner, "attribs": []}
    for layout in doc.layouts:
        for insert in layout.query("INSERT"):
            if insert.dxf.handle in out:
                out[insert.dxf.handle]["attribs"] = [[a.dxf.tag, a.is_invisible] for a in insert.attribs]
                out[insert.dxf.handle]["owner"] = insert.dxf.get("owner")
    return out


def blocks_of(doc):
    inserts = {}
    for layout in doc.layouts:
        for insert in layout.query("INSERT"):
            inserts[insert.dxf.name] = inserts.get(insert.dxf.name, 0) + 1
    out = {}
    for block in doc.blocks:
        if block.name.lower() in ("*model_space", "*paper_space") or block.name.lower().startswith("*paper_space"):
            continue
        kinds = [entity.dxftype() for entity in block]
        out[block.name] = {
            "texts": kinds.count("TEXT"), "mtexts": kinds.count("MTEXT"),
            "lettering": kinds.count("POLYLINE") + kinds.count("LWPOLYLINE"), "lines": kinds.count("LINE"),
            "owners": sorted({entity.dxf.get("owner") for entity in block if entity.dxf.get("owner")}),
            "record": block.block_record.dxf.handle if block.block_record is not None else None,
            "inserts": inserts.get(block.name, 0)}
    return out


def main():
    add_installed_font("ipag.ttf", "IPAGothic")
    with open(sys.argv[1], "rb") as f:
        before_bytes = f.read()
    with open(sys.argv[2], "rb") as f:
        after_bytes = f.read()
    before = ezdxf.readfile(sys.argv[1])
    after = ezdxf.readfile(sys.argv[2])
    msp = after.modelspace()
    layers = {}
    texts = list(before.modelspace().query("TEXT"))
    for layout in before.layouts:
        if not layout.is_modelspace:
            texts += list(layout.query("TEXT"))
    # Attributes of block references, each on a layer of its own too.
    for layout in before.layouts:
        for insert in layout.query("INSERT"):
            texts += list(insert.attribs)
    for text in texts:
        layers[text.dxf.layer] = {"ezdxf": text_extents(text), "entities": 0, "lines": 0, "lettering": None}
    scratch = before.blocks.new_anonymous_block()
    for mtext in before.modelspace().query("MTEXT"):
        case = layers.setdefault(mtext.dxf.layer, {"ezdxf": None, "entities": 0, "lines": 0, "lettering": None})
        case["ezdxf"] = union(case["ezdxf"], mtext_extents(mtext, scratch))
    for entity in [entity for layout in after.layouts for entity in layout]:
        case = layers.get(entity.dxf.layer)
        if case is None or entity.dxftype() not in ("POLYLINE", "LWPOLYLINE", "LINE"):
            continue
        case["lines" if entity.dxftype() == "LINE" else "entities"] += 1
        case.setdefault("z", set()).update(entity_elevations(entity))
        if entity.dxftype() == "POLYLINE":
            case["z"].add(entity.dxf.elevation[2])
        case.setdefault("thickness", set()).add(entity.dxf.get("thickness", 0.0))
        if entity.xdata is not None:
            for appid in entity.xdata.data:
                case.setdefault("xdata", []).append(appid)
        if "attributes" not in case:
            dxf = entity.dxf
            case["attributes"] = {"color": dxf.get("color", 256), "true_color": dxf.get("true_color"),
                                  "lineweight": dxf.get("lineweight", -1), "linetype": dxf.get("linetype", "BYLAYER"),
                                  "ltscale": dxf.get("ltscale", 1.0), "transparency": dxf.get("transparency"),
                                  "paperspace": dxf.get("paperspace", 0)}
            link = entity.get_hyperlink()
            case["hyperlink"] = link[0] if link and link[0] else None
            if entity.has_xdata("RIMTEST"):
                case["rimtest"] = [list(tag) for tag in entity.get_xdata("RIMTEST")]
        box = BoundingBox(entity_points(entity))
        if case["lettering"] is not None:
            box.extend([case["lettering"][:2] + [0], case["lettering"][2:] + [0]])
        case["lettering"] = [box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y]
    for case in layers.values():
        for key in ("z", "thickness"):
            if key in case:
                case[key] = sorted(case[key])
    seed, handles = seed_and_handles(after_bytes)
    changed = compare_bytes(before_bytes, after_bytes)
    print(json.dumps({
        "texts": len(msp.query("TEXT")),
        "mtexts": len(msp.query("MTEXT")),
        "block_texts": len(after.blocks.get("BLOCKTEXT").query("TEXT")) if "BLOCKTEXT" in after.blocks else 0,
        "audit": audit(after),
        "audit_before": audit(before),
        "untouched": not changed,
        "changed": changed,
        "handseed": seed > max(handles, default=0),
        "circles": len(msp.query("CIRCLE")),
        "groups": {name: [entity.dxftype() for entity in group] for name, group in after.groups},
        "blocks": blocks_of(after),
        "inserts": inserts_of(after, after_bytes),
        "inserts_before": inserts_of(before, before_bytes),
        "lettering_in_layouts": sum(1 for layout in after.layouts for entity in layout
                                    if entity.dxftype() in ("POLYLINE", "LWPOLYLINE")),
        "layers": layers,
    }, ensure_ascii=False, indent=1))


if __name__ == "__main__":
    main()
