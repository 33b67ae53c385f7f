// Interchange with the layout tools of the field through CIF (files/cif.h) and GDSII
// (files/gds.h): the map between ORB's layers and the MOSIS SCMOS mask layers, the
// shapes an export writes, and the one way an import turns shapes and texts back into
// boxes and labels. The format modules only read and write their syntax; what a shape
// means, and what cannot be taken, is decided here, the same for both.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orb {

// ---- The layer map --------------------------------------------------------------------
// One row per SCMOS mask layer. Diffusion is active (CAA) under an n or p select
// (CSN, CSP); a contact cut is the generic CCC in CIF, and in GDS, where the SCMOS
// reader takes no generic cut, CCP over poly and CCA over active.
struct MaskLayer {
    const char* cifName;  // "CWN" ...
    int16_t gdsNumber;    // GDS layer; -1 when the layer has none (the generic cut)
    int16_t orbLayer;     // the ORB layer it gives back; 0 for active and the selects
};
enum MaskLayerRow : int16_t {
    kMaskWell,
    kMaskActive,
    kMaskPSelect,
    kMaskNSelect,
    kMaskPoly,
    kMaskCut,
    kMaskPolyCut,
    kMaskActiveCut,
    kMaskMetal,
    kMaskVia,
    kMaskMetal2,
    kMaskGlass,
};
// Indexed by MaskLayerRow.
extern const MaskLayer kMaskLayers[12];

// The row of a CIF layer name or a GDS layer number; -1 for one ORB does not take.
int16_t MaskLayerOfCif(const std::string& name);
int16_t MaskLayerOfGds(int16_t number);

// ---- Export -------------------------------------------------------------------------------
struct MaskShape {
    int16_t mask;            // MaskLayerRow
    int16_t x1, y1, x2, y2;  // lambda
};
struct MaskText {
    std::string name;
    int16_t x, y;  // lambda
    int16_t mask;  // the conductor under the point, topmost first; -1 over nothing
};
struct MaskExport {
    std::vector<MaskShape> shapes;  // in box index order; a diffusion box gives two
    std::vector<MaskText> texts;
    int skipped;  // live boxes on a layer with no mask (layer 12)
};
// The live boxes and labels of the layout as mask shapes. genericCut: contacts as
// CCC (CIF); otherwise CCP where poly lies under the cut, else CCA (GDS).
void CollectMaskExport(bool genericCut, MaskExport& out);
// The design's name as a cell name: the file name without folder and extension,
// letters, digits and "_" only ("top" when nothing is left).
std::string CellName(const std::string& designFile);

// ---- Import -------------------------------------------------------------------------------
// Cells nest at most this deep (deeper is a cycle); a file may hold and flatten into at
// most this many shapes and texts (arrays of instances multiply; twice the million boxes
// of a large class project), counted as they are read and placed, so that no file costs
// more memory (about 40 bytes a shape) or time than this bound allows.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxFlatShapes = 2000000;

// A placement of a cell: p' = m * p + t, in the reader's units. Only placements whose
// matrix maps the axes onto the axes (rotations by multiples of 90 degrees, mirrors,
// magnification) keep rectangles rectangles.
struct Placement {
    double m[2][2];
    double t[2];
};
Placement IdentityPlacement();
// inner applied first, then outer.
Placement ComposePlacements(const Placement& outer, const Placement& inner);
bool ManhattanPlacement(const Placement& p);
void PlacePoint(const Placement& p, double x, double y, double& outX, double& outY);

// Why a shape or a text of a file did not become a box or a label.
enum ShapeNotTaken : int16_t {
    kShapeSlanted,       // "non-Manhattan": a slanted edge or placement
    kShapeUnknownLayer,  // "unknown layer"
    kShapeNoSelect,      // "active under no select"
    kShapeThin,          // "thinner than a lambda"
    kShapeWire,          // "wire or round flash" (a GDS path is a wire)
    kShapeUnreadable,    // "unreadable"
    kShapeReasonCount,
};
enum TextNotTaken : int16_t {
    kTextSameSpot,    // "where a label already stands"
    kTextEmpty,       // "empty"
    kTextUnreadable,  // "unreadable"
    kTextReasonCount,
};
struct NotTakenCounts {
    long long shapes[kShapeReasonCount] = {};
    long long texts[kTextReasonCount] = {};
    long long Shapes() const;
    long long Texts() const;
    void Add(const NotTakenCounts& other);
};

// Shapes and texts in micrometres, flattened, as a reader found them.
struct ReadShape {
    int16_t mask;  // MaskLayerRow
    double x1, y1, x2, y2;
};
struct ReadText {
    std::string name;
    double x, y;
};
struct ImportReport {
    int boxes = 0, labels = 0;
    NotTakenCounts notTaken;
    int snapped = 0;    // shapes whose corners were moved onto the lambda grid
    std::string error;  // non-empty: nothing was added
};

// The boxes of a closed outline of x, y pairs (the closing point may be repeated, or
// left out): a rectilinear polygon is cut into horizontal slabs, and slabs of the same
// span that stack are one box. kOutlineSlanted for an edge that is not axis-parallel,
// kOutlineUnreadable for fewer than three points or an odd count. Every span of every
// slab (empty ones too, where edges stand on one another) spends one of budget, so an
// outline costs no more than its reader allows; kOutlineTooMany, with nothing added, when
// the budget runs out. Boxes get mask and the given scale.
enum OutlineResult { kOutlineBoxes, kOutlineSlanted, kOutlineUnreadable, kOutlineTooMany };
OutlineResult OutlineBoxes(const std::vector<long long>& xy, int16_t mask, double scale,
                           size_t& budget, std::vector<ReadShape>& out);

// A cell of a hierarchical file as its reader collects it, in the file's own units.
struct FileCall {
    std::string cell;  // the called cell's key
    Placement place;   // in the units of the calling cell
    // An array: instance (c, r) is placed at place moved by c colStep + r rowStep.
    int cols = 1, rows = 1;
    double colStep[2] = {0, 0}, rowStep[2] = {0, 0};
};
struct FileCell {
    std::vector<ReadShape> shapes;  // mask -1: a layer ORB does not take
    std::vector<ReadText> texts;
    std::vector<FileCall> calls;
    NotTakenCounts notTaken;  // what the reader could not take inside the cell
    bool called = false;      // some other cell calls it (MarkCalledCells)
};
using FileCells = std::map<std::string, FileCell>;
void MarkCalledCells(FileCells& cells);

// Flattens cells and everything they call into shapes and texts, still in file units:
// each Run appends one top cell. Stops with a reason in error at calls that nest too
// deep, a call of a missing cell, or more shapes, texts or instances than
// kMaxFlatShapes (counted one by one as they are placed, so a file of arrays stops as
// soon as it passes the bound); non-Manhattan placements and shapes on no mask layer
// count as not taken. The texts of the reasons are the format's own words ("calls" or
// "references").
struct CellFlattener {
    const FileCells& cells;
    const char* nesting;  // "calls nest deeper than"
    const char* missing;  // "call of the undefined symbol "
    std::vector<ReadShape>& shapes;
    std::vector<ReadText>& texts;
    ImportReport& report;
    std::string error;
    size_t visits = 0;  // instances flattened: a fan-out of empty cells costs time too

    void Run(const FileCell& cell, const Placement& place, int depth);
};
// The reason a reader gives when a file holds more shapes than the bound.
extern const char* const kTooManyShapes;  // "more shapes than the tables hold"

// Adds the shapes as boxes and the texts as labels. Active is cut at the edges of the
// selects over it: the parts under CSN give diffn, under CSP diffp (under both, diffn);
// a part under no select is not taken; the selects give no box. Texts named vdd... give
// Vdd labels, vss... or gnd... Vss, others plain; control bytes in a name become "?".
// Coordinates are rounded to whole lambda; one outside the 16-bit grid is an error and
// nothing is added, as is a layout too big for the tables (refused before the active
// is classified).
void PlaceImport(const std::vector<ReadShape>& shapes, const std::vector<ReadText>& texts,
                 ImportReport& report);
// "12 boxes, 3 labels; 2 shapes not taken (1 non-Manhattan, 1 unknown layer); 1 text
// not taken (1 where a label already stands); 2 shapes moved onto the lambda grid".
std::string ImportSummary(const ImportReport& report);

}  // namespace orb
