// Dx9TextureDetailTest.cpp: the first mip level of managed textures: the detail setting with its count of
// reduced textures, and the video-memory budget that sheds levels over budget and restores them later.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

using namespace IDx9;

namespace {

constexpr uint32_t FORMAT_ARGB = 0;
constexpr uint64_t MB = 1u << 20;

class DxDetail : public DxTextureFixture {
protected:
    // A 1024 x 1024 ARGB texture with its 11 levels: 5,592,405 bytes at lod 0, 4 MB less at lod 1.
    DxTexture* Large(uint32_t id, uint32_t flags = 0) {
        return Make(id, {DDI_TEXTURE_2D, {1024, 1024}, 11, flags, {FORMAT_ARGB}});
    }
    void UseNow(DxTexture* texture) { texture->lastUsedFrame = m_context->frameCount; }
    void Manage(uint64_t budget, uint64_t surfaces, uint64_t frame) {
        m_context->texBudget = (uint32_t)budget;
        m_context->frameResourceBytes = (uint32_t)frame;
        IDxTextureManageMemory(m_context, surfaces);
    }
    uint32_t Recount() const {
        uint32_t count = 0;
        for (DxTexture* t = m_context->textures.Head(); t; t = m_context->textures.Next(t))
            count += t->pool == PLAT_D3DPOOL_MANAGED && t->lod > m_context->quality;
        return count;
    }
};

} // namespace

TEST_F(DxDetail, OverBudgetUpToFourTexturesDropALevelUntilTheFrameFits) {
    std::vector<DxTexture*> textures;
    for (uint32_t id = 1; id <= 8; ++id) textures.push_back(Large(id));
    ASSERT_EQ(textures[0]->memBytes, 5592405u);
    struct Case {
        uint64_t budget, surfaces, frame;
        unsigned dropped;
    };
    const Case cases[] = {
        {64 * MB, 10 * MB, 60 * MB, 2},           // two drops of 4 MB bring 70 MB to 62 MB
        {64 * MB, 10 * MB, 100 * MB, 4},          // never more than four a frame
        {64 * MB, 10 * MB, 54 * MB, 0},           // exactly at the budget
        {64 * MB, 56 * MB, 500 * MB, 0},          // the surfaces alone take seven eighths
        {0, 0, 100 * MB, 0},                      // no budget known
        {0xDFFFFFFF, 3288334335u, 0xFFFFFFFF, 0}, // seven eighths of the largest budget, in 64 bits
        {0xDFFFFFFF, 3288334334u, 0xFFFFFFFF, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surfaces);
        for (DxTexture* texture : textures) IDxTextureSetLod(texture, 0);
        m_context->lastReduceFrame = 0;
        Manage(c.budget, c.surfaces, c.frame);
        unsigned dropped = 0;
        for (DxTexture* texture : textures) dropped += texture->lod;
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(m_context->overReducedCount, c.dropped);
        const bool over = c.budget && c.surfaces < c.budget * 7 / 8 && c.budget < c.surfaces + c.frame;
        EXPECT_EQ(m_context->lastReduceFrame, over ? m_context->frameCount : 0u);
    }
}

TEST_F(DxDetail, SheddingTakesTheLeastReducedAndLeastImportantFirst) {
    struct Candidate {
        uint32_t lod;
        float metric;
        uint32_t flags;
        bool used;
        uint32_t lodAfter;
    };
    const Candidate candidates[] = {
        {0, 1.0f, 0, true, 1},
        {0, 5.0f, 0, true, 1},
        {0, 0.5f, 0, true, 1},
        {1, 9.0f, 0, true, 2},
        {1, 2.0f, 0, true, 1},   // the fifth: four a frame
        {10, 9.0f, 0, true, 10}, // already at its last level
        {0, 9.0f, TEXTURE_NEVER_REDUCED, true, 0},
        {0, 9.0f, TEXTURE_NOT_BUDGETED, true, 0},
        {0, 9.0f, 0, false, 0}, // not used in this frame
    };
    std::vector<DxTexture*> textures;
    uint32_t id = 1;
    for (const Candidate& c : candidates) {
        DxTexture* texture = Large(id++, c.flags);
        IDxTextureSetLod(texture, c.lod);
        texture->metric = c.metric;
        texture->lastUsedFrame = c.used ? m_context->frameCount : m_context->frameCount - 1;
        textures.push_back(texture);
    }
    DxTexture* small = Make(id, {DDI_TEXTURE_2D, {4, 4}, 3, 0, {FORMAT_ARGB}});
    small->metric = 99.0f;
    Manage(64 * MB, 10 * MB, 1000 * MB);
    for (size_t i = 0; i < textures.size(); ++i) EXPECT_EQ(textures[i]->lod, candidates[i].lodAfter) << i;
    EXPECT_EQ(small->lod, 0u);
}

TEST_F(DxDetail, LevelsComeBackOneAtATimeOnlyAfter600QuietFramesWithRoomToSpare) {
    DxTexture* texture = Large(1);
    Manage(64 * MB, 10 * MB, 100 * MB);
    ASSERT_EQ(texture->lod, 1u);
    const uint32_t shedFrame = m_context->lastReduceFrame;
    const uint32_t atLod0 = 5592405;
    // The frame's other textures take `others` bytes beside the 10 MB of surfaces.
    struct Case {
        uint32_t framesLater;
        uint64_t others;
        uint32_t lodAfter;
    };
    const Case cases[] = {
        {600, 0, 1},                    // not yet
        {601, 53 * MB - atLod0, 1},     // would end exactly 1 MB below the budget
        {601, 53 * MB - atLod0 - 1, 0}, // ends just below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        m_context->frameCount = shedFrame + c.framesLater;
        UseNow(texture);
        Manage(64 * MB, 10 * MB, texture->memBytes + c.others);
        EXPECT_EQ(texture->lod, c.lodAfter);
    }
    EXPECT_EQ(m_context->overReducedCount, 0u);
    EXPECT_EQ(m_context->lastReduceFrame, shedFrame); // restoring is no pressure
}

TEST_F(DxDetail, QualitySetsEveryTextureAndRecountsTheReducedOnes) {
    DxTexture* plain = Make(1, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {FORMAT_ARGB}});
    DxTexture* finer = Make(2, {DDI_TEXTURE_2D, {64, 64}, 7, TEXTURE_LOD_FINER, {FORMAT_ARGB}});
    DxTexture* fixed = Make(3, {DDI_TEXTURE_2D, {64, 64}, 7, TEXTURE_NEVER_REDUCED, {FORMAT_ARGB}});
    DxTexture* tiny = Make(4, {DDI_TEXTURE_2D, {4, 4}, 3, 0, {FORMAT_ARGB}});
    DxTexture* shed = Make(5, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {FORMAT_ARGB}});

    g_dxCore.metrics[13] = 2;
    ASSERT_EQ(Update(CHANGE_DETAIL), DDI_STATUS_OK);
    EXPECT_EQ(m_context->quality, 2u);
    EXPECT_EQ(plain->lod, 2u);
    EXPECT_EQ(plain->memBytes, 16u * 16 * 4 * 4 / 3);
    EXPECT_EQ(PlatD3d9FakeTexture(plain->texture).lod, 2u);
    EXPECT_EQ(finer->lod, 1u);
    EXPECT_EQ(fixed->lod, 0u);
    EXPECT_EQ(tiny->lod, 0u);
    EXPECT_EQ(m_context->overReducedCount, 0u);

    // The same quality again changes nothing.
    PlatD3d9FakeClearJournal();
    IDxTextureSetQuality(m_context, 2);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetLOD"), 0u);

    // Textures reduced beyond the quality by the budget; a new quality meets one of them and passes the
    // other, and the count still matches what the textures say.
    IDxTextureSetLod(plain, 3);
    IDxTextureSetLod(shed, 4);
    EXPECT_EQ(m_context->overReducedCount, 2u);
    IDxTextureSetQuality(m_context, 3);
    EXPECT_EQ(plain->lod, 3u);
    EXPECT_EQ(shed->lod, 3u);
    EXPECT_EQ(finer->lod, 2u);
    EXPECT_EQ(m_context->overReducedCount, Recount());
    EXPECT_EQ(m_context->overReducedCount, 0u);
    IDxTextureSetLod(shed, 5);
    IDxTextureSetQuality(m_context, 0);
    EXPECT_EQ(m_context->overReducedCount, Recount());

    // A texture made under a quality starts at it.
    IDxTextureSetQuality(m_context, 1);
    EXPECT_EQ(Make(6, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {FORMAT_ARGB}})->lod, 1u);
    EXPECT_EQ(Make(7, {DDI_TEXTURE_2D, {64, 64}, 7, TEXTURE_LOD_FINER, {FORMAT_ARGB}})->lod, 0u);
}

TEST_F(DxDetail, ThePresentRunsTheBudgetOnTheFramesTextures) {
    DxTexture* texture = Large(1);
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    EXPECT_EQ(Touch({1}), DDI_STATUS_OK);
    // The surfaces of an 800 x 600 window on a 1024 x 768 desktop take 6,985,728 bytes, under 7 MB.
    m_context->texBudget = 8 * MB;
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    EXPECT_EQ(texture->lod, 1u);
    EXPECT_EQ(m_context->frameResourceBytes, 0u);
}
