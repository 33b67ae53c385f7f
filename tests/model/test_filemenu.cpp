// The File menu commands: file-name extensions, and the flows a student walks,
// driven through the real program with event scripts.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "files/layoutfile.h"
#include "model/editing.h"
#include "model/filemenu.h"
#include "model/layout.h"
#include "model/messages.h"
#include "model/program.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "support/fresh_program.h"
#include "support/orb_run.h"

using namespace orb;
using namespace orb_test;

namespace {

// The title screen at start takes the first key or click unless its time has passed.
const std::string kAfterTitle = "wait 7000\n";
// A box drawn with the first tool: a click sets the marker, a right click at the
// opposite corner adds the box. The design is then modified.
const std::string kDrawBox = "click 200 200\nclick 260 260 right\n";

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string Inverter() {
    return ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB");
}

}  // namespace

TEST(SetExtension, ReplacesOrAppendsTheExtensionOfTheFileName) {
    const struct {
        const char* name;
        const char* ext;
        const char* want;
    } cases[] = {
        {"chip", "ORB", "chip.ORB"},
        {"chip.c", "ORB", "chip.ORB"},
        {"chip.txt", "ORB", "chip.ORB"},
        {"chip.ORB", "SKI", "chip.SKI"},
        {"a.b.c", "ORB", "a.b.ORB"},
        {"chip.", "ORB", "chip.ORB"},
        // Dots in folder names and the dot of a hidden file are not extensions.
        {"../chip", "ORB", "../chip.ORB"},
        {"./cells/nand", "ORB", "./cells/nand.ORB"},
        {"lab.v2/chip", "ORB", "lab.v2/chip.ORB"},
        {".chip", "ORB", ".chip.ORB"},
        // On a case-sensitive disk chip.orb and chip.ORB are two files.
        {"chip.orb", "ORB", "chip.orb"},
        {"chip.Orb", "SKI", "chip.SKI"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        SetExtension(name, c.ext);
        EXPECT_EQ(name, c.want) << c.name;
    }
    std::string longName(78, 'x');
    SetExtension(longName, "ORB");
    // A long path stays whole: cut, it would name another file.
    EXPECT_EQ(longName, std::string(78, 'x') + ".ORB");
}

TEST(NewDesign, EmptiesTheDesignAndLetsGoOfAPickedUpIcon) {
    orb_test::StartFreshProgram();
    int16_t err = 0;
    AddBox(0, 0, 4, 4, kMetal, err);
    AddLabel(1, 1, "a", err);
    designName = "chip.ORB";
    extractionValid = false;
    designModified = false;  // so New asks nothing
    iconDrag = 1;            // the Vdd icon is picked up, erased from the view
    NewDesign();
    EXPECT_EQ(boxCount, 0);
    EXPECT_EQ(labelCount, 0);
    EXPECT_EQ(designName, "untitled");
    EXPECT_TRUE(extractionValid);
    EXPECT_FALSE(designModified);
    // The redraw showed the icon in its place again; a later release must not move
    // it away from under that picture.
    EXPECT_EQ(iconDrag, -1);
}

TEST(FileMenuRun, CommandLineLayoutIsReadWithItsExtensionMadeOrb) {
    for (const char* arg : {"inv", "inv.txt", "inv.ORB"}) {
        std::string dir = MakeTempDir("cmd");
        WriteFile(dir + "/inv.ORB", Inverter());
        // Saving straight away writes what was read, under the name read.
        RunResult r = RunOrb(kAfterTitle + "key W\nwait 500\nkey Y\n", {arg}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << arg;
        std::string saved = ReadFile(dir + "/inv.ORB");
        EXPECT_EQ(Count(saved, "REC("), Count(Inverter(), "REC(")) << arg;
        EXPECT_NE(saved.find("FIG #inv.ORB\r\n"), std::string::npos) << arg;
    }
}

// scripts/run puts the bundled inverter after the user's arguments: the first
// argument that is neither an option nor an option's value is the layout read.
TEST(FileMenuRun, TheFirstLayoutOnTheCommandLineIsTheOneRead) {
    std::string dir = MakeTempDir("first");
    const std::string cell = "BB(0,0,4,4)\r\nREC(0,0,4,4,ME)\r\nFFIG cell.ORB\r\n";
    WriteFile(dir + "/cell.ORB", cell);
    WriteFile(dir + "/inv.ORB", Inverter());
    RunResult r = RunOrb(kAfterTitle + kDrawBox + "key W\nwait 500\nkey Y\n",
                         {"--scale", "3", "cell", "inv"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Count(ReadFile(dir + "/cell.ORB"), "REC("), 2);
    EXPECT_EQ(ReadFile(dir + "/inv.ORB"), Inverter());
    EXPECT_EQ(ReadFile(dir + "/3.ORB"), "");
}

TEST(FileMenuRun, AMissingCommandLineLayoutShowsMessageTwelve) {
    RunResult r = RunOrb(kAfterTitle + "key Enter\n", {"nothing"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Error 12: Impossible to find | nothing.ORB file.\n");
}

TEST(FileMenuRun, ABrokenRuleFileStopsTheStartWithMessageOne) {
    std::string dir = MakeTempDir("rul");
    WriteFile(dir + "/ORB.RUL", "Broken\n1.0\n2 x3\n");
    WriteFile(dir + "/chip.ORB", "REC(0,0,4,4,ME)\n");
    RunResult r = RunOrb(kAfterTitle + "key Enter\n", {"chip"}, dir);
    EXPECT_EQ(r.status, 0);
    // The editor never opens, so the layout is not read either.
    EXPECT_EQ(r.err, "Error 1: Syntax error in | ORB.RUL file.\n");
}

TEST(FileMenuRun, AnUnchangedDesignAsksNoConfirmation) {
    // N and R ask nothing: R goes straight to the file selector, which Esc leaves;
    // Q goes straight to "Quit ?", and Y there ends the run before the snap.
    RunResult r =
        RunOrb(kAfterTitle + "key N\nkey R\nkey Esc\nkey Q\nwait 500\nkey Y\nsnap late.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(r.dir + "/late.png"), "");
    EXPECT_EQ(ReadFile(r.dir + "/untitled.ORB"), "");
}

TEST(FileMenuRun, AbortCancelsNewAndReadAndNoContinuesWithoutSaving) {
    // New or Read on the changed design, Esc in the confirmation: the box stays, and
    // the save that follows writes it. (A Read that went on would clear the layout
    // and open the file selector, which the W would not leave.)
    RunResult r;
    for (const char* command : {"N", "R"}) {
        r = RunOrb(kAfterTitle + kDrawBox + "key " + command +
                   "\nwait 500\nkey Esc\nkey W\nwait 500\nkey Y\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(ReadFile(r.dir + "/untitled.ORB"), "REC("), 1) << command;
    }
    // New, No: nothing is written and the layout is empty afterwards.
    r = RunOrb(kAfterTitle + kDrawBox + "key N\nwait 500\nkey N\nsnap cleared.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(r.dir + "/untitled.ORB"), "");
    r = RunOrb(kAfterTitle + kDrawBox + "key N\nwait 500\nkey N\nkey W\nwait 500\nkey Y\n");
    EXPECT_EQ(Count(ReadFile(r.dir + "/untitled.ORB"), "REC("), 0);
}

TEST(FileMenuRun, ASaveThatFailsCancelsNew) {
    // A folder stands where untitled.ORB would go, so Yes in New's confirmation
    // fails with message 13, and New must not then throw the box away.
    std::string dir = MakeTempDir("fail");
    ASSERT_EQ(mkdir((dir + "/untitled.ORB").c_str(), 0755), 0);
    RunResult r = RunOrb(kAfterTitle + kDrawBox +
                             "key N\nwait 500\nkey Y\nkey Enter\nkey F\nkey W\nkeys other\nkey "
                             "Enter\nwait 500\nkey Y\n",
                         {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Error 13: An error occured while | writing to untitled.ORB.\n");
    EXPECT_EQ(Count(ReadFile(dir + "/other.ORB"), "REC("), 1);
}

TEST(FileMenuRun, QuitOffersToSaveAChangedDesign) {
    // Yes to saving, then Yes to "Quit ?": the run ends before the snap.
    RunResult r =
        RunOrb(kAfterTitle + kDrawBox + "key Q\nwait 500\nkey Y\nwait 500\nkey Y\nsnap late.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(ReadFile(r.dir + "/untitled.ORB"), "REC("), 1);
    EXPECT_EQ(ReadFile(r.dir + "/late.png"), "");
    // Abort in the confirmation: no "Quit ?", the editor goes on.
    r = RunOrb(kAfterTitle + kDrawBox + "key Q\nwait 500\nkey Esc\nsnap on.png\n");
    EXPECT_NE(ReadFile(r.dir + "/on.png"), "");
    EXPECT_EQ(ReadFile(r.dir + "/untitled.ORB"), "");
}

TEST(FileMenuRun, WInTheMenuRunsWriteToUnderANewName) {
    RunResult r =
        RunOrb(kAfterTitle + kDrawBox + "key F\nkey W\nkeys chip.c\nkey Enter\nwait 500\nkey Y\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string chip = ReadFile(r.dir + "/chip.ORB");
    EXPECT_EQ(Count(chip, "REC("), 1);
    EXPECT_NE(chip.find("FIG #chip.ORB\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(r.dir + "/untitled.ORB"), "");
    // Esc closes the menu without running anything; Esc in the name box cancels.
    r = RunOrb(kAfterTitle + kDrawBox + "key F\nkey Esc\nkey F\nkey W\nkey Esc\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(r.dir + "/chip.ORB"), "");
}

TEST(FileMenuRun, CadenceWritesTheScriptBesideTheDesignAndKeepsItsName) {
    // The design lives in a folder below the one the program started in: the script
    // must land beside it, and a Save afterwards still writes the layout under its
    // own name. The pointer line waits for the main loop: the extraction would take a
    // key typed ahead.
    std::string dir = MakeTempDir("ski");
    ASSERT_EQ(mkdir((dir + "/lab").c_str(), 0755), 0);
    WriteFile(dir + "/lab/inverter.ORB", Inverter());
    RunResult r = RunOrb(kAfterTitle + "key F\nkey C\nmove 320 240\nkey W\nwait 500\nkey Y\n",
                         {"lab/inverter"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string script = ReadFile(dir + "/lab/inverter.SKI");
    EXPECT_EQ(script.rfind("; VERSION ", 0), 0u);
    EXPECT_NE(script.find("\n; FIG #lab/inverter.ORB\n"), std::string::npos);
    // The extraction ran first: the channels are boxes of their own, one rectangle
    // line each beside the bounds (the 20 drawn boxes become 24).
    EXPECT_EQ(Count(script, "\nrectangle( "), 25);
    EXPECT_EQ(Count(script, "\nlabel( "), 4);
    const std::string end = "\n; End of File \"lab/inverter.SKI\"\n";
    EXPECT_EQ(script.substr(script.size() - end.size()), end);
    EXPECT_NE(ReadFile(dir + "/lab/inverter.ORB").find("FIG #lab/inverter.ORB\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir + "/inverter.SKI"), "");
}

TEST(ExportCadence, WritesNoScriptWhenTheExtractionIsStopped) {
    orb_test::StartFreshProgram({false, true});
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof start), nullptr);
    const std::string dir = MakeTempDir("skx");
    layoutDirectory = dir;
    designName = "chip.ORB";
    int16_t err = 0;
    AddBox(0, 0, 10, 4, kMetal, err);
    AddBox(5, 0, 15, 4, kMetal, err);
    extractionValid = false;
    // Esc during the cleaning stops the extraction: the boxes carry no nodes yet.
    TypeAheadKey(27, 0);
    ExportCadence();
    EXPECT_FALSE(extractionValid);
    EXPECT_NE(access((dir + "/chip.SKI").c_str(), F_OK), 0);
    ExportCadence();
    EXPECT_TRUE(extractionValid);
    EXPECT_NE(ReadFile(dir + "/chip.SKI").find("\nrectangle( 0.0:0.0 15.0:4.0 )\n"),
              std::string::npos);  // the two boxes, merged by the cleaning
    EXPECT_EQ(designName, "chip.ORB");
    ASSERT_EQ(chdir(start), 0);
}

TEST(FileMenuRun, ReadPicksAFileInTheSelector) {
    std::string dir = MakeTempDir("read");
    WriteFile(dir + "/inverter.orb", Inverter());  // listed though lower case
    // R, the letter i selects inverter.orb, Enter reads it; then save it under a new
    // name from the menu.
    RunResult r = RunOrb(kAfterTitle +
                             "key R\nkey i\nkey Enter\nkey F\nkey W\nkeys copy\n"
                             "key Enter\nwait 500\nkey Y\n",
                         {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string copy = ReadFile(dir + "/copy.ORB");
    EXPECT_EQ(Count(copy, "REC("), Count(Inverter(), "REC("));
    EXPECT_EQ(Count(copy, "TITLE "), 4);
}

TEST(FileMenuRun, ArrowsMoveTheHighlightWithinTheSevenButtons) {
    // The highlight starts on Read (5); Up goes to New (6), so Enter asks whether to
    // save the box, and No empties the design.
    RunResult r = RunOrb(kAfterTitle + kDrawBox +
                         "key F\next Up\nkey Enter\nwait 500\nkey N\nkey W\nwait 500\nkey Y\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(ReadFile(r.dir + "/untitled.ORB"), "REC("), 0);
    // Down rests on Quit (1) however often it is pressed; Y in "Quit ?" ends the run
    // before the snap.
    r = RunOrb(kAfterTitle +
               "key F\next Down\next Down\next Down\next Down\next Down\next Down\nkey Enter\nwait "
               "500\nkey Y\n"
               "snap late.png\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(r.dir + "/late.png"), "");
    // A click on a button runs it: Save, (25 + 50, 309 + 75).
    r = RunOrb(kAfterTitle + kDrawBox + "key F\nclick 75 384\nwait 500\nkey Y\n");
    EXPECT_EQ(Count(ReadFile(r.dir + "/untitled.ORB"), "REC("), 1);
}

TEST(FileMenuRun, SaveGoesToTheLayoutFolderHoweverLongItsPath) {
    // A folder path beyond 80 characters, with a subfolder the selector wanders into
    // before it is left: Save still writes where the design lives.
    std::string dir = MakeTempDir("long");
    for (int i = 0; i < 4; ++i) {
        dir += "/a-folder-name-of-some-length";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_GT(dir.size(), 80u);
    RunResult r = RunOrb(
        kAfterTitle + "key R\nkey s\nkey Enter\nkey Esc\n" + kDrawBox + "key W\nwait 500\nkey Y\n",
        {}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Count(ReadFile(dir + "/untitled.ORB"), "REC("), 1);
    EXPECT_EQ(ReadFile(dir + "/sub/untitled.ORB"), "");
}

TEST(FileMenuRun, AFileThatIsNoLayoutKeepsTheUntitledName) {
    // Read from the command line and from the selector: message 11, and the next Save
    // writes untitled.ORB instead of an empty layout over the user's file.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (const char* how : {"command line", "selector"}) {
        SCOPED_TRACE(how);
        std::string dir = MakeTempDir("junk");
        WriteFile(dir + "/photo.ORB", png);
        bool onCommandLine = std::string(how) == "command line";
        std::string read = onCommandLine ? "" : "key R\nkey p\nkey Enter\n";
        RunResult r = RunOrb(
            kAfterTitle + read + "key Enter\n" + kDrawBox + "key W\nwait 500\nkey Y\n",
            onCommandLine ? std::vector<std::string>{"photo"} : std::vector<std::string>{}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Error 11: Syntax error in | photo.ORB file.\n");
        EXPECT_EQ(ReadFile(dir + "/photo.ORB"), png);
        EXPECT_EQ(Count(ReadFile(dir + "/untitled.ORB"), "REC("), 1);
    }
}

TEST(FileMenuRun, AFileThatCannotBeReadIsRefusedAndNeverReplaced) {
    // A folder where the layout should be cannot be read, even by root: the message
    // says so, the drawing stays untitled and W writes untitled.ORB beside it.
    std::string dir = MakeTempDir("unreadable");
    ASSERT_EQ(mkdir((dir + "/chip.ORB").c_str(), 0755), 0);
    RunResult r =
        RunOrb(kAfterTitle + "key Enter\n" + kDrawBox + "key W\nwait 500\nkey Y\n", {"chip"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Error: Impossible to read | chip.ORB file.\n");
    struct stat st;
    EXPECT_TRUE(stat((dir + "/chip.ORB").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(Count(ReadFile(dir + "/untitled.ORB"), "REC("), 1);

    // A layout of mode 0200 for a user who is not root (the test drops to nobody when
    // it runs as root): refused at start, by Read's selector and by Insert.
    dir = MakeTempDir("mode0200");
    chmod(dir.c_str(), 0777);
    const std::string chip = dir + "/chip.ORB";
    WriteFile(chip, Inverter());
    chmod(chip.c_str(), 0200);
    const int status = InChild(true, [&] {
        if (access(chip.c_str(), R_OK) == 0) return 90;  // still readable: nothing to test
        if (!StartFreshProgram({true, true})) return 91;
        static std::vector<int16_t> shown;
        messageHandler = [](int16_t code) { shown.push_back(code); };
        if (chdir(dir.c_str()) != 0) return 92;
        int bad = 0;
        if (ProbeLayout(chip) != ReadResult::kUnreadable) bad |= 1;
        platformOptions.layoutArg = "chip";
        ReadStartLayout();
        if (designName != "untitled") bad |= 2;
        // Read's selector: the drawing open before stays as it was.
        designName = "mine";
        designModified = true;
        orb_test::ReplayScript("wait 500\nkey N\nkey c\nkey Enter\n");
        ReadDesign();
        if (designName != "mine" || !designModified) bad |= 4;
        // Insert reads with the same reader: nothing is added.
        const int16_t boxes = boxCount;
        if (ReadLayout(chip, true) != ReadResult::kUnreadable || boxCount != boxes) bad |= 8;
        for (int16_t code : shown)
            if (code != kMessageUnreadable) bad |= 16;
        if (shown.size() != 3) bad |= 32;
        return bad;
    });
    if (status == 90) GTEST_SKIP() << "mode 0200 is readable here";
    EXPECT_EQ(status, 0) << "1 probe, 2 start, 4 selector, 8 insert, 16 other message, 32 count";
    chmod(chip.c_str(), 0600);
    EXPECT_EQ(ReadFile(chip), Inverter());
}

// A picture picked in Read's selector by mistake: message 11, and the drawing that
// was open stays with its name and its change, so the next Save writes it where it
// belongs and the picture is untouched.
TEST(FileMenuRun, AFileThatIsNoLayoutLeavesTheOpenDrawingAsItWas) {
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::string dir = MakeTempDir("keep");
    WriteFile(dir + "/photo.ORB", png);
    WriteFile(dir + "/inverter.ORB", Inverter());
    // The save question of Read is answered No: the change is not saved there.
    RunResult r = RunOrb(kAfterTitle + kDrawBox + "key R\nwait 500\nkey N\nkey p\nkey Enter\n" +
                             "key Enter\nkey W\nwait 500\nkey Y\n",
                         {"inverter"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Error 11: Syntax error in | photo.ORB file.\n");
    EXPECT_EQ(ReadFile(dir + "/photo.ORB"), png);
    EXPECT_EQ(Count(ReadFile(dir + "/inverter.ORB"), "REC("), Count(Inverter(), "REC(") + 1);
    EXPECT_FALSE(std::ifstream(dir + "/untitled.ORB").good());
}

TEST(FileMenuRun, ALayoutAtALongPathOpensAndSavesUnderItsOwnName) {
    std::string dir = MakeTempDir("path");
    std::string folder = dir;
    while (folder.size() < 90) {
        folder += "/deeper-folder";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    std::string path = folder + "/inverter.ORB";
    ASSERT_GT(path.size(), 99u);
    WriteFile(path, Inverter());
    RunResult r = RunOrb(kAfterTitle + kDrawBox + "key W\nwait 500\nkey Y\n", {path}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string saved = ReadFile(path);
    EXPECT_EQ(Count(saved, "REC("), Count(Inverter(), "REC(") + 1);
    EXPECT_NE(saved.find("FIG #" + path + "\r\n"), std::string::npos);
}

// A user's file-size limit (ulimit -f) makes writes fail with EFBIG instead of ending
// the program: the save shows message 13 and keeps the old file, the printer dump and
// the picture stop, and the session goes on to a normal Quit.
TEST(FileMenuRun, WritesBeyondTheFileSizeLimitFailWithoutEndingTheProgram) {
    std::string dir = MakeTempDir("fsize");
    std::string big = "BB(0,0,4000,4)\r\n";
    for (int i = 0; i < 400; ++i) big += "REC(" + std::to_string(10 * i) + ",0,4,4,ME)\r\n";
    big += "FFIG big.ORB\r\n";
    WriteFile(dir + "/big.ORB", big);
    // Save (message 13), a printer dump (stopped; a key ends its wait), a picture;
    // then New without saving and a small drawing that does fit, saved.
    WriteFile(dir + "/script.txt",
              kAfterTitle + kDrawBox +
                  "key W\nwait 500\nkey Y\nwait 500\nkey Enter\nkey H\nwait 500\nkey Space\n"
                  "snap big.png\nkey N\nwait 500\nkey N\n" +
                  kDrawBox + "key W\nwait 500\nkey Y\n");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(97);
        rlimit limit = {512, 512};  // the printer's page takes about 650 bytes
        setrlimit(RLIMIT_FSIZE, &limit);
        int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(ORB_BINARY, ORB_BINARY, "--headless", "--events", "script.txt", "big", nullptr);
        _exit(96);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::string err = ReadFile(dir + "/err.txt");
    ASSERT_FALSE(WIFSIGNALED(status)) << "signal " << WTERMSIG(status) << "\n" << err;
    // Status 2: the run went on to its end, where it said that a picture could not be
    // written.
    EXPECT_EQ(WEXITSTATUS(status), 2) << err;
    EXPECT_EQ(err.find("orb: printed to"), std::string::npos) << err;  // not a success
    EXPECT_NE(err.find("Error 13: An error occured while | writing to big.ORB."), std::string::npos)
        << err;
    EXPECT_NE(err.find("orb: cannot write big.png"), std::string::npos) << err;
    EXPECT_EQ(Count(ReadFile(dir + "/untitled.ORB"), "REC("), 1);
    EXPECT_EQ(ReadFile(dir + "/big.ORB"), big);
    EXPECT_EQ(ReadFile(dir + "/big.png"), "");  // no cut picture left behind
    EXPECT_LE(ReadFile(dir + "/ORB.PRN").size(), 512u);
    DIR* d = opendir(dir.c_str());
    ASSERT_TRUE(d);
    while (dirent* e = readdir(d))
        EXPECT_EQ(std::string(e->d_name).find(".big.ORB."), std::string::npos);
    closedir(d);
}

TEST(FileMenuRun, UndoRightAfterAReadLeavesTheDrawingWhole) {
    // Undo of a plain Read would remove the whole drawing and a Save then write the
    // empty drawing over the file: there is nothing to undo (message 7), from the
    // command line and from the file selector alike.
    for (const char* how : {"start", "selector"}) {
        std::string dir = MakeTempDir("undo");
        WriteFile(dir + "/inv.ORB", Inverter());
        const bool start = std::string(how) == "start";
        std::string open = start ? "" : "key R\nkey i\nkey Enter\n";
        RunResult r =
            RunOrb(kAfterTitle + open + "key U\nkey Enter\nkey W\nwait 500\nkey Y\n",
                   start ? std::vector<std::string>{"inv"} : std::vector<std::string>{}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "Error 7: Sorry, no Undo | available.\n") << how;
        EXPECT_EQ(Count(ReadFile(dir + "/inv.ORB"), "REC("), Count(Inverter(), "REC(")) << how;
    }
}

TEST(FileMenuRun, TheSaveQuestionTakesOnlyItsOwnAnswers) {
    // "a" is Abort's letter even with the cursor on Yes; letters that are no answer
    // (here "x") are ignored, so nothing is saved until an answer comes.
    const struct {
        const char* keys;
        bool saved, quit;
    } cases[] = {
        {"key a\n", false, false},
        {"key x\nkey q\n", false, false},  // ignored: the question is still open at the end
        {"key x\nkey y\nwait 500\nkey y\n", true, true},
        // Typed straight after Q, the Y comes within the double-click time: no answer.
        {"", false, false},
    };
    for (const auto& c : cases) {
        std::string keys = *c.keys ? std::string("wait 500\n") + c.keys : "key Y\nkey Y\n";
        RunResult r = RunOrb(kAfterTitle + kDrawBox + "key Q\n" + keys + "snap late.png\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(r.dir + "/untitled.ORB") != "", c.saved) << c.keys;
        EXPECT_EQ(ReadFile(r.dir + "/late.png") == "", c.quit) << c.keys;
    }
}

namespace {

// In a death test's child: a headless program started in dir, with the hook that
// writes a recovered copy when a signal ends it.
void StartChildWithRecovery(const std::string& dir) {
    if (chdir(dir.c_str()) != 0) std::exit(99);
    platformOptions = PlatformOptions{};
    platformOptions.backend = BackendKind::Headless;
    if (InitPlatform() != 0) std::exit(98);
    InitScreen();
    InitModules();
    ResetFileMenu();
    SetTerminationHook(SaveRecoveryCopy);
}

}  // namespace

TEST(FileMenuDeathTest, ASignalWritesTheChangedDrawingBesideItAndEnds) {
    // The real handlers and the program's hook, with a real signal: at the next wait
    // the changed drawing goes to NAME.recovered.ORB, written like a Save, and the
    // run ends with 128 + the signal.
    const struct {
        int signal;
        bool modified;
        const char* says;
    } cases[] = {
        {SIGTERM, true,
         "orb: ended by SIGTERM; the unsaved drawing was written to .*/chip\\.recovered\\.ORB"},
        {SIGHUP, true,
         "orb: ended by SIGHUP; the unsaved drawing was written to .*/chip\\.recovered\\.ORB"},
        {SIGTERM, false, "orb: ended by SIGTERM; the drawing had no unsaved changes"},
    };
    for (const auto& c : cases) {
        std::string dir = MakeTempDir("signal");
        EXPECT_EXIT(
            {
                StartChildWithRecovery(dir);
                int16_t err = 0;
                AddBox(0, 0, 4, 4, kMetal, err);
                designName = "chip.ORB";
                designModified = c.modified;
                raise(c.signal);
                WaitForInput();
                std::exit(97);  // the wait did not act on the signal
            },
            ::testing::ExitedWithCode(128 + c.signal), c.says);
        std::string copy = ReadFile(dir + "/chip.recovered.ORB");
        EXPECT_EQ(Count(copy, "REC(0,0,4,4,ME)"), c.modified ? 1 : 0) << c.says;
        EXPECT_EQ(ReadFile(dir + "/chip.ORB"), "");  // the design's own file is untouched
    }
}

TEST(FileMenuDeathTest, ASecondSignalKeepsTheFirstRecoveredCopy) {
    // Each ending writes a copy of its own: NAME.recovered.ORB, then -2, -3; none
    // replaces an older one, which may hold other work.
    std::string dir = MakeTempDir("signal2");
    for (int16_t k = 1; k <= 3; ++k) {
        EXPECT_EXIT(
            {
                StartChildWithRecovery(dir);
                int16_t err = 0;
                AddBox(0, 0, k, k, kMetal, err);
                designName = "chip.ORB";
                designModified = true;
                raise(SIGTERM);
                WaitForInput();
                std::exit(97);
            },
            ::testing::ExitedWithCode(128 + SIGTERM), "written to .*/chip\\.recovered");
    }
    EXPECT_EQ(Count(ReadFile(dir + "/chip.recovered.ORB"), "REC(0,0,1,1,ME)"), 1);
    EXPECT_EQ(Count(ReadFile(dir + "/chip.recovered-2.ORB"), "REC(0,0,2,2,ME)"), 1);
    EXPECT_EQ(Count(ReadFile(dir + "/chip.recovered-3.ORB"), "REC(0,0,3,3,ME)"), 1);
    // The next start offers the newest.
    WriteFile(dir + "/chip.ORB", Inverter());
    RunResult r = RunOrb(kAfterTitle + "key Enter\n", {"chip"}, dir);
    EXPECT_EQ(r.err, "Note: A recovered copy exists: | chip.recovered-3.ORB.\n");
}

TEST(FileMenuRun, AtStartTheTemporaryOfAnInterruptedSaveIsKeptOrRemoved) {
    // kill -9 in the middle of a save leaves ".inv.ORB.XXXXXX". Whole and newer than
    // the layout, it holds the newest work: kept as the recovered copy and offered.
    // Cut short, or older than the layout, it is removed. Standard error says which.
    auto age = [](const std::string& path, time_t seconds) {
        struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
        utimensat(AT_FDCWD, path.c_str(), t, 0);
    };
    const std::string newer =
        Inverter().substr(0, Inverter().find("FFIG")) + "REC(30,30,4,4,ME)\r\nFFIG inv.ORB\r\n";
    const struct {
        const char* what;
        std::string temp;
        time_t when;  // the layout is dated 1000000
        bool kept;
    } cases[] = {
        {"whole and newer", newer, 2000000, true},
        {"cut short", newer.substr(0, newer.size() / 2), 2000000, false},
        {"whole but older", newer, 500000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = MakeTempDir("orphan");
        WriteFile(dir + "/inv.ORB", Inverter());
        age(dir + "/inv.ORB", 1000000);
        WriteFile(dir + "/.inv.ORB.k9Xq2Z", c.temp);
        age(dir + "/.inv.ORB.k9Xq2Z", c.when);
        RunResult r = RunOrb(kAfterTitle + "key Enter\n", {"inv"}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(dir + "/.inv.ORB.k9Xq2Z").empty());
        struct stat st;
        EXPECT_NE(stat((dir + "/.inv.ORB.k9Xq2Z").c_str(), &st), 0) << "the temporary stays";
        EXPECT_EQ(ReadFile(dir + "/inv.ORB"), Inverter());
        if (c.kept) {
            EXPECT_EQ(ReadFile(dir + "/inv.recovered.ORB"), newer);
            EXPECT_EQ(r.err, "orb: an interrupted save of inv.ORB was kept as " + r.dir +
                                 "/inv.recovered.ORB\n"
                                 "Note: A recovered copy exists: | inv.recovered.ORB.\n");
        } else {
            EXPECT_NE(stat((dir + "/inv.recovered.ORB").c_str(), &st), 0);
            EXPECT_EQ(r.err,
                      "orb: removed .inv.ORB.k9Xq2Z, left by an interrupted save of inv.ORB\n");
        }
    }
}

TEST(FileMenuDeathTest, AnUntitledDrawingIsRecoveredIntoTheUserDataFolder) {
    // A drawing with no file has no folder: its copy goes to XDG_DATA_HOME/orb, not to
    // the folder ORB was started in, and the next untitled start there offers it.
    std::string dir = MakeTempDir("untitled");
    const std::string data = dir + "/.data";
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            StartChildWithRecovery(dir);
            int16_t err = 0;
            AddBox(0, 0, 4, 4, kMetal, err);
            designModified = true;
            raise(SIGTERM);
            WaitForInput();
            std::exit(97);
        },
        ::testing::ExitedWithCode(128 + SIGTERM),
        "written to .*/\\.data/orb/untitled\\.recovered\\.ORB");
    EXPECT_EQ(Count(ReadFile(data + "/orb/untitled.recovered.ORB"), "REC(0,0,4,4,ME)"), 1);
    EXPECT_EQ(ReadFile(dir + "/untitled.recovered.ORB"), "");
    RunResult r = RunOrb(kAfterTitle + "key Enter\n", {}, dir);
    EXPECT_EQ(r.err, "Note: A recovered copy exists: | untitled.recovered.ORB.\n");
}

TEST(FileMenuRun, AtStartANoteSaysThatARecoveredCopyExists) {
    std::string dir = MakeTempDir("recovered");
    WriteFile(dir + "/inv.ORB", Inverter());
    WriteFile(dir + "/inv.recovered.ORB", Inverter());
    RunResult r = RunOrb(kAfterTitle + "key Enter\n", {"inv"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Note: A recovered copy exists: | inv.recovered.ORB.\n");
    // Without a layout, the copy of an untitled drawing.
    WriteFile(dir + "/untitled.recovered.ORB", Inverter());
    r = RunOrb(kAfterTitle + "key Enter\n", {}, dir);
    EXPECT_EQ(r.err, "Note: A recovered copy exists: | untitled.recovered.ORB.\n");
}

TEST(FileMenuRun, EveryButtonRunsItsOwnCommandByItsLetterAndByAClick) {
    // Each button n, picked by its letter and by a click at (75, 324 + 20 (n - 1)) on a
    // changed design, followed by the same answers: Y, Enter, Y, Esc. What is left
    // tells the commands apart: the saved files (Write to takes "Y" as the name), an
    // end before the last snap, the Informations window right after the pick, the
    // file selector after the first Y, and whether the box is still drawn.
    const std::string answers =
        "wait 500\nsnap pick.png\nkey Y\nwait 500\nsnap mid.png\nkey Enter\nwait 500\nkey "
        "Y\nwait 500\nkey Esc\nwait 500\nsnap end.png\n";
    const struct Row {
        int button;
        const char* letter;
        int untitledBoxes, yBoxes;  // boxes in untitled.ORB and Y.ORB, -1: no file
        bool ended, about, selector, boxKept;
    } rows[] = {
        {1, "q", 1, -1, true, false, false, false},   // Quit: save, "Quit ?" Y
        {2, "C", -1, -1, false, false, false, true},  // Cadence: nothing yet
        {3, "w", -1, 1, false, false, false, true},   // Write to .. "Y"
        {4, "S", 1, -1, false, false, false, true},   // Save
        {5, "r", 1, -1, false, false, true, false},   // Read: save, clear, selector
        {6, "N", 1, -1, false, false, false, false},  // New: save, clear
        {7, "a", -1, -1, false, true, false, true},   // About ORB
    };
    auto boxes = [](const std::string& path) {
        std::string text = ReadFile(path);
        return text.empty() ? -1 : Count(text, "REC(");
    };
    for (const Row& row : rows)
        for (bool click : {false, true}) {
            const std::string pick =
                click ? "click 75 " + std::to_string(324 + 20 * (row.button - 1)) + "\n"
                      : std::string("key ") + row.letter + "\n";
            RunResult r = RunOrb(kAfterTitle + kDrawBox + "key F\n" + pick + answers);
            ASSERT_EQ(r.status, 0) << r.err;
            Picture picked, mid, end;
            ASSERT_TRUE(ReadPng(r.dir + "/pick.png", picked));
            ASSERT_TRUE(ReadPng(r.dir + "/mid.png", mid));
            const bool ended = !ReadPng(r.dir + "/end.png", end);
            SCOPED_TRACE("button " + std::to_string(row.button) +
                         (click ? " clicked" : " by letter"));
            EXPECT_EQ(boxes(r.dir + "/untitled.ORB"), row.untitledBoxes);
            EXPECT_EQ(boxes(r.dir + "/Y.ORB"), row.yBoxes);
            EXPECT_EQ(ended, row.ended);
            EXPECT_EQ(picked.At(250, 197) == 0xAAAAFFu, row.about);  // the window's body
            EXPECT_EQ(mid.At(78, 404) == 0xFFFFFFu, row.selector);   // the selector's frame
            EXPECT_EQ(!ended && end.At(230, 230) == 0xAA0000u, row.boxKept);
        }
}
