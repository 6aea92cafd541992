// ArcStoreTest.cpp: the archive storage over an in-memory disk: a new archive's layout, streams and their
// chains, free space, linked ids, the listing for copies, the flush cycle's order of writes and flushes,
// auto-flush, marking corrupt, and thousands of streams that come back byte-equal after a reopen.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Exe/ArcStoreLocal.h"
#include "Base/Rtl/Exe/Tests/ArcMemDisk.h"

#include <gtest/gtest.h>

#include <random>

namespace {

void WriteStream(CArcMemDisk& disk, uint32_t id, unsigned stream, const Bytes& data) {
    uint32_t index = 0;
    ArchiveStoreWrite(disk.Store(), id, stream, &index, data.data(), (uint32_t)data.size(), 0);
}

// The offset of the last write of bytes bytes that is not bookkeeping: where a stream's data went.
uint64_t LastDataOffset(const CArcMemDisk& disk, size_t bytes) {
    for (size_t i = disk.Writes().size(); i-- > 0;)
        if (disk.Writes()[i].data.size() == bytes && !disk.Writes()[i].header) return disk.Writes()[i].offset;
    return ~0ull;
}

std::vector<std::pair<uint64_t, size_t>> WritePlaces(const CArcMemDisk& disk) {
    std::vector<std::pair<uint64_t, size_t>> places;
    for (const ArcWriteRec& write : disk.Writes()) places.push_back({write.offset, write.data.size()});
    return places;
}

} // namespace

TEST(ArcStore, NewArchiveLayout) {
    CArcMemDisk disk;
    CLogRecorder log;
    ASSERT_NE(disk.Open(true), nullptr);
    disk.Pump();
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u); // an empty file is a new archive, not damage
    // The header with the modifying flag, the first MFT in the next block, the header naming it once the
    // MFT is durable, and the flag cleared once that is durable too.
    const std::vector<std::pair<uint64_t, size_t>> expected = {{0, 32}, {512, 384}, {16, 16}, {16, 16}};
    EXPECT_EQ(WritePlaces(disk), expected);
    EXPECT_EQ(disk.Writes()[0].data[28], HEADER_FLAG_MODIFYING);
    EXPECT_EQ(disk.Writes()[2].data[12], HEADER_FLAG_MODIFYING);
    EXPECT_EQ(disk.Writes()[3].data[12], 0);
    EXPECT_EQ(disk.Flushes(), 2u);
    EXPECT_EQ(disk.Close(), 1024u);
    EXPECT_EQ(disk.Image().size(), 1024u);

    CArcImage image(disk.Image());
    ASSERT_TRUE(image.Ok());
    EXPECT_TRUE(ArchiveHeaderIsValid(image.header));
    EXPECT_EQ(image.header.flags, 0u);
    EXPECT_EQ(image.header.mftOffset, 512u);
    EXPECT_EQ(image.header.mftSize, 384u);
    EXPECT_EQ(image.descriptor.generation, 1u);
    EXPECT_EQ(image.descriptor.entryCount, 16u);
    EXPECT_EQ(image.entries[INDEX_HEADER].size, 32u);
    EXPECT_EQ(image.entries[INDEX_HEADER].flags, 3);
    EXPECT_EQ(image.entries[INDEX_DIRECTORY].size, 0u);
    EXPECT_EQ(image.entries[INDEX_MFT].offset, 512u);

    CArcMemDisk again(disk.Image());
    ASSERT_NE(again.Open(false), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u);
    EXPECT_EQ(ArcCompare(again, CArcModel()), "");
}

TEST(ArcStore, StreamsChainsAndEmptyStreams) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    const struct {
        uint32_t id;
        unsigned stream;
        size_t bytes;
    } writes[] = {{7, 3, 100}, {7, 0, 0}, {7, 9, 600}, {8, 255, 1}, {7, 3, 1500}};
    for (const auto& w : writes) {
        const Bytes data = ArcPattern(w.bytes, w.id * 1000 + w.stream);
        WriteStream(disk, w.id, w.stream, data);
        model.Write(w.id, w.stream, data);
    }
    disk.Pump();
    EXPECT_EQ(ArcCompare(disk, model), "");

    // The head is the stream written first; later streams go directly behind it.
    TArray<ArchiveStreamRecord> records;
    ArchiveStoreListStreams(disk.Store(), &records);
    ASSERT_EQ(records.Count(), 4u);
    EXPECT_EQ(records[0].stream, 3);
    EXPECT_EQ(records[1].stream, 9);
    EXPECT_EQ(records[2].stream, 0);
    EXPECT_EQ(records[2].bytes, 0u);

    disk.Close();
    CArcImage image(disk.Image());
    ASSERT_TRUE(image.Ok());
    unsigned empty = 0;
    for (const ArchiveEntry& entry : image.entries) {
        if (!(entry.flags & FLAG_ENTRY_USED) || entry.size || &entry < &image.entries[INDEX_FIRST_FILE])
            continue;
        ++empty;
        EXPECT_EQ(entry.offset, 0u);
        EXPECT_EQ(entry.crc, 0u);
    }
    EXPECT_EQ(empty, 1u);
    CArcMemDisk again(disk.Image());
    ASSERT_NE(again.Open(false), nullptr);
    EXPECT_EQ(ArcCompare(again, model), "");
}

TEST(ArcStore, FreeSpaceBestFitAndTheEndOfAllocation) {
    ArchiveStore store;
    EXPECT_EQ(ArcAllocate(&store, 100), 0u);
    EXPECT_EQ(ArcAllocate(&store, 1000), 512u);
    EXPECT_EQ(ArcAllocate(&store, 512), 1536u);
    EXPECT_EQ(ArcAllocate(&store, 1), 2048u);
    ArcFree(&store, 512, 1000);
    EXPECT_EQ(ArcAllocate(&store, 512), 2560u); // released, not yet reusable
    ArcApplyFrees(&store, &store.m_pendingFrees);
    EXPECT_EQ(ArcAllocate(&store, 512), 512u);  // the smallest larger run, its start
    EXPECT_EQ(ArcAllocate(&store, 512), 1024u); // what remained of it
    EXPECT_EQ(store.m_endOfAllocation, 3072u);

    // Freeing the last runs moves the end back, over free runs just before them, whatever the order.
    const std::vector<std::vector<ArcExtent>> orders = {
        {{1536, 512}, {2048, 512}, {2560, 512}},
        {{2560, 512}, {2048, 512}, {1536, 512}},
        {{2048, 512}, {2560, 512}, {1536, 512}},
    };
    for (const auto& order : orders) {
        ArchiveStore s;
        for (unsigned i = 0; i < 6; ++i) ArcAllocate(&s, 512);
        ArcFree(&s, 1024, 512);
        ArcApplyFrees(&s, &s.m_pendingFrees);
        for (const ArcExtent& extent : order) ArcFree(&s, extent.offset, extent.size);
        ArcApplyFrees(&s, &s.m_pendingFrees);
        EXPECT_EQ(s.m_endOfAllocation, 1024u) << order[0].offset;
        EXPECT_EQ(s.m_freeByOffset.GetRoot(), nullptr);
    }

    // Ties go to the lowest offset; an exact fit beats a lower, larger run.
    ArchiveStore ties;
    for (unsigned i = 0; i < 8; ++i) ArcAllocate(&ties, 512);
    ArcFree(&ties, 0, 1024);
    ArcFree(&ties, 1536, 512);
    ArcFree(&ties, 2560, 512);
    ArcApplyFrees(&ties, &ties.m_pendingFrees);
    EXPECT_EQ(ArcAllocate(&ties, 400), 1536u);
    EXPECT_EQ(ArcAllocate(&ties, 400), 2560u);
    EXPECT_EQ(ArcAllocate(&ties, 400), 0u);
}

TEST(ArcStore, FreedSpaceIsNotReusedWithinItsFlushCycle) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    disk.Pump();
    // Idle, auto-flush off: the second write must not land on the first.
    ArchiveStoreSetAutoFlush(disk.Store(), false);
    WriteStream(disk, 5, 0, ArcPattern(2000, 1));
    const uint64_t first = LastDataOffset(disk, 2000);
    WriteStream(disk, 5, 0, ArcPattern(2000, 2));
    const uint64_t second = LastDataOffset(disk, 2000);
    EXPECT_TRUE(second >= first + 2048 || second + 2048 <= first);
    // While a flush runs, the same.
    ArchiveStoreSetAutoFlush(disk.Store(), true);
    ASSERT_TRUE(ArchiveStoreIsFlushing(disk.Store()));
    WriteStream(disk, 5, 0, ArcPattern(2000, 3));
    const uint64_t third = LastDataOffset(disk, 2000);
    EXPECT_TRUE(third >= second + 2048 || third + 2048 <= second);
    disk.Pump();
    CArcModel model;
    model.Write(5, 0, ArcPattern(2000, 3));
    EXPECT_EQ(ArcCompare(disk, model), "");
}

TEST(ArcStore, LinkedIds) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    auto write = [&](uint32_t id, uint32_t seed) {
        WriteStream(disk, id, 0, ArcPattern(300, seed));
        model.Write(id, 0, ArcPattern(300, seed));
    };
    auto link = [&](uint32_t linkId, uint32_t existingId) {
        const bool linked = ArchiveStoreLink(disk.Store(), linkId, existingId);
        EXPECT_EQ(linked, model.Link(linkId, existingId));
        return linked;
    };
    auto remove = [&](uint32_t id) {
        const bool deleted = ArchiveStoreDelete(disk.Store(), id);
        EXPECT_EQ(deleted, model.Delete(id));
        return deleted;
    };
    uint32_t lowest = 0, highest = 0;

    write(10, 1);
    EXPECT_TRUE(link(0x8000000A, 10));
    EXPECT_TRUE(ArchiveStoreGetIdRange(disk.Store(), 0x8000000A, &lowest, &highest));
    EXPECT_EQ(lowest, 10u);
    EXPECT_EQ(highest, 0x8000000Au); // unsigned order
    EXPECT_TRUE(remove(10));         // one of two names: the file stays
    EXPECT_EQ(ArcCompare(disk, model), "");
    EXPECT_TRUE(remove(0x8000000A)); // the last: the file goes
    EXPECT_FALSE(ArchiveStoreGetIdRange(disk.Store(), 0x8000000A, &lowest, &highest));
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    EXPECT_FALSE(remove(10));
    EXPECT_FALSE(link(30, 99)); // nothing to link to
    EXPECT_FALSE(link(30, 30));

    write(40, 4);
    write(50, 5);
    EXPECT_TRUE(link(40, 50)); // 40's own file had no other name and goes
    EXPECT_TRUE(link(50, 50));
    EXPECT_TRUE(link(60, 40));
    disk.Pump();
    EXPECT_EQ(ArcCompare(disk, model), "");
    TArray<ArchiveStreamRecord> records;
    ArchiveStoreListStreams(disk.Store(), &records);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records[0].lowestId, 40u);
    EXPECT_EQ(records[0].highestId, 60u);

    disk.Close();
    CArcMemDisk again(disk.Image());
    ASSERT_NE(again.Open(false), nullptr);
    EXPECT_EQ(ArcCompare(again, model), "");
}

TEST(ArcStore, ListingGrowsTheCallersArray) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    WriteStream(disk, 1, 0, ArcPattern(10, 1));
    uint32_t index = 0;
    const Bytes trailed = ArcPattern(40, 2);
    ArchiveStoreWrite(disk.Store(), 1, 1, &index, trailed.data(), 40, 8);
    TArray<ArchiveStreamRecord> records;
    records.Add(ArchiveStreamRecord{});
    ArchiveStoreListStreams(disk.Store(), &records);
    ASSERT_EQ(records.Count(), 3u);
    EXPECT_GE(records.Alloc(), 1u + 65536u);
    EXPECT_EQ(records[2].stream, 1);
    EXPECT_EQ(records[2].bytes, 48u); // stored size plus trailer: a measure of work only
    EXPECT_EQ(records[2].lowestId, 1u);
    EXPECT_EQ(records[2].highestId, 1u);
    disk.Pump();
}

TEST(ArcStore, AutoFlushAndChangesDuringAFlush) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    disk.Pump();
    const unsigned created = disk.Flushes();

    ArchiveStoreSetAutoFlush(disk.Store(), false);
    WriteStream(disk, 1, 0, ArcPattern(10, 1));
    disk.Pump();
    EXPECT_EQ(disk.Flushes(), created); // changes wait
    EXPECT_TRUE(ArchiveStoreIsDirty(disk.Store()));
    ArchiveStoreSetAutoFlush(disk.Store(), false); // setting it either way flushes what is pending
    EXPECT_TRUE(ArchiveStoreIsFlushing(disk.Store()));
    disk.Pump();
    EXPECT_EQ(disk.Flushes(), created + 2);

    ArchiveStoreSetAutoFlush(disk.Store(), true);
    WriteStream(disk, 2, 0, ArcPattern(10, 2)); // starts a cycle
    WriteStream(disk, 3, 0, ArcPattern(10, 3)); // arrives during it: a second cycle follows
    disk.Pump();
    EXPECT_EQ(disk.Flushes(), created + 6);
    EXPECT_FALSE(ArchiveStoreIsDirty(disk.Store()));
    EXPECT_EQ(disk.Writes().back().data[12], 0); // the modifying flag cleared at the end
}

TEST(ArcStore, CrashWhileModifyingLoadsTheNamedMftWithoutRepair) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    WriteStream(disk, 1, 0, ArcPattern(700, 1));
    model.Write(1, 0, ArcPattern(700, 1));
    disk.Pump();
    ArchiveStoreSetAutoFlush(disk.Store(), false);
    WriteStream(disk, 2, 0, ArcPattern(5000, 2)); // the flag goes to disk, then the data
    const uint64_t unflushed = LastDataOffset(disk, 5000);
    const Bytes crashed = disk.Image();

    CArcMemDisk again(crashed);
    CLogRecorder log;
    ASSERT_NE(again.Open(true), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u);
    EXPECT_EQ(ArcCompare(again, model), "");
    EXPECT_LE(ArchiveStoreGetEndOfAllocation(again.Store()), unflushed);
}

TEST(ArcStore, MarkCorruptAsksTheNextOpenToCheckEveryStream) {
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    WriteStream(disk, 1, 0, ArcPattern(700, 1));
    model.Write(1, 0, ArcPattern(700, 1));
    disk.Pump();
    const size_t before = disk.Writes().size();
    ArchiveStoreMarkCorrupt(disk.Store()); // idle: the flag goes to disk at once
    ASSERT_EQ(disk.Writes().size(), before + 1);
    EXPECT_TRUE(disk.Writes().back().header);
    EXPECT_EQ(disk.Writes().back().data[12], HEADER_FLAG_VERIFY);

    // During a flush the header write that ends it carries the flag.
    WriteStream(disk, 2, 0, ArcPattern(10, 2));
    model.Write(2, 0, ArcPattern(10, 2));
    ArchiveStoreMarkCorrupt(disk.Store());
    disk.Pump();
    EXPECT_EQ(disk.Writes().back().data[12] & HEADER_FLAG_VERIFY, HEADER_FLAG_VERIFY);
    disk.Close();

    CArcMemDisk again(disk.Image());
    CLogRecorder log;
    ASSERT_NE(again.Open(true), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
    EXPECT_EQ(ArcCompare(again, model), "");
    again.Close();
    // The check's own flush cleared the flag.
    CArcMemDisk third(again.Image());
    ASSERT_NE(third.Open(false), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing corrupt archive"), 1u);
}

TEST(ArcStore, TenThousandRandomStreamsComeBackAfterACleanClose) {
    std::mt19937 random(1234);
    CArcMemDisk disk;
    ASSERT_NE(disk.Open(true), nullptr);
    CArcModel model;
    ArchiveStoreSetAutoFlush(disk.Store(), false);
    for (unsigned i = 0; i < 10000; ++i) {
        const uint32_t id = 1 + random() % 6000 + (random() % 8 == 0 ? 0x80000000u : 0);
        const unsigned stream = random() % 4 ? 0 : random() % 256;
        const Bytes data = ArcPattern(random() % 3000, i);
        WriteStream(disk, id, stream, data);
        model.Write(id, stream, data);
        if (i % 1000 == 999) {
            ArchiveStoreSetAutoFlush(disk.Store(), true);
            disk.Pump();
            ArchiveStoreSetAutoFlush(disk.Store(), false);
        }
    }
    ArchiveStoreSetAutoFlush(disk.Store(), true);
    const uint64_t end = disk.Close();
    EXPECT_EQ(disk.Image().size(), end);
    EXPECT_EQ(end % 512, 0u);

    CArcMemDisk again(disk.Image());
    CLogRecorder log;
    ASSERT_NE(again.Open(false), nullptr);
    EXPECT_EQ(log.Count(LOG_PERF, "Repairing"), 0u);
    EXPECT_EQ(ArcCompare(again, model), "");
    EXPECT_LE(ArchiveStoreGetEndOfAllocation(again.Store()), end);
}
