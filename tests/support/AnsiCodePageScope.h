#pragma once
// Sets the ANSI code page for the life of a test scope and puts the earlier
// one back. Natively the code page is a setting the tests may change; on
// Windows it is the system's own, and the scope is active only when the
// system already has the one asked for.
#include <cstdint>

#include "text/CodePage.h"

class AnsiCodePageScope {
public:
    explicit AnsiCodePageScope(uint32_t codePage) : saved_(AnsiCodePage()) {
        active_ = SetAnsiCodePage(codePage) || AnsiCodePage() == codePage;
    }
    ~AnsiCodePageScope() { SetAnsiCodePage(saved_); }
    AnsiCodePageScope(const AnsiCodePageScope&) = delete;
    AnsiCodePageScope& operator=(const AnsiCodePageScope&) = delete;
    bool Active() const { return active_; }

private:
    uint32_t saved_;
    bool active_;
};
