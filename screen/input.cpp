#include "screen/input.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

int16_t mouseX = 280, mouseY = 125;
uint8_t cursorHidden = 1;
uint8_t mousePresent = 0;
uint8_t leftWasDown = 0, rightWasDown = 0;
uint8_t middleWasDown = 0;
void (*cursorRestHandler)() = nullptr;
int16_t bandKind = 0;
int16_t bandAnchorX = 0, bandAnchorY = 0;
int16_t bandWidth = 80, bandHeight = 50;

namespace {

// Minutes of idle waiting before the screen saver starts.
constexpr int kIdleMinutes = 10;

struct Point {
    int16_t x, y;
};

// The spider's five radial threads and its inward spiral, before the (+120, +100)
// shift that centres the web on the screen.
const Point kRadialThreads[5][2] = {
    {{135, 350}, {130, -90}}, {{-95, 295}, {390, -85}}, {{390, 220}, {-120, -90}},
    {{30, 205}, {245, -100}}, {{-120, 65}, {395, 60}},
};
const Point kSpiral[] = {
    {130, 195}, {45, 185},  {-45, 160}, {-75, 65},  {-65, -50}, {130, -85}, {230, -85}, {305, -35},
    {320, 60},  {290, 160}, {130, 180}, {55, 165},  {-5, 140},  {-35, 65},  {-15, -25}, {130, -55},
    {210, -55}, {270, -15}, {275, 60},  {250, 135}, {130, 150}, {75, 140},  {35, 120},  {0, 65},
    {15, -10},  {135, -30}, {190, -30}, {245, 0},   {245, 60},  {220, 110}, {130, 120}, {95, 120},
    {60, 105},  {30, 65},   {35, 5},    {130, -10}, {170, -5},  {195, 25},  {200, 60},  {180, 95},
    {130, 95},  {110, 95},  {85, 90},   {65, 65},   {70, 30},   {130, 15},  {155, 20},  {165, 40},
    {165, 60},  {155, 75},  {120, 75},  {110, 75},  {95, 60},   {100, 45},  {130, 40},  {145, 45},
    {150, 55},
};
constexpr int16_t kWebShiftX = 120, kWebShiftY = 100;

struct SaverState {
    bool stopped;
    int steps;
    int key;
    int16_t stopX, stopY;
    int16_t buttons;                       // the buttons as the saver last saw them
    int16_t startButtons, startX, startY;  // the device when the saver began
};
SaverState saver;

// Buttons that were down when the saver ended: their release belongs to the input
// that ended it and is not reported.
int16_t heldFromSaver = 0;

// The spider takes this many steps between two pictures, and the saver sleeps in
// between: the web grows at the same pace, at a small fraction of the frames.
constexpr int kStepsPerFrame = 8;
constexpr int kPollMs = 10;

void XorSpider(int16_t x, int16_t y) {
    int16_t c = static_cast<int16_t>(saver.steps % 3);
    SelectPlane(drawState.whitePlane);
    for (int16_t dy = -2; dy <= 0; ++dy)
        for (int16_t dx = -3; dx <= 3; ++dx) XorPixel(x + dx, y + dy);
    // Legs as (from, to) pairs relative to the body; c makes them wave.
    const int16_t legs[][4] = {
        {-1, -3, 1, -3},
        {-10, -4, -6, c},
        {-6, c, 0, -3},
        {0, -3, 6, c},
        {6, c, 10, -4},
        {-8, c, -5, int16_t(c + 2)},
        {-5, int16_t(c + 2), 0, 0},
        {0, 0, 5, int16_t(c + 2)},
        {5, int16_t(c + 2), 8, c},
    };
    for (const auto& l : legs) XorLine(x + l[0], y + l[1], x + l[2], y + l[3]);
    XorPixel(x - 2, y - 1);
    XorPixel(x + 2, y - 1);
}

// The violet dot of the thread, left where the spider passed.
void PaintTrail(int16_t x, int16_t y) {
    SetPaint();
    SelectPlane(drawState.bluePlane);
    PutPixel(x, y + 2);
    SelectPlane(drawState.redPlane);
    PutPixel(x, y + 2);
}

// Any key (consumed), any button change or pointer motion, or a close of the window
// ends the saver.
bool SaverInterrupted() {
    if (closeRequested) return true;
    if (KeyWaiting()) {
        saver.key = ReadKeyChar();
        if (saver.key == 0) ReadKeyChar();  // the scan code of an extended key
        return true;
    }
    int16_t function = 3, buttons = 0, x = mouseX, y = mouseY;
    MouseCall(function, buttons, x, y);
    saver.buttons = buttons;
    return buttons != saver.startButtons || x != saver.startX || y != saver.startY;
}

// Sleeps for ms in short slices, watching for the input that ends the saver.
bool SaverPause(int ms) {
    for (int slept = 0; slept < ms; slept += kPollMs) {
        DelayMs(kPollMs);
        if (SaverInterrupted()) return true;
    }
    return false;
}

// Walks one leg with the stepping of DrawLine; the spider is shown every few steps
// for the pause of those steps.
void WalkLeg(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int pauseMs) {
    int16_t x = x1, y = y1;
    int16_t sx = x1 > x2 ? -1 : 1, sy = y1 > y2 ? -1 : 1;
    int dx = x2 > x1 ? x2 - x1 : x1 - x2, dy = y2 > y1 ? y2 - y1 : y1 - y2;
    int err = dx == 0 ? -1 : 0;
    while (x != x2 || y != y2) {
        PaintTrail(x, y);
        ++saver.steps;
        if (saver.steps % kStepsPerFrame == 0) {
            XorSpider(x, y);
            bool stop = SaverPause(pauseMs * kStepsPerFrame);
            XorSpider(x, y);
            if (stop) {
                saver.stopX = x;
                saver.stopY = y;
                saver.stopped = true;
                break;
            }
        }
        if (err < 0) {
            y = static_cast<int16_t>(y + sy);
            err += dx;
        } else {
            x = static_cast<int16_t>(x + sx);
            err -= dy;
        }
    }
}

}  // namespace

void InitMouse() {
    int buttons = 0, x = 0, y = 0;
    mousePresent = MouseRequest(0, buttons, x, y) != 0;
    if (mousePresent) MouseRequest(1, buttons, x, y);
    leftWasDown = rightWasDown = 0;
    middleWasDown = 0;
    heldFromSaver = 0;
    mouseX = 280;
    mouseY = 125;
    cursorHidden = 1;
    bandKind = 0;
    bandWidth = 80;
    bandHeight = 50;
}

void MouseCall(int16_t& function, int16_t& buttons, int16_t& x, int16_t& y) {
    if (!mousePresent) return;
    int b = buttons, dx = x, dy = 479 - y;
    MouseRequest(function, b, dx, dy);
    buttons = static_cast<int16_t>(b);
    x = static_cast<int16_t>(dx);
    y = static_cast<int16_t>(479 - dy);
}

void ReadEvent(uint8_t& code, uint8_t& scan) {
    code = 0;
    scan = 0;
    int16_t hour, startMinute, second;
    GetTime(hour, startMinute, second);
    bool keyWaiting = false, e1 = false, e2 = false, e3 = false, e4 = false, e5 = false, e6 = false;
    int64_t movedAt = -1;  // when the cursor last moved, while it has not rested since
    for (;;) {
        if (closeRequested) {
            code = kKeyEscape;  // a closed window cancels dialogs; the main loop quits
            RecordActedKey(code);
            return;
        }
        int16_t function = 3, buttons = 0, x = mouseX, y = mouseY;
        MouseCall(function, buttons, x, y);
        bool leftDown = buttons & 1, rightDown = buttons & 2, middleDown = buttons & 4;
        e1 = leftDown && !leftWasDown;
        e2 = rightDown && !rightWasDown;
        e3 = leftWasDown && !leftDown && !(heldFromSaver & 1);
        e4 = rightWasDown && !rightDown && !(heldFromSaver & 2);
        e5 = middleDown && !middleWasDown;
        e6 = middleWasDown && !middleDown && !(heldFromSaver & 4);
        heldFromSaver = static_cast<int16_t>(heldFromSaver & buttons);
        keyWaiting = KeyWaiting();
        if (x != mouseX || y != mouseY) {
            // The cursor follows the pointer; where it stops short of the screen edge
            // the desktop's pointer must not be pulled back, or it could never leave
            // the window (for its close button, say).
            keepDesktopPointer = true;
            MoveCursor(x, y);
            keepDesktopPointer = false;
            movedAt = ElapsedMs();
        }
        if (cursorRestHandler && movedAt >= 0 && ElapsedMs() - movedAt >= kCursorRestMs) {
            movedAt = -1;
            cursorRestHandler();
        }
        rightWasDown = rightDown;
        leftWasDown = leftDown;
        middleWasDown = middleDown;
        int16_t minute;
        GetTime(hour, minute, second);
        if (minute < startMinute) minute = static_cast<int16_t>(minute + 60);
        if (minute - startMinute >= kIdleMinutes) {
            RunScreenSaver();
            GetTime(hour, startMinute, second);
            // The saver eats the input that stops it: a key seen before it started
            // counts only if it is still in the buffer, so no empty key event is
            // reported, and the button changes of this poll are stale.
            if (keyWaiting) keyWaiting = KeyWaiting();
            e1 = e2 = e3 = e4 = e5 = e6 = false;
        }
        if (keyWaiting || e1 || e2 || e3 || e4 || e5 || e6) break;
        WaitForInput();
    }
    if (keyWaiting) {
        code = static_cast<uint8_t>(ReadKeyChar());
        if (code == 0) scan = static_cast<uint8_t>(ReadKeyChar());
        return;
    }
    // Of several changes in one poll the highest code wins.
    if (e1) code = kLeftPress;
    if (e2) code = kRightPress;
    if (e3) code = kLeftRelease;
    if (e4) code = kRightRelease;
    if (e5) code = kMiddlePress;
    if (e6) code = kMiddleRelease;
}

void XorCursor(int16_t x, int16_t y) {
    SelectPlane(drawState.whitePlane);
    mouseX = x;
    mouseY = y;
    // Glyph 1 read sideways: byte i is column x + i, bit (7 - j) the row y + j - 7.
    for (int i = 0; i < kGlyphRows; ++i) {
        uint8_t column = FontGlyphs[1][i];
        if (!column) continue;
        for (int j = 0; j < 8; ++j)
            if (column & (128 >> j))
                XorPixel(static_cast<int16_t>(x + i), static_cast<int16_t>(y + j - 7));
    }
}

void ShowCursor() {
    if (!cursorHidden) return;
    XorCursor(mouseX, mouseY);
    cursorHidden = 0;
}

void HideCursor() {
    if (cursorHidden) return;
    XorCursor(mouseX, mouseY);
    cursorHidden = 1;
}

void MoveCursor(int16_t x, int16_t y) {
    XorRubberBand(bandKind);
    HideCursor();
    if (x > maxX - 5) x = maxX - 5;
    if (x < 5) x = 5;
    if (y > maxY - 5) y = maxY - 5;
    if (y < 5) y = 5;
    mouseX = x;
    mouseY = y;
    ShowCursor();
    int16_t function = 4, buttons = 0;
    MouseCall(function, buttons, x, y);
    XorRubberBand(bandKind);
}

bool CursorInRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return x1 <= mouseX && mouseX <= x2 && y1 <= mouseY && mouseY <= y2;
}

void XorRubberBand(int16_t kind) {
    SelectPlane(drawState.whitePlane);
    switch (kind) {
        case 1:
            XorDottedRect(bandAnchorX, bandAnchorY, mouseX, mouseY, 5);
            break;
        case 2:
            XorDottedLine(bandAnchorX, bandAnchorY, mouseX, mouseY, 5);
            break;
        case 3:
            XorDottedRect(Max(0, static_cast<int16_t>(mouseX - bandWidth)),
                          Max(0, static_cast<int16_t>(mouseY - bandHeight)), mouseX, mouseY, 5);
            break;
        default:
            break;
    }
}

void SetRubberBand(int16_t kind, int16_t x, int16_t y) {
    XorRubberBand(bandKind);
    if (kind == 3) {
        bandWidth = x;
        bandHeight = y;
    } else {
        bandAnchorX = x;
        bandAnchorY = y;
    }
    XorRubberBand(kind);
    bandKind = kind;
}

void GetTime(int16_t& hour, int16_t& minute, int16_t& second) {
    int h, m, s;
    ReadClockTime(h, m, s);
    hour = static_cast<int16_t>(h);
    minute = static_cast<int16_t>(m);
    second = static_cast<int16_t>(s);
}

void GetDate(int16_t& day, int16_t& month, int16_t& year) {
    int y, m, d;
    ReadClockDate(y, m, d);
    day = static_cast<int16_t>(d);
    month = static_cast<int16_t>(m);
    year = static_cast<int16_t>(y);
}

void RunScreenSaver() {
    // The saver draws over whatever is on the screen, a dialog's included; all of it
    // comes back exactly as it was, so it keeps its own copy and not the screen's one
    // save slot, which the dialog may hold.
    std::vector<uint8_t> planes(&displayPlanes[0][0], &displayPlanes[0][0] + sizeof displayPlanes);
    uint8_t palette[16];
    std::memcpy(palette, paletteRegisters, sizeof palette);
    const DrawState state = drawState;

    saver = SaverState{};
    int16_t function = 3;
    saver.startX = mouseX;
    saver.startY = mouseY;
    MouseCall(function, saver.startButtons, saver.startX, saver.startY);
    saver.buttons = saver.startButtons;
    for (const auto& leg : kRadialThreads)
        if (!saver.stopped)
            WalkLeg(leg[0].x + kWebShiftX, leg[0].y + kWebShiftY, leg[1].x + kWebShiftX,
                    leg[1].y + kWebShiftY, 30);
    constexpr int n = static_cast<int>(std::size(kSpiral));
    for (int i = 0; i + 1 < n && !saver.stopped; ++i)
        WalkLeg(kSpiral[i].x + kWebShiftX, kSpiral[i].y + kWebShiftY, kSpiral[i + 1].x + kWebShiftX,
                kSpiral[i + 1].y + kWebShiftY, 30);
    // The finished web stays until the user comes back; the wait sleeps.
    while (!saver.stopped) {
        WaitForInput();
        saver.stopped = SaverInterrupted();
    }

    std::memcpy(&displayPlanes[0][0], planes.data(), planes.size());
    std::memcpy(paletteRegisters, palette, sizeof palette);
    drawState = state;
    // The input that ended the saver goes no further: a button it saw go down is
    // taken as already down, and its release is not reported either.
    leftWasDown = saver.buttons & 1 ? 1 : 0;
    rightWasDown = saver.buttons & 2 ? 1 : 0;
    middleWasDown = saver.buttons & 4 ? 1 : 0;
    heldFromSaver = saver.buttons;
}

bool EscapePressed(bool& esc) {
    if (!KeyWaiting()) return false;
    int c = ReadKeyChar();
    if (c == 0) ReadKeyChar();
    if (c == kKeyEscape) esc = true;
    return true;
}

}  // namespace orb
