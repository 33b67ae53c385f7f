// The message table row by row: every code shows its own title and text lines, with
// the caller's subject where the code names something, so two texts or two codes
// exchanged in the table fail.
#include <gtest/gtest.h>

#include <string>

#include "model/messages.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

TEST(MessageTable, EveryCodeShowsItsOwnTitleAndLines) {
    const struct {
        int16_t code;
        const char* title;
        const char* first;
        const char* second;
    } rows[] = {
        {kMessageRecoveredCopy, "Note", "A recovered copy exists:", "chip."},
        {kMessageUnreadable, "Error", "Impossible to read", "chip file."},
        {kMessageNoViolation, "Note 0", "Technology chip", "No rule violation."},
        {kMessageRuleSyntax, "Error 1", "Syntax error in", "chip file."},
        {kMessageNoRuleFile, "Error 2", "The design rule file", "chip not founded."},
        {kMessageWellNotVdd, "Error 3", "Well polarisation is", "not Vdd here."},
        {4, "Error 4", "Vdd - Vss icons too close", "Use LB to move them."},
        {5, "Error 5", "Coordinates out of", "possible limits."},
        {6, "Error 6", "No box founded here", "."},
        {7, "Error 7", "Sorry, no Undo", "available."},
        {kMessageTableFull, "Error 8", "Memory overflow", "too much data."},
        {9, "Error 9", "No box founded here", "."},
        {10, "Error 10", "Buffer empty,", "Erase first and then copy."},
        {kMessageLayoutSyntax, "Error 11", "Syntax error in", "chip file."},
        {kMessageNoFile, "Error 12", "Impossible to find", "chip file."},
        {kMessageWriteError, "Error 13", "An error occured while", "writing to chip."},
        {kMessageGridFull, "Error 14", "Memory overflow", "too much data."},
        {kMessageNoTransistor, "Error 15", "No transistor founded", "in this drawing."},
        {kMessageRuleError, "Error 16", "Design rule error", "chip."},
        {17, "Error 17", "Syntax error in", "this equation."},
        {18, "Error 18", "Routing too difficult", "Circuit uncomplete."},
        // Codes without text: the title alone.
        {19, "Error 19", "", ""},
        {58, "Error 58", "", ""},
        {-3, "Note -3", "", ""},
    };
    ASSERT_TRUE(orb_test::StartFreshProgram());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.title);
        messageSubject = "chip";
        std::string first = "stale", second = "stale";
        MessageLines(r.code, first, second);
        EXPECT_EQ(MessageTitle(r.code), r.title);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(second, r.second);
    }
}

// A message box puts ORB's cursor on its OK and back afterwards, but never moves the
// desktop's pointer: a click already on its way lands where the user aimed it.
TEST(MessageBox, MovesOnlyTheDrawnCursor) {
    ASSERT_TRUE(orb_test::StartFreshProgram({true, false}));
    orb_test::ReplayScript("key Enter\n");
    orb::mouseX = 200;
    orb::mouseY = 100;
    const int moves = orb::desktopPointerMoves;
    ShowMessage(kMessageNoUndo);
    EXPECT_EQ(orb::desktopPointerMoves, moves);
    EXPECT_EQ(orb::mouseX, 200);
    EXPECT_EQ(orb::mouseY, 100);
}
