#include "model/messages.h"

#include "dialogs/dialogs.h"
#include "dialogs/windows.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

std::string messageSubject;
std::string messageShortage;
void (*messageHandler)(int16_t code) = nullptr;

namespace {

struct MessageRow {
    int16_t code;
    const char* first;
    const char* second;  // shown with a "." appended
    // Where messageSubject goes: 0 nowhere, 1 after the first line, 2 before the
    // second line's fixed text, 3 after it.
    int subjectAt;
};

// The message table, by code; codes not listed have no text.
const MessageRow kMessages[] = {
    {kMessageRecoveredCopy, "A recovered copy exists:", "", 3},
    {kMessageUnreadable, "Impossible to read", " file", 2},
    {kMessageNoViolation, "Technology ", "No rule violation", 1},
    {kMessageRuleSyntax, "Syntax error in", " file", 2},
    {kMessageNoRuleFile, "The design rule file", " not founded", 2},
    {kMessageWellNotVdd, "Well polarisation is", "not Vdd here", 0},
    {kMessageIconsTooClose, "Vdd - Vss icons too close", "Use LB to move them", 0},
    {kMessageOutOfLimits, "Coordinates out of", "possible limits", 0},
    {kMessageNoBox, "No box founded here", "", 0},
    {kMessageNoUndo, "Sorry, no Undo", "available", 0},
    {kMessageTableFull, "Memory overflow", "too much data", 0},
    {kMessageNoBoxToo, "No box founded here", "", 0},
    {kMessageBufferEmpty, "Buffer empty,", "Erase first and then copy", 0},
    {kMessageLayoutSyntax, "Syntax error in", " file", 2},
    {kMessageNoFile, "Impossible to find", " file", 2},
    {kMessageWriteError, "An error occured while", "writing to ", 3},
    {kMessageGridFull, "Memory overflow", "too much data", 0},
    {kMessageNoTransistor, "No transistor founded", "in this drawing", 0},
    {kMessageRuleError, "Design rule error", "", 3},
    {kMessageBadEquation, "Syntax error in", "this equation", 0},
    {kMessageRoutingFailed, "Routing too difficult", "Circuit uncomplete", 0},
};

}  // namespace

void ResetMessages() {
    messageSubject.clear();
    messageShortage.clear();
    messageHandler = nullptr;
}

std::string MessageTitle(int16_t code) {
    // The recovery note is ours, not one of the numbered messages: no number to show.
    if (code == kMessageRecoveredCopy) return "Note";
    if (code == kMessageUnreadable) return "Error";
    return (code > 0 ? "Error " : "Note ") + std::to_string(code);
}

void MessageLines(int16_t code, std::string& first, std::string& second) {
    first.clear();
    second.clear();
    for (const MessageRow& m : kMessages) {
        if (m.code != code) continue;
        std::string subject = messageSubject.substr(0, 80);
        first = m.first;
        second = m.second;
        if (m.subjectAt == 1) first += subject;
        if (m.subjectAt == 2) second = subject + second;
        if (m.subjectAt == 3) second += subject;
        if ((code == kMessageTableFull || code == kMessageGridFull) && !messageShortage.empty())
            second = "no memory for " + messageShortage.substr(0, 40);
        second += ".";
        return;
    }
}

void ShowMessage(int16_t code) {
    if (messageHandler) {
        messageHandler(code);
        messageShortage.clear();
        return;
    }
    std::string first, second;
    MessageLines(code, first, second);
    messageShortage.clear();
    const std::string title = MessageTitle(code);
    ReportMessageLine(title, first, second);
    const int16_t band = HideCursors();
    const int16_t oldX = mouseX, oldY = mouseY;
    // A message can come in the middle of a command's drawing: its origin and clip
    // are put back afterwards.
    const int16_t ox = drawState.originX, oy = drawState.originY;
    const int16_t cx1 = drawState.clipX1, cy1 = drawState.clipY1, cx2 = drawState.clipX2,
                  cy2 = drawState.clipY2;
    SaveScreen();
    PushButtonLevel();
    DrawWindow(100, 250, 485, 335, title);
    DrawIcon(110, 260, 0);
    SetOrigin(ox, oy);  // the icon leaves the origin at its corner
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    AddButton(425, 255, 465, 275, 2);
    DrawText(437, 257, "OK");
    DrawText(170, 290, first);
    DrawText(170, 270, second);
    InvertButton(1);
    // ORB's cursor goes onto OK, the desktop's pointer stays where the user has it.
    keepDesktopPointer = true;
    CursorToButton(1);
    keepDesktopPointer = false;
    for (;;) {
        uint8_t c = 0, scan = 0;
        ShowCursor();
        ReadEvent(c, scan);
        HideCursor();
        if (c == kLeftPress || c == kRightPress) continue;
        if (c == 'i') PrintScreen();
        break;
    }
    keepDesktopPointer = true;
    MoveCursor(oldX, oldY);
    keepDesktopPointer = false;
    HideCursor();
    PopButtonLevel();
    RestoreScreen();
    ShowCursors(band);
    SetClip(cx1, cy1, cx2, cy2);
}

}  // namespace orb
