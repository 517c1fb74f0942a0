#pragma once
// The wizard's small decisions, kept apart from the window code so that
// each can be checked case by case.
#include <cstdint>
#include <string>

#include "ResultCode.h"

// What the wizard does with a key press before the dialog manager sees it.
enum class KeyDecision {
    PassOn,        // not ours: normal dialog handling
    ClickFocused,  // Enter: click the control that has the keyboard focus
    Swallow,       // Escape: does nothing (it must not close the wizard)
};
KeyDecision DecideKey(uint32_t message, uintptr_t key);

// Position of the progress bar (0..100) for `done` of `total` actions: 100
// once the last action is the next one, so the bar is full before it starts.
uint32_t ProgressPosition(uint32_t done, uint32_t total);

// The progress callback's answer for an action named `name` (the element
// name) that reported `result`: 0 goes on, 1 ends the run. Only failures
// decide; trusted-site, process-ending and scheduled-task actions never end
// the run, and a DelRegister whose key or value was already gone (2) does
// not either.
int ProgressAnswer(const char* name, ResultCode result);

// Where a bitmap of width x height is drawn inside the logo area.
struct LogoPlacement {
    int x, y, width, height;
};
// A bitmap that fits the area is centred horizontally at its top and, with
// `enlarge`, scaled up so that its width fills the area (its height then
// follows the proportions and may pass the area's bottom). A larger one is
// fitted inside the area keeping its proportions: at the left when it is
// relatively wider than the area, centred when relatively taller.
// Divisions truncate toward zero. Width or height 0 places nothing
// (all fields 0).
LogoPlacement PlaceLogo(int bitmapWidth, int bitmapHeight, int left, int top, int areaWidth,
                        int areaHeight, bool enlarge);

// A text as the wizard's message control shows it: that control is a
// multi-line edit, which breaks lines only at CR LF, so every line break
// of the script's text (LF, CR or CR LF) becomes CR LF.
std::u16string MessageLineBreaks(const std::u16string& text);

// The message while a run works: the running text (the tip) and below it
// what the current step does, or the tip alone while no step is described.
std::u16string RunningMessage(const std::u16string& tip, const std::u16string& step);
