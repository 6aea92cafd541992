// GlTextureTest.cpp: GL textures on Mesa's software rasteriser: the kept copy and each level read back
// through a framebuffer, partial updates that leave every level equal to the copy, render targets sharing
// depth textures by size, the placeholder of a texture without a usable format, storage refused and made
// again, stage binding and the unit creation leaves bound, the detail setting's estimate, and the surface copied
// into a render target.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <cstring>

using namespace IGles3;

namespace {

// Drives the GL back end's texture code through direct calls and DDI commands, with a fake core
// behind the service table and real GL beneath. A test describes a texture in s_textures. The back
// end then asks the service callbacks for its description, formats and texels, and the test
// compares the back end's own records with what GL reads back. Three GL entry points are wrapped
// to record or spoil calls before passing them on. The fakes share file-level state, which SetUp
// resets after the base fixture has saved the GL table that TearDown puts back.
constexpr uint32_t ARGB = 0, R32F = 7, DXT5 = 19, ABGR = 24, BGR = 25;

// Tests fill this by position, so the order of the fields matters: type, dims, levels, flags,
// formats. The formats are candidates in order of preference.
struct FakeTexture {
    uint32_t type = DDI_TEXTURE_2D;
    GrImageDims dims = {4, 4};
    uint32_t levels = 1;
    uint32_t flags = 0;
    std::vector<uint32_t> formats = {ABGR};
};
// Looked up with operator[], so an id that no test described springs into being as the default 4 x
// 4 ABGR texture instead of failing.
std::map<uint32_t, FakeTexture> s_textures;

// Halves a side once per level but never below 1, as GL sizes its levels: in a 64 x 32 texture,
// level 6 is 64 >> 6 = 1 wide, and 32 >> 6 = 0 becomes 1 high.
uint32_t Side(uint32_t side, uint32_t level) {
    return side >> level ? side >> level : 1;
}

// The core's texel of a texture's level: generation 0 at creation, 1 where an update wrote.
void Texel(uint8_t* out, uint32_t id, uint32_t level, uint32_t x, uint32_t y, uint32_t generation) {
    // The generation shifts red by 101, so a rewritten texel differs from the one made at
    // creation. Level and id go into blue, so a level or texture mixed up with another shows in
    // the comparison.
    out[0] = (uint8_t)(x * 3 + generation * 101);
    out[1] = (uint8_t)(y * 5);
    out[2] = (uint8_t)(level * 16 + id);
    out[3] = 255;
}

// Fills a level in format's texel size (the first bytes of the ABGR texel).
void Blt(uint32_t id, void* dest, uint32_t format, uint32_t pitch, uint32_t level) {
    // R32F takes the four bytes as they are; only their bits matter, not the float they form. For
    // BGR the alpha byte is dropped.
    const uint32_t bytes = format == BGR ? 3 : 4;
    const FakeTexture& texture = s_textures[id];
    uint8_t texel[4];
    for (uint32_t y = 0; y < Side(texture.dims.height, level); ++y)
        for (uint32_t x = 0; x < Side(texture.dims.width, level); ++x) {
            Texel(texel, id, level, x, y, 0);
            memcpy((uint8_t*)dest + y * pitch + x * bytes, texel, bytes);
        }
}

std::vector<size_t> s_levelOffsets; // of the last partial update's level pointers from the first

// What the core's conversion does to the copy: every texel of each level the rectangle touches is rewritten.
void BltRect(uint32_t id, void* const* dest, uint32_t, const GrPixel*, const GrImageDims* dims,
             const uint32_t* pitches, const GrPixelRect* rect, uint32_t levels) {
    // Cleared on entry, so the offsets describe one update only, with one entry per level passed
    // in.
    s_levelOffsets.clear();
    for (uint32_t level = 0; level < levels; ++level) {
        s_levelOffsets.push_back((size_t)((uint8_t*)dest[level] - (uint8_t*)dest[0]));
        const uint32_t step = 1u << level;
        // The end rounds up while the start rounds down, so a coarse texel touched only in part is
        // still rewritten: 10 to 20 at level 2 gives 10 >> 2 = 2 up to (20 + 3) >> 2 = 5, three
        // texels. The minimum matters for odd sizes: a width of 5 at level 1 would round up to 3,
        // but that level is 2 wide.
        const uint32_t x1 = std::min((rect->x1 + step - 1) >> level, Side(dims->width, level));
        const uint32_t y1 = std::min((rect->y1 + step - 1) >> level, Side(dims->height, level));
        // The casts rely on the caller having clamped the rectangle. A negative start would become
        // a huge unsigned number and the loop would write nothing.
        for (uint32_t y = (uint32_t)rect->y0 >> level; y < y1; ++y)
            for (uint32_t x = (uint32_t)rect->x0 >> level; x < x1; ++x)
                Texel((uint8_t*)dest[level] + y * pitches[level] + x * 4, id, level, x, y, 1);
    }
}

struct SubImage {
    GLint level, x, y;
    GLsizei width, height;
    // Lets EXPECT_EQ compare whole vectors of calls, order included.
    bool operator==(const SubImage&) const = default;
};
std::vector<SubImage> s_subImages;
// The real entry point, saved by SetUp. The recorder forwards to it, so the upload still happens
// and the levels can be read back afterwards.
decltype(GlApi::glTexSubImage2D) s_subImage;
void RecordSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                    GLenum format, GLenum type, const void* data) {
    s_subImages.push_back({level, x, y, width, height});
    s_subImage(target, level, x, y, width, height, format, type, data);
}

// Holds names in the order they were deleted, depth textures as well as colour ones, so a test can
// check both what went and when.
std::vector<GLuint> s_deleted;
decltype(GlApi::glDeleteTextures) s_delete;
void RecordDelete(GLsizei count, const GLuint* names) {
    s_deleted.insert(s_deleted.end(), names, names + count);
    s_delete(count, names);
}

decltype(GlApi::glTexStorage2D) s_storage;
// Counts down once per storage call, so a value of 1 spoils the next call only and later ones
// succeed.
unsigned s_storageFailures;
void FailingStorage(GLenum target, GLsizei levels, GLenum format, GLsizei width, GLsizei height) {
    if (s_storageFailures) {
        --s_storageFailures;
        // Storage needs a width of at least 1, so GL itself raises the error and allocates
        // nothing; the back end meets a genuine failure, not a simulated return value.
        width = 0; // GL_INVALID_VALUE
    }
    s_storage(target, levels, format, width, height);
}

class GlTextures : public GlDeviceFixture {
protected:
    // The base SetUp must come first: it creates the context and keeps the GL table as loaded.
    // Were the hooks installed before that, TearDown would put them back instead of removing them.
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        ASSERT_NE(m_context->devSurface, EGL_NO_SURFACE);
        // These globals outlive a test, so leftovers from the one before would otherwise count in
        // this one.
        s_textures.clear();
        s_subImages.clear();
        s_deleted.clear();
        // A reference, so the assignments below change the back end's own table and not a copy.
        DdiServiceTable& services = IGles3::g_services;
        services.textureGetDesc = [](uint32_t id, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
            *dims = s_textures[id].dims;
            *levels = s_textures[id].levels;
            *flags = s_textures[id].flags;
        };
        services.textureGetType = [](uint32_t id) { return s_textures[id].type; };
        services.textureGetFormat = [](uint32_t id, uint32_t attempt, uint32_t* format,
                                       uint32_t* bits) -> uint32_t {
            // Attempts run through the candidates in order. Past the last one the format is
            // GR_FORMATS and the result 0, which tells the back end that the list has ended.
            const std::vector<uint32_t>& formats = s_textures[id].formats;
            *format = attempt < formats.size() ? formats[attempt] : GR_FORMATS;
            *bits = *format == BGR ? 24 : *format == 2 ? 16 : 32;
            return *format < GR_FORMATS;
        };
        services.textureBlt = Blt;
        services.textureBltRect = BltRect;
        services.textureCubeBlt = [](uint32_t id, uint32_t, void* dest, uint32_t format, uint32_t pitch,
                                     uint32_t level) { Blt(id, dest, format, pitch, level); };
        services.textureReleaseBits = [](uint32_t) {};
        services.idMarkCreated = [](uint32_t, uint32_t, uint32_t) {};
        // Each real pointer is saved before its hook replaces it. In the other order the hook
        // would save itself and call itself without end.
        s_subImage = g_glApi.glTexSubImage2D;
        g_glApi.glTexSubImage2D = RecordSubImage;
        s_delete = g_glApi.glDeleteTextures;
        g_glApi.glDeleteTextures = RecordDelete;
        s_storage = g_glApi.glTexStorage2D;
        g_glApi.glTexStorage2D = FailingStorage;
        s_storageFailures = 0;
    }
    // The description is stored first because creation calls back into the services, which look it
    // up by id.
    GlTexture* Make(uint32_t id, const FakeTexture& description) {
        s_textures[id] = description;
        return IGlTextureCreate(m_context, id);
    }
    // Goes through the command entry, unlike Make, so the release path is tested as the core would
    // use it.
    uint32_t Release(uint32_t id) {
        DdiCmdRelease cmd = MakeCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.objectType = DDI_TEXTURE;
        cmd.id = id;
        return SendCmd(CONTEXT, cmd);
    }
    // A level of a texture as RGBA bytes, read through a framebuffer.
    static std::vector<uint8_t> ReadLevel(GLuint name, uint32_t level, uint32_t width, uint32_t height) {
        GLuint framebuffer = 0;
        g_glApi.glGenFramebuffers(1, &framebuffer);
        g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        g_glApi.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name,
                                       (GLint)level);
        // If the framebuffer is incomplete nothing is read and the 0xCD filler stays. It matches
        // neither a fake texel, whose alpha is 255, nor the zeros of the placeholder, so the
        // comparison fails.
        std::vector<uint8_t> pixels(width * height * 4, 0xCD);
        if (g_glApi.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
            g_glApi.glReadPixels(0, 0, (GLsizei)width, (GLsizei)height, GL_RGBA, GL_UNSIGNED_BYTE,
                                 pixels.data());
        // These calls go straight to GL, past the framebuffer the context remembers, and leave
        // framebuffer 0 bound whatever was bound before.
        g_glApi.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        g_glApi.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
    // Every level of a 2D ABGR texture read back equals its kept copy.
    static void ExpectLevelsEqualTheCopy(const GlTexture* texture) {
        // Needs a 2D texture of four-byte texels that has a copy. The pointer moves on by the size
        // of each level read, so the check also demands levels packed without gaps.
        const uint8_t* copy = texture->m_buffer;
        for (uint32_t level = 0; level < texture->levels; ++level) {
            SCOPED_TRACE(level);
            const uint32_t width = Side(texture->dims.width, level),
                           height = Side(texture->dims.height, level);
            const std::vector<uint8_t> pixels = ReadLevel(texture->name, level, width, height);
            EXPECT_EQ(memcmp(pixels.data(), copy, pixels.size()), 0);
            copy += pixels.size();
        }
    }
};

} // namespace

TEST_F(GlTextures, ATextureKeepsItsLevelsAndEachReadsBackAsItsTexels) {
    const GlTexture* texture = Make(3, {DDI_TEXTURE_2D, {64, 32}, 7, 0, {ARGB, DXT5, ABGR}});
    ASSERT_NE(texture->name, 0u);
    EXPECT_EQ(texture->m_format, ABGR); // ARGB and DXT5 have no GL format
    ASSERT_TRUE(texture->m_buffer);
    // An estimate in whole numbers: 8,192 x 4 / 3 gives 10,922, two bytes less than the levels
    // really take.
    EXPECT_EQ(texture->memBytes, 64u * 32 * 4 * 4 / 3);
    ExpectLevelsEqualTheCopy(texture);
    // The levels lie one after the other: 8,192 + 2,048 + 512 + 128 + 32 + 8 + 4 = 10,924 bytes.
    DdiCmdUpdateTextureRect cmd = MakeCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    // The size and type set by MakeCmd are carried over; the rest is texture 3 and the rectangle
    // from (0, 0) to (1, 1). That touches one texel on each of the seven levels, enough to make
    // the back end hand over all seven level pointers.
    cmd = {cmd.bytes, cmd.type, 3, 0, 0, 1, 1};
    EXPECT_EQ(SendCmd(CONTEXT, cmd), DDI_STATUS_OK);
    EXPECT_EQ(s_levelOffsets, (std::vector<size_t>{0, 8192, 10240, 10752, 10880, 10912, 10920}));
    // And the copy holds the core's texels.
    uint8_t expected[4];
    // The last texel of level 2, which is 16 x 8. It starts at 10,240 + 127 x 4 = 10,748, right
    // before level 3 at 10,752. The update touched only texel (0, 0) there, so this one is still
    // generation 0.
    Texel(expected, 3, 2, 15, 7, 0);
    EXPECT_EQ(memcmp(texture->m_buffer + 8192 + 2048 + (7 * 16 + 15) * 4, expected, 4), 0);
    ExpectLevelsEqualTheCopy(texture);
}

TEST_F(GlTextures, TheFormatIsTheFirstCandidateTheTableSupports) {
    struct Case {
        std::vector<uint32_t> formats;
        uint32_t flags, chosen;
        bool copy;
    };
    // Plain textures keep a copy whatever format is chosen; the render target and transfer device
    // flags each leave it out.
    const Case cases[] = {
        {{ABGR}, 0, ABGR, true},
        {{ARGB, BGR}, 0, BGR, true},
        {{R32F}, 0, R32F, true},
        {{ABGR}, DDI_TEXTURE_RENDER_TARGET, ABGR, false},
        {{ABGR}, DDI_TEXTURE_TRANSFER_DEVICE, ABGR, false},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        const GlTexture* texture = Make(id++, {DDI_TEXTURE_2D, {8, 8}, 1, c.flags, c.formats});
        EXPECT_EQ(texture->m_format, c.chosen);
        EXPECT_NE(texture->name, 0u);
        EXPECT_EQ(texture->m_buffer != nullptr, c.copy);
    }
}

TEST_F(GlTextures, PartialUpdatesSendEveryCoarseTexelTheRectangleTouches) {
    GlTexture* texture = Make(4, {DDI_TEXTURE_2D, {32, 32}, 6, 0, {ABGR}});
    s_subImages.clear();
    DdiCmdUpdateTextureRect cmd = MakeCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    cmd.textureId = 4;
    cmd.x0 = cmd.y0 = 10;
    cmd.x1 = cmd.y1 = 20;
    EXPECT_EQ(SendCmd(CONTEXT, cmd), DDI_STATUS_OK);
    // Level, x, y, width and height. At level 3 the span is 10 >> 3 = 1 up to (20 + 7) >> 3 = 3,
    // two texels; at level 4 it is 0 up to (20 + 15) >> 4 = 2, the whole level.
    const std::vector<SubImage> expected = {
        {0, 10, 10, 10, 10}, {1, 5, 5, 5, 5}, {2, 2, 2, 3, 3},
        {3, 1, 1, 2, 2},     {4, 0, 0, 2, 2}, {5, 0, 0, 1, 1},
    };
    EXPECT_EQ(s_subImages, expected);
    ExpectLevelsEqualTheCopy(texture);

    // Clamped to the texture; empty or outside rectangles, unknown ids send nothing.
    struct Case {
        uint32_t id;
        int32_t x0, y0, x1, y1;
        size_t calls;
    };
    // The first case shrinks to x 30 to 32 and y 0 to 2 and still touches all six levels. The
    // second has no width, the third lies outside the 32 x 32 texture, and id 99 was never made.
    // All four return OK.
    const Case cases[] = {
        {4, 30, -4, 99, 2, 6},
        {4, 20, 10, 20, 20, 0},
        {4, 40, 40, 50, 50, 0},
        {99, 0, 0, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        s_subImages.clear();
        cmd = {cmd.bytes, cmd.type, c.id, c.x0, c.y0, c.x1, c.y1};
        EXPECT_EQ(SendCmd(CONTEXT, cmd), DDI_STATUS_OK);
        EXPECT_EQ(s_subImages.size(), c.calls);
    }
    ExpectLevelsEqualTheCopy(texture);
    GLint rowLength = -1;
    g_glApi.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    // A row length left set would make GL step wrongly through later uploads whose rows are
    // tightly packed.
    EXPECT_EQ(rowLength, 0);
}

TEST_F(GlTextures, RenderTargetsOfOneSizeShareADepthTexture) {
    const FakeTexture target = {DDI_TEXTURE_2D, {512, 512}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}};
    // Only described here, not made: asking for the render target below creates the textures on
    // the way.
    s_textures[1] = s_textures[2] = target;
    s_textures[3] = {DDI_TEXTURE_2D, {256, 256}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}};
    s_textures[4] = {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ABGR}};
    uint32_t format = 0;
    GrImageDims dims = {};
    GLuint names[4] = {}, depths[4] = {};
    for (uint32_t id = 1; id <= 3; ++id)
        ASSERT_EQ(IGlTextureGetRenderTarget(m_context, id, false, true, &format, &dims, &names[id - 1],
                                            &depths[id - 1]),
                  DDI_STATUS_OK);
    EXPECT_EQ(format, ABGR);
    EXPECT_NE(depths[0], 0u);
    EXPECT_EQ(depths[0], depths[1]);
    EXPECT_NE(depths[0], depths[2]);
    EXPECT_EQ(m_context->depthTextures.Count(), 2u);
    // One reference for each of the two 512 x 512 targets; the 256 x 256 target has a depth
    // texture of its own.
    EXPECT_EQ(m_context->texArray[1]->depth->m_refCount, 2u);
    // Not a target, or asked to read back: 7.
    EXPECT_EQ(IGlTextureGetRenderTarget(m_context, 4, false, true, &format, &dims, &names[3], nullptr), 7u);
    EXPECT_EQ(IGlTextureGetRenderTarget(m_context, 1, true, true, &format, &dims, &names[3], nullptr), 7u);

    EXPECT_EQ(Release(1), DDI_STATUS_OK);
    // The depth texture must survive the first release, since target 2 still uses it. The second
    // release drops the last reference, so the colour name goes first and then the shared depth
    // name.
    EXPECT_EQ(s_deleted, std::vector<GLuint>{names[0]});
    EXPECT_EQ(Release(2), DDI_STATUS_OK);
    EXPECT_EQ(s_deleted, (std::vector<GLuint>{names[0], names[1], depths[0]}));
    EXPECT_EQ(m_context->depthTextures.Count(), 1u);
}

TEST_F(GlTextures, NoSupportedCandidateGivesATransparentPlaceholderAndAnError) {
    GrLogCapture log;
    GlTexture* texture = Make(5, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {ARGB, DXT5}});
    EXPECT_EQ(texture->m_format, (uint32_t)GR_FORMATS);
    EXPECT_NE(texture->name, 0u);
    EXPECT_EQ(texture->memBytes, 0u);
    EXPECT_EQ(texture->m_buffer, nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "4 x 4 placeholder"), 1u);
    // 4 x 4 texels of four bytes make 64 zeros, alpha included.
    EXPECT_EQ(ReadLevel(texture->name, 0, 4, 4), std::vector<uint8_t>(64, 0));
    DdiCmdUpdateTextureRect cmd = MakeCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    cmd = {cmd.bytes, cmd.type, 5, 0, 0, 4, 4};
    s_subImages.clear();
    EXPECT_EQ(SendCmd(CONTEXT, cmd), DDI_STATUS_OK);
    EXPECT_TRUE(s_subImages.empty());
    // A render target without a format becomes the same placeholder, no longer a target.
    s_textures[6] = {DDI_TEXTURE_2D, {64, 64}, 1, DDI_TEXTURE_RENDER_TARGET, {ARGB}};
    uint32_t format = 0;
    GrImageDims dims = {};
    GLuint name = 0;
    // The same 7 as for a texture that never was a render target.
    EXPECT_EQ(IGlTextureGetRenderTarget(m_context, 6, false, true, &format, &dims, &name, nullptr), 7u);
}

TEST_F(GlTextures, RefusedStorageLeavesNoNameUntilTheContextIsSetUpAgain) {
    GrLogCapture log;
    s_storageFailures = 1;
    GlTexture* texture = Make(7, {DDI_TEXTURE_2D, {16, 16}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}});
    EXPECT_EQ(texture->name, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "refused"), 1u);
    uint32_t format = 0;
    GrImageDims dims = {};
    GLuint name = 0;
    // The one failure is already used up, so a second attempt at storage would have succeeded.
    // Getting 8 shows that the back end does not try again here, and tells this case apart from
    // the 7 of a texture that is no target.
    EXPECT_EQ(IGlTextureGetRenderTarget(m_context, 7, false, true, &format, &dims, &name, nullptr), 8u);
    const uint32_t ids[1] = {7};
    IGlTextureSetStages(m_context, 1, ids, 1.0f); // recorded, nothing bound
    EXPECT_EQ(m_context->stageIds[0], 7u);
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    // Fetched from the context again, because setting it up anew may have replaced the object that
    // the earlier pointer named.
    ASSERT_TRUE(m_context->texArray[7]);
    EXPECT_NE(m_context->texArray[7]->name, 0u);
}

TEST_F(GlTextures, StagesBindOnlyWhatChangedAndCreationLeavesTheUnitAsTheCacheSays) {
    GlTexture* a = Make(1, {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ABGR}});
    s_textures[2] = {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ABGR}};
    // Ends the frame in which texture 1 was made, so that below it counts as a resource used by
    // the new frame.
    ASSERT_EQ(Present(1), DDI_STATUS_OK);
    const uint32_t ids[2] = {2, 1};
    IGlTextureSetStages(m_context, 2, ids, 4.0f); // texture 2 is made on the way
    GlTexture* b = m_context->texArray[2];
    ASSERT_TRUE(b);
    EXPECT_EQ(m_context->activeUnit, 0u);
    GLint bound = 0;
    // This query answers for the active unit only, so it proves something about stage 0 just
    // because unit 0 was checked to be active.
    g_glApi.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, b->name);
    EXPECT_EQ(m_context->frameResourceBytes, a->memBytes); // b was made in this frame

    // A texture made now binds itself on unit 0 to upload, then gives the unit back to texture 2.
    Make(3, {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ABGR}});
    g_glApi.glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ((GLuint)bound, b->name);

    // Dropping to one stage clears unit 1; releasing texture 2 forgets its stage.
    const uint32_t one[1] = {2};
    IGlTextureSetStages(m_context, 1, one, 1.0f);
    EXPECT_EQ(m_context->stageIds[1], DDI_INVALID_ID);
    // The second call passed 1, yet the 4 from the first stays.
    EXPECT_EQ(b->metric, 4.0f);
    EXPECT_EQ(Release(2), DDI_STATUS_OK);
    EXPECT_EQ(m_context->stageIds[0], DDI_INVALID_ID);
    IGlTextureUnbindStages(m_context);
    EXPECT_EQ(m_context->stageCount, 0u);
}

TEST_F(GlTextures, QualityChangesTheEstimateButNotTheTexture) {
    GlTexture* plain = Make(1, {DDI_TEXTURE_2D, {64, 64}, 7, 0, {ABGR}});
    GlTexture* finer = Make(2, {DDI_TEXTURE_2D, {64, 64}, 7, 0x8, {ABGR}});
    GlTexture* single = Make(3, {DDI_TEXTURE_2D, {64, 64}, 1, 0, {ABGR}});
    // The update reads the setting from the core's metrics, so it must be in place before the
    // command is sent.
    g_core.metrics[13] = 2;
    s_subImages.clear();
    ASSERT_EQ(Update(0x8000), DDI_STATUS_OK);
    EXPECT_EQ(m_context->quality, 2u);
    EXPECT_EQ(plain->lod, 2u);
    // Two levels of detail less take 64 to 16 a side: 1,024 x 4 / 3 gives 1,365 bytes, against
    // 21,845 at full detail. With flag 0x8 the step is one level, and a texture with a single
    // level has nothing to drop and keeps its 16,384 bytes.
    EXPECT_EQ(plain->memBytes, 16u * 16 * 4 * 4 / 3);
    EXPECT_EQ(finer->lod, 1u);
    EXPECT_EQ(single->lod, 0u);
    EXPECT_EQ(single->memBytes, 64u * 64 * 4);
    EXPECT_TRUE(s_subImages.empty());
    // All seven levels still match the copy, so the lower detail changed the accounting and not
    // what GL holds.
    ExpectLevelsEqualTheCopy(plain);
    EXPECT_EQ(m_context->overReducedCount, 0u);
}

namespace {

GrImageDims s_readSize;
std::vector<uint8_t> s_readPixels;
// Called by the back end through an address carried in the command, so its parameters must match
// what the back end passes. It keeps whole rows of pitch bytes, padding included.
void KeepPixels(void*, uint32_t, const GrImageDims*, const void* bits, uint32_t, const GrImageDims* size,
                uint32_t pitch) {
    s_readSize = *size;
    s_readPixels.assign((const uint8_t*)bits, (const uint8_t*)bits + (size_t)pitch * size->height);
}

} // namespace

TEST_F(GlTextures, ARenderTargetIsDrawnIntoAndReadBackThroughTheFrameCommands) {
    s_textures[1] = {DDI_TEXTURE_2D, {64, 32}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}};
    s_textures[2] = {DDI_TEXTURE_2D, {8, 8}, 1, 0, {ABGR}};
    DdiCmdSetRenderTarget target = MakeCmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    target.colourId = 1;
    // No depth texture is named but depth is asked for, so the back end supplies one of its own,
    // which the count below confirms.
    target.depthId = DDI_INVALID_ID;
    target.useDepthBuffer = 1;
    ASSERT_EQ(SendCmd(CONTEXT, target), DDI_STATUS_OK);
    EXPECT_EQ(m_context->devRenderTarget, 1u);
    EXPECT_EQ(m_context->depthTextures.Count(), 1u);
    // The colour is written as alpha, red, green, blue, so this is opaque blue; read back as RGBA
    // it is 0, 0, 255, 255.
    ASSERT_EQ(Clear(0xFF0000FF), DDI_STATUS_OK);
    DdiCmdReadBackBuffer readBack = MakeCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
    readBack.convert = DdiAddrOf((const void*)&KeepPixels);
    ASSERT_EQ(SendCmd(CONTEXT, readBack), DDI_STATUS_OK);
    EXPECT_EQ(s_readSize.width, 64u);
    EXPECT_EQ(s_readSize.height, 32u);
    // Also shows that the rows came without padding, which the indexing below relies on.
    ASSERT_EQ(s_readPixels.size(), 64u * 32 * 4);
    EXPECT_EQ(s_readPixels[0], 0u);   // red
    EXPECT_EQ(s_readPixels[2], 255u); // blue
    EXPECT_EQ(ReadLevel(m_context->texArray[1]->name, 0, 1, 1), (std::vector<uint8_t>{0, 0, 255, 255}));

    // A texture that is no render target is refused; the surface is drawn into again afterwards.
    target.colourId = 2;
    // The two sources differ in size, so the size from the next read back tells whether the
    // surface or the old target is being read.
    EXPECT_EQ(SendCmd(CONTEXT, target), DDI_STATUS_NOT_POSSIBLE);
    target.colourId = DDI_INVALID_ID;
    ASSERT_EQ(SendCmd(CONTEXT, target), DDI_STATUS_OK);
    ASSERT_EQ(SendCmd(CONTEXT, readBack), DDI_STATUS_OK);
    EXPECT_EQ(s_readSize.width, 640u);
    EXPECT_EQ(s_readSize.height, 480u);
}

// Post-processing keeps what it drew into the surface: the surface's picture goes into a render target of its
// size (the corners too: the whole picture, not a part), and the surface stays the one drawn into; a target
// of another size and a texture that is no render target are refused.
TEST_F(GlTextures, TheSurfaceIsCopiedIntoARenderTargetOfItsSize) {
    s_textures[1] = {DDI_TEXTURE_2D, {640, 480}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}};
    s_textures[2] = {DDI_TEXTURE_2D, {64, 32}, 1, DDI_TEXTURE_RENDER_TARGET, {ABGR}};
    s_textures[3] = {DDI_TEXTURE_2D, {640, 480}, 1, 0, {ABGR}};
    // Red, green and blue all differ, so swapped channels would show in the copy.
    ASSERT_EQ(Clear(0xFF20C040), DDI_STATUS_OK);
    DdiCmdId copy = MakeCmd<DdiCmdId>(DDI_CMD_COPY_BACK_BUFFER);
    copy.id = 1;
    ASSERT_EQ(SendCmd(CONTEXT, copy), DDI_STATUS_OK);
    const std::vector<uint8_t> texels = ReadLevel(m_context->texArray[1]->name, 0, 640, 480);
    // The first and last texels are opposite corners; 240 x 640 + 320 = 153,920 is the middle.
    for (const size_t at : {(size_t)0, (size_t)(640 * 480 - 1), (size_t)(240 * 640 + 320)})
        EXPECT_EQ(std::vector<uint8_t>(texels.begin() + at * 4, texels.begin() + at * 4 + 4),
                  (std::vector<uint8_t>{0x20, 0xC0, 0x40, 0xFF}))
            << "texel " << at;
    EXPECT_EQ(m_context->devRenderTarget, DDI_INVALID_ID);
    EXPECT_EQ(m_context->boundFramebuffer, 0u);
    // Clearing and reading back at 640 wide checks by use, not just by the context's fields, that
    // the surface can still be drawn into and read after the copy.
    ASSERT_EQ(Clear(0xFF000000), DDI_STATUS_OK);
    DdiCmdReadBackBuffer readBack = MakeCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
    readBack.convert = DdiAddrOf((const void*)&KeepPixels);
    ASSERT_EQ(SendCmd(CONTEXT, readBack), DDI_STATUS_OK);
    EXPECT_EQ(s_readSize.width, 640u);

    // Texture 2 is a render target of the wrong size; texture 3 has the right size but is no
    // render target.
    for (const uint32_t refused : {2u, 3u}) {
        copy.id = refused;
        EXPECT_EQ(SendCmd(CONTEXT, copy), DDI_STATUS_NOT_POSSIBLE) << refused;
    }
}
