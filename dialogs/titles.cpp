#include "dialogs/titles.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "dialogs/windows.h"
#include "model/layout.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/patterns.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

const char* const kOrbVersion = "ORB v3.3 - 12 March 92";
const char* const kAuthorLine = "ORB project - CMOS layout for the classroom";

namespace {

const char* const kSuiteTitle = "Quarzo v4.1";

// The author and address block of the title screen and the farewell.
const char* const kAuthorBlock[4] = {
    "ORB project",
    "CMOS layout for the classroom",
    "Free software for teaching",
    "Help: README.md in the sources",
};

constexpr size_t kLineMax = 80;
constexpr int kTitleMessageLines = 3;
// The title screen waits 70 polls 100 ms apart: about 7 seconds.
constexpr int kTitlePolls = 70;
constexpr int kTitlePollMs = 100;

bool IsSeparator(const std::string& line) {
    return !line.empty() && line[0] == '.';
}

// Whether a key or a mouse button ends the title screen; a waiting key is consumed
// (both bytes of an extended key) so that it does not reach the editor.
bool SomethingPressed() {
    if (KeyWaiting()) {
        if (ReadKeyChar() == 0) ReadKeyChar();
        return true;
    }
    int16_t function = 3, buttons = 0, x = 0, y = 0;
    MouseCall(function, buttons, x, y);
    return (buttons & 3) != 0;
}

// The title screen draws in the blue plane with paint ink; icons leave their own.
void BluePaint() {
    SelectPlane(drawState.bluePlane);
    SetInk(1);
}

}  // namespace

void PrintBanner(const std::string& version) {
    WriteText("\n" + version + "\n" + kAuthorLine + "\n");
}

void ShowFarewell() {
    std::string text = "\nGood bye and have a nice day\n" + std::string(79, '-') + "\n";
    for (const char* line : kAuthorBlock) text += std::string(45, ' ') + line + "\n";
    WriteText(text + "\n");
}

std::vector<std::string> TitleMessage(const std::string& path, int16_t seconds) {
    std::vector<std::string> shown;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorCode = 2;
        return shown;
    }
    errorCode = 0;
    auto next = [&in](std::string& line) {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kLineMax) line.resize(kLineMax);
        return true;
    };
    std::string line;
    if (!next(line)) return shown;
    long count = std::strtol(line.c_str(), nullptr, 10);
    long target = count < seconds ? count : seconds;
    for (long passed = 0; passed < target;) {
        if (!next(line)) return shown;
        if (IsSeparator(line)) ++passed;
    }
    while (static_cast<int>(shown.size()) < kTitleMessageLines && next(line) && !IsSeparator(line))
        shown.push_back(line);
    return shown;
}

std::string MemoryText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    while (v >= 1023.95 && u < 3) {
        v /= 1024;
        ++u;
    }
    char text[32];
    std::snprintf(text, sizeof text, v < 99.95 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return text;
}

void ShowTitleScreen(int16_t kind) {
    HideCursor();
    int16_t hour, minute, second;
    GetTime(hour, minute, second);
    // The printer box and the laboratory box.
    DrawWindow(10, 10, 60, 65, "");
    SetOrigin(10, 10);
    DrawIconRel(0, 0, 19);
    BluePaint();
    DrawTextSlantedRel(5, 40, printerIsHp ? "HP" : "IBM");
    DrawWindow(80, 10, 130, 65, "");
    SetOrigin(80, 10);
    DrawIconRel(0, 0, 0);
    BluePaint();
    DrawTextSlantedRel(2, 40, "R&D");
    // The main panel with the emblem in a shadowed frame.
    DrawWindow(100, 150, 550, 350, "");
    SetOrigin(120, 170);
    if (kind == 1) {
        DrawIconRel(0, 100, 6);
        BluePaint();
        DrawTextSlantedRel(15, 75, "Orb");
    }
    DrawRectRel(0, 100, 50, 145);
    DrawLineRel(0, 99, 51, 99);
    DrawLineRel(51, 99, 51, 145);
    SetOrigin(220, 230);
    DrawTextRel(0, 80, kSuiteTitle);
    DrawTextRel(1, 80, kSuiteTitle);
    for (int i = 0; i < 4; ++i) DrawTextRel(0, static_cast<int16_t>(60 - 20 * i), kAuthorBlock[i]);
    // The message area with its shaded bar, and the tip of this second.
    SetOrigin(115, 158);
    DrawRectRel(0, 0, 420, 65);
    PatternFillRectRel(10, 3, 18, 60, ShadowPattern, 1);
    std::vector<std::string> message = TitleMessage(FindDataFile("MY.MSG"), second);
    for (size_t i = 0; i < message.size(); ++i)
        DrawTextRel(25, static_cast<int16_t>(45 - 20 * i), message[i]);
    SetOrigin(0, 0);
    // The wait also ends once its time has passed on the clock, so that an event
    // script's wait line lets the title screen go without taking the next key.
    int64_t end = ElapsedMs() + kTitlePolls * kTitlePollMs;
    bool pressed = false;
    for (int i = 0; i < kTitlePolls && !pressed && ElapsedMs() < end; ++i) {
        DelayMs(kTitlePollMs);
        pressed = SomethingPressed();
    }
}

}  // namespace orb
