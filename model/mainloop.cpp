#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "compiler/compiler.h"
#include "dialogs/dialogs.h"
#include "dialogs/titles.h"
#include "dialogs/windows.h"
#include "extraction/extraction.h"
#include "generators/library.h"
#include "model/compile.h"
#include "model/editing.h"
#include "model/filemenu.h"
#include "model/history.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/reports.h"
#include "model/view.h"
#include "platform/platform.h"
#include "process/crosssection.h"
#include "rules/checker.h"
#include "rules/grid.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "simulator/engine.h"
#include "simulator/simscreen.h"
#include "simulator/stimuli.h"
#include "spice/netlist.h"
#include "spice/viewer.h"

namespace orb {

int16_t currentTool = 0;
int16_t currentLayer = 6;
int16_t previousLayer = 6;
bool quitRequested = false;
bool startOk = false;
int16_t lastClickX = 0, lastClickY = 0;
int64_t lastClickMs = INT64_MIN / 2;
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
    ActivateButton(ButtonUnderCursor(), true);
}
void ShowAll() {
    ViewAll();
}
bool CursorInDrawing() {
    return CursorInRect(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2);
}
void WheelZoomIn() {
    if (CursorInDrawing()) ZoomAboutCursor(1);
}
void WheelZoomOut() {
    if (CursorInDrawing()) ZoomAboutCursor(-1);
}
// A middle-button drag that starts in the drawing window pans the view.
bool middleDragging = false;
int16_t middleFromX = 0, middleFromY = 0;
void MiddlePress() {
    middleDragging = CursorInDrawing();
    middleFromX = mouseX;
    middleFromY = mouseY;
}
void MiddleRelease() {
    if (!middleDragging) return;
    middleDragging = false;
    PanByDrag(middleFromX, middleFromY, mouseX, mouseY);
}
void NextViolation() {
    StepRuleViolation(1);
}
void PreviousViolation() {
    StepRuleViolation(-1);
}

void PointAction();

// F1: the title screen over the editor, which comes back as it was.
void HelpScreen() {
    int16_t band = HideCursors();
    SaveScreen();
    ShowTitleScreen(1);
    RestoreScreen();
    ShowCursors(band);
}

// H: the printer dump. The status panel says where it went: the bytes to ORB.PRN,
// and the page as printed to ORB-PAGE-n.png beside it, in the folder ORB was
// started in; standard error names both in full.
void PrintPage() {
    const std::string picture = PrintScreen();
    if (picture.empty()) {
        ShowStatus("Printer not ready");
        return;
    }
    if (printStopped) {
        ShowStatus("PRN stopped");
        std::fprintf(stderr, "orb: printing stopped by a key; the part sent is in %s and %s\n",
                     PrinterFilePath().c_str(), picture.c_str());
        return;
    }
    ShowStatus("PRN+" + picture.substr(picture.rfind('/') + 1));
    std::fprintf(stderr, "orb: printed to %s; the page is %s\n", PrinterFilePath().c_str(),
                 picture.c_str());
}

// One row of the key tables: a scan code or a code byte and its command.
struct KeyCommand {
    uint8_t key;
    Command run;
};

// Extended keys of the main loop, by scan code. F6 and unlisted codes do nothing.
const KeyCommand kScanCommands[] = {
    {kScanPgUp, ToolUp},
    {kScanPgDn, ToolDown},
    {kScanRight, CursorRight1},
    {kScanLeft, CursorLeft1},
    {kScanUp, CursorUp2},
    {kScanDown, CursorDown2},
    {kScanF1, HelpScreen},            // the title screen as help
    {kScanF2, PlaceContactAtMarker},  // a contact at the marker
    {kScanF3, WireSegment},
    {kScanF4, SetWireWidth},
    {kScanF5, PanUp},
    {kScanF7, PanLeft},
    {kScanF8, PanRight},
    {kScanF9, PanDown},
    {kScanF10, OpenLibrary},  // the cell library
    {kScanWheelUp, WheelZoomIn},
    {kScanWheelDown, WheelZoomOut},
};

// Code bytes of the main loop: button changes, Enter, space, keypad digits and
// command letters. A letter is listed once, in upper case: the lookup folds the
// case of the code first (FoldLetter).
const KeyCommand kCodeCommands[] = {
    {kLeftPress, ShowMouseCoordinates},
    {kRightPress, ShowMouseCoordinates},
    {kLeftRelease, PointAction},
    {kKeySpace, PointAction},
    {kRightRelease, Activate},
    {kKeyEnter, Activate},
    {kMiddlePress, MiddlePress},
    {kMiddleRelease, MiddleRelease},
    {'8', CursorUp8},
    {'2', CursorDown8},
    {'4', CursorLeft12},
    {'6', CursorRight12},
    {'B', PreviousViolation},  // back to the rule check's previous violation
    {'C', CompileCommand},
    {'E', NextViolation},  // the rule check's next violation
    {'F', FileMenu},
    {'H', PrintPage},
    {'M', Monochrome},
    {'N', NewDesign},
    {'Q', QuitProgram},
    {'R', ReadDesign},
    {'S', Simulate},
    {'T', EditLabel},
    {'U', Undo},
    {'V', ShowAll},
    {'W', SaveDesign},  // save under the current name
    {'X', Redraw},
    {'Y', Redo},  // does again what Undo took back
    {'Z', PrinterFormFeed},
};

// A lower-case ASCII letter as its upper case; every other code as it is (Latin-1
// letters are no commands).
uint8_t FoldLetter(uint8_t code) {
    return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code;
}

}  // namespace

// Letters are listed once (upper case); the main loop takes both cases.
const KeyHelp kKeyHelp[] = {
    {"Left click, Space",
     "on the drawing: set the marker; press here, release there: drag (stretch the edges "
     "under the press, or move the boxes it is inside); on the marker twice within the "
     "double-click time: what is this node; elsewhere: press the button under the cursor",
     {kLeftRelease, kKeySpace},
     {}},
    {"Right click, Enter",
     "run the current tool at the cursor, or press the button under it",
     {kRightRelease, kKeyEnter},
     {}},
    {"Button press",
     "show the cursor's coordinates in the status panel",
     {kLeftPress, kRightPress},
     {}},
    {"Wheel",
     "on the drawing: zoom in (up) or out (down) about the pointer",
     {},
     {kScanWheelUp, kScanWheelDown}},
    {"Middle drag",
     "on the drawing: pan the view; the drawing follows the pointer",
     {kMiddlePress, kMiddleRelease},
     {}},
    {"PgUp / PgDn", "previous / next tool", {}, {kScanPgUp, kScanPgDn}},
    {"Arrow keys",
     "move the cursor (1 pixel sideways, 2 up or down)",
     {},
     {kScanUp, kScanDown, kScanLeft, kScanRight}},
    {"8 / 2 / 4 / 6",
     "move the cursor 8 up / 8 down / 12 left / 12 right",
     {'8', '2', '4', '6'},
     {}},
    {"F1", "the title screen as help", {}, {kScanF1}},
    {"F2", "a contact at the marker; the current layer swaps with metal", {}, {kScanF2}},
    {"F3", "a wire segment from the marker to the cursor", {}, {kScanF3}},
    {"F4", "the wire width", {}, {kScanF4}},
    {"F5 / F9", "pan up / down", {}, {kScanF5, kScanF9}},
    {"F7 / F8", "pan left / right", {}, {kScanF7, kScanF8}},
    {"F10", "the cell library", {}, {kScanF10}},
    {"B", "back to the previous rule violation of the last check", {'B', 'b'}, {}},
    {"C", "Compile: a CMOS gate from a logic equation", {'C', 'c'}, {}},
    {"E",
     "the next rule violation of the last check (after the last: the view as before)",
     {'E', 'e'},
     {}},
    {"F", "the File menu", {'F', 'f'}, {}},
    {"H", "print the screen (to ORB.PRN and ORB-PAGE-n.png; press M first)", {'H', 'h'}, {}},
    {"M", "switch between colour and monochrome", {'M', 'm'}, {}},
    {"N", "New: an empty design", {'N', 'n'}, {}},
    {"Q", "Quit", {'Q', 'q'}, {}},
    {"R", "Read a layout", {'R', 'r'}, {}},
    {"S", "Simulate", {'S', 's'}, {}},
    {"T", "a text label at the marker", {'T', 't'}, {}},
    {"U", "Undo the last change; again and again, step after step", {'U', 'u'}, {}},
    {"V", "View the whole layout", {'V', 'v'}, {}},
    {"W", "Save under the current name", {'W', 'w'}, {}},
    {"X", "redraw the view", {'X', 'x'}, {}},
    {"Y", "Redo: do again what Undo took back", {'Y', 'y'}, {}},
    {"Z", "printer form feed", {'Z', 'z'}, {}},
};
const int kKeyHelpCount = static_cast<int>(std::size(kKeyHelp));

bool HandlesCode(uint8_t code) {
    const uint8_t key = FoldLetter(code);
    for (const KeyCommand& c : kCodeCommands)
        if (key && c.key == key) return true;
    return false;
}

const char* const kButtonNames[27] = {
    "",
    "1 draw box",
    "2 rule check",
    "3 erase area",
    "4 paste",
    "5 cross-section",
    "6 netlist (extracts)",
    "7 zoom in",
    "8 zoom out",
    "9 rotate / mirror",
    "10 cell library",
    "File menu",
    "Simulate (extracts)",
    "Compile an equation",
    "View the whole",
    "Undo",
    "Vdd on a node",
    "Vss on a node",
    "clock on a node",
    "pulse on a node",
    "mark a node to plot",
    "",
    "",
    "pan down",
    "pan up",
    "pan left",
    "pan right",
};

const char* const kToolDoes[11] = {
    "",
    "a box on the current layer between the marker and the cursor",
    "checks the drawing against the design rules (E and B step through what it finds)",
    "erases the rectangle between the marker and the cursor into the paste buffer",
    "the paste buffer again, its upper-right corner at the cursor",
    "the process cross-section along the line from the marker to the cursor",
    "extracts the circuit, writes the SPICE netlist and shows it",
    "zooms in on the rectangle between the marker and the cursor",
    "zooms out: the view shrinks into that rectangle",
    ("turns the area between marker and cursor a quarter turn (cursor right of the "
     "marker), else mirrors it"),
    "the cell library: contacts, transistors, pads, arrays, stored cells",
};

bool HandlesScan(uint8_t scan) {
    for (const KeyCommand& c : kScanCommands)
        if (scan && c.key == scan) return true;
    return false;
}

namespace {

// ---- Editing and view commands of the drawing window and the palette ----------------

// Whether the button being activated came from Enter or a right release (true) or
// from a point action; the palette's pick depends on it.
bool activationByEnter = false;

// Selecting a tool button shows that tool's rubber band at once.
void ShowToolBand() {
    BeginDraw();
    EndDraw();
}
void EraseAreaTool() {
    EraseArea(true);
}
void ZoomInTool() {
    ZoomAtMarker(1);
}
void ZoomOutTool() {
    ZoomAtMarker(-1);
}

// What button 21 (the drawing window) runs, by current tool; tools not listed here
// do nothing on the drawing window.
struct ToolAction {
    int16_t tool;
    Command run;
};
const ToolAction kToolActions[] = {
    {1, DrawBoxTool},           {2, RuleCheckTool},
    {3, EraseAreaTool},         {4, Paste},
    {5, CrossSectionTool},      {7, ZoomInTool},
    {8, ZoomOutTool},           {9, RotateOrMirror},
    {10, OpenLibrary},          {kToolVdd, NodeKindTool},
    {kToolVss, NodeKindTool},   {kToolClock, NodeKindTool},
    {kToolPulse, NodeKindTool}, {kToolPlot, NodeKindTool},
};

void RunToolAtCursor() {
    for (const ToolAction& t : kToolActions)
        if (t.tool == currentTool) t.run();
}

void PickLayer() {
    bool handled = false;
    ChooseLayer(activationByEnter ? kKeyEnter : kKeySpace, handled);
}

void SelectAndRun(int16_t n, Command run) {
    SelectTool(n);
    run();
}

// What activating each main-screen button does (index = button number 1..26).
struct ButtonAction {
    int16_t tool;  // tool selected first (0 = none)
    Command run;
};
const ButtonAction kButtonActions[] = {
    {0, NotYet},           // 0 unused
    {1, ShowToolBand},     // 1 draw box
    {2, RuleCheckTool},    // 2 design-rule check
    {3, ShowToolBand},     // 3 area erase
    {4, ShowToolBand},     // 4 paste
    {5, ShowToolBand},     // 5 cross-section line
    {6, NetlistTool},      // 6 SPICE netlist
    {7, ShowToolBand},     // 7 zoom in
    {8, ShowToolBand},     // 8 zoom out
    {9, ShowToolBand},     // 9 rotate or mirror
    {10, OpenLibrary},     // 10 cell library
    {11, FileMenu},        // 11 File menu
    {0, Simulate},         // 12 Simulate (it selects its button itself)
    {13, CompileCommand},  // 13 Compile
    {14, ShowAll},         // 14 View
    {15, Undo},            // 15 Undo
    {16, ShowToolBand},   {17, ShowToolBand}, {18, ShowToolBand},
    {19, ShowToolBand},   {20, ShowToolBand},  // node kinds: the tool is used on the drawing window
    {0, RunToolAtCursor},                      // 21 the drawing window: run the current tool
    {0, PickLayer},                            // 22 layer palette
    {0, PanHalfDown},                          // 23 pan half down
    {0, PanHalfUp},                            // 24 pan half up
    {0, PanHalfLeft},                          // 25 pan half left
    {0, PanHalfRight},                         // 26 pan half right
};

// A clock or pulse node's information is followed by its own stimulus dialog, over
// the screen the information saved; the dialog puts that screen back.
void EditStimulusOfNode(int32_t node) {
    PickNodeAndApply(true, node);
}

// A double click on the marker: the node under the cursor, after an extraction.
void NodeInfoAtMarker() {
    // The compiler's networks have no capacitances and their own node numbers: the
    // node shown is the one the extractor finds in the same layout.
    if (networksFromCompiler || !extractionValid) {
        networksFromCompiler = false;
        extractionValid = false;
    }
    ExtractCircuit();
    int32_t stimulusNode = 0;
    NodeInfo(stimulusNode);
    if (stimulusNode != 0) EditStimulusOfNode(stimulusNode);
}

void PointAction() {
    const int64_t now = ElapsedMs();
    if (!CursorInRect(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2)) {
        ActivateButton(ButtonUnderCursor(), false);
    } else {
        MoveSupplyIcon();
        int16_t wx, wy;
        MouseWorldPos(wx, wy);
        const bool doubleClick = now >= lastClickMs && now - lastClickMs <= DoubleClickMs();
        if (wx == markerX && wy == markerY && doubleClick)
            NodeInfoAtMarker();
        else if (mouseX == lastClickX && mouseY == lastClickY)
            SetMarkerAtMouse();
        else
            DragTool();
    }
    lastClickX = mouseX;
    lastClickY = mouseY;
    lastClickMs = now;
}

// Rubber band of each tool: rectangle for box, erase, zoom in/out and rotate; line
// for the cross-section; the paste buffer's box for paste.
void SetToolBands() {
    for (int16_t& k : toolBandKind) k = 0;
    for (int t : {1, 3, 7, 8, 9}) toolBandKind[t] = 1;
    toolBandKind[5] = 2;
    toolBandKind[4] = 3;
}

// ---- The main screen -------------------------------------------------------------------

// Pictogram of each tool button, by button number 1..10 (index 0 unused); buttons
// fill the tool panel in two columns from the top left.
const int16_t kToolIcons[] = {0, 6, 8, 12, 11, 15, 7, 13, 14, 16, 9};
constexpr int16_t kToolButtonW = 50, kToolButtonH = 45;

// The menu-bar entries 11..15 as spans of x from the bar's origin.
struct MenuEntry {
    int16_t x1, x2;
};
const MenuEntry kMenuEntries[] = {{5, 60}, {67, 144}, {154, 226}, {236, 298}, {305, 360}};
constexpr int16_t kMenuBarX = 0, kMenuBarY = 458, kMenuBarHeight = 20;
const char* const kMenuBarText = "  File   Simulate   Compile    View    Undo";

// The node-kind buttons 16..20: font characters of Vdd, Vss, clock, pulse and mark.
const uint8_t kNodeKindGlyphs[] = {12, 13, 7, 5, 10};
constexpr int16_t kKindButtonX = 539, kKindButtonY = 171, kKindButtonStep = 19;
constexpr int16_t kKindButtonW = 16, kKindButtonH = 23;

// The scroll arrows 23..26: button rectangle and the arrow mark drawn in it.
struct ScrollArrow {
    int16_t x1, y1, x2, y2;
    int16_t mark;  // DrawArrowMark kind: 0 up, 1 down, 2 right, 3 left
};
const ScrollArrow kScrollArrows[] = {
    {4, 14, 14, 24, 1},    // 23 down
    {4, 424, 14, 434, 0},  // 24 up
    {24, 4, 34, 14, 3},    // 25 left
    {504, 4, 514, 14, 2},  // 26 right
};

// The buttons RegisterMainButtons makes, in order: tools, menu bar, node kinds, the
// drawing window, the palette and the arrows, one activation row each after row 0.
static_assert(std::size(kToolIcons) - 1 + std::size(kMenuEntries) + std::size(kNodeKindGlyphs) + 2 +
                      std::size(kScrollArrows) + 1 ==
                  std::size(kButtonActions),
              "one activation row per registered button");

void DrawPanels() {
    const MainScreenGeometry& g = mainScreen;
    DrawWindow(3, 3, 524, 449, "");
    DrawWindow(g.toolX1, g.toolY1, g.toolX2, g.toolY2, "");
    DrawWindow(g.kindX1, g.kindY1, g.kindX2, g.kindY2, "");
    DrawWindow(g.paletteX1, g.paletteY1, g.paletteX2, g.paletteY2, "");
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    DrawText(kMenuBarX, kMenuBarY, kMenuBarText);
}

// Registers buttons 1..26 in the order the activation table numbers them, drawing
// each one's pictogram.
void RegisterMainButtons() {
    const MainScreenGeometry& g = mainScreen;
    ClearButtons();
    for (int16_t n = 1; n < static_cast<int16_t>(std::size(kToolIcons)); n++) {
        const int16_t x1 = static_cast<int16_t>(g.toolX1 + kToolButtonW * ((n - 1) % 2));
        const int16_t y2 = static_cast<int16_t>(g.toolY2 - kToolButtonH * ((n - 1) / 2));
        const int16_t y1 = static_cast<int16_t>(y2 - kToolButtonH + 1);
        AddButton(x1, y1, static_cast<int16_t>(x1 + kToolButtonW - 1), y2, 2);
        DrawIcon(x1, y1, kToolIcons[n]);
        SetOrigin(0, 0);
    }
    for (const MenuEntry& m : kMenuEntries)
        AddButton(kMenuBarX + m.x1, kMenuBarY, kMenuBarX + m.x2, kMenuBarY + kMenuBarHeight, 0);
    for (int16_t k = 0; k < static_cast<int16_t>(std::size(kNodeKindGlyphs)); k++) {
        const int16_t x1 = static_cast<int16_t>(kKindButtonX + kKindButtonStep * k);
        AddButton(x1, kKindButtonY, x1 + kKindButtonW, kKindButtonY + kKindButtonH, 2);
        DrawText(x1 + 4, kKindButtonY + 3, std::string(1, static_cast<char>(kNodeKindGlyphs[k])));
    }
    AddButton(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2, 0);
    AddButton(g.paletteX1, g.paletteY1, g.paletteX2, g.paletteY2, 0);
    for (const ScrollArrow& a : kScrollArrows) {
        AddButton(a.x1, a.y1, a.x2, a.y2, 0);
        DrawArrowMark(a.x1 + 1, a.y1, a.mark);
    }
}

// Panels, menu bar, pictograms, palette and buttons; the view is drawn by the caller.
void DrawMainScreen() {
    HideCursor();
    SetOrigin(0, 0);
    ClipToScreen();
    DrawPanels();
    RegisterMainButtons();
    DrawLayerPalette(static_cast<int16_t>(mainScreen.paletteX1 + 20),
                     static_cast<int16_t>(mainScreen.paletteY1 + 5), false);
    DrawLayerCheckMark(currentLayer, 1);
    SetDesignName(designName);
}

// The highlight of main-screen button n, whatever dialog level is open.
void InvertToolButton(int16_t n) {
    if (n < 1 || n > 20) return;
    const Button& b = ButtonLevels[1][n];
    if (b.x1 >= b.x2) return;  // the main screen is not registered
    const int16_t level = buttonLevel, count = buttonCount;
    buttonLevel = 1;
    buttonCount = n;
    InvertButton(n);
    buttonLevel = level;
    buttonCount = count;
}

// While the cursor is on the screen the new tool's rubber band follows it at once;
// inside a command (cursor hidden) EndDraw sets it.
void UpdateToolBand() {
    if (cursorHidden) return;
    BeginDraw();
    EndDraw();
}

}  // namespace

void ResetProgram() {
    currentTool = 0;
    currentLayer = previousLayer = 6;
    quitRequested = false;
    startOk = false;
    lastClickX = lastClickY = 0;
    lastClickMs = INT64_MIN / 2;
    designName = "untitled";
    layoutExtension = "ORB";
    SetToolBands();
}

void SelectTool(int16_t n) {
    InvertToolButton(currentTool);
    if (n < 1) n = 20;
    if (n > 20) n = 1;
    currentTool = n;
    InvertToolButton(currentTool);
    UpdateToolBand();
}

void SelectToolClamped(int16_t n) {
    currentTool = n < 1 ? 1 : n > 20 ? 20 : n;
    InvertToolButton(currentTool);
    UpdateToolBand();
}

void ShowMouseCoordinates() {
    lastClickX = mouseX;
    lastClickY = mouseY;
    ShowStatus(std::to_string(ScreenToWorldX(mouseX)) + "," +
               std::to_string(ScreenToWorldY(mouseY)));
}

void RebuildScreen(bool toggleMonochrome) {
    if (toggleMonochrome) ToggleMonochrome();
    BeginDraw();
    DrawDesktop();
    DrawMainScreen();
    RedrawView();
    currentTool = 0;  // the redrawn buttons carry no highlight to take off
    SelectTool(1);
}

void ActivateButton(int16_t n, bool enterKey) {
    if (n < 1 || n >= static_cast<int16_t>(std::size(kButtonActions))) return;
    activationByEnter = enterKey;
    const ButtonAction& a = kButtonActions[n];
    if (a.tool)
        SelectAndRun(a.tool, a.run);
    else
        a.run();
}

void DispatchEvent(uint8_t code, uint8_t scan) {
    if (scan)
        for (const KeyCommand& c : kScanCommands)
            if (c.key == scan) c.run();
    if (code) {
        const uint8_t key = FoldLetter(code);
        for (const KeyCommand& c : kCodeCommands)
            if (c.key == key) c.run();
    }
    // Each command is one step of the undo history.
    CommitHistoryStep();
}

void Simulate() {
    BeginDraw();
    SelectTool(12);
    ExtractCircuit();
    // Every n-well must sit on Vdd; the offending wells stay highlighted under the
    // message. The check needs the tags of a finished extraction.
    if (extractionValid && !CheckWellPolarisation()) ShowMessage(kMessageWellNotVdd);
    EndDraw();
    // Without a finished extraction there is no circuit: its message has been shown.
    if (!extractionValid) return;
    // A deck that cannot be written has shown message 13; the circuit still simulates.
    WriteSpice(designName);
    RunSimulatorScreen();
}

void InitModules() {
    ResetView();
    drawState.viewX1 = drawArea.x1;
    drawState.viewY1 = drawArea.y1;
    drawState.viewX2 = drawArea.x2;
    drawState.viewY2 = drawArea.y2;
    InitLayoutModule();
    currentTag = 1;  // the tag of boxes drawn before the first extraction
    ResetGrid();
    InitExtraction();
    InitProcessView();
    // The editor's own modules, as a fresh program has them.
    ResetButtons();
    ResetEditing();
    ResetLabelTools();
    ResetMessages();
    ResetProgram();
    ResetSimulator();
    ResetStimuli();
    InitCompiler();
    ResetSimulatorScreen();
}

void StartUp(bool& ok) {
    ResetProgram();
    SetTerminationHook(SaveRecoveryCopy);
    PrintBanner(kOrbVersion);
    InitScreen();
    LoadFont();
    ShowTitleScreen(1);
    DrawDesktop();
    SetToolBands();
    startOk = true;
    ReadRuleFile(startOk);
    TakeCompilerDefaults();
    ok = startOk;
    if (!startOk) return;
    DrawMainScreen();
    SetView(viewWindow.x1, viewWindow.y1, viewWindow.x2, viewWindow.y2);
    SelectToolClamped(1);
    SetDesignName(designName);
    ReadStartLayout();  // the layout named on the command line
    ShowStatus("Bonjour");
    ShowCursor();
}

std::string ButtonNameUnderCursor() {
    const int16_t n = ButtonUnderCursor();
    if (n == 22) {
        int layer = (mouseY - mainScreen.paletteY1 - 5) / 15 + 1;
        layer = layer < 1 ? 1 : layer > kLayerCount ? kLayerCount : layer;
        return "layer " + LayerName(static_cast<int16_t>(layer));
    }
    return n >= 1 && n <= 26 ? kButtonNames[n] : "";
}

namespace {

// The status panel names the button the cursor rests on; off the buttons again, the
// design name comes back.
std::string namedButton;
void NameButtonUnderCursor() {
    const std::string name = ButtonNameUnderCursor();
    if (name == namedButton) return;
    namedButton = name;
    if (name.empty())
        SetDesignName(designName);
    else
        ShowStatus(name);
}

}  // namespace

void RunMainLoop() {
    while (startOk && !quitRequested) {
        uint8_t code = 0, scan = 0;
        // Only the main loop's own wait names buttons; dialogs have buttons of their own.
        cursorRestHandler = NameButtonUnderCursor;
        ReadEvent(code, scan);
        cursorRestHandler = nullptr;
        namedButton.clear();
        if (closeRequested) {
            closeRequested = false;
            RecordActedKey('Q');  // a replay quits the way the closed window did
            QuitProgram();
            continue;
        }
        DispatchEvent(code, scan);
    }
}

void ShutDown() {
    EnterTextMode();
    ShowFarewell();
    if (!startDirectory.empty() && chdir(startDirectory.c_str()) != 0) {
        // The start folder may have gone; nothing is left to do there.
    }
}

}  // namespace orb
