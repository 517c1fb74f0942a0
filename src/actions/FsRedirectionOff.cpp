/*
 * Holds one process-wide switch that each FsRedirectionOff calls with true when built and with
 * false when destroyed.
 */
#include "actions/FsRedirectionOff.h"

#include "platform/WindowsVersion.h"

namespace {

// SetFsRedirection itself does nothing on 32-bit Windows.
FsRedirectionSwitch g_switch = &SetFsRedirection;

}  // namespace

FsRedirectionSwitch ReplaceFsRedirectionSwitch(FsRedirectionSwitch replacement) {
    FsRedirectionSwitch previous = g_switch;
    // Null restores the default, so the switch is never null.
    g_switch = replacement ? replacement : &SetFsRedirection;
    return previous;
}

FsRedirectionOff::FsRedirectionOff() { g_switch(true); }

FsRedirectionOff::~FsRedirectionOff() { g_switch(false); }
