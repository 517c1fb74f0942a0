/*
 * Recognizes the unattended switches and the temporary copy's marks in an argument list, and
 * builds the copy's command line from them. ClassifyUnattendedArgument judges a single argument
 * for validation, while ReadUnattendedSwitches collects the values from the whole list. Both rest
 * on EqualFolded, which matches whole names while ignoring ASCII case, so "/LAUNCHER" never
 * matches "/LAUNCHERPARK". CopyParameters quotes each mark with QuoteArgument so that the system's
 * splitting returns it as one argument.
 */
#include "appcore/UnattendedSwitches.h"

#include "text/NumberText.h"

namespace {

char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True only when the `length` characters of `a` from `offset` equal the whole of `b`: the loop
// stops at b's NUL, and at that point `i` must have reached `length`. For "/LOGX" with length 5
// against "/LOG", the loop ends at i 4 on b's NUL, and 4 != 5 gives false; reading past a's end
// also gives false.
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
    // Only the first '=' splits, so "/LOG=a=b" yields the value "a=b", and a name that merely
    // begins with `name` ("/LOGX=1") does not match.
    const size_t equals = argument.find(u'=');
    if (equals == std::u16string::npos || !EqualFolded(argument, 0, equals, name)) return false;
    value = argument.substr(equals + 1);
    return true;
}

// A decimal number of at most 32 bits, digits only; 0 for anything else.
uint32_t DecimalOf(const std::u16string& text) {
    // More than ten digits cannot fit 32 bits, but ten digits still can exceed it. The sum is
    // therefore kept in 64 bits and checked at the end: "4294967296" gives 0. A literal "0" also
    // gives 0, which a caller cannot tell apart from a bad value.
    if (text.empty() || text.size() > 10) return 0;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
    }
    return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

bool IsHelpSwitch(const std::u16string& argument) {
    return IsSwitch(argument, u"/?") || IsSwitch(argument, u"/H") || IsSwitch(argument, u"/HELP");
}

// "/LOG path": the next argument is the path unless it is a switch itself
// (it starts with "/" or "-").
bool HasLogPathAfter(const std::vector<std::u16string>& arguments, size_t index) {
    // An empty next argument counts as no path.
    if (index + 1 >= arguments.size() || arguments[index + 1].empty()) return false;
    const char16_t first = arguments[index + 1][0];
    return first != u'/' && first != u'-';
}

// The marks of the copy whose value is a path.
const char16_t* const kPathMarks[] = {u"/UNINSTALLCOPY", u"/LAUNCHER", u"/LAUNCHERPARK"};

}  // namespace

UnattendedArgument ClassifyUnattendedArgument(const std::vector<std::u16string>& arguments,
                                              size_t index, size_t& used) {
    used = 1;
    if (index >= arguments.size()) return UnattendedArgument::NotMine;
    const std::u16string& argument = arguments[index];
    std::u16string value;
    // A bare help name is Fine; the same name with "=" and anything after it, "/HELP=" included,
    // is TakesNoValue.
    if (IsHelpSwitch(argument)) return UnattendedArgument::Fine;
    if (ValueOf(argument, u"/?", value) || ValueOf(argument, u"/H", value) || ValueOf(argument, u"/HELP", value))
        return UnattendedArgument::TakesNoValue;
    if (IsSwitch(argument, u"/LOG")) {
        // `used` stays 1 when the path is missing, so the caller judges the next argument on its
        // own.
        if (!HasLogPathAfter(arguments, index)) return UnattendedArgument::MissingValue;
        used = 2;
        return UnattendedArgument::Fine;
    }
    if (ValueOf(argument, u"/LOG", value))
        return value.empty() ? UnattendedArgument::MissingValue : UnattendedArgument::Fine;
    for (const char16_t* mark : kPathMarks) {
        // These marks never take their path from the next argument, so a bare mark is MissingValue
        // and consumes nothing.
        if (IsSwitch(argument, mark)) return UnattendedArgument::MissingValue;
        if (ValueOf(argument, mark, value))
            return value.empty() ? UnattendedArgument::MissingValue : UnattendedArgument::Fine;
    }
    if (IsSwitch(argument, u"/LAUNCHERREPORT")) return UnattendedArgument::MissingValue;
    if (ValueOf(argument, u"/LAUNCHERREPORT", value)) {
        if (value.empty()) return UnattendedArgument::MissingValue;
        // A value that DecimalOf turns into 0 (letters, overflow, or "0" itself) is BadValue.
        return DecimalOf(value) == 0 ? UnattendedArgument::BadValue : UnattendedArgument::Fine;
    }
    return UnattendedArgument::NotMine;
}

UnattendedSwitches ReadUnattendedSwitches(const std::vector<std::u16string>& arguments) {
    UnattendedSwitches switches;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        std::u16string value;
        if (IsHelpSwitch(argument)) {
            switches.help = true;
        } else if (IsSwitch(argument, u"/LOG")) {
            // The pre-increment skips the path so that it is not read again as a switch. A /LOG
            // without a path leaves any earlier logPath in place.
            if (HasLogPathAfter(arguments, i)) switches.logPath = arguments[++i];
        } else if (ValueOf(argument, u"/LOG", value)) {
            switches.logPath = value;
        } else if (ValueOf(argument, u"/UNINSTALLCOPY", value)) {
            switches.copyPath = value;
        } else if (ValueOf(argument, u"/LAUNCHER", value)) {
            switches.launcherPath = value;
        } else if (ValueOf(argument, u"/LAUNCHERPARK", value)) {
            switches.parkingPath = value;
        } else if (ValueOf(argument, u"/LAUNCHERREPORT", value)) {
            // An unreadable value stores 0, the same as no handle.
            switches.reportHandle = DecimalOf(value);
        }
    }
    return switches;
}

bool IsMarkedCopy(const UnattendedSwitches& switches, const std::u16string& modulePath) {
    if (switches.copyPath.empty() || modulePath.empty()) return false;
    // EqualFolded stops at copyPath's first NUL, so the size comparison is what makes the whole of
    // copyPath count.
    return EqualFolded(modulePath, 0, modulePath.size(), switches.copyPath.c_str()) &&
           switches.copyPath.size() == modulePath.size();
}

std::u16string QuoteArgument(const std::u16string& argument) {
    // Backslashes count only before a quote: there they are doubled, so
    // that the closing quote stays a quote.
    std::u16string quoted = u"\"";
    // Backslashes are counted, not copied, until the next character shows whether they come before
    // a quote. Tracing a\"b: the one backslash before the quote is written as three (2*1+1), the
    // last of which escapes the quote, giving "a\\\"b". Before any other character they are
    // written as they came.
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

std::u16string CopyParameters(CopyDisplay display, const std::u16string& logPath,
                              const std::u16string& copyPath, const std::u16string& launcherPath,
                              const std::u16string& parkingPath, uint32_t reportHandle) {
    // The wizard display adds no switch. The three marks are written even when their path is
    // empty; only the log and the report handle are left out when unset.
    std::u16string parameters = u"/UNINSTALL";
    if (display == CopyDisplay::Silent) parameters += u" /S";
    if (display == CopyDisplay::Passive) parameters += u" /PASSIVE";
    if (!logPath.empty()) parameters += u" " + QuoteArgument(u"/LOG=" + logPath);
    parameters += u" " + QuoteArgument(u"/UNINSTALLCOPY=" + copyPath);
    parameters += u" " + QuoteArgument(u"/LAUNCHER=" + launcherPath);
    parameters += u" " + QuoteArgument(u"/LAUNCHERPARK=" + parkingPath);
    if (reportHandle != 0) parameters += u" /LAUNCHERREPORT=" + DecimalText16(reportHandle);
    return parameters;
}
