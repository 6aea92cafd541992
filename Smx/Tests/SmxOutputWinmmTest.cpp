// The wave-out output on the scripted machine: the wave formats it opens, its device list and capabilities,
// open failures, the looping ring the mixer fills as the device plays, and recording through 100 buffers
// kept queued by the record thread.
#include "Smx/src/SmxOutputWinmm.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatWinmmFake.h"
#include "Platform/Kernel/PlatThread.h"

#include <cstring>

using namespace SmxTest;

class SmxOutputWinmm : public GraphFixture {
protected:
    void SetUp() override {
        GraphFixture::SetUp();
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        system.outputRate = 44100;
        system.dspBufferCount = 4;
        // The mixer thread then waits for updates that never come: the test runs every pass itself.
        system.initFlags = INIT_MIX_ON_UPDATE;
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        PlatWinmmFakeDevice out, in;
        out.name = "Wave Out One";
        in.name = "Wave In One";
        machine.outputs = {out, out};
        machine.outputs[1].name = "Wave Out Two";
        machine.inputs = {in};
    }
    void TearDown() override {
        if (output) {
            d().stop(&output->state);
            d().close(&output->state);
            output->release();
        }
        PlatWinmmFakeUninstall();
        GraphFixture::TearDown();
    }
    void make() {
        PlatWinmmFakeInstall(machine);
        factory.setSystem(&system);
        ASSERT_EQ(factory.createOutput(outputWinmmDescriptor(), &output), RESULT_OK);
    }
    const OutputDescriptor& d() { return output->descriptor; }
    Result init(int channels, int format, int driver = 0) {
        int rate = system.outputRate;
        return d().init(&output->state, driver, 0, &rate, channels, &format, system.dspBufferLength,
                        system.dspBufferCount, nullptr);
    }
    void drop() {
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
    OutputPolled* polled() { return static_cast<OutputPolled*>(output); }

    PlatWinmmFakeMachine machine;
    PluginFactory factory;
    Output* output = nullptr;
};

TEST_F(SmxOutputWinmm, Description) {
    const OutputDescriptor* w = outputWinmmDescriptor();
    EXPECT_STREQ(w->name, "SMX WinMM Output");
    EXPECT_EQ(w->version, 0x00010100u);
    EXPECT_EQ(w->polled, 1);
    EXPECT_EQ(w->outputType, OUTPUT_WINMM);
    EXPECT_EQ(w->unlockBuffer, nullptr);
    EXPECT_EQ(w->unlockRecordBuffer, nullptr);
}

// The plain form while it fits (at most 16 bits and 2 channels), the extensible form beyond.
TEST_F(SmxOutputWinmm, TheWaveFormatOfEachOpen) {
    struct Case {
        int channels, format;
        uint16_t tag, blockAlign, extraSize;
        uint32_t subFormat;
    };
    for (const Case& c : {Case{2, SAMPLEFORMAT_INT16, 1, 4, 0, 0}, Case{1, SAMPLEFORMAT_INT8, 1, 1, 0, 0},
                          Case{6, SAMPLEFORMAT_INT16, 0xFFFE, 12, 22, PLAT_SUBFORMAT_PCM},
                          Case{2, SAMPLEFORMAT_INT24, 0xFFFE, 6, 22, PLAT_SUBFORMAT_PCM},
                          Case{2, SAMPLEFORMAT_FLOAT32, 0xFFFE, 8, 22, PLAT_SUBFORMAT_IEEE_FLOAT}}) {
        SCOPED_TRACE(c.channels * 100 + c.format);
        make();
        ASSERT_EQ(init(c.channels, c.format), RESULT_OK);
        const PlatWaveFormatEx& f = PlatWinmmFakeOutputOpens().back();
        EXPECT_EQ(f.formatTag, c.tag);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.samplesPerSec, 44100u);
        EXPECT_EQ(f.blockAlign, c.blockAlign);
        EXPECT_EQ(f.avgBytesPerSec, c.blockAlign * 44100u);
        EXPECT_EQ(f.extraSize, c.extraSize);
        EXPECT_EQ(f.subFormat, c.subFormat);
        if (c.tag == 0xFFFE) EXPECT_EQ(f.validBits, f.bitsPerSample);
        drop();
    }
}

TEST_F(SmxOutputWinmm, DriverNamesAndCapabilities) {
    // The second device takes plain stereo of at most 16 bits only.
    machine.outputs[1].accepts = [](const PlatWaveFormatEx& f) {
        return f.channels <= 2 && f.bitsPerSample <= 16;
    };
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(d().getDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
    char name[8] = {};
    ASSERT_EQ(d().getDriverName(&output->state, 1, name, sizeof(name)), RESULT_OK);
    EXPECT_STREQ(name, "Wave Ou"); // cut to the length, terminated
    EXPECT_EQ(d().getDriverName(&output->state, 2, name, sizeof(name)), RESULT_BAD_ARGUMENT);
    struct Case {
        int driver;
        unsigned caps;
    };
    for (const Case& c : {Case{0, DRIVERCAP_MULTICHANNEL | DRIVERCAP_PCM8 | DRIVERCAP_PCM16 |
                                      DRIVERCAP_PCM24 | DRIVERCAP_PCM32 | DRIVERCAP_PCMFLOAT},
                          Case{1, DRIVERCAP_PCM8 | DRIVERCAP_PCM16}}) {
        unsigned caps = 0;
        ASSERT_EQ(d().getDriverCaps(&output->state, c.driver, &caps), RESULT_OK);
        EXPECT_EQ(caps, c.caps) << c.driver;
    }
    EXPECT_EQ(PlatWinmmFakeOutputOpens().size(), 12u); // six trials a device, each closed again
}

TEST_F(SmxOutputWinmm, OpenFailures) {
    struct Case {
        const char* what;
        bool inUse, refuses;
        const char* failing;
        int driver;
        Result result;
    };
    for (const Case& c :
         {Case{"refused format", false, true, "", 0, RESULT_BAD_FORMAT},
          Case{"in use", true, false, "", 0, RESULT_DEVICE_IN_USE},
          Case{"no such device", false, false, "", 5, RESULT_DEVICE_UNAVAILABLE},
          Case{"driver fault", false, false, "waveOutOpen", 0, RESULT_DEVICE_UNAVAILABLE},
          Case{"header refused", false, false, "waveOutPrepareHeader", 0, RESULT_DEVICE_OPEN_FAILED}}) {
        SCOPED_TRACE(c.what);
        machine.outputs[0].inUse = c.inUse;
        machine.outputs[0].accepts = [&c](const PlatWaveFormatEx&) { return !c.refuses; };
        make();
        if (*c.failing) PlatWinmmFakeFail(c.failing, PLAT_MMSYSERR_ERROR);
        EXPECT_EQ(init(2, SAMPLEFORMAT_FLOAT32, c.driver), c.result);
        void* handle = this;
        EXPECT_EQ(d().getHandle(&output->state, &handle), RESULT_OK);
        EXPECT_EQ(handle, nullptr); // nothing stays open
        EXPECT_EQ(d().start(&output->state), RESULT_NOT_STARTED);
        drop();
    }
}

// One header covers the ring and loops for ever; the mixer fills the blocks the device has played.
TEST_F(SmxOutputWinmm, TheDeviceLoopsTheRingTheMixerFills) {
    make();
    ASSERT_EQ(init(2, SAMPLEFORMAT_FLOAT32), RESULT_OK); // 4 blocks of 16 frames of 8 bytes: 512 bytes
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    EXPECT_EQ(PlatWinmmFakePlay(3 * 128 + 8), 392u); // silence; the device is in block 3
    unsigned position = 0;
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 49u);
    ASSERT_EQ(polled()->mixerPass(), RESULT_OK); // blocks 0, 1 and 2 behind it
    EXPECT_EQ(PlatWinmmFakePlay(512), 512u);     // across the ring's end: the loop never ends
    const std::vector<uint8_t>& played = PlatWinmmFakePlayed();
    ASSERT_EQ(played.size(), 904u);
    float value = 0;
    memcpy(&value, played.data() + 508, 4);
    EXPECT_EQ(value, 0.0f); // block 3 was never mixed
    memcpy(&value, played.data() + 512, 4);
    EXPECT_EQ(value, 1.0f); // block 0 after the wrap
    memcpy(&value, played.data() + 512 + 3 * 128 - 4, 4);
    EXPECT_EQ(value, 1.0f);
    ASSERT_EQ(d().stop(&output->state), RESULT_OK);
    EXPECT_EQ(PlatWinmmFakePlay(64), 0u); // reset: nothing queued
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 0u);
}

TEST_F(SmxOutputWinmm, DeviceCallFailures) {
    make();
    ASSERT_EQ(init(2, SAMPLEFORMAT_FLOAT32), RESULT_OK);
    PlatWinmmFakeFail("waveOutWrite", PLAT_MMSYSERR_ERROR);
    EXPECT_EQ(d().start(&output->state), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(PlatWinmmFakePlay(64), 0u);
    ASSERT_EQ(d().start(&output->state), RESULT_OK); // the failed start left no mixer behind
    PlatWinmmFakeFail("waveOutGetPosition", PLAT_MMSYSERR_ERROR, 2);
    unsigned position = 0;
    EXPECT_EQ(d().getPlayPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(polled()->mixerPass(), RESULT_DEVICE_CALL_FAILED); // the pass ends, nothing is filled
    EXPECT_EQ(polled()->mixerPass(), RESULT_OK);
}

class SmxOutputWinmmRecord : public SmxOutputWinmm {
protected:
    void SetUp() override {
        SmxOutputWinmm::SetUp();
        sound.format = SAMPLEFORMAT_INT16;
        sound.channels = 1;
        sound.defaultFrequency = 44100;
        sound.lengthPcm = 44100;
    }
    Result start() { return d().recordStart(&output->state, 0, &sound, true); }
    unsigned position() {
        unsigned samples = 0;
        EXPECT_EQ(d().getRecordPosition(&output->state, &samples), RESULT_OK);
        return samples;
    }
    // The device fills one buffer of 440 bytes with value; returns once the record thread has queued the
    // buffer before it again.
    void recordBlock(int16_t value, unsigned expectedPosition) {
        const std::vector<int16_t> samples(220, value);
        std::vector<uint8_t> bytes(440);
        memcpy(bytes.data(), samples.data(), 440);
        ASSERT_EQ(PlatWinmmFakeRecord(bytes), 440u);
        while (position() != expectedPosition) PlatThreadSleepUs(0); // the record thread catches up
    }

    SoundI sound;
};

// 44100 x 5 / 1000 = 220 samples a buffer: the position steps by 220 and wraps after 22000, and every
// buffer finds its header because the thread hands back the one filled before.
TEST_F(SmxOutputWinmmRecord, OneHundredBuffersOf220SamplesKeptQueued) {
    make();
    ASSERT_EQ(start(), RESULT_OK);
    const PlatWaveFormatEx& f = PlatWinmmFakeInputOpens().back();
    EXPECT_EQ(f.formatTag, PLAT_WAVE_FORMAT_EXTENSIBLE); // recording always opens the extensible form
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(position(), 0u);
    for (unsigned block = 1; block <= 130; ++block) recordBlock(int16_t(block), block % 100 * 220);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(d().lockRecordBuffer(&output->state, 440, 440, &p1, &p2, &l1, &l2), RESULT_OK);
    ASSERT_EQ(l1, 440u);
    EXPECT_EQ(((int16_t*)p1)[0], 102); // buffer 1, filled a second time by block 102
    ASSERT_EQ(d().lockRecordBuffer(&output->state, 31 * 440, 440, &p1, &p2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(((int16_t*)p1)[219], 32); // buffer 31, last filled by block 32
}

TEST_F(SmxOutputWinmmRecord, TheRecordRingsLocks) {
    make();
    ASSERT_EQ(start(), RESULT_OK);
    struct Case {
        unsigned offset, length;
        Result result;
        unsigned l1, l2;
    };
    for (const Case& c :
         {Case{0, 440, RESULT_OK, 440, 0}, Case{43560, 880, RESULT_OK, 440, 440},
          Case{440, 1000000, RESULT_OK, 43560, 440}, Case{44000, 4, RESULT_BAD_ARGUMENT, 0, 0},
          Case{90000, 4, RESULT_BAD_ARGUMENT, 0, 0}}) {
        void *p1 = this, *p2 = this;
        unsigned l1 = 9, l2 = 9;
        EXPECT_EQ(d().lockRecordBuffer(&output->state, c.offset, c.length, &p1, &p2, &l1, &l2), c.result)
            << c.offset;
        EXPECT_EQ(l1, c.l1) << c.offset;
        EXPECT_EQ(l2, c.l2) << c.offset;
        if (c.result != RESULT_OK) EXPECT_EQ(p1, nullptr);
    }
}

TEST_F(SmxOutputWinmmRecord, StartFailuresLeaveNothingOpen) {
    struct Case {
        const char* what;
        bool inUse, refuses;
        const char* failing;
        Result result;
    };
    for (const Case& c : {Case{"in use", true, false, "", RESULT_DEVICE_IN_USE},
                          Case{"refused format", false, true, "", RESULT_FORMAT_REFUSED},
                          Case{"driver fault", false, false, "waveInOpen", RESULT_DEVICE_OPEN_FAILED},
                          Case{"buffer refused", false, false, "waveInAddBuffer", RESULT_DEVICE_OPEN_FAILED},
                          Case{"start refused", false, false, "waveInStart", RESULT_RECORD_FAILED}}) {
        SCOPED_TRACE(c.what);
        machine.inputs[0].inUse = c.inUse;
        machine.inputs[0].accepts = [&c](const PlatWaveFormatEx&) { return !c.refuses; };
        make();
        if (*c.failing) PlatWinmmFakeFail(c.failing, PLAT_MMSYSERR_ERROR);
        EXPECT_EQ(start(), c.result);
        EXPECT_EQ(PlatWinmmFakeRecord(std::vector<uint8_t>(440)), 0u); // no device takes anything
        void *p1 = nullptr, *p2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        EXPECT_EQ(d().lockRecordBuffer(&output->state, 0, 4, &p1, &p2, &l1, &l2), RESULT_BAD_ARGUMENT);
        drop();
    }
    make();
    SoundI empty;
    empty.lengthPcm = 0;
    EXPECT_EQ(d().recordStart(&output->state, 0, nullptr, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().recordStart(&output->state, 0, &empty, true), RESULT_BAD_ARGUMENT);
    sound.defaultFrequency = 150; // below 200 Hz a 5 ms buffer would hold nothing
    EXPECT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(PlatWinmmFakeInputOpens().size(), 0u);
    unsigned samples = 0;
    EXPECT_EQ(d().getRecordPosition(&output->state, &samples), RESULT_NOT_CREATED);
}

TEST_F(SmxOutputWinmmRecord, StopClosesTheDevice) {
    make();
    ASSERT_EQ(start(), RESULT_OK);
    recordBlock(7, 220);
    ASSERT_EQ(d().recordStop(&output->state), RESULT_OK);
    EXPECT_EQ(PlatWinmmFakeRecord(std::vector<uint8_t>(440)), 0u);
    ASSERT_EQ(start(), RESULT_OK); // the device is free again
    EXPECT_EQ(position(), 0u);
    int count = 0;
    ASSERT_EQ(d().getRecordDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 1);
    char name[64] = {};
    ASSERT_EQ(d().getRecordDriverInfo(&output->state, 0, name, sizeof(name), nullptr), RESULT_OK);
    EXPECT_STREQ(name, "Wave In One");
}
