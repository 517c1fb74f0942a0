#pragma once
// WriteDigests: the SHA-256 of what the run's writes put into files,
// computed on a thread of its own while the writes go on, so that the
// install record gets its digests without reading the files again and
// without holding up the copy. The writer hands each piece over as it
// writes it (a copy: its buffer is the writer's again at once), then the
// file's end; the digest goes to the journal that was active then
// (ChangeJournal::NoteWritten). Pieces wait in a bounded queue: a writer
// that gets far ahead waits for the hashing to catch up.
//
// One writer at a time (the run's thread); Drain before anything reads the
// notes or ends the journal.
#include <cstddef>
#include <cstdint>
#include <string>

class ChangeJournal;

// A file's measuring begins: until its End or Abandon, Add hands over its
// bytes in order. False when no measuring can be had (no thread could be
// started): the file is then measured from the disk if at all.
bool BeginWriteDigest();
void AddWriteDigest(const uint8_t* bytes, size_t size);
// The file `path` is complete and holds `size` bytes with the last-write
// time `lastWrite`; its note goes to `journal` once its digest is done.
void EndWriteDigest(ChangeJournal* journal, const std::u16string& path, uint64_t size, uint64_t lastWrite);
// The file was not written after all: its bytes are dropped.
void AbandonWriteDigest();
// A note of `path` that `journal` holds, and any still on its way, is
// worthless from here on (the file is about to change).
void ForgetWriteDigest(ChangeJournal* journal, const std::u16string& path);
// Returns once everything handed over has been hashed and noted.
void DrainWriteDigests();
