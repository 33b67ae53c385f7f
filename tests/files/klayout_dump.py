# Prints what KLayout read from a layout file, one line per box and per text, in um:
#   box LAYER x1 y1 x2 y2
#   text LAYER x y name
# LAYER is the layer's name (CIF) or number/datatype (GDS). Run as
#   klayout -b -rd input=FILE -r klayout_dump.py
# (tests/files/test_klayout.cpp compares its lines with what ORB meant to write.)
import pya

layout = pya.Layout()
layout.read(input)
dbu = layout.dbu
top = layout.top_cell()
for index in layout.layer_indexes():
    info = layout.get_info(index)
    name = info.name if info.name else "%d/%d" % (info.layer, info.datatype)
    it = top.begin_shapes_rec(index)
    while not it.at_end():
        shape = it.shape()
        t = it.trans()
        if shape.is_text():
            p = t * shape.text.trans.disp
            print("text %s %.3f %.3f %s" % (name, p.x * dbu, p.y * dbu, shape.text_string))
        elif shape.is_box() or shape.is_polygon():
            b = (shape.bbox().transformed(t))
            kind = "box" if shape.is_box() or shape.polygon.is_box() else "polygon"
            print("%s %s %.3f %.3f %.3f %.3f" % (kind, name, b.left * dbu, b.bottom * dbu,
                                                 b.right * dbu, b.top * dbu))
        else:
            print("other %s" % name)
        it.next()
