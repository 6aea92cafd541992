// The DirectSound output on the scripted machine: its device list and capabilities, init with its voice
// pools and ring, the mixing buffer the mixer fills (and a lost one), the 3D listener, the sample buffers
// it makes, and its voices' volume, pan, duplicates and 3D placement.
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputDSoundVoice.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSystem.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatDsoundFake.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace SmxTest;

namespace {

PlatGuid DeviceGuid(unsigned n) {
    return {0x10000000u + n, 1, 2, {3, 4, 5, 6, 7, 8, 9, uint8_t(n)}};
}

} // namespace

class SmxOutputDSound : public GraphFixture {
protected:
    void SetUp() override {
        // The graph fixture's set-up with the blocks of 1,024 samples this output's ring is made of.
        system.dspBufferLength = 1024;
        system.outputChannels = 2;
        system.maxInputChannels = 8;
        system.softwareChannelCount = 8;
        ASSERT_EQ(system.initDSP(), RESULT_OK);
        root = GraphFixture::make(nullptr, 0);
        root->setLevel(0);
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_INT16;
        system.outputRate = 44100;
        system.dspBufferCount = 4;
        // The mixer thread then waits for updates that never come: the test runs every pass itself.
        system.initFlags = INIT_MIX_ON_UPDATE;
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        machine.devices = {{"Card One", DeviceGuid(1)}, {"Card Two", DeviceGuid(2)}};
    }
    void TearDown() override {
        if (output) drop();
        PlatDsFakeUninstall();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        GraphFixture::TearDown();
    }
    void make() {
        PlatDsFakeInstall(machine);
        factory.setSystem(&system);
        ASSERT_EQ(factory.createOutput(outputDSoundDescriptor(), &output), RESULT_OK);
    }
    // A system folder that holds the later graphics runtime, so the stand-in counts as version 9.
    void withVersion9() {
        folder = testing::TempDir() + "smx-dsound-system";
        std::filesystem::create_directories(folder);
        std::FILE* f = std::fopen((folder + "/d3d9.dll").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        machine.systemDirectory = folder;
    }
    const OutputDescriptor& d() { return output->descriptor; }
    OutputDSound& o() { return dsoundOf(output); }
    Result init(int driver = 0, unsigned flags = 0) {
        int rate = system.outputRate, format = SAMPLEFORMAT_INT16, mode = SPEAKERS_2;
        return d().initEx(&output->state, driver, flags, &rate, 2, &format, &mode, system.dspBufferLength,
                          system.dspBufferCount, 0, 0, nullptr);
    }
    void drop() {
        if (o().mixSample) d().stop(&output->state);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
    SampleDSound* sample(unsigned mode, int channels, int format, Result expect = RESULT_OK,
                         unsigned mask = 0) {
        WaveFormat wave = {};
        wave.format = format;
        wave.channels = channels;
        wave.frequency = 22050;
        wave.lengthPcm = 1000;
        wave.channelMask = mask;
        SampleDSound* s = nullptr;
        EXPECT_EQ(dsoundCreateSample(output, mode, &wave, &s), expect);
        if (s) {
            s->system = &system;
            s->mode = mode;
            s->defaultFrequency = 22050.0f;
            samples.push_back(s);
        }
        return s;
    }
    void releaseSamples() {
        for (SampleDSound* s : samples) s->release(true);
        samples.clear();
    }

    PlatDsFakeMachine machine;
    PluginFactory factory;
    Output* output = nullptr;
    std::string folder;
    std::vector<SampleDSound*> samples;
};

TEST_F(SmxOutputDSound, Description) {
    const OutputDescriptor* d = outputDSoundDescriptor();
    EXPECT_STREQ(d->name, "SMX DirectSound Output");
    EXPECT_EQ(d->version, 0x00010100u);
    EXPECT_EQ(d->polled, 1);
    EXPECT_EQ(d->outputType, OUTPUT_DIRECTSOUND);
    EXPECT_EQ(d->getSampleMaxChannels(nullptr, MODE_3D_SOUND, SAMPLEFORMAT_INT16), 1);
    EXPECT_EQ(d->getSampleMaxChannels(nullptr, MODE_2D_SOUND, SAMPLEFORMAT_INT16), 8);
}

TEST_F(SmxOutputDSound, OnlyThePrimaryDriverMeansNoDevice) {
    machine.devices.clear();
    make();
    int count = -1;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(init(), RESULT_DEVICE_UNAVAILABLE);
    EXPECT_EQ(o().directSound, nullptr);
    EXPECT_EQ(d().getDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputDSound, TheFirst32DevicesAreListed) {
    machine.devices.clear();
    for (unsigned i = 0; i < 33; ++i) machine.devices.push_back({"Card " + std::to_string(i), DeviceGuid(i)});
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 32);
    char name[5] = {};
    Guid guid = {};
    ASSERT_EQ(d().getDriverInfo(&output->state, 31, name, sizeof(name), &guid), RESULT_OK);
    EXPECT_STREQ(name, "Card"); // cut to the buffer
    EXPECT_EQ(guid.data1, 0x10000000u + 31);
    EXPECT_EQ(d().getDriverInfo(&output->state, 32, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().getDriverInfo(&output->state, -1, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputDSound, CapsOfASoftwareDevice) {
    machine.speakerConfig = 6;
    make();
    unsigned caps = 0xFFFF;
    int minRate = 0, maxRate = 0, mode = SPEAKERS_2, hw2D = 0, hw3D = -1, total = 0;
    ASSERT_EQ(
        d().getDriverCapsFull(&output->state, 0, &caps, &minRate, &maxRate, &mode, &hw2D, &hw3D, &total),
        RESULT_OK);
    EXPECT_EQ(caps, 0u);
    EXPECT_EQ(minRate, 100);
    EXPECT_EQ(maxRate, 200000);
    EXPECT_EQ(mode, SPEAKERS_6);
    EXPECT_EQ(hw2D, 32);
    EXPECT_EQ(hw3D, 0);
    EXPECT_EQ(total, 32);
    EXPECT_EQ(o().directSound, nullptr); // left closed
}

TEST_F(SmxOutputDSound, CapsOfAHardwareDeviceWithVersion9) {
    withVersion9();
    machine.caps = {96, 0, 4000, 96000, 64, 16, 8};
    machine.speakerConfig = 0x00050003; // geometry in the high word: quad
    make();
    unsigned caps = 0;
    int minRate = 0, maxRate = 0, mode = SPEAKERS_2, hw2D = 0, hw3D = 0, total = 0;
    ASSERT_EQ(
        d().getDriverCapsFull(&output->state, -1, &caps, &minRate, &maxRate, &mode, &hw2D, &hw3D, &total),
        RESULT_OK);
    EXPECT_EQ(caps, DRIVERCAP_HARDWARE | 0xFCu);
    EXPECT_EQ(minRate, 4000);
    EXPECT_EQ(maxRate, 96000);
    EXPECT_EQ(mode, SPEAKERS_4);
    EXPECT_EQ(hw2D, 16);
    EXPECT_EQ(hw3D, 8);
    EXPECT_EQ(total, 24);
}

TEST_F(SmxOutputDSound, AHardware3DCountIsIgnoredOnAnEmulatedOrImplausibleDevice) {
    for (const PlatDsCaps& caps : {PlatDsCaps{96, PLAT_DSCAPS_EMULDRIVER, 100, 200000, 64, 16, 8},
                                   PlatDsCaps{96, 0, 100, 200000, 201, 16, 8}}) {
        machine.caps = caps;
        make();
        unsigned got = 0;
        int hw3D = -1;
        ASSERT_EQ(d().getDriverCapsFull(&output->state, 0, &got, nullptr, nullptr, nullptr, nullptr, &hw3D,
                                        nullptr),
                  RESULT_OK);
        EXPECT_EQ(hw3D, 0);
        EXPECT_EQ(got & DRIVERCAP_HARDWARE, 0u);
        EXPECT_EQ(got & DRIVERCAP_EMULATED, caps.flags ? unsigned(DRIVERCAP_EMULATED) : 0u);
        drop();
    }
}

TEST_F(SmxOutputDSound, ASoftwareDeviceGets32VoicesOfEachKindAndAHalfSecondRing) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    EXPECT_TRUE(o().software2D);
    EXPECT_TRUE(o().software3D);
    ASSERT_NE(output->channelPool, nullptr);
    ASSERT_NE(output->channelPool3D, nullptr);
    EXPECT_EQ(output->channelPool->voiceCount, 32);
    EXPECT_EQ(output->channelPool3D->voiceCount, 32);
    EXPECT_EQ(o().minHardwareRate, 100.0f);
    EXPECT_EQ(o().maxHardwareRate, 200000.0f);
    EXPECT_EQ(o().voices3D[0].minFrequency, 100.0f);
    EXPECT_EQ(o().voices3D[0].maxFrequency, 200000.0f);
    // 1,024 x 4 at 44.1 kHz is 92 ms; 22 blocks make 510 ms.
    EXPECT_EQ(o().blockCount, 22);
    EXPECT_EQ(output->extraBlocks, 18);
    EXPECT_EQ(o().dsoundVersion, 8);
    EXPECT_TRUE(o().usedDesktopWindow);
}

TEST_F(SmxOutputDSound, InitFailures) {
    struct Case {
        const char* call;
        Result expect;
    };
    for (const Case& c :
         {Case{"DirectSoundCreate", RESULT_DEVICE_UNAVAILABLE},
          Case{"SetCooperativeLevel", RESULT_DEVICE_IN_USE}, Case{"GetCaps", RESULT_DEVICE_UNAVAILABLE},
          Case{"CreatePrimary", RESULT_DEVICE_OPEN_FAILED}, Case{"SetFormat", RESULT_FORMAT_REFUSED}}) {
        SCOPED_TRACE(c.call);
        make();
        PlatDsFakeFail(c.call, PLAT_E_FAIL);
        EXPECT_EQ(init(), c.expect);
        EXPECT_EQ(o().directSound, nullptr); // a failed init leaves the output closed
        EXPECT_EQ(output->channelPool, nullptr);
        drop();
    }
}

TEST_F(SmxOutputDSound, WithoutAListenerThereAreNo3DVoices) {
    make();
    PlatDsFakeFail("QueryListener", PLAT_E_NOINTERFACE);
    ASSERT_EQ(init(), RESULT_OK);
    EXPECT_NE(output->channelPool, nullptr);
    EXPECT_EQ(output->channelPool3D, nullptr);
    EXPECT_EQ(d().update(&output->state), RESULT_OK);
}

TEST_F(SmxOutputDSound, TheDeviceWithoutTheNewerCreateIsVersion3) {
    machine.missingEntries = {"DirectSoundCreate8"};
    make();
    ASSERT_EQ(init(), RESULT_OK);
    EXPECT_EQ(o().dsoundVersion, 3);
    machine.missingEntries = {"DirectSoundCreate8", "DirectSoundCreate"};
    drop();
    make();
    EXPECT_EQ(init(), RESULT_DEVICE_UNAVAILABLE);
}

TEST_F(SmxOutputDSound, TheMixingBufferLoopsAndTheMixerFillsIt) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    ASSERT_NE(o().mixSample, nullptr);
    const PlatDsFakeCreated& made = PlatDsFakeBuffersCreated().back();
    EXPECT_EQ(made.desc.bufferBytes, 1024u * 22 * 4);
    EXPECT_EQ(made.desc.flags,
              0x100A0u | PLAT_DSBCAPS_GLOBALFOCUS | PLAT_DSBCAPS_CTRLPAN | PLAT_DSBCAPS_LOCSOFTWARE);
    EXPECT_EQ(PlatDsFakeBufferCalls("Play"), std::vector<int64_t>{PLAT_DSBPLAY_LOOPING});
    EXPECT_EQ(PlatDsFakeBufferCalls("SetFrequency"), std::vector<int64_t>{44100});
    // The extra blocks make the position the write cursor's: 2,048 samples in.
    PlatDsFakeSetCursors(0, 2048 * 4);
    unsigned position = 0;
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 2048u);
    ASSERT_EQ(static_cast<OutputPolled*>(output)->mixerPass(), RESULT_OK);
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(o().mixSample->lockBuffer(0, made.desc.bufferBytes, &r1, &r2, &l1, &l2), RESULT_OK);
    // The two blocks the device has passed, counted from the 18 extra ones: blocks 4 and 5.
    int inside = 0, outside = 0;
    for (unsigned i = 0; i < l1; i += 2) {
        const bool nonzero = *reinterpret_cast<int16_t*>(static_cast<uint8_t*>(r1) + i) != 0;
        (i >= 4 * 4096 && i < 6 * 4096 ? inside : outside) += nonzero;
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    ASSERT_EQ(d().stop(&output->state), RESULT_OK);
    EXPECT_EQ(o().mixSample, nullptr);
    EXPECT_EQ(d().stop(&output->state), RESULT_NOT_STARTED);
}

TEST_F(SmxOutputDSound, ALostMixingBufferIsRestoredAndThatPassWritesNothing) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    PlatDsFakeLoseBuffers();
    void *r1 = &r1, *r2 = &r2;
    unsigned l1 = 7, l2 = 7;
    ASSERT_EQ(d().lockBuffer(&output->state, 0, 4096, &r1, &r2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(r1, nullptr);
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(PlatDsFakeBufferCalls("Play").size(), 2u); // played again after the restore
    PlatDsFakeLoseBuffers();
    PlatDsFakeSetCursors(0, 1024 * 4); // one block due
    ASSERT_EQ(static_cast<OutputPolled*>(output)->mixerPass(), RESULT_OK);
    ASSERT_EQ(o().mixSample->lockBuffer(0, 22 * 4096, &r1, &r2, &l1, &l2), RESULT_OK);
    ASSERT_NE(r1, nullptr);
    for (unsigned i = 0; i < l1; ++i) ASSERT_EQ(static_cast<uint8_t*>(r1)[i], 0) << i;
}

TEST_F(SmxOutputDSound, StartFailures) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    PlatDsFakeFail("Play", PLAT_E_FAIL);
    EXPECT_EQ(d().start(&output->state), RESULT_DEVICE_CALL_FAILED);
    PlatDsFakeFail("GetCurrentPosition", PLAT_E_FAIL);
    unsigned position = 0;
    EXPECT_EQ(d().getPlayPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(d().getPlayPosition(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputDSound, TheListenerIsPushedWhenSomethingChangedAndCommittedOncePerUpdate) {
    system.initFlags |= INIT_FLIP_Z;
    make();
    ASSERT_EQ(init(), RESULT_OK);
    system.listeners[0].position[2] = 5.0f;
    system.distanceFactor = 2.0f;
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // the first settings differ from the start values
    ASSERT_EQ(PlatDsFakeListenerPushes().size(), 1u);
    const PlatDs3DListener pushed = PlatDsFakeListenerPushes()[0];
    EXPECT_EQ(pushed.position.z, -5.0f);
    EXPECT_EQ(pushed.front.z, -1.0f);
    EXPECT_EQ(pushed.top.y, 1.0f);
    EXPECT_EQ(pushed.distanceFactor, 0.5f);
    EXPECT_EQ(PlatDsFakeCommits(), 1);
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // nothing changed
    EXPECT_EQ(PlatDsFakeListenerPushes().size(), 1u);
    EXPECT_EQ(PlatDsFakeCommits(), 1);
    system.listeners[0].moved = true;
    ASSERT_EQ(d().update(&output->state), RESULT_OK);
    EXPECT_EQ(PlatDsFakeListenerPushes().size(), 2u);
    EXPECT_EQ(PlatDsFakeCommits(), 2);
    system.rolloffScale = 3.0f;
    PlatDsFakeFail("Commit", PLAT_E_FAIL);
    EXPECT_EQ(d().update(&output->state), RESULT_DEVICE_CALL_FAILED);
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // the commit still waits and goes now
    EXPECT_EQ(PlatDsFakeCommits(), 3);
}

TEST_F(SmxOutputDSound, SampleBuffersByVersionAndMode) {
    struct Case {
        bool version9;
        unsigned mode;
        int channels, format;
        Result expect;
        uint16_t tag;
        uint32_t mask;
    };
    const Case cases[] = {
        {true, MODE_2D_SOUND, 6, SAMPLEFORMAT_INT16, RESULT_OK, 0xFFFE, 0x3F}, // the 5.1 mask
        {false, MODE_2D_SOUND, 6, SAMPLEFORMAT_INT16, RESULT_BAD_FORMAT, 0, 0},
        {true, MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16, RESULT_OK, 1, 0},
        {true, MODE_2D_SOUND, 2, SAMPLEFORMAT_FLOAT32, RESULT_OK, 0xFFFE, 0x3F},
        {true, MODE_3D_SOUND, 1, SAMPLEFORMAT_FLOAT32, RESULT_BAD_FORMAT, 0, 0},
        {false, MODE_2D_SOUND, 1, SAMPLEFORMAT_IMA4, RESULT_NO_SOFTWARE_MIXER, 0, 0},
        {false, MODE_2D_SOUND, 1, SAMPLEFORMAT_BLOCK14, RESULT_BAD_FORMAT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, format " << c.format);
        machine.systemDirectory.clear();
        if (c.version9) withVersion9();
        system.speakerMode = SPEAKERS_6;
        make();
        ASSERT_EQ(init(), RESULT_OK);
        const size_t before = PlatDsFakeBuffersCreated().size();
        SampleDSound* s = sample(c.mode, c.channels, c.format, c.expect);
        if (c.expect == RESULT_OK) {
            ASSERT_NE(s, nullptr);
            const PlatDsFakeCreated& made = PlatDsFakeBuffersCreated().back();
            EXPECT_EQ(made.format.formatTag, c.tag);
            EXPECT_EQ(made.format.channelMask, c.mask);
            EXPECT_EQ(made.format.samplesPerSec, 44100u);
            EXPECT_EQ(made.desc.flags & PLAT_DSBCAPS_LOCDEFER, unsigned(PLAT_DSBCAPS_LOCDEFER));
            int current = 0, peak = 0;
            d().getSampleMemory(&output->state, &current, &peak, nullptr);
            EXPECT_EQ(current, int(s->lengthBytes));
            releaseSamples();
            d().getSampleMemory(&output->state, &current, &peak, nullptr);
            EXPECT_EQ(current, 0);
            EXPECT_EQ(peak, int(made.desc.bufferBytes));
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(PlatDsFakeBuffersCreated().size(), before);
        }
        drop();
    }
}

TEST_F(SmxOutputDSound, ASixChannelSampleKeepsItsOwnMask) {
    withVersion9();
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_NE(sample(MODE_2D_SOUND, 6, SAMPLEFORMAT_INT16, RESULT_OK, 0x60F), nullptr);
    EXPECT_EQ(PlatDsFakeBuffersCreated().back().format.channelMask, 0x60Fu);
    releaseSamples();
}

TEST_F(SmxOutputDSound, The3DAlgorithmOfSoftware3DBuffers) {
    struct Case {
        unsigned flags;
        uint32_t data1;
    };
    for (const Case& c : {Case{0, 0}, Case{0x200, 0xC241333F}, Case{0x400, 0xC2413342},
                          Case{0x800, 0xC2413340}, Case{0x600, 0xC241333F}}) {
        make();
        ASSERT_EQ(init(0, c.flags), RESULT_OK);
        ASSERT_NE(sample(MODE_3D_SOUND, 1, SAMPLEFORMAT_INT16), nullptr);
        EXPECT_EQ(PlatDsFakeBuffersCreated().back().desc.algorithm3D.data1, c.data1);
        releaseSamples();
        drop();
    }
}

// Voices.

class SmxOutputDSoundVoices : public SmxOutputDSound {
protected:
    void SetUp() override {
        SmxOutputDSound::SetUp();
        withVersion9(); // float buffers need it
        make();
        ASSERT_EQ(init(), RESULT_OK);
    }
    void TearDown() override {
        for (ChannelDSound* v : used) {
            v->stopVoice(false, true);
            v->sound = nullptr;
        }
        releaseSamples();
        SmxOutputDSound::TearDown();
    }
    ChannelDSound* voice(bool is3D, int index, SampleDSound* s) {
        ChannelDSound* v = is3D ? &o().voices3D[index] : &o().voices2D[index];
        v->sound = s;
        v->mode = s->mode;
        v->parent = &parent;
        v->voiceFlags = VOICE_ALLOCATED;
        EXPECT_EQ(v->allocForSound(), RESULT_OK);
        used.push_back(v);
        return v;
    }
    VoiceParent parent;
    std::vector<ChannelDSound*> used;
};

TEST_F(SmxOutputDSoundVoices, EachVoiceOfASampleHasItsOwnDuplicate) {
    SampleDSound* s = sample(MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16);
    const int live = PlatDsFakeLiveBuffers();
    ChannelDSound* a = voice(false, 0, s);
    ChannelDSound* b = voice(false, 1, s);
    EXPECT_EQ(PlatDsFakeDuplicates(), 2);
    EXPECT_NE(a->buffer, b->buffer);
    EXPECT_NE(a->buffer, s->buffer);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), live + 2);
    a->stopVoice(false, true);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), live + 1);
    EXPECT_EQ(a->buffer, nullptr);
    EXPECT_NE(b->buffer, nullptr);
}

TEST_F(SmxOutputDSoundVoices, ASingleInstanceSampleIsPlayedThroughItsOwnBuffer) {
    SampleDSound* s = sample(MODE_3D_SOUND | MODE_SINGLE_INSTANCE, 1, SAMPLEFORMAT_INT16);
    ASSERT_NE(s->buffer3D, nullptr);
    const int live = PlatDsFakeLiveBuffers();
    ChannelDSound* v = voice(true, 0, s);
    EXPECT_EQ(PlatDsFakeDuplicates(), 0);
    EXPECT_EQ(v->buffer, s->buffer);
    EXPECT_EQ(v->buffer3D, s->buffer3D);
    v->voiceFlags = VOICE_PLAYING;
    ASSERT_EQ(v->start(), RESULT_OK);
    EXPECT_EQ(PlatDsFakeBufferCalls("Play").back(), 0); // its location was fixed at creation
    v->stopVoice(false, true);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), live);
    EXPECT_NE(s->buffer, nullptr);
}

TEST_F(SmxOutputDSoundVoices, VolumeInMillibels) {
    struct Case {
        float volume;
        int format;
        int64_t millibels;
    };
    for (const Case& c : {Case{1.0f, SAMPLEFORMAT_INT16, 0}, Case{0.0f, SAMPLEFORMAT_INT16, -10000},
                          Case{0.0f, SAMPLEFORMAT_FLOAT32, -8000}, Case{0.5f, SAMPLEFORMAT_INT16, -602},
                          Case{0.000001f, SAMPLEFORMAT_INT16, -10000}}) {
        SCOPED_TRACE(c.volume);
        SampleDSound* s = sample(MODE_2D_SOUND, 2, c.format);
        ASSERT_NE(s, nullptr);
        ChannelDSound* v = voice(false, 0, s);
        ASSERT_EQ(v->setVolume(c.volume), RESULT_OK);
        EXPECT_EQ(PlatDsFakeBufferCalls("SetVolume").back(), c.millibels);
        v->stopVoice(false, true);
        used.clear();
    }
}

TEST_F(SmxOutputDSoundVoices, PanInMillibels) {
    for (const auto& [pan, millibels] : {std::pair{-1.0f, -10000}, {0.0f, 0}, {1.0f, 10000}, {0.5f, 602}}) {
        EXPECT_EQ(dsoundPanMillibels(pan), millibels) << pan;
    }
    ChannelDSound* flat = voice(false, 0, sample(MODE_2D_SOUND, 1, SAMPLEFORMAT_INT16));
    ASSERT_EQ(flat->setPan(-1.0f, 0.0f), RESULT_OK);
    EXPECT_EQ(PlatDsFakeBufferCalls("SetPan").back(), -10000);
    ChannelDSound* placed = voice(true, 0, sample(MODE_3D_SOUND, 1, SAMPLEFORMAT_INT16));
    EXPECT_EQ(placed->setPan(0.0f, 0.0f), RESULT_BAD_FORMAT);
}

TEST_F(SmxOutputDSoundVoices, AFinishedVoiceDropsItsFlags) {
    ChannelDSound* v = voice(false, 0, sample(MODE_2D_SOUND, 1, SAMPLEFORMAT_INT16));
    bool playing = false;
    ASSERT_EQ(v->isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing); // allocated, not yet started
    v->voiceFlags = VOICE_PLAYING;
    ASSERT_EQ(v->start(), RESULT_OK);
    ASSERT_EQ(v->isPlaying(&playing), RESULT_OK);
    EXPECT_TRUE(playing);
    v->buffer->Stop(); // the buffer reached its end
    ASSERT_EQ(v->isPlaying(&playing), RESULT_OK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(v->voiceFlags & (VOICE_ALLOCATED | VOICE_PLAYING), 0u);
    PlatDsFakeFail("GetStatus", PLAT_E_FAIL);
    EXPECT_EQ(v->isPlaying(&playing), RESULT_DEVICE_CALL_FAILED);
}

TEST_F(SmxOutputDSoundVoices, LinearRolloffPutsTheVoiceAtUnitDistance) {
    ChannelDSound* v = voice(true, 0, sample(MODE_3D_SOUND | MODE_ROLLOFF_LINEAR, 1, SAMPLEFORMAT_INT16));
    system.listeners[0].position[0] = 1.0f;
    parent.position[0] = 1.0f;
    parent.position[2] = 10.0f;
    parent.distanceGain = 0.5f;
    v->voiceFlags = VOICE_PLAYING;
    const bool pendingBefore = o().commitPending;
    ASSERT_FALSE(pendingBefore);
    ASSERT_EQ(v->set3DAttributes(), RESULT_OK);
    const PlatDs3DBuffer p = PlatDsFakeLast3DParameters();
    EXPECT_FLOAT_EQ(p.position.x, 1.0f);
    EXPECT_FLOAT_EQ(p.position.z, 1.0f);
    EXPECT_EQ(p.minDistance, 1.0f);
    EXPECT_EQ(p.maxDistance, 1.0f);
    EXPECT_EQ(PlatDsFakeBufferCalls("SetVolume").back(), -602); // the distance through the volume
    EXPECT_TRUE(o().commitPending);                             // deferred while playing
    EXPECT_EQ(PlatDsFakeDeferred3DSets(), 1);
}

TEST_F(SmxOutputDSoundVoices, AllocationSetsTheConeAndRange) {
    system.initFlags |= INIT_FLIP_Z;
    parent.coneInsideAngle = 90.0f;
    parent.coneOutsideAngle = 180.0f;
    parent.coneOutsideVolume = 0.1f;
    parent.minDistance = 2.0f;
    parent.maxDistance = 50.0f;
    voice(true, 0, sample(MODE_3D_SOUND | MODE_LISTENER_RELATIVE, 1, SAMPLEFORMAT_INT16));
    const PlatDs3DBuffer p = PlatDsFakeLast3DParameters();
    EXPECT_EQ(p.insideConeAngle, 90u);
    EXPECT_EQ(p.outsideConeAngle, 180u);
    EXPECT_EQ(p.coneOutsideVolume, -2000);
    EXPECT_EQ(p.minDistance, 2.0f);
    EXPECT_EQ(p.maxDistance, 50.0f);
    EXPECT_EQ(p.coneOrientation.z, -1.0f);
    EXPECT_EQ(p.mode, 1u);
}

TEST_F(SmxOutputDSoundVoices, PositionsInTheSoundsUnits) {
    ChannelDSound* v = voice(false, 0, sample(MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16));
    ASSERT_EQ(v->setPosition(40, UNIT_MILLISECONDS), RESULT_OK);                 // 882 samples at 22,050 Hz
    EXPECT_EQ(v->setPosition(50, UNIT_MILLISECONDS), RESULT_DEVICE_CALL_FAILED); // past the buffer's end
    PlatDsFakeSetCursors(882 * 4, 0);
    unsigned got = 0;
    ASSERT_EQ(v->getPosition(&got, UNIT_SAMPLES), RESULT_OK);
    EXPECT_EQ(got, 882u);
    ASSERT_EQ(v->getPosition(&got, UNIT_MILLISECONDS), RESULT_OK);
    EXPECT_EQ(got, 40u);
    ASSERT_EQ(v->getPosition(&got, UNIT_PCM_BYTES), RESULT_OK);
    EXPECT_EQ(got, 882u * 4);
    EXPECT_EQ(v->setPosition(1, UNIT_FILE_BYTES), RESULT_BAD_FORMAT);
    EXPECT_EQ(v->getPosition(nullptr, UNIT_SAMPLES), RESULT_BAD_ARGUMENT);
}

// Recording through the capture side.
class SmxOutputDSoundRecord : public SmxOutputDSound {
protected:
    void SetUp() override {
        SmxOutputDSound::SetUp();
        for (unsigned i = 0; i < 33; ++i)
            machine.captureDevices.push_back({"Mic " + std::to_string(i), DeviceGuid(100 + i)});
        make();
        sound.format = SAMPLEFORMAT_INT16;
        sound.channels = 1;
        sound.defaultFrequency = 44100.0f;
        sound.lengthPcm = 44100;
    }
    Result start(bool loop = true) { return d().recordStart(&output->state, 0, &sound, loop); }
    void TearDown() override {
        d().recordStop(&output->state);
        SmxOutputDSound::TearDown();
    }
    SoundI sound;
};

TEST_F(SmxOutputDSoundRecord, TheFirst32CaptureDevicesAreListedPastThePrimaryDriver) {
    int count = -1;
    EXPECT_EQ(d().getRecordDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(d().getRecordDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 32);
    char name[5] = {};
    Guid guid = {};
    ASSERT_EQ(d().getRecordDriverInfo(&output->state, 31, name, sizeof(name), &guid), RESULT_OK);
    EXPECT_STREQ(name, "Mic ");
    const PlatGuid expected = DeviceGuid(131);
    EXPECT_EQ(memcmp(&guid, &expected, sizeof(guid)), 0);
    EXPECT_EQ(d().getRecordDriverInfo(&output->state, 32, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().getRecordDriverInfo(&output->state, -1, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputDSoundRecord, TheCaptureBufferIsShapedAsTheSound) {
    struct Case {
        int format;
        int channels;
        unsigned bytes;
        uint16_t blockAlign;
        uint32_t subFormat1;
    } cases[] = {
        {SAMPLEFORMAT_INT16, 1, 88200, 2, 1},
        {SAMPLEFORMAT_FLOAT32, 2, 352800, 8, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        sound.format = c.format;
        sound.channels = c.channels;
        PlatDsFakeInstall(machine);
        ASSERT_EQ(start(), RESULT_OK);
        ASSERT_EQ(PlatDsFakeCaptureBuffersCreated().size(), 1u);
        const PlatDscBufferDesc& desc = PlatDsFakeCaptureBuffersCreated()[0];
        const PlatDsWaveFormat& f = PlatDsFakeCaptureFormats()[0];
        EXPECT_EQ(desc.size, 28u);
        EXPECT_EQ(desc.flags, 0u);
        EXPECT_EQ(desc.bufferBytes, c.bytes);
        EXPECT_EQ(f.formatTag, 0xFFFE);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, 44100u);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        EXPECT_EQ(f.avgBytesPerSec, 44100u * c.blockAlign);
        EXPECT_EQ(f.extraSize, 22);
        EXPECT_EQ(f.validBits, f.bitsPerSample);
        EXPECT_EQ(f.channelMask, 0u);
        EXPECT_EQ(f.subFormat.data1, c.subFormat1);
        EXPECT_EQ(d().recordStop(&output->state), RESULT_OK);
    }
}

TEST_F(SmxOutputDSoundRecord, PositionInSamplesFromTheReadCursor) {
    ASSERT_EQ(start(), RESULT_OK);
    unsigned position = 7;
    PlatDsFakeSetCaptureCursors(0, 1000);
    ASSERT_EQ(d().getRecordPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 500u);
    // A read cursor at or past the sound's end is no position inside it.
    PlatDsFakeSetCaptureCursors(0, 88200);
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(position, 0u);
    PlatDsFakeFail("CaptureGetPosition", PLAT_E_FAIL);
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    d().recordStop(&output->state);
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
}

TEST_F(SmxOutputDSoundRecord, StartFailures) {
    SoundI compressed;
    compressed.format = SAMPLEFORMAT_NONE;
    compressed.channels = 1;
    compressed.lengthPcm = 100;
    struct Case {
        const char* fail;
        PlatHresult hr;
        SoundI* sound;
        Result expect;
    } cases[] = {
        {nullptr, PLAT_DS_OK, nullptr, RESULT_BAD_ARGUMENT},
        {nullptr, PLAT_DS_OK, &compressed, RESULT_BAD_FORMAT},
        {"CaptureCreate", PLAT_E_FAIL, &sound, RESULT_DEVICE_CALL_FAILED},
        {"CreateCaptureBuffer", PLAT_DSERR_BADFORMAT, &sound, RESULT_BAD_FORMAT},
        {"CaptureStart", PLAT_E_FAIL, &sound, RESULT_DEVICE_CALL_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fail ? c.fail : "argument");
        if (c.fail) PlatDsFakeFail(c.fail, c.hr);
        EXPECT_EQ(d().recordStart(&output->state, 0, c.sound, true), c.expect);
        EXPECT_EQ(o().capture, nullptr);
        EXPECT_EQ(o().captureBuffer, nullptr);
    }
    // Nothing was left failing: a plain start works afterwards.
    EXPECT_EQ(start(), RESULT_OK);
}

TEST_F(SmxOutputDSoundRecord, LockingTheCaptureBuffer) {
    ASSERT_EQ(start(), RESULT_OK);
    void *r1 = nullptr, *r2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(d().lockRecordBuffer(&output->state, 88000, 400, &r1, &r2, &l1, &l2), RESULT_OK);
    EXPECT_NE(r1, nullptr);
    EXPECT_NE(r2, nullptr);
    EXPECT_EQ(l1, 200u);
    EXPECT_EQ(l2, 200u);
    EXPECT_EQ(d().unlockRecordBuffer(&output->state, r1, r2, l1, l2), RESULT_OK);
    // A refused lock hands back no regions instead of whatever the pointers held.
    EXPECT_EQ(d().lockRecordBuffer(&output->state, 88200, 10, &r1, &r2, &l1, &l2), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(r1, nullptr);
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(l1 + l2, 0u);
}
