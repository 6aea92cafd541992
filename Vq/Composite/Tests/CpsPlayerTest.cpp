// CpsPlayerTest.cpp: player composites on the fixture: the figure built from the appearance, the asset
// search with its substitutes (and the appearances the servers may send out of range), the scale by
// height, the in-place appearance update, composite items with the costume rules, the summary and the
// figure that waits for its full textures.
#include "Vq/Composite/Tests/CpsModelTestSupport.h"

#include "Base/Services/Riff.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Vq/Composite/Tests/CpsDataTestSupport.h"
#include "Vq/Const/ConstImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned CPS_PLAYER_TEST_P1 = PACK_CPS_PROFESSIONS[0], CPS_PLAYER_TEST_P2 = PACK_CPS_PROFESSIONS[1];

class CpsPlayerTest : public CpsModelFixture {
protected:
    void SetUp() override {
        CpsModelFixture::SetUp();
        m_name = "CpsPlayerTest";
    }
};

// ---- Construction

TEST_F(CpsPlayerTest, FigureIsBuiltFromTheAppearanceAndCompletesWhenItsFilesArePresent) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    for (const unsigned sex : {0u, 1u}) {
        SCOPED_TRACE(sex);
        HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, sex));
        CICompositePlayer* object = Object(player);
        EXPECT_EQ(object->m_race, PACK_CPS_RACE);
        EXPECT_EQ(object->m_sex, sex);
        EXPECT_EQ(object->m_profession, CPS_PLAYER_TEST_P1);
        EXPECT_EQ(object->m_componentBase[0].m_id, sex ? PACK_CPS_ID_FACE_SEX1 : PACK_CPS_ID_FACE_SEX0);
        EXPECT_EQ(object->m_componentBase[2].m_id, sex ? PACK_CPS_ID_HAIR_SEX1 : PACK_CPS_ID_HAIR_SEX0);
        EXPECT_EQ(object->m_componentBase[3].m_id, PACK_CPS_ID_BODY_3);
        EXPECT_EQ(object->m_componentBase[4].m_id, PACK_CPS_ID_BODY_5);
        EXPECT_EQ(object->m_componentBase[5].m_id, PACK_CPS_ID_BODY_6);
        EXPECT_EQ(object->m_componentBase[6].m_id, PACK_CPS_ID_BODY_4);
        EXPECT_EQ(object->m_componentBase[1].m_id, 0u);
        EXPECT_EQ(object->m_pendingMask, 0u);
        EXPECT_TRUE(object->IsPending());
        // Skin, armour and emblem textures to blit into, and the environment (no map: the fallback cube).
        for (const unsigned slot : {0u, 1u, 2u, 4u}) {
            HGrTexture texture = ModelGetBlitTexture(object->m_model, slot);
            EXPECT_TRUE(texture) << slot;
            HandleCloseIfValid(texture);
        }
        CpsUpdatePending();
        EXPECT_FALSE(object->IsPending());
        EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);
        EXPECT_EQ(object->m_geometryDirty, 0u);
        EXPECT_EQ(object->m_textureDirty, 0u);
    }
}

TEST_F(CpsPlayerTest, MissingAssetsAreSubstitutedInTheSearchOrder) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    struct Case {
        uint32_t appearance;
        unsigned race, sex, profession;
        const char* perf; // the first missing asset logged
        unsigned errors;  // Error lines: appearances out of range
    };
    const Case cases[] = {
        // The fixture has race 0 only: race 1 goes on to 2, then 0.
        {CpsTestAppearance(CPS_PLAYER_TEST_P1, 1, 0), 0, 0, CPS_PLAYER_TEST_P1, "Missing skeleton", 0},
        // Profession 3 has no assets for either sex: the search reaches profession 4 .. 10, 0, 1.
        {CpsTestAppearance(3, 0, 1), 0, 1, CPS_PLAYER_TEST_P1, "Missing skeleton", 0},
        // From the servers: race 3 and profession 12 are past the tables.
        {CpsTestAppearance(CPS_PLAYER_TEST_P2, 3, 0), 0, 0, CPS_PLAYER_TEST_P2, nullptr, 1},
        {CpsTestAppearance(12, 0, 0), 0, 0, CPS_PLAYER_TEST_P1, "Missing skeleton", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        CCpsLogLines log;
        CICompositePlayer* object = Object(Player(c.appearance));
        EXPECT_EQ(object->m_race, c.race);
        EXPECT_EQ(object->m_sex, c.sex);
        EXPECT_EQ(object->m_profession, c.profession);
        if (c.perf) {
            EXPECT_EQ(log.Count(LOG_PERF, c.perf), 1u) << log.All();
        }
        EXPECT_EQ(log.Count(LOG_PERF, "Composite: Substituting"), 1u) << log.All();
        EXPECT_EQ(log.Errors(), c.errors) << log.All();
        CpsUpdatePending();
        EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);
    }
}

// Appearance words come from the servers: every race, profession and sex field, with the face, hair and
// colour fields at their largest, builds a figure of the fixture's assets and updates in place.
TEST_F(CpsPlayerTest, EveryAppearanceWordBuildsAFigure) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    for (unsigned race = 0; race < 4; ++race) {
        for (unsigned profession = 0; profession < 16; ++profession) {
            for (unsigned sex = 0; sex < 2; ++sex) {
                SCOPED_TRACE(testing::Message() << race << " " << profession << " " << sex);
                const uint32_t word = CpsTestAppearance(profession, race, sex, -8, 31, 31, 63, 31);
                const MathVec3 origin = {0, 0, 0};
                float scale = 0;
                HCompositePlayer player = CpsCreatePlayer(0, 1, word, &origin, nullptr, &scale);
                CICompositePlayer* object = Object(player);
                EXPECT_EQ(object->m_race, PACK_CPS_RACE);
                EXPECT_TRUE(object->m_profession == CPS_PLAYER_TEST_P1 ||
                            object->m_profession == CPS_PLAYER_TEST_P2);
                EXPECT_GT(scale, 0.7f);
                EXPECT_EQ(CpsUpdateAppearance(player, word ^ 0x000FFFE0u, nullptr), 1u)
                    << "face and colours change";
                CpsUpdatePending();
                EXPECT_FALSE(object->IsPending());
                HandleClose(player);
            }
        }
    }
}

// The face field counts through the faces the appearance tables give each race group (here 2, 3 and 1 for
// the first profession and sex 0); a group the data file has no list for leaves the face off.
TEST_F(CpsPlayerTest, FaceFieldCountsThroughTheGroupsAndAnEmptyListLeavesTheFaceOff) {
    PackCpsDesc desc = PackCpsFixtureDesc();
    desc.raceGroups = 2;
    desc.lists.resize((size_t)2 * 11 * 20);
    desc.lists[PackCpsListIndex(1, CPS_PLAYER_TEST_P1, 11)] = {PACK_CPS_ID_FACE_SEX1, PACK_CPS_ID_FACE_SEX0};
    ASSERT_NO_FATAL_FAILURE(Start(desc));
    CCpsConstRows counts(CCpsConstRows::Find(ConstAppearanceTables(), CONST_CHUNK_APPEARANCE + 0));
    const unsigned faceCounts[3] = {2, 3, 1};
    for (unsigned group = 0; group < 3; ++group)
        counts.Set((group * 2 + 0) * 10 + (CPS_PLAYER_TEST_P1 - 1), 0, faceCounts[group]);
    counts.Load();
    struct Case {
        unsigned face;
        uint32_t id; // 0: none
    };
    const Case cases[] = {
        {1, PACK_CPS_ID_FACE_SEX0}, // group 0
        {2, PACK_CPS_ID_FACE_SEX1}, // group 1, its first
        {3, PACK_CPS_ID_FACE_SEX0}, // group 1, its second
        {4, PACK_CPS_ID_FACE_SEX1}, // group 1, its third: 2 mod 2 wraps to the first
        {5, 0},                     // group 2: no list
        {6, PACK_CPS_ID_FACE_SEX0}, // past every group: the race's own list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        CCpsLogLines log;
        CICompositePlayer* object =
            Object(Player(CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 0, c.face)));
        EXPECT_EQ(object->m_componentBase[0].m_id, c.id);
        EXPECT_EQ(log.Count(LOG_ERROR, "no faces for group 2"), c.id ? 0u : 1u) << log.All();
        CpsUpdatePending();
        EXPECT_FALSE(object->IsPending());
        EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);
    }
}

TEST_F(CpsPlayerTest, NoAssetsAtAllGiveAnEmptyFigureInPlaceOfTheEnd) {
    PackCpsDesc desc = PackCpsFixtureDesc();
    for (auto& list : desc.lists) list.clear();
    ASSERT_NO_FATAL_FAILURE(Start(desc));
    CCpsLogLines log;
    float scale = 0;
    const MathVec3 origin = {0, 0, 0};
    HModel model = nullptr;
    HCompositePlayer player =
        Keep(CpsCreatePlayer(0, 0, CpsTestAppearance(CPS_PLAYER_TEST_P1), &origin, &model, &scale));
    Keep(model);
    ASSERT_TRUE(model);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(log.Count(LOG_ERROR, "Failed to find any composite assets"), 1u) << log.All();
    // Dressing the empty figure does nothing and the pending list lets it go.
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, 0, 0);
    CpsUpdatePending();
    EXPECT_FALSE(Object(player)->IsPending());
    EXPECT_EQ(
        CpsUpdateAppearance(player, CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 3), nullptr), 1u);
}

TEST_F(CpsPlayerTest, HeightSpansTheProfessionsRangeAndSexOneIsLower) {
    struct Case {
        unsigned profession, sex;
        int height;
        float scale;
    };
    const Case cases[] = {
        {1, 0, -8, 1.05f - 0.08f},        {1, 0, 7, 1.05f + 0.08f},         {3, 0, -8, 0.95f - 0.08f},
        {3, 1, 7, 0.95f + 0.08f - 0.06f}, {0, 1, -8, 1.0f - 0.08f - 0.06f}, {2, 0, 0, 0.92f + 8 * 0.16f / 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profession << " " << c.sex << " " << c.height);
        EXPECT_NEAR(CpsGetScale(CpsTestAppearance(c.profession, 0, c.sex, c.height), c.sex, c.profession),
                    c.scale, 1e-6f);
    }
}

// ---- The appearance update

TEST_F(CpsPlayerTest, AppearanceUpdateRedrawsInPlaceOrAsksForANewComposite) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    const uint32_t before = CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 0, 0, 0);
    HCompositePlayer player = Player(before);
    CICompositePlayer* object = Object(player);
    CpsUpdatePending();

    // The same word: nothing to do.
    EXPECT_EQ(CpsUpdateAppearance(player, before, nullptr), 1u);
    EXPECT_FALSE(object->IsPending());

    // Hair colour: face, headgear and hair are blitted again, no geometry is merged.
    EXPECT_EQ(CpsUpdateAppearance(player, CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 0, 0, 1),
                                  nullptr),
              1u);
    EXPECT_EQ(object->m_textureDirty, 0x5u);
    EXPECT_EQ(object->m_geometryDirty, 0u);
    EXPECT_TRUE(object->IsPending());
    CpsUpdatePending();
    EXPECT_FALSE(object->IsPending());

    // Height: a new scale for the model and the caller.
    float scale = 0;
    EXPECT_EQ(
        CpsUpdateAppearance(player, CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 7, 0, 1), &scale),
        1u);
    EXPECT_FLOAT_EQ(scale, 1.05f + 0.08f);
    EXPECT_FLOAT_EQ(ModelGetScale(object->m_model), scale);

    // Sex, race and profession need a new composite: 0, and the model stays as it was.
    const uint32_t word = object->m_appearance;
    for (const uint32_t other : {CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 1, 7, 0, 1),
                                 CpsTestAppearance(CPS_PLAYER_TEST_P2, PACK_CPS_RACE, 0, 7, 0, 1),
                                 CpsTestAppearance(CPS_PLAYER_TEST_P1, 1, 0, 7, 0, 1)}) {
        scale = 0;
        EXPECT_EQ(CpsUpdateAppearance(player, other, &scale), 0u);
        EXPECT_FLOAT_EQ(scale, 1.05f + 0.08f);
        EXPECT_EQ(object->m_appearance, word);
        EXPECT_FALSE(object->IsPending());
    }
    // The controlled player's composite stands in for a null one.
    CpsSetControlled(player);
    EXPECT_EQ(CpsUpdateAppearance(nullptr, CpsTestAppearance(CPS_PLAYER_TEST_P1, PACK_CPS_RACE, 0, 7, 1, 1),
                                  nullptr),
              1u);
    EXPECT_EQ(object->m_geometryDirty, 0x1u);
    CpsSetControlled(nullptr);
}

// ---- Items

TEST_F(CpsPlayerTest, CompositeItemsThatDoNotFitAreLoggedAndLeftOff) {
    PackCpsDesc desc = PackCpsFixtureDesc();
    desc.records[13].type = PackCpsType(14, CPS_PLAYER_TEST_P2, COMPOSITE_TYPE_DEV); // a DEV item
    desc.records[13].file[0] = PACK_CPS_FILE_ITEM_MASKED[0];
    desc.records[14].type = PackCpsType(2, CPS_PLAYER_TEST_P2); // a type that feeds no component
    desc.records[14].file[0] = PACK_CPS_FILE_ITEM_MASKED[0];
    ASSERT_NO_FATAL_FAILURE(Start(desc));
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P2));
    CpsUpdatePending();
    struct Case {
        uint32_t id;
        const char* error;
    };
    const Case cases[] = {
        {PACK_CPS_ID_ITEM_MASKED, "Composite item 12 is not compatible with character profession 2"},
        {13, "Composite item 13 marked with DEV flag used in LIVE build"},
        {14, "Undefined component for composite item 14."},
        {PACK_CPS_RECORDS + 5, "is not in the composite data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CCpsLogLines log;
        CpsSetItem(player, c.id, 0, 0);
        EXPECT_EQ(log.Count(LOG_ERROR, c.error), 1u) << log.All();
        for (const CompositeComponent& component : Object(player)->m_componentItem)
            EXPECT_EQ(component.m_id, 0u);
    }
}

TEST_F(CpsPlayerTest, DyedItemIsBlittedAgainWithoutNewGeometryAndUndyedLosesTheDye) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    CICompositePlayer* object = Object(player);
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, ITEM_COLOR_DEFAULT, 0);
    const CompositeComponent& item = object->m_componentItem[6];
    EXPECT_EQ(item.m_id, PACK_CPS_ID_ITEM_MASKED);
    EXPECT_EQ(object->m_geometryDirty & 0x40, 0x40);
    CpsUpdatePending();
    EXPECT_FALSE(object->IsPending());
    // The item replaces its body part in the merged geometry: one part of each of the six components.
    EXPECT_EQ(object->m_componentClassIndex[6], 5u);
    EXPECT_EQ(object->m_componentClassIndex[3], 0xFFu);
    EXPECT_EQ(object->m_geometryClassFlags[5], PACK_CPS_ITEM_MASKED_CLASS_FLAGS);
    // A slot holding the item answers its geometry's class flags.
    MakeItem(71, PACK_CPS_ID_ITEM_MASKED, 0, ITEM_FLAG_COMPOSITE);
    CpsSetSlotItem(player, 2, 71, 0);
    CpsUpdatePending();
    EXPECT_EQ(CpsGetItemClassFlags(player, 2), PACK_CPS_ITEM_MASKED_CLASS_FLAGS);
    EXPECT_EQ(CpsGetItemClassFlags(player, 3), 0u) << "an empty slot";

    // A new dye: textures only.
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, 3, 2);
    EXPECT_EQ(object->m_geometryDirty, 0u);
    EXPECT_EQ(object->m_textureDirty, 0x40u);
    EXPECT_TRUE(item.m_adjustA && item.m_adjustB);
    CpsUpdatePending();
    // Undyed again: the dye goes.
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, ITEM_COLOR_DEFAULT, 0);
    EXPECT_FALSE(item.m_adjustA || item.m_adjustB);
    EXPECT_EQ(object->m_geometryDirty, 0u);

    CpsClearItems(player);
    EXPECT_EQ(item.m_id, 0u);
    EXPECT_EQ(object->m_geometryDirty, 0xFFFFu);
}

TEST_F(CpsPlayerTest, CostumeTwentyEightHundredOneHidesAndShowsTheHead) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    CICompositePlayer* object = Object(player);
    CpsUpdatePending();
    MakeItem(70, PACK_CPS_ID_COSTUME, 0, ITEM_FLAG_COMPOSITE);
    CpsSetSlotItem(player, CPS_SLOT_COSTUME_BODY, 70, 0);
    EXPECT_EQ(object->m_baseShowMask & 0x7, 0u);
    EXPECT_EQ(object->m_itemShowMask & 0x7, 0u);
    EXPECT_EQ(object->m_geometryDirty & 0x7, 0x7u);
    CpsUpdatePending();
    EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);
    CpsSetSlotItem(player, CPS_SLOT_COSTUME_BODY, 0, 0);
    EXPECT_EQ(object->m_baseShowMask & 0x7, 0x7u);
    EXPECT_EQ(object->m_itemShowMask & 0x7, 0x7u);
    EXPECT_EQ(CpsGetSlotItem(player, CPS_SLOT_COSTUME_BODY), 0u);
}

TEST_F(CpsPlayerTest, SummaryListsFiveCompositeItemsInSlotOrder) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc()));
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    // Slots 0..6 each hold a composite item whose file id names its slot; slot 0 is left out of the summary.
    const uint32_t dyed = ITEM_COLOR_FLAG_MIXED | ITEM_FLAG_COMPOSITE;
    for (unsigned slot = 0; slot < 7; ++slot) {
        const uint32_t flags = slot == 3 ? ITEM_FLAG_COMPOSITE : dyed;
        MakeItem(100 + slot, 1000 + slot, 0, flags, slot == 3 ? ITEM_COLOR_DEFAULT : 10 + slot,
                 slot == 2 ? 0 : 5);
        CpsSetSlotItem(player, slot, 100 + slot, 0);
    }
    // A non-composite item in slot 1 does not count either.
    MakeItem(99, PACK_CPS_FILE_LINK_WEAPON, 2, 0);
    CpsSetSlotItem(player, 1, 99, 0);
    CpsSummary summary;
    ASSERT_EQ(CpsGetSummary(player, &summary), 1u);
    EXPECT_EQ(summary.appearance, CpsTestAppearance(CPS_PLAYER_TEST_P1));
    EXPECT_EQ(summary.profession, CPS_PLAYER_TEST_P1);
    ASSERT_EQ(summary.count, 5u);
    const uint32_t ids[] = {1004, 1002, 1006, 1003, 1005};
    const uint32_t colours[] = {14, 12, 16, ITEM_COLOR_DEFAULT, 15};
    const uint32_t bytes[] = {5, 43, 5, 0, 5};
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(summary.compositeIds[i], ids[i]);
        EXPECT_EQ(summary.colours[i], colours[i]);
        EXPECT_EQ(summary.extras[i], bytes[i]);
    }
    // Without a composite (and no controlled player) the summary is empty.
    EXPECT_EQ(CpsGetSummary(nullptr, &summary), 0u);
    EXPECT_EQ(summary.count, 0u);
}

// ---- Interim textures

TEST_F(CpsPlayerTest, FigureFromReducedCopiesWaitsUntilTheFullTexturesArrive) {
    ASSERT_NO_FATAL_FAILURE(Start(PackCpsFixtureDesc(), false));
    // Only the reduced copies are there.
    const uint32_t textures[] = {PACK_CPS_TEX_FACE_SKIN, PACK_CPS_TEX_HAIR, PACK_CPS_TEX_BODY_ARMOR,
                                 PACK_CPS_TEX_BODY_SKIN};
    const auto write = [](uint32_t fileId, bool reduced) {
        const bool skin = fileId == PACK_CPS_TEX_FACE_SKIN || fileId == PACK_CPS_TEX_BODY_SKIN;
        const unsigned full = fileId == PACK_CPS_TEX_HAIR ? 64 : 128;
        const unsigned width = full >> reduced, height = (skin ? 64 : full) >> reduced;
        PackWriteArchiveFile(nullptr, fileId + reduced,
                             PackCpsTexture(skin ? GR_FORMAT_DXT1 : GR_FORMAT_DXT5, width, height,
                                            PackCpsTextureColor(fileId + reduced)));
    };
    for (const uint32_t fileId : textures) write(fileId, true);
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    CICompositePlayer* object = Object(player);
    EXPECT_EQ(object->m_pendingMask, 0x7Du); // every base part but headgear (none) and the emblem (unset)
    for (int frame = 0; frame < 2; ++frame) {
        CpsUpdatePending();
        EXPECT_TRUE(object->IsPending());
    }
    EXPECT_EQ(ModelIsLoaded(object->m_model), 1u) << "the figure shows at once with interim textures";
    // The full files arrive one after another; the figure leaves the list with the last.
    for (unsigned i = 0; i < 4; ++i) {
        write(textures[i], false);
        CpsUpdatePending();
        EXPECT_EQ(object->IsPending(), i < 3) << i;
    }
    EXPECT_EQ(object->m_pendingMask, 0u);
}

// ---- The fixture as the file servers deliver it

// The fixture's files as the test servers serve them: stored as stream 0 and expanded as a download does.
class CpsPlayerServedTest : public CpsPlayerTest {
protected:
    void StartServed() {
        // Why kept: encoding the textures takes most of the time.
        static std::vector<PackCpsFile> s_served;
        if (s_served.empty()) {
            std::string error;
            ASSERT_TRUE(PackCpsServedFiles(&s_served, &error)) << error;
        }
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("CpsPlayerServedTest"));
        TimeSetRealTime(0x01D9000000000000ull, 0xFFFFF000u);
        for (const PackCpsFile& file : s_served) {
            PackWriteArchiveFile(nullptr, file.fileId, file.bytes);
            ASSERT_NE(MdlBloat(file.fileId, (unsigned)file.bytes.size(), file.bytes.data(), nullptr), 0u)
                << file.fileId;
        }
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        ASSERT_TRUE(CpsStartup());
    }
    // A chunk of the file's expanded form (stream 2), as the download left it.
    static std::vector<uint8_t> Chunk(uint32_t fileId, uint32_t chunkId) {
        std::vector<uint8_t> out;
        HFile file = FileOpenId(nullptr, fileId, 2, FILE_OPEN_READ, nullptr);
        if (!file) return out;
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        HRiff riff = RiffOpen(0, bytes, data);
        unsigned size = 0;
        const uint8_t* chunk = static_cast<const uint8_t*>(RiffChunkLock(riff, chunkId, &size));
        if (chunk) {
            out.assign(chunk, chunk + size);
            RiffChunkUnlock(riff, chunkId);
        }
        HandleClose(riff);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
};

TEST_F(CpsPlayerServedTest, ServedPartsKeepTheTextureEachStageSamples) {
    ASSERT_NO_FATAL_FAILURE(StartServed());
    // The stage mode picks the skin (0), armour (1) or emblem (2) texture; without it every part shows skin.
    const struct {
        uint32_t fileId;
        unsigned blitSlot;
    } parts[] = {{PACK_CPS_FILE_FACE[0], 0},        {PACK_CPS_FILE_HAIR[1], 1},
                 {PACK_CPS_FILE_BODY_3[0], 0},      {PACK_CPS_FILE_EMBLEM[0], 2},
                 {PACK_CPS_FILE_ITEM_MASKED[0], 1}, {PACK_CPS_FILE_COSTUME[1], 1}};
    for (const auto& part : parts) {
        SCOPED_TRACE(part.fileId);
        const std::vector<uint8_t> geometry = Chunk(part.fileId, MDL_CHUNK_GEOMETRY);
        const std::vector<uint8_t> table =
            MdlWriteLayeredTable(PackCpsPartDesc(part.blitSlot, 1, 0).layered, true);
        ASSERT_GE(geometry.size(), MDL_GEOMETRY_HEADER_BYTES + table.size());
        uint32_t modeWord = 0;
        memcpy(&modeWord, geometry.data() + 32, 4);
        EXPECT_EQ(modeWord, 1u);
        EXPECT_EQ(std::vector<uint8_t>(geometry.begin() + MDL_GEOMETRY_HEADER_BYTES,
                                       geometry.begin() + MDL_GEOMETRY_HEADER_BYTES + table.size()),
                  table);
    }
}

TEST_F(CpsPlayerServedTest, DemoCharacterDressesFromTheServedFiles) {
    CCpsLogLines log;
    ASSERT_NO_FATAL_FAILURE(StartServed());
    // The demo character: profession 1 in the masked armour piece and the costume.
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    CICompositePlayer* object = Object(player);
    CpsSetItem(player, PACK_CPS_ID_ITEM_MASKED, ITEM_COLOR_DEFAULT, 0);
    MakeItem(70, PACK_CPS_ID_COSTUME, 0, ITEM_FLAG_COMPOSITE);
    CpsSetSlotItem(player, CPS_SLOT_COSTUME_BODY, 70, 0);
    CpsUpdatePending();
    EXPECT_FALSE(object->IsPending());
    EXPECT_EQ(object->m_pendingMask, 0u);
    EXPECT_EQ(ModelIsLoaded(object->m_model), 1u);
    EXPECT_EQ(object->m_componentItem[6].m_id, PACK_CPS_ID_ITEM_MASKED);
    EXPECT_EQ(object->m_geometryClassFlags[object->m_componentClassIndex[6]],
              PACK_CPS_ITEM_MASKED_CLASS_FLAGS);
    // The skeleton's link points came through: the figure's model answers them.
    TArray<uint32_t> points;
    ModelEnumActionPoints(object->m_model, &points);
    for (const uint32_t point : PACK_CPS_LINK_POINTS)
        EXPECT_NE(std::find(points.Ptr(), points.Ptr() + points.Count(), point),
                  points.Ptr() + points.Count())
            << point;
    EXPECT_EQ(log.Errors(), 0u) << log.All();
}

// The figure's cut-scene animation, as a download of the served skeleton leaves it: the dressed figure's model
// answers it, and within its span the node the parts hang on leans aside by the fixture's angle and straightens
// again; before it, in the still sequences, that node stands upright and the other nodes never turn.
TEST_F(CpsPlayerServedTest, TheFiguresCutSceneAnimationLeansItsPartsWithinItsSpanOnly) {
    ASSERT_NO_FATAL_FAILURE(StartServed());
    HCompositePlayer player = Player(CpsTestAppearance(CPS_PLAYER_TEST_P1));
    CICompositePlayer* object = Object(player);
    CpsUpdatePending();
    ASSERT_EQ(ModelIsLoaded(object->m_model), 1u);
    unsigned count = 0, first = 0;
    ModelFindSequences(object->m_model, MDL_CHAR_SEQ_CINEMATIC, &count, &first);
    EXPECT_EQ(count, 1u) << "the figure's model plays the cut-scene animation";

    const std::vector<uint8_t> chunk = Chunk(PACK_CPS_FILE_SKELETON[0][0], MDL_CHUNK_SKELETON);
    MdlSkeleton skeleton;
    ASSERT_EQ(MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size()), (unsigned)MDL_OK);
    ASSERT_GT(skeleton.m_tracks.size(), (size_t)PACK_CPS_PART_NODE);
    for (size_t node = 0; node < skeleton.m_tracks.size(); ++node)
        if (node != PACK_CPS_PART_NODE) EXPECT_EQ(MdlNodeTracksOf(skeleton.m_tracks[node]).rotation.count, 0u) << node;
    const MdlKeys rotation = MdlNodeTracksOf(skeleton.m_tracks[PACK_CPS_PART_NODE]).rotation;
    ASSERT_GE(rotation.count, 2u);
    // The turn of the node at tick t, in degrees.
    const auto turn = [&](uint32_t t) {
        float q[4] = {};
        MdlSampleRotation(rotation, (int32_t)t, q);
        return 2 * std::acos(std::fmin(1.0f, std::fabs(q[3]))) * 180 / 3.14159265f;
    };
    const struct {
        uint32_t tick;
        float degrees;
    } cases[] = {{0, 0},
                 {PACK_CPS_LEAN_START / 2, 0}, // the still sequences
                 {PACK_CPS_LEAN_START, 0},
                 {PACK_CPS_LEAN_START + PACK_CPS_LEAN_TICKS / 2, PACK_CPS_LEAN_DEGREES},
                 {PACK_CPS_LEAN_START + PACK_CPS_LEAN_TICKS, 0}};
    for (const auto& c : cases) EXPECT_NEAR(turn(c.tick), c.degrees, 0.5f) << c.tick;
}

} // namespace
