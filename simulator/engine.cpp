// The simulator's numerical core: MOS currents, node currents over precomputed index
// ranges, the initial state, the stimulus waveforms, the transient loop with its step
// divider and roll-back, the stability sub-steps and the DC relaxation.
#include "simulator/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
std::vector<double> relaxationGain;

namespace {

// Sub-steps are capped so that a degenerate limit (a node of almost no capacitance)
// slows a run down instead of hanging it.
constexpr int32_t kMaxSubSteps = 1 << 16;
// A step count beyond this is refused as an empty run rather than wrapped.
constexpr double kMaxStepCount = 2e9;

// Nodes the engine may touch: extraction never makes more than the table holds, but
// the engine is also handed tables built by tests and by the compiler.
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

// First and last index of the entries of table[1..count] with a channel terminal on n.
void ChannelRange(const Transistor* table, int32_t count, int32_t n, double& first, double& last) {
    int32_t f = count + 1, l = count;
    for (int32_t i = 1; i <= count; ++i)
        if (table[i].sd2 == n || table[i].sd1 == n) {
            f = i;
            break;
        }
    for (int32_t i = count; i >= f; --i)
        if (table[i].sd2 == n || table[i].sd1 == n) {
            l = i;
            break;
        }
    first = f;
    last = l;
}

// A stored range bound, brought into 0 .. count + 1 whatever was stored (the bounds
// are whole numbers, so adding a half and cutting is nint).
int32_t RangeBound(double v, int32_t count) {
    if (!(v >= 0)) return 0;
    if (v > count + 1) return count + 1;
    return static_cast<int32_t>(v + 0.5);
}

template <double (*Current)(int32_t, int32_t, int32_t, int16_t, int16_t)>
double RangeCurrent(const Transistor* table, int32_t count, int32_t n, double first, double last) {
    const int32_t c = TransistorCount(table, count);
    const int32_t lo = std::max<int32_t>(1, RangeBound(first, c));
    const int32_t hi = std::min<int32_t>(c, RangeBound(last, c));
    const unsigned lastNode = static_cast<unsigned>(LastNode());
    double sum = 0;
    for (int32_t i = lo; i <= hi; ++i) {
        const Transistor& t = table[i];
        if (t.sd2 != n && t.sd1 != n) continue;
        if (!ValidChannel(t, lastNode)) continue;
        sum += Current(n, t.sd2 == n ? t.sd1 : t.sd2, t.gate, t.w, t.l);
    }
    return sum;
}

// On-conductance of the channels with one terminal on n, siemens.
double NodeConductance(int32_t n) {
    double g = 0;
    const unsigned lastNode = static_cast<unsigned>(LastNode());
    auto add = [&](const Transistor* table, int32_t count, double kp, double vt) {
        const double overdrive = std::max(0.0, supplyHigh - std::fabs(vt));
        const int32_t c = TransistorCount(table, count);
        for (int32_t i = 1; i <= c; ++i) {
            const Transistor& t = table[i];
            if ((t.sd1 == n) == (t.sd2 == n) || !ValidChannel(t, lastNode)) continue;
            g += std::fabs(kp) * t.w / t.l * overdrive;
        }
    };
    add(nmosTable, nmosCount, kpN, vtoN);
    add(pmosTable, pmosCount, kpP, vtoP);
    return g;
}

// The deltas of one evaluation at the set step, carried out as S sub-steps of the
// internal nodes (Jacobi order within each sub-step). The inputs ramp linearly from
// their present value to their value at the end of the step across the sub-steps, as
// they would in a run at the sub-step. Voltages are left as they were; only deltaV
// changes.
void SubSteppedDeltas(int32_t last) {
    const int32_t s = simState.subSteps;
    const double h = simState.subStep;
    static std::vector<double> start, target, dv;
    start.resize(static_cast<size_t>(last) + 1);
    target.resize(start.size());
    dv.resize(start.size());
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        start[n] = node.voltage;
        target[n] = node.kind == kKindPulse || node.kind == kKindClock
                        ? WaveformVoltage(n, simState.simTime + timeStep)
                        : node.voltage;
    }
    for (int32_t j = 0; j < s; ++j) {
        const double f = static_cast<double>(j) / s;
        for (int32_t n = 2; n <= last; ++n) {
            Node& node = *NodeTable[n];
            if (node.kind == kKindPulse || node.kind == kKindClock)
                node.voltage = start[n] + (target[n] - start[n]) * f;
        }
        for (int32_t n = 2; n <= last; ++n)
            if (NodeTable[n]->kind == kKindPlain)
                dv[n] = -h * NodeCurrent(n) / NodeTable[n]->capacitance;
        for (int32_t n = 2; n <= last; ++n)
            if (NodeTable[n]->kind == kKindPlain) NodeTable[n]->voltage += dv[n];
    }
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        if (node.kind == kKindPlain) node.deltaV = node.voltage - start[n];
        node.voltage = start[n];
    }
}

// One evaluation of every internal node; false when a node moved too far while the
// divider was above 1 (the caller rolls back).
bool EvaluateNodes(int32_t last, double& sum) {
    SimulatorState& s = simState;
    sum = 0;
    s.supplyCurrent = 0;
    ++s.evaluations;
    const bool sub = s.subSteps > 1;
    if (showCurrents && last >= 1) s.supplyCurrent = std::fabs(NodeCurrent(1));
    for (int32_t n = 2; n <= last; ++n) {
        Node& node = *NodeTable[n];
        if (node.kind == kKindPlain) {
            // Split steps work out their own currents; the full step's is needed only
            // for the output current shown.
            if (sub && !(n == outNode && showCurrents)) continue;
            const double i = NodeCurrent(n);
            if (!sub) node.deltaV = -timeStep * i / node.capacitance;
            if (n == outNode && showCurrents) s.outCurrent = std::fabs(i);
        } else if (node.kind == kKindVdd && showCurrents) {
            s.supplyCurrent += std::fabs(NodeCurrent(n));
        }
    }
    if (sub) SubSteppedDeltas(last);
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

bool KeyWaiting(bool& esc) {
    return simHooks.pollKey != nullptr && simHooks.pollKey(esc);
}

}  // namespace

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
    relaxationGain.clear();
}

void PrepareTransistorRanges() {
    const int32_t last = LastNode();
    const int32_t nc = TransistorCount(nmosTable, nmosCount);
    const int32_t pc = TransistorCount(pmosTable, pmosCount);
    // The rail node 1 gets ranges too: the compiler's channels reach it directly, and
    // the supply current flows through them.
    for (int32_t n = 1; n <= last; ++n) {
        Node& node = *NodeTable[n];
        if (n >= 2 && node.kind != kKindPlain && node.kind != kKindVdd) continue;
        ChannelRange(nmosTable, nc, n, node.stimulus[1], node.stimulus[2]);
        ChannelRange(pmosTable, pc, n, node.stimulus[3], node.stimulus[4]);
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
    if (inNode == 0) outNode = 0;
}

double ComputeStabilityLimit() {
    double limit = std::numeric_limits<double>::infinity();
    const int32_t last = LastNode();
    for (int32_t n = 2; n <= last; ++n) {
        const Node& node = *NodeTable[n];
        if (node.kind != kKindPlain) continue;
        const double g = NodeConductance(n);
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

void ComputeRelaxationGains() {
    const int32_t last = LastNode();
    relaxationGain.assign(static_cast<size_t>(last) + 1, kRelaxationGain);
    for (int32_t n = 0; n <= last; ++n) {
        const double g = n >= 2 && n <= last ? NodeConductance(n) : 0;
        relaxationGain[n] = g > 0 ? std::min(kRelaxationGain, 1 / g) : kRelaxationGain;
    }
}

void StartSimulator() {
    simState.simTime = 0;
    simState.sweepReverse = true;
    PrepareTransistorRanges();
    InitNodeVoltages();
    ComputeRelaxationGains();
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
    const Node& node = *NodeTable[n];
    return RangeCurrent<NmosCurrent>(nmosTable, nmosCount, n, node.stimulus[1], node.stimulus[2]) +
           RangeCurrent<PmosCurrent>(pmosTable, pmosCount, n, node.stimulus[3], node.stimulus[4]);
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

void RunTransient() {
    SimulatorState& s = simState;
    const double ratio = timeStep > 0 ? simEndTime / timeStep : 0;
    s.stepCount = ratio > 0 ? Nint(ratio) : 0;
    s.stepsPerPoint = std::max<int32_t>(1, Nint(s.stepCount / double(kDisplayPoints)));
    s.stepDivider = 1;
    s.runStartTime = s.checkpointTime = s.simTime;
    s.stepIndex = 1;
    s.checkpointStep = 1;
    s.stopRequested = false;
    s.subSteps = SubStepsFor(timeStep, s.stabilityLimit);
    s.subStep = timeStep / s.subSteps;
    s.rollbacks = s.evaluations = 0;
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
    int16_t pass = 0;
    bool settled = false;
    while (!settled && pass < kMaxRelaxationPasses) {
        ++pass;
        settled = true;
        for (int32_t n = 2; n <= last; ++n) {
            Node& node = *NodeTable[n];
            if (node.kind != kKindPlain) continue;
            node.deltaV = -relaxationGain[n] * NodeCurrent(n);
            settled = settled && std::fabs(node.deltaV) < kSettleTolerance;
        }
        for (int32_t n = 2; n <= last; ++n)
            if (NodeTable[n]->kind == kKindPlain) NodeTable[n]->voltage += NodeTable[n]->deltaV;
    }
    simState.relaxationPasses = pass;
    if (simHooks.transferPoint) simHooks.transferPoint(k);
}

}  // namespace orb
