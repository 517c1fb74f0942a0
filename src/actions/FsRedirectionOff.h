#pragma once
// FsRedirectionOff: WOW64 file-system redirection switched off for the
// calling thread for as long as the object lives, and back on when it goes.
// The action kinds that work on system paths (ending processes, files,
// directories, shortcuts, the registry) hold one as their LAST field, so
// that the switch happens after their other fields are built and is undone
// before those fields go: the whole life of such an action, from creation
// through Describe and Execute to destruction, runs with redirection off.
// On 32-bit Windows the switch does nothing. Redirection is a per-thread
// setting with one saved value per process, so the object must be created
// and destroyed on the same thread, and such objects must not overlap.

// The switch the object uses: SetFsRedirection of the platform layer unless
// a test has put an observer in its place.
typedef void (*FsRedirectionSwitch)(bool off);

// Makes `replacement` the switch (null restores SetFsRedirection) and
// returns the switch it replaced. For tests; not thread-safe.
FsRedirectionSwitch ReplaceFsRedirectionSwitch(FsRedirectionSwitch replacement);

class FsRedirectionOff {
public:
    FsRedirectionOff();
    ~FsRedirectionOff();
    FsRedirectionOff(const FsRedirectionOff&) = delete;
    FsRedirectionOff& operator=(const FsRedirectionOff&) = delete;
};
