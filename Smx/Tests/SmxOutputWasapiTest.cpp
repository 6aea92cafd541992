// The core audio output on the scripted machine: device lists and names, capabilities, the stream it opens
// and the rate and speaker mode it settles on, playback through the timer feed, an emptied device buffer,
// device failures, and recording.
#include "Smx/src/SmxOutputTimer.h"
#include "Smx/src/SmxOutputWasapi.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSound.h"
#include "SmxDspTestUnits.h"

#include "Platform/Audio/PlatAudioTimerLocal.h"
#include "Platform/Audio/PlatWasapiFake.h"

#include <cstring>

using namespace SmxTest;

namespace {

// Device names are expected as the description followed by the friendly name in brackets, so "Card
// One" on a render endpoint is listed as "Speakers (Card One)".
PlatWasapiFakeEndpoint Endpoint(const char* guid, const char* name, int flow, PlatWaveFormat mix) {
    PlatWasapiFakeEndpoint e;
    e.guid = guid;
    e.friendlyName = name;
    e.description = flow == PLAT_FLOW_RENDER ? "Speakers" : "Microphone";
    e.flow = flow;
    e.mixFormat = mix;
    return e;
}

// A frame of this format is 2 channels of 4 bytes, the factor 8 in the byte counts of the playback
// tests; a frame of the 16-bit stereo format is 4 bytes.
constexpr PlatWaveFormat STEREO_48K_FLOAT = {2, 48000, 32, 32, 3, true};
constexpr PlatWaveFormat SIX_48K_FLOAT = {6, 48000, 32, 32, 0x3F, true};
constexpr PlatWaveFormat STEREO_48K_16 = {2, 48000, 16, 16, 3, false};

} // namespace

class SmxOutputWasapi : public GraphFixture {
protected:
    // The machine is only described here, not installed, so a test can still change its endpoints
    // or answers before it calls make.
    void SetUp() override {
        GraphFixture::SetUp();
        system.dspHead = root;
        system.outputFormat = SAMPLEFORMAT_FLOAT32;
        system.outputRate = 48000;
        system.dspBufferCount = 4;
        // The source mixes to a constant 1.0, which lets the playback tests tell mixed frames from
        // the 0.0 of silence.
        ASSERT_EQ(root->addInputNow(source(1), true, nullptr, nullptr, false), RESULT_OK);
        machine.endpoints = {
            Endpoint("A1B2C3D4-0102-0304-0506-0708090A0B0C", "Card One", PLAT_FLOW_RENDER, STEREO_48K_FLOAT),
            Endpoint("00000000-0000-0000-0000-000000000002", "Card Two", PLAT_FLOW_RENDER, SIX_48K_FLOAT),
            Endpoint("00000000-0000-0000-0000-000000000003", "Mic", PLAT_FLOW_CAPTURE, STEREO_48K_16)};
        // Both defaults are indexes into endpoints, with -1 for no default. Driver numbers passed
        // to the output are different: they count within one direction, so the microphone at index
        // 2 is record driver 0.
        machine.defaultRender = 0;
        machine.defaultCapture = 2;
        // With manual timers the feed and the recording advance only when a test calls
        // PlatAudioTimerStepAll, which keeps each tick's effect exact.
        PlatAudioTimerSetManual(true);
    }
    void TearDown() override {
        // Tests that release their outputs themselves set the pointer to null, which keeps this
        // from releasing one a second time.
        if (output) {
            d().stop(&output->state);
            d().close(&output->state);
            output->release();
        }
        PlatAudioTimerSetManual(false);
        PlatWasapiFakeUninstall();
        // Checked after the output is gone: each COM initialisation must have been undone by then,
        // also on the paths where a test made a call fail.
        EXPECT_EQ(PlatWasapiFakeComDepth(), 0);
        GraphFixture::TearDown();
    }
    // Installs the machine and makes the output.
    void make() {
        // The machine goes in before the output is created. A test that changes the machine
        // afterwards calls make again, with a new output.
        PlatWasapiFakeInstall(machine);
        factory.setSystem(&system);
        ASSERT_EQ(factory.createOutput(outputWasapiDescriptor(), &output), RESULT_OK);
    }
    const OutputDescriptor& d() { return output->descriptor; }
    // initEx as the system calls it; the rate, format and speaker mode come back through the arguments.
    Result init(int* rate, int* mode, unsigned flags = 0, int driver = 0) {
        // initEx gets the address of a copy, so a format it writes back is dropped; only the rate
        // and the mode reach the caller.
        int format = system.outputFormat;
        return d().initEx(&output->state, driver, flags, rate, system.outputChannels, &format, mode,
                          system.dspBufferLength, system.dspBufferCount, 0, 0, nullptr);
    }
    Result initDefault() {
        int rate = 48000, mode = SPEAKERS_2;
        return init(&rate, &mode);
    }

    PlatWasapiFakeMachine machine;
    PluginFactory factory;
    Output* output = nullptr;
};

TEST_F(SmxOutputWasapi, Description) {
    const OutputDescriptor* w = outputWasapiDescriptor();
    EXPECT_STREQ(w->name, "SMX WASAPI Output");
    EXPECT_EQ(w->version, 0x00010100u);
    EXPECT_EQ(w->polled, 0);
    EXPECT_EQ(w->outputType, OUTPUT_WASAPI);
}

TEST_F(SmxOutputWasapi, DeviceListsHoldTheDefaultOnceAndItsNames) {
    // The walk now meets three render entries, Card One twice and Card Two once, and the count
    // must still be 2.
    machine.endpoints.push_back(machine.endpoints[0]); // the default device is also listed by the walk
    make();
    int count = 0;
    ASSERT_EQ(d().getDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 2);
    char name[64];
    Guid guid = {};
    ASSERT_EQ(d().getDriverInfo(&output->state, 0, name, sizeof(name), &guid), RESULT_OK);
    EXPECT_STREQ(name, "Speakers (Card One)");
    // The first three groups of the text become numbers, while the last two fill data4 byte by
    // byte in reading order, from 05 to 0C.
    EXPECT_EQ(guid.data1, 0xA1B2C3D4u);
    EXPECT_EQ(guid.data2, 0x0102);
    EXPECT_EQ(guid.data3, 0x0304);
    EXPECT_EQ(guid.data4[0], 0x05);
    EXPECT_EQ(guid.data4[7], 0x0C);
    // Nine bytes hold the eight letters of "Speakers" and the terminator, so the cut name is still
    // a terminated string.
    ASSERT_EQ(d().getDriverInfo(&output->state, 1, name, 9, nullptr), RESULT_OK);
    EXPECT_STREQ(name, "Speakers"); // cut to the length given
    EXPECT_EQ(d().getDriverInfo(&output->state, 2, name, sizeof(name), nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(d().getRecordDriverCount(&output->state, &count), RESULT_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(d().getRecordDriverInfo(&output->state, 0, name, sizeof(name), nullptr), RESULT_OK);
    EXPECT_STREQ(name, "Microphone (Mic)");
    EXPECT_EQ(d().getDriverCount(&output->state, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxOutputWasapi, EnumerationFailures) {
    struct Case {
        bool com;
        const char* call;
        PlatHResult hr;
        Result result;
    };
    // A machine without a default device answers PLAT_E_NOTFOUND, which is no error: the devices
    // found by the walk still count. A different failure of the same call makes the whole
    // enumeration fail.
    for (Case c : {Case{false, "", 0, RESULT_COM_UNAVAILABLE},
                   Case{true, "EnumAudioEndpoints", PLAT_E_FAIL, RESULT_DEVICE_UNAVAILABLE},
                   Case{true, "GetDefaultAudioEndpoint", PLAT_E_FAIL, RESULT_DEVICE_UNAVAILABLE},
                   Case{true, "GetDefaultAudioEndpoint", PLAT_E_NOTFOUND, RESULT_OK}}) {
        SCOPED_TRACE(c.call);
        machine.com = c.com;
        make();
        if (*c.call) PlatWasapiFakeFail(c.call, c.hr);
        // Starting from -1 shows that a failed call writes 0 to the count instead of leaving it
        // untouched.
        int count = -1;
        EXPECT_EQ(d().getDriverCount(&output->state, &count), c.result);
        if (c.result != RESULT_OK) EXPECT_EQ(count, 0);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
    machine.com = true;
    machine.defaultRender = -1;
    // With no endpoints left there is nothing for driver 0 to name, and init reports a missing
    // device rather than a bad argument.
    machine.endpoints.resize(0);
    make();
    int rate = 48000, mode = SPEAKERS_2;
    EXPECT_EQ(init(&rate, &mode), RESULT_DEVICE_UNAVAILABLE); // no render device
}

TEST(SmxOutputWasapiGuid, FromIdText) {
    Guid guid = {};
    EXPECT_TRUE(wasapiGuidFromId("{0.0.0.00000000}.{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", &guid));
    EXPECT_EQ(guid.data1, 0x0f1e2d3cu);
    EXPECT_EQ(guid.data2, 0x4b5a);
    EXPECT_EQ(guid.data3, 0x6978);
    // The fourth group, 8796, supplies the first two bytes and the last group the other six, in
    // the order of the text with no byte swapping.
    const uint8_t data4[8] = {0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    EXPECT_EQ(memcmp(guid.data4, data4, 8), 0);
    // The id must have its full count of digits, and a letter that is no hex digit is refused even
    // in the very last place.
    for (const char* bad : {"{0.0.0.00000000}.{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f", // one short
                            "{0.0.0.00000000}.{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fz}", ""})
        EXPECT_FALSE(wasapiGuidFromId(bad, &guid)) << bad;
}

TEST_F(SmxOutputWasapi, CapsFollowTheMixFormat) {
    make();
    struct Case {
        int driver;
        unsigned caps;
        int mode;
    };
    // The two masks differ only in bit 0x04, which the six-channel device has and the stereo one
    // lacks. Lowest and highest rate are both the mix rate, as neither device offers a range.
    for (Case c : {Case{0, 0xF8, SPEAKERS_2}, Case{1, 0xFC, SPEAKERS_6}}) {
        unsigned caps = 0;
        int minRate = 0, maxRate = 0, mode = -1;
        ASSERT_EQ(d().getDriverCapsEx(&output->state, c.driver, &caps, &minRate, &maxRate, &mode), RESULT_OK);
        EXPECT_EQ(caps, c.caps);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(minRate, 48000);
        EXPECT_EQ(maxRate, 48000);
    }
    PlatWasapiFakeFail("Activate", PLAT_E_FAIL);
    unsigned caps = 0;
    EXPECT_EQ(d().getDriverCapsEx(&output->state, 0, &caps, nullptr, nullptr, nullptr), RESULT_DEVICE_UNAVAILABLE);
}

TEST_F(SmxOutputWasapi, ASharedOutputTakesTheMixRate) {
    make();
    // The rate asked for differs from the device's on purpose, so the 48000 that comes back can
    // only be the mix rate.
    int rate = 44100, mode = SPEAKERS_2;
    ASSERT_EQ(init(&rate, &mode), RESULT_OK);
    EXPECT_EQ(rate, 48000);
    const PlatWasapiFakeInit last = PlatWasapiFakeLastInit();
    EXPECT_EQ(last.shareMode, PLAT_SHARE_SHARED);
    EXPECT_EQ(last.format.rate, 48000u);
    EXPECT_EQ(last.format.channels, 2);
    EXPECT_EQ(last.format.bits, 32);
    EXPECT_TRUE(last.format.isFloat);
    // The buffer holds all four blocks of 16 frames. In units of 100 ns, 64 frames at 48000 Hz are
    // 640000000 / 48000 = 13333, about 1.33 ms.
    EXPECT_EQ(last.duration, 16 * 4 * 10000000 / 48000);
    // A shared stream cannot choose its period, so WASAPI wants 0 here; only the exclusive stream
    // passes one.
    EXPECT_EQ(last.periodicity, 0);
}

TEST_F(SmxOutputWasapi, ExclusiveModeUsesTheMinimumPeriod) {
    make();
    int rate = 44100, mode = SPEAKERS_2;
    ASSERT_EQ(init(&rate, &mode, INIT_WASAPI_EXCLUSIVE), RESULT_OK);
    EXPECT_EQ(rate, 44100); // exclusive streams open at the rate asked for
    EXPECT_EQ(PlatWasapiFakeLastInit().shareMode, PLAT_SHARE_EXCLUSIVE);
    // In units of 100 ns this is 3 ms, where a shared stream passes 0.
    EXPECT_EQ(PlatWasapiFakeLastInit().periodicity, 30000);
}

// The speaker mode follows the device's channels unless the caller has none placed; an unplaced output
// keeps its own channel count, which a shared device of another count refuses.
TEST_F(SmxOutputWasapi, SpeakerModeAndChannels) {
    // The modes going in disagree with the device in the first two cases, 2 on six channels and 6
    // on two, and the device wins both times. In the unplaced cases outputChannels decides
    // instead: 6 fits the six-channel device, 2 does not.
    struct Case {
        int driver, outputChannels, modeIn;
        Result result;
        int modeOut, streamChannels;
    };
    for (Case c : {Case{1, 2, SPEAKERS_2, RESULT_OK, SPEAKERS_6, 6}, Case{0, 2, SPEAKERS_6, RESULT_OK, SPEAKERS_2, 2},
                   Case{1, 6, SPEAKERS_UNPLACED, RESULT_OK, SPEAKERS_UNPLACED, 6},
                   Case{1, 2, SPEAKERS_UNPLACED, RESULT_FORMAT_REFUSED, SPEAKERS_UNPLACED, -1}}) {
        SCOPED_TRACE(testing::Message() << c.driver << " " << c.outputChannels << " " << c.modeIn);
        make();
        system.outputChannels = c.outputChannels;
        int rate = 48000, mode = c.modeIn;
        EXPECT_EQ(init(&rate, &mode, 0, c.driver), c.result);
        EXPECT_EQ(mode, c.modeOut);
        // The refused case carries -1, as it has no opened stream whose channels could be
        // compared.
        if (c.streamChannels > 0) EXPECT_EQ(PlatWasapiFakeLastInit().format.channels, c.streamChannels);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
}

TEST_F(SmxOutputWasapi, InitFailures) {
    struct Case {
        PlatHResult answer;
        const char* call;
        Result result;
    };
    // The first case has the device turn the format down, which gets a result of its own; the
    // others fail one call each on the way to a working stream and share one result.
    for (Case c : {Case{PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT, "", RESULT_FORMAT_REFUSED},
                   Case{PLAT_S_OK, "Initialize", RESULT_DEVICE_UNAVAILABLE},
                   Case{PLAT_S_OK, "Activate", RESULT_DEVICE_UNAVAILABLE},
                   Case{PLAT_S_OK, "GetRenderClient", RESULT_DEVICE_UNAVAILABLE}}) {
        SCOPED_TRACE(c.call);
        // Set in every case, so PLAT_S_OK also takes back the refusal left by the first one.
        machine.endpoints[0].formatAnswer = c.answer;
        make();
        if (*c.call) PlatWasapiFakeFail(c.call, PLAT_E_FAIL);
        EXPECT_EQ(initDefault(), c.result);
        // A failed init must leave the output as if it had never been initialised, and close must
        // still accept it.
        EXPECT_EQ(d().start(&output->state), RESULT_NOT_STARTED);
        d().close(&output->state);
        output->release();
        output = nullptr;
    }
}

// The device buffer starts full of silence; as the device plays, each tick refills the blocks it consumed.
TEST_F(SmxOutputWasapi, PlaysTheMixThroughTheFeed) {
    make();
    ASSERT_EQ(initDefault(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    // Of the 64 silent frames 20 are gone, leaving 44. The position is past frame 16, so block 0
    // is due; its 16 frames bring the buffer to 60, which is why the next play of 64 gets only 60.
    EXPECT_EQ(PlatWasapiFakePlay(20), 20u); // silence; the device is in block 1
    PlatAudioTimerStepAll();                // block 0 is mixed behind it
    EXPECT_EQ(PlatWasapiFakePlay(64), 60u); // the silence left, then block 0
    const std::vector<uint8_t>& played = PlatWasapiFakePlayed();
    ASSERT_EQ(played.size(), 80u * 8);
    float first = 0, last = 0;
    // Frames 0 to 63 are the initial silence, so frame 63 is the last silent one and frame 64 the
    // first of the mix. Each read takes the left sample.
    memcpy(&first, played.data() + 63 * 8, 4);
    memcpy(&last, played.data() + 64 * 8, 4);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(last, 1.0f);
    void* handle = nullptr;
    EXPECT_EQ(d().getHandle(&output->state, &handle), RESULT_OK);
    EXPECT_NE(handle, nullptr);
}

// Once the device has played everything, the next blocks are mixed right after the play position; without
// that the feed would wait for a position that no longer moves.
TEST_F(SmxOutputWasapi, AnEmptiedBufferRestartsAfterThePlayPosition) {
    make();
    ASSERT_EQ(initDefault(), RESULT_OK);
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    // The device had 64 frames and was asked for 101. After 64 frames the position has wrapped to
    // 0 in the ring, the very block the feed would mix next, so a plain tick would find nothing
    // due.
    EXPECT_EQ(PlatWasapiFakePlay(64 + 37), 64u); // ran dry in block 0 of the ring
    // The odd start value shows that the position 0 below was really written.
    unsigned position = 99;
    ASSERT_EQ(d().getPlayPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 0u);
    PlatAudioTimerStepAll(); // blocks 1, 2 and 3 follow
    // Three blocks of 16 frames were mixed, since the feed stops short of block 0, where the
    // position stands.
    EXPECT_EQ(PlatWasapiFakePlay(100), 48u);
    const std::vector<uint8_t>& played = PlatWasapiFakePlayed();
    float value = 0;
    // The last four bytes are the right sample of the last frame played, so the mix reaches the
    // very end of the third block.
    memcpy(&value, played.data() + played.size() - 4, 4);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(SmxOutputWasapi, DeviceCallFailuresEndTheTick) {
    make();
    ASSERT_EQ(initDefault(), RESULT_OK);
    unsigned position = 0;
    // The play position is worked out from all three answers, so a failure of any one of them must
    // fail the whole query.
    for (const char* call : {"GetPosition", "GetCurrentPadding", "GetFrequency"}) {
        PlatWasapiFakeFail(call, PLAT_E_FAIL);
        EXPECT_EQ(d().getPlayPosition(&output->state, &position), RESULT_DEVICE_CALL_FAILED) << call;
    }
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    ASSERT_EQ(d().start(&output->state), RESULT_OK);
    // Playing 32 of the 64 frames leaves room for 32. A lock of 16 frames therefore gets as far as
    // GetBuffer and its failure, while one of 40 is turned away for lack of room.
    PlatWasapiFakePlay(32);
    PlatWasapiFakeFail("GetBuffer", PLAT_E_FAIL);
    EXPECT_EQ(d().lockBuffer(&output->state, 0, 16 * 8, &p1, &p2, &l1, &l2), RESULT_DEVICE_CALL_FAILED);
    // No room for a block: no region, and no error.
    EXPECT_EQ(d().lockBuffer(&output->state, 0, 40 * 8, &p1, &p2, &l1, &l2), RESULT_OK);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(l1, 0u);
    ASSERT_EQ(d().stop(&output->state), RESULT_OK);
    // When the device refuses to start, the timer must not be left running, or its ticks would go
    // on feeding a stopped stream.
    PlatWasapiFakeFail("Start", PLAT_E_FAIL);
    EXPECT_EQ(d().start(&output->state), RESULT_DEVICE_CALL_FAILED);
    EXPECT_EQ(PlatAudioTimerStepAll(), 0); // the feed stopped again
}

class SmxOutputWasapiRecord : public SmxOutputWasapi {
protected:
    void SetUp() override {
        // The base sets up the machine first; the sound then describes the recording wanted. Its
        // 1000 frames are far more than the tests capture, so the ring does not wrap.
        SmxOutputWasapi::SetUp();
        sound.format = SAMPLEFORMAT_INT16;
        sound.channels = 1;
        sound.defaultFrequency = 48000;
        sound.lengthPcm = 1000;
    }
    SoundI sound;
};

// A mono recording from a device that only records stereo keeps the left channel of every frame.
TEST_F(SmxOutputWasapiRecord, MonoFromAStereoDeviceKeepsTheLeftChannel) {
    make();
    ASSERT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_OK);
    EXPECT_EQ(PlatWasapiFakeLastInit().format.channels, 2);
    // Set by hand because the test calls the descriptor directly; while it is clear, ticks take
    // nothing from the device.
    output->recording = true;
    std::vector<int16_t> frames;
    // Left samples are 100 to 1000 and right ones -1 to -10, so a right sample or a blend of both
    // would show at once.
    for (int16_t i = 1; i <= 10; ++i) frames.insert(frames.end(), {int16_t(100 * i), int16_t(-i)});
    std::vector<uint8_t> bytes((uint8_t*)frames.data(), (uint8_t*)(frames.data() + frames.size()));
    // A captured frame is 4 bytes, so the packets hold 6 and 4 frames. A single tick has to empty
    // both for the position to reach 10.
    PlatWasapiFakeCapturePacket(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6 * 4));
    PlatWasapiFakeCapturePacket(std::vector<uint8_t>(bytes.begin() + 6 * 4, bytes.end()));
    EXPECT_EQ(PlatAudioTimerStepAll(), 1);
    unsigned position = 0;
    ASSERT_EQ(d().getRecordPosition(&output->state, &position), RESULT_OK);
    EXPECT_EQ(position, 10u);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    // The ring is in the sound's format, not the device's: 10 mono frames of 2 bytes make 20
    // bytes.
    ASSERT_EQ(d().lockRecordBuffer(&output->state, 0, 20, &p1, &p2, &l1, &l2), RESULT_OK);
    ASSERT_EQ(l1, 20u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(((int16_t*)p1)[i], 100 * (i + 1)) << i;
    EXPECT_EQ(d().recordStop(&output->state), RESULT_OK);
    // Stopping the recording also removes its timer, so no tick is left to run.
    EXPECT_EQ(PlatAudioTimerStepAll(), 0);
}

TEST_F(SmxOutputWasapiRecord, NothingIsTakenWhileTheRecordingFlagIsClear) {
    make();
    ASSERT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_OK);
    // These 16 bytes are four whole frames of the device, ready to be taken. The position is still
    // 0 after the tick.
    PlatWasapiFakeCapturePacket(std::vector<uint8_t>(16, 1));
    PlatAudioTimerStepAll();
    unsigned position = 9;
    d().getRecordPosition(&output->state, &position);
    EXPECT_EQ(position, 0u);
}

TEST_F(SmxOutputWasapiRecord, Refusals) {
    // The device refuses the format from the start, yet a null sound and a zero length still give
    // RESULT_BAD_ARGUMENT, so the arguments are checked before the device is asked.
    machine.endpoints[2].formatAnswer = PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT;
    make();
    EXPECT_EQ(d().recordStart(&output->state, 0, nullptr, true), RESULT_BAD_ARGUMENT);
    sound.lengthPcm = 0;
    EXPECT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_BAD_ARGUMENT);
    sound.lengthPcm = 1000;
    EXPECT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_BAD_FORMAT);
    EXPECT_EQ(d().recordStart(&output->state, 5, &sound, true), RESULT_BAD_ARGUMENT);
    d().close(&output->state);
    output->release();
    // This removes the microphone, the last endpoint, so the default index 2 has to go as well.
    // Driver 0 is then a missing device, unlike driver 5 above, which was a bad number on a
    // machine that had one.
    machine.endpoints.pop_back();
    machine.defaultCapture = -1;
    make();
    EXPECT_EQ(d().recordStart(&output->state, 0, &sound, true), RESULT_DEVICE_UNAVAILABLE);
}
