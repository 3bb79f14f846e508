#!/usr/bin/python3
# Makes the filled static instance of the rounded icon font (fill 1, weight 500, grade 0,
# optical size 24) from the variable font of the npm package material-symbols 0.50.0:
#   npm pack material-symbols@0.50.0 && tar xzf material-symbols-0.50.0.tgz
#   ./make_filled_icons.py package/material-symbols-rounded.woff2
# Needs Debian's python3-fonttools and python3-brotli.
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

FAMILY = "Material Symbols Rounded Filled"

font = instancer.instantiateVariableFont(TTFont(sys.argv[1]), {"FILL": 1, "wght": 500, "GRAD": 0, "opsz": 24})
font.flavor = None
for record in font["name"].names:
    if record.nameID in (1, 16):
        record.string = FAMILY
    elif record.nameID == 2:
        record.string = "Regular"
    elif record.nameID == 17:
        record.string = "Medium"
    elif record.nameID == 4:
        record.string = FAMILY + " Medium"
    elif record.nameID == 6:
        record.string = "MaterialSymbolsRoundedFilled-Medium"
font["OS/2"].usWeightClass = 500
font.save("MaterialSymbolsRoundedFilled_500Medium.ttf")
