// The model API on built and unbuilt instances: linking at action points, alpha that children follow, the
// points, focus, bounds, file values and sound files a model answers, render modes and blit textures.
#include "Engine/Model/Tests/MdlModelFixture.h"

namespace {

using ModelApiTest = MdlModelFixture;

// The fixture model has its first action point under this id, so the tests find children linked
// here in m_actionPoints[0].
constexpr uint32_t LINK_POINT = 0x1001;

} // namespace

TEST_F(ModelApiTest, UnlinkingTheMiddleChildMovesTheLastIntoItsPlace) {
    HModel parent = Create(400, MdlFixtureModel());
    // Three children give a list of 0, 1, 2, and taking out child 1 must leave 0, 2.
    HModel children[3];
    for (HModel& child : children) child = Create(401, MdlFixtureModel());
    for (HModel child : children) ModelLink(parent, LINK_POINT, child, 0);
    MdlInstance* instance = Instance(parent);
    EXPECT_EQ(instance->m_childCount, 3u);
    EXPECT_EQ(Instance(children[1])->RefCount(), 2); // its handle and its parent
    // The reference count falls from 2 to 1, as only the parent's reference goes. The handle in
    // children[1] keeps the instance alive, which is why it can still be read through gone below.
    ModelUnlink(parent, LINK_POINT, children[1]);
    const std::vector<MdlInstance*>& list = instance->m_actionPoints[0].children;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], Instance(children[0]));
    EXPECT_EQ(list[1], Instance(children[2]));
    EXPECT_EQ(instance->m_childCount, 2u);
    const MdlInstance* gone = Instance(children[1]);
    EXPECT_EQ(gone->RefCount(), 1);
    EXPECT_FALSE(gone->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_ALPHA | MODEL_FLAG_FOLLOW_SEQUENCE));
    EXPECT_TRUE(gone->m_flags & MODEL_FLAG_DIRTY);
    // Unlinking again, or at a point it is not at, changes nothing.
    ModelUnlink(parent, LINK_POINT, children[1]);
    // children[0] is still linked, but at LINK_POINT. The point id has to match as well as the
    // child, so the count stays at 2.
    ModelUnlink(parent, 0x1002, children[0]);
    EXPECT_EQ(instance->m_childCount, 2u);
}

TEST_F(ModelApiTest, ALinkThatCannotBeMadeChangesNothing) {
    HModel parent = Create(410, MdlFixtureModel());
    HModel child = Create(411, MdlFixtureModel());
    HModel other = Create(412, MdlFixtureModel());
    const MathVec3 origin = {0, 0, 0};
    // No stream is written for id 413, so this instance stays unbuilt, unlike the ones that Create
    // makes.
    HModel unbuilt = Keep(ModelCreate(IdPath(413).c_str(), &origin, 0, nullptr));
    // This is the one link that succeeds. Each case below is measured against it: one child in
    // total, in point 0, and none in point 2.
    ModelLink(parent, LINK_POINT, child, 0);
    struct Case {
        const char* name;
        uint32_t id;
        HModel child;
        uint32_t flags;
        const char* error; // null: none
    };
    const Case cases[] = {
        {"second link", LINK_POINT, child, 0, "already linked"},
        {"second link elsewhere", 0x1002, child, 0, "already linked"},
        {"no such point", 0x7777, other, 0, nullptr},
        {"unbuilt child that must be built", LINK_POINT, unbuilt, MODEL_LINK_MUST_BE_BUILT,
         "cannot be linked"},
    };
    for (const Case& c : cases) {
        // Flags and references are read afresh for each case because the cases use different
        // children: the linked child already has two references, the others only their handle's.
        const uint32_t flagsBefore = Instance(c.child)->m_flags;
        const int32_t refsBefore = Instance(c.child)->RefCount();
        // The capture lives inside the loop so that an error logged by one case is not counted
        // again in the next.
        GrLogCapture log;
        ModelLink(parent, c.id, c.child, c.flags);
        // A case without an expected error counts the broad text "Model" instead and wants 0, so
        // an unknown point id has to fail quietly while the other refusals log exactly one error.
        EXPECT_EQ(log.Count(LOG_ERROR, c.error ? c.error : "Model"), c.error ? 1u : 0u) << c.name;
        EXPECT_EQ(Instance(c.child)->m_flags, flagsBefore) << c.name;
        EXPECT_EQ(Instance(c.child)->RefCount(), refsBefore) << c.name;
        EXPECT_EQ(Instance(parent)->m_childCount, 1u) << c.name;
        EXPECT_EQ(Instance(parent)->m_actionPoints[0].children.size(), 1u) << c.name;
        // Index 2 is the point with id 0x1002, where the second case tries to link the child a
        // second time.
        EXPECT_TRUE(Instance(parent)->m_actionPoints[2].children.empty()) << c.name;
    }
}

TEST_F(ModelApiTest, LinkFlagsSetTheChildsFlags) {
    // Every bit in set must be on after the link and every bit in clear must be off. A bit named
    // in neither is left unchecked by the row.
    struct Case {
        uint32_t linkFlags;
        uint32_t set, clear;
    };
    // Following alpha and sequence is the default and has to be switched off, as the first and
    // third rows show. Being attached, placed at the point and updated when disabled are off by
    // default and have to be asked for.
    const Case cases[] = {
        {0, MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_ALPHA | MODEL_FLAG_FOLLOW_SEQUENCE,
         MODEL_FLAG_LINK_ATTACHED | MODEL_FLAG_PLACED_AT_POINT | MODEL_FLAG_UPDATE_WHEN_DISABLED},
        {MODEL_LINK_MUST_BE_BUILT | MODEL_LINK_UPDATE_WHEN_DISABLED | MODEL_LINK_PLACE_AT_POINT,
         MODEL_FLAG_LINK_ATTACHED | MODEL_FLAG_UPDATE_WHEN_DISABLED | MODEL_FLAG_PLACED_AT_POINT, 0},
        {MODEL_LINK_NO_ALPHA | MODEL_LINK_NO_SEQUENCE, MODEL_FLAG_LINKED,
         MODEL_FLAG_FOLLOW_ALPHA | MODEL_FLAG_FOLLOW_SEQUENCE},
    };
    for (const Case& c : cases) {
        // Each row needs a fresh pair. The second row's child keeps
        // MODEL_FLAG_UPDATE_WHEN_DISABLED after it is unlinked, so using it again would fail the
        // last check of the third row, which expects that bit to be 0.
        HModel parent = Create(420, MdlFixtureModel());
        HModel child = Create(421, MdlFixtureModel());
        ModelLink(parent, LINK_POINT, child, c.linkFlags);
        EXPECT_EQ(Instance(child)->m_flags & c.set, c.set) << c.linkFlags;
        EXPECT_EQ(Instance(child)->m_flags & c.clear, 0u) << c.linkFlags;
        EXPECT_TRUE(Instance(parent)->m_flags & MODEL_FLAG_DIRTY);
        // Unlinking keeps the flags of link flag 0x4.
        ModelUnlink(parent, LINK_POINT, child);
        EXPECT_EQ(Instance(child)->m_flags & MODEL_FLAG_UPDATE_WHEN_DISABLED,
                  c.linkFlags & MODEL_LINK_UPDATE_WHEN_DISABLED ? MODEL_FLAG_UPDATE_WHEN_DISABLED : 0u);
    }
}

TEST_F(ModelApiTest, AlphaKeepsItsLowByteAndReachesFollowersThroughGenerations) {
    HModel parent = Create(430, MdlFixtureModel());
    HModel child = Create(431, MdlFixtureModel());
    HModel grandchild = Create(432, MdlFixtureModel());
    HModel own = Create(433, MdlFixtureModel());
    // The links form a chain, parent to child to grandchild, with own beside child as the one that
    // does not follow. The grandchild can only get the parent's alpha by way of child.
    ModelLink(parent, LINK_POINT, child, 0);
    ModelLink(child, LINK_POINT, grandchild, 0);
    ModelLink(parent, LINK_POINT, own, MODEL_LINK_NO_ALPHA);
    // 0x180 & 0xFF is 0x80. This value tells masking from clamping, since clamping would give 255
    // here, while 0x1FF gives 255 either way.
    ModelSetAlpha(parent, 0x180);
    EXPECT_EQ(Instance(grandchild)->m_alpha, 0x80u);
    ModelSetAlpha(parent, 0x1FF);
    EXPECT_EQ(Instance(parent)->m_alpha, 255u);
    EXPECT_EQ(Instance(child)->m_alpha, 255u);
    EXPECT_EQ(Instance(grandchild)->m_alpha, 255u);
    EXPECT_EQ(Instance(own)->m_alpha, 255u); // never changed
    // MODEL_LINK_NO_ALPHA stops only what comes down from the parent. Alpha set on the child
    // itself still takes effect and marks its materials dirty.
    ModelSetAlpha(own, 0x40);
    EXPECT_EQ(Instance(own)->m_alpha, 0x40u);
    EXPECT_TRUE(Instance(own)->m_flags & MODEL_FLAG_MATERIALS_DIRTY);
    // A new follower takes its parent's alpha on link.
    HModel late = Create(434, MdlFixtureModel());
    // The alpha is set before the link, so late can only get 0x20 from the link itself and not
    // from a later ModelSetAlpha on the parent.
    ModelSetAlpha(parent, 0x20);
    ModelLink(parent, LINK_POINT, late, 0);
    EXPECT_EQ(Instance(late)->m_alpha, 0x20u);
    // An unbuilt model keeps its alpha.
    const MathVec3 origin = {0, 0, 0};
    HModel unbuilt = Keep(ModelCreate(IdPath(435).c_str(), &origin, 0, nullptr));
    ModelSetAlpha(unbuilt, 0x10);
    EXPECT_EQ(Instance(unbuilt)->m_alpha, 255u);
}

TEST_F(ModelApiTest, ActionPointsFocusAndBounds) {
    // The position {1, 2, 3} has a different number on each axis, so the z of 3 and the x of 1
    // checked below show that the answers come from the model's own place.
    HModel model = Create(440, MdlFixtureModel(), 0, {1, 2, 3});
    TArray<MathVec3> positions, directions;
    ModelGetActionPoints(model, 0x1002, &positions, &directions);
    ASSERT_EQ(positions.Count(), 1u);
    EXPECT_FLOAT_EQ(positions[0].z, 3); // not posed yet: the model's own position and forward
    EXPECT_FLOAT_EQ(directions[0].y, 1);
    TArray<uint32_t> ids;
    ModelEnumActionPoints(model, &ids);
    // The ids come in index order, with the focus point between 0x1001 and 0x1002.
    ASSERT_EQ(ids.Count(), 3u);
    EXPECT_EQ(ids[1], MODEL_FOCUS_POINT_ID);

    MathVec3 focus = {};
    float radius = 0;
    // The return value says whether a focus was found. With 2 as the second argument the model
    // answers with radius 25, and with 1 it answers 0.
    EXPECT_EQ(ModelGetFocus(model, 2, &focus, &radius), 1u);
    EXPECT_FLOAT_EQ(radius, 25);
    EXPECT_FLOAT_EQ(focus.x, 1);
    EXPECT_EQ(ModelGetFocus(model, 1, &focus, &radius), 0u);
    MdlDesc twoFoci = MdlFixtureModel();
    // Two points with the focus id make the answer 0 for the same call that gave 1 above, so a
    // focus that is not unique counts as none.
    twoFoci.pointIds = {MODEL_FOCUS_POINT_ID, MODEL_FOCUS_POINT_ID};
    EXPECT_EQ(ModelGetFocus(Create(441, twoFoci), 2, &focus, &radius), 0u);

    float maximum = 0, minimum = 0;
    ModelGetBounds(model, 2, &radius, &maximum, &minimum);
    EXPECT_FLOAT_EQ(radius, 25);
    EXPECT_FLOAT_EQ(maximum, 60);
    EXPECT_FLOAT_EQ(minimum, 0);

    // An unbuilt model has no points to give.
    const MathVec3 origin = {0, 0, 0};
    HModel unbuilt = Keep(ModelCreate(IdPath(442).c_str(), &origin, 0, nullptr));
    // The array still holds the point from the first call, so without this the count of 0 below
    // would fail. The directions pointer may be null when only positions are wanted.
    positions.Clear();
    ModelGetActionPoints(unbuilt, 0x1002, &positions, nullptr);
    EXPECT_EQ(positions.Count(), 0u);
}

TEST_F(ModelApiTest, FileValuesAndSoundFiles) {
    MdlDesc desc = MdlFixtureModel();
    // A scale of 0 in the file is answered as 1, whereas 2.5 further down comes back unchanged.
    desc.fileScale = 0;
    desc.soundNames = {IdPath(5001), IdPath(5002)};
    // Records 0 and 2 share key 7 but name different files, and record 1 has another key. Asking
    // for key 7 therefore gives 5001 and then 5002, in record order, and skips record 1.
    desc.soundRecords.resize(3);
    desc.soundRecords[0].key = 7;
    desc.soundRecords[1].key = 9;
    desc.soundRecords[1].file = 1;
    desc.soundRecords[2].key = 7;
    desc.soundRecords[2].file = 1;
    HModel model = Create(450, desc, MODEL_CREATE_NO_SOUNDS);
    EXPECT_FLOAT_EQ(ModelGetFileScale(model), 1.0f);
    desc.fileScale = 2.5f;
    EXPECT_FLOAT_EQ(ModelGetFileScale(Create(451, desc)), 2.5f);
    TArray<const wchar*> files;
    ModelGetSoundFiles(model, 7, &files);
    ASSERT_EQ(files.Count(), 2u);
    EXPECT_EQ(std::u16string(files[0]), IdPath(5001));
    EXPECT_EQ(std::u16string(files[1]), IdPath(5002));
    // Room for three characters includes the terminator, so the name is cut to its first two and
    // still ends properly.
    wchar name[3];
    ModelGetFileName(model, 3, name);
    EXPECT_EQ(std::u16string(name), IdPath(450).substr(0, 2));
}

TEST_F(ModelApiTest, TheFlagsAreTheSkeletonFilesClassFlags) {
    MdlDesc desc = MdlFixtureModel();
    // The two skeleton flags together make 0x110 and the geometry's flag is 0x20. They share no
    // bit, so a mix-up of the two sources would show.
    desc.skeletonClassFlags = MODEL_CLASS_FOLLOW_AGENT | MODEL_CLASS_PITCH_WITH_SLOPE;
    desc.classFlags = MODEL_CLASS_FACE_TARGET; // the geometry's: not the model's flags
    HModel model = Create(455, desc);
    EXPECT_EQ(ModelGetFlags(model), 0x110u);
    EXPECT_EQ(ModelGetFileFlags(model), 0x20u);
    // A model combined from parts answers its skeleton's flags too.
    WriteStream(456, MDL_STREAM_EXPANDED, MdlWriteFile(desc));
    const MathVec3 origin = {0, 0, 0};
    // The composite has no geometry yet, but its skeleton is enough to answer the flags.
    HModel composite = Keep(ModelCreateFromSkeleton(IdPath(456).c_str(), &origin, 0, nullptr));
    EXPECT_EQ(ModelGetFlags(composite), 0x110u);
    // The string is a named local because parts keeps only a pointer into it, which must stay
    // valid until ModelSetGeometry has been called.
    const std::u16string part = IdPath(457);
    WriteStream(457, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    const wchar* parts[] = {part.c_str()};
    // The part comes from the plain fixture model, and adding it must leave the 0x110 of the
    // skeleton as it was.
    ModelSetGeometry(composite, 1, parts, nullptr);
    ASSERT_EQ(ModelIsLoaded(composite), 1u);
    EXPECT_EQ(ModelGetFlags(composite), 0x110u);
    // A model whose file is missing has none.
    EXPECT_EQ(ModelGetFlags(Keep(ModelCreate(IdPath(458).c_str(), &origin, 0, nullptr))), 0u);
}

TEST_F(ModelApiTest, AnAnimationParameterReachesTheSoundsAsARoundedScriptValue) {
    constexpr uint32_t KEY = 0xD0997AE3;
    MdlDesc desc = MdlFixtureModel();
    // The parameter needs a sound to arrive at, and this single record makes the recorder hold
    // exactly one.
    desc.soundRecords = {MdlDescSound{}}; // an ambient sound, playing from the build on
    HModel model = Create(459, desc);
    ASSERT_EQ(MdlSoundRecorder::sounds.size(), 1u);
    // Rounding goes to the nearest whole number on both sides of zero: cutting off the fraction
    // would give 2 and -2 for the last two cases.
    const struct {
        float value;
        int32_t want;
    } cases[] = {{1, 1}, {2.6f, 3}, {-2.6f, -3}};
    for (const auto& c : cases) {
        MdlSoundRecorder::values.clear();
        ModelSetAnimParam(model, KEY, c.value);
        ASSERT_EQ(MdlSoundRecorder::values.size(), 1u) << c.value;
        EXPECT_EQ(MdlSoundRecorder::values[0].sound, MdlSoundRecorder::sounds[0]);
        EXPECT_EQ(MdlSoundRecorder::values[0].key, KEY);
        EXPECT_EQ(MdlSoundRecorder::values[0].value, c.want) << c.value;
    }
    // A value that rounds to the one stored changes nothing on the sounds.
    MdlSoundRecorder::values.clear();
    // -3.2 rounds to -3, which the last case above left stored. A change to the order of the cases
    // would break this check.
    ModelSetAnimParam(model, KEY, -3.2f);
    EXPECT_TRUE(MdlSoundRecorder::values.empty());
}

TEST_F(ModelApiTest, RenderModesStayFourInDescendingOrder) {
    HModel model = Create(460, MdlFixtureModel());
    // This points into the instance, so each comparison below sees the list as the latest call
    // left it.
    const uint8_t* modes = Instance(model)->m_renderModes;
    // The second 9 is already present and is ignored, which leaves 9, 7, 5, 1 whatever order they
    // were added in.
    for (unsigned id : {5u, 9u, 7u, 9u, 1u}) ModelAddRenderMode(model, id);
    EXPECT_EQ(std::vector<uint8_t>(modes, modes + 4), (std::vector<uint8_t>{9, 7, 5, 1}));
    ModelAddRenderMode(model, 0); // below four present ids
    ModelAddRenderMode(model, 8); // drops the smallest
    EXPECT_EQ(std::vector<uint8_t>(modes, modes + 4), (std::vector<uint8_t>{9, 8, 7, 5}));
    // Removing 8 closes the gap and leaves 0 in the free last slot. Id 3 is not in the list, so
    // removing it does nothing.
    ModelRemoveRenderMode(model, 8);
    ModelRemoveRenderMode(model, 3);
    EXPECT_EQ(std::vector<uint8_t>(modes, modes + 4), (std::vector<uint8_t>{9, 7, 5, 0}));
}

TEST_F(ModelApiTest, BlitTexturesAreHeldAsDuplicates) {
    const uint32_t red = 0xFFFF0000;
    HGrTexture texture = GrTextureCreateColor(&red);
    // The first two slots are given and the rest are null. Slot 0 is null on purpose, to show that
    // an empty slot answers null.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {nullptr, texture};
    const MathVec3 origin = {0, 0, 0};
    WriteStream(470, MDL_STREAM_EXPANDED, MdlWriteFile(MdlFixtureModel()));
    HModel model = Keep(ModelCreate(IdPath(470).c_str(), &origin, 0, textures));
    HandleClose(texture); // the model keeps its own
    EXPECT_EQ(ModelGetBlitTexture(model, 0), nullptr);
    HGrTexture held = ModelGetBlitTexture(model, 1);
    ASSERT_NE(held, nullptr);
    // Slot 2 must take its own duplicate of held. Slot 1 is then cleared and held closed, so a
    // slot that only borrowed the handle would be left with a closed one.
    ModelSetBlitTexture(model, 2, held);
    ModelSetBlitTexture(model, 1, nullptr);
    HandleClose(held);
    EXPECT_EQ(ModelGetBlitTexture(model, 1), nullptr);
    HGrTexture moved = ModelGetBlitTexture(model, 2);
    EXPECT_NE(moved, nullptr);
    // ModelGetBlitTexture hands out a handle that the caller has to close, as was done with held.
    HandleClose(moved);
}
