// Every benchmark starts from here: the headless platform reset, the screen set up and
// every module's globals as the program's own InitModules leaves them, plus the font
// and the rule file (ORB.RUL of the current folder, else the bundled one) when the
// measured work draws text or needs the technology.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"

namespace orb {
namespace bench {

// Returns false when the rule file cannot be read.
inline bool StartFreshProgram(bool font = false, bool rules = false) {
    ResetPlatform();
    InitScreen();
    InitModules();
    if (font) LoadFont();
    bool ok = true;
    if (rules) ReadRuleFile(ok);
    return ok;
}

// A benchmark's scratch folder, removed when the benchmarks end.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace bench
}  // namespace orb
