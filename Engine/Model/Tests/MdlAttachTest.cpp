// MdlAttachTest.cpp: what a model carries as it animates: sound-script values, sounds that follow the model,
// children and action points placed by their nodes, and child models spawned by sequence events.
#include "Engine/Model/MdlAttach.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/Tests/SndScriptTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Animates small fixture models and checks what reaches their sounds, action points and children.
// Most tests write a description to a file, create a model from it, step ModelAnimate and then
// read the calls kept in MdlSoundRecorder or the fields of the MdlInstance. One fixture runs the
// real sound engine on the mute device instead, to cover a script that is still loading. Sequence
// time runs at 100000 units a second, so the length of each step decides which events it passes.
constexpr uint32_t PARENT_ID = 0x4100, CHILD_ID = 0x4101, MISSING_ID = 0x4102;
// The fixture's points stand in the order A, focus, B. NodeDesc lists its offsets in that order,
// and the spawn tests find B's children at m_actionPoints[2].
constexpr uint32_t POINT_A = 0x1001, POINT_FOCUS = 0x64B0B3FA, POINT_B = 0x1002;

class MdlAttachTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        MdlSetClock(0);
    }
    // The fixture model: a loop of 0-50000 playing, an ambient sound at (10, 0, 0) and a sound event at 1000.
    static MdlDesc SoundDesc() {
        MdlDesc desc = MdlFixtureModel();
        MdlDescSound event;
        event.sequence = 0;
        event.key = 1000;
        MdlDescSound ambient;
        // Only the offset is set, with no sequence or key, so this sound starts with the model and
        // not at an event.
        ambient.offset[0] = 10;
        desc.soundRecords = {event, ambient};
        return desc;
    }
    // Two nodes: the first carries point A, the second (its child) the focus point and point B.
    static MdlDesc NodeDesc() {
        MdlDesc desc = MdlFixtureModel();
        desc.tracks = 2;
        // The bits from 8 up hold how many points a node carries, handed out in order: the first
        // node takes one, the second the next two.
        desc.nodeFlags = {1u << 8, 2u << 8};
        desc.pointOffsets = {{1, 2, 3}, {0, 0, -10}, {5, 0, 0}};
        return desc;
    }
    // Reads the position the renderer would use, not the instance's own m_position. It loads the
    // model's transform 0 as the world matrix, whose last column is the translation, and so
    // replaces the world transform that was set before.
    static MathVec3 Translation(HGrModel model) {
        GrModelLoadTransform(model, 0);
        const GrMatrix* m = GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        return {m->m[0][3], m->m[1][3], m->m[2][3]};
    }
    static void ExpectVec(const MathVec3& actual, const MathVec3& expected, const char* what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
    }
};

// Four calls give three records, as storing the same value again is dropped. Key 7 is set before
// key 3, so the order checked at the end shows that a new sound gets the values sorted by key and
// not by time of storing.
TEST_F(MdlAttachTest, SoundValuesAreKeptByKeyAndReachEverySound) {
    HModel model = Create(PARENT_ID, SoundDesc());
    ASSERT_EQ(MdlSoundRecorder::sounds.size(), 1u); // the ambient sound
    const HModelSound ambient = MdlSoundRecorder::sounds[0];
    ModelSetSoundValue(model, 7, 1);
    ModelSetSoundValue(model, 3, 2);
    ModelSetSoundValue(model, 7, 1); // unchanged: nothing reaches the sounds
    ModelSetSoundValue(model, 7, 5);
    ASSERT_EQ(MdlSoundRecorder::values.size(), 3u);
    const uint32_t keys[] = {7, 3, 7};
    const int32_t values[] = {1, 2, 5};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(MdlSoundRecorder::values[i].sound, ambient);
        EXPECT_EQ(MdlSoundRecorder::values[i].key, keys[i]);
        EXPECT_EQ(MdlSoundRecorder::values[i].value, values[i]);
    }
    // The event sound at 1000 starts with every stored value, in key order.
    MdlSoundRecorder::values.clear();
    TArray<HGrModel> list;
    // 0.02 s is 2000 units, enough to pass the event at 1000. The two values recorded both go to
    // the new sound; the ambient one is not sent its values again.
    ModelAnimate(model, 0.02f, &list, 0);
    ASSERT_EQ(MdlSoundRecorder::sounds.size(), 2u);
    ASSERT_EQ(MdlSoundRecorder::values.size(), 2u);
    EXPECT_EQ(MdlSoundRecorder::values[0].sound, MdlSoundRecorder::sounds[1]);
    EXPECT_EQ(MdlSoundRecorder::values[0].key, 3u);
    EXPECT_EQ(MdlSoundRecorder::values[1].key, 7u);
    EXPECT_EQ(MdlSoundRecorder::values[1].value, 5);
}

// The model on the sound engine itself (the mute device), as the game runs it: the fixture model's ambient
// sound is a script that copies its own value of one key into the engine's table at every step.
class MdlAttachSoundEngineTest : public MdlAttachTest {
protected:
    static constexpr uint32_t ATTACH_VALUE_KEY = 0x30000D01, ATTACH_VALUE_MIRROR = 0x30000D11;
    void SetUp() override {
        MdlAttachTest::SetUp();
        SndSetDeviceSetting(SND_DEVICE_MUTE);
        SndLoadCategories(nullptr);
        SndInitialize(1);
        // Reads the script's own value of the first key, stores it under the mirror key, waits and
        // jumps back to the start. The loop is what lets a value set later show up in the mirror
        // too.
        const std::string script = ScriptAsm()
                                       .Push((int32_t)ATTACH_VALUE_KEY)
                                       .Op(SND_OP_GETLOCAL)
                                       .Push((int32_t)ATTACH_VALUE_MIRROR)
                                       .Op(SND_OP_SETVALUE)
                                       .Push(20)
                                       .Op(SND_OP_WAIT)
                                       .Jump(SND_OP_JMP, 0)
                                       .Container();
        WriteStream(MDL_FIXTURE_SOUND_ID, 0, std::vector<uint8_t>(script.begin(), script.end()));
    }
    // Runs even when an ASSERT has ended the test early, so the ready check and the mute device
    // never leak into later tests. The engine is shut down before the base fixture takes its own
    // state apart.
    void TearDown() override {
        SndDestroy();
        SndCacheSetReadyCheckForTest(nullptr);
        SndSetDeviceSetting(SND_DEVICE_DEFAULT);
        MdlAttachTest::TearDown();
    }
    // Moves the clock by 20 before each update, so every update sees time pass; five frames cover
    // 100.
    static void SoundFrames(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            TimeAdvance(20);
            SndUpdate();
        }
    }
    // Static, so that the ready check, a lambda without captures, can read it.
    static inline bool s_held = false; // the script file is held as still being read
};

TEST_F(MdlAttachSoundEngineTest, AttachedScriptGetsValuesStoredBeforeAndAfterItLoaded) {
    s_held = true;
    // Installed before the model is created, because creating it already starts the ambient sound
    // and with it the read of the script.
    SndCacheSetReadyCheckForTest([](HFile) { return !s_held; });
    HModel model = Create(PARENT_ID, MdlFixtureModel());
    ASSERT_EQ(Instance(model)->m_attachedSounds.size(), 1u);
    // Stored while no script runs yet, so the value has to be kept until the script starts. The
    // mirror reading 5 later shows that it was.
    ModelSetSoundValue(model, ATTACH_VALUE_KEY, 5);
    SoundFrames(5);
    ASSERT_EQ(SndGetStat(2), 0u); // the script is still being read
    s_held = false;
    SoundFrames(5);
    ASSERT_EQ(SndGetStat(2), 1u);
    EXPECT_EQ(SndGetValue(ATTACH_VALUE_MIRROR), 5);
    ModelSetSoundValue(model, ATTACH_VALUE_KEY, 9);
    SoundFrames(2);
    EXPECT_EQ(SndGetValue(ATTACH_VALUE_MIRROR), 9);
}

TEST_F(MdlAttachTest, SoundsFollowTheModelUntilTheyEnd) {
    HModel model = Create(PARENT_ID, SoundDesc());
    MdlInstance* instance = Instance(model);
    const MathVec3 at = {100, 0, 0};
    ModelSetTranslation(model, &at);
    TArray<HGrModel> list;
    // Each step is 0.001 s, or 100 units. The three steps reach only 300, short of the event at
    // 1000, so the ambient sound is the only one in play.
    ModelAnimate(model, 0.001f, &list, 0);
    ASSERT_EQ(MdlSoundRecorder::moves.size(), 1u);
    ExpectVec(MdlSoundRecorder::moves[0].position, {110, 0, 0}, "the ambient sound at its offset");
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_HAS_SOUNDS);

    // Makes the recorder report the sound as ended. The next step drops it from the list and
    // clears the flag along with the last sound.
    MdlSoundRecorder::ended.push_back(MdlSoundRecorder::sounds[0]);
    ModelAnimate(model, 0.001f, &list, 0);
    EXPECT_TRUE(instance->m_attachedSounds.empty());
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_HAS_SOUNDS);
    // Cleared after the step that drops the sound, so only moves from the step that follows would
    // count.
    MdlSoundRecorder::moves.clear();
    ModelAnimate(model, 0.001f, &list, 0);
    EXPECT_TRUE(MdlSoundRecorder::moves.empty()); // the ended sound was forgotten
}

// Links two children in two ways. Without a flag the child's render transform follows point B;
// with MODEL_LINK_PLACE_AT_POINT the instance's own position and axes are set from point A.
TEST_F(MdlAttachTest, NodesPlaceTheirPointsAndChildren) {
    HModel parent = Create(PARENT_ID, NodeDesc());
    HModel attached = Create(CHILD_ID, MdlFixtureModel());
    HModel placed = Create(CHILD_ID, MdlFixtureModel());
    ModelLink(parent, POINT_B, attached, 0);
    ModelLink(parent, POINT_A, placed, MODEL_LINK_PLACE_AT_POINT);
    const MathVec3 at = {100, 200, 0};
    ModelSetTranslation(parent, &at);
    TArray<HGrModel> list;
    ModelAnimate(parent, 0.001f, &list, 0);

    struct Case {
        uint32_t id;
        MathVec3 position;
    };
    // Each position is the parent's translation plus the point's offset: A is (100, 200, 0) + (1,
    // 2, 3) = (101, 202, 3).
    const Case cases[] = {{POINT_A, {101, 202, 3}}, {POINT_FOCUS, {100, 200, -10}}, {POINT_B, {105, 200, 0}}};
    for (const Case& c : cases) {
        TArray<MathVec3> positions, directions;
        ModelGetActionPoints(parent, c.id, &positions, &directions);
        ASSERT_EQ(positions.Count(), 1u);
        ExpectVec(positions[0], c.position, "point");
        ExpectVec(directions[0], {0, 1, 0}, "direction");
    }
    ExpectVec(Translation(Instance(attached)->m_grModel), {105, 200, 0}, "attached child's transform 0");
    const MdlInstance* child = Instance(placed);
    ExpectVec(child->m_position, {101, 202, 3}, "placed child");
    ExpectVec(child->m_forward, {0, 1, 0}, "placed child's forward");
    ExpectVec(child->m_up, {0, 0, -1}, "placed child's up");
    EXPECT_TRUE(child->m_flags & MODEL_FLAG_ORIENTED);
}

TEST_F(MdlAttachTest, NodesNamingMorePointsThanTheSkeletonHasCarryNothingMore) {
    MdlDesc desc = NodeDesc();
    // Both nodes claim 31 points where the skeleton has three. The first node takes all three and
    // nothing is left for the second, so B is found once and not twice.
    desc.nodeFlags = {31u << 8, 31u << 8};
    HModel parent = Create(PARENT_ID, desc);
    TArray<HGrModel> list;
    ModelAnimate(parent, 0.001f, &list, 0);
    TArray<MathVec3> positions;
    ModelGetActionPoints(parent, POINT_B, &positions, nullptr);
    ASSERT_EQ(positions.Count(), 1u);
    ExpectVec(positions[0], {5, 0, 0}, "the last point, on the first node");
}

// An event fires when its time lies in the step's range, start included and end excluded. A step
// from 5000 to 10000 misses the event at 10000, and one from 10000 to 10001 fires it. From 45000,
// a step of 20000 wraps at 50000 and runs on to 15000, passing 10000 on the way.
TEST_F(MdlAttachTest, SequenceEventsSpawnChildModels) {
    struct Case {
        const char* what;
        int32_t from, dt;
        uint32_t flag = 0;
        uint32_t nameFile = CHILD_ID;
        unsigned spawned;
    };
    const Case cases[] = {
        {"before the event", 0, 5000, 0, CHILD_ID, 0},
        {"up to the event", 5000, 5000, 0, CHILD_ID, 0},
        {"from the event", 10000, 1, 0, CHILD_ID, 1},
        {"across the loop's end", 45000, 20000, 0, CHILD_ID, 1},
        {"an event not for spawning", 5000, 10000, 1, CHILD_ID, 0},
        {"a child that does not load", 5000, 10000, 0, MISSING_ID, 0},
    };
    MdlDesc child = MdlFixtureModel();
    // The value names the point of the parent that the child hangs on, which is why it is looked
    // up under B below.
    child.attachValue = POINT_B;
    WriteStream(CHILD_ID, MDL_STREAM_EXPANDED, MdlWriteFile(child));
    uint32_t fileId = PARENT_ID + 0x10; // one file each: the cache reads a name once
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.children = {{10000, 0, c.flag}};
        desc.childNames = {IdPath(c.nameFile)};
        HModel parent = Create(fileId++, desc);
        MdlInstance* instance = Instance(parent);
        ASSERT_EQ(instance->m_childCount, 0u) << c.what;
        // Counted after the parent exists, so the difference is the spawned child alone. For the
        // missing file it must stay at zero: a failed load may leave no instance behind.
        const unsigned live = MdlInstanceLiveCount();
        instance->m_seqSlot.time = c.from;
        // Turns units into seconds. The added 1e-7 s is a hundredth of a unit, enough to make up
        // for float rounding but too little to reach the next unit.
        ModelAnimate(parent, (float)c.dt / 100000 + 1e-7f, nullptr, 0);
        EXPECT_EQ(instance->m_childCount, c.spawned) << c.what;
        EXPECT_EQ(MdlInstanceLiveCount(), live + c.spawned) << c.what; // nothing else is kept alive
        if (!c.spawned) continue;
        const MdlInstance* spawned = instance->m_actionPoints[2].children.at(0);
        EXPECT_TRUE(spawned->m_flags & MODEL_FLAG_LINK_ATTACHED) << c.what; // released once done
    }
}

TEST_F(MdlAttachTest, ADiskModelsEventsNameFilesInItsFolder) {
    // Writes a model file into the scratch folder and returns its path with backslashes, the form
    // ModelCreate is given here.
    const auto write = [this](const std::string& name, const MdlDesc& desc) {
        const std::vector<uint8_t> bytes = MdlWriteFile(desc);
        std::ofstream(m_folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
        std::u16string path = Wide(m_folder + "/" + name);
        for (char16_t& c : path)
            if (c == u'/') c = u'\\';
        return path;
    };
    MdlDesc child = MdlFixtureModel();
    // The child has no sounds of its own, so the single recorded call must come from the parent's
    // event.
    child.soundRecords.clear();
    child.attachValue = POINT_B;
    write("c.mdl", child);
    MdlDesc desc = MdlFixtureModel();
    MdlDescSound event;
    event.sequence = 0;
    event.key = 1000;
    desc.soundRecords = {event};
    desc.soundNames = {u"s.wav"};
    desc.children = {{1000, 0}};
    desc.childNames = {u"c.mdl"};
    const MathVec3 origin = {0, 0, 0};
    HModel parent = Keep(ModelCreate(write("p.mdl", desc).c_str(), &origin, 0, nullptr));
    ASSERT_EQ(ModelIsLoaded(parent), 1u);
    // 2000 units pass both the sound and the child event at 1000 in one step.
    ModelAnimate(parent, 0.02f, nullptr, 0);
    ASSERT_EQ(MdlSoundRecorder::calls.size(), 1u);
    const std::u16string& sound = MdlSoundRecorder::calls[0].name;
    // Only the last part of the folder's path is compared, so the check does not depend on how the
    // rest of the path is written.
    const std::u16string folder = Wide(m_folder.substr(m_folder.rfind('/') + 1));
    EXPECT_NE(sound.find(folder), std::u16string::npos); // joined to the model's folder
    EXPECT_EQ(sound.substr(sound.size() - 5), u"s.wav");
    EXPECT_EQ(Instance(parent)->m_actionPoints[2].children.size(), 1u); // c.mdl found beside it
}

} // namespace
