// SmxTestSystem.h: a live system (in the list of systems, so its channel handles resolve) on a quiet test
// output registered through the registry, and software samples the tests make and fill.
#pragma once

#include "Smx/src/SmxChannel.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSampleSoftware.h"
#include "Smx/src/SmxSystem.h"
#include "Smx/src/SmxSystemList.h"

#include <gtest/gtest.h>

#include <vector>

namespace SmxTest {

using namespace Smx;

constexpr int TEST_OUTPUT_TYPE =
    1; // a type no built-in output registers, so the test output is the one selected

inline Result QuietInit(OutputState*, int, unsigned, int*, int, int*, int, int, void*) {
    return RESULT_OK;
}

// Registers the test output and selects it.
inline Result UseTestOutput(SystemI* system) {
    Result r = system->createPluginFactory();
    if (r != RESULT_OK) return r;
    OutputDescriptor d = {};
    d.name = "test output";
    d.outputType = TEST_OUTPUT_TYPE;
    d.init = QuietInit;
    r = system->pluginFactory->registerOutput(&d, nullptr);
    return r == RESULT_OK ? system->setOutput(TEST_OUTPUT_TYPE) : r;
}

class SystemFixture : public testing::Test {
protected:
    SystemI* system = nullptr;
    std::vector<SampleSoftware*> sounds;

    // softwareVoices voices on the software output, channels channels.
    void start(int softwareVoices, int channels, unsigned flags = 0, int speakerMode = SPEAKERS_2) {
        system = memNew<SystemI>(__FILE__, __LINE__, 0);
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(systemListAdd(system), RESULT_OK);
        ASSERT_EQ(UseTestOutput(system), RESULT_OK);
        ASSERT_EQ(system->setSpeakerMode(speakerMode), RESULT_OK);
        ASSERT_EQ(system->setSoftwareChannels(softwareVoices), RESULT_OK);
        ASSERT_EQ(system->init(channels, flags, nullptr), RESULT_OK);
    }
    void TearDown() override {
        for (SampleSoftware* s : sounds) s->release(true);
        if (system) {
            EXPECT_EQ(system->release(), RESULT_OK);
        }
    }
    // A 16-bit sample of frames frames at 1000 Hz (a millisecond a frame), added to the system's sounds.
    SampleSoftware* sound(unsigned mode = MODE_SOFTWARE_MIX | MODE_2D_SOUND, unsigned frames = 1000,
                          int channels = 1) {
        WaveFormat d = {};
        d.format = SAMPLEFORMAT_INT16;
        d.channels = channels;
        d.lengthPcm = frames;
        SampleSoftware* made = nullptr;
        EXPECT_EQ(createSoftwareSample(system, mode, &d, &made), RESULT_OK);
        if (!made) return nullptr;
        made->defaultFrequency = 1000.0f;
        made->loopLength = frames;
        system->addSound(made);
        sounds.push_back(made);
        return made;
    }
    ChannelI* channel(unsigned handle) {
        ChannelI* c = nullptr;
        EXPECT_EQ(validateChannel(handle, &c), RESULT_OK);
        return c;
    }
    unsigned play(SoundI* s, int index = CHANNEL_PICK, bool paused = false) {
        unsigned handle = 0;
        EXPECT_EQ(system->playSound(index, s, paused, &handle), RESULT_OK);
        return handle;
    }
    // One block through the mix entry, as a device's feed would ask: stopped software voices become idle
    // and free at its end.
    void mix() {
        std::vector<int16_t> block(size_t(system->dspBufferLength) * size_t(system->outputChannels));
        ASSERT_EQ(
            Output::readFromMixer(&system->output->state, block.data(), unsigned(system->dspBufferLength)),
            RESULT_OK);
    }
    static bool isVirtual(ChannelI* c) {
        bool v = false;
        c->isVirtual(&v);
        return v;
    }
};

} // namespace SmxTest
