// The DirectSound output on the scripted machine: its device list and capabilities, init with its voice
// pools and ring, the mixing buffer the mixer fills (and a lost one), the 3D listener, the sample buffers
// it makes, its voices' volume, pan, duplicates and 3D placement, recording through the capture side, and
// EAX: the probes, the listener and voice blocks and the FX slots.
#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxOutputDSoundEax.h"
#include "Smx/src/SmxOutputDSoundVoice.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxReverb.h"
#include "Smx/src/SmxReverbProperties.h"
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

// Builds a device GUID that differs per n in both the first word and the last byte, so a test can
// tell from either end which device an entry came from. The last byte keeps only the low eight
// bits; the highest n used here is 132, which still fits.
PlatGuid DeviceGuid(unsigned n) {
    return {0x10000000u + n, 1, 2, {3, 4, 5, 6, 7, 8, 9, uint8_t(n)}};
}

} // namespace

// Shared fixture for the output tests. A test first shapes machine and system, then calls make()
// to install the fake device layer and create the output, then init() to open it. drop() undoes
// make(), so one test can run several such rounds with different machines.
class SmxOutputDSound : public GraphFixture {
protected:
    // Replaces the base set-up instead of calling it, because the block length has to be 1,024
    // before initDSP() runs. The graph is then a root unit with one source under it, which gives
    // the mixer something other than silence to write.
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
        // Without this input the graph would render silence, and the mixing test could not tell
        // the blocks the mixer wrote from untouched ones.
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        machine.devices = {{"Card One", DeviceGuid(1)}, {"Card Two", DeviceGuid(2)}};
    }
    // The output goes first, while the fake is still installed, because stopping and closing it
    // reach the fake's device calls. The base tear-down comes last, since it owns the system that
    // the output and its mixer work with.
    void TearDown() override {
        if (output) drop();
        PlatDsFakeUninstall();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        GraphFixture::TearDown();
    }
    // Installs the machine before the output is created. Settings in machine therefore belong
    // before this call, while a failure injected with PlatDsFakeFail belongs after it, just ahead
    // of the call that should hit it.
    void make() {
        PlatDsFakeInstall(machine);
        factory.setSystem(&system);
        ASSERT_EQ(factory.createOutput(outputDSoundDescriptor(), &output), RESULT_OK);
    }
    // A system folder that holds the later graphics runtime, so the stand-in counts as version 9.
    void withVersion9() {
        // The file is created empty: its presence in the system folder is what makes the
        // difference, not its contents. This has to run before make(), and TearDown deletes the
        // folder again.
        folder = testing::TempDir() + "smx-dsound-system";
        std::filesystem::create_directories(folder);
        std::FILE* f = std::fopen((folder + "/d3d9.dll").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        machine.systemDirectory = folder;
    }
    const OutputDescriptor& d() { return output->descriptor; }
    OutputDSound& o() { return dsoundOf(output); }
    // Opens the output as the system would, with stereo 16-bit at the system's rate. Rate, format
    // and speaker mode are passed by address from locals, so a value written back by initEx is
    // dropped and the system's own settings stay as the test set them.
    Result init(int driver = 0, unsigned flags = 0) {
        int rate = system.outputRate, format = SAMPLEFORMAT_INT16, mode = SPEAKERS_2;
        return d().initEx(&output->state, driver, flags, &rate, 2, &format, &mode, system.dspBufferLength,
                          system.dspBufferCount, 0, 0, nullptr);
    }
    // Stops, closes and releases the output, in that order. The check on mixSample matters because
    // stop() on an output that was not started reports RESULT_NOT_STARTED. Clearing the pointer
    // keeps TearDown from dropping the same output twice. Samples have to be released before this.
    void drop() {
        if (o().mixSample) d().stop(&output->state);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
    // Creates a sample of 1,000 frames at 22,050 Hz and checks the result against expect, so the
    // same helper serves refusals, for which it returns null. Created samples are also entered in
    // the samples list, which releaseSamples() empties.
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
            // The creation call gets no system or mode for the sample object itself, so they are
            // filled in here. The system pointer is needed later: release() refuses to work
            // without it.
            s->system = &system;
            s->mode = mode;
            s->defaultFrequency = 22050.0f;
            samples.push_back(s);
        }
        return s;
    }
    // Clearing the list afterwards makes a second call harmless, which the voice tests rely on
    // when a test has released its samples and TearDown calls this again.
    void releaseSamples() {
        for (SampleDSound* s : samples) s->release(true);
        samples.clear();
    }

    PlatDsFakeMachine machine;
    PluginFactory factory;
    Output* output = nullptr;
    std::string folder;
    // Samples made through sample() and not yet released. The base TearDown does not empty this
    // list, so a test on the plain fixture calls releaseSamples() itself before the output is
    // dropped.
    std::vector<SampleDSound*> samples;
};

// The descriptor can be examined without an output: getSampleMaxChannels takes a null state here
// and answers from the mode alone, one channel for a 3D sound and eight for a 2D one.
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
    // Starts at -1 so that the expected 0 proves the call wrote a count rather than leaving the
    // variable alone.
    int count = -1;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(init(), RESULT_DEVICE_UNAVAILABLE);
    EXPECT_EQ(o().directSound, nullptr);
    EXPECT_EQ(d().getDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

// The list is capped at 32 entries. With 33 devices on the machine, index 31 is the last valid
// one, and its GUID is that of the machine's device 31, so the listed indices match the machine's
// order with no extra entry in front.
TEST_F(SmxOutputDSound, TheFirst32DevicesAreListed) {
    machine.devices.clear();
    for (unsigned i = 0; i < 33; ++i) machine.devices.push_back({"Card " + std::to_string(i), DeviceGuid(i)});
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 32);
    // Room for four characters and the terminator: "Card 31" has to come back as "Card", still
    // terminated.
    char name[5] = {};
    Guid guid = {};
    ASSERT_EQ(d().getDriverInfo(&output->state, 31, name, sizeof(name), &guid), RESULT_OK);
    EXPECT_STREQ(name, "Card"); // cut to the buffer
    EXPECT_EQ(guid.data1, 0x10000000u + 31);
    EXPECT_EQ(d().getDriverInfo(&output->state, 32, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(d().getDriverInfo(&output->state, -1, name, sizeof(name), &guid), RESULT_BAD_ARGUMENT);
}

// A device without usable hardware 3D buffers reports 32 voices for 2D, none for 3D and 32 in
// total. The starting values of caps and hw3D differ from the expected ones, so the zeros must
// have been written by the call.
TEST_F(SmxOutputDSound, CapsOfASoftwareDevice) {
    // Speaker configuration 6 is DirectSound's 5.1 layout, which has to come back as the
    // six-speaker mode.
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

// With eight hardware 3D buffers the device counts as hardware, and its own numbers are passed on:
// rates 4,000 to 96,000, 16 voices for 2D, 8 for 3D, and 16 + 8 = 24 in total. The driver index -1
// is accepted here, although getDriverInfo refuses it.
TEST_F(SmxOutputDSound, CapsOfAHardwareDeviceWithVersion9) {
    withVersion9();
    machine.caps = {96, 0, 4000, 96000, 64, 16, 8};
    // Only the low word selects the layout. 0x00050003 has 3, quad, in its low word; comparing the
    // whole value would match no layout.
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

// Both devices claim 16 voices for 2D and 8 for 3D, yet their 3D count must come back as 0 and the
// hardware bit must stay clear. The first is disqualified by its emulation flag, the second by the
// 201 in its fifth field, where the accepted hardware device above has 64.
TEST_F(SmxOutputDSound, AHardware3DCountIsIgnoredOnAnEmulatedOrImplausibleDevice) {
    for (const PlatDsCaps& caps : {PlatDsCaps{96, PLAT_DSCAPS_EMULDRIVER, 100, 200000, 64, 16, 8},
                                   PlatDsCaps{96, 0, 100, 200000, 201, 16, 8}}) {
        machine.caps = caps;
        make();
        unsigned got = 0;
        int hw3D = -1;
        // Results the caller does not want may be passed as null; only the capability bits and the
        // 3D count are asked for.
        ASSERT_EQ(d().getDriverCapsFull(&output->state, 0, &got, nullptr, nullptr, nullptr, nullptr, &hw3D,
                                        nullptr),
                  RESULT_OK);
        EXPECT_EQ(hw3D, 0);
        EXPECT_EQ(got & DRIVERCAP_HARDWARE, 0u);
        // Only the first device has a nonzero flags field, so the emulated bit is expected for
        // that one and must be absent for the implausible one.
        EXPECT_EQ(got & DRIVERCAP_EMULATED, caps.flags ? unsigned(DRIVERCAP_EMULATED) : 0u);
        drop();
    }
}

// What init() sets up on a device without hardware voices: both kinds run in software with 32
// voices each, and the device's rate range is handed down to the voices as their frequency limits.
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
    // The 22 blocks of the ring less the 4 the system asked for. Later position and write offsets
    // are shifted by these 18.
    EXPECT_EQ(output->extraBlocks, 18);
    // No later graphics runtime is in the system folder in this test, so the newer create call
    // alone gives version 8.
    EXPECT_EQ(o().dsoundVersion, 8);
    EXPECT_TRUE(o().usedDesktopWindow);
}

// The system's hardware voice limits: a count below its minimum counts as none, above its maximum is cut.
TEST_F(SmxOutputDSound, VoiceCountsTakeTheSystemsLimits) {
    struct Case {
        int min2D, max2D, min3D, max3D;
        int voices2D, voices3D; // 0: no pool
    };
    const int open = 1 << 30;
    // Each kind starts from 32 voices. A maximum of 20 cuts it to 20, a minimum of 40 leaves no
    // pool since 32 < 40, and the last case shows the edge: a minimum of 33 removes the pool while
    // a minimum of 32 keeps all 32.
    for (const Case& c : {Case{0, open, 0, open, 32, 32}, Case{0, open, 0, 20, 32, 20},
                          Case{0, open, 40, open, 32, 0}, Case{0, 10, 0, open, 10, 32},
                          Case{33, open, 32, open, 0, 32}}) {
        SCOPED_TRACE(testing::Message() << c.min2D << " " << c.max2D << " " << c.min3D << " " << c.max3D);
        make();
        // The limits are read during init(), so they have to be in place after make() and before
        // init().
        output->system->minHardware2D = c.min2D, output->system->maxHardware2D = c.max2D;
        output->system->minHardware3D = c.min3D, output->system->maxHardware3D = c.max3D;
        ASSERT_EQ(init(), RESULT_OK);
        EXPECT_EQ(output->channelPool ? output->channelPool->voiceCount : 0, c.voices2D);
        EXPECT_EQ(output->channelPool3D ? output->channelPool3D->voiceCount : 0, c.voices3D);
        // Puts the limits back to values that restrict nothing, so the system leaves the test
        // without the last case's settings.
        output->system->minHardware2D = output->system->minHardware3D = 0;
        output->system->maxHardware2D = output->system->maxHardware3D = open;
        drop();
    }
}

// Each device call made by init() fails in turn with the same error code, so the expected result
// depends on which step failed and not on the code. Whatever had been opened before the failing
// step has to be closed again.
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
        // An injected failure is used up by the first matching call, so it has to be armed again
        // in each round.
        PlatDsFakeFail(c.call, PLAT_E_FAIL);
        EXPECT_EQ(init(), c.expect);
        EXPECT_EQ(o().directSound, nullptr); // a failed init leaves the output closed
        EXPECT_EQ(output->channelPool, nullptr);
        drop();
    }
}

// A missing listener interface does not fail init(). The output carries on with 2D voices alone,
// and update() has to cope with having no listener to push to.
TEST_F(SmxOutputDSound, WithoutAListenerThereAreNo3DVoices) {
    make();
    PlatDsFakeFail("QueryListener", PLAT_E_NOINTERFACE);
    ASSERT_EQ(init(), RESULT_OK);
    EXPECT_NE(output->channelPool, nullptr);
    EXPECT_EQ(output->channelPool3D, nullptr);
    EXPECT_EQ(d().update(&output->state), RESULT_OK);
}

// The newer create entry is tried and, when it is missing, the older one serves and the version
// drops to 3. With neither entry present init() finds no device.
TEST_F(SmxOutputDSound, TheDeviceWithoutTheNewerCreateIsVersion3) {
    machine.missingEntries = {"DirectSoundCreate8"};
    make();
    ASSERT_EQ(init(), RESULT_OK);
    EXPECT_EQ(o().dsoundVersion, 3);
    // The new set of missing entries is meant for the next make(), which installs the machine
    // again; the output dropped in between was opened with the older entry still there.
    machine.missingEntries = {"DirectSoundCreate8", "DirectSoundCreate"};
    drop();
    make();
    EXPECT_EQ(init(), RESULT_DEVICE_UNAVAILABLE);
}

// Follows one pass of the mixer from the device's cursor to the bytes in the ring: the output has
// to write exactly the blocks the device has moved past, shifted by the extra blocks, and leave
// the rest silent.
TEST_F(SmxOutputDSound, TheMixingBufferLoopsAndTheMixerFillsIt) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    ASSERT_NE(o().mixSample, nullptr);
    const PlatDsFakeCreated& made = PlatDsFakeBuffersCreated().back();
    // 1,024 frames by 22 blocks by 4 bytes for a 16-bit stereo frame: 90,112 bytes.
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
    // Locking the whole ring from offset 0 does not wrap, so the first region holds the full ring
    // and the loop below reads only that one.
    ASSERT_EQ(o().mixSample->lockBuffer(0, made.desc.bufferBytes, &r1, &r2, &l1, &l2), RESULT_OK);
    // The two blocks the device has passed, counted from the 18 extra ones: blocks 4 and 5.
    int inside = 0, outside = 0;
    // Steps by one 16-bit sample. In a ring of 22 blocks, block 0 less 18 extra ones is block 4,
    // and the device has passed two blocks, so bytes 4 x 4,096 = 16,384 up to 6 x 4,096 = 24,576
    // may hold sound and the rest must be zero.
    for (unsigned i = 0; i < l1; i += 2) {
        const bool nonzero = *reinterpret_cast<int16_t*>(static_cast<uint8_t*>(r1) + i) != 0;
        (i >= 4 * 4096 && i < 6 * 4096 ? inside : outside) += nonzero;
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    ASSERT_EQ(d().stop(&output->state), RESULT_OK);
    EXPECT_EQ(o().mixSample, nullptr);
    // A second stop has no mixing buffer left to stop and says so, which is why drop() looks at
    // mixSample first.
    EXPECT_EQ(d().stop(&output->state), RESULT_NOT_STARTED);
}

// A lock that meets a lost buffer restores and restarts it, then succeeds with no regions. The
// mixer has to take that empty success as nothing to write for this pass, without reporting an
// error.
TEST_F(SmxOutputDSound, ALostMixingBufferIsRestoredAndThatPassWritesNothing) {
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    PlatDsFakeLoseBuffers();
    // Non-null pointers and nonzero lengths on purpose, so the checks below prove the lock cleared
    // them.
    void *r1 = &r1, *r2 = &r2;
    unsigned l1 = 7, l2 = 7;
    ASSERT_EQ(d().lockBuffer(&output->state, 0, 4096, &r1, &r2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(r1, nullptr);
    EXPECT_EQ(r2, nullptr);
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(PlatDsFakeBufferCalls("Play").size(), 2u); // played again after the restore
    // Lost again so that the mixer's own lock runs into it, this time with a block waiting to be
    // written.
    PlatDsFakeLoseBuffers();
    PlatDsFakeSetCursors(0, 1024 * 4); // one block due
    ASSERT_EQ(static_cast<OutputPolled*>(output)->mixerPass(), RESULT_OK);
    ASSERT_EQ(o().mixSample->lockBuffer(0, 22 * 4096, &r1, &r2, &l1, &l2), RESULT_OK);
    ASSERT_NE(r1, nullptr);
    // The ring is still silent although the source is not, so the pass skipped its due block
    // instead of writing it through the lock it did not get.
    for (unsigned i = 0; i < l1; ++i) ASSERT_EQ(static_cast<uint8_t*>(r1)[i], 0) << i;
}

// A refusal by the device, in starting playback or in reading the cursor, reaches the caller as
// RESULT_DEVICE_CALL_FAILED, while a null result pointer is caught as a bad argument.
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

// update() pushes the listener only when a setting differs from the last push or the listener is
// marked as moved. The pushes are deferred, so a commit has to follow to make them take effect,
// and an idle update does neither.
TEST_F(SmxOutputDSound, TheListenerIsPushedWhenSomethingChangedAndCommittedOncePerUpdate) {
    // Added with |= so that the flag which keeps the mixer thread from running passes of its own
    // stays set. It is in place before make(), since the first update already converts the
    // coordinates.
    system.initFlags |= INIT_FLIP_Z;
    make();
    ASSERT_EQ(init(), RESULT_OK);
    system.listeners[0].position[2] = 5.0f;
    system.distanceFactor = 2.0f;
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // the first settings differ from the start values
    ASSERT_EQ(PlatDsFakeListenerPushes().size(), 1u);
    const PlatDs3DListener pushed = PlatDsFakeListenerPushes()[0];
    // The flipped Z axis turns 5 into -5 and the forward vector's 1 into -1, while the up vector
    // has no Z part and stays as it is. The distance factor is sent as its reciprocal: 2.0 becomes
    // 0.5.
    EXPECT_EQ(pushed.position.z, -5.0f);
    EXPECT_EQ(pushed.front.z, -1.0f);
    EXPECT_EQ(pushed.top.y, 1.0f);
    EXPECT_EQ(pushed.distanceFactor, 0.5f);
    EXPECT_EQ(PlatDsFakeCommits(), 1);
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // nothing changed
    EXPECT_EQ(PlatDsFakeListenerPushes().size(), 1u);
    EXPECT_EQ(PlatDsFakeCommits(), 1);
    // The position is unchanged; the mark alone has to cause a push and a commit.
    system.listeners[0].moved = true;
    ASSERT_EQ(d().update(&output->state), RESULT_OK);
    EXPECT_EQ(PlatDsFakeListenerPushes().size(), 2u);
    EXPECT_EQ(PlatDsFakeCommits(), 2);
    // A changed rolloff is another reason to push. The commit for it fails once, and the need to
    // commit must outlive that failure, otherwise the pushed settings would sit on the device
    // without taking effect.
    system.rolloffScale = 3.0f;
    PlatDsFakeFail("Commit", PLAT_E_FAIL);
    EXPECT_EQ(d().update(&output->state), RESULT_DEVICE_CALL_FAILED);
    ASSERT_EQ(d().update(&output->state), RESULT_OK); // the commit still waits and goes now
    EXPECT_EQ(PlatDsFakeCommits(), 3);
}

// Which wave format a sample's buffer gets, or why it is refused, depending on the runtime
// version, the mode, the channel count and the sample format. It also follows the memory count
// through creation and release.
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
        // The folder set by an earlier case would still be in machine here, and a case meant for
        // the older version would count as version 9.
        machine.systemDirectory.clear();
        if (c.version9) withVersion9();
        system.speakerMode = SPEAKERS_6;
        make();
        ASSERT_EQ(init(), RESULT_OK);
        // Taken after init(), so buffers made during init() are not counted. For a refused sample
        // the count has to stay the same, which shows the refusal came before a buffer was
        // created.
        const size_t before = PlatDsFakeBuffersCreated().size();
        SampleDSound* s = sample(c.mode, c.channels, c.format, c.expect);
        if (c.expect == RESULT_OK) {
            ASSERT_NE(s, nullptr);
            const PlatDsFakeCreated& made = PlatDsFakeBuffersCreated().back();
            EXPECT_EQ(made.format.formatTag, c.tag);
            EXPECT_EQ(made.format.channelMask, c.mask);
            // The buffer is created at 44,100 Hz although the sample asks for 22,050; the sample's
            // own rate is not part of the buffer's format.
            EXPECT_EQ(made.format.samplesPerSec, 44100u);
            EXPECT_EQ(made.desc.flags & PLAT_DSBCAPS_LOCDEFER, unsigned(PLAT_DSBCAPS_LOCDEFER));
            int current = 0, peak = 0;
            d().getSampleMemory(&output->state, &current, &peak, nullptr);
            // One live sample, so the current figure is exactly its length. After the release it
            // falls back to 0 while the peak keeps the highest value reached.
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

// A mask given with the sample is used as it is; the mask worked out for the speaker layout only
// fills in when the sample brings none.
TEST_F(SmxOutputDSound, ASixChannelSampleKeepsItsOwnMask) {
    withVersion9();
    make();
    ASSERT_EQ(init(), RESULT_OK);
    ASSERT_NE(sample(MODE_2D_SOUND, 6, SAMPLEFORMAT_INT16, RESULT_OK, 0x60F), nullptr);
    EXPECT_EQ(PlatDsFakeBuffersCreated().back().format.channelMask, 0x60Fu);
    releaseSamples();
}

// The init flags choose the algorithm GUID that 3D buffers are created with, and no flag leaves it
// zero. 0x600 has both 0x200 and 0x400 set and has to give the result of 0x200, so that flag takes
// precedence.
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
    // Voices are stopped before their samples are released, because a voice may be playing through
    // the sample's own buffer. Clearing sound keeps the voice from pointing at a released sample
    // when the output is closed after that.
    void TearDown() override {
        for (ChannelDSound* v : used) {
            v->stopVoice(false, true);
            v->sound = nullptr;
        }
        releaseSamples();
        SmxOutputDSound::TearDown();
    }
    // The sample, mode, parent and allocated flag have to be set before allocForSound(), which
    // works from them: it duplicates or borrows the buffer and, for a 3D voice, sends the parent's
    // settings. A test that wants other parent values sets them before calling this.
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
    // Shared by the voices of a test, so a change to its position or gain applies to each of them.
    VoiceParent parent;
    std::vector<ChannelDSound*> used;
};

// Two voices on one sample need separate cursors and volumes, so each gets a duplicate, and the
// sample's own buffer is left unplayed. Stopping a voice frees its duplicate and must not touch
// the other voice's.
TEST_F(SmxOutputDSoundVoices, EachVoiceOfASampleHasItsOwnDuplicate) {
    SampleDSound* s = sample(MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16);
    // Counted after the sample exists, so the differences below are the voices' buffers alone.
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

// Release needs the system pointer. Without it the call has to fail before freeing anything, so
// that a later release, with the pointer back in place, can still do the whole job.
TEST_F(SmxOutputDSoundVoices, ASampleWithoutASystemRefusesItsReleaseAndKeepsItsBuffer) {
    SampleDSound* s = sample(MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16);
    const int live = PlatDsFakeLiveBuffers();
    s->system = nullptr;
    EXPECT_EQ(s->release(true), RESULT_NOT_STARTED);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), live);
    EXPECT_NE(s->buffer, nullptr);
    s->system = &system; // the fixture releases it
}

// A single-instance sample lends its own buffer and 3D interface instead of a duplicate. The voice
// then only borrows them, and stopping it must leave both to the sample: the number of live
// buffers stays the same.
TEST_F(SmxOutputDSoundVoices, ASingleInstanceSampleIsPlayedThroughItsOwnBuffer) {
    SampleDSound* s = sample(MODE_3D_SOUND | MODE_SINGLE_INSTANCE, 1, SAMPLEFORMAT_INT16);
    ASSERT_NE(s->buffer3D, nullptr);
    const int live = PlatDsFakeLiveBuffers();
    ChannelDSound* v = voice(true, 0, s);
    EXPECT_EQ(PlatDsFakeDuplicates(), 0);
    EXPECT_EQ(v->buffer, s->buffer);
    EXPECT_EQ(v->buffer3D, s->buffer3D);
    // The caller marks the voice as playing before start(), as the tests here do throughout.
    v->voiceFlags = VOICE_PLAYING;
    ASSERT_EQ(v->start(), RESULT_OK);
    EXPECT_EQ(PlatDsFakeBufferCalls("Play").back(), 0); // its location was fixed at creation
    v->stopVoice(false, true);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), live);
    EXPECT_NE(s->buffer, nullptr);
}

// Volume is converted as 2000 x log10(volume): 0.5 gives -602. Silence is a fixed floor of -10000,
// or -8000 for float samples, and 0.000001, which would come to -12000, is held at -10000.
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
        // The next round takes voice 0 again; without clearing, the same voice would be listed
        // once per round. The samples stay in their own list and are released by TearDown.
        used.clear();
    }
}

// Pan works by quietening the far side: at 0.5 to the right the left side is at 1 - 0.5, which is
// 602 millibels down, and the sign gives the direction. Full left and right are held at 10,000. A
// 3D voice takes its placement from its position, so setting a pan is refused.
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

// The playing state comes from the buffer once the voice has started. When the buffer has stopped,
// isPlaying() itself clears the allocated and playing flags, so asking is what returns a finished
// voice to the free state.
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

// The engine works out linear rolloff itself and sends it as volume, so the device must add no
// distance loss of its own. The voice is therefore placed one unit from the listener, in the right
// direction, with both distances at 1.
TEST_F(SmxOutputDSoundVoices, LinearRolloffPutsTheVoiceAtUnitDistance) {
    ChannelDSound* v = voice(true, 0, sample(MODE_3D_SOUND | MODE_ROLLOFF_LINEAR, 1, SAMPLEFORMAT_INT16));
    // The listener is at (1, 0, 0) and the sound at (1, 0, 10). The offset (0, 0, 10) shrinks to
    // (0, 0, 1), which put back on the listener gives (1, 0, 1).
    system.listeners[0].position[0] = 1.0f;
    parent.position[0] = 1.0f;
    parent.position[2] = 10.0f;
    parent.distanceGain = 0.5f;
    // The playing flag makes the change a deferred one, to be committed with the listener in the
    // next update. The settings sent at allocation, before this flag, went out at once, so no
    // commit is pending yet.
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
    // init() has already run in SetUp, so this works because the flag is looked up when the
    // voice's settings are sent.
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
    // 2000 x log10(0.1) = -2000 millibels for the volume outside the cone.
    EXPECT_EQ(p.coneOutsideVolume, -2000);
    EXPECT_EQ(p.minDistance, 2.0f);
    EXPECT_EQ(p.maxDistance, 50.0f);
    EXPECT_EQ(p.coneOrientation.z, -1.0f);
    // Mode 1 makes the buffer's position relative to the listener's head, as the sample's mode
    // asks.
    EXPECT_EQ(p.mode, 1u);
}

// Positions are converted with the sound's own rate of 22,050 Hz and its 4-byte frame. 40 ms is
// 882 frames, inside the 1,000 of the sample; 50 ms is about 1,102 and lies past the end. File
// bytes have no meaning for a decoded buffer and are refused.
TEST_F(SmxOutputDSoundVoices, PositionsInTheSoundsUnits) {
    ChannelDSound* v = voice(false, 0, sample(MODE_2D_SOUND, 2, SAMPLEFORMAT_INT16));
    ASSERT_EQ(v->setPosition(40, UNIT_MILLISECONDS), RESULT_OK);                 // 882 samples at 22,050 Hz
    EXPECT_EQ(v->setPosition(50, UNIT_MILLISECONDS), RESULT_DEVICE_CALL_FAILED); // past the buffer's end
    // Here the first cursor, the play cursor, gives the voice's position; the mixing buffer above
    // is read by the second, the write cursor.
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
    // Stops recording whether or not the test started it, before the output under it is closed.
    // The result is not checked for that reason.
    void TearDown() override {
        d().recordStop(&output->state);
        SmxOutputDSound::TearDown();
    }
    SoundI sound;
};

// The capture list has the same limit of 32 and the same index checks as the playback list. Entry
// 31 was registered as DeviceGuid(100 + 31), and the whole GUID is compared, not just its first
// word.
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

// The buffer has to hold the sound exactly: 44,100 x 2 = 88,200 bytes for 16-bit mono and 44,100 x
// 4 x 2 = 352,800 for float stereo. Both use the extensible format, where the subformat's first
// word separates PCM, 1, from float, 3.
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
        // A fresh install empties the record of capture buffers, so each round finds exactly one.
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
    // The second value is the read cursor, up to which captured data is ready. 1,000 bytes at 2
    // bytes a frame make 500 samples.
    PlatDsFakeSetCaptureCursors(0, 1000);
    ASSERT_EQ(d().getRecordPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 500u);
    // A read cursor at or past the sound's end is no position inside it.
    PlatDsFakeSetCaptureCursors(0, 88200);
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(position, 0u);
    PlatDsFakeFail("CaptureGetPosition", PLAT_E_FAIL);
    // The same answer comes from a failing device call and, after recordStop(), from there being
    // no capture buffer left to ask.
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
    d().recordStop(&output->state);
    EXPECT_EQ(d().getRecordPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED);
}

// A failed start has to close whatever it had opened, so the capture device and buffer are both
// null after each case. A format the device refuses is told apart from its other failures by the
// error code.
TEST_F(SmxOutputDSoundRecord, StartFailures) {
    SoundI compressed;
    // A sound without a sample format has no frame size from which a buffer length could be worked
    // out.
    compressed.format = SAMPLEFORMAT_NONE;
    compressed.channels = 1;
    compressed.lengthPcm = 100;
    SoundI huge;
    huge.format = SAMPLEFORMAT_INT16;
    huge.channels = 8;
    // 0x20000000 frames of 16 bytes are 0x200000000 bytes. The low 32 bits of that are zero, so
    // the length has to be checked at a wider size before it is narrowed.
    huge.lengthPcm = 0x20000000; // 16 bytes a frame: past the device's 32-bit length
    struct Case {
        const char* fail;
        PlatHresult hr;
        SoundI* sound;
        Result expect;
    } cases[] = {
        {nullptr, PLAT_DS_OK, nullptr, RESULT_BAD_ARGUMENT},
        {nullptr, PLAT_DS_OK, &compressed, RESULT_BAD_FORMAT},
        {nullptr, PLAT_DS_OK, &huge, RESULT_BAD_FORMAT},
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

// The capture buffer is a ring of 88,200 bytes. 400 bytes from offset 88,000 are split into 200 up
// to the end and 200 from the start, and both regions go back in the unlock.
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

// EAX: the probes, the listener reverb and the voices' reverb mix on a device with hardware 3D buffers.
namespace {

// Expected blocks, word by word as the device receives them.
struct Block {
    std::vector<uint8_t> bytes;
    Block& i(int32_t v) { return put(&v); }
    Block& f(float v) { return put(&v); }
    Block& put(const void* v) {
        const uint8_t* p = static_cast<const uint8_t*>(v);
        bytes.insert(bytes.end(), p, p + 4);
        return *this;
    }
};

// Support value 3 means the property can be both read and set. A test passes 1 for read only,
// which the probe must not accept.
std::vector<PlatDsFakeSupport> Eax2Ids(std::initializer_list<uint32_t> ids, uint32_t support = 3) {
    std::vector<PlatDsFakeSupport> out;
    for (uint32_t id : ids) out.push_back({EAX2_LISTENER, id, support});
    return out;
}

// Ids 0 to 25, which gives the 26 support bits 0x3FFFFFF expected by the probe test.
std::vector<PlatDsFakeSupport> Eax3All() {
    std::vector<PlatDsFakeSupport> out;
    for (uint32_t id = 0; id < 26; ++id) out.push_back({EAX3_LISTENER, id, 3});
    return out;
}

// The order matters to one test: it removes the sixth entry, EAX4_SOURCE with id 1, by its
// position. Entries are best added at the end.
std::vector<PlatDsFakeSupport> Eax4All() {
    return {{EAX4_CONTEXT, 1, 3},       {EAX4_FXSLOT0, 0x10001, 3}, {EAX4_FXSLOT_PROBED, 0x10001, 3},
            {EAX4_FXSLOT1, 0x10001, 3}, {EAX4_FXSLOT2, 0x10001, 3}, {EAX4_SOURCE, 1, 3},
            {EAX4_FXSLOT0, 5, 3},       {EAX4_FXSLOT0, 1, 3},       {EAX4_FXSLOT1, 1, 3},
            {EAX4_FXSLOT2, 1, 3},       {EAX4_SOURCE, 27, 3},       {EAX4_FXSLOT2, 0x10002, 3}};
}

// Neighbouring fields hold different values, so a block with two of them swapped does not match
// the expected words. The flags have bits above 0x3F set as well, to show that those are not sent.
ReverbProperties DistinctReverb() {
    ReverbProperties p = {};
    p.instance = 0;
    p.environment = 12;
    p.environmentSize = 2.5f;
    p.environmentDiffusion = 0.75f;
    p.room = -1000;
    p.roomHF = -200;
    p.roomLF = -30;
    p.decayTime = 1.5f;
    p.decayHFRatio = 0.5f;
    p.decayLFRatio = 0.25f;
    p.reflections = -400;
    p.reflectionsDelay = 0.02f;
    p.reflectionsPan[0] = 0.1f;
    p.reflectionsPan[1] = 0.2f;
    p.reflectionsPan[2] = 0.3f;
    p.reverb = 100;
    p.reverbDelay = 0.04f;
    p.reverbPan[0] = 0.4f;
    p.reverbPan[1] = 0.5f;
    p.reverbPan[2] = 0.6f;
    p.echoTime = 0.125f;
    p.echoDepth = 0.7f;
    p.modulationTime = 0.8f;
    p.modulationDepth = 0.9f;
    p.airAbsorptionHF = -5.5f;
    p.hfReference = 5000.0f;
    p.lfReference = 250.0f;
    p.roomRolloffFactor = 0.05f;
    p.flags = 0x33F;
    return p;
}

// Gives the data last sent for one property and, if asked, how often it was sent. The data is
// empty when it was not sent. The record outlasts the output, so this can be called after drop()
// to see what the teardown sent.
std::vector<uint8_t> LastSet(const PlatGuid& set, uint32_t id, int* count = nullptr) {
    std::vector<uint8_t> last;
    int n = 0;
    for (const PlatDsFakeProperty& p : PlatDsFakePropertiesSet())
        if (PlatGuidEqual(p.set, set) && p.id == id) {
            last = p.data;
            ++n;
        }
    if (count) *count = n;
    return last;
}

} // namespace

// EAX fixture on a device that reports 8 hardware 3D buffers, which the probes need.
class SmxOutputDSoundEax : public SmxOutputDSound {
protected:
    void SetUp() override {
        SmxOutputDSound::SetUp();
        machine.caps = {96, 0, 4000, 96000, 64, 16, 8};
        // Which FX slots have been set up is remembered outside the output object, so it would
        // carry over from one test to the next and a later test would miss the set-up it expects.
        dsoundForgetEaxSlots();
    }
    void start(std::vector<PlatDsFakeSupport> support) {
        machine.support = std::move(support);
        make();
        ASSERT_EQ(init(), RESULT_OK);
    }
};

// The probe looks for the newest generation first and settles for an older one when a needed
// property is missing. Both the capability query and init() run it, and both have to agree and
// leave no probe buffer behind.
TEST_F(SmxOutputDSoundEax, TheFirstGenerationFoundStaysAndCapsReportIt) {
    std::vector<PlatDsFakeSupport> eax4NoSource = Eax4All();
    // Takes out the source property EAX 4 needs and adds the full EAX 3 set, so a machine with
    // most of EAX 4 must still come out as EAX 3.
    eax4NoSource.erase(eax4NoSource.begin() + 5);
    for (PlatDsFakeSupport& s : Eax3All()) eax4NoSource.push_back(s);
    struct Case {
        const char* name;
        std::vector<PlatDsFakeSupport> support;
        int level;
        unsigned bits;
        unsigned cap;
    } cases[] = {
        {"none", {}, DSOUND_EAX_NONE, 0, 0},
        {"get only", Eax2Ids({0, 1}, 1), DSOUND_EAX_NONE, 0, 0},
        {"eax2 up to 11", Eax2Ids({0, 1, 11, 13}), DSOUND_EAX2, 0x803, DRIVERCAP_EAX2},
        {"eax2 all", Eax2Ids({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), DSOUND_EAX2, 0xFFFF,
         DRIVERCAP_EAX2},
        {"eax3", Eax3All(), DSOUND_EAX3, 0x3FFFFFF, DRIVERCAP_EAX3},
        {"eax4", Eax4All(), DSOUND_EAX4, 0, DRIVERCAP_EAX4},
        {"eax4 without its source", eax4NoSource, DSOUND_EAX3, 0x3FFFFFF, DRIVERCAP_EAX3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine.support = c.support;
        make();
        unsigned caps = 0;
        ASSERT_EQ(d().getDriverCapsFull(&output->state, 0, &caps, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr),
                  RESULT_OK);
        EXPECT_EQ(caps & (DRIVERCAP_EAX2 | DRIVERCAP_EAX3 | DRIVERCAP_EAX4), c.cap);
        EXPECT_EQ(PlatDsFakeLiveBuffers(), 0) << "every probe is torn down after the caps";
        ASSERT_EQ(init(), RESULT_OK);
        EXPECT_EQ(o().eaxLevel, c.level);
        EXPECT_EQ(o().eaxSupportBits, c.bits);
        EXPECT_EQ(o().eaxPropertySet != nullptr, c.level != DSOUND_EAX_NONE);
        // Only 3D voices carry the EAX generation; 2D voices stay without one on the same device.
        EXPECT_EQ(o().voices3D[0].reverbVariant, c.level);
        EXPECT_EQ(o().voices2D[0].reverbVariant, DSOUND_EAX_NONE);
        drop();
        EXPECT_EQ(PlatDsFakeLiveBuffers(), 0);
    }
}

// The room level goes to -10000, silence, once when EAX is found and once more on the way out, so
// no earlier reverb is heard and none is left on the device. The id of the room property differs
// between the generations: 2 for EAX 2, 5 for EAX 3.
TEST_F(SmxOutputDSoundEax, TheRoomIsSilencedByTheProbeAndAgainByTheTeardown) {
    const std::vector<uint8_t> off = Block().i(-10000).bytes;
    struct Case {
        const char* name;
        std::vector<PlatDsFakeSupport> support;
        PlatGuid set;
        uint32_t id;
    } cases[] = {
        {"eax2", Eax2Ids({0, 1, 11, 12, 13, 2}), EAX2_LISTENER, 2},
        {"eax3", Eax3All(), EAX3_LISTENER, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.support);
        int sets = 0;
        EXPECT_EQ(LastSet(c.set, c.id, &sets), off);
        EXPECT_EQ(sets, 1);
        drop();
        EXPECT_EQ(LastSet(c.set, c.id, &sets), off);
        EXPECT_EQ(sets, 2);
    }
    // EAX 2 without the room id leaves the room alone.
    start(Eax2Ids({0, 1}));
    drop();
    int sets = 0;
    LastSet(EAX2_LISTENER, 2, &sets);
    EXPECT_EQ(sets, 0);
}

// With EAX 4 the probe silences the room of slot 0, and the teardown sends a zero word to property
// 1 of slots 1 and 2, which were open to the reverb effect.
TEST_F(SmxOutputDSoundEax, Eax4TeardownEmptiesFxSlots1And2) {
    start(Eax4All());
    int sets = 0;
    EXPECT_EQ(LastSet(EAX4_FXSLOT0, 5, &sets), Block().i(-10000).bytes);
    drop();
    EXPECT_EQ(LastSet(EAX4_FXSLOT1, 1), Block().i(0).bytes);
    EXPECT_EQ(LastSet(EAX4_FXSLOT2, 1), Block().i(0).bytes);
    EXPECT_EQ(PlatDsFakeLiveBuffers(), 0);
}

TEST_F(SmxOutputDSoundEax, Eax2ListenerBlock) {
    start(Eax2Ids({0, 1}));
    ReverbProperties p = DistinctReverb();
    // An environment of -1 stands for none and cannot be sent as it is; the block carries 0 in its
    // place, the tenth word.
    p.environment = -1;
    ASSERT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
    // The EAX 2 order differs from the order of ReverbProperties: the rolloff factor comes third,
    // and fields such as the pans, the low-frequency values and the echo have no place. The flags
    // 0x33F are cut to 0x3F. 14 words make 56 bytes.
    const std::vector<uint8_t> expected = Block()
                                              .i(-1000)
                                              .i(-200)
                                              .f(0.05f)
                                              .f(1.5f)
                                              .f(0.5f)
                                              .i(-400)
                                              .f(0.02f)
                                              .i(100)
                                              .f(0.04f)
                                              .i(0)
                                              .f(2.5f)
                                              .f(0.75f)
                                              .f(-5.5f)
                                              .i(0x3F)
                                              .bytes;
    EXPECT_EQ(expected.size(), EAX2_LISTENER_BYTES);
    EXPECT_EQ(LastSet(EAX2_LISTENER, 1), expected);
    EXPECT_EQ(d().setReverb(&output->state, nullptr), RESULT_BAD_ARGUMENT);
    PlatDsFakeFail("PropertySet", PLAT_E_FAIL);
    EXPECT_EQ(d().setReverb(&output->state, &p), RESULT_BAD_ARGUMENT);
}

// Id 0 is enough to be recognised as EAX 2, but the listener block goes out whole through id 1.
// Without that property the reverb is refused, although the level is set.
TEST_F(SmxOutputDSoundEax, Eax2WithoutTheAllPropertyRefusesTheReverb) {
    start(Eax2Ids({0}));
    ASSERT_EQ(o().eaxLevel, DSOUND_EAX2);
    const ReverbProperties p = DistinctReverb();
    EXPECT_EQ(d().setReverb(&output->state, &p), RESULT_NO_PLUGIN_CALLBACK);
}

// On a device without EAX setReverb() succeeds and sends nothing, so the caller does not have to
// ask for the level first.
TEST_F(SmxOutputDSoundEax, WithoutEaxTheReverbIsNotTheDevicesConcern) {
    start({});
    const ReverbProperties p = DistinctReverb();
    EXPECT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
    EXPECT_TRUE(PlatDsFakePropertiesSet().empty());
}

TEST_F(SmxOutputDSoundEax, Eax3And4ListenerBlockAndTheFxSlotOfEachInstance) {
    // EAX 3 and EAX 4 share this block of 28 words, 112 bytes, which follows the order of the
    // reverb fields after the instance number. The instance itself is not sent; with EAX 4 it
    // selects the slot.
    const std::vector<uint8_t> expected = Block()
                                              .i(12)
                                              .f(2.5f)
                                              .f(0.75f)
                                              .i(-1000)
                                              .i(-200)
                                              .i(-30)
                                              .f(1.5f)
                                              .f(0.5f)
                                              .f(0.25f)
                                              .i(-400)
                                              .f(0.02f)
                                              .f(0.1f)
                                              .f(0.2f)
                                              .f(0.3f)
                                              .i(100)
                                              .f(0.04f)
                                              .f(0.4f)
                                              .f(0.5f)
                                              .f(0.6f)
                                              .f(0.125f)
                                              .f(0.7f)
                                              .f(0.8f)
                                              .f(0.9f)
                                              .f(-5.5f)
                                              .f(5000.0f)
                                              .f(250.0f)
                                              .f(0.05f)
                                              .i(0x3F)
                                              .bytes;
    ASSERT_EQ(expected.size(), EAX3_LISTENER_BYTES);
    ReverbProperties p = DistinctReverb();
    start(Eax3All());
    ASSERT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
    EXPECT_EQ(LastSet(EAX3_LISTENER, 1), expected);
    drop();

    start(Eax4All());
    struct Case {
        int instance;
        PlatGuid slot;
    } cases[] = {{0, EAX4_FXSLOT0}, {3, EAX4_FXSLOT0}, {1, EAX4_FXSLOT1}, {2, EAX4_FXSLOT2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        p.instance = c.instance;
        ASSERT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
        // The block has to be the last property sent. For slots 1 and 2 the effect set-up comes
        // first, since the parameters are meant for an effect that is already loaded.
        EXPECT_EQ(PlatDsFakePropertiesSet().back().data, expected);
        EXPECT_TRUE(PlatGuidEqual(PlatDsFakePropertiesSet().back().set, c.slot));
    }
    // Slots 1 and 2 got the reverb effect once: the effect's GUID and the words 0, 1, 1.
    std::vector<uint8_t> setup(reinterpret_cast<const uint8_t*>(&EAX4_REVERB_EFFECT),
                               reinterpret_cast<const uint8_t*>(&EAX4_REVERB_EFFECT) + 16);
    const std::vector<uint8_t> words = Block().i(0).i(1).i(1).bytes;
    setup.insert(setup.end(), words.begin(), words.end());
    // Instance 1 is set a second time: the parameters go out again, but the count of set-ups below
    // has to stay at one.
    p.instance = 1;
    ASSERT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
    int sets = 0;
    EXPECT_EQ(LastSet(EAX4_FXSLOT1, 0x10001, &sets), setup);
    EXPECT_EQ(sets, 1);
}

// When loading the reverb effect into a slot fails, the slot is asked what it holds. If that is
// already the reverb effect, the parameters can be sent; otherwise the call reports a bad slot.
TEST_F(SmxOutputDSoundEax, AnFxSlotThatRefusesTheSetupMustAlreadyHoldTheReverb) {
    start(Eax4All());
    ReverbProperties p = DistinctReverb();
    p.instance = 1;
    // Hits the first property sent, which is the set-up of the slot and not the reverb block after
    // it.
    PlatDsFakeFail("PropertySet", PLAT_E_FAIL);
    EXPECT_EQ(d().setReverb(&output->state, &p), RESULT_BAD_REVERB_SLOT);
    // Slot 2 refuses the setup but already holds the reverb effect.
    ASSERT_EQ(o().eaxPropertySet->Set(EAX4_FXSLOT2, 0x10002, &EAX4_REVERB_EFFECT, 16), PLAT_DS_OK);
    p.instance = 2;
    PlatDsFakeFail("PropertySet", PLAT_E_FAIL);
    EXPECT_EQ(d().setReverb(&output->state, &p), RESULT_OK);
    EXPECT_TRUE(PlatGuidEqual(PlatDsFakePropertiesSet().back().set, EAX4_FXSLOT2));
}

// Works with one voice and one sample held in v and s, outside the sample list of the base
// fixture. A test that drops the output midway has to release both and null them, so that TearDown
// does not do it again.
class SmxOutputDSoundEaxVoices : public SmxOutputDSoundEax {
protected:
    void TearDown() override {
        if (v) {
            v->stopVoice(false, true);
            v->sound = nullptr;
        }
        if (s) s->release(true);
        SmxOutputDSoundEax::TearDown();
    }
    // Makes the sample directly instead of through sample(), so that only this class owns it, then
    // binds 3D voice 0 to it in the order allocForSound() needs.
    ChannelDSound* voice3D() {
        WaveFormat wave = {};
        wave.format = SAMPLEFORMAT_INT16;
        wave.channels = 1;
        wave.frequency = 22050;
        wave.lengthPcm = 1000;
        EXPECT_EQ(dsoundCreateSample(output, MODE_3D_SOUND, &wave, &s), RESULT_OK);
        s->system = &system;
        s->mode = MODE_3D_SOUND;
        v = &o().voices3D[0];
        v->sound = s;
        v->mode = s->mode;
        v->parent = &parent;
        v->voiceFlags = VOICE_ALLOCATED;
        EXPECT_EQ(v->allocForSound(), RESULT_OK);
        return v;
    }
    // Values in the order of the struct's fields, different from one field to the next so a
    // misplaced word shows up; the caller chooses the flags.
    static ChannelReverbProperties Distinct(unsigned flags) {
        return {-100, -200, -300, -400, -500, 0.1f, -600, 0.2f, 0.3f,
                0.4f, -700, 0.5f, -800, 0.6f, 0.7f, 0.8f, 0.9f, flags};
    }
    SampleDSound* s = nullptr;
    ChannelDSound* v = nullptr;
    VoiceParent parent;
};

TEST_F(SmxOutputDSoundEaxVoices, Eax2And3VoiceBlocks) {
    const ChannelReverbProperties mix = Distinct(0x7);
    std::vector<PlatDsFakeSupport> eax2 = Eax2Ids({0, 1});
    eax2.push_back({EAX2_BUFFER, 1, 3});
    start(eax2);
    ASSERT_EQ(voice3D()->setReverbMix(&mix), RESULT_OK);
    // EAX 2 takes 13 of the 18 fields, 52 bytes, in an order of its own: 0.8, the sixteenth field,
    // is the fifth word. The five values 0.4, -700, 0.5, 0.6 and 0.7 are not sent.
    const std::vector<uint8_t> expected2 = Block()
                                               .i(-100)
                                               .i(-200)
                                               .i(-300)
                                               .i(-400)
                                               .f(0.8f)
                                               .i(-500)
                                               .f(0.1f)
                                               .i(-600)
                                               .f(0.2f)
                                               .f(0.3f)
                                               .i(-800)
                                               .f(0.9f)
                                               .i(0x7)
                                               .bytes;
    ASSERT_EQ(expected2.size(), EAX2_VOICE_BYTES);
    EXPECT_EQ(LastSet(EAX2_BUFFER, 1), expected2);
    ChannelReverbProperties back = {};
    ASSERT_EQ(v->getReverbMix(&back), RESULT_OK);
    EXPECT_EQ(back.direct, -100);
    EXPECT_EQ(back.outsideVolumeHF, -800);
    // Exclusion and the Doppler factor were not part of the EAX 2 block, so reading the mix back
    // gives zero for them and not the -700 and 0.6 that were passed in.
    EXPECT_EQ(back.exclusion, 0);
    EXPECT_EQ(back.dopplerFactor, 0.0f);
    EXPECT_EQ(back.flags, 0x7u);
    // The voice and sample belong to the output about to be dropped, so they go first. The null
    // pointers let voice3D() and TearDown start over for the EAX 3 half.
    v->stopVoice(false, true);
    v = nullptr;
    s->release(true);
    s = nullptr;
    drop();

    std::vector<PlatDsFakeSupport> eax3 = Eax3All();
    eax3.push_back({EAX3_BUFFER, 1, 3});
    start(eax3);
    ASSERT_EQ(voice3D()->setReverbMix(&mix), RESULT_OK);
    // The EAX 3 block is the whole struct in its own order: 18 words, 72 bytes.
    const std::vector<uint8_t> expected3 = Block()
                                               .i(-100)
                                               .i(-200)
                                               .i(-300)
                                               .i(-400)
                                               .i(-500)
                                               .f(0.1f)
                                               .i(-600)
                                               .f(0.2f)
                                               .f(0.3f)
                                               .f(0.4f)
                                               .i(-700)
                                               .f(0.5f)
                                               .i(-800)
                                               .f(0.6f)
                                               .f(0.7f)
                                               .f(0.8f)
                                               .f(0.9f)
                                               .i(0x7)
                                               .bytes;
    ASSERT_EQ(expected3.size(), EAX3_VOICE_BYTES);
    EXPECT_EQ(LastSet(EAX3_BUFFER, 1), expected3);
}

// The flag bits 0x08, 0x10 and 0x20 select slots 0, 1 and 2. They are turned into a pair of slot
// GUIDs sent separately, and only the low three bits go to the device with the rest of the mix.
TEST_F(SmxOutputDSoundEaxVoices, Eax4FxSlotSelection) {
    start(Eax4All());
    ChannelDSound* voice = voice3D();
    // 0x38 asks for three slots at once, but a voice can feed two, so the call is refused.
    ChannelReverbProperties mix = Distinct(0x38);
    EXPECT_EQ(voice->setReverbMix(&mix), RESULT_NO_PLUGIN_CALLBACK);
    struct Case {
        unsigned flags;
        PlatGuid first, second;
        unsigned reported;
    } cases[] = {
        {0x0, EAX4_FXSLOT0, {}, 0x08},
        {0x28, EAX4_FXSLOT0, EAX4_FXSLOT2, 0x28},
        {0x10 | 0x3, EAX4_FXSLOT1, {}, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        mix = Distinct(c.flags);
        ASSERT_EQ(voice->setReverbMix(&mix), RESULT_OK);
        // The pair is 32 bytes long in each case; with a single slot the second GUID is left
        // zero-filled.
        std::vector<uint8_t> slots(reinterpret_cast<const uint8_t*>(&c.first),
                                   reinterpret_cast<const uint8_t*>(&c.first) + 16);
        slots.insert(slots.end(), reinterpret_cast<const uint8_t*>(&c.second),
                     reinterpret_cast<const uint8_t*>(&c.second) + 16);
        EXPECT_EQ(LastSet(EAX4_SOURCE, 27), slots);
        const std::vector<uint8_t> all = LastSet(EAX4_SOURCE, 1);
        ASSERT_EQ(all.size(), EAX3_VOICE_BYTES);
        uint32_t sentFlags = 0;
        // The flags are the last of 18 words, at byte 17 x 4 = 68.
        memcpy(&sentFlags, all.data() + 68, 4);
        EXPECT_EQ(sentFlags, c.flags & 0x7u) << "the slot bits are not the device's";
        ChannelReverbProperties back = {};
        ASSERT_EQ(voice->getReverbMix(&back), RESULT_OK);
        EXPECT_EQ(back.flags, (c.flags & 0x7u) | c.reported);
    }
}

// With EAX, occlusion is carried by the reverb mix instead of the plain volume. It overwrites the
// direct, high-frequency direct and room levels and has to leave the other fields as
// setReverbMix() put them.
TEST_F(SmxOutputDSoundEaxVoices, OcclusionGoesToTheReverbMixWithEax) {
    std::vector<PlatDsFakeSupport> eax3 = Eax3All();
    eax3.push_back({EAX3_BUFFER, 1, 3});
    start(eax3);
    ChannelDSound* voice = voice3D();
    ChannelReverbProperties mix = Distinct(0x7);
    ASSERT_EQ(voice->setReverbMix(&mix), RESULT_OK);
    ASSERT_EQ(voice->set3DOcclusion(0.5f, 0.9f), RESULT_OK);
    ChannelReverbProperties back = {};
    ASSERT_EQ(voice->getReverbMix(&back), RESULT_OK);
    const int direct = int(2000.0f * std::log10(0.5f)); // -602
    // 1.0f - 0.9f lies slightly above 0.1, and the cast cuts towards zero, so this can come to
    // -1999 instead of -2000. Repeating the calculation avoids depending on a rounded constant.
    const int room = int(2000.0f * std::log10(1.0f - 0.9f));
    // The broadband level takes a quarter of the loss. The shift rounds down, so -602 >> 2 is
    // -151, where a division by 4 would give -150.
    EXPECT_EQ(back.direct, direct >> 2);
    EXPECT_EQ(back.directHF, direct);
    EXPECT_EQ(back.room, room);
    EXPECT_EQ(back.roomHF, -400) << "the rest of the mix stays";
}
