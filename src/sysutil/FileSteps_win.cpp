// The replaceable steps of the file utilities: the system's, unless a test
// put its own in place.
#include <windows.h>

#include "sysutil/FileUtils.h"
#include "sysutil/FileUtilsCommon_win.h"

namespace {

// Both paths go to CopyFileW in the extended form, and failIfExists becomes its fail-if-exists
// flag; a failure answers the thread's last error.
ResultCode SystemCopyFile(const char16_t* source, const char16_t* target, bool failIfExists) {
    if (!CopyFileW(fileutil::Extended(fileutil::Wide(source)).c_str(),
                   fileutil::Extended(fileutil::Wide(target)).c_str(),
                   failIfExists ? TRUE : FALSE)) {
        return fileutil::LastError();
    }
    return RESULT_OK;
}

void SystemWait(uint32_t milliseconds) { Sleep(milliseconds); }

ResultCode SystemMoveFile(const char16_t* from, const char16_t* to, uint32_t flags) {
    // MOVEFILE_DELAY_UNTIL_REBOOT is masked out of the caller's flags, so this step only moves now
    // or fails, and never leaves a move for the next restart.
    if (!MoveFileExW(fileutil::Extended(fileutil::Wide(from)).c_str(), fileutil::Extended(fileutil::Wide(to)).c_str(),
                     flags & ~static_cast<uint32_t>(MOVEFILE_DELAY_UNTIL_REBOOT))) {
        return fileutil::LastError();
    }
    return RESULT_OK;
}

bool SystemIsLink(const char16_t*, uint32_t attributes) {
    // Any reparse point counts as a link; the path argument is ignored.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

FileSteps g_steps = {SystemCopyFile, SystemWait, SystemMoveFile, SystemIsLink};

}  // namespace

// Each null member falls back to the system step. The old table is returned so that a test can put
// it back.
FileSteps SetFileSteps(const FileSteps& steps) {
    const FileSteps previous = g_steps;
    g_steps.copyFile = steps.copyFile ? steps.copyFile : SystemCopyFile;
    g_steps.waitBeforeRetry = steps.waitBeforeRetry ? steps.waitBeforeRetry : SystemWait;
    g_steps.moveFile = steps.moveFile ? steps.moveFile : SystemMoveFile;
    g_steps.isLink = steps.isLink ? steps.isLink : SystemIsLink;
    return previous;
}

namespace fileutil {

// The reference shows whatever SetFileSteps last installed.
const FileSteps& CurrentFileSteps() { return g_steps; }

}  // namespace fileutil
