// Software samples: sizes and spare frames, the two-region lock, the loop-end patch for forward and
// ping-pong loops with its restoring, in-place data, and release.
#include "Smx/src/SmxSampleSoftware.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

namespace {

// Shared base of these tests. A test builds a sample with make(), changes its loop, mode or lock,
// and reads the raw 16-bit elements back to see what the loop-end patch did to them. Since each
// element starts out holding its own index, a wrong value also tells which element it was copied
// from.
struct SmxSampleSoftwareFixture : testing::Test {
    // Default-constructed and not started here. It must outlive the sample, which holds a pointer
    // to it; TearDown runs before the fixture's members are destroyed, so that order holds.
    SystemI system;
    SampleSoftware* sample = nullptr;

    void TearDown() override {
        // A test that frees its sample itself has to null the pointer, or it would be released a
        // second time here.
        if (sample) sample->release(true);
    }
    // A sample of frames frames whose element k holds k.
    void make(int format, int channels, unsigned frames) {
        WaveFormat d = {};
        d.format = format;
        d.channels = channels;
        d.lengthPcm = frames;
        ASSERT_EQ(createSoftwareSample(&system, 0, &d, &sample), RESULT_OK);
        // Written straight into the data without a lock, which is fine only because no loop has
        // been set yet and so no frames are patched. The accessors work on int16_t, so the filling
        // suits 16-bit samples.
        for (unsigned k = 0; k < frames * unsigned(channels); ++k) set(k, int(k));
    }
    // The index is signed so that tests can reach the spare frames in front of the data, as in
    // at(-8).
    int16_t at(int64_t k) const { return reinterpret_cast<int16_t*>(sample->data)[k]; }
    void set(int64_t k, int v) { reinterpret_cast<int16_t*>(sample->data)[k] = int16_t(v); }
};

TEST_F(SmxSampleSoftwareFixture, DataIsAlignedWithZeroFramesAroundIt) {
    make(SAMPLEFORMAT_INT16, 2, 10);
    // 10 frames x 2 channels x 2 bytes = 40; the 16 tail bytes are four such frames.
    EXPECT_EQ(sample->lengthBytes, 40u);
    EXPECT_EQ(sample->tailBytes, 16u);
    EXPECT_EQ(uintptr_t(sample->data) % 16, 0u);
    EXPECT_NE(sample->loopTail, sample->loopTailInline); // 16 bytes do not fit inline
    // Eight elements on either side make up the same 16 bytes; the data itself ends at element 19.
    for (int k = -8; k < 0; ++k) EXPECT_EQ(at(k), 0);
    for (int k = 20; k < 28; ++k) EXPECT_EQ(at(k), 0);
}

TEST_F(SmxSampleSoftwareFixture, CreationCases) {
    struct Case {
        const char* what;
        unsigned mode;
        int format, channels;
        unsigned lengthPcm, lengthBytes;
        Result result;
        unsigned bytes;
        bool hasData;
    } cases[] = {
        {"8-bit mono", 0, SAMPLEFORMAT_INT8, 1, 100, 0, RESULT_OK, 100, true},
        {"compressed takes the description's bytes", 0, SAMPLEFORMAT_IMA4, 2, 1000, 777, RESULT_OK, 777,
         true},
        {"in place waits for its pointer", MODE_FROM_MEMORY_IN_PLACE, SAMPLEFORMAT_FLOAT32, 6, 10, 0,
         RESULT_OK, 240, false},
        {"unknown format", 0, 11, 1, 10, 0, RESULT_BAD_FORMAT, 0, false},
        {"past 32 bits", 0, SAMPLEFORMAT_INT16, 2, 0x40000000, 0, RESULT_OUT_OF_MEMORY, 0, false},
        {"tails pass 32 bits", 0, SAMPLEFORMAT_INT8, 1, 0xFFFFFFF0u, 0, RESULT_OUT_OF_MEMORY, 0, false},
    };
    // The two overflow cases fail at different steps: 0x40000000 frames x 2 channels x 2 bytes is
    // exactly 2^32, while 0xFFFFFFF0 bytes still fit in 32 bits and pass them only once the spare
    // frames are added.
    for (const Case& c : cases) {
        WaveFormat d = {};
        d.format = c.format;
        d.channels = c.channels;
        d.lengthPcm = c.lengthPcm;
        d.lengthBytes = c.lengthBytes;
        SampleSoftware* s = nullptr;
        ASSERT_EQ(createSoftwareSample(&system, c.mode, &d, &s), c.result) << c.what;
        if (c.result != RESULT_OK) {
            EXPECT_EQ(s, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(s->lengthBytes, c.bytes) << c.what;
        EXPECT_EQ(s->data != nullptr, c.hasData) << c.what;
        EXPECT_EQ(s->channels, c.channels);
        s->release(true);
    }
    EXPECT_EQ(createSoftwareSample(&system, 0, nullptr, nullptr), RESULT_BAD_ARGUMENT);
}

// A lock running past the end wraps to the start: 20 bytes from offset 90 of 100 give 10 at the
// end and 10 at the beginning. An offset equal to the size, or a length above it, is refused.
TEST_F(SmxSampleSoftwareFixture, LockBufferGivesOneOrTwoRegions) {
    make(SAMPLEFORMAT_INT16, 1, 50); // 100 bytes
    struct Case {
        unsigned offset, length;
        Result result;
        unsigned region1, length1, length2;
        bool second;
    } cases[] = {
        {90, 20, RESULT_OK, 90, 10, 10, true},         {0, 100, RESULT_OK, 0, 100, 0, false},
        {40, 20, RESULT_OK, 40, 20, 0, false},         {100, 1, RESULT_BAD_ARGUMENT, 0, 0, 0, false},
        {0, 101, RESULT_BAD_ARGUMENT, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Preset to junk so that the checks prove lockBuffer writes all four outputs, clearing
        // them when it refuses the lock or needs no second region.
        void *r1 = (void*)1, *r2 = (void*)1;
        unsigned l1 = 7, l2 = 7;
        ASSERT_EQ(sample->lockBuffer(c.offset, c.length, &r1, &r2, &l1, &l2), c.result) << c.offset;
        EXPECT_EQ(r1, c.result == RESULT_OK ? sample->data + c.region1 : nullptr);
        EXPECT_EQ(l1, c.length1);
        EXPECT_EQ(r2, c.second ? sample->data : nullptr);
        EXPECT_EQ(l2, c.length2);
    }
}

TEST_F(SmxSampleSoftwareFixture, StereoPingPongMirrorsAroundTheLoopEnd) {
    make(SAMPLEFORMAT_INT16, 2, 16);
    ASSERT_EQ(sample->setLoopRange(2, UNIT_SAMPLES, 7, UNIT_SAMPLES), RESULT_OK);
    ASSERT_EQ(sample->setModeBits(MODE_LOOP_PINGPONG), RESULT_OK);
    // The loop end is inclusive: frame 7 is the last one played, so the patch starts at frame 8,
    // element 8 x 2.
    const int e = 16; // element of frame 8
    EXPECT_EQ(at(e + 1), e - 3);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(e + i), e - 2 - i) << i;
    sample->setModeBits(MODE_NO_LOOP);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(e + i), e + i) << i;
}

TEST_F(SmxSampleSoftwareFixture, MonoForwardLoopCopiesTheLoopStartAndRestoresIt) {
    make(SAMPLEFORMAT_INT16, 1, 20);
    sample->setLoopRange(3, UNIT_SAMPLES, 9, UNIT_SAMPLES);
    sample->setModeBits(MODE_LOOP_FORWARD);
    // The four frames behind the end, 10 to 13, take frames 3 to 6, so that reading on past the
    // loop end meets the loop's start.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(10 + i), 3 + i);
    // A new loop end moves the patch: the old place gets its data back.
    sample->setLoopRange(3, UNIT_SAMPLES, 14, UNIT_SAMPLES);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(10 + i), 10 + i);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(15 + i), 3 + i);
    sample->setModeBits(MODE_NO_LOOP);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(15 + i), 15 + i);
}

TEST_F(SmxSampleSoftwareFixture, ALockOverThePatchShowsAndKeepsTheCallersData) {
    make(SAMPLEFORMAT_INT16, 1, 20);
    sample->setLoopRange(0, UNIT_SAMPLES, 9, UNIT_SAMPLES);
    sample->setModeBits(MODE_LOOP_FORWARD);
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    // All 20 frames are locked, patched frames 10 to 13 included, so the lock has to put the real
    // data back before handing out the pointer.
    ASSERT_EQ(sample->lockBuffer(0, 40, &r1, &r2, &l1, &l2), RESULT_OK);
    int16_t* d = static_cast<int16_t*>(r1);
    EXPECT_EQ(d[10], 10); // the real sample, not the loop start
    d[11] = 500;          // the caller writes inside the patched frames
    d[0] = 100;
    // Unlocking saves the frames behind the loop end anew before patching them. With the old copy
    // kept, element 11 would later come back as 11 and the caller's 500 would be lost.
    sample->unlockBuffer(r1, r2, l1, l2);
    EXPECT_EQ(at(10), 100); // patched again from the new loop start
    sample->setModeBits(MODE_NO_LOOP);
    EXPECT_EQ(at(11), 500); // and the caller's write came back
}

TEST_F(SmxSampleSoftwareFixture, InPlaceDataIsNeverWrittenPastItsEnd) {
    WaveFormat d = {};
    d.format = SAMPLEFORMAT_INT16;
    d.channels = 1;
    d.lengthPcm = 8;
    ASSERT_EQ(createSoftwareSample(&system, MODE_FROM_MEMORY_IN_PLACE, &d, &sample), RESULT_OK);
    // The sample covers the first eight elements; the last four are the caller's own and serve as
    // markers.
    int16_t caller[12] = {0, 1, 2, 3, 4, 5, 6, 7, 70, 71, 72, 73};
    // An in-place sample is created without data, so it needs this pointer before its contents can
    // be used.
    ASSERT_EQ(sample->setDataPointer(caller), RESULT_OK);
    sample->setLoopRange(0, UNIT_SAMPLES, 0, UNIT_SAMPLES);
    sample->setModeBits(MODE_LOOP_FORWARD);
    EXPECT_EQ(caller[8], 70);
    EXPECT_EQ(caller[11], 73);
}

TEST_F(SmxSampleSoftwareFixture, ReleaseRefusesASecondTimeAndASampleWithoutSystem) {
    make(SAMPLEFORMAT_INT16, 1, 4);
    // Passing false tears the sample down but keeps the object's memory, which is why it can be
    // asked again and is then freed by hand.
    EXPECT_EQ(sample->release(false), RESULT_OK);
    EXPECT_EQ(sample->release(false), RESULT_BAD_HANDLE);
    memDelete(sample, __FILE__, __LINE__);
    sample = nullptr;

    make(SAMPLEFORMAT_INT16, 1, 4);
    sample->system = nullptr;
    EXPECT_EQ(sample->release(true), RESULT_NOT_STARTED);
    // The refusal comes before anything is freed, so the sample is still whole.
    EXPECT_NE(sample->data, nullptr);
    // Restored so that the release in TearDown can succeed.
    sample->system = &system;
}

} // namespace
