// Feeds arbitrary bytes to the install record's decoding: as they are, and
// sealed as a body with its correct head and check value (so that the walk
// of the counted items is reached, not only the check). Besides the
// sanitizers' findings: a record that decodes encodes to the very bytes it
// came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "appcore/InstallRecord.h"
#include "package/PackageInfo.h"

namespace {

void DecodeAndCompare(const uint8_t* data, size_t size) {
    InstallRecord record;
    if (DecodeInstallRecord(data, size, record) != RESULT_OK) return;
    std::vector<uint8_t> again;
    EncodeInstallRecord(record, again);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DecodeAndCompare(data, size);

    std::vector<uint8_t> sealed = {'Z', 'I', 'R', 'C'};
    Put32(sealed, kInstallRecordFormat);
    Put32(sealed, static_cast<uint32_t>(size));
    Put32(sealed, Crc32(data, size));
    sealed.insert(sealed.end(), data, data + size);
    DecodeAndCompare(sealed.data(), sealed.size());
    return 0;
}
