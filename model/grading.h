// Grading a class of layouts from the command line: what logic function each layout
// computes (orb --function), whether it is the one asked for and fast enough
// (orb --expect "out=(a.b)/" --expect-delay out<=300p), and --json documents of
// these and of --check and --extract, one per file on standard output, for a grading
// script in any language. The switch-level engine (simulator/switchlevel.h) computes;
// this module presents. The HTML report of the same findings is model/gradereport.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/batch.h"
#include "rules/checker.h"
#include "simulator/simbatch.h"
#include "simulator/switchlevel.h"

namespace orb {

// ---- Command line -------------------------------------------------------------------------
// Takes a grading option at argv[i]: the value of --expect or --report (arg is the
// command just found), --json, or --expect-delay OUT<=T. Returns 1 when taken (i is
// then on its last word), 0 when arg is none of these, -1 after printing what is
// missing.
int TakeGradingOption(const std::string& arg, int argc, char** argv, int& i, BatchRequest& request);
// false after printing why when an option does not go with the command (--json on
// --netlist, --expect-delay without --expect).
bool CheckGradingRequest(const BatchCommand& command, const BatchRequest& request);

// ---- Commands (rows of kBatchCommands) -------------------------------------------------------
int RunFunction(const BatchRequest& request);
int RunExpect(const BatchRequest& request);
// --check and --extract with --json.
int RunCheckJson(const BatchRequest& request);
int RunExtractJson(const BatchRequest& request);
// orb --simulate --json: the crossings of one run of `file`.
void PrintCrossingsJson(const std::string& file, const std::vector<Crossing>& crossings);
// The document that says only why `file` was not worked through: status "error" for
// exit status 2 (it could not be read), "fail" for 1 (the layout stopped the work).
void PrintJsonProblem(const std::string& file, const char* command, int status,
                      const std::string& message);

// ---- Findings shared with the report ----------------------------------------------------------
// Every violation of one run of the rule checker, and its verdict.
struct RuleFindings {
    int16_t verdict = 0;   // message code: kMessageNoViolation, kMessageRuleError, 14
    int16_t overflow = 0;  // 1: a step could not be checked
    // By step, then by place (x1, y1, x2, y2), as --check --all lists them.
    std::vector<RuleViolation> violations;
    // The text --check names: the last violation the checker found in the first step
    // that has any ("" when there is none).
    std::string named;
};
// Runs CheckDesignRules with a collecting handler (the caller's is put back after).
void CheckLayoutRules(RuleFindings& findings);
// The verdict as --check words it: "Note 0: Technology SCMOS-2.0um-Nwell | No rule
// violation." or "Error 16: Design rule error | (r301) width poly." (with `named`).
std::string VerdictLine(const RuleFindings& findings);
// After an extraction: the n-well boxes the well check finds not tied to Vdd (through
// extractionHooks.wrongWell, put back after), in the order it hands them over.
std::vector<int32_t> UntiedWells();

// The delay of an output as the simulator screen measures it: every crossing of an
// input arms the measurement and the output's next crossing gives the time since.
struct DelayFinding {
    int32_t node;   // the output
    double worst;   // seconds, the longest delay measured; 0 when count is 0
    int32_t count;  // delays measured
};
std::vector<DelayFinding> MeasureDelays(const std::vector<Crossing>& crossings,
                                        const std::vector<int32_t>& outputs);
// "" when the extracted circuit can be simulated (transistors and a clock or pulse
// input), else why not.
std::string WhyNotSimulated();
// Simulates with the nodes `watch` plotted as well as those the labels plot; the
// displays are put back afterwards.
std::vector<Crossing> SimulateWatching(const std::vector<int32_t>& watch);
// The clock and pulse nodes.
std::vector<int32_t> StimulatedNodes();
// The name of a node as a label wrote it, with control bytes as "?" (VisibleText): a
// label from someone else's file must not act on the terminal or the page showing it.
std::string NodeName(int32_t node);

}  // namespace orb
