// Batch runs: the rule check, the extraction, the SPICE deck and the CIF/GDS
// interchange on layout files named on the command line, for a teacher with thirty
// layouts or a student moving a cell to another tool. A batch run opens no window,
// needs no display, reads events from nobody and writes no file except the outputs
// it names; it prints results to standard output and problems to standard error, and
// ends with an exit status (0 all good, 1 a check or an extraction did not pass,
// 2 a file or the rule file could not be read or written, or a bad command line).
// The engines report through handlers installed here instead of the editor's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orb {

// What the command line asks of one batch command.
struct BatchRequest {
    std::vector<std::string> files;  // the arguments that are not options, in order
    std::string output;              // -o OUT ("" = the default beside the input)
    std::string format;              // --export cif|gds
    std::string rules;               // --rules FILE.RUL ("" = ORB.RUL as the editor finds it)
    bool all = false;                // --all with --check: every violation, not only the first rule's
    // The grading commands (model/grading.h):
    bool json = false;                     // --json: one JSON document per file on stdout
    std::string equations;                 // --expect EQUATIONS
    std::vector<std::string> delayLimits;  // --expect-delay OUT<=T, in order
    std::string reportDir;                 // --report DIR
};

// One row per batch option; --help lists them with the editor's options.
struct BatchCommand {
    const char* option;     // "--check"
    const char* arguments;  // shown by --help
    const char* meaning;    // shown by --help
    int minFiles, maxFiles;
    bool takesOutput;                         // -o OUT names its output
    int (*run)(const BatchRequest& request);  // returns the exit status
};
extern const BatchCommand kBatchCommands[];
extern const int kBatchCommandCount;

// The rows of --rules, which every batch command takes, and of --expect-delay.
extern const char* const kBatchRulesMeaning;
extern const char* const kBatchExpectDelayMeaning;

// The version of this build ("3.3.0").
extern const char* const kPackageVersion;

// The manual page (man(7) source) of the program, generated from the same tables as
// --help lists: kCommandLineOptions, then kBatchCommands, --rules and --expect-delay.
void PrintManPage(std::FILE* to);

// ---- What the batch commands share ------------------------------------------------------
// The modules as a fresh program has them, with the batch handlers in place of the
// editor's, and the rule file read. Returns false after printing why it cannot be read.
bool StartBatch(const BatchRequest& request);
// Reads a layout as the editor's Read does. Returns 0, or after printing the reader's
// message on `to` 2 for messages 11, 12 and the unreadable file, and 1 for message 8
// (the memory for the tables ran out): the command's exit status.
int LoadLayout(const std::string& file, std::FILE* to);
// Extracts the circuit; false after printing the condition that stopped it.
bool Extract(const std::string& file);
// "Error 16: Design rule error | (r301) width poly.": a message as one line.
std::string MessageLine(int16_t code);
// The lines of the messages raised since the last load or extraction, oldest first.
const std::vector<std::string>& RaisedMessageLines();

// True when the command line holds one of the batch options (or --help).
bool IsBatchRun(int argc, char** argv);
// Parses the command line and runs its batch command; returns the exit status.
int RunBatch(int argc, char** argv);
// The usage: the editor's options and the batch options, one line each.
void PrintUsage(std::FILE* to);

}  // namespace orb
