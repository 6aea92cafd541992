// ArcStoreCrashTest.cpp: crash points: the image as it stood after every write the storage issued (also
// after part of a write, and with the writes since the last flush kept or lost in any mix) reopens to
// exactly the state the last durable MFT names: nothing newer, nothing older lost.
#include "Base/Rtl/Exe/Tests/ArcMemDisk.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct CrashRun {
    std::vector<CArcModel> states; // states[k]: what the k-th MFT the header named holds
    std::vector<size_t> named;     // named[k]: the write that made the header name it
};

// A random workload in flush cycles: writes (new files, rewrites, more streams, empty streams), deletes
// and links, the model snapshotted at each flush start.
CrashRun Workload(CArcMemDisk& disk, unsigned cycles, uint32_t seed) {
    CrashRun run;
    std::mt19937 random(seed);
    EXPECT_NE(disk.Open(true), nullptr);
    run.states.push_back(CArcModel()); // the new archive's first MFT
    disk.Pump();
    ArchiveStoreSetAutoFlush(disk.Store(), false);
    CArcModel model;
    for (unsigned cycle = 0; cycle < cycles; ++cycle) {
        const unsigned steps = 1 + random() % 5;
        for (unsigned step = 0; step < steps; ++step) {
            const uint32_t id = 1 + random() % 12;
            switch (random() % 6) {
            case 0: {
                const uint32_t other = 1 + random() % 12;
                EXPECT_EQ(ArchiveStoreLink(disk.Store(), id, other), model.Link(id, other));
                break;
            }
            case 1:
                EXPECT_EQ(ArchiveStoreDelete(disk.Store(), id), model.Delete(id));
                break;
            default: {
                const unsigned stream = random() % 3;
                const Bytes data = ArcPattern(random() % 4 ? random() % 1500 : 0, random());
                uint32_t index = 0;
                ArchiveStoreWrite(disk.Store(), id, stream, &index, data.data(), (uint32_t)data.size(), 0);
                model.Write(id, stream, data);
            }
            }
        }
        if (!ArchiveStoreIsDirty(disk.Store())) continue; // nothing changed: no cycle
        // Deep copies: later steps must not change a snapshot.
        CArcModel snapshot;
        std::map<const CArcModel::File*, uint32_t> first;
        for (const auto& [id, file] : model.Ids()) {
            auto found = first.find(file.get());
            if (found != first.end()) {
                snapshot.Link(id, found->second);
                continue;
            }
            first[file.get()] = id;
            for (const auto& [stream, data] : *file) snapshot.Write(id, stream, data);
        }
        run.states.push_back(snapshot);
        ArchiveStoreSetAutoFlush(disk.Store(), true); // the cycle starts now
        disk.Pump();
        ArchiveStoreSetAutoFlush(disk.Store(), false);
    }
    uint64_t lastOffset = 0, lastSize = 0;
    for (size_t i = 0; i < disk.Writes().size(); ++i) {
        const ArcWriteRec& write = disk.Writes()[i];
        if (!write.header) continue;
        const uint64_t offset = ArchiveGet64(write.data.data());
        const uint64_t size = ArchiveGet32(write.data.data() + 8);
        if (offset == lastOffset && size == lastSize) continue;
        run.named.push_back(i);
        lastOffset = offset;
        lastSize = size;
    }
    EXPECT_EQ(run.named.size(), run.states.size());
    return run;
}

// The state an image must reopen to: the newest MFT whose naming write is in it. -1: none yet.
int Durable(const CrashRun& run, const std::vector<bool>& applied) {
    int state = -1;
    for (size_t k = 0; k < run.named.size(); ++k)
        if (applied[run.named[k]]) state = (int)k;
    return state;
}

// Opens the image read-only and then writable; both must show one of the allowed states.
void CheckImage(const Bytes& image, const CrashRun& run, int expected, int alsoAllowed) {
    for (bool writable : {false, true}) {
        CArcMemDisk disk(image);
        if (!disk.Open(writable)) {
            // Only an archive that never had a durable MFT may be refused.
            EXPECT_LT(expected, 0) << "refused";
            continue;
        }
        disk.Pump();
        const std::string first = ArcCompare(disk, expected < 0 ? CArcModel() : run.states[expected]);
        if (first.empty()) continue;
        if (alsoAllowed >= 0 && ArcCompare(disk, run.states[alsoAllowed]).empty()) continue;
        ADD_FAILURE() << (writable ? "writable: " : "read-only: ") << first;
    }
}

} // namespace

TEST(ArcStoreCrash, EveryCutAfterEveryWrite) {
    CArcMemDisk disk;
    const CrashRun run = Workload(disk, 14, 42);
    const size_t writes = disk.Writes().size();
    ASSERT_GT(writes, 40u);
    for (size_t count = 0; count <= writes; ++count) {
        SCOPED_TRACE("after " + std::to_string(count) + " writes");
        std::vector<bool> applied(writes, false);
        for (size_t i = 0; i < count; ++i) applied[i] = true;
        const int expected = Durable(run, applied);
        CheckImage(disk.ImageAfter(count), run, expected, -1);

        // Part of the next write: a torn header write may name either MFT.
        if (count == writes) continue;
        const ArcWriteRec& next = disk.Writes()[count];
        const bool naming = std::find(run.named.begin(), run.named.end(), count) != run.named.end();
        const int torn = naming ? expected + 1 : -1;
        for (size_t partial : {(size_t)1, next.data.size() / 2, next.data.size() - 1}) {
            if (!partial || partial >= next.data.size()) continue;
            SCOPED_TRACE("and " + std::to_string(partial) + " bytes of the next");
            CheckImage(disk.ImageAfter(count, partial), run, expected, torn);
        }
    }
}

TEST(ArcStoreCrash, WritesSinceTheLastFlushKeptOrLostInAnyMix) {
    CArcMemDisk disk;
    const CrashRun run = Workload(disk, 10, 7);
    const size_t writes = disk.Writes().size();
    std::mt19937 random(99);
    for (size_t count = 1; count <= writes; ++count) {
        // Everything before the last flush requested before this point is durable; the rest may or may not
        // have reached the disk, in any order.
        size_t durable = 0;
        for (size_t barrier : disk.Barriers())
            if (barrier <= count) durable = barrier;
        for (unsigned mix = 0; mix < 3; ++mix) {
            std::vector<size_t> kept;
            std::vector<bool> applied(writes, false);
            for (size_t i = 0; i < count; ++i) {
                if (i >= durable && random() % 2) continue;
                kept.push_back(i);
                applied[i] = true;
            }
            SCOPED_TRACE("after " + std::to_string(count) + " writes, mix " + std::to_string(mix));
            CheckImage(disk.ImageWith(kept), run, Durable(run, applied), -1);
        }
    }
}
