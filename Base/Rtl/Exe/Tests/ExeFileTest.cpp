// ExeFileTest.cpp: the file manager's archives over real files: what is compressed and how its trailer is
// read back, damaged streams found by their CRC and freed at the next open, shared records and buffers,
// linked ids, the archive copy with its throttle, sharing of paths, and thousands of streams through a
// close and an open.
#include "Base/Compress/Cmp.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Tests/ExeFileTestSupport.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/MemLocal.h"

#include "Platform/Aio/PlatAio.h"
#include "Platform/Aio/PlatAioLocal.h"
#include "Platform/Error/PlatError.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace {

// 100 bytes that compress to exactly packed bytes; empty when none of the mixes tried does.
Bytes WithPackedLength(unsigned packed) {
    // Puts a run of "abcabc" of growing length over the start of a pattern: the longer the run,
    // the better the data compresses, so the packed sizes pass through many values. Up to 64 seeds
    // times 101 run lengths are tried. Callers must check for an empty result, as a change in the
    // compressor can put a size out of reach.
    for (uint32_t seed = 0; seed < 64; ++seed) {
        for (unsigned same = 0; same <= 100; ++same) {
            Bytes data = ArcPattern(100, seed);
            for (unsigned i = 0; i < same; ++i) data[i] = 'a' + (uint8_t)(i % 3);
            Bytes out(100);
            unsigned bytes = 0;
            CmpCompress(out.data(), &bytes, data.data(), 100, nullptr, 0, 0);
            if (bytes == packed) return data;
        }
    }
    return {};
}

// The stored bytes of (id, stream 0) in a closed archive file, and the entry describing them.
bool StoredOnDisk(const Bytes& image, uint32_t id, Bytes* stored, ArchiveEntry* entry) {
    CArcImage parts(image);
    if (!parts.Ok()) return false;
    // The directory leads from an id to an entry by its index. Several ids may lead to one entry,
    // as linked ids do; the first record with this id is taken.
    for (const ArchiveDirRecord& record : parts.records) {
        if (record.fileId != id) continue;
        *entry = parts.entries[record.mftIndex];
        // Offset and size are used as they stand, so the entry must lie within the image.
        stored->assign(image.begin() + entry->offset, image.begin() + entry->offset + entry->size);
        return true;
    }
    return false;
}

// Builds one trailer record: size and type in two bytes each, low byte first, then the value. A
// well-formed size counts the 4 header bytes too, so a 4-byte value gives 8. The size is not
// worked out from the value, which lets tests declare one that does not match.
Bytes Trailer(uint16_t size, uint16_t type, const Bytes& value) {
    Bytes bytes = {(uint8_t)size, (uint8_t)(size >> 8), (uint8_t)type, (uint8_t)(type >> 8)};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

Bytes Le32(uint32_t value) {
    return {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
}

// Adds nothing to the fixture; it gives the archive tests a suite name of their own.
class ExeFileArchiveTest : public ExeFileFixture {};

} // namespace

TEST_F(ExeFileArchiveTest, WhatIsCompressedAndHowItIsStored) {
    struct StoreCase {
        const char* what;
        Bytes data;
        unsigned flags;
        uint32_t storedBytes;
        bool trailer;
    };
    // The trailer costs 8 bytes, and these sizes lie around the point where compression still pays
    // for 100 bytes: 40 + 8 = 48 is a gain, 92 + 8 = 100 is even and still stored compressed, 96 +
    // 8 = 104 would be longer, so the data is stored plain.
    const Bytes packed40 = WithPackedLength(40), packed92 = WithPackedLength(92),
                packed96 = WithPackedLength(96);
    ASSERT_FALSE(packed40.empty());
    ASSERT_FALSE(packed92.empty());
    ASSERT_FALSE(packed96.empty());
    const StoreCase cases[] = {
        {"saves 60 bytes", packed40, 0, 48, true},
        {"saves exactly 8 bytes", packed92, 0, 100, true},
        {"saves only 4 bytes", packed96, 0, 100, false},
        {"does not compress", ArcPattern(100, 5), 0, 100, false},
        {"raw on request", packed40, EXE_FILE_WRITE_RAW, 100, false},
        {"empty", Bytes(), 0, 0, false},
    };
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    // The row number gives the id, 100 to 105, by which both the reads and the look at the closed
    // file find their case.
    for (unsigned i = 0; i < arrsize(cases); ++i) Write(archive, 100 + i, 0, cases[i].data, cases[i].flags);
    for (unsigned i = 0; i < arrsize(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        Bytes back;
        ASSERT_TRUE(Read(archive, 100 + i, 0, &back));
        EXPECT_EQ(back, cases[i].data);
    }
    // The image below is parsed straight from disk, so the archive has to be closed and its writes
    // finished first.
    ExeFileArchiveRelease(archive);
    Settle();

    const Bytes image = FileBytes("Vq.dat");
    for (unsigned i = 0; i < arrsize(cases); ++i) {
        const StoreCase& c = cases[i];
        SCOPED_TRACE(c.what);
        Bytes stored;
        ArchiveEntry entry = {};
        ASSERT_TRUE(StoredOnDisk(image, 100 + i, &stored, &entry));
        EXPECT_EQ(entry.size, c.storedBytes);
        // The trailer is part of the entry's size: 48 stored bytes with 8 extra leave 40 bytes of
        // compressed data.
        EXPECT_EQ(entry.extraBytes, c.trailer ? 8 : 0);
        // The CRC is over the bytes as stored, trailer included, so damage can be found without
        // expanding anything.
        EXPECT_EQ(entry.crc, CrcCompute(0, stored.data(), (unsigned)stored.size()));
        if (c.trailer) {
            // A record of 8 bytes, type 0x8001, holding the original length of 100.
            const Bytes expected = {8, 0, 0x01, 0x80, 100, 0, 0, 0};
            EXPECT_EQ(Bytes(stored.end() - 8, stored.end()), expected);
        } else {
            EXPECT_EQ(stored, c.data);
        }
    }
}

TEST_F(ExeFileArchiveTest, TrailersAndTheirDecoding) {
    const Bytes original = WithPackedLength(40);
    ASSERT_FALSE(original.empty());
    Bytes packed(100);
    unsigned packedBytes = 0;
    // The same call as in WithPackedLength, so this gives the 40 bytes that function looked for.
    CmpCompress(packed.data(), &packedBytes, original.data(), 100, nullptr, 0, 0);
    packed.resize(packedBytes);
    auto with = [&](std::initializer_list<Bytes> parts) {
        Bytes stored = packed;
        for (const Bytes& part : parts) stored.insert(stored.end(), part.begin(), part.end());
        return stored;
    };
    const Bytes length = Trailer(8, 0x8001, Le32(100));
    // extraBytes says how many bytes at the end of stored are the trailer. It is kept apart from
    // the data so that a row can make the two disagree.
    struct DecodeCase {
        const char* what;
        Bytes stored;
        uint32_t extraBytes;
        unsigned result;
    };
    // A type with its top bit set must be known, so 0x8002 is corrupt, while 0x0005 is stepped
    // over by its size: 6 bytes, then the length record's 8, make the trailer of 14. A length
    // record must be 8 bytes and may not declare less than the packed data, as 39 for 40 bytes
    // does. Records must fill the trailer exactly: one declaring 12 in a trailer of 6 is corrupt.
    const DecodeCase cases[] = {
        {"the length record", with({length}), 8, EXE_DECODE_EXPANDED},
        {"an unknown record skipped", with({Trailer(6, 0x0005, {1, 2}), length}), 14, EXE_DECODE_EXPANDED},
        {"only records that may be skipped", with({Trailer(6, 0x0005, {1, 2})}), 6, EXE_DECODE_EXPANDED},
        {"no trailer at all", packed, 0, EXE_DECODE_PLAIN},
        {"type 0x8002", with({Trailer(8, 0x8002, Le32(100))}), 8, EXE_DECODE_CORRUPT},
        {"a length far too long", with({Trailer(8, 0x8001, Le32(0xFFFFFFFF))}), 8, EXE_DECODE_CORRUPT},
        {"a length shorter than the data", with({Trailer(8, 0x8001, Le32(packedBytes - 1))}), 8,
         EXE_DECODE_CORRUPT},
        {"a length record of 12 bytes", with({Trailer(12, 0x8001, Le32(100)), Le32(0)}), 12,
         EXE_DECODE_CORRUPT},
        {"a record shorter than its header", with({Trailer(2, 0x0005, {}), length}), 12, EXE_DECODE_CORRUPT},
        {"a record running past the trailer", with({Trailer(12, 0x0005, {0, 0})}), 6, EXE_DECODE_CORRUPT},
        {"a trailer of 3 bytes", with({Bytes{8, 0, 1}}), 3, EXE_DECODE_CORRUPT},
        {"a trailer longer than the stream", Bytes{8, 0, 1, 0x80}, 8, EXE_DECODE_CORRUPT},
        {"damaged compressed bytes", Bytes(40, 0xFF), 0, EXE_DECODE_CORRUPT},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stored = c.stored;
        uint32_t extra = c.extraBytes;
        // The row is found by its text, so both strings must change together. Its 40 bytes of 0xFF
        // get a good length record here, which leaves the compressed data as the only thing wrong.
        if (!strcmp(c.what, "damaged compressed bytes")) {
            stored.insert(stored.end(), length.begin(), length.end());
            extra = 8;
        }
        // Starts as null so that the last check can show that plain and corrupt streams yield no
        // buffer.
        CExeBuffer* expanded = nullptr;
        EXPECT_EQ(ExeFileDecodeStored(stored.data(), (uint32_t)stored.size(), extra, &expanded), c.result);
        if (c.result == EXE_DECODE_EXPANDED) {
            ASSERT_NE(expanded, nullptr);
            // The length record gives the original; skippable records alone leave the stored bytes.
            const bool decompressed = c.extraBytes != 6;
            EXPECT_EQ(Bytes(expanded->Data(), expanded->Data() + expanded->m_totalBytes),
                      decompressed ? original : packed);
            EXPECT_EQ(expanded->Data()[expanded->m_totalBytes], 0);
            // An expanded buffer belongs to the caller.
            delete expanded;
        } else {
            EXPECT_EQ(expanded, nullptr);
        }
    }
}

namespace {

// The largest single request the allocator saw.
std::atomic<size_t> s_largestRequest{0};
// The size is noted before the request is made, so a huge one counts even when malloc refuses it.
void* NoteAlloc(size_t bytes) {
    s_largestRequest = std::max(s_largestRequest.load(), bytes);
    return malloc(bytes);
}
// Notes the whole new size, not just the growth.
void* NoteRealloc(void* block, size_t bytes) {
    s_largestRequest = std::max(s_largestRequest.load(), bytes);
    return realloc(block, bytes);
}
// Just the two functions that ask for memory are wrapped; freeing and measuring go straight to the
// C library.
const MemHeap s_notingHeap = {NoteAlloc, NoteRealloc, free, malloc_usable_size};

} // namespace

// Trailers that cannot be decoded read as corrupt on every lock, and cost no memory for the length they
// declare.
TEST_F(ExeFileArchiveTest, UndecodableTrailerReadsAsCorruptOnEveryLock) {
    struct Case {
        const char* what;
        Bytes stored;
    };
    // The last 8 bytes of each row are its trailer. Lengths stand low byte first: 0, 0, 0, 0x70 is
    // 0x70000000, or 1.75 GiB, and 0, 0xF0, 0xFF, 0x7F is 0x7FFFF000, 4096 bytes below 2 GiB.
    const Case cases[] = {
        {"an unknown type that must be known", {1, 2, 3, 4, 8, 0, 0x02, 0x80, 100, 0, 0, 0}},
        {"one byte declaring 1.75 GiB", {0, 8, 0, 0x01, 0x80, 0, 0, 0, 0x70}},
        {"a word declaring 2 GiB less a page", {0, 0, 0, 0, 8, 0, 0x01, 0x80, 0, 0xF0, 0xFF, 0x7F}},
    };
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    for (unsigned n = 0; n < arrsize(cases); ++n) {
        SCOPED_TRACE(cases[n].what);
        const Bytes& stored = cases[n].stored;
        {
            // Storing ready-made bytes is done here with the manager's lock held. The scope ends
            // before the open and the locks below, which are called without it.
            CPlatCritSectScope lock(ExeFileLock());
            ExeFileArchiveWriteStored(archive, 0x1234, n, stored.data(), (uint32_t)stored.size(), 8);
        }
        CLogRecorder log;
        CExeArchiveFile* record = nullptr;
        // Opening succeeds although the content cannot be decoded; that shows only at the lock.
        ASSERT_TRUE(ExeFileArchiveOpenFile(archive, 0x1234, n, FILE_OPEN_READ, &record));
        // The log writes the stream in hex. The decimal digits of n serve as long as there are at
        // most ten cases.
        const std::string line = "File 0x1234 stream 0x" + std::to_string(n) + " is corrupt";
        for (unsigned i = 1; i <= 2; ++i) {
            // Starts at 99 so that a count never set is not taken for an empty stream.
            unsigned bytes = 99;
            s_largestRequest = 0;
            // The noting heap is in place just for the lock, so that the size noted belongs to the
            // decoding and not to the test's own vectors and strings.
            MemSetHeap(&s_notingHeap);
            const void* data = ExeFileArchiveLock(archive, 0x1234, n, &bytes);
            MemSetHeap(nullptr);
            // Under 1 MiB, though two of the rows declare well over 1 GiB: the length must be
            // judged before memory is asked for.
            EXPECT_LT(s_largestRequest.load(), 1u << 20);
            ASSERT_NE(data, nullptr);
            // Corrupt content looks like an empty stream, with a pointer that is not null and has
            // to be unlocked like another. Only the log tells them apart, with one line for each
            // lock.
            EXPECT_EQ(bytes, 0u);
            ExeFileUnlock(data);
            EXPECT_EQ(log.Count(LOG_ERROR, line.c_str()), i);
        }
        ExeFileArchiveClose(archive, 0x1234, n, &record);
    }
    ExeFileArchiveRelease(archive);
    Settle();
    // The writable archive was marked for a full check.
    EXPECT_EQ(FileBytes("Vq.dat")[28] & HEADER_FLAG_VERIFY, HEADER_FLAG_VERIFY);
}

TEST_F(ExeFileArchiveTest, FlippedByteReadsAsCorruptAndTheNextOpenFreesTheFile) {
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    const Bytes damaged = ArcPattern(3000, 1), kept = ArcPattern(2000, 2);
    Write(archive, 5, 0, damaged);
    Write(archive, 5, 1, ArcPattern(100, 3));
    // File 5 now has two streams and two names; all of them must go when stream 0 proves damaged.
    ASSERT_TRUE(ExeFileArchiveLink(archive, 0x80000005, 5));
    Write(archive, 6, 0, kept);
    ExeFileArchiveRelease(archive);
    Settle();

    Bytes image = FileBytes("Vq.dat");
    Bytes stored;
    ArchiveEntry entry = {};
    ASSERT_TRUE(StoredOnDisk(image, 5, &stored, &entry));
    // One bit in the content is flipped while entry and directory stay intact, so only the
    // stream's CRC can show it.
    image[entry.offset + 1000] ^= 0x08;
    PutFileBytes("Vq.dat", image);

    CLogRecorder log;
    archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    // The open does not look into the streams, so nothing is repaired yet. The damage comes to
    // light at the read below.
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u);
    Bytes back;
    ASSERT_TRUE(Read(archive, 5, 0, &back));
    EXPECT_TRUE(back.empty());
    ASSERT_TRUE(Read(archive, 5, 0, &back));
    // The first read does not leave an empty stream behind as good: the second finds the damage
    // again and logs it again.
    EXPECT_EQ(log.Count(LOG_ERROR, "File 0x5 stream 0x0 is corrupt"), 2u);
    ASSERT_TRUE(Read(archive, 6, 0, &back));
    EXPECT_EQ(back, kept);
    ExeFileArchiveRelease(archive);
    Settle();

    archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    // The reads that found the damage left the archive due for a check, and this open makes it.
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
    EXPECT_FALSE(ExeFileArchiveExists(archive, 5, 0));
    // The repair frees the file as a whole: stream 1 was undamaged, and the linked id named the
    // same file.
    EXPECT_FALSE(ExeFileArchiveExists(archive, 5, 1));
    EXPECT_FALSE(ExeFileArchiveExists(archive, 0x80000005, 0));
    ASSERT_TRUE(Read(archive, 6, 0, &back));
    EXPECT_EQ(back, kept);
    ExeFileArchiveRelease(archive);
}

TEST_F(ExeFileArchiveTest, HandlesShareRecordsAndEmptyStreamsAreNeverRead) {
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    Write(archive, 1, 0, ArcPattern(5000, 1));
    Write(archive, 2, 0, Bytes());
    // Closing and opening again makes the content come from disk, so that the reads can be
    // counted.
    ExeFileArchiveRelease(archive);
    Settle();

    CExeIoSpy spy;
    archive = OpenArchive("Vq.dat", FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    // Drops the reads made by opening the archive itself.
    spy.Clear();
    CExeArchiveFile *first = nullptr, *second = nullptr, *empty = nullptr;
    ASSERT_TRUE(ExeFileArchiveOpenFile(archive, 1, 0, FILE_OPEN_READ, &first));
    ASSERT_TRUE(ExeFileArchiveOpenFile(archive, 1, 0, FILE_OPEN_READ, &second));
    EXPECT_EQ(first, second);
    ASSERT_TRUE(ExeFileArchiveOpenFile(archive, 2, 0, FILE_OPEN_READ, &empty));
    EXPECT_TRUE(ExeFileRecordIsReady(empty));
    EXPECT_EQ(spy.Count('r'), 1u); // one read, for both handles; none for the empty stream
    unsigned bytes1 = 0, bytes2 = 0, bytes0 = 9;
    const void* data1 = ExeFileRecordLock(first, &bytes1);
    const void* data2 = ExeFileArchiveLock(archive, 1, 0, &bytes2);
    const void* data0 = ExeFileRecordLock(empty, &bytes0);
    // A lock by record and a lock by id reach the same buffer.
    EXPECT_EQ(data1, data2);
    EXPECT_EQ(bytes1, 5000u);
    EXPECT_EQ(bytes0, 0u);
    EXPECT_NE(data0, nullptr);
    ExeFileUnlock(data0);
    // The two pointers are equal, but each lock needs an unlock of its own.
    ExeFileUnlock(data1);
    ExeFileUnlock(data2);
    ExeFileArchiveClose(archive, 1, 0, &first);
    ExeFileArchiveClose(archive, 1, 0, &second);
    ExeFileArchiveClose(archive, 2, 0, &empty);
    // Closing also clears the caller's handle.
    EXPECT_EQ(first, nullptr);
    // Ids that do not exist: absent for reading, present enough for writing.
    CExeArchiveFile* none = nullptr;
    EXPECT_FALSE(ExeFileArchiveOpenFile(archive, 3, 0, FILE_OPEN_READ, &none));
    ExeFileArchiveRelease(archive);
}

TEST_F(ExeFileArchiveTest, OpenWithoutReadingAndWritesSeenAtOnce) {
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    CExeArchiveFile* record = nullptr;
    EXPECT_FALSE(ExeFileArchiveOpenFile(archive, 9, 0, 0, &record));              // exists?
    // A missing id may be opened for writing, but there is no record to hand out before the first
    // write.
    EXPECT_TRUE(ExeFileArchiveOpenFile(archive, 9, 0, FILE_OPEN_WRITE, &record)); // nothing opened
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(ExeFileArchiveOpenFile(archive, 9, 0, FILE_OPEN_READ | FILE_OPEN_WRITE, &record));
    EXPECT_EQ(record, nullptr);
    // The write makes the record, and a lock sees its content at once, however far its write got.
    for (unsigned round = 0; round < 50; ++round) {
        // Length and content both change from round to round, so an older write read back by
        // mistake would show.
        const Bytes data = ArcPattern(4000 + round, round);
        // The close in the round before set record to null, so each round's write has to supply it
        // again.
        ExeFileArchiveWrite(archive, 9, 0, data.data(), (unsigned)data.size(), 0, &record);
        ASSERT_NE(record, nullptr);
        unsigned bytes = 0;
        const uint8_t* locked = (const uint8_t*)ExeFileRecordLock(record, &bytes);
        EXPECT_EQ(Bytes(locked, locked + bytes), data);
        ExeFileUnlock(locked);
        ExeFileArchiveClose(archive, 9, 0, &record);
        Bytes back;
        ASSERT_TRUE(Read(archive, 9, 0, &back)); // a new read open while the write may be in flight
        EXPECT_EQ(back, data);
    }
    EXPECT_TRUE(ExeFileArchiveOpenFile(archive, 9, 0, 0, &record));
    ExeFileArchiveRelease(archive);
}

TEST_F(ExeFileArchiveTest, LinkedIdsAndAReaderThatOutlivesItsIds) {
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    const Bytes old = ArcPattern(3000, 1), fresh = ArcPattern(3100, 2);
    Write(archive, 10, 0, old);
    CExeArchiveFile* reader = nullptr;
    // The reader holds the old content from before the id moves.
    ASSERT_TRUE(ExeFileArchiveOpenFile(archive, 10, 0, FILE_OPEN_READ, &reader));

    // A new version under a temporary id, then linked: the old version loses its last name.
    Write(archive, 0x8000000A, 0, fresh);
    // The first id becomes a name of the file that the second one names. Here 10 moves over to the
    // new file, and 0x8000000A stays as its other name.
    ASSERT_TRUE(ExeFileArchiveLink(archive, 10, 0x8000000A));
    uint32_t lowest = 0, highest = 0;
    // The range covers the ids that name the same file, which shows that both now do.
    ASSERT_TRUE(ExeFileArchiveGetIdRange(archive, 10, &lowest, &highest));
    EXPECT_EQ(lowest, 10u);
    EXPECT_EQ(highest, 0x8000000Au);
    // A third file takes the entry the old version left.
    Write(archive, 11, 0, ArcPattern(50, 3));

    // The reader keeps what it opened; new readers see the new version and the third file theirs.
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)ExeFileRecordLock(reader, &bytes);
    EXPECT_EQ(Bytes(data, data + bytes), old);
    ExeFileUnlock(data);
    ExeFileArchiveClose(archive, 10, 0, &reader);
    Bytes back;
    ASSERT_TRUE(Read(archive, 10, 0, &back));
    EXPECT_EQ(back, fresh);
    ASSERT_TRUE(Read(archive, 11, 0, &back));
    EXPECT_EQ(back, ArcPattern(50, 3));

    EXPECT_TRUE(ExeFileArchiveDelete(archive, 0x8000000A)); // one of two names: the file stays
    ASSERT_TRUE(Read(archive, 10, 0, &back));
    EXPECT_EQ(back, fresh);
    EXPECT_TRUE(ExeFileArchiveDelete(archive, 10)); // the last: it goes
    EXPECT_FALSE(ExeFileArchiveExists(archive, 10, 0));
    ExeFileArchiveRelease(archive);
}

TEST_F(ExeFileArchiveTest, SharingOpenCodesAndForeignFiles) {
    // Starts at 99, so the 0 checked after a good open must have been set by it.
    unsigned error = 99;
    EXPECT_EQ(OpenArchive("missing.dat", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_FOUND);

    CExeArchive* archive = OpenArchive("Vq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(OpenArchive("VQ.DAT", FILE_OPEN_READ, &error), archive); // one object per path
    // Two opens made two references. This gives back one, so the archive is still open when the
    // disk open below is refused.
    ExeFileArchiveRelease(archive);
    // A path is open either as an archive or as a disk file, not as both; the plain file below
    // shows the same rule from the other side.
    EXPECT_EQ(ExeFileDiskOpen(Path("Vq.dat").c_str(), FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);

    m_folder.WriteFile("plain.txt", "not an archive at all, just some text");
    CExeDiskFile* disk = ExeFileDiskOpen(Path("plain.txt").c_str(), FILE_OPEN_READ, &error);
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(OpenArchive("plain.txt", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_SHARING);
    ExeFileDiskRelease(disk);
    ExeFileArchiveRelease(archive);
    Settle(); // the disk file goes with its read

    CLogRecorder log;
    // With the disk file gone the content is looked at for the first time, and a reader gets
    // another code than before.
    EXPECT_EQ(OpenArchive("plain.txt", FILE_OPEN_READ, &error), nullptr);
    EXPECT_EQ(error, (unsigned)FILE_ERROR_NOT_ARCHIVE);
    EXPECT_EQ(log.Count(LOG_ERROR, "not a valid archive"), 1u);
    // Writable: a new archive over it.
    archive = OpenArchive("plain.txt", FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_NE(archive, nullptr);
    Write(archive, 1, 0, ArcPattern(10, 1));
    ExeFileArchiveRelease(archive);
    Settle();
    // The new archive ends on a whole block, with no odd bytes of the old text behind it.
    EXPECT_EQ(FileBytes("plain.txt").size() % ARCHIVE_BLOCK_SIZE, 0u);
    archive = OpenArchive("plain.txt", FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(ExeFileArchiveExists(archive, 1, 0));
    // Shared for reading: a writer cannot share it.
    EXPECT_EQ(OpenArchive("plain.txt", FILE_OPEN_READ | FILE_OPEN_WRITE, &error), nullptr);
    EXPECT_NE(error, 0u);
    ExeFileArchiveRelease(archive);
}

TEST_F(ExeFileArchiveTest, ChangesLeftWithAutoFlushOffAreSavedAtTheLastRelease) {
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    // Without auto flush the write alone need not bring the archive's tables to disk, so the last
    // release has to.
    ExeFileArchiveSetAutoFlush(archive, false);
    Write(archive, 3, 0, ArcPattern(700, 3));
    ExeFileArchiveRelease(archive);
    Settle();
    archive = OpenArchive("Vq.dat", FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    Bytes back;
    ASSERT_TRUE(Read(archive, 3, 0, &back));
    EXPECT_EQ(back, ArcPattern(700, 3));
    ExeFileArchiveRelease(archive);
}

// ---- The archive copy ----

namespace {

// Keeps each report for the test to look at; returning 1 lets the copy go on.
unsigned CountProgress(void* param, uint64_t done, uint64_t total) {
    auto* calls = (std::vector<std::pair<uint64_t, uint64_t>>*)param;
    calls->push_back({done, total});
    return 1;
}

// The first call raises the counter to 1 and returns 1, to go on; the second raises it to 2 and
// returns 0, which stops the copy.
unsigned CancelAfterOne(void* param, uint64_t, uint64_t) {
    return ++*(unsigned*)param < 2;
}

} // namespace

TEST_F(ExeFileArchiveTest, CopyBringsOverWhatTheDestinationLacks) {
    CExeArchive* source = OpenArchive("media.dat");
    CExeArchive* destination = OpenArchive("Vq.dat");
    ASSERT_TRUE(source && destination);
    Write(source, 1, 0, ArcPattern(3000, 10));
    Write(source, 1, 1, ArcPattern(200, 11));
    Write(source, 2, 0, Bytes()); // an empty file is a file too
    Write(source, 3, 0, ArcPattern(500, 30));
    ASSERT_TRUE(ExeFileArchiveLink(source, 300, 3)); // two names
    Write(source, 4, 0, ArcPattern(100, 40));        // the destination has a newer one
    Write(source, 5, 0, ArcPattern(100, 50));        // the destination has the same
    Write(destination, 4, 0, ArcPattern(100, 41));
    // File 4 has a second name here that the source does not know. It must not be mistaken for
    // something to bring over.
    ASSERT_TRUE(ExeFileArchiveLink(destination, 400, 4));
    Write(destination, 5, 0, ArcPattern(100, 51));

    // The copy works from this list, made before it starts.
    TArray<ArchiveStreamRecord> records;
    ExeFileArchiveListStreams(source, &records);
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // Starts as true, so the copy has to clear it.
    bool canceled = true;
    ExeFileArchiveCopy(source, destination, &records, CountProgress, &calls, &canceled);
    EXPECT_FALSE(canceled);
    ASSERT_FALSE(calls.empty());
    // The last report must be of the whole amount, or a progress display would stop short.
    EXPECT_EQ(calls.back().first, calls.back().second);

    struct Expect {
        uint32_t id;
        unsigned stream;
        Bytes data;
    };
    // Files 4 and 5 keep the destination's own patterns, 41 and 51: an id that exists there is not
    // replaced, whatever the source holds.
    const Expect expected[] = {
        {1, 0, ArcPattern(3000, 10)}, {1, 1, ArcPattern(200, 11)},   {2, 0, Bytes()},
        {3, 0, ArcPattern(500, 30)},  {300, 0, ArcPattern(500, 30)}, {4, 0, ArcPattern(100, 41)},
        {5, 0, ArcPattern(100, 51)},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        Bytes back;
        ASSERT_TRUE(Read(destination, e.id, e.stream, &back));
        EXPECT_EQ(back, e.data);
    }
    uint32_t lowest = 0, highest = 0;
    EXPECT_TRUE(ExeFileArchiveGetIdRange(destination, 3, &lowest, &highest));
    // 3 and 300 arrive as two names of one file, not as two copies.
    EXPECT_EQ(highest, 300u);
    // While being copied, a file stands under its id with the top bit set. Once it is linked under
    // its own id, that name must be gone.
    for (uint32_t id : {1u, 2u, 3u, 300u})
        EXPECT_FALSE(ExeFileArchiveExists(destination, id | 0x80000000, 0));
    ExeFileArchiveRelease(source);
    ExeFileArchiveRelease(destination);
}

TEST_F(ExeFileArchiveTest, CanceledCopyLeavesTemporaryIds) {
    CExeArchive* source = OpenArchive("media.dat");
    CExeArchive* destination = OpenArchive("Vq.dat");
    ASSERT_TRUE(source && destination);
    // With one stream to a file, each stream that goes across completes a file.
    for (uint32_t id = 1; id <= 4; ++id) Write(source, id, 0, ArcPattern(1000, id));
    TArray<ArchiveStreamRecord> records;
    ExeFileArchiveListStreams(source, &records);
    unsigned calls = 0;
    bool canceled = false;
    ExeFileArchiveCopy(source, destination, &records, CancelAfterOne, &calls, &canceled);
    EXPECT_TRUE(canceled);
    EXPECT_EQ(calls, 2u);
    // Two streams went across before the stop; the second was never linked under its own id.
    unsigned temporary = 0, real = 0;
    for (uint32_t id = 1; id <= 4; ++id) {
        temporary += ExeFileArchiveExists(destination, id | 0x80000000, 0);
        real += ExeFileArchiveExists(destination, id, 0);
    }
    EXPECT_EQ(temporary, 1u);
    // The first file was linked under its own id before the stop came at the second report.
    EXPECT_EQ(real, 1u);
    ExeFileArchiveRelease(source);
    ExeFileArchiveRelease(destination);
}

// A disk that takes no writes until let go: what is written piles up in flight.
std::atomic<bool> s_holdWrites{false};
// A refusal code turns a write away while the flag is set; 0 lets a request through. Reads are not
// held, so the copy can go on filling memory.
unsigned HoldWrites(const PlatAioRequest* request) {
    return request->write && s_holdWrites.load() ? (unsigned)PLAT_ERROR_NO_SYSTEM_RESOURCES : 0u;
}

TEST_F(ExeFileArchiveTest, CopyThrottleBoundsTheBytesInFlight) {
    CExeArchive* source = OpenArchive("media.dat");
    ASSERT_NE(source, nullptr);
    // 24 streams of 256 KiB are 6 MiB, six times the limit set below, so a copy that ignored the
    // limit would go far past it.
    constexpr unsigned STREAM = 256 << 10;
    constexpr uint32_t FILES = 24;
    // Stored raw, a stream takes its full 256 KiB, which keeps the bytes in flight predictable.
    for (uint32_t id = 1; id <= FILES; ++id) Write(source, id, 0, ArcPattern(STREAM, id), EXE_FILE_WRITE_RAW);
    ExeFileArchiveRelease(source);
    Settle();

    source = OpenArchive("media.dat", FILE_OPEN_READ);
    CExeArchive* destination = OpenArchive("Vq.dat");
    ASSERT_TRUE(source && destination);
    constexpr uint64_t LIMIT = 1 << 20;
    ExeFileTestSetCopyThrottle(LIMIT);
    // Forgets the peak left by earlier work, such as the writes that filled the source.
    ExeFileTestResetPeak();
    TArray<ArchiveStreamRecord> records;
    ExeFileArchiveListStreams(source, &records);

    // The disk holds every write until the copy has reached its limit; without the throttle the copy
    // would have read everything by then.
    s_holdWrites = true;
    // The refusal must be in place before the copy issues its first write.
    PlatAioTestSetRefuse(HoldWrites);
    std::atomic<bool> copied{false};
    // The copy blocks this thread while it waits at its limit, so the writes must be let go from
    // another one. The check of copied ends the loop if the copy finishes without getting that
    // far.
    std::thread release([&] {
        while (!copied && ExeFileTestBytesInFlight() < LIMIT) std::this_thread::yield();
        s_holdWrites = false;
    });
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    bool canceled = false;
    ExeFileArchiveCopy(source, destination, &records, CountProgress, &calls, &canceled);
    copied = true;
    release.join();
    ExeFileTestSetCopyThrottle(0);
    const uint64_t peak = ExeFileTestPeakBytesInFlight();
    // Shows that the limit was really reached; without this the upper bound could hold for a copy
    // that never had to wait.
    EXPECT_GE(peak, LIMIT);
    // The stream that reaches the limit may carry the count past it, so one more stream is allowed
    // for: at most 1314816 bytes, against 6291456 for all the files.
    EXPECT_LE(peak, LIMIT + STREAM + 4096);
    Bytes back;
    for (uint32_t id = 1; id <= FILES; ++id) {
        ASSERT_TRUE(Read(destination, id, 0, &back));
        EXPECT_EQ(back, ArcPattern(STREAM, id));
    }
    ExeFileArchiveRelease(source);
    ExeFileArchiveRelease(destination);
    Settle();
    // Taken out only after Settle, when the last writes have passed through it.
    PlatAioTestSetRefuse(nullptr);
}

TEST_F(ExeFileArchiveTest, TenThousandRandomStreamsThroughACloseAndAnOpen) {
    // A fixed seed gives the same archive in each run, so a failure can be repeated.
    std::mt19937 random(2024);
    // A later write to the same id and stream replaces the earlier one, here as in the archive.
    std::map<std::pair<uint32_t, unsigned>, Bytes> expected;
    CExeArchive* archive = OpenArchive("Vq.dat");
    ASSERT_NE(archive, nullptr);
    ExeFileArchiveSetAutoFlush(archive, false); // as a bulk download does; the release flushes
    for (unsigned i = 0; i < 10000; ++i) {
        // 10000 writes over 7000 ids are sure to hit some ids again.
        const uint32_t id = 1 + random() % 7000;
        // Four in five go to stream 0, the rest to a stream from 0 to 255, so that some files have
        // several streams.
        const unsigned stream = random() % 5 ? 0 : random() % 256;
        // Lengths run from 0 to 2499, so empty streams can occur among them.
        Bytes data = ArcPattern(random() % 2500, i);
        // A quarter compress; the rest are stored as they are, as downloads of stream 255 are (and the
        // suite stays quick under the sanitizers).
        const bool compress = random() % 4 == 0;
        // Keeping two bits of each byte leaves just the letters a to d, which compress well.
        if (compress)
            for (size_t b = 0; b < data.size(); ++b) data[b] = (uint8_t)('a' + (data[b] & 3));
        Write(archive, id, stream, data, compress ? 0 : EXE_FILE_WRITE_RAW);
        expected[{id, stream}] = data;
    }
    ExeFileArchiveRelease(archive);
    Settle();
    const Bytes image = FileBytes("Vq.dat");
    EXPECT_EQ(image.size() % ARCHIVE_BLOCK_SIZE, 0u); // cut at its end of allocation

    CLogRecorder log;
    archive = OpenArchive("Vq.dat", FILE_OPEN_READ);
    ASSERT_NE(archive, nullptr);
    // Thousands of changes saved only at the release must still leave an archive that needs no
    // repair.
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u);
    // Opened in batches, so that their reads run side by side, then locked one by one.
    std::vector<std::pair<std::pair<uint32_t, unsigned>, Bytes>> all(expected.begin(), expected.end());
    for (size_t first = 0; first < all.size(); first += 64) {
        // The last batch may be shorter than 64.
        const size_t end = std::min(all.size(), first + 64);
        std::vector<CExeArchiveFile*> opened(end - first, nullptr);
        for (size_t i = first; i < end; ++i)
            ASSERT_TRUE(ExeFileArchiveOpenFile(archive, all[i].first.first, all[i].first.second,
                                               FILE_OPEN_READ, &opened[i - first]));
        for (size_t i = first; i < end; ++i) {
            unsigned bytes = 0;
            const uint8_t* data = (const uint8_t*)ExeFileRecordLock(opened[i - first], &bytes);
            EXPECT_EQ(Bytes(data, data + bytes), all[i].second)
                << all[i].first.first << ":" << all[i].first.second;
            // The content is compared before this point, since the pointer may not be used after
            // the unlock.
            ExeFileUnlock(data);
            ExeFileArchiveClose(archive, all[i].first.first, all[i].first.second, &opened[i - first]);
        }
    }
    TArray<ArchiveStreamRecord> records;
    ExeFileArchiveListStreams(archive, &records);
    // Streams written twice are listed once and empty ones are not left out, so the counts agree.
    EXPECT_EQ(records.Count(), expected.size());
    ExeFileArchiveRelease(archive);
}
