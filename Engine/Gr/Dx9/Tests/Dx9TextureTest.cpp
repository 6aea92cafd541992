// Dx9TextureTest.cpp: textures on the stand-in: creation with its format choice, levels and upload, the
// memory estimate, the placeholder, touches counted once a frame, stage binding, render-target surfaces and
// their read-back, partial updates, and the order in which a reset makes lost textures again.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

#include <cmath>

using namespace IDx9;

namespace {

// Format numbers as a texture's candidate list gives them; the same number is the format's bit
// position in the context's support masks, as the probing test reads them. ARGB is usable on this
// adapter, while the tests use the other three as candidates that have to be passed over.
constexpr uint32_t ARGB = 0, AL8 = 10, DXT2 = 16, ABGR = 24;

class DxTextures : public DxTextureFixture {};

} // namespace

// A full chain for 256 x 256 has 9 levels, from 256 down to 1 texel. The estimate is the first
// used level's bytes times 4/3, rounded down: 256 * 256 * 4 * 4 / 3 = 349525 at lod 0, and 128 *
// 128 * 4 * 4 / 3 = 87381 at lod 1.
TEST_F(DxTextures, CreationUploadsEveryLevelAndEstimatesMemoryAtItsLod) {
    DxTexture* texture = Make(3, {DDI_TEXTURE_2D, {256, 256}, 9, 0, {ARGB}});
    ASSERT_TRUE(texture && texture->texture);
    const PlatD3d9FakeTextureState state = PlatD3d9FakeTexture(texture->texture);
    EXPECT_EQ(state.format, (uint32_t)PLAT_D3DFMT_A8R8G8B8);
    EXPECT_EQ(state.pool, (uint32_t)PLAT_D3DPOOL_MANAGED);
    EXPECT_EQ(state.levels, 9u);
    EXPECT_EQ(g_dxCore.uploads.size(), 9u);
    for (uint32_t level = 0; level < 9; ++level) {
        SCOPED_TRACE(level);
        const std::vector<uint8_t> bytes = PlatD3d9FakeTextureLevel(texture->texture, 0, level);
        ASSERT_EQ(bytes.size(), (size_t)(256 >> level) * (256 >> level) * 4);
        // The first byte differs per level (1 at level 0, 9 at level 8), so data that landed in
        // another level's memory would show here even where the sizes agree.
        EXPECT_EQ(bytes[0], level + 1);
    }
    // The id is marked once for the whole creation, not once for each uploaded level.
    EXPECT_EQ(g_dxCore.marked, std::vector<uint32_t>{3});
    EXPECT_EQ(texture->memBytes, 349525u);
    // The return value is the level really applied, which can be lower than the one asked for; the
    // next test relies on that. The new lod has to reach the Direct3D texture as well as the
    // record.
    EXPECT_EQ(IDxTextureSetLod(texture, 1), 1u);
    EXPECT_EQ(texture->memBytes, 87381u);
    EXPECT_EQ(PlatD3d9FakeTexture(texture->texture).lod, 1u);
}

// One side above 4 is enough to allow a drop: 8 x 4 and 4 x 8 both go to lod 1. A 4 x 4 texture
// stays at 0 although it has 3 levels, so having further levels is not what decides.
TEST_F(DxTextures, OnlyTexturesWiderOrTallerThanFourDropLevels) {
    struct Case {
        GrImageDims dims;
        uint32_t levels, applied;
    };
    const Case cases[] = {{{4, 4}, 3, 0}, {{8, 4}, 4, 1}, {{4, 8}, 4, 1}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dims.width * 100 + c.dims.height);
        DxTexture* texture = Make(id++, {DDI_TEXTURE_2D, c.dims, c.levels, 0, {ARGB}});
        EXPECT_EQ(IDxTextureSetLod(texture, 1), c.applied);
        EXPECT_EQ(texture->lod, c.applied);
    }
}

// The texture is described with 6 levels both times. Without the capability the record itself must
// say 1 level, not just the Direct3D texture, because later work on the levels goes by the record.
TEST_F(DxTextures, CubeLevelsFollowTheMipmappedCubeCap) {
    for (const bool mipmappedCubes : {true, false}) {
        SCOPED_TRACE(mipmappedCubes);
        // Both passes share one upload list; without this the second would find 36 + 6 entries
        // instead of 6.
        g_dxCore.uploads.clear();
        if (mipmappedCubes)
            m_context->info.caps |= CAPS_CUBE_MIPMAP;
        else
            m_context->info.caps &= ~CAPS_CUBE_MIPMAP;
        // A fresh id for each pass, so that the second texture is created under the changed
        // capability and does not meet the first one's record.
        const uint32_t id = mipmappedCubes ? 1 : 2;
        DxTexture* texture = Make(id, {DDI_TEXTURE_CUBE, {32, 32}, 6, 0, {ARGB}});
        const uint32_t levels = mipmappedCubes ? 6 : 1;
        EXPECT_EQ(texture->levels, levels);
        EXPECT_TRUE(PlatD3d9FakeTexture(texture->texture).cube);
        EXPECT_EQ(PlatD3d9FakeTexture(texture->texture).levels, levels);
        ASSERT_EQ(g_dxCore.uploads.size(), 6 * levels);
        // An entry reads id, face, level. With 6 levels, entries 0 to 5 are face 0, so entry 6 is
        // face 1 at level 0; with 1 level, entry 1 is already face 1. The same index expression
        // therefore checks the order in both passes.
        EXPECT_EQ(g_dxCore.uploads[levels], "blt " + std::to_string(id) + " 1 0"); // faces outside, levels in
    }
}

// Candidates stand in order of preference, and the first usable one wins. A candidate can drop out
// because the adapter does not offer it or because it has no Direct3D counterpart; the record
// keeps the number chosen, not the first one asked for.
TEST_F(DxTextures, TheFirstCandidateTheDeviceTakesIsChosen) {
    struct Case {
        std::vector<uint32_t> formats;
        uint32_t chosen, d3d;
    };
    const Case cases[] = {
        {{ARGB}, ARGB, PLAT_D3DFMT_A8R8G8B8},
        {{DXT2, 19}, 19, PLAT_D3DFMT_DXT5}, // DXT2 is not among the adapter's formats
        {{ABGR, 5}, 5, PLAT_D3DFMT_R5G6B5}, // ABGR has no Direct3D format
        {{15}, 15, PLAT_D3DFMT_DXT1},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        DxTexture* texture = Make(id++, {DDI_TEXTURE_2D, {16, 16}, 5, 0, c.formats});
        EXPECT_EQ(texture->m_format, c.chosen);
        EXPECT_EQ(PlatD3d9FakeTexture(texture->texture).format, c.d3d);
    }
    // With compatibility flag 0x200000, DXT1 is passed over for textures of flag 0x80.
    m_context->info.compatFlags |= COMPAT_NO_DXT1_FLAG_80;
    // Both conditions are needed: this texture carries the flag and falls through to ARGB, while
    // the next has the same candidates without the flag and still gets 15.
    EXPECT_EQ(Make(id++, {DDI_TEXTURE_2D, {16, 16}, 1, TEXTURE_NO_DXT1, {15, ARGB}})->m_format, ARGB);
    EXPECT_EQ(Make(id++, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {15, ARGB}})->m_format, 15u);
}

// With no usable format the texture still gets a real Direct3D object, so a stage can bind
// something. GR_FORMATS in the record marks that no format was chosen, and the size and level
// count asked for (64 x 64, 7 levels) are replaced by 4 x 4 with a single level.
TEST_F(DxTextures, NoUsableCandidateGivesAPlaceholderWithoutUpload) {
    GrLogCapture log;
    DxTexture* texture = Make(7, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {AL8}});
    EXPECT_EQ(texture->m_format, (uint32_t)GR_FORMATS);
    const PlatD3d9FakeTextureState state = PlatD3d9FakeTexture(texture->texture);
    EXPECT_EQ(state.width, 4u);
    EXPECT_EQ(state.height, 4u);
    EXPECT_EQ(state.levels, 1u);
    EXPECT_EQ(state.format, (uint32_t)PLAT_D3DFMT_A4R4G4B4);
    EXPECT_EQ(state.pool, (uint32_t)PLAT_D3DPOOL_MANAGED);
    // No lock and no upload: the source data is in none of the formats this object could take.
    EXPECT_EQ(state.locks, 0u);
    EXPECT_TRUE(g_dxCore.uploads.empty());
    // Zero bytes keep the placeholder out of the frame's total when it is used.
    EXPECT_EQ(texture->memBytes, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "4 x 4 placeholder"), 1u);
    // Neither the budget nor a partial update reaches into it.
    EXPECT_EQ(IDxTextureSetLod(texture, 1), 0u);
    DdiCmdUpdateTextureRect rect = MakeDxCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    // Assigning the whole record would wipe its header, so the size and type that MakeDxCmd filled
    // in are passed through. The rectangle would fit the 4 x 4 placeholder exactly, so its size is
    // not what stops the update.
    rect = {rect.bytes, rect.type, 7, 0, 0, 4, 4};
    EXPECT_EQ(Run(rect), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeTexture(texture->texture).locks, 0u);
}

// The running total feeds the video-memory budget, so a texture must add its bytes at most once a
// frame however often it is touched. The use order is kept apart from that count and follows every
// touch.
TEST_F(DxTextures, TouchesCountATextureOnceAFrameFromTheFrameAfterItsCreation) {
    DxTexture* a = Make(1, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}});
    DxTexture* b = Make(33, {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ARGB}});
    EXPECT_EQ(m_context->frameResourceBytes, 0u); // made in this frame
    // The array is indexed by texture id and has 257 slots here, well beyond the 34 that id 33
    // needs.
    EXPECT_EQ(m_context->texArray.Count(), 8u * 32 + 1);
    // Starts a new frame; in the frame of their creation the textures would not be counted.
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    EXPECT_EQ(Touch({1, 33}), DDI_STATUS_OK);
    // Already counted in this frame, so the total stays the same, but the touch still moves
    // texture 1 behind 33 in the use order.
    EXPECT_EQ(Touch({1}), DDI_STATUS_OK);
    EXPECT_EQ(m_context->frameResourceBytes, a->memBytes + b->memBytes);
    EXPECT_EQ(m_context->textures.Tail(), a); // the latest use last
    EXPECT_EQ(m_context->textures.Head(), b);

    // A record whose count runs past its bytes is read only as far as it reaches.
    DdiCmdTouchTextures shortRecord = MakeDxCmd<DdiCmdTouchTextures>(DDI_CMD_TOUCH_TEXTURES);
    shortRecord.count = 1000;
    EXPECT_EQ(Run(shortRecord), DDI_STATUS_OK);
}

// The context remembers the id on each stage and calls the device just for differences. Binding
// also counts as a use: the frame's total grows here without any touch command.
TEST_F(DxTextures, StagesAreSetOnlyWhenTheirTextureChanges) {
    DxTexture* a = Make(1, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}});
    DxTexture* b = Make(2, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}});
    // Leaves the frame in which both textures were made, so that binding them adds to the frame's
    // total checked below.
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    PlatD3d9FakeClearJournal();
    const uint32_t both[] = {1, 2};
    IDxTextureSetStages(m_context, 2, both, 3.0f);
    IDxTextureSetStages(m_context, 2, both, 2.0f);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetTexture"), 2u);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], a->texture);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[1], b->texture);
    EXPECT_EQ(m_context->frameResourceBytes, a->memBytes + b->memBytes);
    EXPECT_EQ(a->metric, 3.0f); // unchanged stages do not bind again, so their metric stays

    // A third texture, made on demand, replaces stage 0; stage 1 is cleared once the count drops.
    g_dxCore.described[5] = {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}};
    const uint32_t one[] = {5};
    PlatD3d9FakeClearJournal();
    IDxTextureSetStages(m_context, 1, one, 1.0f);
    std::vector<std::string> stageCalls;
    // Keeps the stage calls alone, since making texture 5 on demand writes other lines to the
    // journal. The expected order matters: the surplus stage 1 is cleared before stage 0 gets its
    // new texture.
    for (const std::string& line : PlatD3d9FakeJournal())
        if (line.rfind("SetTexture", 0) == 0) stageCalls.push_back(line);
    EXPECT_EQ(stageCalls, (std::vector<std::string>{"SetTexture 1 none", "SetTexture 0 texture"}));
    EXPECT_EQ(m_context->texArray[5]->metric, 1.0f);

    // Releasing a bound texture clears its stage, so that a later texture of the same id is bound anew.
    EXPECT_EQ(Release(5), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], nullptr);
    // Id 5 is still described, so it is made again on demand. Had the release left 5 remembered on
    // stage 0, this call would take the stage as unchanged and bind nothing.
    IDxTextureSetStages(m_context, 1, one, 1.0f);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], m_context->texArray[5]->texture);
    IDxTextureUnbindStages(m_context);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], nullptr);
    EXPECT_EQ(m_context->stageCount, 0u);

    // A texture whose creation failed is recorded on its stage, which keeps what it held.
    IDxTextureSetStages(m_context, 1, both, 1.0f);
    g_dxCore.described[6] = {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}};
    PlatD3d9FakeFail("CreateTexture", PLAT_D3DERR_OUTOFVIDEOMEMORY);
    const uint32_t failed[] = {6};
    IDxTextureSetStages(m_context, 1, failed, 1.0f);
    // Record and device differ on purpose here: the stage remembers id 6 while the device still
    // holds texture 1.
    EXPECT_EQ(m_context->stageIds[0], 6u);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], a->texture);
}

// The third argument chooses what is handed out: false gives the target's own surface in the
// default pool, true a copy read back into system memory. Asking for a texture that is not a
// render target answers 7 and leaves the surface pointer null. Textures 1 and 2 are only
// described, so the call itself makes them.
TEST_F(DxTextures, RenderTargetSurfacesAndTheirReadBack) {
    const DxFakeTexture target = {DDI_TEXTURE_2D, {64, 32}, 1, DDI_TEXTURE_RENDER_TARGET, {ARGB}};
    g_dxCore.described[1] = target;
    g_dxCore.described[2] = {DDI_TEXTURE_2D, {64, 32}, 1, 0, {ARGB}};
    uint32_t format = 99;
    GrImageDims dims = {};
    CPlatD3d9Surface* surface = nullptr;
    EXPECT_EQ(IDxTextureGetSurface(m_context, 2, false, true, &format, &dims, &surface), 7u);
    EXPECT_EQ(surface, nullptr);
    ASSERT_EQ(IDxTextureGetSurface(m_context, 1, false, true, &format, &dims, &surface), 0u);
    EXPECT_EQ(format, ARGB);
    EXPECT_EQ(dims.width, 64u);
    PlatD3dSurfaceDesc desc = {};
    surface->GetDesc(&desc);
    EXPECT_EQ(desc.pool, (uint32_t)PLAT_D3DPOOL_DEFAULT);
    // The caller owns a reference to the surface it receives and must release it.
    surface->Release();
    EXPECT_EQ(PlatD3d9FakeTexture(m_context->texArray[1]->texture).usage, PLAT_D3DUSAGE_RENDERTARGET);

    struct Case {
        int32_t failure;
        uint32_t status;
    };
    // How a failed read-back is answered: a lost device gives 2, a driver error 3 and an
    // unavailable operation 7, so callers can tell a lost device from the rest.
    const Case cases[] = {{PLAT_D3D_OK, 0},
                          {PLAT_D3DERR_DRIVERINTERNALERROR, 3},
                          {PLAT_D3DERR_DEVICELOST, 2},
                          {PLAT_D3DERR_NOTAVAILABLE, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        if (c.failure) PlatD3d9FakeFail("GetRenderTargetData", c.failure);
        surface = nullptr;
        EXPECT_EQ(IDxTextureGetSurface(m_context, 1, true, true, &format, &dims, &surface), c.status);
        // A surface comes back exactly when the status is 0; after a failure there is nothing to
        // release.
        EXPECT_EQ(surface != nullptr, c.status == 0);
        if (!surface) continue;
        surface->GetDesc(&desc);
        EXPECT_EQ(desc.pool, (uint32_t)PLAT_D3DPOOL_SYSTEMMEM);
        surface->Release();
    }
    // Three of the four cases failed, yet the value is 1, so it does not count every failed
    // read-back.
    EXPECT_EQ(m_context->resourceFailed, 1u);

    // A target that cannot be made after two tries, each after evicting, answers 8.
    g_dxCore.described[3] = target;
    PlatD3d9FakeClearJournal();
    PlatD3d9FakeFail("CreateTexture", PLAT_D3DERR_OUTOFVIDEOMEMORY, 2);
    EXPECT_EQ(IDxTextureGetSurface(m_context, 3, false, true, &format, &dims, &surface), 8u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("EvictManagedResources"), 2u);
}

TEST_F(DxTextures, PartialUpdatesWriteEveryLevelAndMarkTheRectangleDirty) {
    struct Blt {
        uint32_t levels;
        GrPixelRect rect;
        std::vector<uint32_t> pitches;
    };
    // Static because the replacement service below captures nothing and can reach only variables
    // of static lifetime. It would also outlive a repeated run of the test, hence the clear.
    static std::vector<Blt> s_blts;
    s_blts.clear();
    // Records each call instead of writing texels. The pitches are copied, as the caller's array
    // need not last beyond the call. A null level pointer ends the lambda before it records, so
    // the count check further down fails too.
    g_services.textureBltRect = [](uint32_t, void* const* dest, uint32_t, const GrPixel*, const GrImageDims*,
                                   const uint32_t* pitches, const GrPixelRect* rect, uint32_t levels) {
        for (uint32_t level = 0; level < levels; ++level) ASSERT_TRUE(dest[level]);
        s_blts.push_back({levels, *rect, std::vector<uint32_t>(pitches, pitches + levels)});
    };
    DxTexture* texture = Make(4, {DDI_TEXTURE_2D, {32, 32}, 6, 0, {ARGB}});
    struct Case {
        int32_t x0, y0, x1, y1;
        bool sent;
        GrPixelRect rect;
    };
    const Case cases[] = {
        {10, 10, 20, 20, true, {10, 10, 20, 20}},
        {-5, 30, 40, 99, true, {0, 30, 32, 32}}, // clamped to the texture
        {20, 10, 20, 20, false, {}},             // empty
        {40, 40, 50, 50, false, {}},             // outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        s_blts.clear();
        PlatD3d9FakeClearJournal();
        DdiCmdUpdateTextureRect cmd = MakeDxCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
        cmd.textureId = 4;
        cmd.x0 = c.x0;
        cmd.y0 = c.y0;
        cmd.x1 = c.x1;
        cmd.y1 = c.y1;
        EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
        // A rectangle with no area left after clamping never reaches the service, yet the command
        // still succeeds.
        ASSERT_EQ(s_blts.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(s_blts[0].levels, 6u);
        // Four bytes a texel over widths of 32, 16, 8, 4, 2 and 1.
        EXPECT_EQ(s_blts[0].pitches, (std::vector<uint32_t>{128, 64, 32, 16, 8, 4}));
        EXPECT_EQ(s_blts[0].rect.x0, c.rect.x0);
        EXPECT_EQ(s_blts[0].rect.y1, c.rect.y1);
        // The text is only the beginning of a journal line, so this counts the locks of all six
        // levels; the next line picks out the last one with its flags.
        EXPECT_EQ(PlatD3d9FakeJournalCount("TextureLock face 0 level"), 6u);
        EXPECT_EQ(PlatD3d9FakeJournalCount("TextureLock face 0 level 5 flags 0x8000"), 1u);
        char dirty[64];
        // The dirty rectangle is the clamped one in top-level texels, added once for the whole
        // update and not once per level.
        snprintf(dirty, sizeof(dirty), "AddDirtyRect %d %d %d %d", c.rect.x0, c.rect.y0, c.rect.x1,
                 c.rect.y1);
        EXPECT_EQ(PlatD3d9FakeJournalCount(dirty), 1u);
    }
    // Block formats update whole blocks; ids without a record are ignored.
    s_blts.clear();
    Make(5, {DDI_TEXTURE_2D, {32, 32}, 6, 0, {15}});
    DdiCmdUpdateTextureRect cmd = MakeDxCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    // Format 15 is DXT1 with blocks of 4 x 4 texels, so the rectangle grows outwards to block
    // edges: left 10 goes down to 8, right 19 up to 20, bottom 30 up to 32.
    cmd = {cmd.bytes, cmd.type, 5, 10, 10, 19, 30};
    EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    ASSERT_EQ(s_blts.size(), 1u);
    EXPECT_EQ(s_blts[0].rect.x0, 8);
    EXPECT_EQ(s_blts[0].rect.x1, 20);
    EXPECT_EQ(s_blts[0].rect.y1, 32);
    cmd.textureId = 77;
    EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    EXPECT_EQ(s_blts.size(), 1u);
    (void)texture;
}

// Direct3D 9 needs default-pool objects gone before a reset, so the target must be made anew;
// managed textures survive it. Render targets come first, while the video memory is still free,
// then preloaded textures, then the rest from large to small.
TEST_F(DxTextures, AResetMakesTargetsFirstThenPreloadedThenTheLargest) {
    Make(1, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}});
    Make(2, {DDI_TEXTURE_2D, {16, 16}, 1, DDI_TEXTURE_RENDER_TARGET, {ARGB}});
    // Textures whose creation failed keep a record without a texture until the reset.
    PlatD3d9FakeFail("CreateTexture", PLAT_D3DERR_OUTOFVIDEOMEMORY, 3);
    Make(3, {DDI_TEXTURE_2D, {32, 32}, 1, 0, {ARGB}});
    Make(4, {DDI_TEXTURE_2D, {64, 64}, 1, 0, {ARGB}});
    Make(5, {DDI_TEXTURE_2D, {8, 8}, 1, TEXTURE_PRELOAD, {ARGB}});
    EXPECT_EQ(m_context->texArray[4]->texture, nullptr);
    EXPECT_EQ(PlatD3d9FakeDevice().liveDefaultObjects, 3u); // the target and two scratch surfaces
    PlatD3d9FakeClearJournal();
    // Drops the marks of the first creation, so that the list below holds just what the reset
    // made, in order.
    g_dxCore.marked.clear();
    PlatD3d9FakeLoseDevice();
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().resets, 1u);
    // Texture 5 is the smallest at 8 x 8 but comes second because it is preloaded; 4 (64 x 64)
    // then goes before 3 (32 x 32), so neither id nor creation order decides.
    EXPECT_EQ(g_dxCore.marked, (std::vector<uint32_t>{2, 5, 4, 3})); // texture 1 survived in its pool
    for (uint32_t id = 1; id <= 5; ++id) EXPECT_TRUE(m_context->texArray[id]->texture) << id;
    EXPECT_EQ(PlatD3d9FakeTexture(m_context->texArray[5]->texture).priority, 1u);
}

// Each mask has one bit per format number. Probing builds both masks anew from the adapter and the
// compatibility flags: the first case leaves no targets at all, and the second finds bits 5, 7 and
// 23 again.
TEST_F(DxTextures, FormatProbingFollowsTheAdapter) {
    EXPECT_EQ(m_context->texSupportedFormats >> ARGB & 1, 1u);
    EXPECT_EQ(m_context->texSupportedFormats >> AL8 & 1, 0u);
    EXPECT_EQ(m_context->texSupportedRenderTargets, 1u << 0 | 1u << 1 | 1u << 5 | 1u << 7 | 1u << 23);
    EXPECT_EQ(m_context->info.caps & (CAPS_RT_FORMATS | CAPS_RT_ALPHA | CAPS_DEPTH_TEXTURE),
              CAPS_RT_FORMATS | CAPS_RT_ALPHA | CAPS_DEPTH_TEXTURE);
    struct Case {
        uint32_t compat;
        uint32_t formats, targets;
    };
    // The expected masks are taken from the context while it still holds the results of the first
    // probe, so this table must be built before the loop probes again. Clearing the low two bits
    // (~3u) removes formats 0 and 1, which also vanish from the targets.
    const Case cases[] = {
        {COMPAT_NO_RENDER_TARGETS, m_context->texSupportedFormats, 0},
        {COMPAT_NO_32BIT_TEXTURES, m_context->texSupportedFormats & ~3u, 1u << 5 | 1u << 7 | 1u << 23},
    };
    const uint32_t compat = m_context->info.compatFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compat);
        // Each case adds its flag to the original flags, not to those of the case before.
        m_context->info.compatFlags = compat | c.compat;
        IDxTextureProbeFormats(m_context);
        EXPECT_EQ(m_context->texSupportedFormats, c.formats);
        EXPECT_EQ(m_context->texSupportedRenderTargets, c.targets);
    }
}

// A release empties the id's slot and frees the Direct3D texture at once; releasing an empty slot
// still answers OK.
TEST_F(DxTextures, ContextDestructionReleasesEveryTexture) {
    Make(1, {DDI_TEXTURE_2D, {16, 16}, 1, 0, {ARGB}});
    Make(2, {DDI_TEXTURE_2D, {16, 16}, 1, DDI_TEXTURE_RENDER_TARGET, {ARGB}});
    EXPECT_EQ(PlatD3d9FakeDevice().textures, 2u);
    EXPECT_EQ(Release(1), DDI_STATUS_OK);
    EXPECT_EQ(m_context->texArray[1], nullptr);
    EXPECT_EQ(PlatD3d9FakeDevice().textures, 1u);
    EXPECT_EQ(Release(1), DDI_STATUS_OK); // a second release finds nothing
    // Texture 2 is still live here and is left for the destruction to release. From here on the
    // test looks at the device alone, no longer at the context.
    EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
    EXPECT_FALSE(PlatD3d9FakeDevice().exists);
}
