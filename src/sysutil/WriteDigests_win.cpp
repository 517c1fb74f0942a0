// The digests of the run's writes, on a thread of their own.
#include "sysutil/WriteDigests.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "package/Sha256.h"
#include "sysutil/ChangeJournal.h"

namespace {

// What may wait to be hashed at once: a writer further ahead waits.
constexpr size_t kMaxWaitingBytes = 16u << 20;

// One message on the queue; only Bytes items carry bytes, so only they count toward waitingBytes_,
// while End and Forget use journal and path, and End also size and lastWrite.
struct Item {
    enum class Kind { Begin, Bytes, End, Abandon, Forget } kind;
    std::vector<uint8_t> bytes;
    ChangeJournal* journal = nullptr;
    std::u16string path;
    uint64_t size = 0;
    uint64_t lastWrite = 0;
};

// A single consumer thread takes items in the order they were put, so a file's Begin, Bytes and
// End are hashed in order; put_ and done_ count items so Drain knows when all are handled.
class Hasher {
public:
    // Returns at once when the thread already exists; the lock and condition variable are
    // initialised before CreateThread because the new thread takes the lock immediately, and a
    // failed start leaves thread_ null so a later call tries again.
    bool Start() {
        if (thread_) return true;
        InitializeSRWLock(&lock_);
        InitializeConditionVariable(&changed_);
        thread_ = CreateThread(nullptr, 0, &Hasher::Run, this, 0, nullptr);
        return thread_ != nullptr;
    }
    void Put(Item&& item) {
        AcquireSRWLockExclusive(&lock_);
        while (waitingBytes_ > kMaxWaitingBytes) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        waitingBytes_ += item.bytes.size();
        queue_.push_back(std::move(item));
        ++put_;
        WakeAllConditionVariable(&changed_);
        ReleaseSRWLockExclusive(&lock_);
    }
    // Without a thread there is nothing to wait for; otherwise it waits until every item put so
    // far has been processed, journal calls included.
    void Drain() {
        if (!thread_) return;
        AcquireSRWLockExclusive(&lock_);
        while (done_ != put_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        ReleaseSRWLockExclusive(&lock_);
    }

private:
    static DWORD WINAPI Run(LPVOID self) {
        static_cast<Hasher*>(self)->Loop();
        return 0;
    }
    // The thread lives as long as the process: it waits for work.
    void Loop() {
        // The state of the file being measured: once ok is false, bytes are skipped until the next
        // Begin, so a failed allocation or Update leaves that file without a note.
        std::unique_ptr<Sha256> hash;
        bool ok = false;
        for (;;) {
            AcquireSRWLockExclusive(&lock_);
            while (queue_.empty()) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
            // The item is moved out and the lock dropped before hashing, so the writer can keep
            // queueing while a piece is hashed.
            Item item = std::move(queue_.front());
            queue_.pop_front();
            ReleaseSRWLockExclusive(&lock_);

            switch (item.kind) {
            case Item::Kind::Begin:
                hash.reset(new (std::nothrow) Sha256);
                ok = hash != nullptr;
                break;
            case Item::Kind::Bytes:
                if (ok && !hash->Update(item.bytes.data(), item.bytes.size())) ok = false;
                break;
            case Item::Kind::End: {
                ChangeJournal::WrittenFile file;
                file.size = item.size;
                file.lastWrite = item.lastWrite;
                // The note is written only when every step succeeded and a journal was given; the
                // hash is dropped in every case.
                if (ok && hash->Finish(file.sha256) && item.journal) item.journal->NoteWritten(item.path, file);
                hash.reset();
                ok = false;
                break;
            }
            case Item::Kind::Abandon:
                hash.reset();
                ok = false;
                break;
            case Item::Kind::Forget:
                if (item.journal) item.journal->ForgetWritten(item.path);
                break;
            }

            // The counters and waiting bytes change only after the item is done, so a returned
            // Drain means its notes are in the journal.
            AcquireSRWLockExclusive(&lock_);
            waitingBytes_ -= item.bytes.size();
            ++done_;
            WakeAllConditionVariable(&changed_);
            ReleaseSRWLockExclusive(&lock_);
        }
    }

    HANDLE thread_ = nullptr;
    SRWLOCK lock_;
    CONDITION_VARIABLE changed_;
    std::deque<Item> queue_;
    size_t waitingBytes_ = 0;
    uint64_t put_ = 0;
    uint64_t done_ = 0;
};

Hasher& TheHasher() {
    // Allocated and never deleted, so the object outlives static destruction while its thread may
    // still be waiting on it.
    static Hasher* hasher = new Hasher;  // lives with the process, as its thread
    return *hasher;
}

Item Make(Item::Kind kind) {
    Item item;
    item.kind = kind;
    return item;
}

}  // namespace

// False only when no thread could be started, letting the caller measure the file another way.
bool BeginWriteDigest() {
    if (!TheHasher().Start()) return false;
    TheHasher().Put(Make(Item::Kind::Begin));
    return true;
}

void AddWriteDigest(const uint8_t* bytes, size_t size) {
    Item item = Make(Item::Kind::Bytes);
    // The bytes are copied, so the caller's buffer is free again as soon as this returns.
    item.bytes.assign(bytes, bytes + size);
    TheHasher().Put(std::move(item));
}

void EndWriteDigest(ChangeJournal* journal, const std::u16string& path, uint64_t size, uint64_t lastWrite) {
    Item item = Make(Item::Kind::End);
    item.journal = journal;
    item.path = path;
    item.size = size;
    item.lastWrite = lastWrite;
    TheHasher().Put(std::move(item));
}

void AbandonWriteDigest() { TheHasher().Put(Make(Item::Kind::Abandon)); }

void ForgetWriteDigest(ChangeJournal* journal, const std::u16string& path) {
    if (!journal) return;
    // With no thread the forget goes straight to the journal; with one it is queued behind any End
    // of the same path, so a note still on its way is added first and then removed.
    if (!TheHasher().Start()) {
        journal->ForgetWritten(path);
        return;
    }
    Item item = Make(Item::Kind::Forget);
    item.journal = journal;
    item.path = path;
    TheHasher().Put(std::move(item));
}

void DrainWriteDigests() { TheHasher().Drain(); }
