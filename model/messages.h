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

// Filled by the caller before ShowMessage for the codes that name something (the
// technology for 0, a file for 11-13, the rule checker's text for 16). At most 80
// characters.
extern std::string messageSubject;

// Empties messageSubject.
void ResetMessages();

// The window title ("Error N", or "Note N" for codes 0 and below) and the two lines
// of a code; the second line carries its "." already. Codes without text give two
// empty lines.
std::string MessageTitle(int16_t code);
void MessageLines(int16_t code, std::string& first, std::string& second);

// Shows the message box and waits for a key or a button release.
void ShowMessage(int16_t code);

}  // namespace orb
