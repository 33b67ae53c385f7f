// The real program driven headless by event scripts.
#include <gtest/gtest.h>

#include "support/orb_run.h"

using namespace orb_test;

TEST(HeadlessRun, EscEndsCleanlyWithTheDesktopInTheSnapshot) {
    RunResult r = RunOrb("key Esc\n");
    ASSERT_EQ(r.status, 0) << r.err;
    Picture p;
    ASSERT_TRUE(ReadPng(r.snapshot, p));
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    // The top bar is pale blue, the line under it black, and the desktop between the
    // main screen's panels is the grey dither: white exactly where x + y is odd.
    for (int x = 0; x < 350; ++x) EXPECT_EQ(p.At(x, 478), 0xAAAAFFu) << x;
    for (int x = 0; x < 530; ++x) EXPECT_EQ(p.At(x, 453), 0x000000u) << x;
    for (int x = 529; x < 640; ++x)
        EXPECT_EQ(p.At(x, 200), (x + 200) % 2 ? 0xFFFFFFu : 0x000000u) << x;
}

TEST(HeadlessRun, ASnapAfterAWaitShowsTheFinishedSimulation) {
    // Simulate, then a pause: the snapshot shows the simulator screen as the run left
    // it, the same picture as a second later; and the Esc after the pause leaves the
    // finished screen instead of stopping the run part-way.
    // Simulate writes the deck beside the layout: a copy in the run's own folder.
    const std::string dir = MakeTempDir("simwait");
    WriteFile(dir + "/inverter.ORB",
              ReadFile(std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB"));
    const std::string inverter = "inverter.ORB";
    RunResult r = RunOrb(
        "wait 7000\nsnap before.png\nkey S\nwait 5000\nsnap sim.png\nwait 1000\n"
        "snap later.png\nkey Esc\nwait 500\nsnap back.png\nquit\n",
        {inverter}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture before, sim, later, back;
    ASSERT_TRUE(ReadPng(r.dir + "/before.png", before));
    ASSERT_TRUE(ReadPng(r.dir + "/sim.png", sim));
    ASSERT_TRUE(ReadPng(r.dir + "/later.png", later));
    ASSERT_TRUE(ReadPng(r.dir + "/back.png", back));
    auto differing = [](const Picture& a, const Picture& b) {
        int n = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            n += a.pixels[i] != b.pixels[i];
        return n;
    };
    EXPECT_EQ(differing(sim, later), 0) << "the snapshot was taken during the run";
    EXPECT_GT(differing(sim, before), 640 * 480 / 4);
    // Back in the editor: only the Simulate button's highlight and the cursor differ.
    EXPECT_LT(differing(back, before), 640 * 480 / 50) << "Esc did not leave the simulator";
    // Typed ahead with no pause, Esc reaches the extraction and stops it: no simulator.
    RunResult typed =
        RunOrb("wait 7000\nkey S\nkey Esc\nwait 5000\nsnap typed.png\nquit\n", {inverter}, dir);
    ASSERT_EQ(typed.status, 0) << typed.err;
    Picture stopped;
    ASSERT_TRUE(ReadPng(typed.dir + "/typed.png", stopped));
    EXPECT_LT(differing(stopped, before), 640 * 480 / 50);
}

TEST(HeadlessRun, MalformedScriptStopsBeforeAnythingRuns) {
    RunResult r = RunOrb("key Esc\nsnap early.png\npress thumb\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(r.dir + "/early.png").empty());
    EXPECT_TRUE(ReadFile(r.dir + "/snapshot.png").empty());
}

TEST(HeadlessRun, QuitLineAndSnapLinesWriteTheirPictures) {
    RunResult r = RunOrb("snap first.png\nquit\nkey q\n");
    EXPECT_EQ(r.status, 0);
    Picture p;
    EXPECT_TRUE(ReadPng(r.dir + "/first.png", p));
    EXPECT_TRUE(ReadPng(r.snapshot, p));
}

TEST(HeadlessRun, UnknownDashArgumentsAreIgnoredWithAWarning) {
    RunResult r = RunOrb("", {"-x", "--no-such-option=3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "orb: unknown option -x ignored (orb --help lists them)\n"
              "orb: unknown option --no-such-option=3 ignored (orb --help lists them)\n");
}

TEST(HeadlessRun, TheScreenSaverLeavesTheEditorAsItWas) {
    // Ten idle minutes start the saver over the inverter; a snap during it shows the
    // web, and whatever ends it (a key, a click without a move) is not passed on:
    // the editor looks exactly as before, and no point action ran.
    const std::string inverter = std::string(ORB_SOURCE_DIR) + "/examples/inverter.ORB";
    auto differing = [](const Picture& a, const Picture& b) {
        int n = 0;
        for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
            n += a.pixels[i] != b.pixels[i];
        return n;
    };
    for (const char* end :
         {"key x\n", "press left\nrelease left\n", "press right\nrelease right\n"}) {
        RunResult r = RunOrb(
            std::string("wait 7000\nwait 100\nmove 300 200\nwait 100\nwait "
                        "100\nsnap before.png\nwait 600000\nwait 20000\nwait 20000\nwait 20000\n") +
                "snap during.png\n" + end + "snap after.png\n",
            {inverter});
        ASSERT_EQ(r.status, 0) << r.err;
        Picture before, during, after;
        ASSERT_TRUE(ReadPng(r.dir + "/before.png", before));
        ASSERT_TRUE(ReadPng(r.dir + "/during.png", during));
        ASSERT_TRUE(ReadPng(r.dir + "/after.png", after));
        EXPECT_GT(differing(before, during), 20) << end;  // the spider and its thread
        EXPECT_EQ(differing(before, after), 0) << end;
        EXPECT_EQ(r.err, "") << end;
    }
}
