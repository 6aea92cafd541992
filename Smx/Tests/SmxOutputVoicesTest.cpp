// The software and emulated outputs' voices: one pool for 2D and 3D, free voices handed out and refused,
// and release.
#include "Smx/src/SmxOutputVoices.h"

#include "SmxDspTestUnits.h"

using namespace SmxTest;

namespace {

struct SmxOutputVoicesFixture : GraphFixture {};

// The order of the requests matters: the 3D request takes voices 0 and 1 of three, so the 2D
// request after it can only draw on what is left in the same pool.
TEST_F(SmxOutputVoicesFixture, SoftwareVoicesComeFromOnePoolForBothKinds) {
    OutputSoftware* output = memNew<OutputSoftware>(__FILE__, __LINE__, 0);
    output->system = &system;
    ASSERT_EQ(output->initSoftwareChannels(3, root), RESULT_OK);
    EXPECT_EQ(output->channelPool, output->channelPool3D);
    EXPECT_EQ(output->voices[2].index, 2);
    EXPECT_EQ(output->voices[2].output, output);
    EXPECT_NE(output->voices[0].waveTable, nullptr);

    ChannelReal* got[3] = {};
    int count = 0;
    EXPECT_EQ(output->getFreeChannel(MODE_3D_SOUND, got, 2, &count), RESULT_OK);
    EXPECT_EQ(got[0], &output->voices[0]);
    // Two voices are asked for with one left. The call refuses, yet count tells the one it found,
    // and that voice stays free: the next request for a single voice gets voices[2].
    EXPECT_EQ(output->getFreeChannel(MODE_2D_SOUND, got, 2, &count), RESULT_NO_FREE_CHANNEL);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(output->getFreeChannel(0, got, 1, &count), RESULT_OK);
    EXPECT_EQ(got[0], &output->voices[2]);
    EXPECT_EQ(output->getFreeChannel(0, nullptr, 1, &count), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(output->release(), RESULT_OK);
}

TEST_F(SmxOutputVoicesFixture, EmulatedVoicesAreVirtual) {
    OutputEmulated* output = memNew<OutputEmulated>(__FILE__, __LINE__, 0);
    output->system = &system;
    ASSERT_EQ(output->initVoices(2, root), RESULT_OK);
    bool isVirtual = false;
    // Asked on the last voice of the two, so the answer does not come from the first voice alone.
    output->voices[1].isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    EXPECT_EQ(output->release(), RESULT_OK);
}

TEST_F(SmxOutputVoicesFixture, NothingWithoutASystemOrVoices) {
    OutputSoftware* output = memNew<OutputSoftware>(__FILE__, __LINE__, 0);
    // The missing system is reported before any voice is made, and the same output can be
    // initialised again once it has one.
    EXPECT_EQ(output->initSoftwareChannels(2, root), RESULT_NOT_STARTED);
    output->system = &system;
    // Zero voices is a success that leaves the pool null, so getFreeChannel has to cope with a
    // null pool, and here with a null count too.
    EXPECT_EQ(output->initSoftwareChannels(0, root), RESULT_OK);
    EXPECT_EQ(output->channelPool, nullptr);
    ChannelReal* got[1] = {};
    EXPECT_EQ(output->getFreeChannel(0, got, 1, nullptr), RESULT_NO_FREE_CHANNEL);
    output->release();
}

} // namespace
