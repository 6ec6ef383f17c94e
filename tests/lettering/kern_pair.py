"""The font's own pair kerning of two characters, read from its tables.

Usage: kern_pair.py FONTFILE FACEINDEX LEFT RIGHT
Prints "<x advance adjustment> <units per em>": from the GPOS lookups of
the 'kern' feature (each lookup's first subtable that takes the pair, as a
shaper applies them), else from the old 'kern' table.
"""

import sys

from fontTools.ttLib import TTFont


def gpos_kern(font, left, right):
    if "GPOS" not in font:
        return None
    gpos = font["GPOS"].table
    lookups = sorted({index for record in gpos.FeatureList.FeatureRecord if record.FeatureTag == "kern"
                      for index in record.Feature.LookupListIndex})
    if not lookups:
        return None
    total = 0
    for index in lookups:
        for subtable in gpos.LookupList.Lookup[index].SubTable:
            if subtable.__class__.__name__ == "ExtensionPos":
                subtable = subtable.ExtSubTable
            if getattr(subtable, "LookupType", 2) != 2 or left not in subtable.Coverage.glyphs:
                continue
            if subtable.Format == 1:
                pairs = subtable.PairSet[subtable.Coverage.glyphs.index(left)].PairValueRecord
                record = next((r for r in pairs if r.SecondGlyph == right), None)
                if record is None:
                    continue
                value = record.Value1
            else:
                first = subtable.ClassDef1.classDefs.get(left, 0)
                second = subtable.ClassDef2.classDefs.get(right, 0)
                value = subtable.Class1Record[first].Class2Record[second].Value1
            total += getattr(value, "XAdvance", 0) or 0
            break
    return total


def old_kern(font, left, right):
    if "kern" not in font:
        return 0
    return sum(table.kernTable.get((left, right), 0) for table in font["kern"].kernTables)


def main():
    path, index, left, right = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    font = TTFont(path, fontNumber=index) if path.lower().endswith((".ttc", ".otc")) else TTFont(path)
    cmap = font.getBestCmap()
    left_glyph, right_glyph = cmap[ord(left)], cmap[ord(right)]
    value = gpos_kern(font, left_glyph, right_glyph)
    if value is None:
        value = old_kern(font, left_glyph, right_glyph)
    print(value, font["head"].unitsPerEm)


main()
