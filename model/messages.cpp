#include "model/messages.h"

#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

std::string messageSubject;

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
    {0, "Technology ", "No rule violation", 1},
    {1, "Syntax error in", "ORB.RUL file", 0},
    {2, "The design rule file", "ORB.RUL not founded", 0},
    {3, "Well polarisation is", "not Vdd here", 0},
    {4, "Vdd - Vss icons too close", "Use LB to move them", 0},
    {5, "Coordinates out of", "possible limits", 0},
    {6, "No box founded here", "", 0},
    {7, "Sorry, no Undo", "available", 0},
    {8, "Memory overflow", "too much data", 0},
    {9, "No box founded here", "", 0},
    {10, "Buffer empty,", "Erase first and then copy", 0},
    {11, "Syntax error in", " file", 2},
    {12, "Impossible to find", " file", 2},
    {13, "An error occured while", "writing to ", 3},
    {14, "Memory overflow", "too much data", 0},
    {15, "No transistor founded", "in this drawing", 0},
    {16, "Design rule error", "", 3},
    {17, "Syntax error in", "this equation", 0},
    {18, "Routing too difficult", "Circuit uncomplete", 0},
};

}  // namespace

std::string MessageTitle(int16_t code) {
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
        second += ".";
        return;
    }
}

void ShowMessage(int16_t code) {
    std::string first, second;
    MessageLines(code, first, second);
    std::string title = MessageTitle(code);
    ReportMessageLine(title, first, second);
    // A plain framed box until the dialog kit draws the full message window.
    HideCursor();
    SaveScreen();
    ClipToScreen();
    SelectPlane(drawState.whitePlane);
    SetInk(1);
    FillRect(100, 250, 485, 335);
    SetInk(0);
    DrawRect(100, 250, 485, 335);
    DrawText(110, 312, title);
    DrawText(170, 290, first);
    DrawText(170, 270, second);
    SetInk(1);
    int16_t oldX = mouseX, oldY = mouseY;
    ShowCursor();
    for (;;) {
        uint8_t c = 0, scan = 0;
        ReadEvent(c, scan);
        if (c != kLeftPress && c != kRightPress) break;
    }
    HideCursor();
    MoveCursor(oldX, oldY);
    HideCursor();
    RestoreScreen();
    ShowCursor();
}

}  // namespace orb
