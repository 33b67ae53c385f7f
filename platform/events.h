// Event scripts: the text format that drives ORB from outside (headless tests,
// replayed demos, recorded sessions). One line per action:
//   key C | keys TEXT | ext NAME | move X Y | press B | release B | click X Y [B]
//   wheel up|down | wait MS | snap FILE.png | quit
// B is left, right or middle.
// '#' starts a comment line; blank lines are ignored. Screen coordinates are the
// system's own (y counts up from the bottom line). A wait holds back the lines after
// it until that much time has passed while the program waited for input or paused:
// a computation running meanwhile neither sees those lines nor uses up the wait.
#pragma once

#include <string>
#include <vector>

namespace orb {

enum class ScriptOp { Key, Move, Press, Release, Wait, Snap, Quit };

struct ScriptStep {
    ScriptOp op;
    int a = 0;         // Key: first byte (character, or 0 for an extended key); Move: x; Press/
                       // Release: button bit (1 left, 2 right); Wait: milliseconds
    int b = 0;         // Key: scan code of an extended key; Move: y
    std::string text;  // Snap: file name
    int line = 0;      // line of the script it came from
};

// Parses a whole script. On a malformed line returns false with error set to
// "line N: reason" and steps left empty; `keys` and `click` expand to several steps.
bool ParseEventScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// Names of the extended keys (Up Down Left Right PgUp PgDn F1..F10) and their scan
// codes; ScanCodeName returns "" for a code without a name.
int ScanCodeOfName(const std::string& name);
std::string ScanCodeName(int scan);
// The script spelling of an ordinary key ("Enter", "Esc", "Space", a character;
// Latin-1 letters as UTF-8, as key and keys lines read them).
std::string KeyName(int code);

}  // namespace orb
