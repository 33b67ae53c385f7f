// The layout in memory: boxes on mask layers, text labels and electrical nodes, as
// three global tables of separately allocated records addressed by index. Every
// editing command, the file reader and writer, the extractor, the rule checker, the
// simulator and the logic compiler work directly on these tables.
// World coordinates are signed 16-bit lambda units with y pointing up.
// Student layouts hold 10^2 - 10^3 boxes, class projects 10^5 - 10^6; the tables
// grow on demand and only memory limits them. Indices and counts are 32-bit.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace orb {

// ---- Layers ---------------------------------------------------------------------------
enum LayerCode : int16_t {
    kPassiv = 1,
    kNwell = 2,
    kDiffp = 3,
    kDiffn = 4,
    kCont = 5,
    kPoly = 6,
    kMetal = 7,
    kVia = 8,
    kMetal2 = 9,
    kGaten = 10,
    kGatep = 11,
    kUnknownLayer = 12,  // written as OX in layout files
};
constexpr int kLayerCount = 12;

// Simulation role of a node, shared by labels and nodes.
enum NodeKind : uint8_t {
    kKindVdd = 0,
    kKindVss = 1,
    kKindPlain = 2,
    kKindPulse = 3,
    kKindClock = 4
};

// ---- Records ----------------------------------------------------------------------------
struct Box {
    uint8_t state;   // 0 deleted (slot kept, skipped by readers), 1 live, 3 live highlighted
    int16_t x1, y1;  // lambda, lower-left corner; x1 < x2 and y1 < y2
    int16_t x2, y2;  // lambda, upper-right corner
    int32_t tag;     // node index after extraction; currentTag when created
    int16_t layer;   // 1..12
};

struct Label {
    int16_t x, y;        // lambda, the labelled point
    std::string name;    // at most 16 characters
    int32_t node;        // node named, set by the extractor
    uint8_t state;       // 0 deleted, 1 shown, 2 shown and marked (slanted text)
    uint8_t kind;        // NodeKind
    int16_t highLevel;   // 5 mV units (1000 = 5 V)
    int16_t lowLevel;    // 5 mV units
    double stimulus[5];  // [1..4]: clock or pulse timing, seconds
};

struct Node {
    double capacitance;                                         // farads
    std::string name;                                           // at most 16 characters
    double voltage, plottedVoltage, checkpointVoltage, deltaV;  // volts, simulator state
    uint8_t kind;                                               // NodeKind
    uint8_t display;                                            // 1 normal, 2 marked
    int16_t highLevel;                                          // 5 mV units
    int16_t lowLevel;                                           // 5 mV units
    int16_t traceBase;                                          // screen y of the node's trace band
    double stimulus[5];  // [1..4]: stimulus timing, or the simulator's transistor ranges
};

// ---- Tables -----------------------------------------------------------------------------
constexpr int kNameLength = 16;

// Index 0 of the box and label tables is unused so indices run 1..count as the
// algorithms count them; node indices run 0..nodeCount ("vss" 0, "vdd" 1). Each table
// holds at least count + 1 slots; slots past the count are null or records kept for
// reuse by the next append. The tables live as long as the process: its records are
// still in them when it ends.
extern std::vector<Box*>& BoxTable;
extern std::vector<Label*>& LabelTable;
extern std::vector<Node*>& NodeTable;
extern int32_t boxCount, labelCount, nodeCount;

// The highest index a table may reach: memory runs out long before it. Tests lower
// a table's limit to stand for a machine whose memory is used up.
constexpr int32_t kTableIndexLimit = 0x7FFFFFF0;
struct TableLimits {
    int32_t boxes, labels, nodes, transistors;
};
constexpr TableLimits kNoTableLimits = {kTableIndexLimit, kTableIndexLimit, kTableIndexLimit,
                                        kTableIndexLimit};
extern TableLimits tableLimits;  // kNoTableLimits; only tests lower them

// Makes slots 0..last of a table exist (new slots null), growing it geometrically.
// False, with the table as it was, when last passes the table's limit or the memory
// cannot be had.
template <typename Record>
bool GrowTable(std::vector<Record*>& table, int64_t last, int32_t limit) {
    if (last < 0) return true;
    if (last > limit) return false;
    const size_t need = static_cast<size_t>(last) + 1;
    if (need <= table.size()) return true;
    size_t want = table.size() < 64 ? 64 : table.size() * 2;
    if (want < need) want = need;
    if (want > static_cast<size_t>(limit) + 1) want = static_cast<size_t>(limit) + 1;
    try {
        table.resize(want, nullptr);
    } catch (const std::bad_alloc&) {
        try {
            table.resize(need, nullptr);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// The record in slot i of a table, made when the slot is still empty (slot i must
// exist); null when the memory for it cannot be had.
template <typename Record>
Record* SlotRecord(std::vector<Record*>& table, int32_t i) {
    if (!table[i]) table[i] = new (std::nothrow) Record{};
    return table[i];
}

struct WorldRect {
    int16_t x1, y1, x2, y2;  // lambda
};

struct WorldPoint {
    int16_t x, y;  // lambda
};

// ---- Global state of the layout -------------------------------------------------------
extern std::string layerCode[kLayerCount + 1];  // [1..12] two-letter file codes
extern uint8_t layerShown[kLayerCount + 1];     // [1..12] 1 filled, 2 outline, 0 not painted
extern int32_t currentTag;
// The store operations' error codes: no memory for one more record.
constexpr int16_t kErrorBoxesFull = 58;   // the box table cannot grow
constexpr int16_t kErrorLabelsFull = 54;  // the label or the node table cannot grow
extern int16_t errorCode;  // store operations' out-value: 0 ok, kErrorBoxesFull, kErrorLabelsFull
extern bool designModified;
extern bool extractionValid;
extern int16_t undoKind;
extern int32_t undoBoxMark, undoLabelMark;
extern bool drawOnAdd;  // AddBox draws the box and widens layoutBounds at once
extern WorldRect layoutBounds;
extern WorldRect defaultWindow;
extern WorldPoint vssIcon, vddIcon;  // where the supply icons stand
extern int32_t layerFirst[kLayerCount + 1], layerLast[kLayerCount + 1];  // SortBoxesByLayer
extern int16_t generatorCellChoice;  // the cell library's current choice
extern std::string startDirectory;   // current directory at start; file dialogs open there

// ---- Start ------------------------------------------------------------------------------
// Once at program start (and by tests): default window, view, marker, undo, the
// tables, technology defaults, supply icons and nodes "vss" and "vdd", fill
// patterns, the editor's handlers of what the rule checker and the extractor report
// (model/reports.h; batch runs install their own afterwards), start directory.
void InitLayoutModule();
// Empties the tables and puts every global of the layout back to its reset value.
void ResetLayout();

// ---- Store operations ---------------------------------------------------------------------
// err := 58 when the box table cannot grow (tableExhausted names it); a degenerate
// rectangle is ignored with err 0.
void AddBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t layer, int16_t& err);
// err := 54 when the label table cannot grow; nothing for an empty name or a shown
// label at (x, y).
void AddLabel(int16_t x, int16_t y, const std::string& name, int16_t& err);
// Between these two, AddLabel finds a shown label at its point through an index of
// the points instead of a walk over the table: for the file reader, which adds every
// label of a layout in a row. Nothing but AddLabel may move or show labels meanwhile.
void BeginLabelBatch();
void EndLabelBatch();
// err := 54 when the node table cannot grow; "?" becomes "$" and the new index. err is
// not cleared.
void AddNode(const std::string& name, int16_t& err);
// Makes box records 1..last exist, so that appending up to index last cannot fail;
// false when the memory cannot be had (what was made stays, for later appends).
bool ReserveBoxRecords(int64_t last);
// Room for that many more boxes and labels, made now, so that a command can refuse
// before it changes anything; false (messageShortage names the table) when the
// memory cannot be had.
bool RoomForRecords(int64_t boxes, int64_t labels);
void ClearNodes();   // keeps nodes 0 and 1
void ClearLayout();  // removes every box and label
void ExtendBounds(int32_t i);
void ComputeLayoutBounds();
void SortBoxesByLayer();
// The same partition on any table of box references table[1..count], with the ranges
// in first/last[1..12]; the cleaning runs it on a working copy of the box table.
void SortTableByLayer(Box** table, int count, int* first, int* last);

// ---- Queries ------------------------------------------------------------------------------
bool BoxTouchesRect(int32_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
bool BoxInsideRect(int32_t i, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
bool BoxIntersection(int32_t i, int32_t j, int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);
bool PointInRect(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void InitRange(int16_t& lo, int16_t& hi, int dir);
std::string LayerName(int16_t layer);
// The memory the box, label and node tables hold now, their records included, bytes.
uint64_t LayoutMemoryBytes();
char LabelGlyph(uint8_t kind);
// Cuts a name to its 16-character bound.
std::string CutName(const std::string& s);
// A name as it may go out in a file or to a terminal: every control byte (a line
// break, a NUL, an escape) becomes "?", so it can neither end a record nor act on the
// terminal that shows it.
bool IsControlChar(char c);
std::string VisibleText(const std::string& s);
// Coordinates moved or widened in int arithmetic, brought back into the 16-bit world
// (+-32000, the range the view's mapping keeps on screen).
int16_t ClampWorld(int v);
// A wide value brought back into 16 bits (-32768..32767).
int16_t Clamp16(int32_t v);

}  // namespace orb
