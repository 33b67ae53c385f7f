#include <unistd.h>

#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

int16_t currentTool = 0;
int16_t currentLayer = 6;
int16_t previousLayer = 6;
bool quitRequested = false;
bool startOk = false;
int16_t lastClickX = 0, lastClickY = 0;
int16_t lastClickHour = -1, lastClickMinute = -1, lastClickSecond = -1;
std::string designName = "untitled";
std::string layoutExtension = "ORB";
int16_t toolBandKind[21];

const MainScreenGeometry mainScreen = {
    15,  15,  522, 447,  // drawing window
    534, 239, 634, 464,  // tool panel
    534, 170, 634, 195,  // node-kind strip
    534, 3,   634, 155,  // layer palette
};

namespace {

using Command = void (*)();

// Commands that arrive with later parts of the editor do nothing yet.
void NotYet() {}

void ToolUp() {
    SelectTool(static_cast<int16_t>(currentTool - 1));
}
void ToolDown() {
    SelectTool(static_cast<int16_t>(currentTool + 1));
}
void CursorBy(int dx, int dy) {
    MoveCursor(static_cast<int16_t>(mouseX + dx), static_cast<int16_t>(mouseY + dy));
}
void CursorRight1() {
    CursorBy(1, 0);
}
void CursorLeft1() {
    CursorBy(-1, 0);
}
void CursorUp2() {
    CursorBy(0, 2);
}
void CursorDown2() {
    CursorBy(0, -2);
}
void CursorUp8() {
    CursorBy(0, 8);
}
void CursorDown8() {
    CursorBy(0, -8);
}
void CursorLeft12() {
    CursorBy(-12, 0);
}
void CursorRight12() {
    CursorBy(12, 0);
}
void Monochrome() {
    RebuildScreen(true);
}
void Redraw() {
    RedrawView();
}
void Activate() {
    ActivateButton(0, true);
}
void ShowAll() {
    ViewAll();
}

void PointAction();

struct ScanCommand {
    uint8_t scan;
    Command run;
};

// Extended keys of the main loop, by scan code. F6 and unlisted codes do nothing.
const ScanCommand kScanCommands[] = {
    {73, ToolUp},        // PgUp
    {81, ToolDown},      // PgDn
    {77, CursorRight1},  // Right
    {75, CursorLeft1},   // Left
    {72, CursorUp2},     // Up
    {80, CursorDown2},   // Down
    {59, NotYet},        // F1 title screen as help
    {60, NotYet},        // F2 contact at the marker
    {61, NotYet},        // F3 wire segment
    {62, NotYet},        // F4 wire size
    {63, NotYet},        // F5 pan up
    {65, NotYet},        // F7 pan left
    {66, NotYet},        // F8 pan right
    {67, NotYet},        // F9 pan down
    {68, NotYet},        // F10 cell library
};

struct CodeCommand {
    uint8_t code;
    Command run;
};

// Code bytes of the main loop: button changes, Enter, space, keypad digits and
// command letters (both cases).
const CodeCommand kCodeCommands[] = {
    {1, ShowMouseCoordinates},
    {2, ShowMouseCoordinates},  // presses
    {3, PointAction},
    {32, PointAction},  // left release, space
    {4, Activate},
    {13, Activate},  // right release, Enter
    {'8', CursorUp8},
    {'2', CursorDown8},
    {'4', CursorLeft12},
    {'6', CursorRight12},
    {'C', NotYet},
    {'c', NotYet},  // Compile
    {'F', NotYet},
    {'f', NotYet},  // File menu
    {'H', PrintScreen},
    {'h', PrintScreen},
    {'M', Monochrome},
    {'m', Monochrome},
    {'N', NotYet},
    {'n', NotYet},  // New
    {'Q', QuitProgram},
    {'q', QuitProgram},
    {'R', NotYet},
    {'r', NotYet},  // Read
    {'S', Simulate},
    {'s', Simulate},
    {'T', NotYet},
    {'t', NotYet},  // text label
    {'U', NotYet},
    {'u', NotYet},  // Undo
    {'V', ShowAll},
    {'v', ShowAll},
    {'W', NotYet},
    {'w', NotYet},  // save
    {'X', Redraw},
    {'x', Redraw},
    {'Z', PrinterFormFeed},
    {'z', PrinterFormFeed},
};

void SelectAndRun(int16_t n, Command run) {
    SelectTool(n);
    run();
}

// What activating each main-screen button does (index = button number 1..26).
struct ButtonAction {
    int16_t tool;  // tool selected first (0 = none)
    Command run;
};
const ButtonAction kButtonActions[27] = {
    {0, NotYet},   {1, NotYet},  // 1 draw box
    {2, NotYet},                 // 2 design-rule check
    {3, NotYet},                 // 3 area erase
    {4, NotYet},                 // 4 paste
    {5, NotYet},                 // 5 cross-section line
    {6, NotYet},                 // 6 SPICE netlist
    {7, NotYet},                 // 7 zoom in
    {8, NotYet},                 // 8 zoom out
    {9, NotYet},                 // 9 rotate or mirror
    {10, NotYet},                // 10 cell library
    {11, NotYet},                // 11 File menu
    {12, NotYet},                // 12 Simulate (Simulate selects it itself)
    {13, NotYet},                // 13 Compile
    {14, ShowAll},               // 14 View
    {15, NotYet},                // 15 Undo
    {16, NotYet},  {17, NotYet}, {18, NotYet}, {19, NotYet}, {20, NotYet},  // node kinds
    {0, NotYet},  // 21 the drawing window: run the current tool
    {0, NotYet},  // 22 layer palette
    {0, NotYet},  // 23 pan half down
    {0, NotYet},  // 24 pan half up
    {0, NotYet},  // 25 pan half left
    {0, NotYet},  // 26 pan half right
};

void PointAction() {
    int16_t hour, minute, second;
    GetTime(hour, minute, second);
    lastClickX = mouseX;
    lastClickY = mouseY;
    lastClickHour = hour;
    lastClickMinute = minute;
    lastClickSecond = second;
}

// Rubber band of each tool: rectangle for box, erase, zoom in/out and rotate; line
// for the cross-section; the paste buffer's box for paste.
void SetToolBands() {
    for (int16_t& k : toolBandKind) k = 0;
    for (int t : {1, 3, 7, 8, 9}) toolBandKind[t] = 1;
    toolBandKind[5] = 2;
    toolBandKind[4] = 3;
}

}  // namespace

void ResetProgram() {
    currentTool = 0;
    currentLayer = previousLayer = 6;
    quitRequested = false;
    startOk = false;
    lastClickX = lastClickY = 0;
    lastClickHour = lastClickMinute = lastClickSecond = -1;
    designName = "untitled";
    layoutExtension = "ORB";
    SetToolBands();
}

void SelectTool(int16_t n) {
    if (n < 1) n = 20;
    if (n > 20) n = 1;
    currentTool = n;
}

void SelectToolClamped(int16_t n) {
    currentTool = n < 1 ? 1 : n > 20 ? 20 : n;
}

void ShowMouseCoordinates() {
    lastClickX = mouseX;
    lastClickY = mouseY;
    ShowStatus(std::to_string(ScreenToWorldX(mouseX)) + "," +
               std::to_string(ScreenToWorldY(mouseY)));
}

void RebuildScreen(bool toggleMonochrome) {
    if (toggleMonochrome) ToggleMonochrome();
    HideCursor();
    DrawDesktop();
    RedrawView();
    SelectTool(1);
    SetDesignName(designName);
    ShowCursor();
}

void ActivateButton(int16_t n, bool) {
    if (n < 1 || n > 26) return;
    const ButtonAction& a = kButtonActions[n];
    if (a.tool)
        SelectAndRun(a.tool, a.run);
    else
        a.run();
}

void DispatchEvent(uint8_t code, uint8_t scan) {
    if (scan)
        for (const ScanCommand& c : kScanCommands)
            if (c.scan == scan) c.run();
    if (code)
        for (const CodeCommand& c : kCodeCommands)
            if (c.code == code) c.run();
}

void Simulate() {
    SelectTool(12);
}

void QuitProgram() {
    // Until the File menu's confirmation lands nothing can be lost: there is no
    // drawing yet to save.
    quitRequested = true;
}

void StartUp(bool& ok) {
    ResetProgram();
    InitScreen();
    LoadFont();
    DrawDesktop();
    SetToolBands();
    currentTag = 1;
    startOk = true;
    ReadRuleFile(startOk);
    ok = startOk;
    if (!startOk) return;
    SetDesignName(designName);
    SelectToolClamped(1);
    ShowStatus("Bonjour");
    ShowCursor();
}

void RunMainLoop() {
    while (startOk && !quitRequested) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        if (closeRequested) {
            closeRequested = false;
            QuitProgram();
            continue;
        }
        DispatchEvent(code, scan);
    }
}

void ShutDown() {
    EnterTextMode();
    if (!startDirectory.empty() && chdir(startDirectory.c_str()) != 0) {
        // The start folder may have gone; nothing is left to do there.
    }
}

}  // namespace orb
