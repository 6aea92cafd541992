// The system object before and after init on a recording test output registered through the registry:
// the new system's settings, the settings refused after init, output selection, the driver queries with
// scripted drivers and caps, and what init builds and close takes down.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxChannelGroup.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxOutputVoices.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/win32/src/SmxOs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

constexpr int TEST_OUTPUT_TYPE =
    1; // a type no built-in output registers, so the test output is the one selected

// What the test output was asked, and what it answers.
struct Recording {
    // With two drivers the valid indexes are 0 and 1, so the tests use -1 and 2 as the nearest bad
    // ones.
    int driverCount = 2;
    // Returned only after Init has recorded the call, so a failed attempt counts in `inits` too.
    Result initResult = RESULT_OK;
    int initRate = 0; // non-zero: the device asks for this rate
    int inits = 0, starts = 0, stops = 0, closes = 0;
    int initDriver = -1, initBlockLength = 0, initBlockCount = 0;
    void* initExtra = nullptr;
    bool mixEntrySet = false;
};
// Global because the callbacks are plain functions that get no pointer to the test. Two systems
// alive in one test therefore add to the same counters.
Recording s_rec;
int s_initErrors = 0;

// Ignores the text and counts each logged message, so a test can check how many messages a failure
// produced, not what they said.
void CountInitErrors(const char*) {
    ++s_initErrors;
}

Result DriverCount(OutputState* state, int* count) {
    // Notes whether the output object already had its mixer entry when the driver count was asked
    // for; the last query wins.
    s_rec.mixEntrySet = state->readFromMixer == &Output::readFromMixer;
    *count = s_rec.driverCount;
    return RESULT_OK;
}

// The index goes into the name so that a test can tell which driver was asked.
Result DriverName(OutputState*, int index, char* name, int length) {
    snprintf(name, size_t(length), "driver %d", index);
    return RESULT_OK;
}

// The index is added to the caps bits, so driver 1 answers 0x10 + 1 = 0x11. The stereo mode
// differs on purpose from what CapsEx answers, which shows whose answer came last.
Result CapsFull(OutputState*, int index, unsigned* caps, int* minRate, int* maxRate, int* mode, int* hw2D,
                int* hw3D, int* total) {
    *caps = 0x10u + unsigned(index);
    *minRate = 8000;
    *maxRate = 96000;
    *mode = SPEAKERS_2;
    *hw2D = 4;
    *hw3D = 2;
    *total = 6;
    return RESULT_OK;
}

// Writes the mode and nothing else, so the caps bits and rates from CapsFull must survive this
// second call.
Result CapsEx(OutputState*, int, unsigned*, int*, int*, int* mode) {
    *mode = SPEAKERS_6;
    return RESULT_OK;
}

Result Init(OutputState*, int driver, unsigned, int* rate, int, int*, int blockLength, int blockCount,
            void* extra) {
    ++s_rec.inits;
    s_rec.initDriver = driver;
    s_rec.initBlockLength = blockLength;
    s_rec.initBlockCount = blockCount;
    s_rec.initExtra = extra;
    // The rate is both input and output: left alone, the system keeps the rate it asked for.
    if (s_rec.initRate) *rate = s_rec.initRate;
    return s_rec.initResult;
}

Result Start(OutputState*) {
    ++s_rec.starts;
    return RESULT_OK;
}
Result Stop(OutputState*) {
    ++s_rec.stops;
    return RESULT_OK;
}
Result Close(OutputState*) {
    ++s_rec.closes;
    return RESULT_OK;
}

// A device that only plays four speakers.
Result InitEx(OutputState*, int, unsigned, int*, int, int*, int* mode, int, int, int, int, void*) {
    // Shares the counter with Init, so a count of 1 shows that just one of the two entries ran.
    ++s_rec.inits;
    *mode = SPEAKERS_4;
    return RESULT_OK;
}

// Zeroed first, so each entry not set here is null. In particular `initEx` stays null, and init
// goes through the plain Init unless a test fills it in.
OutputDescriptor TestOutput() {
    OutputDescriptor d = {};
    d.name = "test output";
    d.outputType = TEST_OUTPUT_TYPE;
    d.getDriverCount = DriverCount;
    d.getDriverName = DriverName;
    d.getDriverCapsFull = CapsFull;
    d.getDriverCapsEx = CapsEx;
    d.init = Init;
    d.start = Start;
    d.stop = Stop;
    d.close = Close;
    return d;
}

// Each test starts with the test output registered and selected but the system not yet
// initialised. The recording and the message counter are static, so SetUp must reset them or one
// test would see the calls of another.
class SmxSystemInit : public ::testing::Test {
protected:
    SystemI system;
    void SetUp() override {
        s_rec = Recording();
        s_initErrors = 0;
        logSetHandler(CountInitErrors);
        // The registry has to exist before registerOutput, and the output has to be registered
        // before setOutput can find its type.
        ASSERT_EQ(system.createPluginFactory(), RESULT_OK);
        OutputDescriptor d = TestOutput();
        ASSERT_EQ(system.pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
        ASSERT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
    }
    void TearDown() override {
        // Close has to succeed in every state a test can leave behind: initialised, never
        // initialised, or already closed by the test itself.
        EXPECT_EQ(system.close(), RESULT_OK);
        logSetHandler(nullptr);
    }
};

} // namespace

TEST(SmxSystemNew, ReportsTheDefaultFormat) {
    SystemI system;
    // The values expected to come back differ from these start values, so a getter that returns
    // RESULT_OK without writing is caught. The driver starts at -1 because its default is 0.
    int rate = 0, format = 0, channels = 0, input = 0, resample = -1, bits = 0, length = 0, count = 0,
        driver = -1;
    ASSERT_EQ(system.getSoftwareFormat(&rate, &format, &channels, &input, &resample, &bits), RESULT_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, SAMPLEFORMAT_INT16);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(input, 6);
    EXPECT_EQ(resample, RESAMPLE_LINEAR);
    EXPECT_EQ(bits, 16);
    // Each output of this getter is optional, unlike the single one of getDriver, where null is
    // refused.
    EXPECT_EQ(system.getSoftwareFormat(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), RESULT_OK);
    ASSERT_EQ(system.getDSPBufferSize(&length, &count), RESULT_OK);
    EXPECT_EQ(length, 1024);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(system.getDriver(&driver), RESULT_OK);
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(system.getDriver(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(system.softwareChannelCount, 64);
    EXPECT_EQ(system.outputType, OUTPUT_AUTO);
}

// Runs without the fixture and without creating the registry by hand: on a new system setOutput
// alone has to be enough. The close at the end is of a system that was never initialised.
TEST(SmxSystemNew, TheAutomaticOutputIsWasapi) {
    SystemI system;
    ASSERT_EQ(system.setOutput(OUTPUT_AUTO), RESULT_OK);
    ASSERT_NE(system.output, nullptr);
    EXPECT_EQ(system.output->descriptor.outputType, OUTPUT_WASAPI);
    EXPECT_STREQ(system.output->descriptor.name, "SMX WASAPI Output");
    EXPECT_EQ(system.close(), RESULT_OK);
}

TEST_F(SmxSystemInit, SettingsBeforeAndAfterInit) {
    struct Case {
        int length, count;
        Result result;
    } cases[] = {{1024, 1, RESULT_BAD_ARGUMENT},
                 {0, 4, RESULT_BAD_ARGUMENT},
                 {-5, 4, RESULT_BAD_ARGUMENT},
                 {256, 2, RESULT_OK}};
    // The accepted pair comes last, so the values read back below are its own. A count of 1 is
    // refused and 2 is taken.
    for (const Case& c : cases) EXPECT_EQ(system.setDSPBufferSize(c.length, c.count), c.result) << c.length;
    int length = 0, count = 0;
    system.getDSPBufferSize(&length, &count);
    EXPECT_EQ(length, 256);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(system.setSoftwareChannels(-1), RESULT_BAD_ARGUMENT);
    // Deliberately different from the 4 channels given to init, so the voice count checked below
    // can only come from this setting.
    EXPECT_EQ(system.setSoftwareChannels(3), RESULT_OK);

    ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
    EXPECT_EQ(s_rec.initBlockLength, 256);
    EXPECT_EQ(s_rec.initBlockCount, 2);
    EXPECT_EQ(system.softwareOutput->voiceCount, 3);
    EXPECT_EQ(system.setDSPBufferSize(512, 4), RESULT_AFTER_INIT);
    EXPECT_EQ(system.setSoftwareChannels(8), RESULT_AFTER_INIT);
    EXPECT_EQ(system.setOutput(OUTPUT_SILENT), RESULT_AFTER_INIT);
    EXPECT_EQ(system.setSpeakerMode(SPEAKERS_4), RESULT_AFTER_INIT);
    // Kept to show that the refused second init neither rebuilds the mixer nor reaches the device,
    // whose init count has to stay at 1.
    DSPI* head = system.dspHead;
    EXPECT_EQ(system.init(4, 0, nullptr), RESULT_AFTER_INIT); // the running mixer stays
    EXPECT_EQ(system.dspHead, head);
    EXPECT_EQ(s_rec.inits, 1);
    // Of all the refusals above, just one wrote to the log.
    EXPECT_EQ(s_initErrors, 1);
    EXPECT_EQ(system.getDriverCaps(0, nullptr, nullptr, nullptr, nullptr), RESULT_AFTER_INIT);
    int drivers = 0;
    EXPECT_EQ(system.getNumDrivers(&drivers), RESULT_OK); // works in both states
    EXPECT_EQ(drivers, 2);
}

TEST_F(SmxSystemInit, OutputSelection) {
    // The address alone proves little, since a new object could be allocated at the same place.
    // The marker in `extraBlocks` shows that selecting the current type again keeps the object.
    Output* first = system.output;
    first->extraBlocks = 7; // a recreated object would not keep it
    EXPECT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
    EXPECT_EQ(system.output, first);
    EXPECT_EQ(system.output->extraBlocks, 7);
    EXPECT_EQ(system.output->system, &system);

    // No output of type 3 is registered in this test. The failed selection still drops the old
    // output, so a caller has to select another one before going on.
    EXPECT_EQ(system.setOutput(3), RESULT_NO_SUCH_PLUGIN);
    EXPECT_EQ(system.output, nullptr);
    ASSERT_EQ(system.setOutput(OUTPUT_SILENT_OFFLINE), RESULT_OK);
    EXPECT_EQ(system.outputType, OUTPUT_SILENT_OFFLINE);
    EXPECT_STREQ(system.output->descriptor.name, "SMX NoSound Output - Non real-time");
    ASSERT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
    EXPECT_EQ(system.outputIndex, 8); // after the eight outputs registered before it
}

TEST_F(SmxSystemInit, DriverQueries) {
    int count = 0;
    EXPECT_EQ(system.getNumDrivers(nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(system.getNumDrivers(&count), RESULT_OK);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(s_rec.mixEntrySet);

    // Filled beforehand to show that a refused query leaves the caller's buffer alone.
    char name[32] = "untouched";
    for (int bad : {-1, 2}) {
        EXPECT_EQ(system.getDriverInfo(bad, name, sizeof name, nullptr), RESULT_BAD_ARGUMENT) << bad;
        EXPECT_EQ(system.getDriverCaps(bad, nullptr, nullptr, nullptr, nullptr), RESULT_BAD_ARGUMENT) << bad;
    }
    EXPECT_STREQ(name, "untouched");
    ASSERT_EQ(system.getDriverInfo(1, name, sizeof name, nullptr), RESULT_OK);
    EXPECT_STREQ(name, "driver 1");

    // Starts at -1 so that the zero expected before the caps query has to be written by the
    // getter.
    int hw2D = -1, hw3D = -1, total = -1;
    ASSERT_EQ(system.getHardwareChannels(&hw2D, &hw3D, &total), RESULT_OK);
    EXPECT_EQ(total, 0); // nothing known before the caps were asked for
    unsigned caps = 0;
    int minRate = 0, maxRate = 0, mode = 0;
    // Asks both caps entries: the bits and rates come from CapsFull, the mode from CapsEx. The
    // call also stores the hardware channel counts that getHardwareChannels reports afterwards.
    ASSERT_EQ(system.getDriverCaps(1, &caps, &minRate, &maxRate, &mode), RESULT_OK);
    EXPECT_EQ(caps, 0x11u);
    EXPECT_EQ(minRate, 8000);
    EXPECT_EQ(maxRate, 96000);
    EXPECT_EQ(mode, SPEAKERS_6); // the extended caps come after the full ones
    ASSERT_EQ(system.getHardwareChannels(&hw2D, &hw3D, &total), RESULT_OK);
    EXPECT_EQ(hw2D, 4);
    EXPECT_EQ(hw3D, 2);
    EXPECT_EQ(total, 6);

    // Index 0 was valid a moment ago. It has to be refused now, which shows that the range check
    // asks the driver for its count again instead of keeping the earlier 2.
    s_rec.driverCount = 0;
    EXPECT_EQ(system.getDriverInfo(0, name, sizeof name, nullptr), RESULT_BAD_ARGUMENT);
}

TEST_F(SmxSystemInit, InitBuildsTheMixerAndCloseTakesItDown) {
    // The counter is shared by the whole process, so the test compares against its value on entry
    // rather than against zero.
    int before = globals()->initializedSystems;
    int extra = 0;
    // Differs from the default of 48000, so finding 44100 in the system and in the group target
    // shows that the device's answer was taken over before the units were built.
    s_rec.initRate = 44100;
    EXPECT_EQ(system.init(4096, 0, nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(system.init(-1, 0, nullptr), RESULT_BAD_ARGUMENT);
    // The channel count is checked before the device is touched.
    EXPECT_EQ(s_rec.inits, 0);

    ASSERT_EQ(system.init(128, 0, &extra), RESULT_OK);
    EXPECT_TRUE(system.initialized);
    EXPECT_EQ(globals()->initializedSystems, before + 1);
    EXPECT_EQ(s_rec.initExtra, &extra);
    EXPECT_EQ(s_rec.initDriver, 0);
    EXPECT_EQ(s_rec.starts, 1);
    EXPECT_EQ(system.outputRate, 44100);
    ASSERT_NE(system.dspHead, nullptr);
    EXPECT_STREQ(system.dspHead->description.name, "SMX SoundCard Unit");
    EXPECT_EQ(system.dspHead->description.unitKind, DSP_UNIT_SOUNDCARD);
    ASSERT_NE(system.groupTarget, nullptr);
    EXPECT_STREQ(system.groupTarget->description.name, "SMX ChannelGroup Target Unit");
    EXPECT_EQ(system.groupTarget->defaultFrequency, 44100.0f);
    EXPECT_EQ(system.dspHead->inputCount, 1);
    // The two voice counts have different sources: 64 is the default number of software channels,
    // 128 the channel count passed to init.
    EXPECT_EQ(system.softwareOutput->voiceCount, 64);
    EXPECT_EQ(system.emulatedOutput->voiceCount, 128);
    EXPECT_EQ(system.channelCount, 128);
    EXPECT_NE(system.mixBuffer[0], nullptr);
    EXPECT_NE(system.soundListLock, nullptr);

    ASSERT_EQ(system.close(), RESULT_OK);
    EXPECT_FALSE(system.initialized);
    EXPECT_EQ(globals()->initializedSystems, before);
    EXPECT_EQ(s_rec.stops, 1);
    EXPECT_EQ(s_rec.closes, 1);
    // Close drops the output object along with the mixer, so a system that is to run again needs
    // its output selected again.
    EXPECT_EQ(system.output, nullptr);
    EXPECT_EQ(system.dspHead, nullptr);
    EXPECT_EQ(system.softwareOutput, nullptr);
    EXPECT_EQ(system.emulatedOutput, nullptr);

    // Created again: a driver query makes a new output object.
    int count = 0;
    // Works without registering the output a second time: the registry outlives close.
    // InitVariants depends on this for its rounds.
    EXPECT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
    EXPECT_EQ(system.getNumDrivers(&count), RESULT_OK);
    EXPECT_EQ(count, 2);
    // The two refused channel counts above returned errors but logged nothing.
    EXPECT_EQ(s_initErrors, 0);
}

// The mixer and the emulated voices depend on separate things: the mixer on the flag, the emulated
// output on a channel count above zero. The three cases cover mixer only, emulated only and
// neither.
TEST_F(SmxSystemInit, InitVariants) {
    struct Case {
        int maxChannels;
        unsigned flags;
        bool mixer, emulated;
    } cases[] = {{0, 0, true, false}, {16, INIT_NO_MIXER, false, true}, {0, INIT_NO_MIXER, false, false}};
    for (const Case& c : cases) {
        // The start count would otherwise add up over the rounds. The output is selected again
        // because the close of the previous round dropped it.
        s_rec = Recording();
        ASSERT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
        ASSERT_EQ(system.init(c.maxChannels, c.flags, nullptr), RESULT_OK) << c.flags;
        DSPI* head = nullptr;
        EXPECT_EQ(system.getDSPHead(&head), c.mixer ? RESULT_OK : RESULT_NOT_CREATED) << c.flags;
        // Holds in both cases: without a mixer the getter fails and both pointers are null.
        EXPECT_EQ(head, system.dspHead);
        EXPECT_EQ(system.dspHead != nullptr, c.mixer) << c.flags;
        EXPECT_EQ(system.softwareOutput != nullptr, c.mixer) << c.flags;
        // Without a mixer the device is initialised but not started.
        EXPECT_EQ(s_rec.starts, c.mixer ? 1 : 0) << c.flags;
        EXPECT_EQ(system.emulatedOutput != nullptr, c.emulated) << c.maxChannels;
        EXPECT_EQ(system.channelCount, c.maxChannels);
        ASSERT_EQ(system.close(), RESULT_OK);
    }
}

TEST_F(SmxSystemInit, TheDevicesSpeakerModeIsApplied) {
    // Both init entries are now filled. The single recorded call and the four-speaker mode
    // together show that the extended one ran and the plain one did not.
    system.output->descriptor.initEx = InitEx; // taken before the plain init
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    EXPECT_EQ(s_rec.inits, 1);
    EXPECT_EQ(system.speakerMode, SPEAKERS_4);
    EXPECT_EQ(system.outputChannels, 4);
    // The last slot for four channels; it has to be filled, and it holds the front left speaker.
    ASSERT_NE(system.speakerOrder[3], nullptr);
    EXPECT_EQ(system.speakerOrder[3]->index, SPK_FL);
    EXPECT_EQ(system.dspHead->description.channels, 4);
}

TEST_F(SmxSystemInit, AFailedOutputInitLeavesTheSystemReadyForAnother) {
    s_rec.initResult = RESULT_DEVICE_OPEN_FAILED;
    // A failed init keeps the selected output object, unlike close, so the retry below needs no
    // new setOutput.
    Output* output = system.output;
    EXPECT_EQ(system.init(8, 0, nullptr), RESULT_DEVICE_OPEN_FAILED);
    EXPECT_FALSE(system.initialized);
    EXPECT_EQ(system.output, output);
    EXPECT_EQ(system.dspHead, nullptr);
    EXPECT_EQ(s_initErrors, 1);
    EXPECT_EQ(system.setDSPBufferSize(512, 2), RESULT_OK); // still a settings bag

    s_rec.initResult = RESULT_OK;
    ASSERT_EQ(system.init(8, 0, nullptr), RESULT_OK);
    // Both attempts reached the device: the failed one and the one that succeeded.
    EXPECT_EQ(s_rec.inits, 2);
    EXPECT_EQ(system.output, output);
    EXPECT_TRUE(system.initialized);
}

TEST_F(SmxSystemInit, ReleasingAnInitialisedSystemClosesIt) {
    int before = globals()->initializedSystems;
    {
        // Has its own registry, so the test output must be registered here as well. Leaving the
        // scope without calling close is the point: the destructor has to do it.
        SystemI other;
        ASSERT_EQ(other.createPluginFactory(), RESULT_OK);
        OutputDescriptor d = TestOutput();
        ASSERT_EQ(other.pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
        ASSERT_EQ(other.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
        ASSERT_EQ(other.init(4, 0, nullptr), RESULT_OK);
        ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
        EXPECT_EQ(globals()->initializedSystems, before + 2);
    }
    // Both systems report to the same recording. A count of 1 therefore means that the inner one
    // closed and the fixture's is still running until TearDown.
    EXPECT_EQ(s_rec.closes, 1);
    EXPECT_EQ(globals()->initializedSystems, before + 1);
}

TEST_F(SmxSystemInit, SpeakerLevelBlocksAreReusedCleared) {
    // Two channels give the pool two entries, which sets the limit tested below.
    ASSERT_EQ(system.init(2, 0, nullptr), RESULT_OK);
    SpeakerLevelsPool& pool = system.speakerLevelsPool;
    float* first = nullptr;
    float* second = nullptr;
    float* third = nullptr;
    ASSERT_EQ(pool.allocLevels(&first), RESULT_OK);
    // Two output channels times six input channels, so 12 floats a block.
    EXPECT_EQ(pool.blockFloats(), 2 * 6);
    // Dirties the last float, index 11, to show further down that a reused block is cleared to its
    // end.
    first[pool.blockFloats() - 1] = 0.5f;
    ASSERT_EQ(pool.allocLevels(&second), RESULT_OK);
    EXPECT_NE(first, second);
    // One entry per channel slot: a third block would overrun them.
    EXPECT_EQ(pool.allocLevels(&third), RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(third, nullptr);
    // Freeing a pointer the pool did not hand out succeeds but releases nothing, so the next
    // allocation still finds the pool full.
    float stranger = 0.0f;
    EXPECT_EQ(pool.freeLevels(&stranger), RESULT_OK);
    EXPECT_EQ(pool.allocLevels(&third), RESULT_OUT_OF_MEMORY);
    ASSERT_EQ(pool.freeLevels(first), RESULT_OK);
    ASSERT_EQ(pool.allocLevels(&third), RESULT_OK);
    EXPECT_EQ(third, first);
    EXPECT_EQ(third[pool.blockFloats() - 1], 0.0f);
    EXPECT_EQ(pool.allocLevels(nullptr), RESULT_BAD_ARGUMENT);
}

// The system is not initialised; the mode and channel count are set by hand because the pool reads
// them through its `system` pointer. Until that pointer is set, allocation is refused.
TEST(SmxSpeakerLevelsPool, MatrixModeHasSixRows) {
    SystemI system;
    system.speakerMode = SPEAKERS_2_MATRIX;
    system.channelCount = 1;
    SpeakerLevelsPool pool;
    float* block = nullptr;
    EXPECT_EQ(pool.allocLevels(&block), RESULT_NOT_STARTED);
    pool.system = &system;
    ASSERT_EQ(pool.allocLevels(&block), RESULT_OK);
    // Six rows of six inputs. Sized by two output channels, the block would hold just 12 floats,
    // and the write to index 35 would run past it.
    EXPECT_EQ(pool.blockFloats(), 36); // 6 rows although the output has 2 channels
    block[35] = 1.0f;                  // the whole block is the pool's (the sanitizer checks)
}

TEST_F(SmxSystemInit, ChannelGroupsMirrorTheirTreeInTheGraph) {
    ChannelGroupI* master = nullptr;
    EXPECT_EQ(system.getMasterChannelGroup(&master), RESULT_NOT_STARTED);
    ASSERT_EQ(system.init(4, 0, nullptr), RESULT_OK);
    ASSERT_EQ(system.getMasterChannelGroup(&master), RESULT_OK);
    EXPECT_EQ(system.getMasterChannelGroup(nullptr), RESULT_BAD_ARGUMENT);
    EXPECT_STREQ(master->name, "SMX master group");
    EXPECT_EQ(master->release(), RESULT_BAD_HANDLE); // the master stays
    EXPECT_EQ(system.masterGroup, master);

    ChannelGroupI* parent = nullptr;
    ChannelGroupI* child = nullptr;
    EXPECT_EQ(system.createChannelGroup("x", nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(system.createChannelGroup("a name longer than eighteen characters", &parent), RESULT_OK);
    ASSERT_EQ(system.createChannelGroup(nullptr, &child), RESULT_OK);
    // The prefix takes 13 characters, which leaves 18 for the group's name.
    EXPECT_STREQ(parent->dspHead->description.name, "ChannelGroup:a name longer than"); // 31 characters
    EXPECT_STREQ(child->dspHead->description.name, "ChannelGroup");
    EXPECT_EQ(child->name, nullptr);
    // Graph edits are queued, so the input counts can be read only after a flush. Each change to
    // the tree below is followed by one for the same reason.
    ASSERT_EQ(system.flushDSPRequests(true), RESULT_OK);
    EXPECT_EQ(system.groupTarget->inputCount, 3); // master, parent, child

    parent->volume = 0.5f;
    parent->pitch = 2.0f;
    parent->updateVolume();
    parent->updatePitch();
    // Set without updateVolume, so it is addGroup that has to recompute the child's effective
    // values: 0.5 times the parent's 0.5 is 0.25, and its pitch takes the parent's 2.
    child->volume = 0.5f;
    parent->updatePaused(true, true);
    EXPECT_EQ(parent->addGroup(nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(parent->addGroup(child), RESULT_OK);
    ASSERT_EQ(system.flushDSPRequests(true), RESULT_OK);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->effectiveVolume, 0.25f);
    EXPECT_EQ(child->effectivePitch, 2.0f);
    EXPECT_FALSE(child->paused); // its own pause stays; its channels take the parent's
    // The child's unit moved from the target to the parent, which leaves the master and the parent
    // on the target.
    EXPECT_EQ(parent->dspHead->inputCount, 1);
    EXPECT_EQ(system.groupTarget->inputCount, 2);

    // A released group hands its children to the master.
    ASSERT_EQ(parent->release(), RESULT_OK);
    ASSERT_EQ(system.flushDSPRequests(true), RESULT_OK);
    EXPECT_EQ(child->parent, master);
    // The parent's factor is gone, so just the child's own 0.5 remains.
    EXPECT_EQ(child->effectiveVolume, 0.5f);
    EXPECT_EQ(master->dspHead->inputCount, 1); // idle voices feed nothing yet
}

TEST_F(SmxSystemInit, CloseFreesTheMastersChildren) {
    ASSERT_EQ(system.init(0, 0, nullptr), RESULT_OK);
    ChannelGroupI* child = nullptr;
    ASSERT_EQ(system.createChannelGroup("child", &child), RESULT_OK);
    // The test never releases the child: close has to free it with the tree, and `child` must not
    // be used after that.
    ASSERT_EQ(system.masterGroup->addGroup(child), RESULT_OK);
    ASSERT_EQ(system.close(), RESULT_OK); // the sanitizer reports a group left behind
    EXPECT_TRUE(system.channelGroups.empty());
    EXPECT_EQ(system.masterGroup, nullptr);

    ASSERT_EQ(system.setOutput(TEST_OUTPUT_TYPE), RESULT_OK);
    ASSERT_EQ(system.init(0, INIT_NO_MIXER, nullptr), RESULT_OK);
    // The master group exists even without a mixer, so code that works on groups must expect a
    // null `dspHead`.
    ASSERT_NE(system.masterGroup, nullptr);
    EXPECT_EQ(system.masterGroup->dspHead, nullptr); // no mixer, no unit
}

namespace {

// A device that only exposes a ring: each position query moves it one block on, so each pass of the mixer
// thread mixes one block; the test hears of each pass through `passed`.
struct PolledDevice {
    std::vector<uint8_t> ring;
    unsigned blockLength = 0;
    unsigned position = 0; // the mixer thread's only
    // Belongs to the test, which creates it before init and frees it after close.
    OsSemaphore* passed = nullptr;
};
PolledDevice s_polled;

Result PolledInit(OutputState*, int, unsigned, int*, int channels, int*, int blockLength, int blockCount,
                  void*) {
    s_polled.blockLength = unsigned(blockLength);
    // With blocks of 64 samples, 4 blocks and 2 channels this is 64 * 4 * 2 * 2 = 1024 bytes.
    s_polled.ring.assign(size_t(blockLength) * size_t(blockCount) * size_t(channels) * 2, 0); // 16-bit
    return RESULT_OK;
}

Result PolledPosition(OutputState*, unsigned* samples) {
    // A running total that is not wrapped to the ring: with blocks of 64 the fifth query answers
    // 320, although the ring holds 256 samples.
    s_polled.position += s_polled.blockLength;
    *samples = s_polled.position;
    // Signalled from inside the query, so the waiting test knows that the mixer thread has reached
    // this point, not that it has finished the pass.
    osSemaphoreSignal(s_polled.passed);
    return RESULT_OK;
}

// The offset is in bytes, as the ring is. The range is handed out in one piece, so the caller has
// to ask for one that does not run over the end of the ring.
Result PolledLock(OutputState*, unsigned offset, unsigned length, void** p1, void** p2, unsigned* l1,
                  unsigned* l2) {
    *p1 = s_polled.ring.data() + offset;
    *p2 = nullptr;
    *l1 = length;
    *l2 = 0;
    return RESULT_OK;
}

// Another type no built-in output registers.
constexpr int POLLED_TEST_OUTPUT_TYPE = 3;

// Start, stop, close and the driver name stay null, so the system has to do without them. The
// `polled` flag goes with the cast to OutputPolled in the test.
OutputDescriptor PolledOutput() {
    OutputDescriptor d = {};
    d.name = "polled test output";
    d.outputType = POLLED_TEST_OUTPUT_TYPE;
    d.polled = 1;
    d.getDriverCount = DriverCount;
    d.init = PolledInit;
    d.getPlayPosition = PolledPosition;
    d.lockBuffer = PolledLock;
    return d;
}

} // namespace

// Groups are made, nested, counted and released on a second thread while the mixer thread applies the
// queued edits and runs the graph: every path takes the graph's locks in one order (the thread sanitizer
// checks), and the graph ends as the edits leave it whatever the interleaving.
TEST_F(SmxSystemInit, ThreadGraphEditsBesideTheRunningMixer) {
    OutputDescriptor d = PolledOutput();
    ASSERT_EQ(system.pluginFactory->registerOutput(&d, nullptr), RESULT_OK);
    ASSERT_EQ(system.setOutput(POLLED_TEST_OUTPUT_TYPE), RESULT_OK);
    ASSERT_EQ(system.setDSPBufferSize(64, 4), RESULT_OK);
    // Has to exist before init, because the mixer thread signals it from its first position query
    // on.
    ASSERT_EQ(osSemaphoreCreate(&s_polled.passed), RESULT_OK);
    ASSERT_EQ(system.init(0, INIT_MIX_ON_UPDATE, nullptr), RESULT_OK); // one mixer pass a wake
    OutputPolled* output = static_cast<OutputPolled*>(system.output);
    ChannelGroupI* master = system.masterGroup;
    int masterInputs = -1;
    // Taken before the edits begin, so the final check can ask for the same count again without
    // assuming a number.
    ASSERT_EQ(master->dspHead->getInputCount(&masterInputs, true), RESULT_OK);

    constexpr int ROUNDS = 16;
    // The editor thread only records what it saw. The main thread reads the array after the join,
    // so it needs no lock.
    struct Seen {
        Result result = RESULT_OK;
        int parentInputs = 0, targetInputs = 0;
    } seen[ROUNDS];
    std::atomic<bool> editsDone{false};
    std::thread editor([&] {
        for (Seen& s : seen) {
            ChannelGroupI* parent = nullptr;
            ChannelGroupI* child = nullptr;
            // The first failure skips the remaining steps of the round and ends the loop. Rounds
            // that never ran keep RESULT_OK but have zero inputs, so the checks below still fail
            // for them.
            Result r = system.createChannelGroup("parent", &parent);
            if (r == RESULT_OK) r = system.createChannelGroup(nullptr, &child);
            if (r == RESULT_OK) r = parent->addGroup(child);
            if (r == RESULT_OK) r = system.flushDSPRequests(true);
            if (r == RESULT_OK) r = parent->dspHead->getInputCount(&s.parentInputs, true);
            if (r == RESULT_OK) r = system.groupTarget->getInputCount(&s.targetInputs, true);
            // The parent's unit is bridged out (its child goes to the target, then to the master).
            if (r == RESULT_OK) r = parent->release();
            if (r == RESULT_OK) r = child->release();
            s.result = r;
            if (r != RESULT_OK) break;
        }
        // Set on the error path too; otherwise the loop on the main thread would not end.
        editsDone = true;
    });
    int passes = 0;
    do {
        // If the wake fails, no query may follow to signal the semaphore, so the loop leaves
        // instead of waiting. The do-while guarantees an attempt even when the editor has already
        // finished.
        if (output->mixerThread.wake() != RESULT_OK) break;
        osSemaphoreWait(s_polled.passed);
        ++passes;
    } while (!editsDone);
    // Must come before the ASSERT lines below: they return from the test on failure, and
    // destroying a thread that is still joinable ends the process.
    editor.join();

    for (const Seen& s : seen) {
        EXPECT_EQ(s.result, RESULT_OK);
        EXPECT_EQ(s.parentInputs, 1);
        EXPECT_EQ(s.targetInputs, 2); // the master and the parent
    }
    int targetInputs = -1, inputs = -1;
    ASSERT_EQ(system.groupTarget->getInputCount(&targetInputs, true), RESULT_OK);
    ASSERT_EQ(master->dspHead->getInputCount(&inputs, true), RESULT_OK);
    EXPECT_EQ(targetInputs, 1);
    EXPECT_EQ(inputs, masterInputs);
    // Both links meet at the same node when the list holds a single group.
    EXPECT_EQ(system.channelGroups.next, system.channelGroups.prev); // only the master is left
    EXPECT_GE(passes, 1);
    // Must come before the semaphore is freed, because a running mixer thread could still signal
    // it.
    ASSERT_EQ(system.close(), RESULT_OK); // stops the mixer thread
    osSemaphoreFree(s_polled.passed);
    // SetUp does not reset this device, so the test clears the ring and position itself for a
    // repeated run.
    s_polled = PolledDevice();
    EXPECT_EQ(s_initErrors, 0);
}
