#include "screen/printer.h"

#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"

namespace orb {

uint8_t printerIsHp = 0;
bool printStopped = false;

namespace {

constexpr int kReady = 128 + 16;  // not busy, selected, no fault
constexpr int kBusy = 16;         // busy and selected
constexpr int kStatusBits = 128 + 32 + 16 + 8 + 1;
constexpr int kBusyBits = 128 + 32 + 16 + 1;
// Bound on the wait while the printer says busy, so a stuck port cannot hang ORB.
constexpr int kBusyPolls = 1000;

const std::string kEsc(1, '\x1b');

// The page as it left for the printer: one byte per pixel, top line first.
std::vector<uint8_t> page;

// Records the dots of screen row y (y up) as the dump sends them.
void NotePrintedRow(int16_t y) {
    const int row = maxY - y;
    for (int16_t x = 0; x <= maxX; ++x) page[row * 640 + x] = TestPixel(x, y) ? 0 : 1;
}

void WaitForKeyAndDiscard() {
    while (!KeyWaiting()) WaitForInput();
    if (ReadKeyChar() == 0) ReadKeyChar();
}

// Both dumps return true when a key stopped them before the end of the page.
bool DumpLaser() {
    bool abort = false, skipped = false;
    PrinterPutString(kEsc + "*t150R" + kEsc + "*r0A", abort);
    for (int16_t y = maxY; y >= 0; --y) {
        if (KeyWaiting()) {
            int key = ReadKeyChar();
            if (key == 0) ReadKeyChar();
            abort = key == 27;  // a later key other than Escape clears the flag again
        }
        if (abort) {
            skipped = true;
            continue;
        }
        PrinterPutString(kEsc + "*b80W", abort);
        NotePrintedRow(y);
        for (int16_t k = 0; k < 80; ++k)
            PrinterPutByte(static_cast<uint8_t>(~ReadPixelByte(static_cast<int16_t>(8 * k), y)),
                           abort);
    }
    PrinterPutString(kEsc + "*rB\n\r\n\r", abort);
    return skipped;
}

bool DumpDotMatrix() {
    bool abort = false, byKey = false;
    PrinterPutString(kEsc + "3" + std::string(1, '\x18'), abort);
    for (int b = 59; b >= 0 && !abort; --b) {
        if (KeyWaiting()) abort = byKey = true;  // the key stays in the buffer
        if (abort) break;
        PrinterPutString(kEsc + "L" + std::string(1, '\x80') + std::string(1, '\x02'), abort);
        for (int i = 0; i < 8; ++i) NotePrintedRow(static_cast<int16_t>(8 * b + i));
        for (int16_t x = 0; x <= maxX; ++x) {
            uint8_t column = 0;
            for (int i = 0; i < 8; ++i)
                if (!TestPixel(x, static_cast<int16_t>(8 * b + i))) column |= 1 << i;
            PrinterPutByte(column, abort);
        }
        PrinterPutString("\n\r", abort);
    }
    if (!abort) PrinterPutString("\n\r\n\r", abort);
    bool endAbort = false;
    PrinterPutString(kEsc + "2", endAbort);
    if (abort) WaitForKeyAndDiscard();
    return byKey;
}

}  // namespace

void PrinterPutByte(uint8_t byte, bool& abort) {
    int status = PrinterStatus();
    for (int i = 0; i < kBusyPolls && (status & kBusyBits) == kBusy; ++i) {
        DelayMs(1);
        status = PrinterStatus();
    }
    if ((status & kStatusBits) != kReady) {
        abort = true;
        return;
    }
    PrinterWrite(byte);
    if (PrinterStatus() & 1) abort = true;
}

void PrinterPutString(const std::string& s, bool& abort) {
    for (char c : s) PrinterPutByte(static_cast<uint8_t>(c), abort);
}

void PrinterFormFeed() {
    bool abort = false;
    PrinterPutByte(12, abort);
    PrinterFlush();
}

std::string PrintScreen() {
    SelectPlane(drawState.whitePlane);
    page.assign(640 * 480, 0);
    bool sent = PrinterStatus() == kReady;
    printStopped = printerIsHp ? DumpLaser() : DumpDotMatrix();
    // A port that failed during the dump (its file could not take the bytes: a full
    // disk, a file-size limit) printed nothing whole.
    sent = PrinterFlush() && sent;
    return sent ? WritePagePicture(page) : "";
}

}  // namespace orb
