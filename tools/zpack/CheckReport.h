#pragma once
// The script check's output: one line per finding on stderr,
// "FILE:LINE:COL: error: TEXT" or "... warning: TEXT" (without the line and
// column when they are not known). Errors are what makes the installer
// refuse the script; warnings what it accepts but most likely does not do
// what its author meant. With --werror every warning counts as an error.
#include <string>

#include "script/XmlDocument.h"

class CheckReport {
public:
    CheckReport(const char* path, bool warningsAreErrors) : path_(path), werror_(warningsAreErrors) {}

    void Error(int line, int column, const std::string& message) { Print(line, column, "error", message); ++errors_; }
    void Warning(int line, int column, const std::string& message) {
        Print(line, column, "warning", message);
        if (werror_) ++errors_;
    }
    void ErrorAt(XmlNode node, const std::string& message) {
        int line = 0, column = 0;
        if (node) XmlGetPosition(node, &line, &column);
        Error(line, column, message);
    }
    void WarningAt(XmlNode node, const std::string& message) {
        int line = 0, column = 0;
        if (node) XmlGetPosition(node, &line, &column);
        Warning(line, column, message);
    }

    // Errors so far, warnings included under --werror.
    int errors() const { return errors_; }
    const char* path() const { return path_; }

private:
    void Print(int line, int column, const char* severity, const std::string& message) const;

    const char* path_;
    bool werror_;
    int errors_ = 0;
};

#include <vector>

// The element children of a node, in document order.
inline std::vector<XmlNode> ChildElements(XmlNode node) {
    std::vector<XmlNode> elements;
    uint32_t count = 0;
    if (!node || XmlGetChildElements(node, nullptr, &count) != RESULT_OK || count == 0) return elements;
    elements.resize(count);
    if (XmlGetChildElements(node, elements.data(), &count) != RESULT_OK) elements.clear();
    return elements;
}

// An element's name, raw; "" when it has none.
inline const char* NameOf(XmlNode element) {
    const char* name = nullptr;
    return XmlGetName(element, &name) == RESULT_OK && name ? name : "";
}
