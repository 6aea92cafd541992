// ArcStoreRepairTest.cpp: damaged archives over the in-memory disk: a lost or garbled MFT location, the
// newest MFT across the generation wrap, a damaged directory, a directory that disagrees with the MFT, a
// damaged stream found by the full check, damaged headers, foreign and truncated files, MFTs whose chains
// or extents cannot be right, and the repair's progress.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/Tests/ArcMemDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The seed is id * 256 + stream, so streams 0 to 255 of different files get different content
// (file 1 stream 1 seeds 257, file 2 stream 0 seeds 512) and a stream that lands under the wrong
// id or number fails the comparison. The same bytes go to the model, if there is one; pass null
// where the test compares nothing afterwards.
void WritePatternStream(CArcMemDisk& disk, CArcModel* model, uint32_t id, unsigned stream, size_t bytes) {
    const Bytes data = ArcPattern(bytes, id * 256 + stream);
    uint32_t index = 0;
    ArchiveStoreWrite(disk.Store(), id, stream, &index, data.data(), (uint32_t)data.size(), 0);
    if (model) model->Write(id, stream, data);
}

// Every MFT that the search would look at.
std::vector<uint64_t> FindMfts(const Bytes& image) {
    std::vector<uint64_t> found;
    // Steps a block at a time because an MFT starts on a block boundary. The bound keeps one whole
    // entry inside the image, which covers the three words read below. The checksum is not looked
    // at, so a stale or damaged copy can be listed too.
    for (uint64_t at = 0; at + ARCHIVE_ENTRY_BYTES <= image.size(); at += ARCHIVE_BLOCK_SIZE) {
        const uint8_t* p = image.data() + at;
        if (ArchiveGet32(p) == MFT_SIGNATURE && !ArchiveGet32(p + 8) && ArchiveGet32(p + 12) >= 16)
            found.push_back(at);
    }
    return found;
}

// Gives an MFT another generation and keeps it believable: the checksum kept at byte 20 of the
// INDEX_MFT entry is recomputed over all entries (16 entries of 24 bytes are 384 bytes). It must
// come after the generation is stored, or the copy would be rejected for its checksum and the test
// would say nothing about generations.
void PatchGeneration(Bytes& image, uint64_t offset, uint32_t generation) {
    uint8_t* mft = image.data() + offset;
    const unsigned bytes = ArchiveGet32(mft + 12) * ARCHIVE_ENTRY_BYTES;
    ArchivePut32(mft + 4, generation);
    ArchivePut32(mft + INDEX_MFT * ARCHIVE_ENTRY_BYTES + 20, ArchiveMftChecksum(mft, bytes));
}

// Two states on disk: s1 under the MFT of generation 2 (at *mft1), s2 under generation 3 (at *mft2).
Bytes TwoGenerations(CArcModel* s1, CArcModel* s2, uint64_t* mft1, uint64_t* mft2) {
    CArcMemDisk disk;
    EXPECT_NE(disk.Open(true), nullptr);
    // Lets the new archive's own flush finish first, so the writes that follow go out under later
    // MFTs.
    disk.Pump();
    WritePatternStream(disk, s1, 1, 0, 700);
    WritePatternStream(disk, s1, 1, 1, 100);
    disk.Pump();
    *mft1 = CArcImage(disk.Image()).header.mftOffset;
    *s2 = *s1;
    // A single write after s1 was flushed, so the MFT at *mft1 is the next newest one when the
    // image is taken. The fallback test depends on that, and on the old copy still being intact in
    // the image.
    WritePatternStream(disk, s2, 2, 0, 1500);
    disk.Pump();
    *mft2 = CArcImage(disk.Image()).header.mftOffset;
    disk.Close();
    return disk.Image();
}

// An empty compare means a match only if opened is true, because a failed open leaves it empty as
// well.
struct OpenResult {
    bool opened;
    std::string compare; // against the expected model
};

// The caller's image stays as it was, and whatever a writable open changed is dropped with the
// local disk. A test that needs the mended bytes has to keep a disk of its own and take its
// Image() after Close.
OpenResult OpenAndCompare(const Bytes& image, bool writable, const CArcModel& expected) {
    CArcMemDisk disk(image);
    if (!disk.Open(writable)) return {false, ""};
    disk.Pump();
    return {true, ArcCompare(disk, expected)};
}

// An archive with files 1 (streams 0 and 1), 2 and 3, flushed and closed.
Bytes ThreeFiles(CArcModel* model) {
    // There is no Pump here: Close alone has to bring all four streams to disk. File 1 gets a
    // chain of two streams, so the tests have an entry that is in use but is no head.
    CArcMemDisk disk;
    EXPECT_NE(disk.Open(true), nullptr);
    WritePatternStream(disk, model, 1, 0, 600);
    WritePatternStream(disk, model, 1, 1, 300);
    WritePatternStream(disk, model, 2, 0, 900);
    WritePatternStream(disk, model, 3, 0, 40);
    disk.Close();
    return disk.Image();
}

// Finds the entry of a file's first stream; the rest follow through nextStream. 0 means that no
// record has the id, which cannot be mistaken for a file, as files start at INDEX_FIRST_FILE.
uint32_t HeadOf(const CArcImage& image, uint32_t id) {
    for (const ArchiveDirRecord& record : image.records)
        if (record.fileId == id) return record.mftIndex;
    return 0;
}

} // namespace

TEST(ArcStoreRepair, LostMftLocationFindsTheNewestMft) {
    CArcModel s1, s2;
    uint64_t mft1 = 0, mft2 = 0;
    const Bytes good = TwoGenerations(&s1, &s2, &mft1, &mft2);
    struct DamageCase {
        const char* what;
        uint8_t fill;
        bool pattern;
    };
    for (const DamageCase& c :
         {DamageCase{"zeroed", 0x00, false}, {"all ones", 0xFF, false}, {"garbage", 0, true}}) {
        SCOPED_TRACE(c.what);
        Bytes image = good;
        const Bytes garbage = ArcPattern(16, 77);
        // Bytes 16 to 31 are the part of the header that a flush rewrites: the MFT's location and,
        // at byte 28, the flags. The bytes before them stay good, so the file is still recognised
        // as an archive and the MFT has to be searched for. With all ones the flags read as set
        // too.
        for (unsigned i = 0; i < 16; ++i) image[16 + i] = c.pattern ? garbage[i] : c.fill;
        CLogRecorder log;
        // A read-only open has to repair as well, to the newest state s2, though it leaves the
        // damaged image for the next open.
        const OpenResult readOnly = OpenAndCompare(image, false, s2);
        EXPECT_TRUE(readOnly.opened);
        EXPECT_EQ(readOnly.compare, "");
        EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);

        // A writable open puts the repair on disk: the next open needs none.
        CArcMemDisk disk(image);
        ASSERT_NE(disk.Open(true), nullptr);
        disk.Close();
        EXPECT_EQ(OpenAndCompare(disk.Image(), false, s2).compare, "");
        // One recorder spans three opens: the read-only one and the writable one each repair the
        // damaged image, and the open of the written-back image adds nothing, so the count stops
        // at 2.
        EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 2u);
    }
}

TEST(ArcStoreRepair, GenerationOneWinsOverTheLastBeforeTheWrap) {
    CArcModel s1, s2;
    uint64_t mft1 = 0, mft2 = 0;
    Bytes good = TwoGenerations(&s1, &s2, &mft1, &mft2);
    // Only these two copies take part.
    for (uint64_t at : FindMfts(good))
        if (at != mft1 && at != mft2) good[at] = 0;
    // With the location gone the header can't simply name the MFT at mft2, so the choice rests on
    // the generations.
    memset(good.data() + 16, 0, 16);

    struct WrapCase {
        uint32_t first, second;
        const CArcModel* expected;
    };
    // Neither plain order passes all three cases. Unsigned order would take 0xFFFFFFFF over 1 in
    // the first two; signed order would take 0x7FFFFFFF over 0x80000000 in the third. Swapping
    // first and second between the first two cases also shows that the position in the file
    // doesn't decide.
    for (const WrapCase& c :
         {WrapCase{1, 0xFFFFFFFF, &s1}, {0xFFFFFFFF, 1, &s2}, {0x7FFFFFFF, 0x80000000, &s2}}) {
        SCOPED_TRACE(std::to_string(c.first) + " / " + std::to_string(c.second));
        Bytes image = good;
        PatchGeneration(image, mft1, c.first);
        PatchGeneration(image, mft2, c.second);
        const OpenResult result = OpenAndCompare(image, false, *c.expected);
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.compare, "");
    }

    // Generation 0 never stands on disk: an MFT carrying it is never chosen.
    Bytes image = good;
    // Breaks the signature of the other copy, so the MFT with generation 0 is the sole candidate.
    // Its checksum is right, which leaves the generation as the reason to refuse it.
    image[mft1] = 0;
    PatchGeneration(image, mft2, 0);
    CLogRecorder log;
    EXPECT_FALSE(OpenAndCompare(image, false, s2).opened);
    EXPECT_EQ(log.Count(LOG_ERROR, "not a valid archive"), 1u);
}

TEST(ArcStoreRepair, DamagedDirectoryFallsBackToTheMftBefore) {
    CArcModel s1, s2;
    uint64_t mft1 = 0, mft2 = 0;
    Bytes image = TwoGenerations(&s1, &s2, &mft1, &mft2);
    CArcImage parts(image);
    ASSERT_TRUE(parts.Ok());
    // One flipped bit in the directory's data. The header and the MFT it names stay intact, so the
    // damage shows up when the directory is checked, and the open has to go back to the MFT
    // before, with its own directory. File 2 is lost with it although its stream is whole.
    image[parts.entries[INDEX_DIRECTORY].offset + 3] ^= 0x10;
    CLogRecorder log;
    const OpenResult result = OpenAndCompare(image, false, s1);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.compare, "");
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
}

TEST(ArcStoreRepair, DirectoryThatDisagreesWithTheMftIsMended) {
    CArcModel all;
    const Bytes good = ThreeFiles(&all);
    const CArcImage original(good);
    ASSERT_TRUE(original.Ok());
    const uint32_t head1 = HeadOf(original, 1), head2 = HeadOf(original, 2), head3 = HeadOf(original, 3);
    const uint32_t second1 = original.entries[head1].nextStream;
    // 0 ends a chain, so this makes sure that file 1 really has a second stream for the cases
    // below to point at.
    ASSERT_NE(second1, 0u);

    struct MendCase {
        const char* what;
        std::function<void(CArcImage&)> damage;
        std::vector<uint32_t> lost; // files that go
        std::vector<std::string> messages;
    };
    // Returns a reference so that a case can change the record in place. If the id is missing it
    // falls back to the first record, so ask just for ids that ThreeFiles wrote.
    auto recordOf = [](CArcImage& image, uint32_t id) -> ArchiveDirRecord& {
        for (ArchiveDirRecord& record : image.records)
            if (record.fileId == id) return record;
        return image.records[0];
    };
    // A file needs both sides: a record for its id and a head entry for its data. Blanking record
    // 2 leaves one orphan and one message. Redirecting record 3 gives two, one for the entry it
    // wrongly names and one for head3, which no record names any more. In the second case file 1
    // must keep the stream that record 3 pointed into.
    const MendCase cases[] = {
        {"a file no record names",
         [&](CArcImage& image) {
             recordOf(image, 2) = {FILE_ID_UNUSED, 0};
         },
         {2},
         {"Entry " + std::to_string(head2) + " exists in mft but not directory"}},
        {"a record naming a stream that is no head",
         [&](CArcImage& image) { recordOf(image, 3).mftIndex = second1; },
         {3},
         {"Entry " + std::to_string(second1) + " exists in directory but not mft",
          "Entry " + std::to_string(head3) + " exists in mft but not directory"}},
        {"a record naming a reserved entry",
         [&](CArcImage& image) { recordOf(image, 3).mftIndex = 5; },
         {3},
         {"Entry 5 exists in directory but not mft",
          "Entry " + std::to_string(head3) + " exists in mft but not directory"}},
        {"a record naming an entry beyond the MFT",
         [&](CArcImage& image) { recordOf(image, 3).mftIndex = 0x7FFFFFFF; },
         {3},
         {"Entry 2147483647 exists in directory but not mft",
          "Entry " + std::to_string(head3) + " exists in mft but not directory"}},
    };
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.what);
        CArcImage image(good);
        c.damage(image);
        // Stores the altered records in the image in a form that still loads, so the open meets a
        // contradiction between directory and MFT, not a failed checksum.
        image.Put();
        CArcModel expected = all;
        for (uint32_t id : c.lost) expected.Delete(id);

        CLogRecorder log;
        CArcMemDisk disk(image.Image());
        ASSERT_NE(disk.Open(true), nullptr);
        EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u); // the MFT itself is whole
        for (const std::string& message : c.messages)
            EXPECT_EQ(log.Count(LOG_ERROR, message.c_str()), 1u) << message;
        // Each expected message was found once above; the equal total rules out complaints about
        // entries that were in order.
        EXPECT_EQ(log.Count(LOG_ERROR, "exists in"), c.messages.size());
        disk.Pump();
        EXPECT_EQ(ArcCompare(disk, expected), "");
        // Mended for good once the next change is flushed.
        WritePatternStream(disk, &expected, 4, 0, 10);
        disk.Close();
        EXPECT_EQ(OpenAndCompare(disk.Image(), false, expected).compare, "");
        // The same recorder covers the reopen, so an unchanged count shows that the mended
        // directory reached the disk.
        EXPECT_EQ(log.Count(LOG_ERROR, "exists in"), c.messages.size());
    }
}

TEST(ArcStoreRepair, DamagedStreamFoundByTheFullCheckTakesItsWholeFile) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    WritePatternStream(disk, &model, 1, 0, 600);
    WritePatternStream(disk, &model, 1, 1, 300);
    // Gives file 1 a second name, to show that losing the file removes all its ids.
    ASSERT_TRUE(ArchiveStoreLink(disk.Store(), 0x80000001, 1));
    model.Link(0x80000001, 1);
    WritePatternStream(disk, &model, 2, 0, 900);
    disk.Close();

    CArcImage parts(disk.Image());
    ASSERT_TRUE(parts.Ok());
    const uint32_t second = parts.entries[HeadOf(parts, 1)].nextStream;
    Bytes image = disk.Image();
    // A flipped bit in stream data contradicts nothing in the MFT or directory; it takes reading
    // the stream and comparing its CRC to find it.
    image[parts.entries[second].offset + 17] ^= 0x01;
    ArchivePut32(image.data() + 28, HEADER_FLAG_VERIFY); // as a writable open marks it when a read finds it

    // Stream 0 of file 1 is undamaged but goes too: a file is kept with all its streams or
    // dropped, so a reader can't get half of one.
    model.Delete(1);
    model.Delete(0x80000001);
    CLogRecorder log;
    CArcMemDisk repaired(image);
    ASSERT_NE(repaired.Open(true), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
    EXPECT_EQ(ArcCompare(repaired, model), "");
    repaired.Close();
    EXPECT_EQ(OpenAndCompare(repaired.Image(), false, model).compare, "");
    // Still 1 after another open: the repair's flush cleared the verify flag and wrote an MFT
    // without the file.
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
}

TEST(ArcStoreRepair, DamagedHeaderStartFailsOrStartsANewArchive) {
    CArcModel model;
    const Bytes good = ThreeFiles(&model);
    struct HeaderCase {
        const char* what;
        unsigned at;
        uint8_t value;
    };
    // Each case spoils one field at the start of the header; byte 9, for instance, turns a block
    // size of 512 (0x0200) into 768 (0x0300). A value of 0 selects the case that wipes the whole
    // checked part, so a single byte can't be set to 0 through this table.
    const HeaderCase cases[] = {
        {"magic", 1, 'X'},        {"header size", 4, 16}, {"block size", 9, 3},
        {"header CRC", 12, 0x5A}, {"zeroed", 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = good;
        if (c.value)
            image[c.at] = c.value;
        else
            memset(image.data(), 0, ARCHIVE_HEADER_CRC_BYTES);
        CLogRecorder log;
        EXPECT_FALSE(OpenAndCompare(image, false, model).opened);
        EXPECT_EQ(log.Count(LOG_ERROR, "not a valid archive"), 1u);

        // The same damage that a read-only open refuses makes a writable open give up the old
        // content and begin again.
        CArcMemDisk disk(image);
        ASSERT_NE(disk.Open(true), nullptr);
        EXPECT_EQ(log.Count(LOG_ERROR, "starting a new archive"), 1u);
        disk.Pump();
        EXPECT_EQ(ArcCompare(disk, CArcModel()), "");
        disk.Close();
        // An empty archive takes two blocks: 512 bytes for the header's block and 384 bytes of MFT
        // rounded up to 512. The file must shrink to that, so nothing of the old archive is left
        // behind it.
        EXPECT_EQ(disk.Image().size(), 1024u);
        EXPECT_TRUE(OpenAndCompare(disk.Image(), false, CArcModel()).opened);
    }
}

TEST(ArcStoreRepair, ShortAndForeignFilesAreRefused) {
    // An empty file, one a byte short of the 32-byte header, one of foreign bytes, and one long
    // enough but all zeros. The empty one is refused because the open is read-only; a writable
    // open would make a new archive of it.
    const Bytes images[] = {Bytes(), Bytes(31, 0), ArcPattern(5000, 9), Bytes(4096, 0)};
    for (const Bytes& image : images) {
        SCOPED_TRACE(image.size());
        CLogRecorder log;
        EXPECT_FALSE(OpenAndCompare(image, false, CArcModel()).opened);
        EXPECT_EQ(log.Count(LOG_ERROR, "not a valid archive"), 1u);
    }
}

TEST(ArcStoreRepair, MftsThatCannotBeRightAreNeverFollowed) {
    CArcModel model;
    const Bytes good = ThreeFiles(&model);
    const CArcImage original(good);
    ASSERT_TRUE(original.Ok());
    const uint32_t head1 = HeadOf(original, 1), head2 = HeadOf(original, 2), head3 = HeadOf(original, 3);
    const uint32_t second1 = original.entries[head1].nextStream;
    // Valid indices run from 0 to count - 1, so count itself is the first one beyond the MFT,
    // until a case appends an entry there.
    const uint32_t count = (uint32_t)original.entries.size();

    struct BrokenCase {
        const char* what;
        std::function<void(CArcImage&)> damage;
    };
    // The chain cases would loop, leave the table or give one stream two owners if followed
    // blindly. The extent at ~0ull << 9 is block-aligned but has 512 bytes left before 2^64:
    // adding file 2's 900 bytes wraps to 388, which a plain "offset + size <= file size" test
    // would accept.
    const BrokenCase cases[] = {
        {"two files share a stream", [&](CArcImage& i) { i.entries[head2].nextStream = second1; }},
        {"a chain into a head", [&](CArcImage& i) { i.entries[second1].nextStream = head2; }},
        {"a chain back to its start", [&](CArcImage& i) { i.entries[second1].nextStream = head1; }},
        {"a chain to itself", [&](CArcImage& i) { i.entries[head3].nextStream = head3; }},
        {"a chain beyond the MFT", [&](CArcImage& i) { i.entries[head3].nextStream = count; }},
        {"a chain into a reserved entry", [&](CArcImage& i) { i.entries[head3].nextStream = 7; }},
        {"a chain into an unused entry",
         [&](CArcImage& i) {
             // The appended entry is all zeros, so index count now lies inside the MFT but lacks
             // FLAG_ENTRY_USED.
             i.entries.push_back({});
             i.entries[head3].nextStream = count;
         }},
        {"a loop of streams no file reaches",
         [&](CArcImage& i) {
             // Two used entries, at count and count + 1, that point at each other. No record leads
             // to them, so a check that walks from the heads alone would miss them.
             ArchiveEntry loose = {0, 0, 0, FLAG_ENTRY_USED, 9, count + 1, 0};
             i.entries.push_back(loose);
             loose.nextStream = count;
             i.entries.push_back(loose);
         }},
        {"two extents overlap", [&](CArcImage& i) { i.entries[head2].offset = i.entries[head1].offset; }},
        {"an extent beyond the file", [&](CArcImage& i) { i.entries[head2].offset = 1ull << 40; }},
        {"an extent past the end of the offsets",
         [&](CArcImage& i) { i.entries[head2].offset = ~0ull << 9; }},
        {"an extent off its block", [&](CArcImage& i) { i.entries[head2].offset += 8; }},
        {"a trailer longer than its stream", [&](CArcImage& i) { i.entries[head3].extraBytes = 0xFFFF; }},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        CArcImage image(good);
        c.damage(image);
        image.Put();
        for (bool writable : {false, true}) {
            CArcMemDisk disk(image.Image());
            // Refusing the archive is a right answer too; the test binds just those opens that
            // succeed.
            if (!disk.Open(writable)) continue;
            disk.Pump();
            // Whatever survives reads back whole (the disk fails the test on any read past its end).
            TArray<ArchiveStreamRecord> records;
            ArchiveStoreListStreams(disk.Store(), &records);
            for (unsigned r = 0; r < records.Count(); ++r) {
                Bytes data;
                EXPECT_TRUE(ArcReadStream(disk, records[r].lowestId, records[r].stream, &data));
            }
            // Writes go on without tripping over what was damaged.
            WritePatternStream(disk, nullptr, 9, 0, 3000);
            // Deleting gives the surviving extents back to free space, where an overlapping or
            // misplaced one would do harm. The results are ignored because the repair may already
            // have dropped the file.
            ArchiveStoreDelete(disk.Store(), 1);
            ArchiveStoreDelete(disk.Store(), 2);
            ArchiveStoreDelete(disk.Store(), 3);
            disk.Close();
            // Just the open is checked here; the empty model is a filler, since what is left
            // depends on the case and the mode.
            EXPECT_TRUE(OpenAndCompare(disk.Image(), false, CArcModel()).opened);
        }
    }
}

TEST(ArcStoreRepair, TruncatedArchivesKeepWhatLiesWhole) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    for (uint32_t id = 1; id <= 12; ++id) {
        WritePatternStream(disk, &model, id, 0, 400 * id);
        // Flushing after each file leaves MFTs of many ages along the image, so a cut can still
        // have an older one before it.
        disk.Pump();
    }
    disk.Close();
    const Bytes full = disk.Image();
    // Starts with the bare 32-byte header and adds three blocks a time, so each cut falls 32 bytes
    // into a block and the header itself is whole.
    for (size_t cut = 32; cut < full.size(); cut += 1536) {
        SCOPED_TRACE(cut);
        CArcMemDisk truncated(Bytes(full.begin(), full.begin() + cut));
        ASSERT_NE(truncated.Open(true), nullptr);
        truncated.Pump();
        // Each file written once: what survives is that version, byte for byte.
        TArray<ArchiveStreamRecord> records;
        ArchiveStoreListStreams(truncated.Store(), &records);
        for (unsigned r = 0; r < records.Count(); ++r) {
            Bytes data;
            ASSERT_TRUE(ArcReadStream(truncated, records[r].lowestId, 0, &data));
            // How many files survive is left open, but at() throws for an id that was never
            // written, so an invented file fails the test as well.
            EXPECT_EQ(data, model.Ids().at(records[r].lowestId)->at(0));
        }
    }
}

TEST(ArcStoreRepair, ProgressRunsToItsTotal) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    WritePatternStream(disk, &model, 1, 0, 2400000); // the file spans 3 MiB pieces
    WritePatternStream(disk, &model, 2, 0, 1000);
    disk.Close();
    Bytes image = disk.Image();
    // Wiping the MFT's location forces the search, whose steps are part of the total checked
    // below.
    memset(image.data() + 16, 0, 16);

    // Static because the callback is a lambda without captures and can reach no local variable. It
    // outlives the test body, hence the clear for a repeated run.
    static std::vector<std::pair<unsigned, unsigned>> s_calls;
    s_calls.clear();
    CArcMemDisk repaired(image);
    ASSERT_NE(repaired.Open(false,
                            [](unsigned position, unsigned total) {
                                s_calls.push_back({position, total});
                            }),
              nullptr);
    EXPECT_EQ(ArcCompare(repaired, model), "");
    ASSERT_FALSE(s_calls.empty());
    // 2,400,000 bytes are about 2.3 MiB, and the small rest doesn't reach 3 MiB, so the search
    // takes 3 pieces of 1 MiB and the total is 13. The total must be known from the first call on,
    // and positions may repeat but not fall back.
    const unsigned total = 3 + 10; // the search's 3 pieces, then at least 10 steps of the check
    for (size_t i = 0; i < s_calls.size(); ++i) {
        EXPECT_EQ(s_calls[i].second, total);
        EXPECT_LE(s_calls[i].first, total);
        if (i) {
            EXPECT_GE(s_calls[i].first, s_calls[i - 1].first);
        }
    }
    EXPECT_EQ(s_calls.back().first, total);
    EXPECT_EQ(s_calls[0].first, 0u);
}
