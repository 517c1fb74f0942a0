#pragma once
// PropertyBag: a small fixed-capacity buffer of tagged values, in which the
// wizard hands itself (and anything else a caller needs) to the progress
// callback of a run. Records lie back to back from the buffer's start, each
// laid out little-endian without alignment:
//
//   offset 0  2 bytes  tag (unsigned)
//   offset 2  4 bytes  length n of the value (unsigned)
//   offset 6  n bytes  the value
//
// A tag occurs at most once in a bag.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "RefObject.h"
#include "ResultCode.h"

class PropertyBag : public RefObject {
public:
    // Size of a record's tag and length fields.
    static constexpr uint32_t kRecordHeader = 6;

    // A bag of `capacity` bytes, zero-filled. A capacity that cannot be
    // allocated leaves a bag of capacity 0, in which every Set of a value
    // fails with ERR_OUT_OF_MEMORY.
    explicit PropertyBag(uint32_t capacity);
    ~PropertyBag() override;

    // Stores `length` bytes of `value` under `tag`, replacing the record the
    // tag had. With a null value the tag's record is removed: 0 when there
    // was one, ERR_NOT_FOUND otherwise. ERR_OUT_OF_MEMORY, the bag
    // unchanged, when the new record does not fit (the old record's room
    // counts as free).
    ResultCode Set(uint16_t tag, const void* value, uint32_t length);

    // Copies the value stored under `tag` into `buffer` (which must hold
    // it; null copies nothing) and its length into `length` (when not
    // null). Returns that length, or ERR_NOT_FOUND when the tag is absent.
    ResultCode Get(uint16_t tag, void* buffer, uint32_t* length) const;

    // The value's length without copying; ERR_NOT_FOUND when absent.
    ResultCode Length(uint16_t tag) const { return Get(tag, nullptr, nullptr); }

    uint32_t Capacity() const { return capacity_; }
    uint32_t Used() const { return used_; }
    // The records as they lie in the buffer (Used() bytes).
    const uint8_t* Data() const { return buffer_.get(); }

    // Pointer-sized values, stored with the width of a pointer.
    ResultCode SetPointer(uint16_t tag, const void* pointer);
    // Null when the tag is absent or holds a value of another width.
    void* GetPointer(uint16_t tag) const;

private:
    // Offset of the tag's record, or Used() when absent.
    uint32_t Find(uint16_t tag, uint32_t* valueLength) const;

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_;
    uint32_t used_;
};
