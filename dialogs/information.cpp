// The information screen of the File menu's About command.
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/titles.h"
#include "dialogs/windows.h"
#include "extraction/extraction.h"
#include "model/layout.h"
#include "screen/input.h"
#include "screen/printer.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {

std::vector<std::string> UsageLines() {
    // Both counts are widened before the addition, so the sum cannot overflow the counters' own
    // type.
    const uint64_t devices = static_cast<uint64_t>(nmosCount) + static_cast<uint64_t>(pmosCount);
    // The transistor tables count by capacity, not size, so rows reserved but not yet filled are
    // included.
    const uint64_t memory = LayoutMemoryBytes() + sizeof(Transistor) * (nmosTable.rows.capacity() +
                                                                        pmosTable.rows.capacity());
    // The node line shows nodeCount + 1, so a count of 0 reads as 1; widening first keeps the
    // increment from overflowing.
    return {"Boxes    " + std::to_string(boxCount), "Devices  " + std::to_string(devices),
            "Nodes    " + std::to_string(int64_t{nodeCount} + 1), "Memory   " + MemoryText(memory)};
}

void ShowInformation() {
    const int16_t band = HideCursors();
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SaveScreen();
    ClipToScreen();
    DrawWindow(90, 160, 510, 345, "Informations");
    SetOrigin(120, 170);
    DrawTextRel(0, 120, kOrbVersion);
    // The second pass, one pixel to the right, makes the version line bold.
    DrawTextRel(1, 120, kOrbVersion);
    DrawTextRel(20, 100, kAuthorLine);
    PushButtonLevel();
    AddButtonRel(300, 0, 360, 20, 2);
    DrawTextRel(320, 0, "OK");
    const std::vector<std::string> lines = UsageLines();
    SelectPlane(drawState.bluePlane);
    SetInk(1);
    // With y up, the list grows upwards: Boxes (k = 0) lands at 10 and Memory (k = 3) at 70, level
    // with the printer line.
    for (size_t k = 0; k < lines.size(); ++k)
        DrawTextRel(0, static_cast<int16_t>(20 * (k + 1) - 10), lines[k]);
    DrawTextRel(240, 70, printerIsHp ? ".Printer HP" : ".Printer IBM");
    SelectPlane(drawState.whitePlane);
    InvertButton(1);
    CursorToButton(1);
    uint8_t code = 0, scan = 0;
    bool ok = true;
    // Neither ok nor the code is looked at: Escape closes the screen just as Enter or a click
    // does.
    WaitDialogEvent(code, scan, ok);
    PopButtonLevel();
    SetOrigin(ox, oy);
    RestoreScreen();
    ShowCursors(band);
}

}  // namespace orb
