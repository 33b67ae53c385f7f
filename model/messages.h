// The single error and note display. Every command reports to the user through
// ShowMessage with a message code 0..18 (and the note kMessageRecoveredCopy); the
// table in messages.cpp holds the two text lines of each code. In headless runs every
// message is also written to standard error.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// A note beyond the numbered errors: a recovery copy of the design read at start
// exists (messageSubject names it).
constexpr int16_t kMessageRecoveredCopy = -1;
// An error beyond the numbered ones: a file that exists cannot be read (no read
// permission, a folder); messageSubject names it. Unlike message 12 the name is not
// free for a new drawing.
constexpr int16_t kMessageUnreadable = -2;

// Every message code, by what it says.
constexpr int16_t kMessageNoViolation = 0;     // "Technology " name / "No rule violation"
constexpr int16_t kMessageRuleSyntax = 1;      // the rule file cannot be read as rules
constexpr int16_t kMessageNoRuleFile = 2;      // the rule file is missing
constexpr int16_t kMessageWellNotVdd = 3;      // an n-well is not on the Vdd node
constexpr int16_t kMessageIconsTooClose = 4;   // the supply icons leave no room for a cell
constexpr int16_t kMessageOutOfLimits = 5;     // coordinates beyond the world
constexpr int16_t kMessageNoBox = 6;           // no box where the command looked
constexpr int16_t kMessageNoUndo = 7;          // nothing to undo
constexpr int16_t kMessageTableFull = 8;       // no memory for a box, label, node or device
constexpr int16_t kMessageNoBoxToo = 9;        // the same text as 6; no command raises it
constexpr int16_t kMessageBufferEmpty = 10;    // paste with nothing erased before
constexpr int16_t kMessageLayoutSyntax = 11;   // a layout file that cannot be read as one
constexpr int16_t kMessageNoFile = 12;         // a file cannot be opened
constexpr int16_t kMessageWriteError = 13;     // a file cannot be written whole
constexpr int16_t kMessageGridFull = 14;       // too many coordinates for the grid
constexpr int16_t kMessageNoTransistor = 15;   // the circuit has no transistor
constexpr int16_t kMessageRuleError = 16;      // a design rule is violated
constexpr int16_t kMessageBadEquation = 17;    // the logic equation cannot be read
constexpr int16_t kMessageRoutingFailed = 18;  // the compiler could not route the cell

// Filled by the caller before ShowMessage for the codes that name something (the
// technology for 0, a file for 11-13, the rule checker's text for 16). At most 80
// characters.
extern std::string messageSubject;

// What ran out for codes 8 and 14 ("boxes", "labels", "nodes", "transistors", "the
// coordinate grid"): their second line then reads "no memory for " and it, and
// ShowMessage empties it once shown. Empty: the line says "too much data".
extern std::string messageShortage;

// Empties messageSubject and messageShortage.
void ResetMessages();

// The window title ("Error N", "Note N" for codes 0 and below, "Note" alone for the
// recovery note) and the two lines
// of a code; the second line carries its "." already. Codes without text give two
// empty lines.
std::string MessageTitle(int16_t code);
void MessageLines(int16_t code, std::string& first, std::string& second);

// Shows the message box and waits for a key or a button release; when a handler is
// installed (batch runs print the message line), hands the code to it instead.
void ShowMessage(int16_t code);
extern void (*messageHandler)(int16_t code);  // null: the message box (ResetMessages)

}  // namespace orb
