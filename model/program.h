// The program's spine: start-up, the single event loop that turns every key and
// mouse event into one command, and shut-down. Strictly single-threaded and modal:
// a command runs to completion, with any dialog of its own, before the next event
// is read. Key dispatch and button activation are tables of commands.
#pragma once

#include <cstdint>
#include <string>

#include "model/reports.h"  // RuleCheckTool, shared with the tool tables

namespace orb {

// ---- Main-loop state ----------------------------------------------------------------
extern int16_t currentTool;    // selected main-screen button 1..20 (0 transiently)
extern int16_t currentLayer;   // layer of new boxes, wires and contacts (6, poly)
extern int16_t previousLayer;  // the layer the contact key swaps with metal
extern bool quitRequested;
extern bool startOk;
extern int16_t lastClickX, lastClickY;  // screen position of the last press or point action
// When the last point action was (ElapsedMs); a release on the marker within the
// desktop's double-click time after it is a double click.
extern int64_t lastClickMs;
extern std::string designName;       // a path, kept whole (shown cut); "untitled" at start
extern std::string layoutExtension;  // "ORB"
extern int16_t toolBandKind[21];     // rubber band per tool 1..20: 0 none, 1 rect, 2 line, 3 buffer

// Screen rectangles of the main screen (x1, y1, x2, y2, y up).
struct MainScreenGeometry {
    int16_t drawX1, drawY1, drawX2, drawY2;              // drawing window
    int16_t toolX1, toolY1, toolX2, toolY2;              // tool panel
    int16_t kindX1, kindY1, kindX2, kindY2;              // node-kind strip
    int16_t paletteX1, paletteY1, paletteX2, paletteY2;  // layer palette
};
extern const MainScreenGeometry mainScreen;

// ---- Body ------------------------------------------------------------------------------
// The modules' globals in their start order: the screen's view rectangle, the layout
// model (which also resets the technology), the extractor's connection table and
// transistor tables, the process view, the editor's buttons, editing, label tools,
// messages and main-loop state, then the simulator and the logic compiler.
void InitModules();
void StartUp(bool& ok);
// Reads events and runs their commands while startOk and not quitRequested.
void RunMainLoop();
void ShutDown();
// Puts the main-loop state back to its start values (tests start from here).
void ResetProgram();

// ---- The key table --------------------------------------------------------------------
// The editor's keys and mouse buttons as one table, key -> command, for the README and
// the help a user reads. Every code byte and scan code the main loop has a command
// for is described by exactly one row, and every row's keys have a command.
struct KeyHelp {
    const char* keys;     // as a user names them: "PgUp / PgDn", "H"
    const char* command;  // what they do
    uint8_t codes[4];     // code bytes of the row (0 ends the list)
    uint8_t scans[4];     // scan codes of the row (0 ends the list)
};
extern const KeyHelp kKeyHelp[];
extern const int kKeyHelpCount;
// Whether the main loop has a command for the code byte, or for the scan code.
bool HandlesCode(uint8_t code);
bool HandlesScan(uint8_t scan);

// ---- Button names ----------------------------------------------------------------------
// What the status panel says when the cursor rests on a main-screen button, by button
// number 1..26 (index 0, and 21 the drawing window and 22 the palette, which names the
// layer under the cursor instead, are ""); at most 20 characters, the field's width.
// The ten tools' rows are also the README's tool table, with what each one does.
extern const char* const kButtonNames[27];
extern const char* const kToolDoes[11];  // [1..10]
// The name of what the cursor is on now, "" off every named button.
std::string ButtonNameUnderCursor();

// ---- Commands shared with other modules ----------------------------------------------
// Un-highlights the current tool's button, wraps n into 1..20, highlights the new one.
void SelectTool(int16_t n);
// Start-up variant: clamps to 1..20 and does not un-highlight.
void SelectToolClamped(int16_t n);
void ShowMouseCoordinates();
void RebuildScreen(bool toggleMonochrome);
// Runs the action of main-screen button n (1..26) as a right release or Enter would.
void ActivateButton(int16_t n, bool enterKey);
// Dispatches one event of ReadEvent: the scan byte first, then the code byte.
void DispatchEvent(uint8_t code, uint8_t scan);
void Simulate();
void QuitProgram();

}  // namespace orb
