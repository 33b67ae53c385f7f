// The program body: a batch run when the command line asks for one; otherwise the
// platform, module globals in their start order, start-up, the main loop until Quit is
// confirmed, shut-down.
#include "model/batch.h"
#include "model/program.h"
#include "platform/platform.h"
#include "simulator/simbatch.h"

int main(int argc, char** argv) {
    using namespace orb;
    IgnoreFileSizeLimitSignal();  // every kind of run: a full file is an error, not the end
    if (IsBatchRun(argc, argv)) return RunBatch(argc, argv);  // no window, no events
    int status = ParseCommandLine(argc, argv);
    if (status != 0) return status;
    if (platformOptions.simulate) return RunSimulateCommand();
    status = InitPlatform();
    if (status != 0) return status;
    InitModules();
    bool ok = false;
    StartUp(ok);
    RunMainLoop();
    ShutDown();
    EndRun(0);
}
