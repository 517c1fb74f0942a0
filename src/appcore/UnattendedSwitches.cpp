#include "appcore/UnattendedSwitches.h"

#include "text/NumberText.h"

namespace {

char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualFolded(const std::u16string& a, size_t offset, size_t length, const char16_t* b) {
    size_t i = 0;
    for (; i < length && b[i] != 0; ++i) {
        if (offset + i >= a.size() || Fold(a[offset + i]) != Fold(b[i])) return false;
    }
    return i == length && b[i] == 0;
}

bool IsSwitch(const std::u16string& argument, const char16_t* name) {
    return EqualFolded(argument, 0, argument.size(), name);
}

// "/NAME=value": true with the value when `argument` starts with `name`
// followed by "=".
bool ValueOf(const std::u16string& argument, const char16_t* name, std::u16string& value) {
    const size_t equals = argument.find(u'=');
    if (equals == std::u16string::npos || !EqualFolded(argument, 0, equals, name)) return false;
    value = argument.substr(equals + 1);
    return true;
}

// A decimal number of at most 32 bits, digits only; 0 for anything else.
uint32_t DecimalOf(const std::u16string& text) {
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
    }
    return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

}  // namespace

UnattendedSwitches ReadUnattendedSwitches(const std::vector<std::u16string>& arguments) {
    UnattendedSwitches switches;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        std::u16string value;
        if (IsSwitch(argument, u"/?") || IsSwitch(argument, u"/H") || IsSwitch(argument, u"/HELP")) {
            switches.help = true;
        } else if (IsSwitch(argument, u"/LOG")) {
            if (i + 1 < arguments.size()) switches.logPath = arguments[++i];
        } else if (ValueOf(argument, u"/LOG", value)) {
            switches.logPath = value;
        } else if (ValueOf(argument, u"/UNINSTALLCOPY", value)) {
            switches.copyPath = value;
        } else if (ValueOf(argument, u"/LAUNCHER", value)) {
            switches.launcherPath = value;
        } else if (ValueOf(argument, u"/LAUNCHERPARK", value)) {
            switches.parkingPath = value;
        } else if (ValueOf(argument, u"/LAUNCHERREPORT", value)) {
            switches.reportHandle = DecimalOf(value);
        }
    }
    return switches;
}

bool IsMarkedCopy(const UnattendedSwitches& switches, const std::u16string& modulePath) {
    if (switches.copyPath.empty() || modulePath.empty()) return false;
    return EqualFolded(modulePath, 0, modulePath.size(), switches.copyPath.c_str()) &&
           switches.copyPath.size() == modulePath.size();
}

std::u16string QuoteArgument(const std::u16string& argument) {
    // Backslashes count only before a quote: there they are doubled, so
    // that the closing quote stays a quote.
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            quoted.append(backslashes * 2 + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

std::u16string CopyParameters(bool silent, const std::u16string& logPath,
                              const std::u16string& copyPath, const std::u16string& launcherPath,
                              const std::u16string& parkingPath, uint32_t reportHandle) {
    std::u16string parameters = u"/UNINSTALL";
    if (silent) parameters += u" /S";
    if (!logPath.empty()) parameters += u" " + QuoteArgument(u"/LOG=" + logPath);
    parameters += u" " + QuoteArgument(u"/UNINSTALLCOPY=" + copyPath);
    parameters += u" " + QuoteArgument(u"/LAUNCHER=" + launcherPath);
    parameters += u" " + QuoteArgument(u"/LAUNCHERPARK=" + parkingPath);
    if (reportHandle != 0) parameters += u" /LAUNCHERREPORT=" + DecimalText16(reportHandle);
    return parameters;
}
