// Feeds arbitrary bytes to the packer as an installer stub and to the
// reader of an installer's package. Besides the sanitizers' findings: a
// package found lies inside the file, and every stub the writer accepts
// gives an installer whose package reads back as the bytes put in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pe/InstallerPackage.h"
#include "pe/PeResourceWriter.h"

namespace {

class MemoryOutput : public PeOutput {
public:
    bool Append(const void* data, size_t size) override {
        if (bytes.size() + size > (64u << 20)) return false;  // a stub's sizes can claim much
        bytes.append(static_cast<const char*>(data), size);
        return true;
    }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        if (offset + size > bytes.size()) std::abort();  // the writer rewrites only what it wrote
        std::memcpy(&bytes[offset], data, size);
        return true;
    }
    bool ReadAt(uint64_t offset, void* data, size_t size) override {
        if (offset + size > bytes.size()) std::abort();
        std::memcpy(data, bytes.data() + offset, size);
        return true;
    }
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t offset = 0;
    uint32_t length = 0;
    if (LocateInstallerPackage(data, size, offset, length) == RESULT_OK && offset + length > size) std::abort();

    MemoryOutput out;
    PeResourceWriter writer(out);
    if (writer.Begin(data, size) != RESULT_OK) return 0;
    static const char payload[] = "This is a file list .";
    if (!writer.Payload().Write(payload, sizeof payload - 1)) return 0;
    if (writer.Finish() != RESULT_OK) return 0;
    const uint8_t* built = reinterpret_cast<const uint8_t*>(out.bytes.data());
    if (LocateInstallerPackage(built, out.bytes.size(), offset, length) != RESULT_OK) std::abort();
    if (length != sizeof payload - 1 || offset + length > out.bytes.size() ||
        std::memcmp(built + offset, payload, length) != 0)
        std::abort();
    return 0;
}
