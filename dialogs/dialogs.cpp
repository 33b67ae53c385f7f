#include "dialogs/dialogs.h"

#include <cctype>

#include "dialogs/windows.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

const DialogBox quitBox = {5, 369, 295, 459};
const DialogBox messageBox = {90, 229, 490, 359};
uint8_t editLineEnd = 0;

namespace {

constexpr size_t kMaxText = 80;
constexpr char kCaret = 31;  // the caret glyph of the font

// How the dialog wait treats one event: cursor steps for the keypad and the arrow
// keys, or the end of the wait.
struct CursorStep {
    uint8_t code, scan;  // one of them is 0
    int16_t dx, dy;      // pixels, y up
};
// Keypad digits arrive as codes, arrow keys as scan codes.
const CursorStep kCursorSteps[] = {
    {'8', 0, 0, 8}, {'2', 0, 0, -8}, {'4', 0, -12, 0}, {'6', 0, 12, 0},
    {0, 72, 0, 2},  {0, 80, 0, -2},  {0, 77, 2, 0},    {0, 75, -2, 0},
};

bool EndsWait(uint8_t code) {
    if (code == kLeftRelease || code == kRightRelease || code == kKeyEnter || code == kKeySpace)
        return true;
    if (code == '+' || code == '-') return true;
    return std::toupper(code) >= 'A' && std::toupper(code) <= 'Z';
}

bool IsLetter(uint8_t code, char upper) {
    return code == upper || code == std::tolower(upper);
}

// Labelled raised button relative to the origin; the label sits at (lx, ly).
void AddLabelledButton(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t lx, int16_t ly,
                       const std::string& label) {
    AddButtonRel(x1, y1, x2, y2, 2);
    DrawTextRel(lx, ly, label);
}

}  // namespace

int16_t HideCursors() {
    int16_t band = bandKind;
    XorRubberBand(bandKind);
    bandKind = 0;
    HideCursor();
    return band;
}

void ShowCursors(int16_t band) {
    ShowCursor();
    bandKind = band;
    XorRubberBand(bandKind);
}

// One event of a dialog wait: moves the cursor for the keypad and the arrow keys,
// prints for "i", and tells whether the event ends the wait.
bool DialogEventEnds(uint8_t code, uint8_t scan, bool& ok) {
    ok = true;
    if (code == kKeyEscape) {
        ok = false;
        return true;
    }
    for (const CursorStep& s : kCursorSteps)
        if ((s.code && s.code == code) || (!code && s.scan && s.scan == scan))
            MoveCursor(static_cast<int16_t>(mouseX + s.dx), static_cast<int16_t>(mouseY + s.dy));
    if (code == 'i') PrintScreen();
    return EndsWait(code);
}

void WaitDialogEvent(uint8_t& code, uint8_t& scan, bool& ok) {
    do ReadEvent(code, scan);
    while (!DialogEventEnds(code, scan, ok));
}

namespace {

// The wait of a question. Input that was typed or clicked before the question was
// drawn, or that comes within the double-click time after it appeared, belongs to
// whatever opened the question (a second click on the window's close button, a
// fast double key) and answers nothing; a button release answers only when its
// press came after that. A close request in that time is the same request again.
struct QuestionWait {
    int64_t settled;  // virtual or real time from which input counts
    bool leftPressed, rightPressed;
    bool closePending;  // the window was closed before the question: it cancels
};

QuestionWait StartQuestionWait() {
    DiscardTypeAhead();
    return QuestionWait{ElapsedMs() + DoubleClickMs(), false, false, closeRequested};
}

void WaitQuestionEvent(QuestionWait& wait, uint8_t& code, uint8_t& scan, bool& ok) {
    for (;;) {
        const bool closing = closeRequested;
        ReadEvent(code, scan);
        if (closing && wait.closePending) {
            ok = false;
            return;
        }
        if (ElapsedMs() < wait.settled) {
            if (closing) closeRequested = false;
            continue;
        }
        if (code == kLeftPress) wait.leftPressed = true;
        if (code == kRightPress) wait.rightPressed = true;
        if ((code == kLeftRelease && !wait.leftPressed) ||
            (code == kRightRelease && !wait.rightPressed))
            continue;
        if (DialogEventEnds(code, scan, ok)) return;
    }
}

// Puts ORB's cursor on a question's default button without moving the desktop's
// pointer there.
void CursorToDefaultAnswer(int16_t n) {
    keepDesktopPointer = true;
    CursorToButton(n);
    keepDesktopPointer = false;
}

}  // namespace

bool AskQuit() {
    const DialogBox& b = quitBox;
    const int16_t band = HideCursors();
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SaveScreen();
    DrawWindow(b.x1, b.y1, b.x2, b.y2, "");
    SetClip(b.x1, b.y1, b.x2, b.y2);
    DrawIcon(b.x1 + 5, b.y1 + 25, 2);
    SetOrigin(b.x1 + 55, b.y1);
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    DrawTextRel(0, 40, "Quit ?");
    PushButtonLevel();
    SetOrigin(b.x2 - 80, b.y1 + 10);
    AddLabelledButton(0, 45, 60, 70, 20, 48, "Yes");
    AddLabelledButton(0, 10, 60, 35, 20, 13, "No");
    InvertButton(1);
    CursorToDefaultAnswer(1);
    ClipToScreen();
    uint8_t code = 0, scan = 0;
    bool ok = true;
    QuestionWait wait = StartQuestionWait();
    WaitQuestionEvent(wait, code, scan, ok);
    bool yes = ok;
    if (ok && (ButtonUnderCursor() == 2 || IsLetter(code, 'N'))) {
        InvertButton(1);
        InvertButton(2);
        DelayMs(100);
        yes = false;
    }
    PopButtonLevel();
    SetOrigin(ox, oy);
    if (yes) return true;  // the program stops: nothing to put back
    RestoreScreen();
    ShowCursors(band);
    return false;
}

int16_t AskMessage(const std::string& line1, const std::string& line2) {
    const DialogBox& b = messageBox;
    const int16_t band = HideCursors();
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SaveScreen();
    ClipToScreen();
    DrawWindow(b.x1, b.y1, b.x2, b.y2, "Message");
    SetOrigin(b.x1, b.y1);
    DrawIconRel(15, 35, 0);
    SetOrigin(b.x1 + 100, b.y1 + 30);
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    DrawTextRel(20, 55, line1.substr(0, kMaxText));
    DrawTextRel(20, 35, line2.substr(0, kMaxText));
    DrawTextRel(20, 8, "Yes");
    DrawTextRel(100, 8, "No");
    DrawTextRel(165, 8, "Abort");
    PushButtonLevel();
    AddButtonRel(0, 5, 60, 30, 2);
    AddButtonRel(80, 5, 140, 30, 2);
    AddButtonRel(160, 5, 220, 30, 2);
    InvertButton(1);
    CursorToDefaultAnswer(1);
    // Only the answers' own letters, and Enter, space or a click on a button, answer
    // this question (it may write over a file): any other key is ignored, so a key
    // typed by mistake cannot mean Yes.
    uint8_t code = 0, scan = 0;
    bool ok = true;
    int16_t n = 0;
    QuestionWait wait = StartQuestionWait();
    for (;;) {
        WaitQuestionEvent(wait, code, scan, ok);
        if (!ok) break;
        n = ButtonUnderCursor();
        if (IsLetter(code, 'Y') || IsLetter(code, 'N') || IsLetter(code, 'A')) break;
        if (code == kKeyEnter || code == kKeySpace || code == kLeftRelease || code == kRightRelease)
            break;
    }
    int16_t answer = kAnswerAbort;
    if (ok) {
        if (IsLetter(code, 'N') || (n == 2 && !IsLetter(code, 'Y') && !IsLetter(code, 'A'))) {
            InvertButton(1);
            InvertButton(2);
            DelayMs(200);
            answer = kAnswerNo;
        } else if (IsLetter(code, 'Y') || (n == 1 && !IsLetter(code, 'A'))) {
            answer = kAnswerYes;
        } else {
            InvertButton(1);
            InvertButton(3);
            DelayMs(200);
        }
    }
    PopButtonLevel();
    SetOrigin(ox, oy);
    RestoreScreen();
    ShowCursors(band);
    return answer;
}

void EditLine(int16_t x, int16_t y, int16_t maxLen, const std::string& initial, std::string& result,
              bool& ok) {
    ok = true;
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SetOrigin(ox + x, oy + y);
    std::string buffer = initial.substr(0, kMaxText);
    const size_t limit = static_cast<size_t>(Max(0, Min(maxLen, static_cast<int16_t>(kMaxText))));
    DrawTextRel(0, 0, buffer + kCaret);
    SetOrigin(drawState.originX + 8 * static_cast<int16_t>(buffer.size()), drawState.originY);
    for (;;) {
        ShowCursor();
        uint8_t code = 0, scan = 0;
        ReadEvent(code, scan);
        HideCursor();
        SelectPlane(drawState.bluePlane);
        if (code >= 32 && code <= 125 && buffer.size() < limit) {
            SetInk(0);
            FillRectRel(0, 0, 8, 17);
            SetInk(1);
            DrawTextRel(0, 0, std::string(1, static_cast<char>(code)) + kCaret);
            buffer += static_cast<char>(code);
            SetOrigin(drawState.originX + 8, drawState.originY);
        } else if (code == kKeyBackspace && !buffer.empty()) {
            SetOrigin(drawState.originX - 8, drawState.originY);
            SetInk(0);
            FillRectRel(0, 0, 16, 17);
            SetInk(1);
            DrawTextRel(0, 0, std::string(1, kCaret));
            buffer.pop_back();
        } else if (code == kKeyEnter || code == kLeftRelease || code == kRightRelease) {
            editLineEnd = code;
            break;
        } else if (code == kKeyEscape) {
            editLineEnd = code;
            ok = false;
            break;
        }
    }
    SetInk(0);
    FillRectRel(0, 0, 8, 17);
    SetInk(1);
    result = buffer;
    ok = ok && !buffer.empty();
    SetOrigin(ox, oy);
}

void InputBox(int16_t maxLen, const std::string& prompt, const std::string& initial,
              std::string& result, bool& ok) {
    HideCursor();
    const std::string shown = prompt.substr(0, kMaxText);
    const int16_t ox = drawState.originX, oy = drawState.originY;
    const int16_t x1 = Max(static_cast<int16_t>(2 - ox),
                           static_cast<int16_t>(10 - 8 * static_cast<int16_t>(shown.size())));
    const int16_t y1 = -5, x2 = static_cast<int16_t>(8 * maxLen + 30), y2 = 20;
    ClipToScreen();
    DrawWindow(x1 - 10 + ox, y1 - 10 + oy, x2 + 10 + ox, y2 + 10 + oy, "");
    DrawRectRel(x1 + 2, y1 + 2, x2 - 2, y2 - 2);
    DrawTextRel(x1 + 5, 0, shown);
    EditLine(15, 0, maxLen, initial, result, ok);
    ClipToScreen();
}

void ParseNumber(const std::string& text, double& value, double min, double max, double def,
                 bool& ok) {
    ok = true;
    value = 0;
    std::string t = text.substr(0, kMaxText);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') i++;
    if (i == t.size()) {
        value = def;
    } else {
        if (t[i] == '+') i++;
        double sign = 1, scale = 1;
        bool fraction = false;
        for (; i < t.size(); i++) {
            const char c = t[i];
            if (c == '.') {
                fraction = true;
            } else if (c == '-') {
                sign = -1;
            } else if (c >= '0' && c <= '9') {
                if (fraction) {
                    scale *= 10;
                    value += (c - '0') / scale;
                } else {
                    value = value * 10 + (c - '0');
                }
            } else {
                ok = false;
            }
        }
        value = ok ? sign * value : def;
    }
    if (value < min) {
        value = min;
        ok = false;
    }
    if (value > max) {
        value = max;
        ok = false;
    }
}

}  // namespace orb
