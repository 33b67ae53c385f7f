// The display backend under the platform services: the desktop window (SDL2,
// window.cpp, with PNG files through libpng in pngfile.cpp) or, in the browser
// build, the page's canvas (web.cpp). The build picks one; private to platform/.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// Opens the window at 640 x 480 times scale, or when scale is 0 at the largest whole
// scale that fits the usable desktop. The window can be resized; the picture keeps
// a whole scale inside it. Returns false with a reason.
bool OpenWindow(int scale, std::string& reason);
void CloseWindow();
// Takes every pending desktop event: keys go to the keyboard buffer through
// PushLiveKey, button changes are queued through QueueLiveButtons, motion updates
// the live pointer, and closing the window sets closeRequested.
void PumpWindow();
// Shows the picture (640 x 480 0xRRGGBB, row 0 at the top) in which only rows
// top..bottom changed since the last call.
void PresentWindow(const uint32_t* rgb, int top, int bottom);
// Sleeps until the desktop has an event or timeoutMs passes.
void WaitWindowEvent(int timeoutMs);
// Moves the desktop pointer to a device position (0-639, 0-479 from the top).
void WarpWindowPointer(int x, int y);
uint64_t WindowTicksMs();
// Sleeps for that long while the display keeps answering (the browser's page gets
// its turn underneath; the blocking call above stays a blocking call).
void SleepWindowMs(int ms);
// Whether headless runs are shown as well: the browser page replays an event script
// on the virtual clock in its canvas. A desktop headless run shows nothing.
bool DisplayShowsHeadlessRuns();
// During a shown headless run: lets the display paint what was presented.
void YieldToDisplay();
// Encodes a width x height picture (channels 1 grey or 3 RGB, top row first) as the
// bytes of a PNG file; false when it cannot.
bool EncodePng(int width, int height, int channels, const uint8_t* pixels, std::string& bytes);
// The double-click time the desktop library uses (its hint, else its default).
int WindowDoubleClickMs();

// Entry points of the platform core for the window backend.
void PushLiveKey(int code, int scan);
void QueueLiveButtons(int buttons, int x, int y);
void SetLivePointer(int x, int y);
void ForcePresent();
// The display is going away for good while the program waits for input (the
// browser's page is being closed): the termination hook saves what would be lost,
// as when the system ends the program (SIGHUP).
void DisplayClosing();

}  // namespace orb
