// The mix entry and the polled output on a test device with a ring, the software output's description,
// and the mixer thread's pacing.
#include "Smx/src/SmxOutput.h"
#include "SmxDspTestUnits.h"

#include "Platform/Clock/PlatClockFake.h"

#include <atomic>

using namespace SmxTest;

namespace {

// A device whose ring of `blocks` blocks the test moves by hand; it records the offsets it was locked at.
struct RingDevice {
    std::vector<float> ring;
    unsigned position = 0;
    std::vector<unsigned> lockedOffsets;
    int passes = 0;
    OsSemaphore* passed = nullptr; // signalled at each position query, when set
};

RingDevice* RingDeviceOf(OutputState* state) {
    return (RingDevice*)state->pluginData;
}

Result RingPosition(OutputState* state, unsigned* samples) {
    RingDevice* device = RingDeviceOf(state);
    *samples = device->position;
    ++device->passes;
    if (device->passed) osSemaphoreSignal(device->passed);
    return RESULT_OK;
}

Result RingLock(OutputState* state, unsigned offset, unsigned length, void** p1, void** p2, unsigned* l1,
                unsigned* l2) {
    RingDevice* device = RingDeviceOf(state);
    device->lockedOffsets.push_back(offset);
    *p1 = (char*)device->ring.data() + offset;
    *p2 = nullptr;
    *l1 = length;
    *l2 = 0;
    return RESULT_OK;
}

size_t s_allocations = 0;
void* CountingAlloc(size_t size, unsigned) {
    ++s_allocations;
    return malloc(size);
}

} // namespace

class SmxOutput : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        src = source(1);
        ASSERT_EQ(root->addInputNow(src, true, nullptr, nullptr, false), RESULT_OK);
        output.system = &system;
        output.state.pluginData = &device;
        output.state.readFromMixer = Output::readFromMixer;
        output.descriptor.getPlayPosition = RingPosition;
        output.descriptor.lockBuffer = RingLock;
    }
    void makeRing(int blocks) { device.ring.assign(size_t(blocks) * system.dspBufferLength * 2, -1.0f); }

    DSPFilter* src = nullptr;
    RingDevice device;
    OutputPolled output;
};

TEST_F(SmxOutput, ReadFromMixerPullsBlocksUntilFilled) {
    std::vector<float> out(2 * 40, -1.0f); // 2.5 blocks of 16
    const uint64_t clock = system.dspClock;
    ASSERT_EQ(Output::readFromMixer(&output.state, out.data(), 40), RESULT_OK);
    EXPECT_EQ(RunsOf(src), 3);
    EXPECT_EQ(system.dspClock - clock, 40u);
    for (float x : out) ASSERT_EQ(x, 1.0f);
    EXPECT_EQ(Output::readFromMixer(&output.state, out.data(), 0), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(Output::readFromMixer(&output.state, nullptr, 4), RESULT_BAD_ARGUMENT);
    system.dspHead = nullptr;
    EXPECT_EQ(Output::readFromMixer(&output.state, out.data(), 4), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutput, NoAllocationDuringABlock) {
    std::vector<float> out(2 * 64);
    Output::readFromMixer(&output.state, out.data(), 16); // levels and buffers are in place after one block
    memSetHostFunctions(CountingAlloc, nullptr, nullptr);
    s_allocations = 0;
    Output::readFromMixer(&output.state, out.data(), 64);
    memSetHostFunctions(nullptr, nullptr, nullptr);
    EXPECT_EQ(s_allocations, 0u);
}

TEST_F(SmxOutput, PassFillsTheBlocksBehindThePlayPosition) {
    system.dspBufferCount = 4;
    output.extraBlocks = 18;
    makeRing(22);
    const unsigned blockBytes = 16 * 2 * sizeof(float);
    ASSERT_EQ(output.mixerPass(), RESULT_OK); // position 0: nothing to fill
    EXPECT_TRUE(device.lockedOffsets.empty());
    device.position = 3 * 16 + 5; // the device is playing block 3
    ASSERT_EQ(output.mixerPass(), RESULT_OK);
    // Blocks 0, 1, 2 of the pass are written 18 behind: ring blocks 4, 5, 6.
    EXPECT_EQ(device.lockedOffsets, (std::vector<unsigned>{4 * blockBytes, 5 * blockBytes, 6 * blockBytes}));
    EXPECT_EQ(output.nextBlock, 3);
    EXPECT_EQ(device.ring[4 * 32], 1.0f);
    device.lockedOffsets.clear();
    ASSERT_EQ(output.mixerPass(), RESULT_OK); // the position has not moved
    EXPECT_TRUE(device.lockedOffsets.empty());
    device.position = 1 * 16; // wrapped round the ring of 22 to block 1
    ASSERT_EQ(output.mixerPass(), RESULT_OK);
    EXPECT_EQ(device.lockedOffsets.size(), 20u);
    EXPECT_EQ(output.nextBlock, 1);
}

TEST(SmxOutputPacing, MixerPeriod) {
    EXPECT_EQ(mixerPeriodMs(1024, 48000), 10u); // 21.33 ms blocks
    EXPECT_EQ(mixerPeriodMs(256, 48000), 1u);   // 5.33 / 3 = 1.78
    EXPECT_EQ(mixerPeriodMs(960, 48000), 10u);  // exactly 20 ms
    EXPECT_EQ(mixerPeriodMs(880, 44100), 6u);   // 19.95 ms / 3
    EXPECT_EQ(mixerPeriodMs(64, 48000), 1u);
}

TEST(SmxOutputSoftware, Description) {
    const OutputDescriptor* d = outputSoftwareDescriptor();
    EXPECT_STREQ(d->name, "SMX Software Output");
    EXPECT_EQ(d->version, 0x00010100u);
    EXPECT_EQ(d->outputType, OUTPUT_SOFTWARE);
    EXPECT_EQ(d->polled, 0);
    EXPECT_EQ(d->getSampleMaxChannels(nullptr, MODE_SOFTWARE_MIX, SAMPLEFORMAT_INT16), 16);
}

// With INIT_MIX_ON_UPDATE the mixer thread runs one pass for each wake, handshaking through the device.
TEST_F(SmxOutput, ThreadMixOnUpdatePassPerWake) {
    system.initFlags = INIT_MIX_ON_UPDATE;
    makeRing(4);
    ASSERT_EQ(osSemaphoreCreate(&device.passed), RESULT_OK);
    ASSERT_EQ(output.startMixer(), RESULT_OK);
    EXPECT_TRUE(output.triggered);
    for (int i = 0; i < 3; ++i) {
        output.mixerThread.wake();
        osSemaphoreWait(device.passed);
    }
    ASSERT_EQ(output.stopMixer(), RESULT_OK);
    EXPECT_EQ(device.passes, 3);
    osSemaphoreFree(device.passed);
}

// Without INIT_MIX_ON_UPDATE the mixer thread runs passes by itself, sleeping its period between them.
TEST_F(SmxOutput, ThreadPacedPassesRunOnTheirOwn) {
    makeRing(4);
    ASSERT_EQ(osSemaphoreCreate(&device.passed), RESULT_OK);
    ASSERT_EQ(output.startMixer(), RESULT_OK);
    EXPECT_FALSE(output.triggered);
    for (int i = 0; i < 2; ++i) osSemaphoreWait(device.passed);
    ASSERT_EQ(output.stopMixer(), RESULT_OK);
    EXPECT_GE(device.passes, 2);
    osSemaphoreFree(device.passed);
}
