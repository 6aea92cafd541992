// CpsTexTest.cpp: compositing on the recording back end: part textures copied into a model's blit textures
// region by region at both resolutions, a component's plain and coloured blits, and the tabard and
// team-colour emblems painted from the fixture's art.
#include "Vq/Composite/Tests/CpsDataTestSupport.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTextureLocal.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrTestSupport.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"
#include "Vq/Composite/CpsComponent.h"
#include "Vq/Composite/CpsTex.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstLoad.h"

#include <array>
#include <memory>

namespace {

// Id of the model file that SetUp writes into the scratch archive and Model opens again through
// ExeTestIdPath.
constexpr uint32_t CPS_TEX_TEST_MODEL_FILE = 0x5F001;
constexpr unsigned CPS_TEX_TEST_LAYOUTS = CONST_CHUNK_ITEM + 10;
constexpr unsigned CPS_TEX_TEST_GUILD_EMBLEMS = CONST_CHUNK_CHAR + 18, CPS_TEX_TEST_GUILD_PATTERNS = CONST_CHUNK_CHAR + 19,
                   CPS_TEX_TEST_CAPE_IDS = CONST_CHUNK_CHAR + 20;
// Every channel is either 0 or 255, so the tests can compare these texels for equality after a
// copy instead of allowing a tolerance.
constexpr uint32_t CPS_TEX_TEST_A = 0xFF0000FF, CPS_TEX_TEST_B = 0xFFFF0000; // exact in every block format

// Corners in full-resolution texels, with right and bottom exclusive: {0, 0, 256, 128} paints x 0
// to 255 and y 0 to 127. Regions stores the fields in this order.
struct CpsTexTestRect {
    uint32_t left, top, right, bottom;
};

// Level 0 of a texture decoded into ARGB texels, row by row (empty without an image).
std::vector<uint32_t> CpsTexTestTexels(HGrTexture texture, unsigned* width) {
    GrTexture2dState state = {};
    IGrTexture2dGetState(texture, &state);
    *width = state.dims.width;
    // The width is already stored at this point, but a caller must test the vector for emptiness
    // before it divides by that width.
    if (!state.bits) return {};
    std::vector<uint32_t> texels((size_t)state.dims.width * state.dims.height);
    // The blit takes an array with one pointer per mip level; a single level is decoded, so one
    // entry is enough.
    void* level0[1] = {texels.data()};
    GrImageBlt(level0, nullptr, GR_FORMAT_ARGB_8888, state.bits, nullptr, state.format,
               {state.dims.width, state.dims.height}, 1, 0);
    return texels;
}

// The texels of two textures of one size that differ, as their bounding box {x0, y0, x1, y1} (all 0 when
// none differ).
GrPixelRect CpsTexTestDiff(HGrTexture a, HGrTexture b) {
    unsigned width = 0, widthB = 0;
    const std::vector<uint32_t> ta = CpsTexTestTexels(a, &width), tb = CpsTexTestTexels(b, &widthB);
    EXPECT_TRUE(!ta.empty() && ta.size() == tb.size() && width == widthB);
    // The -1 box equals neither the all-zero "no difference" box nor a real one, so a caller that
    // compares boxes fails too, and the division by width below is never reached with empty
    // texels.
    if (ta.empty() || ta.size() != tb.size()) return {-1, -1, -1, -1};
    const unsigned height = (unsigned)(ta.size() / width);
    // The box starts inside out, so the first differing texel sets all four sides. If texel (5, 7)
    // alone differs, the result is {5, 7, 6, 8}.
    GrPixelRect box = {(int32_t)width, (int32_t)height, 0, 0};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (ta[(size_t)y * width + x] != tb[(size_t)y * width + x])
                box = {std::min(box.x0, (int32_t)x), std::min(box.y0, (int32_t)y), std::max(box.x1, (int32_t)x + 1),
                       std::max(box.y1, (int32_t)y + 1)};
    // A differing texel makes x1 at least 1, so x1 is still 0 only when nothing differed; the
    // inside-out start value is then replaced by zeros.
    return box.x1 ? box : GrPixelRect{0, 0, 0, 0};
}

// A rectangle as four numbers, which the expectations compare and print.
std::array<int32_t, 4> CpsTexTestBox(const GrPixelRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// Fixture that gives each test its own scratch archive, the loaded composite data, a model file
// and editable region rows. Tests call Regions first, then blit into a Model, then read the result
// through Target.
class CpsTexTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        // The archive must be the default one before anything below is written, because the later
        // writes pass a null archive.
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("CpsTexTest"));
        TimeUseContextClocks();
        // A fixed time replaces the running clock for the length of the test; TearDown switches
        // back to the system clock.
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        GrTextureSetModifyLimit(0);
        ModelSetKeepUnusedFiles(0);
        ASSERT_NO_FATAL_FAILURE(CpsTestLoad(PackCpsFixtureDesc()));
        std::string error;
        ASSERT_TRUE(PackCpsFixture(nullptr, &error)) << error;
        HFile out = FileOpenId(nullptr, CPS_TEX_TEST_MODEL_FILE, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        // A default description is enough: the tests look at the model's blit textures, which
        // Model supplies, and not at its geometry.
        const std::vector<uint8_t> model = MdlWriteFile(MdlDesc{});
        FileWrite(out, model.data(), (unsigned)model.size());
        HandleClose(out);
        // The rows can be looked up only now that the tables are loaded, which is why the member
        // is a pointer and not a plain object.
        m_layouts = std::make_unique<CCpsConstRows>(CCpsConstRows::Find(ConstItemTables(), CPS_TEX_TEST_LAYOUTS));
    }
    void TearDown() override {
        // Model handles go before ModelShutdown, and the cache is flushed before the composite
        // data is cleared and the archive closed.
        for (HModel model : m_models) HandleClose(model);
        m_models.clear();
        ModelShutdown();
        CpsCacheFlush();
        CpsDataClear();
        m_layouts.reset();
        m_scratch.Close();
        TimeUseSystemClock();
        GrDeviceFixture::TearDown();
    }
    // A model with the three blit textures of resolution (none: withBlits false).
    HModel Model(unsigned resolution, bool withBlits = true) {
        // Zero-filled, so blit ids without a texture, or all of them when withBlits is false,
        // reach ModelCreate as null.
        HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
        if (withBlits)
            for (unsigned blit = 0; blit < 3; ++blit) blits[blit] = CpsTexCreateBlitTexture(blit, resolution, 64);
        const MathVec3 position = {0, 0, 0};
        m_models.push_back(ModelCreate(ExeTestIdPath(CPS_TEX_TEST_MODEL_FILE).c_str(), &position, 0, blits));
        // The handles made here are given up once the model exists; tests reach the textures
        // through Target from then on.
        for (HGrTexture blit : blits) HandleCloseIfValid(blit);
        // The handle stays owned by m_models and is closed in TearDown, so a test must not close
        // it.
        return m_models.back();
    }
    // The caller closes the returned handle. The texture is completed here, and a test that blits
    // afterwards completes it again before reading texels.
    static HGrTexture Target(HModel model, unsigned blit) {
        HGrTexture target = nullptr;
        ModelGetTexture(model, blit, &target, nullptr);
        GrTextureComplete(target);
        return target;
    }
    // Component's regions in (profession, sex, blit), the only component with any.
    void Regions(unsigned profession, unsigned sex, unsigned blit, unsigned component,
                 const std::vector<CpsTexTestRect>& rects) {
        // Records run by profession, then sex, then blit: profession 2, sex 1, blit 1 is record 5
        // * MODEL_NUM_TEX_BLITIDS + 1.
        const unsigned record = (profession * 2 + sex) * MODEL_NUM_TEX_BLITIDS + blit;
        // The leading fields are running offsets: component c owns the rectangles from field c up
        // to field c + 1. With component 3 and one rectangle, fields 0 to 3 hold 0 and the later
        // ones 1, so component 3 gets rectangle 0 and the others get an empty range.
        for (unsigned k = 0; k <= COMPOSITE_COMPONENTS; ++k)
            m_layouts->Set(record, k, k <= component ? 0 : (uint32_t)rects.size());
        for (unsigned i = 0; i < rects.size(); ++i) {
            // Rectangles start at field 9 and take four fields each, so rectangle 1 fills fields
            // 13 to 16.
            m_layouts->Set(record, 9 + 4 * i, rects[i].left).Set(record, 10 + 4 * i, rects[i].top);
            m_layouts->Set(record, 11 + 4 * i, rects[i].right).Set(record, 12 + 4 * i, rects[i].bottom);
        }
        // Loaded once after all the fields are set, so the offsets and the rectangles they point
        // at arrive together.
        m_layouts->Load();
    }
    // An ARGB texture of width x height, the top half colour top, the bottom half bottom.
    static HGrTexture Bands(unsigned width, unsigned height, uint32_t top, uint32_t bottom) {
        std::vector<uint32_t> texels((size_t)width * height, top);
        // For 256 x 128 the second colour starts at texel 16384, the first of row 64. An odd
        // height would put the change in the middle of a row.
        std::fill(texels.begin() + (size_t)width * height / 2, texels.end(), bottom);
        const GrImageDims dims = {width, height};
        return GrTextureCreate(texels.data(), GR_FORMAT_ARGB_8888, &dims, 1, 0);
    }

    CExeScratchArchive m_scratch;
    std::unique_ptr<CCpsConstRows> m_layouts;
    std::vector<HModel> m_models;
};

} // namespace

TEST_F(CpsTexTest, RegionsLandAtTheirPlaceScaledByTheResolution) {
    // Component 3 of the skin: {0, 0, 256, 128} alone.
    Regions(1, 0, 0, 3, {{0, 0, 256, 128}});
    // Resolution is a shift count: 0 is full size and 1 halves every coordinate.
    for (unsigned resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        HModel model = Model(resolution);
        // One flat colour at the same size for both resolutions, so the checks show where the copy
        // landed and not which source texel it took.
        HGrTexture source = Bands(256, 128, CPS_TEX_TEST_A, CPS_TEX_TEST_A);
        HGrTexture target = Target(model, 0);
        CpsTexBlit(model, source, 1, 0, 0, 3, resolution, 0);
        GrTextureComplete(target);
        // At resolution 1 the region ends at 128 and 64, so (127, 63) is the last painted texel,
        // and (128, 0) and (0, 64) are the first ones outside.
        const unsigned end = 256 >> resolution, bottom = 128 >> resolution;
        EXPECT_EQ(GrNullTextureTexel(target, 0, 0), CPS_TEX_TEST_A);
        EXPECT_EQ(GrNullTextureTexel(target, end - 1, bottom - 1), CPS_TEX_TEST_A);
        EXPECT_NE(GrNullTextureTexel(target, end, 0), CPS_TEX_TEST_A);
        EXPECT_NE(GrNullTextureTexel(target, 0, bottom), CPS_TEX_TEST_A);
        HandleClose(target);
        HandleClose(source);
    }
}

TEST_F(CpsTexTest, ThePartTextureIsLaidOutAsTheBoundingBoxOfItsRegions) {
    // Two regions of component 5 of the armour; their box is {256, 0, 512, 128}.
    Regions(2, 1, 1, 5, {{256, 0, 384, 64}, {320, 64, 512, 128}});
    for (unsigned resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        HModel model = Model(resolution);
        // The source has the size of the box, not of either region. Its colour change at half
        // height falls on y = 64, where region 1 ends and region 2 begins.
        HGrTexture source = Bands(256 >> resolution, 128 >> resolution, CPS_TEX_TEST_A, CPS_TEX_TEST_B);
        HGrTexture target = Target(model, 1);
        CpsTexBlit(model, source, 2, 1, 1, 5, resolution, 0);
        GrTextureComplete(target);
        // At full size (300, 10) is source texel (44, 10) in the upper band, and (400, 100) is
        // (144, 100) in the lower one. A source laid out per region would not give these colours.
        EXPECT_EQ(GrNullTextureTexel(target, 300 >> resolution, 10 >> resolution), CPS_TEX_TEST_A);
        EXPECT_EQ(GrNullTextureTexel(target, 400 >> resolution, 100 >> resolution), CPS_TEX_TEST_B);
        // (10, 10) lies left of the box at both resolutions, so it supplies the target's initial
        // colour for the checks below.
        const uint32_t untouched = GrNullTextureTexel(target, 10, 10);
        EXPECT_NE(untouched, CPS_TEX_TEST_A);
        // This point is inside the bounding box but in neither region: x 300 is short of 320 and y
        // 100 is below 64. It shows that the box itself is not copied.
        EXPECT_EQ(GrNullTextureTexel(target, 300 >> resolution, 100 >> resolution), untouched); // left of region 2
        EXPECT_EQ(GrNullTextureTexel(target, 255 >> resolution, 10 >> resolution), untouched);
        HandleClose(target);
        HandleClose(source);
    }
    // The union takes the smallest left and top, 256 and 0, and the largest right and bottom, 512
    // and 128.
    GrPixelRect bounds = CpsTexGetRegionBounds(2, 1, 1, 5);
    EXPECT_EQ(CpsTexTestBox(bounds), CpsTexTestBox({256, 0, 512, 128}));
    bounds = CpsTexGetRegionBounds(2, 1, 1, 4); // no regions: the whole texture's far corner
    EXPECT_EQ(CpsTexTestBox(bounds), CpsTexTestBox({512, 512, 0, 0}));
}

TEST_F(CpsTexTest, AComponentCopiesPlainlyWithoutAnAdjusterAndInColourWithOne) {
    Regions(1, 0, 1, 6, {{0, 0, 128, 128}});
    CompositeComponent item;
    uint32_t pending = 0;
    item.Set(PACK_CPS_ID_ITEM_MASKED, 0, CPS_CACHE_INTERIM, &pending);
    // Nothing may still be pending, or the texel checks could meet a picture that has not arrived.
    ASSERT_EQ(pending, 0u);
    for (HGrTexture texture : item.m_texture)
        if (texture) GrTextureComplete(texture);
    const uint32_t armor = PackCpsTextureColor(PACK_CPS_TEX_ITEM_ARMOR);

    HModel plain = Model(0);
    item.Blit(plain, 1, 0, 6, 0); // a mask, but no adjuster
    HGrTexture target = Target(plain, 1);
    EXPECT_EQ(GrNullTextureTexel(target, 64, 64), armor);
    // Kept from the undyed model, to show later that dyeing leaves texels outside the region
    // alone.
    const uint32_t outside = GrNullTextureTexel(target, 200, 200);
    HandleClose(target);

    const float dye[5] = {0.3f, 1.0f, 1.5f, 1.0f, 1.0f};
    item.SetAdjust(dye);
    CCpsErrorLog log;
    // A second model, so that the plain copy does not lie under the dyed one.
    HModel dyed = Model(0);
    item.Blit(dyed, 1, 0, 6, 0);
    target = Target(dyed, 1);
    // The test asks for a change and not for an exact colour; together with the empty log it shows
    // that the coloured path ran.
    EXPECT_NE(GrNullTextureTexel(target, 64, 64), armor);
    EXPECT_EQ(log.Count("cannot be adjusted"), 0u);
    EXPECT_EQ(GrNullTextureTexel(target, 200, 200), outside);
    HandleClose(target);
    EXPECT_EQ(GrNullTextureTexel(item.m_texture[0], 64, 64), armor); // the shared texture keeps its colour
}

TEST_F(CpsTexTest, BasePartsSendTexture2ToTheSkinAndTexture0ToTheArmour) {
    Regions(1, 0, 0, 3, {{0, 0, 128, 64}});
    // The two blits get different rectangles, so a picture sent to the wrong texture would also
    // miss the texel read below.
    Regions(1, 0, 1, 3, {{128, 0, 256, 128}});
    CompositeComponent body;
    uint32_t pending = 0;
    body.Set(PACK_CPS_ID_BODY_3, 0, CPS_CACHE_INTERIM, &pending);
    for (HGrTexture texture : body.m_texture)
        if (texture) GrTextureComplete(texture);
    HModel model = Model(0);
    body.Blit(model, 1, 0, 3, 0);
    HGrTexture skin = Target(model, 0), armor = Target(model, 1);
    EXPECT_EQ(GrNullTextureTexel(skin, 10, 10), PackCpsTextureColor(PACK_CPS_TEX_BODY_SKIN));
    EXPECT_EQ(GrNullTextureTexel(armor, 130, 10), PackCpsTextureColor(PACK_CPS_TEX_BODY_ARMOR));
    HandleClose(skin);
    HandleClose(armor);
}

TEST_F(CpsTexTest, MissingTargetsAndRegionlessMasksAreLoggedNotFatal) {
    CompositeComponent item;
    uint32_t pending = 0;
    item.Set(PACK_CPS_ID_ITEM_MASKED, 0, CPS_CACHE_INTERIM, &pending);
    const float dye[5] = {0.3f, 1.0f, 1.5f, 1.0f, 1.0f};
    item.SetAdjust(dye);
    CCpsErrorLog log;
    // This model has no blit textures, so looking up its target fails.
    HModel bare = Model(0, false);
    item.Blit(bare, 1, 0, 6, 0);
    EXPECT_EQ(log.Count("Composite::ITextureBlit(): ModelGetTexture() with blit id 1 failed"), 1u);
    CpsTexBlit(bare, item.m_texture[0], 1, 0, 1, 6, 0, 0); // plainly: nothing, silently
    // The count is still the one line from the coloured blit above, which proves that the plain
    // call added none.
    EXPECT_EQ(log.Count("Composite::"), 1u);
    // This test never calls Regions, so the component has a target here but no rectangles.
    HModel model = Model(0);
    item.Blit(model, 1, 0, 6, 0); // component 6 has no regions
    EXPECT_EQ(log.Count("no valid region box for component 6 of blit 1; copied plainly"), 1u);
}

// Adds the guild pattern, emblem and cape rows to the base fixture, so that CpsTexComposeEmblem
// finds the fixture's pictures. Row 0 of the emblems and capes is left alone, and the tests use it
// as the case without art.
class CpsTexEmblemTest : public CpsTexTest {
protected:
    void SetUp() override {
        CpsTexTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only; without this check
        // the lookups below would run on tables that were not loaded.
        if (HasFatalFailure()) return;
        m_patterns = std::make_unique<CCpsConstRows>(CCpsConstRows::Find(ConstCharTables(), CPS_TEX_TEST_GUILD_PATTERNS));
        // A row is one shape: field 0 names its base picture and field 1 its pattern picture.
        m_patterns->Set(0, 0, PACK_CPS_TEX_SHAPE_BASE[0]).Set(0, 1, PACK_CPS_TEX_SHAPE_PATTERN[0]);
        m_patterns->Set(1, 0, PACK_CPS_TEX_SHAPE_BASE[1]).Set(1, 1, PACK_CPS_TEX_SHAPE_PATTERN[1]);
        m_patterns->Load();
        m_emblems = std::make_unique<CCpsConstRows>(CCpsConstRows::Find(ConstCharTables(), CPS_TEX_TEST_GUILD_EMBLEMS));
        m_emblems->Set(1, 0, PACK_CPS_TEX_GUILD_EMBLEM);
        m_emblems->Load();
        m_capes = std::make_unique<CCpsConstRows>(CCpsConstRows::Find(ConstCharTables(), CPS_TEX_TEST_CAPE_IDS));
        m_capes->Set(1, 0, PACK_CPS_TEX_TRIM);
        m_capes->Load();
    }
    void TearDown() override {
        // The rows are released before the base TearDown clears the data and closes the archive.
        m_patterns.reset();
        m_emblems.reset();
        m_capes.reset();
        CpsTexTest::TearDown();
    }
    // Paints a fresh emblem texture and completes it; the caller closes it. A null tabard leaves
    // the team colour as the only input.
    HGrTexture Compose(unsigned resolution, const CompositeTabard* tabard, uint32_t teamColorId) {
        HGrTexture target = CpsTexCreateBlitTexture(CPS_TEX_BLIT_EMBLEM, resolution, 64);
        CpsTexComposeEmblem(target, resolution, tabard, teamColorId);
        GrTextureComplete(target);
        return target;
    }

    std::unique_ptr<CCpsConstRows> m_patterns, m_emblems, m_capes;
};

TEST_F(CpsTexEmblemTest, TheEmblemSitsAt104AtFullAnd52AtHalfResolution) {
    // The sixth value is the emblem. The two tabards differ in nothing else, so the difference of
    // their textures is the emblem's own rectangle.
    CompositeTabard with = {0, 0, 0, 0, 0, 1, 0}, without = with;
    without.emblem = 0; // emblem 0 has no art
    for (unsigned resolution : {0u, 1u}) {
        SCOPED_TRACE(resolution);
        HGrTexture a = Compose(resolution, &with, 0), b = Compose(resolution, &without, 0);
        // The divisor is 1 or 2, so the expected box is {104, 0, 168, 64} at full size and {52, 0,
        // 84, 32} at half.
        const int32_t d = resolution + 1;
        EXPECT_EQ(CpsTexTestBox(CpsTexTestDiff(a, b)), CpsTexTestBox({104 / d, 0, 168 / d, 64 / d}));
        HandleClose(a);
        HandleClose(b);
        CpsCacheFlush();
    }
}

TEST_F(CpsTexEmblemTest, StyleZeroPaintsNoPatternAndATeamColourAloneTheTintedBase) {
    struct StyleCase {
        CompositeTabard tabard;
        unsigned entries; // cache entries: the pictures it used
    };
    const StyleCase cases[] = {
        {{0, 0, 0, 0, 1, 1, 0}, 3}, // base, trim, emblem
        {{0, 0, 0, 0, 1, 1, 3}, 4}, // and the pattern
        {{0, 0, 0, 0, 0, 0, 3}, 2}, // base and pattern
        {{0, 0, 0, 0, 0, 0, 14}, 1}, // an unknown style: no pattern (an Error line)
    };
    for (const StyleCase& c : cases) {
        // The four cases trace as 1, 31, 30 and 140.
        SCOPED_TRACE(c.tabard.style * 10 + c.tabard.trim);
        CCpsErrorLog log;
        HGrTexture target = Compose(0, &c.tabard, 0);
        // The cache is flushed after each case, so its entry count equals the number of different
        // pictures this one composition used.
        EXPECT_EQ(CpsCacheGetCount(), c.entries);
        EXPECT_EQ(log.Count("CpsTexComposeEmblem"), c.tabard.style == 14 ? 1u : 0u);
        HandleClose(target);
        CpsCacheFlush();
    }
    // A team colour alone: shape 0's base picture tinted by the colour, nothing else.
    HGrTexture team = Compose(0, nullptr, 2);
    EXPECT_EQ(CpsCacheGetCount(), 1u);
    uint32_t interim = 0;
    HGrTexture base = CpsCacheGetTexture(PACK_CPS_TEX_SHAPE_BASE[0], CPS_CACHE_FULL, &interim);
    // The tint is applied to a clone, because the cached texture is shared and must keep its
    // colours.
    HGrTexture expected = GrTextureClone(base);
    HandleClose(base);
    const ConstColorTint tint = ConstColorGetTint(2);
    GrTextureAdjustColor(expected, tint.brightness, tint.contrast, tint.hue, tint.saturation, tint.lightness);
    GrTextureComplete(expected);
    // The zero box means that no texel differs; textures of different size would give -1 instead.
    EXPECT_EQ(CpsTexTestBox(CpsTexTestDiff(team, expected)), CpsTexTestBox({0, 0, 0, 0}));
    HandleClose(expected);
    HandleClose(team);
}

// The program's own table image: every cape pattern a guild may choose paints its base and pattern pictures,
// and every variant but 0 its trim, from the composite textures the local servers hand out.
TEST_F(CpsTexTest, TheBuiltInTablesGiveEveryCapePatternItsPictures) {
    // Declared before the guard, which keeps a reference to it: locals are destroyed in reverse
    // order, so the bytes are still there when the guard reloads them.
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    struct Placeholders { // the tables as every other test finds them, however this one ends
        TArray<uint8_t>& bytes;
        ~Placeholders() { EXPECT_TRUE(ConstLoadTables(bytes.Count(), bytes.Ptr())); }
    } restore{placeholder};
    ASSERT_TRUE(ConstLoadBuiltInTables());
    for (unsigned pattern = 0; pattern < ConstGuildGetPatternCount(); ++pattern)
        for (const uint32_t variant : {0u, 1u}) {
            SCOPED_TRACE(pattern * 10 + variant);
            CCpsErrorLog log;
            // Style 3 paints the pattern and emblem 0 is not counted, so the variant alone decides
            // whether there is a third picture.
            const CompositeTabard tabard = {0, 0, 0, pattern, variant, 0, 3};
            HGrTexture target = CpsTexCreateBlitTexture(CPS_TEX_BLIT_EMBLEM, 0, 64);
            CpsTexComposeEmblem(target, 0, &tabard, 0);
            EXPECT_EQ(log.Count("CpsTexComposeEmblem"), 0u);
            EXPECT_EQ(CpsCacheGetCount(), variant ? 3u : 2u); // base and pattern, and the trim
            HandleClose(target);
            // Without the flush, pictures of earlier patterns would add to the next count.
            CpsCacheFlush();
        }
}
