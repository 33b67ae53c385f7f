// The main loop's key, scan-code and button tables, row by row, through the real
// program: each session starts the program as a user does, replays one row's keys or
// clicks through the program's own event wait and dispatch, and compares everything a
// command can change (tool, layer, cursor, view, marker, drawing, files, messages).
// The expected states differ between every two rows, so two rows that swap their
// commands fail both.
//
// The cell library (F10 and button 10) is left to the library's own tests.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/labels.h"
#include "model/layout.h"
#include "model/program.h"
#include "model/view.h"
#include "platform/platform.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "support/button_spots.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;

namespace {

// Everything a main-loop command may change that a user would notice.
struct State {
    int tool = 0, layer = 0, wire = 0;
    int mouseX = 0, mouseY = 0, clickX = 0, clickY = 0;
    int viewX = 0, viewY = 0, viewW = 0, viewH = 0, markerX = 0, markerY = 0;
    int boxes = 0, labels = 0;  // live ones
    bool mono = false, quit = false;
    bool poked = false;  // the pixel flipped in the view before the row differs from its old colour
    std::string name, files, messages;

    bool operator==(const State& o) const {
        return tool == o.tool && layer == o.layer && wire == o.wire && mouseX == o.mouseX &&
               mouseY == o.mouseY && clickX == o.clickX && clickY == o.clickY && viewX == o.viewX &&
               viewY == o.viewY && viewW == o.viewW && viewH == o.viewH && markerX == o.markerX &&
               markerY == o.markerY && boxes == o.boxes && labels == o.labels && mono == o.mono &&
               quit == o.quit && poked == o.poked && name == o.name && files == o.files &&
               messages == o.messages;
    }
};

std::ostream& operator<<(std::ostream& out, const State& s) {
    return out << "tool " << s.tool << ", layer " << s.layer << ", wire " << s.wire << ", cursor "
               << s.mouseX << "," << s.mouseY << ", last click " << s.clickX << "," << s.clickY
               << ", view " << s.viewX << "," << s.viewY << " size " << s.viewW << "x" << s.viewH
               << ", marker " << s.markerX << "," << s.markerY << ", boxes " << s.boxes
               << ", labels " << s.labels << ", mono " << s.mono << ", quit " << s.quit
               << ", poked " << s.poked << ", name " << s.name << ", files [" << s.files
               << "], messages [" << s.messages << "]";
}

int LiveBoxes() {
    int n = 0;
    for (int i = 1; i <= boxCount; ++i) n += BoxTable[i]->state != 0;
    return n;
}

int LiveLabels() {
    int n = 0;
    for (int i = 1; i <= labelCount; ++i) n += LabelTable[i]->state != 0;
    return n;
}

std::string FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

// The spot in the drawing window the sessions poke before a row runs: the view
// redrawn puts the pixel back.
constexpr int16_t kPokeX = 101, kPokeY = 401;
void FlipPokedPixel() {
    const int row = kScreenHeight - 1 - kPokeY;
    displayPlanes[0][row * 80 + kPokeX / 8] ^= static_cast<uint8_t>(0x80 >> (kPokeX % 8));
}

// Where the cursor waits when a row starts: inside the drawing window, away from the
// marker at the origin.
constexpr int16_t kStartX = 300, kStartY = 200;

class KeyTableRun : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
    }
    void TearDown() override { EXPECT_EQ(chdir(home.c_str()), 0); }

    // The program started on a fresh machine, the title screen taken away and the
    // cursor at the start spot; a pixel of the view flipped; then the row's script,
    // read and dispatched as the main loop does until it has played out, and the
    // state it leaves. Each session works in a fresh folder that holds the inverter.
    State Run(const std::string& script) {
        dir = orb_test::MakeTempDir("keys");
        orb_test::WriteFile(dir + "/inverter.ORB", orb_test::ReadFile(std::string(ORB_SOURCE_DIR) +
                                                                      "/examples/inverter.ORB"));
        EXPECT_EQ(chdir(dir.c_str()), 0);
        // The untitled drawing's printer output goes to the user's data folder.
        setenv("XDG_DATA_HOME", (dir + "/.data").c_str(), 1);
        // Tab, which no table has a row for, lets the last move be read.
        orb_test::StartFreshProgram({}, "key Space\nmove " + std::to_string(kStartX) + " " +
                                            std::to_string(kStartY) + "\nkey Tab\n");
        bool ok = false;
        StartUp(ok);
        EXPECT_TRUE(ok);
        DispatchAll();
        pokedColour = PixelIndex(kPokeX, kPokeY);
        FlipPokedPixel();
        before = Observe();
        std::string error;
        EXPECT_TRUE(LoadEventScript(script, error)) << error;
        ::testing::internal::CaptureStderr();
        DispatchAll();
        State after = Observe();
        after.messages = ::testing::internal::GetCapturedStderr();
        for (size_t at; (at = after.messages.find(dir + "/")) != std::string::npos;)
            after.messages.erase(at, dir.size() + 1);
        return after;
    }

    static void DispatchAll() {
        while (!ScriptPlayedOut()) {
            uint8_t code = 0, scan = 0;
            ReadEvent(code, scan);
            DispatchEvent(code, scan);
        }
    }

    State Observe() const {
        State s;
        s.tool = currentTool;
        s.layer = currentLayer;
        s.wire = wireWidth;
        s.mouseX = mouseX;
        s.mouseY = mouseY;
        s.clickX = lastClickX;
        s.clickY = lastClickY;
        s.viewX = viewWindow.x1;
        s.viewY = viewWindow.y1;
        s.viewW = viewWindow.x2 - viewWindow.x1;
        s.viewH = viewWindow.y2 - viewWindow.y1;
        s.markerX = markerX;
        s.markerY = markerY;
        s.boxes = LiveBoxes();
        s.labels = LiveLabels();
        s.mono = drawState.inverted != 0;
        s.quit = quitRequested;
        s.poked = PixelIndex(kPokeX, kPokeY) != pokedColour;
        s.name = designName;
        s.files = FilesIn(dir);
        const std::string data = FilesIn(dir + "/.data/orb");
        if (!data.empty()) s.files += " | data: " + data;
        return s;
    }

    std::string home, dir;
    State before;
    int pokedColour = 0;  // the poked pixel before the poke
};

// The state every session starts from: tool 1, poly, wire width 4, the cursor at the
// start spot, the marker at the origin, the start view of 100 x 85 lambda, nothing
// drawn, the poked pixel still flipped and only the inverter in the folder.
State StartState() {
    State s;
    s.tool = 1;
    s.layer = kPoly;
    s.wire = 4;
    s.mouseX = kStartX;
    s.mouseY = kStartY;
    s.viewX = s.viewY = -15;
    s.viewW = 100;
    s.viewH = 85;
    s.poked = true;
    s.name = "untitled";
    s.files = "inverter.ORB";
    return s;
}

// The start spot's world point in the start view: marker and wires go there.
constexpr int kCursorWorldX = 41, kCursorWorldY = 21;

struct Row {
    const char* command;                 // what the row runs; rows of one command may look alike
    const char* script;                  // its events and the answers of its dialogs
    std::function<void(State&)> change;  // what it changes in the start state
};

void Cursor(State& s, int x, int y) {
    s.mouseX = x;
    s.mouseY = y;
}
// A right click: the press shows (and records) the coordinates, the release
// activates the button under the cursor.
void Clicked(State& s, int x, int y) {
    Cursor(s, x, y);
    s.clickX = x;
    s.clickY = y;
}
// One wire from the marker at the origin towards the start spot: sideways, as the
// spot is further right than up.
void OneWire(State& s) {
    s.markerX = kCursorWorldX;
    s.boxes = 1;
}
// Where the save, new and quit questions leave the cursor: on their answer buttons.
void AtSaveAnswer(State& s) {
    Cursor(s, 220, 276);
}

const char* const kMessage17 = "Error 17: Syntax error in | this equation.\n";

// Every pair of rows with different commands expects a different state, so a test
// of the rows fails when two of them swap their commands.
void ExpectDistinct(const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (std::string(rows[i].command) == rows[j].command) continue;
            State a = StartState(), b = StartState();
            rows[i].change(a);
            rows[j].change(b);
            EXPECT_FALSE(a == b) << rows[i].script << "and\n" << rows[j].script;
        }
}

}  // namespace

// Every row of the scan-code and code-byte tables (but the library's F10), letters
// in both cases, and keys without a row. A key after a command that takes no key
// shows that the key reached the main loop (8 moves the cursor up 8 pixels).
TEST_F(KeyTableRun, EveryKeyRunsItsOwnCommand) {
    const int x = kStartX, y = kStartY;
    const std::vector<Row> rows = {
        // Scan codes.
        {"previous tool", "ext PgUp\n", [](State& s) { s.tool = 20; }},
        {"next tool", "ext PgDn\n", [](State& s) { s.tool = 2; }},
        {"cursor right 1", "ext Right\n", [=](State& s) { s.mouseX = x + 1; }},
        {"cursor left 1", "ext Left\n", [=](State& s) { s.mouseX = x - 1; }},
        {"cursor up 2", "ext Up\n", [=](State& s) { s.mouseY = y + 2; }},
        {"cursor down 2", "ext Down\n", [=](State& s) { s.mouseY = y - 2; }},
        // The title screen takes the next key and puts the screen back.
        {"help screen", "ext F1\nkey 8\n", [](State&) {}},
        {"contact", "ext F2\n",
         [](State& s) {
             s.layer = kMetal;
             s.boxes = 3;  // poly, contact cut, metal
         }},
        {"wire", "ext F3\n", OneWire},
        {"wire width", "ext F4\nkey Backspace\nkeys 9\nkey Enter\n", [](State& s) { s.wire = 9; }},
        // A pan moves the view by its whole width or height and redraws it.
        {"pan up", "ext F5\n",
         [](State& s) {
             s.viewY = -15 + 85;
             s.poked = false;
         }},
        {"pan down", "ext F9\n",
         [](State& s) {
             s.viewY = -15 - 85;
             s.poked = false;
         }},
        {"pan left", "ext F7\n",
         [](State& s) {
             s.viewX = -15 - 100;
             s.poked = false;
         }},
        {"pan right", "ext F8\n",
         [](State& s) {
             s.viewX = -15 + 100;
             s.poked = false;
         }},
        {"nothing", "ext F6\nkey 8\n", [=](State& s) { s.mouseY = y + 8; }},
        // Code bytes: button presses and releases, Enter and space.
        {"coordinates", "press left\n", [=](State& s) { Clicked(s, x, y); }},
        {"coordinates", "press right\n", [=](State& s) { Clicked(s, x, y); }},
        {"point", "press left\nrelease left\n",
         [=](State& s) {
             Clicked(s, x, y);
             s.markerX = kCursorWorldX;
             s.markerY = kCursorWorldY;
         }},
        {"point", "key Space\n",
         [=](State& s) {
             Clicked(s, x, y);
             s.markerX = kCursorWorldX;
             s.markerY = kCursorWorldY;
         }},
        // On the buttons of tools 3 and 8.
        {"activate", "move 559 396\npress right\nrelease right\n",
         [](State& s) {
             Clicked(s, 559, 396);
             s.tool = 3;
         }},
        {"activate", "move 609 306\nkey Enter\n",
         [](State& s) {
             Cursor(s, 609, 306);
             s.tool = 8;
         }},
        // Twice: the keys without a command below are followed by one 8.
        {"cursor up 8", "key 8\nkey 8\n", [=](State& s) { s.mouseY = y + 16; }},
        {"cursor down 8", "key 2\n", [=](State& s) { s.mouseY = y - 8; }},
        {"cursor left 12", "key 4\n", [=](State& s) { s.mouseX = x - 12; }},
        {"cursor right 12", "key 6\n", [=](State& s) { s.mouseX = x + 12; }},
    };
    // The letters, each in both cases: the command's row once per case.
    const struct {
        const char* command;
        const char* script;  // with X for the letter
        std::function<void(State&)> change;
    } letters[] = {
        {"compile", "key X\nkeys F=A*B\nmove 420 245\nkey Enter\nkey Enter\n",
         [](State& s) {
             Cursor(s, 420, 245);  // the dialog's OK
             s.messages = kMessage17;
         }},
        {"file menu", "ext F3\nkey X\nkey W\nkeys chip\nkey Enter\nwait 500\nkey Y\n",
         [](State& s) {
             OneWire(s);
             AtSaveAnswer(s);
             s.name = "chip.ORB";
             s.files = "chip.ORB inverter.ORB";
         }},
        {"print", "key X\n",
         [](State& s) {
             s.files = "inverter.ORB | data: ORB-PAGE-1.png ORB.PRN";
             s.messages =
                 "orb: printed to .data/orb/ORB.PRN; the page is .data/orb/ORB-PAGE-1.png\n";
         }},
        // The monochrome screen is drawn anew: the pixel shows another colour.
        {"monochrome", "key X\n", [](State& s) { s.mono = true; }},
        {"new", "ext F3\nkey X\nwait 500\nkey N\n",
         [](State& s) {
             OneWire(s);
             AtSaveAnswer(s);
             s.boxes = 0;
             s.poked = false;
         }},
        {"quit", "key X\nwait 500\nkey Y\n",
         [](State& s) {
             Cursor(s, 245, 436);  // the question's Yes
             s.quit = true;
         }},
        // The file selector: i picks the inverter, shown whole.
        {"read", "key X\nkey i\nkey Enter\n",
         [](State& s) {
             Cursor(s, 142, 415);
             s.viewY = -13;
             s.viewW = 87;
             s.viewH = 74;
             s.boxes = 20;
             s.labels = 4;
             s.name = "inverter.ORB";
             s.poked = false;
         }},
        // The simulator screen opens on the netlist it wrote; Esc leaves it.
        {"simulate", "key X\nmove 579 65\nkey Esc\n",
         [](State& s) {
             s.tool = 12;
             Cursor(s, 300, 190);
             s.files = "inverter.ORB untitled.CIR";
         }},
        {"label", "key X\nkeys ab\nkey Enter\n", [](State& s) { s.labels = 1; }},
        // Two wires, the second one up from the first's end; undo takes the second.
        {"undo", "ext F3\nmove 300 300\next F3\nkey X\n",
         [](State& s) {
             Cursor(s, 300, 300);
             s.markerX = s.markerY = kCursorWorldX;
             s.boxes = 1;
             s.poked = false;
         }},
        // The empty drawing shown whole: the default window and a margin.
        {"view all", "ext F8\nkey X\n",
         [](State& s) {
             s.viewX = s.viewY = -20;
             s.viewW = 111;
             s.viewH = 95;
             s.poked = false;
         }},
        {"save", "ext F3\nkey X\nwait 500\nkey Y\n",
         [](State& s) {
             OneWire(s);
             AtSaveAnswer(s);
             s.name = "untitled.ORB";
             s.files = "inverter.ORB untitled.ORB";
         }},
        {"redraw", "key X\n", [](State& s) { s.poked = false; }},
        // Undo takes the second wire, redo puts it back.
        {"redo", "ext F3\nmove 300 300\next F3\nkey U\nkey X\n",
         [](State& s) {
             Cursor(s, 300, 300);
             s.markerX = s.markerY = kCursorWorldX;
             s.boxes = 2;
             s.poked = false;
         }},
        {"form feed", "key X\n", [](State& s) { s.files = "inverter.ORB | data: ORB.PRN"; }},
    };
    const char kLetters[] = "CFHMNQRSTUVWXYZ";
    static_assert(std::size(letters) + 1 == std::size(kLetters), "one row per letter");
    std::vector<Row> all = rows;
    std::vector<std::string> scripts;  // owns the letter rows' scripts
    scripts.reserve(2 * std::size(letters) + 3);
    for (size_t i = 0; i < std::size(letters); ++i)
        for (char letter : {kLetters[i], static_cast<char>(kLetters[i] - 'A' + 'a')}) {
            std::string script = letters[i].script;
            script.replace(script.find("key X"), 5, std::string("key ") + letter);
            scripts.push_back(script);
            all.push_back({letters[i].command, scripts.back().c_str(), letters[i].change});
        }
    // Letters and keys without a row: the key after them still arrives.
    for (const char* none : {"key K\nkey 8\n", "key k\nkey 8\n", "key Esc\nkey 8\n"})
        all.push_back({"nothing", none, [=](State& s) { s.mouseY = y + 8; }});

    ExpectDistinct(all);
    for (const Row& r : all) {
        SCOPED_TRACE(r.script);
        State expected = StartState();
        r.change(expected);
        const State seen = Run(r.script);
        EXPECT_EQ(before, StartState());
        EXPECT_EQ(seen, expected);
    }
}

// The 26 main-screen buttons but the library's 10, each activated by a right click on
// it (the press shows the coordinates, the release runs the button).
TEST_F(KeyTableRun, EveryButtonRunsItsOwnCommand) {
    // A point inside each button; the palette's is on its metal row (the row of
    // button 22 below expects metal).
    orb_test::Spot spots[27];
    std::copy(std::begin(orb_test::kButtonSpots), std::end(orb_test::kButtonSpots), spots);
    spots[22] = {580, 105};
    // What each button adds to its click: the script before it and the answers after.
    const struct {
        int button;
        const char* before;
        const char* after;
        std::function<void(State&)> change;
    } buttons[] = {
        {1, "ext PgDn\n", "", [](State& s) { s.tool = 1; }},
        // The rule check finds nothing in the empty drawing and says so.
        {2, "", "key Enter\n",
         [](State& s) {
             s.tool = 2;
             s.messages = "Note 0: Technology SCMOS-2.0um-Nwell | No rule violation.\n";
         }},
        {3, "", "", [](State& s) { s.tool = 3; }},
        {4, "", "", [](State& s) { s.tool = 4; }},
        {5, "", "", [](State& s) { s.tool = 5; }},
        // The netlist of the empty drawing is written and has no transistor; the
        // extraction takes a key as its stop, so the answer waits for the pointer.
        {6, "", "move 609 351\nkey Enter\n",
         [](State& s) {
             s.tool = 6;
             s.files = "inverter.ORB untitled.CIR";
             s.messages = "Error 15: No transistor founded | in this drawing.\n";
         }},
        {7, "", "", [](State& s) { s.tool = 7; }},
        {8, "", "", [](State& s) { s.tool = 8; }},
        {9, "", "", [](State& s) { s.tool = 9; }},
        {11, "ext F3\n", "key W\nkeys chip\nkey Enter\nwait 500\nkey Y\n",
         [](State& s) {
             s.tool = 11;
             OneWire(s);
             AtSaveAnswer(s);
             s.name = "chip.ORB";
             s.files = "chip.ORB inverter.ORB";
         }},
        {12, "", "move 579 65\nkey Esc\n",
         [](State& s) {
             s.tool = 12;
             Cursor(s, 300, 190);
             s.files = "inverter.ORB untitled.CIR";
         }},
        {13, "", "keys F=A*B\nmove 420 245\nkey Enter\nkey Enter\n",
         [](State& s) {
             s.tool = 13;
             Cursor(s, 420, 245);
             s.messages = kMessage17;
         }},
        {14, "ext F8\n", "",
         [](State& s) {
             s.tool = 14;
             s.viewX = s.viewY = -20;
             s.viewW = 111;
             s.viewH = 95;
             s.poked = false;
         }},
        {15, "ext F3\n", "",
         [](State& s) {
             s.tool = 15;
             s.markerX = kCursorWorldX;
             s.poked = false;
         }},
        {16, "", "", [](State& s) { s.tool = 16; }},
        {17, "", "", [](State& s) { s.tool = 17; }},
        {18, "", "", [](State& s) { s.tool = 18; }},
        {19, "", "", [](State& s) { s.tool = 19; }},
        {20, "", "", [](State& s) { s.tool = 20; }},
        // The drawing window runs tool 1: a box from the marker to the cursor.
        {21, "", "", [](State& s) { s.boxes = 1; }},
        // Row 7 of the palette is metal.
        {22, "", "",
         [](State& s) {
             s.layer = kMetal;
             s.poked = false;
         }},
        // Half a view down, up, left, right.
        {23, "", "",
         [](State& s) {
             s.viewY = -15 - 42;
             s.poked = false;
         }},
        {24, "", "",
         [](State& s) {
             s.viewY = -15 + 42;
             s.poked = false;
         }},
        {25, "", "",
         [](State& s) {
             s.viewX = -15 - 50;
             s.poked = false;
         }},
        {26, "", "",
         [](State& s) {
             s.viewX = -15 + 50;
             s.poked = false;
         }},
    };
    std::vector<Row> rows;
    std::vector<std::string> scripts;  // owns the rows' scripts and names
    scripts.reserve(2 * std::size(buttons));
    for (const auto& b : buttons) {
        const orb_test::Spot at = spots[b.button];
        scripts.push_back(std::string(b.before) + "click " + std::to_string(at.x) + " " +
                          std::to_string(at.y) + " right\n" + b.after);
        const char* script = scripts.back().c_str();
        scripts.push_back("button " + std::to_string(b.button));
        auto change = b.change;
        rows.push_back({scripts.back().c_str(), script, [=](State& s) {
                            Clicked(s, at.x, at.y);
                            change(s);
                        }});
    }
    ExpectDistinct(rows);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + "\n" + r.script);
        State expected = StartState();
        r.change(expected);
        const State seen = Run(r.script);
        EXPECT_EQ(before, StartState());
        EXPECT_EQ(seen, expected);
    }
}
