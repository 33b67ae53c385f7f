// The Library menu and the dialogs of its generators: where the user clicks, what
// sizes and counts are asked, and the messages for what could not be added. The
// boxes themselves come from generators/devices.cpp.
#include "generators/library.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/fileselect.h"
#include "dialogs/windows.h"
#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/filemenu.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "model/view.h"
#include "rules/technology.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

int16_t libraryChoice = 1;
int16_t libraryCursorX = 0, libraryCursorY = 0;

namespace {

int16_t insertChoice = 0;  // the file selector's entry last chosen for Insert

// The menu window and its items (screen pixels, y up).
constexpr int16_t kMenuX1 = 320, kMenuY1 = 100, kMenuX2 = 530, kMenuY2 = 300;
constexpr int16_t kItemsX = 330, kItemsY = 105, kItemSize = 60;

// A preview rectangle of an item, relative to the item.
struct PreviewRect {
    int16_t x1, y1, x2, y2;
    const Pattern* pattern;  // null: an outline only
};

// One item of the menu (index = button number - 1); previews drawn in order.
struct MenuItem {
    int16_t dx, dy;  // place of the item from (kItemsX, kItemsY)
    const char* label;
    PreviewRect previews[2];
    int16_t previewCount;
};

const MenuItem kMenuItems[kLibraryItems] = {
    {0, 0, "diffn", {{10, 20, 40, 50, &EmptyPattern}, {20, 30, 30, 40, &SolidPattern}}, 2},
    {60, 0, "diffp", {{10, 20, 40, 50, &DiagonalPattern}, {20, 30, 30, 40, &SolidPattern}}, 2},
    {120, 0, "poly", {{10, 20, 40, 50, &PolyPattern}, {20, 30, 30, 40, &SolidPattern}}, 2},
    {0, 60, "metal2", {{10, 20, 50, 55, &MetalPattern}, {17, 30, 43, 45, &ViaPattern}}, 2},
    {60, 60, "nMOS", {{10, 25, 50, 50, &EmptyPattern}, {25, 20, 35, 55, &PolyPattern}}, 2},
    {120, 60, "pMOS", {{10, 25, 50, 50, &DiagonalPattern}, {25, 20, 35, 55, &PolyPattern}}, 2},
    {0, 120, "Insert", {}, 0},  // the question mark
    {60, 120, "Chip", {}, 0},   // the pads
    {120, 120, "repXY", {{10, 25, 50, 50, nullptr}, {10, 25, 20, 35, &EmptyPattern}}, 2},
};

constexpr int16_t kQuestionIcon = 2;

void DrawChipPreview() {
    for (int16_t i = 1; i <= 3; ++i)
        for (int16_t j = 1; j <= 3; ++j) {
            const int16_t x = static_cast<int16_t>(15 * i), y = static_cast<int16_t>(10 * j + 10);
            if (i == 2 && j == 2)
                DrawRectRel(30, 30, 40, 37);
            else
                PatternFillRectRel(x, y, static_cast<int16_t>(x + 10), static_cast<int16_t>(y + 7),
                                   ViaPattern, 1);
        }
}

void DrawMenu() {
    DrawWindow(kMenuX1, kMenuY1, kMenuX2, kMenuY2, "Library");
    for (int16_t n = 1; n <= kLibraryItems; ++n) {
        const MenuItem& item = kMenuItems[n - 1];
        SetOrigin(static_cast<int16_t>(kItemsX + item.dx), static_cast<int16_t>(kItemsY + item.dy));
        AddButtonRel(0, 0, kItemSize, kItemSize, 1);
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        for (int16_t k = 0; k < item.previewCount; ++k) {
            const PreviewRect& r = item.previews[k];
            if (r.pattern)
                PatternFillRectRel(r.x1, r.y1, r.x2, r.y2, *r.pattern, 1);
            else
                DrawRectRel(r.x1, r.y1, r.x2, r.y2);
        }
        if (n == kItemInsert) DrawIconRel(5, 20, kQuestionIcon);
        if (n == kItemChip) DrawChipPreview();
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        DrawTextRel(5, 5, item.label);
    }
    SetOrigin(0, 0);
}

int16_t ClampItem(int n) {
    return static_cast<int16_t>(std::clamp(n, 1, static_cast<int>(kLibraryItems)));
}

void MoveHighlight(int16_t& choice, int to) {
    InvertButton(choice);
    choice = ClampItem(to);
    InvertButton(choice);
    CursorToButton(choice);
}

// Menu moves by scan code.
struct MenuMove {
    uint8_t scan;
    int16_t step;
};
const MenuMove kMenuMoves[] = {
    {kScanUp, 3},    {kScanPgUp, 3},  {kScanLeft, -1},
    {kScanRight, 1}, {kScanDown, -3}, {kScanPgDn, -3},
};

// What an item did to the layout, for the undo record the menu leaves.
enum ItemOutcome { kNothingAdded, kAdded, kUndoGone };

void ShowGeneratorError(int16_t err) {
    if (err == kGeneratorOutside) ShowMessage(kMessageOutOfLimits);
    if (err == kGeneratorTableFull) {
        errorCode = kGeneratorTableFull;
        ShowMessage(kMessageTableFull);
    }
}

// A number typed into an input box at origin (x, y) with the screen saved around
// the box by the caller; Escape ends the field but its text is still used. The box
// goes again when it is answered, so the next one stands alone on the screen.
int16_t AskNumber(int16_t x, int16_t y, int16_t maxLen, const std::string& prompt,
                  const std::string& initial, double min, double max, double def) {
    SetOrigin(x, y);
    std::string text;
    bool ok = false;
    InputBox(maxLen, prompt, initial, text, ok);
    SetOrigin(0, 0);
    RestoreScreen();
    double value = def;
    bool valid = false;
    ParseNumber(text, value, min, max, def, valid);
    return static_cast<int16_t>(std::lround(value));
}

// The dotted box of an object of w x h lambda hangs below and left of the cursor,
// which starts where it was when the menu opened. A click or Enter places it (ok,
// the cursor's world point), Esc cancels (ok false); other keys do nothing but move
// the cursor. The status panel says so meanwhile.
void WaitForPlace(int w, int h, int16_t& cx, int16_t& cy, bool& ok) {
    MoveCursor(libraryCursorX, libraryCursorY);
    const int16_t pw = static_cast<int16_t>(WorldToScreenX(ClampWorld(w)) - WorldToScreenX(0));
    const int16_t ph = static_cast<int16_t>(WorldToScreenY(ClampWorld(h)) - WorldToScreenY(0));
    ShowStatus("Click/Enter places");
    ShowCursor();
    SetRubberBand(3, pw, ph);
    for (;;) {
        uint8_t code = 0, scan = 0;
        WaitDialogEvent(code, scan, ok);
        if (!ok || code == kLeftRelease || code == kRightRelease || code == kKeyEnter) break;
    }
    SetRubberBand(0, 0, 0);
    HideCursor();
    MouseWorldPos(cx, cy);
    SetDesignName(designName);
}

ItemOutcome RunContact(int16_t kind) {
    const int16_t s = ContactSide(kind);
    int16_t cx = 0, cy = 0;
    bool ok = false;
    WaitForPlace(s, s, cx, cy, ok);
    if (!ok || !CursorInRect(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2))
        return kNothingAdded;
    const int16_t half = ContactHalf(kind);
    int16_t err = 0;
    AddContact(static_cast<int16_t>(cx - half), static_cast<int16_t>(cy - half), kind, err);
    ShowGeneratorError(err);
    return err == kGeneratorOk ? kAdded : kNothingAdded;
}

ItemOutcome RunMos(int16_t kind) {
    const bool n = kind == kDiffn;
    constexpr double kMaxSize = 1000, kMaxGates = 100;
    // Below the rules' minimum width or gate length the device would break them.
    const double minW = std::max<int16_t>(1, r201), minL = std::max<int16_t>(1, n ? r302 : r303);
    SaveScreen();
    const int16_t w =
        AskNumber(400, 200, 4, "MOS Width :", std::to_string(n ? defaultWn : defaultWp), minW,
                  kMaxSize, std::max<double>(minW, r201));
    const int16_t l =
        AskNumber(400, 185, 4, "MOS Length :", std::to_string(n ? defaultLn : defaultLp), minL,
                  kMaxSize, std::max<double>(minL, r302));
    const int16_t g = AskNumber(400, 170, 4, "Gates :", "1", 1, kMaxGates, 1);
    RestoreScreen();
    const MosShape s = MosGeometry(w, l, g);
    int16_t cx = 0, cy = 0;
    bool ok = false;
    WaitForPlace(s.xr, s.yt, cx, cy, ok);
    if (!ok || !CursorInRect(drawArea.x1, drawArea.y1, drawArea.x2, drawArea.y2))
        return kNothingAdded;
    int16_t err = 0;
    AddMos(cx - s.xr, cy - s.yt, w, l, g, kind, err);
    ShowGeneratorError(err);
    return err == kGeneratorOk ? kAdded : kNothingAdded;
}

// The layout reader's messages while a cell is inserted, held back until the
// drawing has been put back, so that the message box stands over the drawing as
// it is afterwards.
std::vector<int16_t> heldMessages;
std::string heldShortage;  // what ran out, for a held message 8
void HoldMessage(int16_t code) {
    heldMessages.push_back(code);
    if (!messageShortage.empty()) heldShortage = messageShortage;
}

ItemOutcome RunInsert() {
    ReadDirectory(layoutExtension);
    std::string name;
    bool ok = false;
    SelectFile(layoutExtension, 80, 25, 200, 455, name, insertChoice, ok);
    if (!ok) return kNothingAdded;
    SetExtension(name, layoutExtension);
    const int32_t boxes = boxCount, labels = labelCount;
    const std::string subject = messageSubject;
    void (*const handler)(int16_t) = messageHandler;
    heldMessages.clear();
    heldShortage.clear();
    messageHandler = HoldMessage;
    const ReadResult result = ReadLayout(name, true);
    messageHandler = handler;
    // A file read only in part (message 11: a table overflowed, a record did not fit)
    // or not at all adds nothing: the records it brought are dropped again. Their
    // slots stay allocated and are reused by the next additions.
    const bool whole = result == ReadResult::kRead &&
                       std::find(heldMessages.begin(), heldMessages.end(), kMessageLayoutSyntax) ==
                           heldMessages.end();
    if (!whole) {
        boxCount = boxes;
        labelCount = labels;
        ComputeLayoutBounds();
        RedrawView();
    }
    for (int16_t code : heldMessages) {
        if (code == kMessageTableFull) messageShortage = heldShortage;
        ShowMessage(code);
    }
    if (heldMessages.empty()) messageSubject = subject;
    if (!whole) return kNothingAdded;
    if (boxCount != boxes || labelCount != labels) MarkLayoutChanged();
    ViewAll();
    return boxCount != boxes || labelCount != labels ? kAdded : kNothingAdded;
}

ItemOutcome RunPadRing() {
    ComputeLayoutBounds();
    const WorldRect bounds = layoutBounds;
    constexpr double kMaxPads = 32;
    SaveScreen();
    const int16_t nx = AskNumber(400, 260, 4, "X Pad Number:", "2", 1, kMaxPads, 1);
    const int16_t ny = AskNumber(380, 230, 4, "Y Pad Number:", "2", 1, kMaxPads, 1);
    RestoreScreen();
    int16_t err = 0;
    const WorldPoint lastPad = AddPadRing(bounds, nx, ny, err);
    ShowGeneratorError(err);
    if (err != kGeneratorOk) return kNothingAdded;
    markerX = lastPad.x;  // the marker ends on the last pad
    markerY = lastPad.y;
    ViewAll();
    return kAdded;
}

// The area erase deletes the labels of the area too; they are not repeated but put
// back where they were.
void ReviveErasedLabels() {
    for (int32_t i = 1; i <= labelCount; ++i)
        if (LabelTable[i]->state == 0) LabelTable[i]->state = 1;
}

void ReviveErasedBoxes() {
    for (int32_t i = 1; i <= boxCount; ++i)
        if (BoxTable[i]->state == 0) BoxTable[i]->state = 1;
}

ItemOutcome RunRepeat() {
    MoveCursor(libraryCursorX, libraryCursorY);
    HideCursor();
    // The erase compacts the tables first: afterwards every deleted box and label is
    // one it took from the area.
    errorCode = 0;
    EraseArea(false);
    const bool eraseFailed = errorCode == kGeneratorTableFull;  // it showed message 8
    bool any = false;
    for (int32_t i = 1; i <= boxCount && !any; ++i) any = BoxTable[i]->state == 0;
    ReviveErasedLabels();
    if (eraseFailed || !any) {
        // Whatever was cut out goes back in place; the cut pieces stay, so the
        // drawing is as it was, but the old undo is gone with the compaction.
        ReviveErasedBoxes();
        RedrawView();
        if (!eraseFailed) ShowMessage(kMessageNoBox);
        return kUndoGone;
    }
    SelectPlane(drawState.whitePlane);
    SaveScreen();
    constexpr double kMaxRepeat = 1000;
    const int16_t nx = AskNumber(400, 200, 4, "X Repetition :", "2", 1, kMaxRepeat, 1);
    const int16_t ny = AskNumber(405, 180, 4, "Y Repetition :", "2", 1, kMaxRepeat, 1);
    RestoreScreen();
    bool found = false;
    int16_t err = 0;
    RepeatBuffer(nx, ny, found, err);
    if (err != kGeneratorOk) ReviveErasedBoxes();
    RedrawView();
    ShowGeneratorError(err);
    return err == kGeneratorOk ? kAdded : kUndoGone;
}

ItemOutcome RunItem(int16_t n) {
    switch (n) {
        case kItemContactDiffn:
            return RunContact(kDiffn);
        case kItemContactDiffp:
            return RunContact(kDiffp);
        case kItemContactPoly:
            return RunContact(kPoly);
        case kItemVia:
            return RunContact(kMetal2);
        case kItemNmos:
            return RunMos(kDiffn);
        case kItemPmos:
            return RunMos(kDiffp);
        case kItemInsert:
            return RunInsert();
        case kItemChip:
            return RunPadRing();
        case kItemRepeat:
            return RunRepeat();
        default:
            return kNothingAdded;
    }
}

}  // namespace

void ResetLibrary() {
    libraryChoice = 1;
    libraryCursorX = libraryCursorY = 0;
    insertChoice = 0;
}

void OpenLibrary() {
    BeginDraw();
    SaveScreen();
    PushButtonLevel();
    // The undo of before stays when the item adds nothing.
    const int16_t oldKind = undoKind;
    const int32_t oldBoxMark = undoBoxMark, oldLabelMark = undoLabelMark;
    SetUndoMarks();
    DrawMenu();
    libraryCursorX = mouseX;
    libraryCursorY = mouseY;
    ShowCursor();
    SetRubberBand(0, 0, 0);
    int16_t choice = ClampItem(libraryChoice);
    InvertButton(choice);
    CursorToButton(choice);
    int16_t chosen = -1;  // -1 left with Escape
    for (;;) {
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        for (const MenuMove& m : kMenuMoves)
            if (code == 0 && scan == m.scan) MoveHighlight(choice, choice + m.step);
        if (code == kLeftRelease || code == kRightRelease || code == kKeyEnter ||
            code == kKeySpace) {
            chosen = ButtonUnderCursor();
            break;
        }
        if (code == kKeyEscape) break;
        if (code == 'i') {
            HideCursor();
            PrintScreen();
            ShowCursor();
        }
    }
    HideCursor();
    RestoreScreen();
    // The generators' own dialogs push a level of their own.
    PopButtonLevel();
    ItemOutcome outcome = kNothingAdded;
    if (chosen >= 0) {
        libraryChoice = chosen >= 1 && chosen <= kLibraryItems ? chosen : 0;
        outcome = RunItem(chosen);
    }
    EndDraw();
    if (outcome == kAdded) {
        undoKind = kUndoAppended;
    } else if (outcome == kUndoGone) {
        undoKind = kUndoNothing;
    } else {
        undoKind = oldKind;
        undoBoxMark = oldBoxMark;
        undoLabelMark = oldLabelMark;
    }
}

void PlaceContact(int16_t kind) {
    RunContact(kind);
}

void PlaceMos(int16_t kind) {
    RunMos(kind);
}

void InsertCell() {
    RunInsert();
}

void MakePadRing() {
    RunPadRing();
}

void RepeatArea() {
    RunRepeat();
}

}  // namespace orb
