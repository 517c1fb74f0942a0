#include "appcore/PropertyBag.h"

#include <cstring>
#include <new>

namespace {

uint16_t ReadTag(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadLength(const uint8_t* p) {
    return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
           (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24);
}

void WriteHeader(uint8_t* p, uint16_t tag, uint32_t length) {
    p[0] = static_cast<uint8_t>(tag);
    p[1] = static_cast<uint8_t>(tag >> 8);
    for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

}  // namespace

PropertyBag::PropertyBag(uint32_t capacity) : capacity_(0), used_(0) {
    // The capacity is the caller's: a failed allocation is an empty bag.
    buffer_.reset(new (std::nothrow) uint8_t[capacity ? capacity : 1]());
    if (buffer_) capacity_ = capacity;
}

PropertyBag::~PropertyBag() {}

uint32_t PropertyBag::Find(uint16_t tag, uint32_t* valueLength) const {
    uint32_t offset = 0;
    // Records are only ever written by Set, so each one lies whole inside
    // Used(); the bounds test guards the walk all the same.
    while (static_cast<uint64_t>(offset) + kRecordHeader <= used_) {
        const uint8_t* record = buffer_.get() + offset;
        const uint32_t length = ReadLength(record);
        if (static_cast<uint64_t>(offset) + kRecordHeader + length > used_) break;
        if (ReadTag(record) == tag) {
            if (valueLength) *valueLength = length;
            return offset;
        }
        offset += kRecordHeader + length;
    }
    return used_;
}

ResultCode PropertyBag::Set(uint16_t tag, const void* value, uint32_t length) {
    const uint64_t n = value ? length : 0;
    const uint64_t capacity = capacity_;

    uint32_t oldLength = 0;
    const uint32_t offset = Find(tag, &oldLength);
    const bool exists = offset != used_;
    if (exists) {
        // The old record's room is free for the new one (its header is
        // reused); tested before anything moves, so a value that does not
        // fit keeps the old one.
        if (capacity - used_ + oldLength < n) return ERR_OUT_OF_MEMORY;
        const uint32_t recordSize = kRecordHeader + oldLength;
        uint8_t* data = buffer_.get();
        std::memmove(data + offset, data + offset + recordSize, used_ - offset - recordSize);
        used_ -= recordSize;
        std::memset(data + used_, 0, recordSize);
    }

    if (!value) return exists ? RESULT_OK : ERR_NOT_FOUND;

    if (capacity - used_ < n + kRecordHeader) return ERR_OUT_OF_MEMORY;
    uint8_t* record = buffer_.get() + used_;
    WriteHeader(record, tag, length);
    if (length) std::memcpy(record + kRecordHeader, value, length);
    used_ += kRecordHeader + length;
    return RESULT_OK;
}

ResultCode PropertyBag::Get(uint16_t tag, void* buffer, uint32_t* length) const {
    uint32_t valueLength = 0;
    const uint32_t offset = Find(tag, &valueLength);
    if (offset == used_) return ERR_NOT_FOUND;
    if (buffer && valueLength) {
        std::memcpy(buffer, buffer_.get() + offset + kRecordHeader, valueLength);
    }
    if (length) *length = valueLength;
    return valueLength;
}

ResultCode PropertyBag::SetPointer(uint16_t tag, const void* pointer) {
    return Set(tag, &pointer, sizeof(pointer));
}

void* PropertyBag::GetPointer(uint16_t tag) const {
    if (Length(tag) != sizeof(void*)) return nullptr;
    void* pointer = nullptr;
    Get(tag, &pointer, nullptr);
    return pointer;
}
