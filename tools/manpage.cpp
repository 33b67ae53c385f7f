// Writes the manual page orb.1 from the program's own option tables (the build runs
// it; the install takes its output).
#include <cstdio>
#include <string>

#include "model/batch.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orb-manpage OUT.1\n");
        return 2;
    }
    std::FILE* text = std::tmpfile();
    if (!text) return 2;
    orb::PrintManPage(text);
    std::string page;
    std::rewind(text);
    for (int c; (c = std::fgetc(text)) != EOF;) page += static_cast<char>(c);
    std::fclose(text);
    if (orb::ReplaceFileWhole(argv[1], page)) return 0;
    std::fprintf(stderr, "orb-manpage: cannot write %s\n", argv[1]);
    return 2;
}
