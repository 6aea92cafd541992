// ArchiveTest.cpp: the archive's bytes on disk: field positions of the header, entries, descriptor and
// directory records, which headers are accepted, the MFT checksum and the order of generations.
#include "Base/Rtl/Exe/Archive.h"

#include "Base/Rtl/Crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Holds the archive format to byte strings spelled out by hand. Headers, entries, descriptors and
// directory records are written into plain buffers and compared with the bytes expected, so a
// layout change made in both reader and writer still fails; headers, entries and parts of the
// descriptor are then read back. Tables of cases cover which headers are accepted, which bytes the
// MFT checksum counts and which of two generations is newer. The tests share no state, only
// GoodHeader, which gives two of them a header with a matching CRC.
typedef std::vector<uint8_t> Bytes;

ArchiveHeader GoodHeader() {
    // The MFT offset has eight different bytes, so two bytes written in the wrong order cannot
    // cancel out. The CRC starts as 0 and is set last, from the fields before it.
    ArchiveHeader header = {ArchiveMagic(), 32, 512, 0, 0x1122334455667788ull, 0x180, HEADER_FLAG_MODIFYING};
    header.headerCrc = ArchiveHeaderCrc(header);
    return header;
}

} // namespace

TEST(ArchiveFormat, HeaderBytes) {
    const ArchiveHeader header = GoodHeader();
    // A byte the writer leaves alone would keep 0xEE, which is none of the values expected below.
    Bytes bytes(ARCHIVE_HEADER_BYTES, 0xEE);
    ArchiveHeaderWrite(header, bytes.data());
    // Numbers go low byte first: a block size of 512 is 0x200, hence 0x00, 0x02, 0, 0 at bytes 8
    // to 11.
    const Bytes expectedStart = {'3', 'C', 'V', 0x1A, 32, 0, 0, 0, 0x00, 0x02, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), expectedStart);
    // The CRC at bytes 12 to 15 covers just the 12 bytes in front of it.
    EXPECT_EQ(ArchiveGet32(bytes.data() + 12), CrcCompute(0, bytes.data(), 12));
    const Bytes expectedTail = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x80, 0x01, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), expectedTail);

    Bytes tail(ARCHIVE_HEADER_TAIL_BYTES);
    // Written alone, the tail must equal what the whole header holds from byte 16 on, or a tail
    // written by itself would spoil the header.
    ArchiveHeaderWriteTail(header, tail.data());
    EXPECT_EQ(tail, expectedTail);

    ArchiveHeader back = {};
    ArchiveHeaderRead(&back, bytes.data());
    EXPECT_EQ(back.magic, header.magic);
    EXPECT_EQ(back.headerSize, 32u);
    EXPECT_EQ(back.blockSize, 512u);
    EXPECT_EQ(back.headerCrc, header.headerCrc);
    EXPECT_EQ(back.mftOffset, header.mftOffset);
    EXPECT_EQ(back.mftSize, header.mftSize);
    EXPECT_EQ(back.flags, header.flags);
}

TEST(ArchiveFormat, WhichHeadersAreAccepted) {
    struct HeaderCase {
        const char* what;
        uint32_t magic, headerSize, blockSize;
        bool fixCrc;
        bool valid;
    };
    const uint32_t magic = ArchiveMagic();
    // A header size of 31 is refused, 32 and 64 are accepted. Block sizes must be powers of two
    // from 1 to 65536: 768 fails for its form, 0 and 131072 for their range.
    const HeaderCase cases[] = {
        {"ours", magic, 32, 512, true, true},
        {"a longer header", magic, 64, 512, true, true},
        {"block of 1", magic, 32, 1, true, true},
        {"block of 64 KiB", magic, 32, 65536, true, true},
        {"another program's magic", magic + 1, 32, 512, true, false},
        {"header too short", magic, 31, 512, true, false},
        {"block of 0", magic, 32, 0, true, false},
        {"block not a power of two", magic, 32, 768, true, false},
        {"block too large", magic, 32, 131072, true, false},
        {"wrong CRC", magic, 32, 512, false, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveHeader header = {c.magic, c.headerSize, c.blockSize, 0x12345678, 0, 0, 0};
        // Bad rows get a matching CRC too, so they are refused for the value they name. Just the
        // last row keeps 0x12345678 and fails for its CRC.
        if (c.fixCrc) header.headerCrc = ArchiveHeaderCrc(header);
        EXPECT_EQ(ArchiveHeaderIsValid(header), c.valid);
    }
    // Bytes 16 to 31 lie outside the CRC: they change alone.
    ArchiveHeader header = GoodHeader();
    header.mftOffset = 0;
    header.flags = HEADER_FLAG_VERIFY;
    EXPECT_TRUE(ArchiveHeaderIsValid(header));
}

TEST(ArchiveFormat, EntryAndDescriptorBytes) {
    const ArchiveEntry entry = {0x0102030405060708ull,
                                0x0A0B0C0D,
                                8,
                                FLAG_ENTRY_USED | FLAG_FIRST_STREAM,
                                0x42,
                                0x11223344,
                                0xCAFEBABE};
    Bytes bytes(ARCHIVE_ENTRY_BYTES);
    ArchiveEntryWrite(entry, bytes.data());
    // The offset starts at byte 0, the size at 8, the two extra bytes at 12, flags at 14, stream
    // at 15, next stream at 16 and CRC at 20, 24 bytes in all. The two flags together give the 3.
    const Bytes expected = {8, 7, 6, 5,    4,    3,    2,    1,    0x0D, 0x0C, 0x0B, 0x0A,
                            8, 0, 3, 0x42, 0x44, 0x33, 0x22, 0x11, 0xBE, 0xBA, 0xFE, 0xCA};
    EXPECT_EQ(bytes, expected);
    ArchiveEntry back = {};
    ArchiveEntryRead(&back, bytes.data());
    EXPECT_EQ(back.offset, entry.offset);
    EXPECT_EQ(back.size, entry.size);
    EXPECT_EQ(back.extraBytes, entry.extraBytes);
    EXPECT_EQ(back.flags, entry.flags);
    EXPECT_EQ(back.stream, entry.stream);
    EXPECT_EQ(back.nextStream, entry.nextStream);
    EXPECT_EQ(back.crc, entry.crc);

    // The descriptor lies over entry 0 so that a reader looking for extents sees an empty entry.
    const ArchiveDescriptor descriptor = {MFT_SIGNATURE, 7, 0, 16, 0};
    // The buffer still holds the entry above, with size 0x0A0B0C0D at bytes 8 to 11. The size of 0
    // read below therefore comes from what the descriptor writes there.
    ArchiveDescriptorWrite(descriptor, bytes.data());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'M', 'f', 't', 0x1A}));
    ArchiveEntryRead(&back, bytes.data());
    EXPECT_EQ(back.size, 0u);
    ArchiveDescriptor descriptorBack = {};
    ArchiveDescriptorRead(&descriptorBack, bytes.data());
    EXPECT_EQ(descriptorBack.generation, 7u);
    EXPECT_EQ(descriptorBack.entryCount, 16u);

    const ArchiveDirRecord record = {0x01020304, 0x00000011};
    Bytes recordBytes(ARCHIVE_DIR_RECORD_BYTES);
    ArchiveDirRecordWrite(record, recordBytes.data());
    EXPECT_EQ(recordBytes, (Bytes{4, 3, 2, 1, 0x11, 0, 0, 0}));
}

TEST(ArchiveFormat, MftChecksumLeavesOutEntryThree) {
    // Twenty entries of 24 bytes make 480 bytes; entry three lies at bytes 72 to 95.
    Bytes mft(20 * ARCHIVE_ENTRY_BYTES);
    for (size_t i = 0; i < mft.size(); ++i) mft[i] = (uint8_t)(i * 7);
    const uint32_t sum = ArchiveMftChecksum(mft.data(), (unsigned)mft.size());
    Bytes joined(mft.begin(), mft.begin() + 72);
    // The entry is left out as if bytes 71 and 96 were neighbours. Counting it as zeros would give
    // another sum.
    joined.insert(joined.end(), mft.begin() + 96, mft.end());
    EXPECT_EQ(sum, CrcCompute(0, joined.data(), (unsigned)joined.size()));

    struct FlipCase {
        size_t at;
        bool changes;
    };
    // The flips sit on the edges: 71 ends entry two, 72 and 95 are the first and last byte of
    // entry three, 96 begins entry four and 479 ends the table.
    for (const FlipCase& c : {FlipCase{71, true}, {72, false}, {95, false}, {96, true}, {479, true}}) {
        SCOPED_TRACE(c.at);
        Bytes flipped = mft;
        flipped[c.at] ^= 0x40;
        EXPECT_EQ(ArchiveMftChecksum(flipped.data(), (unsigned)flipped.size()) != sum, c.changes);
    }
}

TEST(ArchiveFormat, GenerationsWrapAround) {
    EXPECT_EQ(ArchiveNextGeneration(0), 1u);
    EXPECT_EQ(ArchiveNextGeneration(41), 42u);
    // 0 means no generation yet, so counting on from 0xFFFFFFFF steps over it to 1.
    EXPECT_EQ(ArchiveNextGeneration(0xFFFFFFFF), 1u);

    struct NewerCase {
        uint32_t candidate, best;
        bool newer;
    };
    // A plain comparison would get the rows at the wrap backwards: 1 follows 0xFFFFFFFF and is
    // newer, though the smaller number.
    const NewerCase cases[] = {
        {5, 0, true}, // none yet
        {0, 0, true}, // none yet: taken, and still none
        {6, 5, true},           {5, 5, false}, {4, 5, false}, {1, 0xFFFFFFFF, true}, // across the wrap
        {0xFFFFFFFF, 1, false},
    };
    for (const NewerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.candidate) + " over " + std::to_string(c.best));
        EXPECT_EQ(ArchiveGenerationIsNewer(c.candidate, c.best), c.newer);
    }
}
