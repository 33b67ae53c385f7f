// The manual page, written from the option tables that --help prints, so the two
// never disagree. The build turns it into orb.1 (tools/manpage.cpp), which the
// install puts into share/man/man1.
#include <string>

#include "model/batch.h"
#include "platform/platform.h"

namespace orb {

namespace {

// Text as man(7) reads it: backslashes and hyphens escaped, and no line that starts
// with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// One tagged paragraph: the option in bold, its arguments in italics.
void Item(std::FILE* to, const std::string& option, const std::string& arguments,
          const std::string& meaning) {
    // An option in bold; the layout argument, which is no option, in italics.
    const char* face = option.empty() || option[0] == '-' ? "B" : "I";
    std::fprintf(to, ".TP\n\\f%s%s\\fR", face, Roff(option).c_str());
    if (!arguments.empty()) std::fprintf(to, " \\fI%s\\fR", Roff(arguments).c_str());
    std::fprintf(to, "\n%s\n", Roff(meaning).c_str());
}

}  // namespace

void PrintManPage(std::FILE* to) {
    std::fprintf(to, ".TH ORB 1 \"\" \"orb %s\" \"User Commands\"\n", kPackageVersion);
    std::fprintf(to,
                 ".SH NAME\norb \\- CMOS layout editor for teaching\n"
                 ".SH SYNOPSIS\n.B orb\n[\\fIoptions\\fR] [\\fIlayout\\fR]\n.br\n.B orb\n"
                 "\\fB\\-\\-COMMAND\\fR ...\n"
                 ".SH DESCRIPTION\n"
                 "ORB is an editor for the mask layout of CMOS circuits, made for teaching. "
                 "A student draws boxes on the layers of a CMOS process; ORB checks them "
                 "against the design rules, extracts the circuit, writes a SPICE netlist, "
                 "simulates the circuit and plots its waveforms, compiles a logic equation "
                 "into a CMOS cell and shows a cross-section of the process.\n"
                 ".PP\n"
                 "Without a batch command ORB opens its window (or, with "
                 "\\fB\\-\\-headless\\fR, replays an event script). A batch command opens no "
                 "window and writes no file except the outputs it names.\n"
                 ".SH OPTIONS\n");
    for (int k = 0; k < kCommandLineOptionCount; ++k) {
        const CommandLineOption& o = kCommandLineOptions[k];
        Item(to, o.name, o.argument, o.meaning);
    }
    std::fprintf(to, ".SH BATCH COMMANDS\n");
    for (int k = 0; k < kBatchCommandCount; ++k) {
        const BatchCommand& c = kBatchCommands[k];
        Item(to, c.option, c.arguments, c.meaning);
    }
    Item(to, "--rules", "FILE.RUL", kBatchRulesMeaning);
    Item(to, "--expect-delay", "OUT<=T", kBatchExpectDelayMeaning);
    std::fprintf(to,
                 ".SH EXIT STATUS\n"
                 "A batch run exits with 0 when every file passed, 1 when a check or an "
                 "extraction did not pass, and 2 when a file or the rule file could not be "
                 "read or written, or the command line is wrong.\n"
                 ".SH FILES\n"
                 ".TP\n\\fIORB.RUL\\fR, \\fIMY.FNT\\fR, \\fIMY.MSG\\fR\n"
                 "The technology, the font and the title-screen tips: read from the current "
                 "folder, or else from \\fI../share/orb\\fR beside the folder of the program.\n"
                 ".TP\n\\fI../share/orb/examples\\fR\n"
                 "Example layouts: an inverter, NAND and NOR gates and a transmission gate.\n"
                 ".TP\n\\fINAME.recovered.ORB\\fR\n"
                 "The changed drawing when ORB is ended by a signal, beside the layout; for "
                 "an untitled drawing in \\fI$XDG_DATA_HOME/orb\\fR.\n"
                 ".SH SEE ALSO\n"
                 "The README of the sources, for the keys and the event-script format.\n");
}

}  // namespace orb
