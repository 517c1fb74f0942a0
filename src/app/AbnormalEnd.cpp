// First form: ends the process with 1603; the log line, the package
// directory and the instance follow.
#include "app/AbnormalEnd.h"

#include "appcore/ExitCode.h"

void NoteAbnormalEndPackageDir(const std::u16string&) {}

void NoteAbnormalEndInstance(HANDLE) {}

void EndAbnormally(const char*) {
    TerminateProcess(GetCurrentProcess(), EXIT_SETUP_FAILED);
    ExitProcess(EXIT_SETUP_FAILED);
}
