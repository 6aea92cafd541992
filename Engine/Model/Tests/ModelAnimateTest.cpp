// ModelAnimateTest.cpp: the model clock, sequence slots with their sound events, blends and the loop seam,
// starting sequences, and the animation update on the recording back end.
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlPlacement.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// The ids ascend in steps of 100, which leaves room between them for an absent id: the query for
// 250 expects no match and the place between ONCE_SEQ and SEAM.
constexpr uint32_t LOOP = 100, ONCE_SEQ = 200, SEAM = 300, SHORT_LOOP = 400, POINT = 500;

// The tests set slot times or advance them by known ticks, then read the instance's slots, flags
// and blend fields directly. One second is 100000 ticks, so ModelAnimate(model, 0.1f, ...) moves a
// slot by 10000.
class ModelAnimateTest : public MdlModelFixture {
protected:
    // The model clock is shared state that outlives a model, so it goes back to zero here and no
    // test starts from the time another one left.
    void SetUp() override {
        MdlModelFixture::SetUp();
        MdlSetClock(0);
    }
    // Removes the check LateTexturesFadeInAcrossAClockWrap installs. Doing it here clears it even
    // when an assertion ends that test early.
    void TearDown() override {
        MdlSetMaterialsReadyCheck(nullptr);
        MdlModelFixture::TearDown();
    }
    // Sequences: 0 a loop 0-50000 with sound events at 2000, 6000, 44000 and 47000 (sounds "0".."3"),
    // 1 the range 50000-150000, 2 a loop of 30000, 3 a loop 0-50000 that loops from 10000, 4 of no length.
    static MdlDesc Desc() {
        MdlDesc desc = MdlFixtureModel();
        // Fields are id, start, end, loop start and skeleton, in ticks. The loop start counts from
        // the sequence's start, and left-out fields are zero, so these sequences use the file's
        // own tracks.
        desc.sequenceRecords = {{LOOP, 0, 50000},
                                {ONCE_SEQ, 50000, 150000},
                                {SEAM, 200000, 230000},
                                {SHORT_LOOP, 0, 50000, 10000},
                                {POINT, 7, 7}};
        desc.cylinders = {{0, 36, 72, 0}}; // size 72
        desc.soundNames = {Name(0), Name(1), Name(2), Name(3)};
        // The fixture model brings an ambient sound of its own. It is dropped so that the recorder
        // holds nothing but the four events below.
        desc.soundRecords.clear();
        const int32_t times[] = {2000, 6000, 44000, 47000};
        for (uint32_t i = 0; i < 4; ++i) {
            MdlDescSound sound;
            // An index below the sequence count ties the sound to that sequence; the default of
            // 0x10000 would make it ambient.
            sound.sequence = 0;
            sound.key = (uint32_t)times[i];
            sound.file = i;
            desc.soundRecords.push_back(sound);
        }
        return desc;
    }
    // The sound files of the events: archive ids, as an archive model names them.
    static std::u16string Name(unsigned i) { return IdPath(0x5000 + i); }
    HModel Make(uint32_t flags = 0) { return Create(0x4000, Desc(), flags); }
    // Sequence records are packed 23 bytes apart in the model's own skeleton data. A slot holds
    // such a pointer, so comparing with Seq checks both which sequence plays and whose data it
    // comes from: Seq(child, 2) is not Seq(parent, 2). The index is not checked and must stay
    // below the count, five for Desc().
    static const uint8_t* Seq(HModel model, unsigned index) {
        return Instance(model)->m_skel->m_skeleton.m_sequences.data + 23 * index;
    }
    // Turns the recorded archive paths back into short names, so Name(3) reads as "3.wav" in the
    // expectations. A name that is not one of the four stays as recorded and shows up in the
    // failure text.
    static std::vector<std::u16string> Sounds() {
        std::vector<std::u16string> names;
        for (const MdlSoundCall& call : MdlSoundRecorder::calls) {
            std::u16string shown = call.name;
            for (unsigned i = 0; i < 4; ++i)
                if (call.name == Name(i)) shown = std::u16string(1, (char16_t)(u'0' + i)) + u".wav";
            names.push_back(shown);
        }
        return names;
    }
};

// Seconds become ticks by truncation toward zero, limited to the int32 range, with NaN counting as
// 0. 0.01f times 100000 is about 999.99998; a product rounded to single precision would be 1000,
// so the expected 999 also pins the wider arithmetic.
TEST_F(ModelAnimateTest, TheClockAddsTruncatedTicks) {
    struct Case {
        float seconds;
        uint32_t ticks;
    };
    // 0.01 is a little below 0.01 in single precision.
    const Case cases[] = {{0.5f, 50000},
                          {0.01f, 999},
                          {0.000009f, 0},
                          {-0.5f, (uint32_t)-50000},
                          {1e5f, (uint32_t)INT32_MAX}, // past the ticks' range: its end
                          {-1e5f, (uint32_t)INT32_MIN},
                          {NAN, 0}};
    for (const Case& c : cases) {
        // Starting from 1000 rather than 0 shows that ticks are added, not assigned. For -0.5 s
        // the sum is unsigned and wraps, which equals 1000 - 50000 modulo 2^32.
        MdlSetClock(1000);
        ModelAdvanceTime(c.seconds);
        EXPECT_EQ(MdlClock(), 1000 + c.ticks) << c.seconds;
    }
    // Adding 200 passes INT32_MAX, so the clock read as signed turns negative. Elapsed time
    // therefore has to come from an unsigned subtraction, as here, and not from comparing two
    // clock values.
    MdlSetClock(INT32_MAX - 100);
    ModelAdvanceTime(0.002f);
    EXPECT_EQ((int32_t)(MdlClock() - (uint32_t)(INT32_MAX - 100)), 200); // wraps, the difference holds
}

TEST_F(ModelAnimateTest, TheUpkeepSweepsUnusedFilesEveryTenSecondsAndDropsTheExcess) {
    // With unused files kept, closing the model leaves its file in the cache, which gives the
    // sweep something to delete.
    ModelSetKeepUnusedFiles(1);
    WriteStream(0x4001, MDL_STREAM_EXPANDED, MdlWriteFile(Desc()));
    MathVec3 at{};
    HandleClose(ModelCreate(IdPath(0x4001).c_str(), &at, 0, nullptr));
    ASSERT_GT(MdlCacheCount(), 0u);
    TimeAdvance(2000); // past the records' linger time: the next sweep deletes them
    // Taken after TimeAdvance, so the comparison that follows covers just the 9 s of model time,
    // which is below the ten-second period.
    const unsigned held = MdlCacheCount();
    ModelAdvanceTime(9.0f);
    EXPECT_EQ(MdlCacheCount(), held);
    ModelAdvanceTime(1.5f); // 10.5 s: the sweep runs and the half second is dropped
    EXPECT_EQ(MdlCacheCount(), 0u);
    WriteStream(0x4002, MDL_STREAM_EXPANDED, MdlWriteFile(Desc()));
    HandleClose(ModelCreate(IdPath(0x4002).c_str(), &at, 0, nullptr));
    TimeAdvance(2000);
    ModelAdvanceTime(9.6f); // with the excess kept this would be 10.1 s
    EXPECT_GT(MdlCacheCount(), 0u);
    // 9.6 + 0.4 reaches 10 s counted from the last sweep, so the period starts again at zero after
    // each sweep seen here.
    ModelAdvanceTime(0.4f);
    EXPECT_EQ(MdlCacheCount(), 0u);
}

// A step fires the events from the old time up to, but not including, the new one: going from 1000
// to 2000 leaves the event at 2000 silent, and the next step from 2000 fires it. Without the open
// end, an event on a step boundary would sound twice.
TEST_F(ModelAnimateTest, SlotsMoveFireTheirSoundsAndReportChanges) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    struct Case {
        const char* name;
        unsigned sequence;
        uint32_t flags;
        int32_t time, dt;
        bool changed;
        int32_t after;
        std::vector<std::u16string> sounds;
    };
    // A wrap moves by the loop's length, not the sequence's. Sequence 3 loops over 50000 - 10000 =
    // 40000 ticks, so 45000 + 20000 = 65000 becomes 25000, and 2000 - 5000 = -3000 becomes 37000.
    // A frozen slot still reports a change, while a sequence of no length moves on to 107 and
    // reports none.
    const Case cases[] = {
        {"loop wraps", 0, 0, 45000, 10000, true, 5000, {u"3.wav", u"0.wav"}},
        {"inside", 0, 0, 1000, 1000, true, 2000, {}},
        {"an event at the old time fires", 0, 0, 2000, 1, true, 2001, {u"0.wav"}},
        {"play once holds the end", 0, 0x4, 45000, 10000, true, 50000, {u"3.wav"}},
        {"play once at the end", 0, 0x4, 50000, 10000, false, 50000, {}},
        {"frozen", 0, 0x8, 3000, 10000, true, 3000, {}},
        {"no length", 4, 0, 7, 100, false, 107, {}},
        {"loop start", 3, 0, 45000, 20000, true, 25000, {}},
        {"backwards below the start", 3, 0, 2000, -5000, true, 37000, {}},
        // Landing exactly on the end is no wrap: the loop's events are not fired a second time.
        {"exactly at the end stays", 0, 0, 40000, 10000, true, 50000, {u"2.wav", u"3.wav"}},
    };
    for (const Case& c : cases) {
        MdlSoundRecorder::calls.clear();
        // Built in place with the flags, time and sequence of the case, so the model's own slots
        // are not touched; the instance is needed for the sounds.
        MdlSequenceSlot slot = {c.flags, c.time, Seq(model, c.sequence)};
        EXPECT_EQ(MdlSlotAdvance(instance, &slot, c.dt), c.changed) << c.name;
        EXPECT_EQ(slot.time, c.after) << c.name;
        EXPECT_EQ(Sounds(), c.sounds) << c.name;
    }
    // The recorder is cleared at the start of each case, so these are the two calls of the last
    // one.
    for (const MdlSoundCall& call : MdlSoundRecorder::calls) EXPECT_EQ(call.flags, 0x801u);
}

// The same step as the "loop wraps" case, which crosses two events. The slot still moves and
// reports the change; the create flag silences just the sounds.
TEST_F(ModelAnimateTest, AModelWithoutSoundsFiresNone) {
    HModel model = Make(MODEL_CREATE_NO_SOUNDS);
    MdlSequenceSlot slot = {0, 45000, Seq(model, 0)};
    EXPECT_TRUE(MdlSlotAdvance(Instance(model), &slot, 10000));
    EXPECT_TRUE(MdlSoundRecorder::calls.empty());
}

// The ramp is elapsed / ramp-in while rising, 1 in between, and time left / ramp-out while
// falling. At 7000 of 10000 with a ramp-out of 4000 that is 3000 / 4000 = 0.75.
TEST_F(ModelAnimateTest, BlendRampsRiseHoldAndFall) {
    MdlInstance* instance = Instance(Make());
    instance->m_blendDuration = 10000;
    instance->m_blendRampIn = 2000;
    instance->m_blendRampOut = 4000;
    const std::pair<int32_t, float> cases[] = {{0, 0},    {1000, 0.5f},  {2000, 1},
                                               {6000, 1}, {7000, 0.75f}, {10000, 0}};
    for (auto [elapsed, ramp] : cases) {
        instance->m_blendElapsed = elapsed;
        EXPECT_FLOAT_EQ(MdlBlendRamp(*instance), ramp) << elapsed;
    }
}

// Near either end of a loop the pose at the opposite end is mixed in to hide the jump. The
// expected weights fit a line from 0.5 at the seam to 0 at 10000 ticks from it: 2000 ticks after
// the start gives 0.4, and 5000 before the end gives 0.25. A sequence that loops to a later start
// gets no mix, since its end does not lead back to its beginning.
TEST_F(ModelAnimateTest, TheLoopSeamMixesTheOtherEnd) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    struct Case {
        const char* name;
        unsigned sequence;
        uint32_t flags;
        int32_t time;
        float weight;
        int32_t blendTime;
    };
    const Case cases[] = {
        {"near the start", 2, 0, 202000, 0.4f, 230000},
        {"near the end", 2, 0, 225000, 0.25f, 200000},
        {"the middle", 2, 0, 215000, 0, 0},
        {"cut", 2, 0x2, 202000, 0, 0},
        {"play once", 2, 0x4, 202000, 0, 0},
        {"a loop start", 3, 0, 1000, 0, 0},
    };
    for (const Case& c : cases) {
        instance->m_seqSlot = {c.flags, c.time, Seq(model, c.sequence)};
        // The blend slot and its times are cleared because the previous case may have left the
        // seam's mix in them.
        instance->m_blendSlot = {};
        instance->m_blendDuration = instance->m_blendElapsed = 0;
        // A step of zero keeps the slot at the case's time, so the weight belongs to exactly that
        // place.
        EXPECT_FLOAT_EQ(MdlAdvanceSequences(instance, 0), c.weight) << c.name;
        EXPECT_EQ(instance->m_blendSlot.time, c.blendTime) << c.name;
    }
}

TEST_F(ModelAnimateTest, AChangeCrossFadesFromWhatPlayed) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    ModelAdvanceTime(0); // nothing moves without ModelAnimate
    ModelAnimate(model, 0.1f, nullptr, 0);
    ASSERT_EQ(instance->m_seqSlot.time, 10000);
    // A plain change starts a fade of 20000 ticks, all of it ramp-out, with the old sequence at
    // full weight at first. After 5000 ticks 15000 / 20000 = 0.75 of it is left.
    ModelPlaySequence(model, ONCE_SEQ, 0);
    EXPECT_EQ(instance->m_seqSlot.sequence, Seq(model, 1));
    EXPECT_EQ(instance->m_seqSlot.time, 50000);
    EXPECT_EQ(instance->m_blendSlot.sequence, Seq(model, 0));
    EXPECT_EQ(instance->m_blendSlot.time, 10000);
    EXPECT_EQ(instance->m_blendDuration, 20000);
    EXPECT_EQ(instance->m_blendRampOut, 20000);
    EXPECT_FLOAT_EQ(MdlAdvanceSequences(instance, 5000), 0.75f);

    // A second change within 0.1 s: slot B keeps the first sequence.
    ModelPlaySequence(model, SEAM, 0);
    EXPECT_EQ(instance->m_seqSlot.sequence, Seq(model, 2));
    EXPECT_EQ(instance->m_blendSlot.sequence, Seq(model, 0));
    // The running fade continues instead of starting again. Moving the half-faded second sequence
    // into slot B would make the pose jump.
    EXPECT_EQ(instance->m_blendElapsed, 5000);

    // 0x10 keeps the time of the sequence already playing; without it the sequence restarts.
    instance->m_seqSlot.time = 210000;
    // Keeping the time does not keep the flags: the slot takes the play flags of the new call.
    ModelPlaySequence(model, SEAM, MODEL_PLAY_NO_RESTART | MODEL_PLAY_ONCE);
    EXPECT_EQ(instance->m_seqSlot.time, 210000);
    EXPECT_EQ(instance->m_seqSlot.playFlags, MODEL_PLAY_NO_RESTART | MODEL_PLAY_ONCE);
    // The cut leaves no fade behind, and starting from the end puts the slot at 230000, the end of
    // the SEAM sequence.
    ModelPlaySequence(model, SEAM, MODEL_PLAY_CUT | MODEL_PLAY_FROM_END);
    EXPECT_EQ(instance->m_seqSlot.time, 230000);
    EXPECT_EQ(instance->m_blendDuration, 0);
}

// An id the model has is used directly. Otherwise its one fallback is tried, and after that the
// first sequence plays. 0xA leads to 0xB, which the model lacks, and the pair from 0xB to SEAM is
// not followed, so the result is sequence 0.
TEST_F(ModelAnimateTest, FallbacksAreFollowedOneStep) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    const ModelSequenceFallback pairs[] = {{0xA, 0xB}, {0xB, (int32_t)SEAM}, {0xC, (int32_t)SEAM}, {0xD, -1}};
    ModelSetSequenceFallbacks(4, pairs);
    const std::pair<uint32_t, unsigned> cases[] = {{SEAM, 2}, {0xC, 2}, {0xA, 0},
                                                   {0xD, 0},  {0xE, 0}, {ONCE_SEQ, 1}};
    for (auto [id, index] : cases) {
        ModelPlaySequence(model, id, MODEL_PLAY_CUT);
        EXPECT_EQ(instance->m_seqSlot.sequence, Seq(model, index)) << id;
    }
}

TEST_F(ModelAnimateTest, ABlendRampsASecondSequenceOverTheMain) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    // The second argument is an index into the sequences, not an id as in ModelPlaySequence; then
    // come the offset, duration, ramp-in and ramp-out in seconds and the weight. An offset of 5 s
    // would lie far behind the end, so the slot is held at 150000.
    ModelBlendSequence(model, 1, 5.0f, 0.1f, 0.025f, 0.025f, 0.5f); // offset past the end
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_BLENDING);
    EXPECT_EQ(instance->m_blendSlot.time, 150000);
    ModelBlendSequence(model, 2, 0, 1, 0.125f, 0.125f, 1); // ignored while blending
    EXPECT_EQ(instance->m_blendSlot.sequence, Seq(model, 1));
    // Half of the 2500-tick ramp-in times the weight 0.5 gives 0.25. The next step brings the
    // elapsed time to 5250, between the ramps, for the full 0.5, and the third to 10250, past the
    // duration of 10000.
    EXPECT_FLOAT_EQ(MdlAdvanceSequences(instance, 1250), 0.25f);
    EXPECT_FLOAT_EQ(MdlAdvanceSequences(instance, 4000), 0.5f);
    EXPECT_FLOAT_EQ(MdlAdvanceSequences(instance, 5000), 0); // over
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_BLENDING);

    // A change during a blend of weight below 0.5 fades the old main sequence out from 1 - w.
    ModelBlendSequence(model, 1, 0, 0.1f, 0.1f, 0, 0.5f);
    MdlAdvanceSequences(instance, 5000); // w = 0.25
    // The main sequence had 1 - 0.25 = 0.75 of the pose, more than the blended one, so it is the
    // one that fades out. Starting from 0.75 rather than 1 keeps its share of the pose continuous,
    // and the fade is 5000 ticks instead of the usual 20000.
    ModelPlaySequence(model, SEAM, 0);
    EXPECT_EQ(instance->m_blendSlot.sequence, Seq(model, 0));
    EXPECT_FLOAT_EQ(instance->m_blendWeight, 0.75f);
    EXPECT_EQ(instance->m_blendDuration, 5000);
    EXPECT_EQ(instance->m_blendRampOut, 5000);
}

// What passes down the links is the animation id, which each follower looks up in its own
// sequences. One call on the parent reaches the grandchild through the child, while a link made
// with MODEL_LINK_NO_SEQUENCE stays out of it.
TEST_F(ModelAnimateTest, FollowersPlayTheSameAnimationDownTheLinks) {
    HModel parent = Make();
    HModel child = Create(0x4010, Desc());
    HModel grandchild = Create(0x4011, Desc());
    HModel loner = Create(0x4012, Desc());
    // All four models come from the same description, so the parent's point id is also valid on
    // the child.
    const uint32_t point = MdlActionPointId(Instance(parent)->m_skel->m_skeleton, 0);
    ModelLink(parent, point, child, 0);
    ModelLink(child, point, grandchild, 0);
    ModelLink(parent, point, loner, MODEL_LINK_NO_SEQUENCE);
    ModelPlaySequence(parent, SEAM, MODEL_PLAY_CUT);
    EXPECT_EQ(Instance(child)->m_seqSlot.sequence, Seq(child, 2));
    EXPECT_EQ(Instance(grandchild)->m_seqSlot.sequence, Seq(grandchild, 2));
    EXPECT_EQ(Instance(loner)->m_seqSlot.sequence, Seq(loner, 0));
    // A blend on the parent reaches a follower as an ordinary change of its main sequence, not as
    // a blend.
    ModelBlendSequence(parent, 1, 0, 0.1f, 0, 0, 1);
    EXPECT_EQ(Instance(grandchild)->m_seqSlot.sequence, Seq(grandchild, 1)); // the blended id
}

TEST_F(ModelAnimateTest, OverlaysMoveOnlyTheirDeformerNodes) {
    MdlDesc desc = Desc();
    desc.tracks = 4;
    // Entries are node index + 1, so 3, 2, 9 name nodes 2, 1 and 8. The skeleton has nodes 0 to 3,
    // so 8 gets no overlay, and the overlays come out ordered by node rather than in the order
    // listed.
    desc.deformers = {{ONCE_SEQ, {3, 2, 9}}}; // nodes 2 and 1; 8 is past the skeleton
    HModel model = Create(0x4020, desc);
    MdlInstance* instance = Instance(model);
    GrLogCapture log;
    // Two ways to have nothing to overlay: 0x999 is no sequence of the model, while SEAM (0x12c)
    // is one but has no deformer entry. Both are logged and add no overlay.
    ModelPlayOverlay(model, 0x999, 0.5f, 0);
    ModelPlayOverlay(model, SEAM, 0.5f, 0);
    EXPECT_EQ(log.Count(LOG_DEBUG, "has no deformers for sequence 0x999"), 1u);
    EXPECT_EQ(log.Count(LOG_DEBUG, "has no deformers for sequence 0x12c:0"), 1u);
    // The weight of 2 is limited to 1, and the slot starts at the sequence's start, 50000.
    ModelPlayOverlay(model, ONCE_SEQ, 2.0f, 0);
    ASSERT_EQ(instance->m_overlays.size(), 2u);
    EXPECT_EQ(instance->m_overlays[0].node, 1u);
    EXPECT_EQ(instance->m_overlays[1].node, 2u);
    EXPECT_EQ(instance->m_overlays[0].weight, 1.0f);
    EXPECT_EQ(instance->m_overlays[0].slot.time, 50000);

    // The time counts in seconds from the sequence's start: 50000 + 25000 = 75000. It applies to
    // the overlays of all the nodes of that sequence.
    ModelSetOverlayTime(model, ONCE_SEQ, 0.25f);
    EXPECT_EQ(instance->m_overlays[1].slot.time, 75000);
    ModelPlayOverlay(model, ONCE_SEQ, 1, MODEL_PLAY_NO_RESTART);
    EXPECT_EQ(instance->m_overlays[1].slot.time, 75000);
    // Playing it again restarts the existing overlays instead of adding a second one per node,
    // hence the count of two below.
    ModelPlayOverlay(model, ONCE_SEQ, 1, MODEL_PLAY_ONCE);
    EXPECT_EQ(instance->m_overlays[1].slot.time, 50000);
    ASSERT_EQ(instance->m_overlays.size(), 2u);

    TArray<HGrModel> list;
    // From 50000 the half-second steps reach 100000 and then 150000, the end. The step that
    // arrives there still counts as a change, so it takes the third call to remove the overlays.
    ModelAnimate(model, 0.5f, &list, 0);
    EXPECT_EQ(instance->m_overlays.size(), 2u);
    ModelAnimate(model, 0.5f, &list, 0); // held at the end: no change, so the overlay ends
    ModelAnimate(model, 0.5f, &list, 0);
    EXPECT_TRUE(instance->m_overlays.empty());

    ModelPlayOverlay(model, ONCE_SEQ, 1, 0);
    ModelStopOverlay(model, ONCE_SEQ);
    EXPECT_TRUE(instance->m_overlays.empty());
}

TEST_F(ModelAnimateTest, ADeformerWeightReachesOnlyThePlayingOverlayOfItsSequence) {
    MdlDesc desc = Desc();
    desc.tracks = 4;
    desc.deformers = {{LOOP, {4}}, {ONCE_SEQ, {3, 2}}}; // node 3; nodes 2 and 1
    HModel model = Create(0x4022, desc);
    MdlInstance* instance = Instance(model);
    ModelPlayOverlay(model, LOOP, 1, 0);
    ModelPlayOverlay(model, ONCE_SEQ, 1, 0);
    ASSERT_EQ(instance->m_overlays.size(), 3u);
    // Returns the weights in the order of m_overlays, which is by node and not by the order the
    // sequences were played.
    const auto weights = [&] {
        std::vector<float> w;
        for (const MdlOverlay& overlay : instance->m_overlays) w.push_back(overlay.weight);
        return w; // by node: 1 and 2 of ONCE_SEQ, 3 of LOOP
    };
    const struct { float weight, want; } cases[] = {{0.25f, 0.25f}, {3, 1}, {-1, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        // The flag is cleared first so that finding it set afterwards proves this call asked for a
        // new pose.
        instance->m_flags &= ~MODEL_FLAG_DIRTY; // as after a pose
        ModelSetDeformerWeight(model, ONCE_SEQ, c.weight);
        EXPECT_EQ(weights(), (std::vector<float>{c.want, c.want, 1})) << c.weight;
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY) << c.weight; // posed again with the new weight
    }
    // A sequence with no overlay playing, and an id with no sequence: nothing changes.
    instance->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelSetDeformerWeight(model, SEAM, 0.5f);
    ModelSetDeformerWeight(model, 0x999, 0.5f);
    // The zeros are left over from the NaN case. They also show that an overlay of weight 0 stays
    // in the list and is not taken as stopped.
    EXPECT_EQ(weights(), (std::vector<float>{0, 0, 1}));
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_DIRTY);
}

// Sequence 0x900 takes its tracks from an animation file with one node, while the model has three.
// Nodes 1 and 2 would have no track there, so the model's own tracks must serve for the pose.
TEST_F(ModelAnimateTest, AnAnimationFileWithoutEveryNodePosesFromTheModelsOwnTracks) {
    MdlDesc animation = Desc(); // one node
    WriteStream(0x4031, MDL_STREAM_EXPANDED, MdlWriteFile(animation));
    MdlDesc desc = Desc();
    desc.tracks = 3;
    desc.animationNames = {IdPath(0x4031)};
    // The last field, 1, selects the first animation file. The id lies above POINT, so the
    // sequence list stays in ascending order.
    desc.sequenceRecords.push_back({0x900, 0, 40000, 0, 1});
    HModel model = Create(0x4030, desc);
    MdlInstance* instance = Instance(model);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    ASSERT_EQ(instance->m_skel->m_lineage.size(), 1u);
    ASSERT_NE(instance->m_skel->m_lineage[0], nullptr);
    ModelPlaySequence(model, 0x900, 0);
    TArray<HGrModel> list;
    ModelAnimate(model, 0.1f, &list, 0);
    EXPECT_EQ(ModelIsPosed(model), 1u);
}

TEST_F(ModelAnimateTest, SequenceQuestions) {
    HModel model = Make();
    // The outputs start at 9, a value no answer here has, so a call that leaves them unwritten is
    // noticed.
    unsigned count = 9, first = 9;
    ModelFindSequences(model, ONCE_SEQ, &count, &first);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first, 1u);
    ModelFindSequences(model, 250, &count, &first);
    EXPECT_EQ(count, 0u);
    // For an absent id the first index is where it would stand in the id order: 250 falls between
    // ONCE_SEQ at 1 and SEAM at 2.
    EXPECT_EQ(first, 2u);
    ModelSequenceInfo info;
    EXPECT_EQ(ModelGetSequenceInfo(model, 1, &info), 100000);
    EXPECT_EQ(info.id, ONCE_SEQ);
    EXPECT_FLOAT_EQ(info.seconds, 1.0f);
    GrLogCapture log;
    // A bad index is logged and answered with sequence 0, so the caller gets a usable length and
    // id. ModelGetSequenceEvents differs: it returns null and a count of zero.
    EXPECT_EQ(ModelGetSequenceInfo(model, 7, &info), 50000);
    EXPECT_EQ(info.id, LOOP);
    EXPECT_EQ(log.Count(LOG_ERROR, "Attempt to query invalid sequence 7"), 1u);
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    ASSERT_EQ(ids.Count(), 5u);
    EXPECT_EQ(ids[4], POINT);
    unsigned events = 9;
    EXPECT_EQ(ModelGetSequenceEvents(model, 7, &events), nullptr);
    EXPECT_EQ(events, 0u);
}

TEST_F(ModelAnimateTest, TheReaderRefusesSequencesThatRunBackwardsOrLoopOnNothing) {
    // In turn: an end before the start, a loop start equal to the length, which leaves a loop of
    // zero ticks to wrap by, and 0xFFFFFFFF, which a signed comparison would take for -1 and let
    // through. A sequence of no length with loop start 0, such as POINT in Desc(), is accepted.
    const MdlDescSequence cases[] = {{1, 100, 50}, {1, 0, 100, 100}, {1, 0, 100, 0xFFFFFFFF}};
    for (const MdlDescSequence& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.sequenceRecords = {c};
        // Removes the fixture's sound record so that the sequence is the one thing the reader can
        // object to.
        desc.soundRecords.clear();
        const std::vector<uint8_t> chunk = MdlWriteSkeleton(desc);
        MdlSkeleton skeleton;
        EXPECT_EQ(MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size()), MDL_FAIL_NO_SEQUENCES)
            << c.start << " " << c.end << " " << c.loopStart;
    }
}

TEST_F(ModelAnimateTest, AnimateWithoutAListFiresEventsAndPosesNothing) {
    HModel model = Make();
    Instance(model)->m_seqSlot.time = 45000;
    // Without a list the slot still moves and its events fire, but the pose is put off. The dirty
    // flag in the result tells that one is still due.
    EXPECT_TRUE(ModelAnimate(model, 0.1f, nullptr, 0) & MODEL_FLAG_DIRTY);
    EXPECT_EQ(Sounds(), (std::vector<std::u16string>{u"3.wav", u"0.wav"}));
    EXPECT_EQ(ModelIsPosed(model), 0u);
    EXPECT_EQ(Instance(model)->m_seqSlot.time, 5000);
}

TEST_F(ModelAnimateTest, AnimatePosesAndAppendsTheModel) {
    const MathVec3 at = {10, 20, 30};
    HModel model = Create(0x4003, Desc(), 0, at);
    MdlInstance* instance = Instance(model);
    TArray<HGrModel> list;
    ModelAnimate(model, 0.01f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], instance->m_grModel);
    EXPECT_EQ(ModelIsPosed(model), 1u);
    // Loads the posed model's transform 0 as the world matrix. The translation sits in the fourth
    // column of its three rows.
    GrModelLoadTransform(instance->m_grModel, 0);
    const GrMatrix* m = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    EXPECT_FLOAT_EQ(m->m[0][3], 10);
    EXPECT_FLOAT_EQ(m->m[1][3], 20);
    EXPECT_FLOAT_EQ(m->m[2][3], 30);
    ModelAnimate(model, 0.01f, nullptr, MODEL_UPDATE_NO_DRAW);
    TArray<HGrModel> hidden;
    ModelAnimate(model, 0.01f, &hidden, MODEL_UPDATE_NO_DRAW);
    EXPECT_EQ(hidden.Count(), 0u);
}

TEST_F(ModelAnimateTest, LateTexturesFadeInAcrossAClockWrap) {
    // Static because the lambda below captures nothing, and set apart from its declaration because
    // a static keeps its value when the test is repeated in one process.
    static bool s_ready;
    s_ready = false;
    MdlSetMaterialsReadyCheck([](const MdlInstance*) { return s_ready; });
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    // Placed so that the first 0.1 s step lands on INT32_MAX and the next one wraps, which puts
    // the wrap inside the fade.
    MdlSetClock((uint32_t)INT32_MAX - 10000);
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(list.Count(), 0u); // not drawn before the textures are ready
    s_ready = true;
    // The fade starts at the first update that finds the textures ready and lasts 40000 ticks.
    // After 10000 the alpha is 255 / 4 = 63.75, cut to 63; after 30000 it is 191.25, cut to 191;
    // then it stays at 255.
    const std::pair<float, uint32_t> steps[] = {{0, 0}, {0.1f, 63}, {0.2f, 191}, {0.1f, 255}, {0.1f, 255}};
    for (auto [seconds, alpha] : steps) {
        ModelAdvanceTime(seconds);
        ModelAnimate(model, seconds, &list, 0);
        EXPECT_EQ(instance->m_drawAlpha, alpha) << MdlClock();
    }
    EXPECT_FALSE(instance->m_stateFlags & MDL_STATE_FADE_PENDING);
}

// The counterpart of the late case: the fade is for textures that were not ready at the model's
// first draw, so here the model is appended at full alpha in the first update.
TEST_F(ModelAnimateTest, TexturesReadyAtTheFirstDrawShowAtOnce) {
    HModel model = Make();
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(Instance(model)->m_drawAlpha, 255u);
}

TEST_F(ModelAnimateTest, DirectionsNotOfUnitLengthAreLoggedAndReplaced) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    struct Case {
        const char* name;
        MathVec3 forward, up;
        bool refused;
    };
    // The squared length may differ from 1 by less than 0.01: 1.0049 squared is 1.0098 and passes,
    // 1.005 squared is 1.010025 and does not. A bad up vector also costs the forward vector, so
    // the last case loses its valid {1, 0, 0}.
    const Case cases[] = {
        {"unit", {1, 0, 0}, {0, 0, -1}, false},
        {"forward twice as long", {0, 2, 0}, {0, 0, -1}, true},
        {"squared length 1.0098", {0, 1.0049f, 0}, {0, 0, -1}, false},
        {"squared length 1.01", {0, 1.005f, 0}, {0, 0, -1}, true},
        {"up of zero", {1, 0, 0}, {0, 0, 0}, true},
    };
    const MathVec3 at = {1, 2, 3};
    for (const Case& c : cases) {
        GrLogCapture log;
        instance->m_flags &= ~(MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY);
        ModelSetPosition(model, &at, &c.forward, &c.up);
        EXPECT_EQ(log.Count(LOG_ERROR, "ModelSetPosition: Invalid forward"), c.refused ? 1u : 0u) << c.name;
        const MathVec3 forward = c.refused ? MathVec3{0, 1, 0} : c.forward;
        EXPECT_EQ(instance->m_forward.x, forward.x) << c.name;
        EXPECT_EQ(instance->m_forward.y, forward.y) << c.name;
        // The position is taken even when the directions are refused.
        EXPECT_EQ(instance->m_position.z, 3) << c.name;
        EXPECT_EQ(instance->m_flags & (MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY),
                  MODEL_FLAG_ORIENTED | MODEL_FLAG_DIRTY)
            << c.name;
    }
    GrLogCapture log;
    const MathVec3 longForward = {0, 2, 0};
    // The overload without an up vector logs the same error but stores the forward vector as
    // given, here with length 2.
    ModelSetPosition(model, &at, &longForward); // logged, kept
    EXPECT_EQ(log.Count(LOG_ERROR, "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)"), 1u);
    EXPECT_EQ(instance->m_forward.y, 2);
}

TEST_F(ModelAnimateTest, ATranslationDropsTheOrientation) {
    HModel model = Make();
    MdlInstance* instance = Instance(model);
    const MathVec3 at = {5, 6, 7}, forward = {1, 0, 0}, up = {0, 0, -1};
    ModelSetPosition(model, &at, &forward, &up);
    TArray<HGrModel> list;
    ModelAnimate(model, 0, &list, MODEL_UPDATE_NO_LOD);
    GrModelLoadTransform(instance->m_grModel, 0);
    EXPECT_NEAR(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][0], 0, 1e-6); // turned
    ModelSetTranslation(model, &at);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_ORIENTED);
    ModelSetScale(model, 2);
    EXPECT_EQ(ModelGetScale(model), 2);
    ModelAnimate(model, 0, &list, MODEL_UPDATE_NO_LOD);
    GrModelLoadTransform(instance->m_grModel, 0);
    const GrMatrix* m = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    const float expected[3][4] = {{2, 0, 0, 5}, {0, 2, 0, 6}, {0, 0, 2, 7}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_NEAR(m->m[r][c], expected[r][c], 1e-5) << r << c;
    float rows[3][4];
    // The basis built from the stored directions must match the unturned matrix, which shows that
    // ModelSetTranslation reset m_forward and m_up as well as the flag.
    ModelPlacementBasis(&at, &instance->m_forward, &instance->m_up, 2, rows[0], rows[1], rows[2]);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) EXPECT_EQ(rows[r][c], expected[r][c]) << r << c;
}

TEST_F(ModelAnimateTest, TheDetailLevelFollowsTheDistanceToTheView) {
    // Squared distances at the two limits for a size of 72: 500 squared is 250000 and 1250 squared
    // is 1562500. A distance exactly on a limit already takes the coarser level.
    const std::pair<float, unsigned> levels[] = {{249999, 1}, {250000, 2}, {1562499, 2}, {1562500, 4}};
    for (auto [distanceSq, level] : levels) EXPECT_EQ(MdlDetailLevel(distanceSq, 72), level) << distanceSq;
    EXPECT_EQ(MdlDetailLevel(0, 0), 4u); // no size: nothing compares
    EXPECT_EQ(MdlDetailLevel(100, 144), 1u);

    HModel model = Make(); // bounding cylinder 0: radius 36, 72 high
    MdlInstance* instance = Instance(model);
    // The view stands at the origin, so a model placed at y = distance is exactly that far from
    // it.
    ModelSetView(0, 0, 0, 0, 1, 0);
    const std::pair<float, unsigned> distances[] = {{499.99f, 1}, {500, 2}, {1250, 4}, {10, 1}};
    TArray<HGrModel> list;
    for (auto [distance, level] : distances) {
        const MathVec3 at = {0, distance, 0};
        ModelSetTranslation(model, &at);
        ModelAnimate(model, 0, &list, 0);
        // The low three bits of the state flags hold the chosen level, as 1, 2 or 4.
        EXPECT_EQ(instance->m_stateFlags & 7, level) << distance;
    }
    const MathVec3 far = {0, 5000, 0};
    ModelSetTranslation(model, &far);
    EXPECT_EQ(ModelForceHighLod(1), 1);
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(instance->m_stateFlags & 7, 1u);
    EXPECT_EQ(ModelForceHighLod(0), -1);
    // At a distance of 5000 the choice would be 4. The update leaves the level at 1 from the
    // forced update before, and the next one without the flag brings 4.
    ModelAnimate(model, 0, &list, MODEL_UPDATE_NO_LOD); // no choice made
    EXPECT_EQ(instance->m_stateFlags & 7, 1u);
    ModelAnimate(model, 0, &list, 0);
    EXPECT_EQ(instance->m_stateFlags & 7, 4u);
}

TEST_F(ModelAnimateTest, ImpostorSuppressionNests) {
    // The return value is the step made, not the count: after the third call one suppression is
    // still held, yet it returns -1. The count is shared by all models, so the calls here are
    // balanced.
    EXPECT_EQ(ModelSuppressImpostors(1), 1);
    ModelSuppressImpostors(1);
    EXPECT_EQ(ModelSuppressImpostors(0), -1);
    EXPECT_TRUE(MdlImpostorsSuppressed());
    ModelSuppressImpostors(0);
    EXPECT_FALSE(MdlImpostorsSuppressed());
}

TEST_F(ModelAnimateTest, ViewsKeepTheirBasesAndNest) {
    // Looking along +y is horizontal, so the basis that faces the view and the upright one come
    // out the same.
    ModelSetView(1, 2, 3, 0, 1, 0);
    const MdlView& view = MdlCurrentView();
    const float facing[3][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    const float upright[3][4] = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(view.bases[0][r][c], facing[r][c]) << r << c;
            EXPECT_FLOAT_EQ(view.bases[1][r][c], upright[r][c]) << r << c;
        }
    // A copy, because MdlCurrentView returns a reference whose contents the next ModelSetView
    // changes.
    const MdlView before = MdlCurrentView();
    // Straight up has no horizontal part to build a basis from, so the position changes and the
    // bases of the last usable direction remain, byte for byte.
    ModelSetView(5, 5, 5, 0, 0, 1); // vertical: the bases stay
    EXPECT_EQ(MdlCurrentView().position.x, 5);
    EXPECT_EQ(memcmp(MdlCurrentView().bases, before.bases, sizeof before.bases), 0);

    const unsigned start = MdlViewCount();
    ASSERT_EQ(start, 1u);
    for (unsigned i = 0; i < 8; ++i) ModelPushView();
    EXPECT_EQ(MdlViewCount(), 9u);
    // Changes just the top of the stack. After the eight pops the first view still has x = 5, so a
    // push copies the view rather than sharing it.
    ModelSetView(9, 9, 9, 1, 0, 0);
    for (unsigned i = 0; i < 8; ++i) ModelPopView();
    EXPECT_EQ(MdlViewCount(), 1u);
    EXPECT_EQ(MdlCurrentView().position.x, 5); // the pushed copies went, the first view stays
}

} // namespace
