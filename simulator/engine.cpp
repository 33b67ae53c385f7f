// The simulator's numerical core: MOS currents, node currents over precomputed index
// ranges, the initial state, the stimulus waveforms, the transient loop with its step
// divider and roll-back, the integration of a step and the DC solution.
#include "simulator/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "extraction/extraction.h"
#include "rules/technology.h"

namespace orb {

int32_t inNode = 0, outNode = 0;
bool showCurrents = false;
bool transferMode = false;
SimulatorState simState;
TracePoint traceTable[kMaxTracePoints];
int16_t traceCount = 0;
SimulatorHooks simHooks;
std::vector<Crossing> watchedCrossings;

namespace {

// Sub-steps are capped so that a degenerate limit (a node of almost no capacitance)
// slows a run down instead of hanging it.
constexpr int32_t kMaxSubSteps = 1 << 16;
// A step count beyond this is refused as an empty run rather than wrapped.
constexpr double kMaxStepCount = 2e9;

// Nodes the engine may touch: extraction never counts past the node table, but the
// engine is also handed tables built by tests and by the compiler.
int32_t LastNode() {
    int32_t last = std::min<int32_t>(nodeCount, static_cast<int32_t>(NodeTable.size()) - 1);
    while (last > 1 && NodeTable[last] == nullptr) --last;
    return last;
}

// A count handed in from outside is clamped to the rows its table holds.
int32_t TransistorCount(const Transistor* table, int32_t count) {
    const TransistorTable* owner = table == nmosTable.rows.data()   ? &nmosTable
                                   : table == pmosTable.rows.data() ? &pmosTable
                                                                    : nullptr;
    const int64_t rows = owner ? static_cast<int64_t>(owner->rows.size()) - 1 : count;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, rows)));
}

bool ValidNode(int32_t n) {
    return n >= 0 && n <= LastNode() && NodeTable[n] != nullptr;
}

// Node numbers 0 .. last, as unsigned so that one comparison also refuses negatives.
// AddNode allocates the records in order, so every number up to the count has one.
bool ValidChannel(const Transistor& t, unsigned last) {
    return t.l > 0 && static_cast<unsigned>(t.gate) <= last &&
           static_cast<unsigned>(t.sd1) <= last && static_cast<unsigned>(t.sd2) <= last;
}

double V(int32_t n) {
    return NodeTable[n]->voltage;
}

int32_t Nint(double x) {
    if (!(x > -kMaxStepCount)) return static_cast<int32_t>(-kMaxStepCount);
    if (!(x < kMaxStepCount)) return static_cast<int32_t>(kMaxStepCount);
    return static_cast<int32_t>(std::lround(x));
}

int16_t ScreenX(double x) {
    return static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, std::round(x))));
}

// The channels of each node 0..last of one table as PrepareTransistorRanges found
// them: the first and last index of the entries with a terminal on n (first > last
// when none), and the entries themselves, ascending, at index[start[n] ..
// start[n + 1]). RangeCurrent walks a node's list instead of its range while the range
// stored in the node is still that one, so a node whose channels lie far apart in the
// table costs its channels, not every entry between them.
struct ChannelLists {
    const Transistor* table = nullptr;
    int32_t count = -1;
    struct Node {
        int32_t first, last, start;  // start: where its entries begin in index
    };
    std::vector<Node> nodes;     // [0 .. last + 1]; the last one only ends the list before
    std::vector<int32_t> index;  // table entries, node after node
};
ChannelLists channelLists[2];  // [0] n-channel, [1] p-channel

void FindChannels(ChannelLists& c, const Transistor* table, int32_t count, int32_t last) {
    c.table = table;
    c.count = count;
    c.nodes.assign(static_cast<size_t>(last) + 2, {count + 1, count, 0});
    auto terminals = [&](int32_t i, auto on) {
        const int32_t a = table[i].sd1, b = table[i].sd2;
        if (a >= 0 && a <= last) on(a);
        if (b != a && b >= 0 && b <= last) on(b);
    };
    for (int32_t i = 1; i <= count; ++i)
        terminals(i, [&](int32_t n) {
            if (c.nodes[n].first > count) c.nodes[n].first = i;
            c.nodes[n].last = i;
            ++c.nodes[n + 1].start;
        });
    for (size_t n = 1; n < c.nodes.size(); ++n) c.nodes[n].start += c.nodes[n - 1].start;
    c.index.resize(static_cast<size_t>(c.nodes.back().start));
    std::vector<int32_t> fill(c.nodes.size());
    for (size_t n = 0; n < c.nodes.size(); ++n) fill[n] = c.nodes[n].start;
    for (int32_t i = 1; i <= count; ++i) terminals(i, [&](int32_t n) { c.index[fill[n]++] = i; });
}

// A stored range bound, brought into 0 .. count + 1 whatever was stored (the bounds
// are whole numbers, so adding a half and cutting is nint).
int32_t RangeBound(double v, int32_t count) {
    if (!(v >= 0)) return 0;
    if (v > count + 1) return count + 1;
    return static_cast<int32_t>(v + 0.5);
}

template <double (*Current)(int32_t, int32_t, int32_t, int16_t, int16_t)>
double RangeCurrent(const Transistor* table, int32_t c, unsigned lastNode, int32_t n, double first,
                    double last) {
    const int32_t lo = std::max<int32_t>(1, RangeBound(first, c));
    const int32_t hi = std::min<int32_t>(c, RangeBound(last, c));
    double sum = 0;
    auto add = [&](int32_t i) {
        const Transistor& t = table[i];
        if (t.sd2 != n && t.sd1 != n) return;
        if (!ValidChannel(t, lastNode)) return;
        sum += Current(n, t.sd2 == n ? t.sd1 : t.sd2, t.gate, t.w, t.l);
    };
    const ChannelLists& lists = channelLists[table == nmosTable.rows.data() ? 0 : 1];
    const ChannelLists::Node* at = lists.table == table && lists.count == c && n >= 0 &&
                                           static_cast<size_t>(n) + 1 < lists.nodes.size()
                                       ? &lists.nodes[n]
                                       : nullptr;
    if (at && first == at->first && last == at->last) {
        for (int32_t p = at->start; p < at[1].start; ++p) add(lists.index[p]);
    } else {
        for (int32_t i = lo; i <= hi; ++i) add(i);
    }
    return sum;
}

// What NodeCurrent checks a node against, worked out once for many nodes.
struct CurrentBounds {
    int32_t nmos, pmos;  // the counts, clamped to the rows the tables hold
    unsigned lastNode;
};
CurrentBounds PresentBounds() {
    return {TransistorCount(nmosTable, nmosCount), TransistorCount(pmosTable, pmosCount),
            static_cast<unsigned>(LastNode())};
}
// NodeCurrent of a node known to exist.
double ChannelCurrent(int32_t n, const CurrentBounds& b) {
    const Node& node = *NodeTable[n];
    return RangeCurrent<NmosCurrent>(nmosTable, b.nmos, b.lastNode, n, node.stimulus[1],
                                     node.stimulus[2]) +
           RangeCurrent<PmosCurrent>(pmosTable, b.pmos, b.lastNode, n, node.stimulus[3],
                                     node.stimulus[4]);
}

// On-conductance of the channels with one terminal on each node 0..last, siemens,
// in one walk over the tables.
std::vector<double> NodeConductances(int32_t last) {
    std::vector<double> g(static_cast<size_t>(last) + 1, 0.0);
    auto add = [&](const Transistor* table, int32_t count, double kp, double vt) {
        const double overdrive = std::max(0.0, supplyHigh - std::fabs(vt));
        const int32_t c = TransistorCount(table, count);
        for (int32_t i = 1; i <= c; ++i) {
            const Transistor& t = table[i];
            if (t.sd1 == t.sd2 || !ValidChannel(t, static_cast<unsigned>(last))) continue;
            const double on = std::fabs(kp) * t.w / t.l * overdrive;
            g[t.sd1] += on;
            g[t.sd2] += on;
        }
    };
    add(nmosTable, nmosCount, kpN, vtoN);
    add(pmosTable, pmosCount, kpP, vtoP);
    return g;
}

// ---- The integration of one set step ----------------------------------------------------
// The internal nodes follow dV/dt = -I(V, t) / C with the inputs on their waveforms.
// One evaluation integrates the set step with the embedded Runge-Kutta pair of
// Bogacki and Shampine (third order, with a second-order estimate of the error):
// sub-steps are chosen so that no node's estimated local error passes
// kLocalTolerance, and never longer than the stability sub-step. Quiet stretches take
// one sub-step per set step; a fast edge takes as many as its accuracy needs.

// Scratch of the integrator, by node number.
std::vector<double> yStart, yNow, yStage, k1, k2, k3, k4;
// The rates at the end of the last evaluation and the voltages they were taken at,
// reused when the next evaluation starts from exactly that state (first same as last).
std::vector<double> cachedRates, cachedVoltages;
double cachedTime = 0;
bool cacheValid = false;

constexpr double kMinSubStep = 1e-17;  // seconds: below this a sub-step is taken as it is

bool Driven(const Node& node) {
    return node.kind == kKindPulse || node.kind == kKindClock;
}

// rate[n] := dV/dt of every internal node with the internal nodes at y and the
// inputs where their waveforms take them from their voltages at the step's start t0
// (the waveform's own value there in a run); the node voltages are left at that state.
void Rates(int32_t last, double t0, double t, const std::vector<double>& y,
           std::vector<double>& rate) {
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        if (Driven(node))
            node.voltage = yStart[n] + WaveformVoltage(n, t) - WaveformVoltage(n, t0);
        else if (node.kind == kKindPlain)
            node.voltage = y[n];
    }
    const CurrentBounds bounds = PresentBounds();
    for (int32_t n = 2; n <= last; ++n) {
        const Node& node = *NodeTable[n];
        rate[n] = node.kind == kKindPlain ? -ChannelCurrent(n, bounds) / node.capacitance : 0;
    }
}

void Resize(int32_t last) {
    const size_t size = static_cast<size_t>(last) + 1;
    for (std::vector<double>* v : {&yStart, &yNow, &yStage, &k1, &k2, &k3, &k4})
        if (v->size() < size) v->resize(size);
}

// deltaV of every internal node over the set step from the present voltages; the
// voltages are left as they were.
void IntegratedDeltas(int32_t last) {
    SimulatorState& s = simState;
    Resize(last);
    const double t0 = s.simTime, tEnd = s.simTime + timeStep;
    bool reuse = cacheValid && cachedTime == t0 && cachedVoltages.size() > size_t(last);
    for (int32_t n = 2; n <= last; ++n) {
        const Node& node = *NodeTable[n];
        yStart[n] = yNow[n] = node.voltage;
        reuse = reuse && cachedVoltages[n] == node.voltage;
    }
    if (reuse)
        std::copy(cachedRates.begin(), cachedRates.begin() + last + 1, k1.begin());
    else
        Rates(last, t0, t0, yNow, k1);
    double cap = s.subStep;
    double h = s.adaptiveStep > 0 ? std::min(s.adaptiveStep, cap) : cap;
    double t = t0;
    int32_t taken = 0, tried = 0;
    // A set step of many stability sub-steps (a rule file's millisecond) would never
    // end: past kMaxSubSteps the error control alone bounds the sub-step, and past
    // four times that the step ends where it got to.
    while (t < tEnd && tried < 4 * kMaxSubSteps) {
        ++tried;
        if (taken == kMaxSubSteps) cap = tEnd - t;
        const double left = tEnd - t;
        const bool lastPiece = h >= left * (1 - 1e-9);
        const double step = lastPiece ? left : h;
        for (int32_t n = 2; n <= last; ++n) yStage[n] = yNow[n] + step / 2 * k1[n];
        Rates(last, t0, t + step / 2, yStage, k2);
        for (int32_t n = 2; n <= last; ++n) yStage[n] = yNow[n] + step * 3 / 4 * k2[n];
        Rates(last, t0, t + step * 3 / 4, yStage, k3);
        for (int32_t n = 2; n <= last; ++n)
            yStage[n] = yNow[n] + step * (2.0 / 9 * k1[n] + 1.0 / 3 * k2[n] + 4.0 / 9 * k3[n]);
        Rates(last, t0, lastPiece ? tEnd : t + step, yStage, k4);
        double error = 0;
        for (int32_t n = 2; n <= last; ++n)
            if (NodeTable[n]->kind == kKindPlain)
                error = std::max(error, std::fabs(step * (-5.0 / 72 * k1[n] + 1.0 / 12 * k2[n] +
                                                          1.0 / 9 * k3[n] - 1.0 / 8 * k4[n])));
        const double grow =
            error > 0 ? std::min(2.0, std::max(0.2, 0.9 * std::cbrt(kLocalTolerance / error)))
                      : 2.0;
        ++s.subStepsTaken;
        if (error <= kLocalTolerance || step <= kMinSubStep) {
            t = lastPiece ? tEnd : t + step;
            std::swap(yNow, yStage);
            std::swap(k1, k4);
            ++taken;
            // A last piece cut short says nothing about the sub-step that fits.
            if (!lastPiece || step >= h) h = std::min(cap, step * grow);
        } else {
            h = std::max(kMinSubStep, step * grow);
        }
    }
    s.adaptiveStep = h;
    cachedRates.assign(k1.begin(), k1.begin() + last + 1);
    cachedVoltages.assign(static_cast<size_t>(last) + 1, 0);
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        if (node.kind == kKindPlain) node.deltaV = yNow[n] - yStart[n];
        cachedVoltages[n] =
            Driven(node) ? WaveformVoltage(n, tEnd) : yNow[n];  // as the step leaves them
        node.voltage = yStart[n];
    }
    cachedTime = tEnd;
    cacheValid = true;
}

// One evaluation of every internal node; false when a node moved too far while the
// divider was above 1 (the caller rolls back).
bool EvaluateNodes(int32_t last, double& sum) {
    SimulatorState& s = simState;
    sum = 0;
    s.supplyCurrent = 0;
    ++s.evaluations;
    if (showCurrents) {
        // The currents shown are those of the state the step starts from.
        if (last >= 1) s.supplyCurrent = std::fabs(NodeCurrent(1));
        for (int32_t n = 2; n <= last; ++n) {
            const Node& node = *NodeTable[n];
            if (node.kind == kKindPlain && n == outNode)
                s.outCurrent = std::fabs(NodeCurrent(n));
            else if (node.kind == kKindVdd)
                s.supplyCurrent += std::fabs(NodeCurrent(n));
        }
    }
    IntegratedDeltas(last);
    for (int32_t n = 2; n <= last; ++n) {
        const Node& node = *NodeTable[n];
        if (node.kind != kKindPlain) continue;
        const double e = std::fabs(node.deltaV);
        if (e > kRejectThreshold && s.stepDivider != 1) return false;
        sum += e;
    }
    return true;
}

void RollBack(int32_t last) {
    SimulatorState& s = simState;
    s.stepIndex = s.checkpointStep;
    s.simTime = s.checkpointTime + timeStep;
    s.stepDivider = 1;
    for (int32_t n = 2; n <= last; ++n) NodeTable[n]->voltage = NodeTable[n]->checkpointVoltage;
    s.stepIndex += 1;
    ++s.rollbacks;
}

// Keeps the display points in step order: a point that a roll-back repeats replaces
// the ones recorded from its step on.
void RecordTracePoint(int32_t last) {
    const SimulatorState& s = simState;
    while (traceCount > 0 && traceTable[traceCount - 1].step >= s.stepIndex) --traceCount;
    if (traceCount >= kMaxTracePoints) return;
    TracePoint& p = traceTable[traceCount++];
    p.time = s.simTime + timeStep;
    p.step = s.stepIndex;
    p.voltage.resize(static_cast<size_t>(last) + 1);
    for (int32_t n = 0; n <= last; ++n) p.voltage[n] = V(n);
    p.supplyCurrent = s.supplyCurrent;
    p.outCurrent = s.outCurrent;
}

// Node n at the voltage between lo and hi where no current leaves it, the other
// nodes held. The channel currents out of a node never fall as its voltage rises, so
// the root is bracketed and found by regula falsi (Illinois), halving where that
// stalls. A node that no channel holds keeps its voltage.
void SettleNode(int32_t n, double lo, double hi) {
    Node& node = *NodeTable[n];
    const double start = node.voltage;
    const double i0 = NodeCurrent(n);
    if (i0 == 0) return;
    // The root is on the side of the present voltage its current points to.
    double a = lo, b = hi, fa = 0, fb = 0;
    if (i0 > 0) {
        b = start;
        fb = i0;
        node.voltage = a;
        fa = NodeCurrent(n);
    } else {
        a = start;
        fa = i0;
        node.voltage = b;
        fb = NodeCurrent(n);
    }
    if (!(fa <= 0 && fb >= 0)) {  // no root between the rails: the nearer end
        node.voltage = std::fabs(fa) < std::fabs(fb) ? a : b;
        return;
    }
    int side = 0;
    for (int i = 0; i < 200 && b - a > kDcVoltageTolerance; ++i) {
        double x = fb != fa ? b - fb * (b - a) / (fb - fa) : (a + b) / 2;
        if (!(x > a && x < b) || i % 8 == 7) x = (a + b) / 2;
        node.voltage = x;
        const double fx = NodeCurrent(n);
        if (fx == 0) return;
        if (fx < 0) {
            a = x;
            fa = fx;
            if (side == -1) fb /= 2;
            side = -1;
        } else {
            b = x;
            fb = fx;
            if (side == 1) fa /= 2;
            side = 1;
        }
    }
    node.voltage = fb != fa ? a - fa * (b - a) / (fb - fa) : (a + b) / 2;
    node.voltage = std::min(b, std::max(a, node.voltage));
}

bool KeyWaiting(bool& esc) {
    return simHooks.pollKey != nullptr && simHooks.pollKey(esc);
}

// The crossing watch: the last sample of every watched node and the last display
// point, which a roll-back returns the plotted nodes to.
struct Sample {
    double time;
    std::vector<double> voltage;  // by place in watchedNodes
};
Sample previousSample, lastDisplaySample;
int32_t seenRollbacks = 0;
std::vector<int32_t> watchedNodes;

void TakeSample(Sample& s, double time) {
    s.time = time;
    s.voltage.resize(watchedNodes.size());
    for (size_t i = 0; i < watchedNodes.size(); ++i)
        s.voltage[i] = NodeTable[watchedNodes[i]]->voltage;
}

}  // namespace

void StartCrossingWatch(const std::vector<int32_t>& nodes) {
    watchedNodes.clear();
    for (int32_t n : nodes)
        if (ValidNode(n) && n >= 2) watchedNodes.push_back(n);
    watchedCrossings.clear();
    seenRollbacks = simState.rollbacks;
    TakeSample(previousSample, simState.simTime);
    lastDisplaySample = previousSample;
}

void WatchCrossings() {
    const SimulatorState& s = simState;
    if (s.rollbacks != seenRollbacks) {
        // The stretch since the last accepted evaluation is simulated again from the
        // plotted nodes' last display point: what it crossed does not stand.
        seenRollbacks = s.rollbacks;
        const double restart = s.simTime;
        watchedCrossings.erase(std::remove_if(watchedCrossings.begin(), watchedCrossings.end(),
                                              [&](const Crossing& c) { return c.time > restart; }),
                               watchedCrossings.end());
        previousSample = lastDisplaySample;
        previousSample.time = restart;
    }
    for (size_t i = 0; i < watchedNodes.size(); ++i) {
        const int32_t n = watchedNodes[i];
        const double v0 = previousSample.voltage[i], v1 = NodeTable[n]->voltage;
        const bool rise = v0 <= midSupply && midSupply < v1;
        const bool fall = v1 <= midSupply && midSupply < v0;
        if (!rise && !fall) continue;
        const double t0 = previousSample.time, t1 = s.simTime + timeStep;
        const double t = t0 + (midSupply - v0) / (v1 - v0) * (t1 - t0);
        watchedCrossings.push_back({std::max(t, s.runStartTime), n, rise});
    }
    TakeSample(previousSample, s.simTime + timeStep);
    if (s.displayPoint) lastDisplaySample = previousSample;
}

void ResetSimulator() {
    inNode = outNode = 0;
    showCurrents = transferMode = false;
    std::memset(&simState, 0, sizeof simState);
    simState.stepDivider = simState.stepsPerPoint = 1;
    simState.sweepReverse = true;
    simState.plotLeft = 80;
    simState.stabilityLimit = std::numeric_limits<double>::infinity();
    simState.subSteps = 1;
    simState.subStep = timeStep;
    traceCount = 0;
    simHooks = SimulatorHooks();
    watchedCrossings.clear();
    watchedNodes.clear();
    channelLists[0] = channelLists[1] = ChannelLists();
}

void PrepareTransistorRanges() {
    const int32_t last = LastNode();
    const int32_t nc = TransistorCount(nmosTable, nmosCount);
    const int32_t pc = TransistorCount(pmosTable, pmosCount);
    ChannelLists& n = channelLists[0];
    ChannelLists& p = channelLists[1];
    FindChannels(n, nmosTable, nc, last);
    FindChannels(p, pmosTable, pc, last);
    // The rail node 1 gets ranges too: the compiler's channels reach it directly, and
    // the supply current flows through them.
    for (int32_t k = 1; k <= last; ++k) {
        Node& node = *NodeTable[k];
        if (k >= 2 && node.kind != kKindPlain && node.kind != kKindVdd) continue;
        node.stimulus[1] = n.nodes[k].first;
        node.stimulus[2] = n.nodes[k].last;
        node.stimulus[3] = p.nodes[k].first;
        node.stimulus[4] = p.nodes[k].last;
    }
}

void InitNodeVoltages() {
    const int32_t last = LastNode();
    std::string best = "\xff\xff";
    inNode = outNode = 0;
    // The two rails are never simulated, but channels may reach them directly (the
    // logic compiler's networks do): they hold the supply levels.
    NodeTable[0]->voltage = supplyLow;
    NodeTable[1]->voltage = supplyHigh;
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        node.deltaV = 0;
        if (node.display == 2) {
            if ((node.kind == kKindClock || node.kind == kKindPulse) && node.name < best) {
                inNode = n;
                best = node.name;
            }
            if (node.kind == kKindPlain) outNode = n;
        }
        node.voltage = (node.kind == kKindVdd ? node.highLevel : node.lowLevel) / 200.0;
        node.plottedVoltage = node.checkpointVoltage = node.voltage;
        if (node.capacitance == 0) node.capacitance = kDefaultCapacitance;
    }
    // A plotted internal node is the output of the delay measurement when an input is
    // plotted too, or when the circuit has no input at all (a ring runs free from its
    // start voltages, and the delay text gives its period).
    bool anyInput = false;
    for (int32_t n = 2; n <= last; ++n)
        anyInput = anyInput || NodeTable[n]->kind == kKindClock || NodeTable[n]->kind == kKindPulse;
    if (inNode == 0 && anyInput) outNode = 0;
}

double ComputeStabilityLimit() {
    double limit = std::numeric_limits<double>::infinity();
    const int32_t last = LastNode();
    const std::vector<double> conductance = NodeConductances(last);
    for (int32_t n = 2; n <= last; ++n) {
        const Node& node = *NodeTable[n];
        if (node.kind != kKindPlain) continue;
        const double g = conductance[n];
        if (g > 0) limit = std::min(limit, 2 * std::fabs(node.capacitance) / g);
    }
    return limit;
}

int32_t SubStepsFor(double step, double limit) {
    const double half = limit * kSubStepFraction;
    if (!(step > half)) return 1;
    if (!(half > 0)) return kMaxSubSteps;
    double s = std::floor(step / half) + 1;
    if (!(s < kMaxSubSteps)) return kMaxSubSteps;
    int32_t n = static_cast<int32_t>(s);
    while (n < kMaxSubSteps && !(step / n < half)) ++n;
    return n;
}

double EffectiveSubStep() {
    return timeStep / SubStepsFor(timeStep, simState.stabilityLimit);
}

void StartSimulator() {
    simState.simTime = 0;
    simState.sweepReverse = true;
    PrepareTransistorRanges();
    InitNodeVoltages();
    simState.stabilityLimit = ComputeStabilityLimit();
    simState.subSteps = SubStepsFor(timeStep, simState.stabilityLimit);
    simState.subStep = timeStep / simState.subSteps;
}

double NmosCurrent(int32_t node, int32_t other, int32_t gate, int16_t w, int16_t l) {
    double vds = V(node) - V(other), vgs;
    double s = 1;
    if (vds >= 0) {
        vgs = V(gate) - V(other);
    } else {
        s = -1;
        vgs = V(gate) - V(node);
        vds = -vds;
    }
    double i;
    if (vgs < vtoN)
        i = 0;
    else if (vgs - vtoN > vds)
        i = (w * kpN / l) * (std::fabs(vds) * (vgs - vtoN) - vds * vds / 2);
    else
        i = (kpN / 2) * w / l * (std::fabs(vgs) - vtoN) * (std::fabs(vgs) - vtoN);
    return s * i;
}

double PmosCurrent(int32_t node, int32_t other, int32_t gate, int16_t w, int16_t l) {
    double vds = V(node) - V(other), vgs;
    double s = 1;
    if (vds <= 0) {
        vgs = V(gate) - V(other);
    } else {
        s = -1;
        vgs = V(gate) - V(node);
        vds = -vds;
    }
    double i;
    if (vgs > vtoP)
        i = 0;
    else if (vgs - vtoP < vds)
        i = (w * kpP / l) * (std::fabs(vds) * std::fabs(vgs - vtoP) - vds * vds / 2);
    else
        i = (kpP / 2) * w / l * (vgs - vtoP) * (vgs - vtoP);
    return -s * i;
}

double NodeCurrent(int32_t n) {
    if (!ValidNode(n)) return 0;
    return ChannelCurrent(n, PresentBounds());
}

double WaveformVoltage(int32_t n, double t) {
    const Node& node = *NodeTable[n];
    const double lo = node.lowLevel / 200.0, hi = node.highLevel / 200.0;
    const double t1 = node.stimulus[1], t2 = node.stimulus[2], t3 = node.stimulus[3],
                 t4 = node.stimulus[4];
    double u = t;
    if (node.kind == kKindClock) {
        if (!(t4 > 0)) return lo;  // no period: the clock never starts
        u = t - std::trunc(t / t4) * t4;
    } else if (node.kind != kKindPulse) {
        return node.voltage;
    }
    double v;
    if (u < t1)
        v = lo;
    else if (u < t2)
        v = lo + (u - t1) * (hi - lo) / (t2 - t1);
    else if (u < t3)
        v = hi;
    else if (t4 == t3)
        v = lo;
    else
        v = hi + (u - t3) * (lo - hi) / (t4 - t3);
    if (node.kind == kKindPulse && u >= t4) v = lo;
    return v;
}

void StimulusVoltage(int32_t n) {
    NodeTable[n]->voltage = WaveformVoltage(n, simState.simTime);
}

int32_t RunStepCount() {
    const double ratio = timeStep > 0 ? simEndTime / timeStep : 0;
    return ratio > 0 ? Nint(ratio) : 0;
}

void RunTransient() {
    SimulatorState& s = simState;
    s.stepCount = RunStepCount();
    s.stepsPerPoint = std::max<int32_t>(1, Nint(s.stepCount / double(kDisplayPoints)));
    s.stepDivider = 1;
    s.runStartTime = s.checkpointTime = s.simTime;
    s.stepIndex = 1;
    s.checkpointStep = 1;
    s.stopRequested = false;
    s.subSteps = SubStepsFor(timeStep, s.stabilityLimit);
    s.subStep = timeStep / s.subSteps;
    s.rollbacks = s.evaluations = 0;
    s.subStepsTaken = 0;
    s.adaptiveStep = 0;
    cacheValid = false;
    traceCount = 0;
    while (s.stepIndex < s.stepCount && !s.stopRequested && !KeyWaiting(s.stopRequested))
        TransientStep();
    s.simTime = s.stopRequested ? 0 : s.runStartTime + simEndTime;
}

void TransientStep() {
    SimulatorState& s = simState;
    const int32_t last = LastNode();
    bool evaluate = s.stepIndex % s.stepDivider == 0;
    bool reject = true;
    while (evaluate && reject && !s.stopRequested) {
        double sum = 0;
        reject = !EvaluateNodes(last, sum);
        if (!reject) {
            if (sum < kDoubleThreshold)
                s.stepDivider = std::min(s.stepsPerPoint, 2 * s.stepDivider);
            else if (sum < kIncrementThreshold)
                s.stepDivider = std::min(s.stepsPerPoint, s.stepDivider + 1);
            evaluate = s.stepIndex % s.stepDivider == 0;
            s.checkpointStep = s.stepIndex;
            s.checkpointTime = s.simTime;
        } else {
            RollBack(last);
        }
    }
    s.displayPoint = s.stepIndex % s.stepsPerPoint == 0;
    if (!s.stopRequested) {
        if (s.displayPoint) {
            const double k = s.stepIndex, m = s.stepsPerPoint;
            s.xPrev = ScreenX(s.plotLeft + (k - m) * timeStep * s.pixelsPerSecond);
            s.xCur = ScreenX(s.plotLeft + k * timeStep * s.pixelsPerSecond);
            s.traceCounter = 0;
            if (simHooks.beginDisplayPoint) simHooks.beginDisplayPoint();
        }
        for (int32_t n = 2; n <= last; ++n) {
            Node& node = *NodeTable[n];
            if (node.kind == kKindPulse || node.kind == kKindClock) {
                node.voltage = WaveformVoltage(n, s.simTime + timeStep);
                if (node.voltage != node.plottedVoltage) s.stepDivider = 1;
            } else if (node.kind == kKindPlain && evaluate) {
                node.voltage += node.deltaV;
            }
            if (s.displayPoint && node.display == 2) {
                if (simHooks.plotNode) simHooks.plotNode(n);
                node.plottedVoltage = node.checkpointVoltage = node.voltage;
            }
        }
        if (s.displayPoint) {
            RecordTracePoint(last);
            if (simHooks.endDisplayPoint) simHooks.endDisplayPoint();
            if (showCurrents) {
                s.previousSupplyCurrent = s.supplyCurrent;
                s.previousOutCurrent = s.outCurrent;
            }
        }
        if (simHooks.afterStep) simHooks.afterStep();
    }
    s.stepIndex += 1;
    s.simTime += timeStep;
}

void RunTransferSweep() {
    SimulatorState& s = simState;
    s.stopRequested = false;
    for (int16_t i = 0; i <= kSweepPoints; ++i) {
        const int16_t k = s.sweepReverse ? static_cast<int16_t>(kSweepPoints - i) : i;
        if (!s.stopRequested && !KeyWaiting(s.stopRequested)) TransferPoint(k);
    }
}

void TransferPoint(int16_t k) {
    const int32_t last = LastNode();
    for (int32_t n = 2; n <= last; ++n) NodeTable[n]->plottedVoltage = NodeTable[n]->voltage;
    if (inNode >= 2 && inNode <= last) NodeTable[inNode]->voltage = k * supplyHigh / kSweepPoints;
    // The DC value of a node lies between the lowest and the highest voltage around
    // (a start voltage may lie outside the supplies: the bracket holds it too).
    double lo = std::min(supplyLow, supplyHigh), hi = std::max(supplyLow, supplyHigh);
    for (int32_t n = 0; n <= last; ++n) {
        lo = std::min(lo, NodeTable[n]->voltage);
        hi = std::max(hi, NodeTable[n]->voltage);
    }
    int16_t pass = 0;
    bool settled = false;
    while (!settled && pass < kMaxRelaxationPasses) {
        ++pass;
        settled = true;
        for (int32_t n = 2; n <= last; ++n) {
            Node& node = *NodeTable[n];
            if (node.kind != kKindPlain) continue;
            const double before = node.voltage;
            SettleNode(n, lo, hi);
            node.deltaV = node.voltage - before;
            settled = settled && std::fabs(node.deltaV) < kSettleTolerance;
        }
    }
    simState.relaxationPasses = pass;
    if (simHooks.transferPoint) simHooks.transferPoint(k);
}

}  // namespace orb
