// Shared fixture of the extraction tests: a fresh layout model with the extractor's
// connection table, boxes added from rows, and a headless script that closes the
// message boxes a case expects (clicks, which the extractor's keyboard polls leave
// alone), with the messages read back from standard error.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "extraction/extraction.h"
#include "model/layout.h"
#include "model/view.h"
#include "platform/platform.h"
#include "rules/technology.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

namespace orb_test {

struct Rect {
    int16_t x1, y1, x2, y2;
    int16_t layer;
    bool operator==(const Rect& o) const {
        return std::tie(x1, y1, x2, y2, layer) == std::tie(o.x1, o.y1, o.x2, o.y2, o.layer);
    }
    bool operator<(const Rect& o) const {
        return std::tie(layer, x1, y1, x2, y2) < std::tie(o.layer, o.x1, o.y1, o.x2, o.y2);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "L" << r.layer << "(" << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2 << ")";
}

class ExtractionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        orb_test::StartFreshProgram();
        orb::drawOnAdd = false;
    }

    static void Add(std::initializer_list<Rect> rects) {
        for (const Rect& r : rects) {
            int16_t err = 0;
            orb::AddBox(r.x1, r.y1, r.x2, r.y2, r.layer, err);
            ASSERT_EQ(err, 0);
        }
        orb::ComputeLayoutBounds();
    }
    static int16_t AddLabelAt(int16_t x, int16_t y, const std::string& name, uint8_t kind) {
        int16_t err = 0;
        orb::AddLabel(x, y, name, err);
        EXPECT_EQ(err, 0);
        orb::LabelTable[orb::labelCount]->kind = kind;
        return orb::labelCount;
    }
    // Live boxes, sorted, optionally of one layer only.
    static std::vector<Rect> Boxes(int16_t layer = 0) {
        std::vector<Rect> out;
        for (int32_t i = 1; i <= orb::boxCount; ++i) {
            const orb::Box& b = *orb::BoxTable[i];
            if (b.state != 0 && (layer == 0 || b.layer == layer))
                out.push_back({b.x1, b.y1, b.x2, b.y2, b.layer});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Node of the live box that equals r.
    static int16_t TagOf(const Rect& r) {
        for (int32_t i = 1; i <= orb::boxCount; ++i) {
            const orb::Box& b = *orb::BoxTable[i];
            if (b.state != 0 && Rect{b.x1, b.y1, b.x2, b.y2, b.layer} == r) return b.tag;
        }
        ADD_FAILURE() << "no box " << r;
        return -99;
    }
    // Message boxes are closed by clicks; their report lines are collected.
    void ExpectMessages(int clicks, const std::string& before = "") {
        std::string script = before;
        for (int i = 0; i < clicks; ++i) script += "click 300 300\n";
        orb_test::ReplayScript(script);
        ::testing::internal::CaptureStderr();
        capturing = true;
    }
    std::string messageText;  // what Messages() read: the messages' lines
    // The message codes reported since ExpectMessages, in order.
    std::vector<int> Messages() {
        std::vector<int> codes;
        if (!capturing) return codes;
        capturing = false;
        std::string err = ::testing::internal::GetCapturedStderr();
        messageText = err;
        for (size_t p = err.find("Error "); p != std::string::npos; p = err.find("Error ", p + 1))
            codes.push_back(std::stoi(err.substr(p + 6)));
        return codes;
    }
    void TearDown() override {
        if (capturing) ::testing::internal::GetCapturedStderr();
    }
    bool capturing = false;
};

}  // namespace orb_test
