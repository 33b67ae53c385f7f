/*
 * Checks transistor recognition and node capacitances on small hand-made layouts. Most tests skip
 * the connection search: boxes are stored with node numbers already set, the table is sorted by
 * layer, and FindTransistors or ComputeCapacitances runs on it. The results are read from the
 * global device tables and from NodeTable, so a table-driven test restarts the program before each
 * row. One test runs ExtractCircuit instead, which cuts the diffusion and numbers the nodes
 * itself. The last tests give each per-unit capacitance its own prime, so that a mixed-up term
 * shows in a node's total.
 */
#include <gtest/gtest-spi.h>

#include "extraction/extraction_fixture.h"

using namespace orb;
using orb_test::Rect;

namespace {

// Boxes with their node numbers given directly, as the flood would leave them.
struct TaggedBox {
    Rect r;
    // The node number the box carries into the box table, set through currentTag.
    int16_t tag;
};

// Adds numbered nodes and pre-tagged boxes to the shared fixture, so that device search and
// capacitance sums can be tested without the flood.
class DevicesTest : public orb_test::ExtractionFixture {
protected:
    // The table-driven tests also call this directly before each case, which drops the boxes and
    // devices of the case before. The nodes must exist because the capacitance tests write and
    // read NodeTable entries by number; those cases use nodes up to 7.
    void SetUp() override {
        ExtractionFixture::SetUp();
        int16_t err = 0;
        while (nodeCount < 20) AddNode("?", err);
    }
    static void AddTagged(std::initializer_list<TaggedBox> boxes) {
        for (const TaggedBox& b : boxes) {
            // AddBox takes no node argument, so the number has to be in currentTag before the box
            // is added.
            currentTag = b.tag;
            Add({b.r});
        }
        // The sort restores the per-layer ranges after the new boxes were appended; it must come
        // last, just before the code under test reads the table.
        SortBoxesByLayer();
    }
};

// Source and drain are compared by position, not as a pair that may be swapped. Expected devices
// therefore list the lower node first: diffusion on nodes 7 and 5 is written as sd1 5, sd2 7.
bool SameDevice(const Transistor& t, const Transistor& u) {
    return t.w == u.w && t.l == u.l && t.gate == u.gate && t.sd1 == u.sd1 && t.sd2 == u.sd2 &&
           t.layer == u.layer;
}

}  // namespace

// Each row lists tagged boxes and the n and p devices they must give. An empty list is a real
// expectation: no device of that type may be found.
TEST_F(DevicesTest, TransistorCases) {
    struct Case {
        const char* what;
        std::vector<TaggedBox> boxes;
        std::vector<Transistor> nmos, pmos;
    };
    // Expected devices read w, l, gate, sd1, sd2, layer. In the first row the gate spans x 4 to 6
    // and y 0 to 10 with diffusion left and right, so l is 2 and w is 10. The split gate adds 6 +
    // 4 = 10. In the 16-bit row two pieces of 20000 would make 40000, which is held at 32767.
    const Case cases[] = {
        {"a vertical gate between nodes 7 and 5",
         {{{4, 0, 6, 10, kGaten}, 3}, {{0, 0, 4, 10, kDiffn}, 7}, {{6, 0, 10, 10, kDiffn}, 5}},
         {{10, 2, 3, 5, 7, kDiffn}},
         {}},
        {"current across the long side: l 2 along the current, w 10",
         {{{0, 0, 10, 2, kGatep}, 3}, {{0, 2, 10, 6, kDiffp}, 5}, {{0, -4, 10, 0, kDiffp}, 6}},
         {},
         {{10, 2, 3, 5, 6, kDiffp}}},
        // L is taken along the current, between the two diffusion sides: a long-channel
        // gate longer than it is wide keeps its length.
        {"a long channel, 4 long between diffusion below and above, 3 wide",
         {{{0, 0, 3, 4, kGaten}, 3}, {{0, -4, 3, 0, kDiffn}, 5}, {{0, 4, 3, 8, kDiffn}, 7}},
         {{3, 4, 3, 5, 7, kDiffn}},
         {}},
        {"a long channel, 6 long between diffusion left and right, 2 wide",
         {{{0, 0, 6, 2, kGatep}, 3}, {{-4, 0, 0, 2, kDiffp}, 7}, {{6, 0, 10, 2, kDiffp}, 5}},
         {},
         {{2, 6, 3, 5, 7, kDiffp}}},
        {"sides that are not opposite: the shorter side is the length",
         {{{0, 0, 3, 4, kGaten}, 3}, {{-4, 0, 0, 4, kDiffn}, 5}, {{0, 4, 3, 8, kDiffn}, 7}},
         {{4, 3, 3, 5, 7, kDiffn}},
         {}},
        {"diffusion drawn over the gate tells no side",
         {{{0, 0, 3, 4, kGaten}, 3}, {{0, -4, 3, 2, kDiffn}, 5}, {{0, 2, 3, 8, kDiffn}, 7}},
         {{4, 3, 3, 5, 7, kDiffn}},
         {}},
        {"split gate pieces of one device add their widths",
         {{{4, 0, 6, 6, kGaten}, 3},
          {{4, 20, 6, 24, kGaten}, 3},
          {{0, 0, 4, 6, kDiffn}, 5},
          {{6, 0, 10, 6, kDiffn}, 7},
          {{0, 20, 4, 24, kDiffn}, 5},
          {{6, 20, 10, 24, kDiffn}, 7}},
         {{10, 2, 3, 5, 7, kDiffn}},
         {}},
        {"parallel widths past the 16-bit range stop at its top instead of wrapping",
         {{{4, -16000, 6, 4000, kGaten}, 3},
          {{4, 10000, 6, 30000, kGaten}, 3},
          {{0, -16000, 4, 30000, kDiffn}, 5},
          {{6, -16000, 10, 30000, kDiffn}, 7}},
         {{32767, 2, 3, 5, 7, kDiffn}},
         {}},
        {"source and drain shorted: no device",
         {{{4, 0, 6, 10, kGaten}, 3}, {{0, 0, 4, 10, kDiffn}, 5}, {{6, 0, 10, 10, kDiffn}, 5}},
         {},
         {}},
        {"a gate at the end of a strip: no device",
         {{{4, 0, 6, 10, kGaten}, 3}, {{0, 0, 4, 10, kDiffn}, 5}},
         {},
         {}},
        {"the first two nodes in table order decide",
         {{{4, 0, 6, 10, kGaten}, 3},
          {{0, 0, 4, 10, kDiffn}, 9},
          {{6, 0, 10, 5, kDiffn}, 9},
          {{6, 5, 10, 10, kDiffn}, 4},
          {{6, 10, 10, 12, kDiffn}, 8}},
         {{10, 2, 3, 4, 9, kDiffn}},
         {}},
        {"p diffusion does not make an n device",
         {{{4, 0, 6, 10, kGaten}, 3}, {{0, 0, 4, 10, kDiffp}, 5}, {{6, 0, 10, 10, kDiffp}, 7}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const TaggedBox& b : c.boxes) AddTagged({b});
        FindTransistors();
        // The counts are asserted first, so the comparisons below only read slots that were
        // filled.
        ASSERT_EQ(nmosCount, static_cast<int16_t>(c.nmos.size()));
        ASSERT_EQ(pmosCount, static_cast<int16_t>(c.pmos.size()));
        for (size_t i = 0; i < c.nmos.size(); ++i)
            EXPECT_TRUE(SameDevice(nmosTable[i + 1], c.nmos[i])) << i;
        // The device tables count from 1 and the expected vectors from 0, hence the shift by one.
        for (size_t i = 0; i < c.pmos.size(); ++i)
            EXPECT_TRUE(SameDevice(pmosTable[i + 1], c.pmos[i])) << i;
        EXPECT_EQ(nmosTable[nmosCount + 1].gate, -1);  // cleared beyond the count
    }
}

// 258 devices of a type, past the old table of 256, are all found; with no memory
// for more than 256 message 8 comes once and the search reports the failure (the
// extraction stops there instead of dropping devices).
TEST_F(DevicesTest, TransistorTableGrowsUntilMemoryEnds) {
    // The pitch of 12 leaves a gap of 2 between structures 10 wide, so no gate touches its
    // neighbour's diffusion.
    for (int16_t i = 0; i < 258; ++i) {
        const int16_t x = static_cast<int16_t>(12 * i);
        // Gates with the same three nodes would be added up as one device, so the gate and side
        // numbers together must differ for each i. For i = 257 they are gate 59 and side 104; i =
        // 57 has gate 59 too, but side 102.
        const int16_t gate = static_cast<int16_t>(2 + i % 100),
                      side = static_cast<int16_t>(102 + i / 100);
        AddTagged(
            {{{static_cast<int16_t>(x + 4), 0, static_cast<int16_t>(x + 6), 10, kGaten}, gate},
             {{x, 0, static_cast<int16_t>(x + 4), 10, kDiffn}, side},
             {{static_cast<int16_t>(x + 6), 0, static_cast<int16_t>(x + 10), 10, kDiffn}, 110}});
    }
    EXPECT_TRUE(FindTransistors());
    EXPECT_EQ(nmosCount, 258);
    // Node 110 is above every side number (102 to 104), so it is sd2 in whichever device lands in
    // the last slot.
    EXPECT_EQ(nmosTable[258].sd2, 110);
    ExpectMessages(1);
    // The boxes are unchanged, so the second search meets the same 258 devices and runs out of
    // room at the 257th.
    tableLimits.transistors = 256;
    EXPECT_FALSE(FindTransistors());
    EXPECT_EQ(Messages(), (std::vector<int>{8}));
    // messageText is filled by Messages(), so it can only be checked after that call.
    EXPECT_NE(messageText.find("| no memory for transistors."), std::string::npos) << messageText;
    // The devices found before the limit stay in the table; the false result is what marks them as
    // incomplete.
    EXPECT_EQ(nmosCount, 256);
}

// Sets one per-unit value per row and checks one node. The expected figures hold no share of other
// terms, so the other per-unit values have to be zero: the first poly box covers 28 square lambda,
// yet only the 20 over the gate count.
TEST_F(DevicesTest, CapacitanceCases) {
    struct Case {
        const char* what;
        std::vector<TaggedBox> boxes;
        // Points at the global per-unit value the row exercises; it is set for the row and put
        // back to zero afterwards.
        double* value;
        double perUnit;
        int16_t node;
        double expected;  // farads on `node`
    };
    // Overlap rows count only the common area: poly 10 x 4 under metal from x 2 to 5 and from 6 to
    // 8 gives 12 + 8. The edge row adds up box by box, (10 + 4) + (3 + 4) = 21, although the two
    // boxes touch.
    const Case cases[] = {
        {"gate oxide: poly over a 2 x 10 gate at 1700 aF/um2",
         {{{4, -2, 6, 12, kPoly}, 3}, {{4, 0, 6, 10, kGaten}, 3}},
         &capGate,
         1.7e-15,
         3,
         3.4e-14},
        {"gate oxide is charged to the poly, not to the gate box's other layer",
         {{{4, -2, 6, 12, kPoly}, 3}, {{4, 0, 6, 10, kGatep}, 4}},
         &capGate,
         1.7e-15,
         4,
         0},
        {"a 200 x 200 metal box counts its full area",
         {{{0, 0, 200, 200, kMetal}, 5}},
         &capMetal,
         1e-18,
         5,
         40000e-18},
        {"poly under metal of another node couples",
         {{{0, 0, 10, 4, kPoly}, 3}, {{2, 0, 5, 10, kMetal}, 5}, {{6, 0, 8, 10, kMetal}, 6}},
         &capPolyMetal,
         1e-18,
         3,
         (12 + 8) * 1e-18},
        {"poly under metal of its own node does not",
         {{{0, 0, 10, 4, kPoly}, 3}, {{2, 0, 5, 10, kMetal}, 3}},
         &capPolyMetal,
         1e-18,
         3,
         0},
        {"metal over metal2 charges the metal only",
         {{{0, 0, 10, 10, kMetal}, 3}, {{0, 0, 10, 10, kMetal2}, 5}},
         &capMetalMetal2,
         1e-18,
         5,
         0},
        {"poly under metal2",
         {{{0, 0, 10, 10, kPoly}, 3}, {{5, 5, 20, 20, kMetal2}, 5}},
         &capPolyMetal2,
         1e-18,
         3,
         25e-18},
        {"a diffn edge is width plus height",
         {{{0, 0, 10, 4, kDiffn}, 7}, {{10, 0, 13, 4, kDiffn}, 7}},
         &capDiffnEdge,
         1e-18,
         7,
         (14 + 7) * 1e-18},
        {"diffp area", {{{0, 0, 10, 4, kDiffp}, 7}}, &capDiffp, 1e-18, 7, 40e-18},
        {"metal2 area", {{{0, 0, 3, 3, kMetal2}, 7}}, &capMetal2, 1e-18, 7, 9e-18},
        {"contacts, vias, wells and passivation add nothing",
         {{{0, 0, 10, 10, kCont}, 7},
          {{0, 0, 10, 10, kVia}, 7},
          {{0, 0, 10, 10, kNwell}, 7},
          {{0, 0, 10, 10, kPassiv}, 7}},
         &capMetal,
         1,
         7,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (const TaggedBox& b : c.boxes) AddTagged({b});
        *c.value = c.perUnit;
        NodeTable[c.node]->capacitance = 99;  // recomputed, not accumulated
        ComputeCapacitances();
        // The tolerance is absolute and far below the smallest nonzero expectation, 9e-18, so a
        // missing or extra square lambda still fails.
        EXPECT_NEAR(NodeTable[c.node]->capacitance, c.expected, 1e-24);
        *c.value = 0;
    }
}

// The whole chain on a crossed diffusion: the channel is no junction area.
TEST_F(DevicesTest, ExtractedInverterHalfLoadsItsNodes) {
    Add({{0, 0, 10, 4, kDiffn}, {4, -2, 6, 6, kPoly}});
    // The per-unit values must be in place before the extraction, which computes the capacitances
    // as part of its run.
    capDiffn = 1e-18;
    capGate = 1e-16;
    // Cleared first, so that the assertion below can only be met by this run.
    extractionValid = false;
    ExtractCircuit();
    ASSERT_TRUE(extractionValid);
    const int16_t left = TagOf({0, 0, 4, 4, kDiffn}), poly = TagOf({4, -2, 6, 6, kPoly});
    // The left piece is 4 x 4 = 16; the uncut strip would have counted 40. The poly covers a
    // channel of 2 x 4 = 8, which at 1e-16 gives 8e-16.
    EXPECT_DOUBLE_EQ(NodeTable[left]->capacitance, 16e-18);
    EXPECT_DOUBLE_EQ(NodeTable[poly]->capacitance, 8e-16);
    ASSERT_EQ(nmosCount, 1);
    EXPECT_EQ(nmosTable[1].w, 4);
    EXPECT_EQ(nmosTable[1].l, 2);
}

namespace {

// Every per-unit capacitance a distinct prime (the unit does not matter to the sums),
// so a term that reads another term's value, or charges another layer's boxes,
// changes the total of some node.
void SetPrimeCapacitances() {
    // Small whole numbers keep the sums exact in a double, which lets ExpectLoads compare with
    // plain equality. There are eleven values for twelve terms, because both gate types use
    // capGate.
    capGate = 2, capPoly = 3, capMetal = 5, capMetal2 = 7;
    capPolyMetal = 11, capPolyMetal2 = 13, capMetalMetal2 = 17;
    capDiffn = 19, capDiffp = 23, capDiffnEdge = 29, capDiffpEdge = 31;
}

// units x per-unit value, worked out by hand from the boxes: areas in square lambda,
// edges as width plus height.
struct Share {
    int units;
    // A pointer, not a copy: the rows are built before the primes are set, and the value is read
    // only when Load runs.
    const double* perUnit;
};
struct NodeLoad {
    int16_t node;
    std::vector<Share> shares;  // nodes not listed carry nothing
};
struct TermRow {
    const char* what;
    std::vector<TaggedBox> boxes;
    std::vector<NodeLoad> loads;
};

// One row per term of the capacitance table, in its order; every row also carries the
// area terms of its boxes.
std::vector<TermRow> TermRows() {
    // In row 3 the metal on node 3 crosses the poly of node 3, so its 2 x 4 overlap adds nothing
    // and only the 12 under node 5 couples. Node 3 then carries 40 x 3 + 12 x 11 + 20 x 5 = 352.
    // In row 8 the edges are (9 + 2) + (1 + 2) = 14, where one merged box would give 12.
    return {
        {"1 poly over gaten, counted on the poly's own node",
         {{{0, -3, 2, 13, kPoly}, 3}, {{0, 0, 2, 10, kGaten}, 3}},
         {{3, {{32, &capPoly}, {20, &capGate}}}}},
        {"2 poly over gatep, counted on the poly's own node",
         {{{0, -3, 3, 12, kPoly}, 3}, {{0, 0, 3, 9, kGatep}, 3}},
         {{3, {{45, &capPoly}, {27, &capGate}}}}},
        {"3 poly under metal of another node, charged to the poly",
         {{{0, 0, 10, 4, kPoly}, 3}, {{2, -3, 5, 7, kMetal}, 5}, {{6, -3, 8, 7, kMetal}, 3}},
         {{3, {{40, &capPoly}, {12, &capPolyMetal}, {20, &capMetal}}}, {5, {{30, &capMetal}}}}},
        {"4 metal under metal2 of another node, charged to the metal",
         {{{0, 0, 10, 4, kMetal}, 3}, {{2, -3, 5, 7, kMetal2}, 5}, {{6, -3, 8, 7, kMetal2}, 3}},
         {{3, {{40, &capMetal}, {12, &capMetalMetal2}, {20, &capMetal2}}},
          {5, {{30, &capMetal2}}}}},
        {"5 poly under metal2 of another node, charged to the poly",
         {{{0, 0, 10, 4, kPoly}, 3}, {{2, -3, 5, 7, kMetal2}, 5}, {{6, -3, 8, 7, kMetal2}, 3}},
         {{3, {{40, &capPoly}, {12, &capPolyMetal2}, {20, &capMetal2}}}, {5, {{30, &capMetal2}}}}},
        {"6 poly area", {{{0, 0, 7, 3, kPoly}, 3}}, {{3, {{21, &capPoly}}}}},
        {"7 diffn area", {{{0, 0, 5, 3, kDiffn}, 3}}, {{3, {{15, &capDiffn}, {8, &capDiffnEdge}}}}},
        {"8 diffn edge, per box",
         {{{0, 0, 9, 2, kDiffn}, 4}, {{9, 0, 10, 2, kDiffn}, 4}},
         {{4, {{20, &capDiffn}, {14, &capDiffnEdge}}}}},
        {"9 diffp area", {{{0, 0, 5, 3, kDiffp}, 3}}, {{3, {{15, &capDiffp}, {8, &capDiffpEdge}}}}},
        {"10 diffp edge, per box",
         {{{0, 0, 9, 2, kDiffp}, 4}, {{9, 0, 10, 2, kDiffp}, 4}},
         {{4, {{20, &capDiffp}, {14, &capDiffpEdge}}}}},
        {"11 metal area", {{{0, 0, 6, 7, kMetal}, 3}}, {{3, {{42, &capMetal}}}}},
        {"12 metal2 area", {{{0, 0, 4, 11, kMetal2}, 3}}, {{3, {{44, &capMetal2}}}}},
        {"no term: contacts, vias, wells, passivation, layer 12, bare gates, diffusion under "
         "metal",
         {{{0, 0, 10, 10, kCont}, 3},
          {{0, 0, 10, 10, kVia}, 3},
          {{0, 0, 10, 10, kNwell}, 3},
          {{0, 0, 10, 10, kPassiv}, 3},
          {{0, 0, 10, 10, kUnknownLayer}, 3},
          {{0, 0, 10, 10, kGaten}, 3},
          {{0, 0, 10, 10, kGatep}, 3},
          {{20, 0, 23, 2, kDiffn}, 4},
          {{20, 0, 23, 2, kMetal}, 5}},
         {{4, {{6, &capDiffn}, {5, &capDiffnEdge}}}, {5, {{6, &capMetal}}}}},
    };
}

double Load(const NodeLoad& load) {
    double c = 0;
    for (const Share& s : load.shares) c += s.units * *s.perUnit;
    return c;
}

}  // namespace

class CapacitanceTermsTest : public DevicesTest {
protected:
    // The row's boxes under the prime values: every node carries exactly its listed load.
    void ExpectLoads(const TermRow& row) {
        SCOPED_TRACE(row.what);
        SetUp();
        // Set after SetUp, so that the restart cannot undo the values.
        SetPrimeCapacitances();
        for (const TaggedBox& b : row.boxes) AddTagged({b});
        ComputeCapacitances();
        // Walks all nodes, not just the listed ones, so a charge that lands on the wrong node is
        // caught there as well.
        for (int32_t n = 1; n <= nodeCount; ++n) {
            double want = 0;
            for (const NodeLoad& load : row.loads)
                if (load.node == n) want = Load(load);
            EXPECT_EQ(NodeTable[n]->capacitance, want) << "node " << n;
        }
    }
};

TEST_F(CapacitanceTermsTest, EachTermChargesItsLayersWithItsOwnValue) {
    for (const TermRow& row : TermRows()) ExpectLoads(row);
}

// The primes tell two values apart: the diffn row with its area and edge values
// exchanged must fail.
TEST_F(CapacitanceTermsTest, TheRowCheckNoticesExchangedValues) {
    // Index 6 is the row titled 7, the diffn area with shares of 15 and 8 units.
    TermRow wrong = TermRows()[6];
    ASSERT_EQ(wrong.loads[0].shares.size(), 2u);
    std::swap(wrong.loads[0].shares[0].perUnit, wrong.loads[0].shares[1].perUnit);
    // The exchange turns 15 x 19 + 8 x 29 = 517 into 15 x 29 + 8 x 19 = 587 for node 3. The macro
    // wants exactly one non-fatal failure containing this text, so the other nodes must still
    // match.
    EXPECT_NONFATAL_FAILURE(ExpectLoads(wrong), "node 3");
}
