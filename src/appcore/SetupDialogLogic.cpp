/*
 * Makes the wizard's small decisions from their arguments alone: key filtering, progress-bar
 * position, which action failures end a run, logo placement and the shaping of message text. None
 * of these functions touches a window.
 */
#include "appcore/SetupDialogLogic.h"

#include <cstring>

namespace {
// Window-message and virtual-key numbers, fixed by the system.
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uintptr_t kVkReturn = 0x0D;
constexpr uintptr_t kVkEscape = 0x1B;
}  // namespace

KeyDecision DecideKey(uint32_t message, uintptr_t key) {
    // Only key-down messages are judged; key-up and character messages for the same keys pass on.
    if (message != kWmKeyDown) return KeyDecision::PassOn;
    if (key == kVkReturn) return KeyDecision::ClickFocused;
    if (key == kVkEscape) return KeyDecision::Swallow;
    return KeyDecision::PassOn;
}

uint32_t ProgressPosition(uint32_t done, uint32_t total) {
    if (total == 0) return 0;
    // With total 4, done 0, 1 and 2 give 0, 25 and 50, and done 3 gives 100 as the last action
    // starts. A done past total is capped at 100.
    if (static_cast<uint64_t>(done) + 1 == total) return 100;
    uint64_t position = static_cast<uint64_t>(done) * 100 / total;
    return position > 100 ? 100 : static_cast<uint32_t>(position);
}

int ProgressAnswer(const char* name, ResultCode result) {
    if (result == 0) return 0;
    if (name == nullptr) return 1;
    // For DelRegister a result of 2 counts as going on; every other failure ends the run.
    if (std::strcmp(name, "DelRegister") == 0) return result == 2 ? 0 : 1;
    static const char* const kForgiven[] = {"AddTrustedSite", "DelTrustedSite", "KillProcess",
                                            "SetAppTaskScheduler"};
    for (const char* forgiven : kForgiven) {
        if (std::strcmp(name, forgiven) == 0) return 0;
    }
    return 1;
}

LogoPlacement PlaceLogo(int bitmapWidth, int bitmapHeight, int left, int top, int areaWidth,
                        int areaHeight, bool enlarge) {
    LogoPlacement place = {0, 0, 0, 0};
    // Any non-positive size returns the all-zero placement.
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return place;
    // 64-bit products keep every intermediate exact; the results are those
    // of the real-valued formulas truncated toward zero.
    const int64_t W = bitmapWidth, H = bitmapHeight, rw = areaWidth, rh = areaHeight;
    int64_t w, h, x;
    if (W <= rw && H <= rh) {
        if (enlarge) {
            w = rw;          // W * (rw / W)
            h = H * rw / W;  // H * (rw / W)
        } else {
            w = W;
            h = H;
        }
        // Integer halving truncates; with enlarge, w equals rw, so x is just left.
        x = left + (rw - w) / 2;
    } else if (W * rh > rw * H) {
        // Relatively wider than the area: full width, height by proportion.
        w = rw;
        // Example: 400x100 in a 200x100 area: 400*100 > 200*100, so w is 200, h is 200*100/400 =
        // 50, and x is left.
        h = rw * H / W;
        x = left;
    } else {
        // Relatively taller (or equal): full height, centred.
        h = rh;
        w = W * rh / H;
        // The offset is computed from the exact width rather than the truncated w. For 100x400 in
        // a 200x100 area, w is 25 and x is left + (80000 - 10000) / 800 = left + 87.
        x = left + (rw * H - W * rh) / (2 * H);
    }
    place.x = static_cast<int>(x);
    place.y = top;
    place.width = static_cast<int>(w);
    place.height = static_cast<int>(h);
    return place;
}

std::u16string MessageLineBreaks(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n";
            // CR LF counts as one break, so "a\r\nb" and "a\nb" both give "a\r\nb", while "a\r\rb"
            // keeps two breaks.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string RunningMessage(const std::u16string& tip, const std::u16string& step) {
    // An empty step shows the tip alone, with no trailing line break.
    if (step.empty()) return tip;
    return tip + u"\r\n" + step;
}
