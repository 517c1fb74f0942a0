#pragma once
// Passes bytes on to another sink and keeps their count and package digest
// (PackageDigest.h): the stored package as the installer will find it.
#include <cstddef>
#include <cstdint>

#include "package/PackageWriter.h"
#include "package/PackageDigest.h"

class HashingSink : public PackageSink {
public:
    explicit HashingSink(PackageSink& out) : out_(out) {}
    bool Write(const void* data, size_t size) override {
        if (!out_.Write(data, size) || !hash_.Update(data, size)) return false;
        size_ += size;
        return true;
    }
    uint64_t Size() const { return size_; }
    bool Finish(uint8_t (&digest)[SHA256_DIGEST_SIZE]) { return hash_.Finish(digest); }

private:
    PackageSink& out_;
    PackageDigest hash_;
    uint64_t size_ = 0;
};
