// Samples: the interleaved view of a split sample (lock, unlock, element rules, refusals, the split lock
// across threads), setters reaching the channels, and release.
#include "Smx/src/SmxSample.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/win32/src/SmxMeteredSection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

// A per-channel sample over its own bytes, remembering how it was locked.
struct TestChannel : Sample {
    // The memory the channel hands out in its locks, so a test can compare it byte for byte
    // afterwards.
    std::vector<uint8_t> data;
    unsigned lockedOffset = ~0u, lockedLength = ~0u;
    int unlocks = 0;

    // Treats the bytes as a ring. A range that runs past the end comes back in two parts: with 120
    // bytes, offset 100 and length 50 give 20 bytes at offset 100 and 30 more from the start.
    Result lockBuffer(unsigned offset, unsigned length, void** r1, void** r2, unsigned* l1,
                      unsigned* l2) override {
        // Recorded before the range check, so even a refused lock leaves its numbers behind.
        lockedOffset = offset;
        lockedLength = length;
        const unsigned size = unsigned(data.size());
        // An offset equal to the size is refused too, since the first part would be empty.
        if (offset >= size) return RESULT_BAD_ARGUMENT;
        *r1 = data.data() + offset;
        *l1 = offset + length > size ? size - offset : length;
        *r2 = offset + length > size ? data.data() : nullptr;
        *l2 = offset + length > size ? offset + length - size : 0;
        return RESULT_OK;
    }
    // Counts the call and copies nothing, because the pointers from lockBuffer lead straight into
    // data.
    Result unlockBuffer(void*, void*, unsigned, unsigned) override {
        ++unlocks;
        return RESULT_OK;
    }
};

// A parent sample with two channel samples under it, the arrangement that sends lock and unlock
// through the shared scratch and the split lock.
struct SmxSampleFixture : testing::Test {
    SystemI system;
    Sample* parent = nullptr;
    TestChannel* channel[2] = {};

    void SetUp() override {
        ASSERT_EQ(system.initDSP(), RESULT_OK);
        parent = memNew<Sample>(__FILE__, __LINE__, 0);
        parent->system = &system;
        Split(SAMPLEFORMAT_INT16, 2, 8192);
    }
    void TearDown() override {
        // The release test sets parent to null after releasing it itself, so it is not released
        // twice here.
        if (parent) parent->release(true);
    }
    // Two per-channel samples of bytes each, byte k of channel i holding i × 100 + k (mod 256).
    void Split(int format, int channels, unsigned bytes) {
        // Format and channels only describe the parent. Two channel samples are filled whatever
        // channels says, which the six-channel case below relies on.
        parent->format = format;
        parent->channels = channels;
        parent->sampleCount = 2;
        for (int i = 0; i < 2; ++i) {
            // Channel samples are made once and refilled by later calls, so their recorded offsets
            // and unlock counts carry over from one Split to the next.
            if (!channel[i]) channel[i] = memNew<TestChannel>(__FILE__, __LINE__, 0);
            channel[i]->data.resize(bytes);
            // The cast wraps the pattern: byte 200 of channel 1 is 300 mod 256 = 44.
            for (unsigned k = 0; k < bytes; ++k) channel[i]->data[k] = uint8_t(i * 100 + k);
            parent->samples[i] = channel[i];
        }
    }
    // True when the split lock is free now (takes it and gives it back).
    bool SplitLockFree() {
        // A wait of 0 returns at once, with a non-zero result when the lock is held, even if this
        // same thread holds it.
        if (system.sampleSplitLock->enter(0) != 0) return false;
        system.sampleSplitLock->leave(1, nullptr);
        return true;
    }
};

} // namespace

TEST_F(SmxSampleFixture, LockShowsTheChannelsInterleaved) {
    void* r1 = nullptr;
    // Starts non-null, with l2 at 99, so the checks below prove that lock writes both.
    void* r2 = &r1;
    unsigned l1 = 0, l2 = 99;
    ASSERT_EQ(parent->lock(0, 4096, &r1, &r2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(r1, parent->lockScratch);
    EXPECT_EQ(l1, 4096u);
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(l2, 0u);
    for (TestChannel* c : channel) {
        // The 4096 interleaved bytes are shared by two channels, 2048 each. Every channel has
        // already been unlocked once when the parent's lock returns, so channels are held only
        // while they are copied.
        EXPECT_EQ(c->lockedOffset, 0u);
        EXPECT_EQ(c->lockedLength, 2048u);
        EXPECT_EQ(c->unlocks, 1);
    }
    const uint8_t* s = static_cast<const uint8_t*>(r1);
    // 4096 bytes hold 1024 elements of two bytes for each channel. Element 3 of channel 1 starts
    // at byte (3 × 2 + 1) × 2 = 14 and its first byte is 100 + 6 = 106.
    for (unsigned j = 0; j < 1024; ++j)
        for (unsigned i = 0; i < 2; ++i)
            for (unsigned b = 0; b < 2; ++b)
                ASSERT_EQ(s[(j * 2 + i) * 2 + b], uint8_t(i * 100 + j * 2 + b)) << j << " " << i;
    // The split lock stays held until unlock, because r1 points into scratch memory that another
    // lock would overwrite.
    EXPECT_FALSE(SplitLockFree());
    ASSERT_EQ(parent->unlock(r1, r2, l1, l2), RESULT_OK);
    EXPECT_TRUE(SplitLockFree());
}

TEST_F(SmxSampleFixture, UnlockWritesTheRampBackToTheChannels) {
    void* r1 = nullptr;
    unsigned l1 = 0;
    // Offset and length count interleaved bytes, so 2048 and 4096 become 1024 and 2048 in each
    // channel. The second pointer and length may be null.
    ASSERT_EQ(parent->lock(2048, 4096, &r1, nullptr, &l1, nullptr), RESULT_OK);
    int16_t* ramp = static_cast<int16_t*>(r1);
    // Interleaved place 2 × j + i belongs to element j of channel i, so channel 1 must find 7 in
    // its element 3.
    for (int k = 0; k < 2048; ++k) ramp[k] = int16_t(k);
    ASSERT_EQ(parent->unlock(r1, nullptr, l1, 0), RESULT_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(channel[i]->lockedOffset, 1024u);
        for (int j = 0; j < 1024; ++j) {
            int16_t v;
            std::memcpy(&v, channel[i]->data.data() + 1024 + j * 2, 2);
            ASSERT_EQ(v, 2 * j + i) << "channel " << i << " element " << j;
        }
        EXPECT_EQ(channel[i]->data[1023], uint8_t(i * 100 + 1023)); // nothing before the lock changed
    }
}

TEST_F(SmxSampleFixture, ElementRulesOfEachFormat) {
    const struct {
        int format, channels;
        // Bytes one channel contributes before the next has its turn. It can depend on the channel
        // count, as the two IMA4 rows show.
        unsigned unit;
    } cases[] = {
        {SAMPLEFORMAT_INT8, 2, 1},  {SAMPLEFORMAT_PASSTHROUGH_A, 2, 1}, {SAMPLEFORMAT_INT24, 2, 3},
        {SAMPLEFORMAT_INT32, 2, 4}, {SAMPLEFORMAT_FLOAT32, 2, 4},       {SAMPLEFORMAT_BLOCK14, 2, 2},
        {SAMPLEFORMAT_IMA4, 2, 4},  {SAMPLEFORMAT_IMA4, 6, 36},         {SAMPLEFORMAT_BLOCK28, 2, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " channels " << c.channels);
        Split(c.format, c.channels, 1200);
        void* r1 = nullptr;
        unsigned l1 = 0;
        // Each channel supplies 576 bytes, a multiple of every unit in the table, so no case ends
        // in a partial element.
        ASSERT_EQ(parent->lock(0, 1152, &r1, nullptr, &l1, nullptr), RESULT_OK);
        const uint8_t* s = static_cast<const uint8_t*>(r1);
        const unsigned units = 576 / c.unit;
        for (unsigned j = 0; j < units; ++j)
            for (unsigned i = 0; i < 2; ++i)
                for (unsigned b = 0; b < c.unit; ++b)
                    ASSERT_EQ(s[(j * 2 + i) * c.unit + b], uint8_t(i * 100 + j * c.unit + b)) << j;
        ASSERT_EQ(parent->unlock(r1, nullptr, l1, 0), RESULT_OK);
    }
}

TEST_F(SmxSampleFixture, RefusalsLeaveTheSplitLockFree) {
    void* r1 = nullptr;
    unsigned l1 = 0;
    // Longer than the shared scratch.
    EXPECT_EQ(parent->lock(0, 16385, &r1, nullptr, &l1, nullptr), RESULT_BAD_ARGUMENT);
    // A refused lock leaves the caller nothing to unlock, so a split lock kept here would have no
    // matching release.
    EXPECT_TRUE(SplitLockFree());
    EXPECT_EQ(parent->lock(0, 16, nullptr, nullptr, &l1, nullptr), RESULT_BAD_ARGUMENT);
    // A format without an element rule.
    Split(SAMPLEFORMAT_PASSTHROUGH_B, 2, 64);
    EXPECT_EQ(parent->lock(0, 16, &r1, nullptr, &l1, nullptr), RESULT_BAD_FORMAT);
    EXPECT_TRUE(SplitLockFree());
    // Compressed data cannot be shown interleaved.
    Split(SAMPLEFORMAT_INT16, 2, 64);
    parent->mode |= MODE_KEEP_COMPRESSED;
    EXPECT_EQ(parent->lock(0, 16, &r1, nullptr, &l1, nullptr), RESULT_BAD_FORMAT);
    EXPECT_TRUE(SplitLockFree());
    // An unlock without its lock gives the split lock no second count.
    parent->mode = 0;
    uint8_t byte = 0;
    EXPECT_EQ(parent->unlock(&byte, nullptr, 1, 0), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(parent->unlock(nullptr, nullptr, 1, 0), RESULT_BAD_ARGUMENT);
    // The first enter takes the only count. The second succeeds only if one of the refused unlocks
    // had wrongly added another.
    ASSERT_EQ(system.sampleSplitLock->enter(0), 0);
    EXPECT_NE(system.sampleSplitLock->enter(0), 0);
    system.sampleSplitLock->leave(1, nullptr);
}

TEST_F(SmxSampleFixture, SampleNotSplitUsesTheDeviceLock) {
    // No channel samples hang under this one, so its calls do not take the split path.
    Sample plain;
    void* r1 = nullptr;
    unsigned l1 = 0;
    EXPECT_EQ(plain.lock(0, 16, &r1, nullptr, &l1, nullptr), RESULT_SUBSOUND_PLAY);
    EXPECT_EQ(plain.unlock(&l1, nullptr, 4, 0), RESULT_OK);
    EXPECT_EQ(plain.setDataPointer(&l1), RESULT_NO_SOFTWARE_MIXER);
}

TEST_F(SmxSampleFixture, SettersReachTheChannelsWhenTheSampleTakesThem) {
    for (TestChannel* c : channel) c->lengthPcm = 2048;
    parent->lengthPcm = 4096;
    // The loop end is inclusive: 100 to 1999 is 1999 - 100 + 1 = 1900 samples.
    ASSERT_EQ(parent->setLoopRange(100, UNIT_SAMPLES, 1999, UNIT_SAMPLES), RESULT_OK);
    for (TestChannel* c : channel) {
        EXPECT_EQ(c->loopStart, 100u);
        EXPECT_EQ(c->loopLength, 1900u);
    }
    EXPECT_EQ(parent->setDistanceRange(5.0f, 1.0f), RESULT_BAD_ARGUMENT);
    // A count of 0 also sets the no-loop bit in each channel's mode.
    ASSERT_EQ(parent->setLoopCount(0), RESULT_OK);
    for (TestChannel* c : channel) {
        EXPECT_EQ(c->loopCount, 0);
        EXPECT_TRUE(c->mode & MODE_NO_LOOP);
    }
    ASSERT_EQ(parent->setPlaybackDefaults(22050.0f, 0.5f, 0.0f, 10), RESULT_OK);
    EXPECT_EQ(channel[1]->defaultFrequency, 22050.0f);
}

TEST_F(SmxSampleFixture, ReleaseGivesBackTheScratchAndTheChannels) {
    void* r1 = nullptr;
    unsigned l1 = 0;
    ASSERT_EQ(parent->lock(0, 64, &r1, nullptr, &l1, nullptr), RESULT_OK);
    ASSERT_EQ(parent->unlock(r1, nullptr, l1, 0), RESULT_OK);
    // The scratch outlives the unlock and is given back only when the sample is released.
    EXPECT_EQ(system.sampleScratch.count(), 1);
    ASSERT_EQ(parent->release(true), RESULT_OK); // ASan reports the channels if they leak
    parent = nullptr;
    EXPECT_EQ(system.sampleScratch.count(), 0);
}

TEST_F(SmxSampleFixture, ThreadLocksAndAnotherUnlocks) {
    void* r1 = nullptr;
    unsigned l1 = 0;
    // Joining before r1 and l1 are read makes the thread's writes visible here. An ASSERT inside
    // the lambda ends only the lambda, not the test.
    std::thread locker([&] { ASSERT_EQ(parent->lock(0, 256, &r1, nullptr, &l1, nullptr), RESULT_OK); });
    locker.join();
    EXPECT_FALSE(SplitLockFree());
    // The split lock must therefore not belong to the thread that took it, as an ordinary mutex
    // would.
    std::thread unlocker([&] { ASSERT_EQ(parent->unlock(r1, nullptr, l1, 0), RESULT_OK); });
    unlocker.join();
    EXPECT_TRUE(SplitLockFree());
}
