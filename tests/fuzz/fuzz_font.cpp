// A font file from any bytes, then every glyph drawn plain and slanted, in the middle
// of the screen and against its edges, where the clip rule decides.
#include "fuzz/fuzz_support.h"
#include "screen/screen.h"
#include "screen/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orb;
    orb_fuzz::StartProgram();
    orb_fuzz::Require(LoadFontFile(orb_fuzz::WriteInput("MY.FNT", data, size)),
                      "a font file that exists is read");
    ClipToScreen();
    const int16_t places[][2] = {{300, 200}, {0, 0}, {632, 462}, {-4, 470}, {636, -10}};
    for (const auto& p : places)
        for (int ch = 0; ch < 256; ++ch) {
            int16_t x = p[0], y = p[1];
            DrawChar(static_cast<uint8_t>(ch), x, y);
            x = p[0];
            DrawCharSlanted(static_cast<uint8_t>(ch), x, y);
        }
    std::string all;
    for (int ch = 1; ch < 256; ++ch) all += static_cast<char>(ch);
    DrawText(0, 100, all);
    DrawTextSlanted(10, 300, all);
    return 0;
}
