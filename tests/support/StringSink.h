#pragma once
// A package sink for tests: keeps what the writer writes in a string, and
// can be made to fail once the package grows past a size.
#include <cstddef>
#include <string>

#include "package/PackageWriter.h"

class StringSink : public PackageSink {
public:
    bool Write(const void* data, size_t size) override {
        if (failAfter_ != npos && bytes.size() + size > failAfter_) return false;
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    // Writes that would make the package longer than `n` bytes fail.
    void FailAfter(size_t n) { failAfter_ = n; }

    std::string bytes;

private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    size_t failAfter_ = npos;
};
