// The system as the factory of units and sound groups: what a unit's description keeps of the caller's,
// units by type, the master sound group of init, and a flush asked for while a flush applies its edits.
#include "SmxTestSystem.h"

#include "Smx/src/SmxChannelPool.h"
#include "Smx/src/SmxDsp.h"

#include <cstring>

using namespace SmxTest;

namespace {

// Adds nothing to the fixture; each test calls start itself because the arguments and init flags
// differ.
class SmxSystemUnits : public SystemFixture {};

// Fills a description with values that differ from zero and from the float format, so a test can
// tell a field that was copied from one that was reset. Callbacks stay null unless the test sets
// them.
DSPDescriptor Described(const char* name, int type) {
    DSPDescriptor d = {};
    // strncpy adds no terminator when it fills its limit; the zeroed last byte, left out of the
    // limit, ends a name that is too long.
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.version = 0x10203;
    d.dspType = type;
    d.format = SAMPLEFORMAT_INT16;
    d.blockLength = 256;
    d.configWidth = 7;
    return d;
}

// The reset callback is a plain function that receives only the unit's state, so the system and
// the results travel through these variables. A test must set the system before the flush that
// applies the edit.
SystemI* s_flushing = nullptr;
int s_resets = 0;

// Asks for a flush from inside the edit that resets the unit.
Result FlushingReset(DSPState*) {
    ++s_resets;
    // The result of the nested flush becomes the result of the reset.
    return s_flushing->flushDSPRequests(false);
}

// The unit named by every request QueueingReset makes; it must be set before the flush starts.
DSPI* s_queued = nullptr;
int s_accepted = 0;
Result s_refusal = RESULT_OK;

// Queues edits from inside a flush until the queue refuses one.
Result QueueingReset(DSPState*) {
    s_accepted = 0;
    // Only a refusal ends this loop, so it relies on the queue having a limit. The refusal is kept
    // for the test, and the callback still returns RESULT_OK so that the insert which called it
    // does not fail.
    while ((s_refusal = s_flushing->queueDSPRequest(
                {DSP_REQUEST_DISCONNECT_INPUTS, s_queued, nullptr, nullptr, 0})) == RESULT_OK)
        ++s_accepted;
    return RESULT_OK;
}

} // namespace

TEST_F(SmxSystemUnits, UnitsKeepWhatTheirKindOfCreationCopies) {
    start(2, 4);
    const DSPDescriptor d = Described("an effect", 9);
    // An arbitrary non-null value that is never dereferenced: it shows that a failed creation
    // clears the caller's pointer.
    DSPI* unit = reinterpret_cast<DSPI*>(8);
    EXPECT_EQ(system->createDSP(nullptr, &unit, true), RESULT_BAD_ARGUMENT);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(system->createDSP(&d, nullptr, true), RESULT_BAD_ARGUMENT);

    ASSERT_EQ(system->createDSP(&d, &unit, true), RESULT_OK);
    EXPECT_STREQ(unit->description.name, "an effect");
    EXPECT_EQ(unit->description.dspType, 9);
    EXPECT_EQ(unit->description.format, SAMPLEFORMAT_INT16);
    EXPECT_EQ(unit->description.blockLength, 256);
    EXPECT_EQ(unit->description.configWidth, 7);
    EXPECT_EQ(unit->system, system);
    unit->release(true);

    // The same description goes through the internal creation, which keeps the version and
    // configWidth but not the type, format or block length. Those come out as 0, float and 0
    // instead of 9, 16-bit and 256.
    ASSERT_EQ(system->createDSPInternal(&d, &unit), RESULT_OK);
    EXPECT_EQ(unit->description.version, 0x10203u);
    EXPECT_EQ(unit->description.configWidth, 7);
    EXPECT_EQ(unit->description.dspType, 0);
    EXPECT_EQ(unit->description.format, SAMPLEFORMAT_FLOAT32);
    EXPECT_EQ(unit->description.blockLength, 0);
    unit->release(true);
}

TEST_F(SmxSystemUnits, UnitsByType) {
    start(2, 4);
    DSPI* unit = nullptr;
    ASSERT_EQ(system->createDSPByType(DSPTYPE_MIXER, &unit), RESULT_OK);
    EXPECT_STREQ(unit->description.name, "SMX Mixer unit");
    EXPECT_EQ(unit->description.dspType, DSPTYPE_MIXER);
    unit->release(true);

    // Nothing of this type is registered yet, and the failure also clears the pointer left over
    // from the released mixer.
    EXPECT_EQ(system->createDSPByType(DSPTYPE_EXTERNAL_PLUGIN, &unit), RESULT_NO_SUCH_PLUGIN);
    EXPECT_EQ(unit, nullptr);
    // Both descriptions share one type, so a lookup by type cannot tell them apart; the one
    // registered first is built.
    const DSPDescriptor first = Described("first plug-in", DSPTYPE_EXTERNAL_PLUGIN);
    const DSPDescriptor second = Described("second plug-in", DSPTYPE_EXTERNAL_PLUGIN);
    ASSERT_EQ(system->pluginFactory->registerDSP(&first, nullptr), RESULT_OK);
    ASSERT_EQ(system->pluginFactory->registerDSP(&second, nullptr), RESULT_OK);
    ASSERT_EQ(system->createDSPByType(DSPTYPE_EXTERNAL_PLUGIN, &unit), RESULT_OK);
    EXPECT_STREQ(unit->description.name, "first plug-in");
    unit->release(true);
    EXPECT_EQ(system->createDSPByType(DSPTYPE_MIXER, nullptr), RESULT_BAD_ARGUMENT);

    SystemI bare; // no registry yet
    EXPECT_EQ(bare.createDSPByType(DSPTYPE_MIXER, &unit), RESULT_NOT_STARTED);
}

// The filters are in the registry from its fill: each type builds its own effect.
TEST_F(SmxSystemUnits, FiltersByType) {
    start(2, 4);
    struct Case {
        int type;
        const char* name;
    };
    for (Case c : {Case{DSPTYPE_LOWPASS, "SMX Lowpass"}, Case{DSPTYPE_ITLOWPASS, "SMX IT Lowpass"},
                   Case{DSPTYPE_LOWPASS_SIMPLE, "SMX Lowpass Simple"}, Case{DSPTYPE_HIGHPASS, "SMX Highpass"},
                   Case{DSPTYPE_PARAMEQ, "SMX ParamEQ"}}) {
        SCOPED_TRACE(c.name);
        DSPI* unit = nullptr;
        ASSERT_EQ(system->createDSPByType(c.type, &unit), RESULT_OK);
        EXPECT_STREQ(unit->description.name, c.name);
        EXPECT_EQ(unit->description.dspType, c.type);
        unit->release(true);
    }
}

TEST_F(SmxSystemUnits, NoUnitsWithoutTheMixer) {
    start(0, 4, INIT_NO_MIXER);
    // The description is one that createDSP accepts elsewhere, so the refusal comes from the
    // missing mixer and not from the arguments.
    const DSPDescriptor d = Described("an effect", 9);
    DSPI* unit = nullptr;
    EXPECT_EQ(system->createDSP(&d, &unit, true), RESULT_NO_SOFTWARE_MIXER);
    EXPECT_EQ(system->createDSPByType(DSPTYPE_MIXER, &unit), RESULT_NO_SOFTWARE_MIXER);
}

TEST_F(SmxSystemUnits, SoundGroups) {
    start(2, 4);
    ASSERT_NE(system->masterSoundGroup, nullptr);
    EXPECT_STREQ(system->masterSoundGroup->name, "SMX master group");
    SoundGroupI* group = nullptr;
    EXPECT_EQ(system->createSoundGroup("x", nullptr), RESULT_BAD_ARGUMENT);
    ASSERT_EQ(system->createSoundGroup("effects", &group), RESULT_OK);
    EXPECT_STREQ(group->name, "effects");
    // Checked while this is the only group the test has made, since it looks at the head of the
    // list.
    EXPECT_EQ(system->soundGroups.next, &group->groupListLink);
    SoundGroupI* unnamed = nullptr;
    ASSERT_EQ(system->createSoundGroup(nullptr, &unnamed), RESULT_OK);
    // A null name stays null and is not turned into an empty string, so code that reads a group's
    // name has to allow for it.
    EXPECT_EQ(unnamed->name, nullptr);
    group->release();
    unnamed->release();
}

TEST_F(SmxSystemUnits, AFlushInsideAFlushLeavesTheQueueToTheOuterOne) {
    start(2, 4);
    DSPDescriptor d = Described("resets", 0);
    d.reset = FlushingReset;
    DSPI* inserted = nullptr;
    DSPI* host = nullptr;
    DSPI* source = nullptr;
    ASSERT_EQ(system->createDSPInternal(&d, &inserted), RESULT_OK);
    ASSERT_EQ(system->createDSPByType(DSPTYPE_MIXER, &host), RESULT_OK);
    ASSERT_EQ(system->createDSPByType(DSPTYPE_MIXER, &source), RESULT_OK);
    // Applies whatever the creations may have queued, so that the counts below concern only the
    // insert.
    ASSERT_EQ(system->flushDSPRequests(true), RESULT_OK);
    // Gives the host one input for the insert to split: source to host becomes source to inserted
    // to host. That is why both units are expected to have exactly one input afterwards.
    ASSERT_EQ(host->addInputNow(source, false, nullptr, nullptr, true), RESULT_OK);
    s_flushing = system;
    s_resets = 0;
    ASSERT_EQ(system->queueDSPRequest({DSP_REQUEST_INSERT, host, inserted, nullptr, 0}), RESULT_OK);
    ASSERT_EQ(system->flushDSPRequests(true), RESULT_OK);
    // One reset means the nested flush did not apply the insert a second time.
    EXPECT_EQ(s_resets, 1);
    EXPECT_EQ(system->queuedRequests(), 0);
    EXPECT_EQ(host->inputCount, 1);
    EXPECT_EQ(inserted->inputCount, 1);

    // Edits queued while a flush applies the queue fill it; one more is refused, never written past it.
    DSPI* second = nullptr;
    d.reset = QueueingReset;
    ASSERT_EQ(system->createDSPInternal(&d, &second), RESULT_OK);
    // The source has no inputs of its own, so the many disconnect requests fill the queue without
    // changing the graph.
    s_queued = source;
    ASSERT_EQ(system->queueDSPRequest({DSP_REQUEST_INSERT, host, second, nullptr, 0}), RESULT_OK);
    ASSERT_EQ(system->flushDSPRequests(true), RESULT_OK);
    // One of the slots is not available to the callback while its insert is being applied, so it
    // gets one request fewer than DSP_REQUEST_SLOTS accepted.
    EXPECT_EQ(s_accepted, DSP_REQUEST_SLOTS - 1);
    EXPECT_EQ(s_refusal, RESULT_OUT_OF_MEMORY);
    // The outer flush also applies what was queued while it ran, so nothing is left for a later
    // one.
    EXPECT_EQ(system->queuedRequests(), 0);
    for (DSPI* unit : {second, inserted, source, host}) unit->release(true);
}

TEST_F(SmxSystemUnits, RecordStopBeforeAndAfterInit) {
    SystemI bare;
    EXPECT_EQ(bare.recordStop(), RESULT_NOT_STARTED);
    start(2, 4);
    // Set by hand, so recordStop has a state to clear without a recording having been started.
    system->output->recording = true;
    EXPECT_EQ(system->recordStop(), RESULT_OK);
    EXPECT_FALSE(system->output->recording);
    EXPECT_EQ(system->lockDSP(), RESULT_OK);
    EXPECT_EQ(system->unlockDSP(), RESULT_OK);
}

// Follows one rule through the global, ambient and mix settings: an environment of -1 means off.
// Off properties are stored without building a unit, unless the caller forces one.
TEST_F(SmxSystemUnits, ReverbSettings) {
    start(2, 4);
    EXPECT_EQ(system->reverbGlobal.instances[0].properties.environment, -1); // init's off set, without a unit
    EXPECT_EQ(system->reverbGlobal.instances[0].unit, nullptr);
    EXPECT_EQ(system->reverbAmbient.instances[0].unit, nullptr);

    ReverbProperties p = reverbOffProperties();
    EXPECT_EQ(system->setReverbProperties(nullptr, false), RESULT_BAD_ARGUMENT);
    // There are four instances, 0 to 3, and both the setter and the getter check the index carried
    // inside the properties.
    for (int bad : {-1, 4}) {
        p.instance = bad;
        EXPECT_EQ(system->setReverbProperties(&p, false), RESULT_BAD_REVERB_SLOT) << bad;
        EXPECT_EQ(system->getReverbProperties(&p), RESULT_BAD_REVERB_SLOT) << bad;
    }
    p.instance = 2;
    p.room = -500;
    ASSERT_EQ(system->setReverbProperties(&p, false), RESULT_OK); // off: stored, no unit
    EXPECT_EQ(system->reverbGlobal.instances[2].properties.room, -500);
    EXPECT_EQ(system->reverbGlobal.instances[2].unit, nullptr);

    // Changing the environment from -1 to 5 turns the instance on, so this call builds the unit
    // that the previous one did not.
    p.environment = 5;
    p.room = -100;
    ASSERT_EQ(system->setReverbProperties(&p, false), RESULT_OK); // the registry's SFX reverb
    ASSERT_NE(system->reverbGlobal.instances[2].unit, nullptr);
    EXPECT_STREQ(system->reverbGlobal.instances[2].unit->description.name, "SFX Reverb");
    EXPECT_TRUE(system->reverbGlobal.instances[2].unit->hasFlag(DSP_FLAG_ACTIVE));
    ReverbProperties got = {};
    // The instance is an input to the getter: it selects which set is read into the rest of the
    // structure.
    got.instance = 2;
    ASSERT_EQ(system->getReverbProperties(&got), RESULT_OK);
    EXPECT_EQ(got.room, -100);
    // The output is counted only after a flush, so a connection still waiting in the queue is
    // applied first.
    system->flushDSPRequests(true);
    EXPECT_EQ(system->reverbGlobal.instances[2].unit->outputCount, 1);

    ReverbProperties off = reverbOffProperties();
    ASSERT_EQ(system->setReverbAmbientProperties(&off, true), RESULT_OK); // forced: a unit although off
    EXPECT_NE(system->reverbAmbient.instances[0].unit, nullptr);

    // Starts as true so that the false expected below must have been written by the call.
    bool active = true;
    // The mix is inactive although the forced call above has already built an ambient unit:
    // activity follows the environment, not the unit's existence.
    ASSERT_EQ(system->setAmbientReverb(&off), RESULT_OK);
    system->getReverbMixActive(&active);
    EXPECT_FALSE(active);
    ReverbProperties on = reverbOffProperties();
    on.environment = 3;
    ASSERT_EQ(system->setAmbientReverb(&on), RESULT_OK);
    system->getReverbMixActive(&active);
    EXPECT_TRUE(active);
    ASSERT_EQ(system->getAmbientReverb(&got), RESULT_OK);
    EXPECT_EQ(got.environment, 3);
    EXPECT_EQ(system->setAmbientReverb(nullptr), RESULT_BAD_ARGUMENT);
}
