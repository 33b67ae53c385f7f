// Whatever a file holds, reading it never crashes: random garbage, and layout
// files mangled from a real one (cut short, bytes changed, lines repeated), go
// through the layout reader, the rule-file reader and the font reader. The
// sanitizer build runs the same cases and turns any bad access into a failure.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "files/layoutfile.h"
#include "model/layout.h"
#include "model/program.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "screen/text.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

std::string Mangle(const std::string& base, std::mt19937& rng) {
    std::string s = base;
    switch (rng() % 4) {
        case 0:  // cut short anywhere
            s.resize(rng() % (s.size() + 1));
            break;
        case 1:  // change some bytes
            for (int i = 0, n = 1 + static_cast<int>(rng() % 20); i < n && !s.empty(); ++i)
                s[rng() % s.size()] = static_cast<char>(rng());
            break;
        case 2: {  // repeat a slice many times
            size_t a = rng() % (s.size() + 1), len = rng() % 200;
            std::string slice = s.substr(a, len);
            for (int i = 0; i < 60; ++i) s.insert(a, slice);
            break;
        }
        default:  // pure garbage
            s.clear();
            for (int i = 0, n = static_cast<int>(rng() % 3000); i < n; ++i)
                s += static_cast<char>(rng() % 4 ? 32 + rng() % 95 : rng());
    }
    return s;
}

class BadFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = orb_test::MakeTempDir("bad");
        orb_test::StartFreshProgram();
    }
    // Message boxes along the way are closed by queued Enter keys.
    void AnswerMessages() {
        orb_test::ReplayScript("key Enter\nkey Enter\nkey Enter\nkey Enter\n");
    }
    std::string dir;
};

}  // namespace

TEST_F(BadFilesTest, LayoutReaderSurvivesMangledFiles) {
    const std::string base =
        orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/nand2.ORB");
    ASSERT_FALSE(base.empty());
    std::mt19937 rng(2026);
    for (int round = 0; round < 300; ++round) {
        std::string path = dir + "/m" + std::to_string(round % 4) + ".ORB";
        orb_test::WriteFile(path, Mangle(base, rng));
        AnswerMessages();
        drawOnAdd = round % 2 == 0;
        ReadLayout(path, round % 3 == 0);
        ASSERT_GE(boxCount, 0);
        ASSERT_GE(labelCount, 0);
        for (int i = 1; i <= boxCount; ++i) {
            const Box& b = *BoxTable[i];
            if (b.state == 0) continue;
            ASSERT_LT(b.x1, b.x2) << "round " << round;
            ASSERT_LT(b.y1, b.y2) << "round " << round;
        }
        for (int i = 1; i <= labelCount; ++i)
            ASSERT_LE(LabelTable[i]->name.size(), 16u) << "round " << round;
        if (round % 10 == 9) ClearLayout();
    }
}

TEST_F(BadFilesTest, RuleAndFontReadersSurviveGarbage) {
    const std::string rules = orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/data/ORB.RUL");
    const std::string font = orb_test::ReadFile(std::string(ORB_SOURCE_DIR) + "/data/MY.FNT");
    ASSERT_FALSE(rules.empty());
    ASSERT_FALSE(font.empty());
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string path = dir + "/ORB.RUL";
        orb_test::WriteFile(path, Mangle(rules, rng));
        AnswerMessages();
        bool ok = true;
        ReadRuleFileFrom(path, ok);
        ASSERT_LE(techName.size(), 80u);
        std::string fontPath = dir + "/MY.FNT";
        orb_test::WriteFile(fontPath, Mangle(font, rng));
        ASSERT_TRUE(LoadFontFile(fontPath));
    }
}
