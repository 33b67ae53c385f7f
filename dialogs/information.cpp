// The information screen of the File menu's About command.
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

namespace {

// The usage bars of the information screen, row k = 1..3 from the bottom: what is
// counted, and the size of the table it is counted in (devices against the size of
// one channel's table).
struct UsageRow {
    const char* label;
    int (*value)();
    int capacity;
};
const UsageRow kUsageRows[3] = {
    {"Boxes", [] { return int{boxCount}; }, kMaxBoxes},
    {"Devices", [] { return nmosCount + pmosCount; }, kMaxTransistors},
    {"Nodes", [] { return int{nodeCount}; }, kMaxNode},
};

}  // namespace

void ShowInformation() {
    const int16_t band = HideCursors();
    const int16_t ox = drawState.originX, oy = drawState.originY;
    SaveScreen();
    ClipToScreen();
    DrawWindow(90, 160, 510, 345, "Informations");
    SetOrigin(120, 170);
    DrawTextRel(0, 120, kOrbVersion);
    DrawTextRel(1, 120, kOrbVersion);
    DrawTextRel(20, 100, kAuthorLine);
    PushButtonLevel();
    AddButtonRel(300, 0, 360, 20, 2);
    DrawTextRel(320, 0, "OK");
    for (int k = 1; k <= 3; ++k) {
        const int16_t y = static_cast<int16_t>(20 * k);
        const int16_t p = UsagePercent(kUsageRows[k - 1].value(), kUsageRows[k - 1].capacity);
        SelectPlane(drawState.bluePlane);
        SetInk(1);
        DrawRectRel(70, y, 180, static_cast<int16_t>(y + 15));
        DrawTextRel(0, y, kUsageRows[k - 1].label);
        FillRectRel(70, static_cast<int16_t>(y + 2), static_cast<int16_t>(70 + p + 2),
                    static_cast<int16_t>(y + 13));
        DrawTextRel(190, y, std::to_string(p) + "%");
    }
    DrawTextRel(240, 70, printerIsHp ? ".Printer HP" : ".Printer IBM");
    SelectPlane(drawState.whitePlane);
    InvertButton(1);
    CursorToButton(1);
    uint8_t code = 0, scan = 0;
    bool ok = true;
    WaitDialogEvent(code, scan, ok);
    PopButtonLevel();
    SetOrigin(ox, oy);
    RestoreScreen();
    ShowCursors(band);
}

}  // namespace orb
