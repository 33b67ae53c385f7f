// What every fuzzing harness shares: a headless machine brought up once as the
// program brings itself up (modules, screen, font, the bundled rule file), a scratch
// folder for the file an input stands for, and the checks a harness applies to what
// the program wrote. Message boxes along the way are answered with Enter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orb_fuzz {

// Once per process: the program's start state with the bundled data files, the
// screen drawn as the editor has it, and Enter for every wait for input.
void StartProgram();
// The tables emptied and the view reset between inputs, so one input does not see
// the last one's drawing.
void ClearDrawing();
// Writes the bytes to name in the scratch folder; returns its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);
// Reads a file the program wrote; "" when there is none.
std::string ReadOutput(const std::string& path);
// Aborts (a crash libFuzzer reports with the input) when the text is not a deck a
// SPICE simulator can read: every line one of the forms the writer produces, every
// number finite, every element name unique without regard to case.
void CheckDeck(const std::string& deck);
// What the program does with a drawing once it has one: the rule check, the
// extraction with the well check, the SPICE deck (CheckDeck) and the switch-level
// truth table (up to 8 inputs), each checked for what must hold whatever the drawing.
void CheckCircuit();
// An interchange file (CIF, or GDSII when gds) from any bytes imported into an empty
// drawing, saved as a layout and read back: what the import added reads back whole,
// box for box and label for label (up to 200 000 records; larger imports are only
// placed, to keep every run within seconds).
void ImportAndReadBack(const uint8_t* data, size_t size, bool gds);
// Aborts with the message when the condition is false.
void Require(bool condition, const char* what);
// The scratch folder (under TMPDIR, one per process).
const std::string& ScratchFolder();

}  // namespace orb_fuzz
