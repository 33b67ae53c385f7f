// The logic compiler: from a Boolean equation typed by the student, such as
// F=(A.B)+C, to a static CMOS gate placed, routed and labelled in the layout.
// The equation becomes two series/parallel transistor networks ("." puts nMOS in
// series and pMOS in parallel, "+" the other way round; "." binds tighter than
// "+"), ordered so that each network can be drawn as one diffusion strip; the cell
// is then drawn next to a given point (the marker) between the supply icons and its nodes joined by
// the router (compiler/router.h). The compiler replaces the node and transistor
// tables with its own networks and leaves the layout marked as extracted, so a
// simulation right after compiling uses them. Needs the technology's values.
#pragma once

#include <cstdint>
#include <string>

#include "extraction/extraction.h"

namespace orb {

// ---- Equation and networks -----------------------------------------------------------
constexpr int kEquationLength = 80;      // bound of an equation text
constexpr int kEquationFieldChars = 25;  // what the dialog's field accepts
constexpr int kWorkTransistors = 256;    // working table entries 1..256 (0 unused)

extern std::string equationBuffer;  // the last equation typed, offered again; "" at start
extern int32_t cellOutNode;         // node of the gate's output
extern std::string outputName;      // output name when an inverter follows
extern bool transmissionGates;      // "<" instead of "=": transistors laid out as pairs
// Set by the generation when it leaves the layout marked as extracted: the node and
// transistor tables then hold its networks, without capacitances or the extractor's
// node numbers. Whatever shows node by node extracts anew first.
extern bool networksFromCompiler;
// The working table one network is built in before it is copied out.
extern Transistor workTable[kWorkTransistors + 1];

// ---- The cell being drawn --------------------------------------------------------------
// Strip rectangle of one transistor of the cell, lambda.
struct StripRect {
    int16_t x1, y1, x2, y2;
};
extern int16_t cellCount;                       // transistors per network of the cell, n
extern Transistor cellN[kWorkTransistors + 1];  // [1..n] the cell's nMOS network
extern Transistor cellP[kWorkTransistors + 1];  // [1..n] the cell's pMOS network
extern StripRect nStrip[kWorkTransistors + 1];  // [1..n] n diffusion of transistor i
extern StripRect pStrip[kWorkTransistors + 1];  // [1..n] p diffusion of transistor i
extern int16_t vssRailWidth, vddRailWidth;      // lambda; 6, then defaultWn once read
extern bool labelsPending;                      // "Vss"/"Vdd" labels still to place
extern int16_t outLabelX, outLabelY;            // where the output's label goes, world

// Start values of every compiler global (cellPitch 10 until the rule file sets it).
void InitCompiler();
// After the rule file: the rails take the technology's transistor width.
void TakeCompilerDefaults();

// In place: "<" becomes "=" (transmission gates, no inverter), "/" a blank and
// suppresses the inverter, blanks are squeezed out. err := 17 for a character that
// is no name or operator character, anything but exactly one "=" or "<",
// unbalanced parentheses, or a text that is not one output name, "=" and an
// expression of names, ".", "+" and parentheses (F=, F=() and F=/ included).
void ValidateEquation(std::string& equation, bool& addInverter, int16_t& err);

// ---- Generation -------------------------------------------------------------------------
// The whole gate for a validated equation: nodes, networks, layout, placed from the
// column of `at` (lambda) rightwards to the first free band. err := 5 when
// the right side names no input (nothing drawn), 1 when a net could not be routed
// (the rest of the cell is drawn), 54 when the node table cannot grow. The undo marks
// cover everything generated.
void GenerateCell(const std::string& equation, bool addInverter, const WorldPoint& at,
                  int16_t& err);
// The output inverter after GenerateCell: a one-transistor cell to its right whose
// input is the gate's output, joined to it in metal (placement starts at `at` too). Its networks
// and its output node are appended to the gate's, so the tables hold both, and Undo removes both.
void GenerateInverter(const WorldPoint& at, int16_t& err);

// Parser steps, exposed for the tests.
bool IsNameChar(char c);
// "." before "+": wraps every product that stands beside a "+" at its parenthesis
// level in parentheses (F=A.B+C becomes F=(A.B)+C); fully grouped text is unchanged.
std::string GroupProducts(const std::string& equation);
// F=A.B+C becomes F=((A).(B)+(C)) with a trailing blank.
std::string ParenthesiseEquation(const std::string& equation);
// Every "." becomes "+" and every "+" becomes ".".
std::string SwapOperators(const std::string& e);
// All 257 entries: sd1, sd2 -1; layer, w, l of the channel kind (kDiffn or kDiffp).
void ResetWorkTable(int16_t kind);
// Source/drain nodes of the transistors of workTable for the expression e (the right
// side, parenthesised), between rail and out; new intermediate nodes are added to
// the node table (err 54 when it is full).
void BuildNetwork(const std::string& e, int32_t rail, int32_t out, int16_t& err);
bool IsSingleChain(int16_t count);
// Turns and exchanges terminals at every "+" so consecutive transistors share a node
// where one strip allows.
void OrientChain(std::string e, int16_t count);

}  // namespace orb
