/*
 * Computes SHA-256 with the x86 SHA instructions. A Sha256Ni object holds the eight-word state, a
 * 64-byte buffer for a partial block and the byte total. Update hashes whole blocks straight from
 * the input through HashBlocks and buffers only what is left over; Finish pads the message, reads
 * the state out big-endian and resets. HashPair drives HashBlocksPair over two messages of equal
 * size, then finishes each tail through its own object. Where the build is not for x86, the
 * kernels are empty and Available answers false.
 */
#include "package/Sha256Ni.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#define ZS_SHA_NI 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

// The state every hash starts from; Reset copies it in.
constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef ZS_SHA_NI
// Aligned to 16 so ZS_SHA_FOUR_ROUNDS can load four constants at a time with an aligned load;
// group n takes entries 4n to 4n+3.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Four rounds: the message words plus their constants, two rounds at a time.
#define ZS_SHA_FOUR_ROUNDS(abef, cdgh, words, group)                                                       \
    do {                                                                                                  \
        __m128i m = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound) + group)); \
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);                                                      \
        abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(m, 0x0E));                             \
    } while (0)

// The next four message words from the sixteen before them.
#define ZS_SHA_SCHEDULE(w0, w1, w2, w3) \
    _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3)

// The state as the instructions take it (ABEF and CDGH) and back.
__attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline void LoadState(const uint32_t (&state)[8],
                                                                                  __m128i& abef, __m128i& cdgh) {
    // state holds a to h in order, but the instructions want a, b, e, f in one register and c, d,
    // g, h in the other; these shuffles, the byte alignment and the blend build that layout.
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    abef = _mm_alignr_epi8(cdab, efgh, 8);
    cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
}

__attribute__((target("sha,ssse3,sse4.1"), always_inline)) inline void StoreState(__m128i abef, __m128i cdgh,
                                                                                   uint32_t (&state)[8]) {
    // The inverse of LoadState: it puts a to h back in order, so Finish can read state_ word by
    // word.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// One 64-byte block's sixteen message words, in the instructions' order.
#define ZS_SHA_LOAD_WORDS(data, w0, w1, w2, w3)                                    \
    do {                                                                           \
        const __m128i* in = reinterpret_cast<const __m128i*>(data);                \
        w0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), byteOrder);                 \
        w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteOrder);                 \
        w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteOrder);                 \
        w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteOrder);                 \
    } while (0)

// Hashes `count` 64-byte blocks into the state. The stack is aligned on
// entry: a 32-bit Windows thread may start with only 4-byte alignment.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer)) void HashBlocks(
    uint32_t (&state)[8], const uint8_t* data, size_t count) {
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abef, cdgh;
    // The state stays in registers across all the blocks and is stored once at the end.
    LoadState(state, abef, cdgh);
    for (; count > 0; --count, data += 64) {
        // Kept for the closing addition: each block's result is added to the state that block
        // started from.
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w0, w1, w2, w3;
        ZS_SHA_LOAD_WORDS(data, w0, w1, w2, w3);
        // The first sixteen rounds use the loaded words as they are.
        ZS_SHA_FOUR_ROUNDS(abef, cdgh, w0, 0);
        ZS_SHA_FOUR_ROUNDS(abef, cdgh, w1, 1);
        ZS_SHA_FOUR_ROUNDS(abef, cdgh, w2, 2);
        ZS_SHA_FOUR_ROUNDS(abef, cdgh, w3, 3);
        // Three passes of four groups cover groups 4 to 15, each deriving four new words from the
        // sixteen before them, for 64 rounds in all.
        for (int group = 4; group < 16; group += 4) {
            // The four registers take turns holding the oldest words, so each schedule step
            // overwrites the one no longer needed.
            w0 = ZS_SHA_SCHEDULE(w0, w1, w2, w3);
            ZS_SHA_FOUR_ROUNDS(abef, cdgh, w0, group);
            w1 = ZS_SHA_SCHEDULE(w1, w2, w3, w0);
            ZS_SHA_FOUR_ROUNDS(abef, cdgh, w1, group + 1);
            w2 = ZS_SHA_SCHEDULE(w2, w3, w0, w1);
            ZS_SHA_FOUR_ROUNDS(abef, cdgh, w2, group + 2);
            w3 = ZS_SHA_SCHEDULE(w3, w0, w1, w2);
            ZS_SHA_FOUR_ROUNDS(abef, cdgh, w3, group + 3);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    StoreState(abef, cdgh, state);
}

// The same for two messages at once, their instructions interleaved: each
// round waits for the one before it, so one message alone leaves the SHA
// unit idle much of the time (1.5 times the throughput on the build
// machine's processor). A 32-bit build has eight vector registers, not
// sixteen, and keeps some of the words on the stack: a 64-bit build held to
// eight still had 1.3 times the throughput of one message at a time.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer)) void HashBlocksPair(
    uint32_t (&stateA)[8], uint32_t (&stateB)[8], const uint8_t* a, const uint8_t* b, size_t count) {
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i abefA, cdghA, abefB, cdghB;
    LoadState(stateA, abefA, cdghA);
    LoadState(stateB, abefB, cdghB);
    // Both messages advance one block per pass, so they must have the same number of blocks.
    for (; count > 0; --count, a += 64, b += 64) {
        const __m128i abefBeforeA = abefA, cdghBeforeA = cdghA;
        const __m128i abefBeforeB = abefB, cdghBeforeB = cdghB;
        __m128i w0, w1, w2, w3, v0, v1, v2, v3;
        ZS_SHA_LOAD_WORDS(a, w0, w1, w2, w3);
        ZS_SHA_LOAD_WORDS(b, v0, v1, v2, v3);
        // Each step of A is followed by the same step of B, so one can run while the other waits
        // on its previous round.
        ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w0, 0);
        ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v0, 0);
        ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w1, 1);
        ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v1, 1);
        ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w2, 2);
        ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v2, 2);
        ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w3, 3);
        ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v3, 3);
        for (int group = 4; group < 16; group += 4) {
            w0 = ZS_SHA_SCHEDULE(w0, w1, w2, w3);
            v0 = ZS_SHA_SCHEDULE(v0, v1, v2, v3);
            ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w0, group);
            ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v0, group);
            w1 = ZS_SHA_SCHEDULE(w1, w2, w3, w0);
            v1 = ZS_SHA_SCHEDULE(v1, v2, v3, v0);
            ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w1, group + 1);
            ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v1, group + 1);
            w2 = ZS_SHA_SCHEDULE(w2, w3, w0, w1);
            v2 = ZS_SHA_SCHEDULE(v2, v3, v0, v1);
            ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w2, group + 2);
            ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v2, group + 2);
            w3 = ZS_SHA_SCHEDULE(w3, w0, w1, w2);
            v3 = ZS_SHA_SCHEDULE(v3, v0, v1, v2);
            ZS_SHA_FOUR_ROUNDS(abefA, cdghA, w3, group + 3);
            ZS_SHA_FOUR_ROUNDS(abefB, cdghB, v3, group + 3);
        }
        abefA = _mm_add_epi32(abefA, abefBeforeA);
        cdghA = _mm_add_epi32(cdghA, cdghBeforeA);
        abefB = _mm_add_epi32(abefB, abefBeforeB);
        cdghB = _mm_add_epi32(cdghB, cdghBeforeB);
    }
    StoreState(abefA, cdghA, stateA);
    StoreState(abefB, cdghB, stateB);
}

#undef ZS_SHA_LOAD_WORDS
#undef ZS_SHA_FOUR_ROUNDS
#undef ZS_SHA_SCHEDULE
#else
// Without x86 these do nothing; Available returns false there, so callers do not reach them.
void HashBlocks(uint32_t (&)[8], const uint8_t*, size_t) {}
void HashBlocksPair(uint32_t (&)[8], uint32_t (&)[8], const uint8_t*, const uint8_t*, size_t) {}
#endif

}  // namespace

bool Sha256Ni::Available() {
#ifdef ZS_SHA_NI
    // Computed once, on the first call; the initialisation of a static local also makes concurrent
    // first calls wait for that one result.
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // CPUID leaf 1 reports SSSE3 and SSE4.1 in ECX, and leaf 7, subleaf 0, reports SHA in EBX;
        // a processor lacking a leaf makes the query fail and the answer false.
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool ssse3 = (c & bit_SSSE3) != 0;
        const bool sse41 = (c & bit_SSE4_1) != 0;
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return ssse3 && sse41 && (b & bit_SHA) != 0;
    }();
    return available;
#else
    return false;
#endif
}

Sha256Ni::Sha256Ni() { Reset(); }

void Sha256Ni::Reset() {
    std::memcpy(state_, kInitial, sizeof state_);
    buffered_ = 0;
    total_ = 0;
}

void Sha256Ni::Update(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Counted before any hashing, since Finish encodes the total in bits.
    total_ += size;
    // A partial block is topped up first; if the input does not complete it, everything stays
    // buffered. With 40 bytes buffered and 30 added, 24 complete the block, which is hashed, and
    // the other 6 go on below.
    if (buffered_ > 0) {
        const size_t take = size < 64 - buffered_ ? size : 64 - buffered_;
        std::memcpy(buffer_ + buffered_, bytes, take);
        buffered_ += take;
        bytes += take;
        size -= take;
        if (buffered_ < 64) return;
        HashBlocks(state_, buffer_, 1);
        buffered_ = 0;
    }
    // Whole blocks are hashed straight from the input without copying; the remainder, under 64
    // bytes, waits in buffer_ for the next call.
    if (size >= 64) {
        HashBlocks(state_, bytes, size / 64);
        bytes += size - size % 64;
        size %= 64;
    }
    if (size > 0) std::memcpy(buffer_, bytes, size);
    buffered_ = size;
}

void Sha256Ni::Finish(uint8_t (&digest)[32]) {
    // Taken before the Update below adds the padding to total_.
    const uint64_t bits = total_ * 8;
    // The closing 1 bit, zeros up to 8 bytes short of a block's end, then
    // the message's length in bits, big-endian.
    uint8_t tail[128] = {0x80};
    // The tail must end on a block boundary with 0x80 and the eight length bytes both inside it.
    // 10 bytes buffered gives 54 (one block); 55 gives 9 (0x80, then the length); 56 needs 72,
    // which fills two blocks.
    const size_t tailSize = (buffered_ < 56 ? 64 : 128) - buffered_;
    for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(tail, tailSize);
    // Each state word goes out big-endian.
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state_[i]);
    }
    // Reset so the object can take a new message.
    Reset();
}

void Sha256Ni::HashPair(const void* a, const void* b, size_t size, uint8_t (&digestA)[32],
                        uint8_t (&digestB)[32]) {
    // Fresh objects start from the initial state with empty buffers.
    Sha256Ni first, second;
    const size_t whole = size - size % 64;
    HashBlocksPair(first.state_, second.state_, static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b),
                   size / 64);
    // HashBlocksPair went around Update, so the totals are set by hand. With size 100, whole is 64
    // and one block is hashed side by side; Update then buffers the last 36 bytes of each message
    // and brings total_ to 100.
    first.total_ = second.total_ = whole;
    first.Update(static_cast<const uint8_t*>(a) + whole, size - whole);
    second.Update(static_cast<const uint8_t*>(b) + whole, size - whole);
    first.Finish(digestA);
    second.Finish(digestB);
}
