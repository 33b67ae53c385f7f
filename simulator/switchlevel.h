// Switch-level evaluation of the extracted circuit: every transistor is a switch, an
// n-channel one closed by a 1 on its gate and a p-channel one by a 0, and a node takes
// the value of the supplies and inputs its closed switches join it to. Over every
// combination of the inputs this gives the logic function of the layout, which the
// grading commands compare with an equation the teacher wrote ("out=(a.b)/"). Needs
// only the node and transistor tables of an extraction; shows and prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orb {

// ---- Values ----------------------------------------------------------------------------
// What a node carries for one input combination.
constexpr char kLogicLow = '0';
constexpr char kLogicHigh = '1';
constexpr char kLogicFloat = 'X';  // no closed path to a supply or an input (or undecided)
constexpr char kLogicShort = '!';  // closed paths to both a 1 and a 0

constexpr int kMaxLogicInputs = 16;  // 65 536 rows

// ---- Inputs, outputs and the truth table ----------------------------------------------
// Inputs: the nodes of a clock or pulse label; when there is none, the labelled nodes
// that drive gates only (no source or drain). Nodes labelled with the same name are one
// input (the compiler labels every gate strip of an input that appears twice). Outputs:
// the other labelled nodes. Both sorted by name (case-insensitive), then by node
// number. Supplies are neither.
struct LogicPorts {
    std::vector<int32_t> inputs, outputs;          // node numbers; an input's first node
    std::vector<std::vector<int32_t>> inputNodes;  // per input: every node of its name
};
void FindLogicPorts(LogicPorts& ports);

// Row r gives input i (0 = the first) the bit (count - 1 - i) of r: the first input is
// the most significant, so a NAND2's output column reads 1110.
struct TruthTable {
    LogicPorts ports;
    std::vector<std::string> columns;  // per output: one character per row, kLogic*
};
// false (columns left empty) when there are more than kMaxLogicInputs inputs.
bool ComputeTruthTable(TruthTable& table);

// The value of every node 0..nodeCount for one row of the inputs (as above: input i
// drives every node of inputNodes[i]); the supplies and nodes of kind vdd/vss are fixed.
void EvaluateSwitchLevel(const std::vector<std::vector<int32_t>>& inputNodes, uint32_t row,
                         std::vector<char>& values);

// A familiar name for an output column over n inputs ("nand2", "inverter", "xor2"),
// or "" when it is none of the gates of the table.
std::string NameLogicFunction(const std::string& column, int inputCount);

// ---- Equations ---------------------------------------------------------------------------
// "out=(a.b)/": "." AND, "+" OR, "/" after an operand or a closing parenthesis NOT,
// parentheses, "." before "+". Names are compared case-insensitively.
struct LogicEquation {
    std::string text;                // as written, blanks removed
    std::string output;              // lower case
    std::vector<std::string> names;  // the operands, lower case, in order of appearance
    // Postfix program: >= 0 an operand (index into names), or one of the codes below.
    std::vector<int> program;
};
constexpr int kLogicAnd = -1, kLogicOr = -2, kLogicNot = -3;

// One or more equations separated by ";". false with error set for a text that is not
// such a list ("missing )", "no = in ...").
bool ParseLogicEquations(const std::string& text, std::vector<LogicEquation>& equations,
                         std::string& error);
// The right side for operand values in the order of equation.names.
bool EvaluateLogicEquation(const LogicEquation& equation, const std::vector<bool>& operands);

}  // namespace orb
