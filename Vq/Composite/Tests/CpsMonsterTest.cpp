// CpsMonsterTest.cpp: creature composites of character agents, with the character module as the client runs
// it: the class's skin hue-shifted once by the agent's model adjustment and kept for the class, the scale the
// adjustment gives, a hue shift on a model without a skin, the class's composite ids (at most eight), the
// line that says why a creature shows the stand-in; players' figures as the agent view's entries make and
// dress them from the character module's record.
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Composite/Data/CpsData.h"

namespace {

constexpr uint32_t CPS_MONSTER_CLASS = 3, CPS_MONSTER_BARE_CLASS = 4;
constexpr uint32_t CPS_MONSTER_SKIN_FILE = 362000, CPS_MONSTER_SKIN_ARGB = 0xFF3070B0; // a coloured skin
unsigned s_cpsMonsterTruncated = 0; // Perf lines of truncated composite lists

class CpsMonsterTest : public ChCliTestContext {
protected:
    void SetUp() override {
        ChCliTestContext::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(PackCpsFixture(nullptr, &error)) << error;
        ASSERT_TRUE(PackCpsModels(nullptr, &error)) << error;
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        PackWriteArchiveFile(nullptr, CPS_MONSTER_SKIN_FILE,
                             PackCpsTexture(GR_FORMAT_DXT1, 64, 64, CPS_MONSTER_SKIN_ARGB));
        ASSERT_TRUE(CpsStartup());
    }
    void TearDown() override {
        for (HHandle handle : m_kept) HandleClose(handle);
        CpsShutdown();
        CpsDataClear();
        ChCliTestContext::TearDown();
    }
    // A creature composite of agent; its model and scale.
    HComposite Monster(uint32_t agent, uint32_t classIndex, HModel* model, float* scale) {
        const MathVec3 origin = {0, 0, 0};
        HComposite monster =
            CpsCreateMonster(agent, CHAR_CLASS_MONSTER_BASE + classIndex, &origin, model, scale);
        m_kept.push_back(monster);
        m_kept.push_back(*model);
        return monster;
    }
    static std::u16string Path(uint32_t fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }
    std::vector<HHandle> m_kept;
};

TEST_F(CpsMonsterTest, SkinIsHueShiftedOncePerClassAndTheAdjustmentScales) {
    // Hue +10, saturation -20, value +5, scale 120 %.
    const uint32_t adjust = 10u | (uint32_t)(uint8_t)-20 << 8 | 5u << 16 | 120u << 24;
    const uint32_t data[CHAR_DATA_WORDS] = {
        PACK_CPS_FILE_SKELETON[0][0], CPS_MONSTER_SKIN_FILE, adjust, 0, 0, 0, 0, 1};
    CharCliNpcClassSet(CPS_MONSTER_CLASS, data, nullptr);
    AddChar(100, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);
    AddChar(101, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);

    HModel model = nullptr;
    float scale = 0;
    Monster(100, CPS_MONSTER_CLASS, &model, &scale);
    EXPECT_FLOAT_EQ(scale, 1.2f);
    EXPECT_FLOAT_EQ(ModelGetScale(model), 1.2f);
    ASSERT_EQ(CpsCacheGetSkinCount(), 1u);

    // The kept skin is the class's skin file adjusted with (0, 1, hue x 0.0628, 1 + saturation / 100,
    // 1 + value / 100).
    HGrTexture skin = CpsCacheFindSkin(CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);
    ASSERT_TRUE(skin);
    HGrTexture reference =
        GrTextureCreateFromFile(Path(CPS_MONSTER_SKIN_FILE).c_str(), GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureComplete(reference);
    GrTextureComplete(skin);
    const uint32_t plain = GrNullTextureTexel(reference, 4, 4);
    GrTextureAdjustColor(reference, 0, 1, 10 * 0.0628f, 1 - 0.2f, 1.05f);
    EXPECT_EQ(GrNullTextureTexel(skin, 4, 4), GrNullTextureTexel(reference, 4, 4));
    EXPECT_NE(GrNullTextureTexel(skin, 4, 4), plain);

    // The second creature of the class takes the kept skin as it is: not shifted twice.
    HModel second = nullptr;
    Monster(101, CPS_MONSTER_CLASS, &second, &scale);
    EXPECT_EQ(CpsCacheGetSkinCount(), 1u);
    EXPECT_EQ(GrNullTextureTexel(skin, 4, 4), GrNullTextureTexel(reference, 4, 4));
    HGrTexture shown = nullptr;
    ModelGetTexture(second, 0, &shown, nullptr);
    EXPECT_EQ(GrTextureGetDdiId(shown), GrTextureGetDdiId(skin));
    HandleClose(shown);
    HandleClose(reference);
    HandleClose(skin);
}

TEST_F(CpsMonsterTest, HueShiftWithoutASkinIsLoggedAndTheScaleOfOneHundredLeavesTheModel) {
    const uint32_t adjust = 7u | 100u << 24;
    const uint32_t data[CHAR_DATA_WORDS] = {PACK_CPS_FILE_SKELETON[0][0], 0, adjust, 0, 0, 0, 0, 1};
    CharCliNpcClassSet(CPS_MONSTER_BARE_CLASS, data, nullptr);
    AddChar(102, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_BARE_CLASS);
    HModel model = nullptr;
    float scale = 0;
    Monster(102, CPS_MONSTER_BARE_CLASS, &model, &scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_FLOAT_EQ(ModelGetScale(model), 1.0f);
    // Once for each creature built: the character view's own composite and this one.
    EXPECT_EQ(ChCliTestErrorCount("specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN"), 2u);
    EXPECT_EQ(CpsCacheGetSkinCount(), 0u);
}

TEST_F(CpsMonsterTest, ClassCompositesAreReadUpToEight) {
    const uint32_t data[CHAR_DATA_WORDS] = {PACK_CPS_FILE_SKELETON[0][0], 0, 0, 0, 0x4, 0, 0, 1};
    CharCliNpcClassSet(CPS_MONSTER_CLASS, data, nullptr);
    const uint32_t ids[9] = {PACK_CPS_FILE_BODY_3[0], PACK_CPS_FILE_BODY_4[0],  PACK_CPS_FILE_BODY_5[0],
                             PACK_CPS_FILE_BODY_6[0], PACK_CPS_FILE_FACE[0],    PACK_CPS_FILE_HAIR[0],
                             PACK_CPS_FILE_EMBLEM[0], PACK_CPS_FILE_COSTUME[0], PACK_CPS_FILE_ITEM_MASKED[0]};
    CharCliNpcClassSetComposites(CPS_MONSTER_CLASS, 9, ids);
    AddChar(103, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);
    std::vector<std::string> perf;
    const auto keep = [](unsigned severity, const wchar* text) -> unsigned {
        if (severity != LOG_PERF) return 0;
        std::string line;
        for (; *text; ++text) line += (char)*text;
        if (line.find("returned more than 7 composite ids") != std::string::npos) ++s_cpsMonsterTruncated;
        return 0;
    };
    s_cpsMonsterTruncated = 0;
    LogAddHandler(keep);
    HModel model = nullptr;
    float scale = 0;
    HComposite monster = Monster(103, CPS_MONSTER_CLASS, &model, &scale);
    EXPECT_EQ(ModelIsLoaded(model), 1u);
    CpsSetAgentGeometry(monster, 103);
    LogRemoveHandler(keep);
    EXPECT_EQ(s_cpsMonsterTruncated, 2u) << "once for the model, once for the geometry call";
}

// A creature whose class names no model file, a file the archive lacks, or a part file the archive lacks is
// drawn as the model engine's stand-in, and says so once for each figure built (the character view's and the
// test's own); a class whose files are all there is built and says nothing.
TEST_F(CpsMonsterTest, AClassWhoseModelDoesNotLoadSaysWhy) {
    constexpr uint32_t MISSING_FILE = 369999;
    const struct {
        const char* what;
        uint32_t modelFile, flags, part;
        const char* reason; // null: no Error line
    } cases[] = {
        {"served skeleton and part", PACK_CPS_FILE_SKELETON[0][0], 0x4, PACK_CPS_FILE_BODY_3[0], nullptr},
        {"no model file", 0, 0, 0, "model file 0x0 of class 536870915 names no file"},
        {"a missing model file", MISSING_FILE, 0, 0, "model file 0x5a54f of class 536870915 did not load"},
        {"a missing part file", PACK_CPS_FILE_SKELETON[0][0], 0x4, MISSING_FILE,
         "model file 0x57e41 of class 536870915 did not load"},
    };
    uint32_t agent = 110;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_chCliTestErrors.clear();
        const uint32_t data[CHAR_DATA_WORDS] = {c.modelFile, 0, 100u << 24, 0, c.flags, 0, 0, 1};
        CharCliNpcClassSet(CPS_MONSTER_CLASS, data, nullptr);
        CharCliNpcClassSetComposites(CPS_MONSTER_CLASS, c.part ? 1 : 0, &c.part);
        AddChar(agent, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);
        HModel model = nullptr;
        float scale = 0;
        Monster(agent++, CPS_MONSTER_CLASS, &model, &scale);
        EXPECT_EQ(ModelIsLoaded(model), c.reason ? 0u : 1u);
        EXPECT_EQ(ChCliTestErrorCount("CpsCacheGetMonsterModel()"), c.reason ? 2u : 0u);
        if (c.reason) EXPECT_EQ(ChCliTestErrorCount(c.reason), 2u);
    }
}

// The agent view reads a player's record through the composite module's entry: the appearance word and the
// parts the character module keeps for the agent.
TEST_F(CpsMonsterTest, AgentPartsComeFromTheCharacterRecord) {
    const uint32_t data[CHAR_DATA_WORDS] = {PACK_CPS_FILE_SKELETON[0][0], 0, 0, 0, 0, 0, 0, 1};
    CharCliNpcClassSet(CPS_MONSTER_CLASS, data, nullptr);
    AddChar(104, CHAR_CLASS_MONSTER_BASE + CPS_MONSTER_CLASS);
    uint32_t parts[AV_AGENT_PARTS], seconds[AV_AGENT_PARTS];
    EXPECT_EQ(AvModCpsGetAgentParts(104, parts, seconds), 0u); // no record: the class dresses it
    const uint32_t appearance = 0x12345678;
    CharCliAgentEvent(0, 104, 0, appearance);
    CharCliAgentEvent(14, 104, 3, 0x00050000 | PACK_CPS_ID_ITEM_MASKED);
    CharCliAgentEvent(15, 104, 3, 0xFF00FF00);
    EXPECT_EQ(AvModCpsGetAgentParts(104, parts, seconds), appearance);
    EXPECT_EQ(parts[3], 0x00050000u | PACK_CPS_ID_ITEM_MASKED);
    EXPECT_EQ(seconds[3], 0xFF00FF00u);
    EXPECT_EQ(parts[0], 0u);
    EXPECT_EQ(AvModCpsGetAgentParts(105, parts, seconds), 0u);
    EXPECT_EQ(parts[3], 0u);
}

} // namespace
