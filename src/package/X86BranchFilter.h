#pragma once
// The filter for x86 and x64 code that a compressed package's frames go
// through before they are compressed, undone after they are decompressed.
// Calls and jumps (E8, E9) and, in x64 code, 64-bit loads, stores and
// address computations relative to the instruction pointer (REX.W 8B, 89,
// 8D with ModRM mod 00, r/m 101) end with a 32-bit displacement from the
// end of the instruction, so one function or datum used from many places
// shows as many different displacements. The filter turns each small
// displacement into the target itself (the position after the
// displacement plus the displacement), which repeats, and the compressor
// finds the repeats. Other bytes are left as they are; a product of x86
// and x64 programs shrinks by some 3-4% more.
//
// The rule, the same in both directions, so that the decoder meets exactly
// the displacements the encoder converted:
//  - bytes are scanned from the start; a displacement candidate starts
//    where the bytes before it, as they were before filtering (the decoder
//    has restored them by then), end with one of the opcodes above, and
//    its four bytes lie inside the buffer;
//  - a candidate is converted when no unconverted candidate starts in the
//    three bytes before it and its last byte is 0x00 or 0xFF (a
//    displacement within +-16 MiB); it is rewritten in 25 bits,
//    sign-extended, so that the result passes the same test, and the scan
//    goes on after it;
//  - an unconverted candidate is left as it is; the rule about the three
//    bytes before a conversion keeps a later conversion from changing the
//    byte that decided it.
// `position` is the buffer's offset in the whole data (the package), which
// both directions must give alike.
#include <cstddef>
#include <cstdint>

void EncodeX86Branches(uint8_t* data, size_t size, uint32_t position);
void DecodeX86Branches(uint8_t* data, size_t size, uint32_t position);
