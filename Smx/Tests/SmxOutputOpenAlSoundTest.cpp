// Real sound through the system's OpenAL library: a system on the OpenAL output plays a tone; the library's
// file-writer device, chosen by a configuration file the test writes, keeps what it played.
#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxOutputOpenAlVoice.h"
#include "Smx/src/SmxSampleOpenAl.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Kernel/PlatThread.h"
#include "SmxToneCheck.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

using namespace Smx;
using namespace SmxTest;

TEST(SmxOutputOpenAlSound, AToneReachesTheLibrarysFileWriter) {
    const std::string wave = testing::TempDir() + "smx-openal-out.wav";
    const std::string config = testing::TempDir() + "smx-openal.conf";
    std::remove(wave.c_str());
    std::ofstream(config) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                             "sample-type = int16\ndither = false\n[wave]\nfile = "
                          << wave << "\n";
    // Why a configuration file: the library then plays into a file, and no sound card is needed.
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    s_toneHz = 600;
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_OPENAL), RESULT_OK);
    // Why ten blocks: a loaded test machine can hold the feed's thread back for tens of milliseconds, and
    // the device would then play silence into the middle of the tone.
    ASSERT_EQ(system.setDSPBufferSize(1024, 10), RESULT_OK);
    int drivers = 0;
    ASSERT_EQ(system.getNumDrivers(&drivers), RESULT_OK);
    ASSERT_GE(drivers, 1);
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    EXPECT_EQ(system.outputRate, 44100);
    DSPFilter* tone = memNew<DSPFilter>(__FILE__, __LINE__, 0);
    tone->system = &system;
    DSPDescriptor d = {};
    strcpy(d.name, "test tone");
    d.read = ToneRead;
    ASSERT_EQ(tone->setDescription(&d), RESULT_OK);
    tone->setFlag(DSP_FLAG_ACTIVE);
    // Queued: the mixer is already running on its own thread.
    ASSERT_EQ(system.masterGroup->dspHead->addInput(tone, nullptr), RESULT_OK);

    // Until the writer holds the measured stretch of the tone, however late it started.
    ToneFound found;
    while (!MeasureTone(ReadSamples(wave, true), 44100, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    memDelete(tone, __FILE__, __LINE__);
    EXPECT_NEAR(found.crossings, 2 * s_toneHz * 0.4, 4);
    EXPECT_NEAR(found.leftDb, 20 * log10(TONE_LEVEL / sqrt(2.0)), 1.0);
    EXPECT_NEAR(found.leftDb, found.rightDb, 0.05);
}

// A mono 3D sound on one of the output's own voices, to the listener's left: the voice renders the sample
// onto its source and the library places it, so the recording holds the tone, louder on the left.
TEST(SmxOutputOpenAlSound, ADeviceVoicePlacesA3DSoundToTheLeft) {
    const std::string wave = testing::TempDir() + "smx-openal-voice.wav";
    const std::string config = testing::TempDir() + "smx-openal-voice.conf";
    std::remove(wave.c_str());
    std::ofstream(config) << "[general]\ndrivers = wave\nfrequency = 44100\nchannels = stereo\n"
                             "sample-type = int16\ndither = false\n[wave]\nfile = "
                          << wave << "\n";
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_OPENAL), RESULT_OK);
    ASSERT_EQ(system.setDSPBufferSize(1024, 10), RESULT_OK);
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    Output* output = system.output;
    OutputOpenAL& al = openAlOf(output);
    ASSERT_GE(al.voiceCount, 1);

    // One second of a 600 Hz sine: a whole number of periods, so the loop is seamless.
    constexpr unsigned FRAMES = 44100;
    WaveFormat w = {};
    w.format = SAMPLEFORMAT_INT16;
    w.channels = 1;
    w.frequency = 44100;
    w.lengthPcm = FRAMES;
    SoundI* sound = nullptr;
    ASSERT_EQ(output->descriptor.createSample(&output->state, MODE_3D_SOUND | MODE_LOOP_FORWARD, &w, &sound),
              RESULT_OK);
    int16_t* pcm = reinterpret_cast<int16_t*>(sound->softwareSample()->data);
    for (unsigned i = 0; i < FRAMES; ++i) pcm[i] = int16_t(TONE_LEVEL * 32767.0 * sin(2 * M_PI * 600.0 * i / 44100.0));
    sound->defaultFrequency = 44100.0f;
    sound->loopStart = 0;
    sound->loopLength = FRAMES;

    VoiceParent parent;
    parent.position[0] = -2.0f; // the listener looks along +z with +x on its right
    ChannelOpenAL& voice = al.voices[0];
    // Under the DSP lock: the feed's thread refills the voices after every block it mixes.
    system.lockDSP();
    voice.parent = &parent;
    voice.sound = sound;
    voice.mode = sound->mode;
    voice.length = FRAMES;
    EXPECT_EQ(voice.allocForSound(), RESULT_OK);
    EXPECT_EQ(voice.start(), RESULT_OK);
    EXPECT_EQ(voice.set3DAttributes(), RESULT_OK);
    system.unlockDSP();

    ToneFound found;
    while (!MeasureTone(ReadSamples(wave, true), 44100, &found)) PlatThreadSleepUs(5000);
    ASSERT_EQ(system.close(), RESULT_OK);
    sound->release(true);
    EXPECT_NEAR(found.crossings, 2 * 600 * 0.4, 4);
    EXPECT_GT(found.leftDb, found.rightDb + 3.0);
}
