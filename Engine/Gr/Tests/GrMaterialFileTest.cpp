// GrMaterialFileTest.cpp: materials from material files: loading and its failures, sharing of file
// contents and shaders, the settings and layer chunks, the checks of binding against what the material was
// given, and the chunks the back ends fetch.
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrMaterialLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/GrMaterialFileWriter.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include "Platform/Clock/PlatClockFake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sixteen 32-bit texels are exactly one 4 by 4 ARGB8888 image, so this array and EMPTY_DIMS have
// to change together.
const uint32_t EMPTY_TEXELS[16] = {};
const GrImageDims EMPTY_DIMS = {4, 4};

// One settings chunk for textureCount textures and transformRange transforms, then the layers.
AmatBytes Image(std::vector<AmatLayer> layers, AmatSettings settings = {}) {
    // Settings must come first: CAmatWriter::LAYER_DATA_AT counts 8 bytes of file header, 8 of
    // chunk header, 24 of settings and 8 of the layer chunk's header. The patches in
    // MalformedChunksGiveInvalidMaterials land at that position, 48.
    return CAmatWriter().Settings(settings).Layers(layers).Bytes();
}
// The smallest sound image: one layer sampling texture 0, one texture expected, no transforms,
// sort code 1.
AmatBytes OneLayer() {
    return Image({AmatLayer{}});
}

// Gives each test four textures and a fake clock. FromMemory and FromFile make materials from
// those textures; Object, Shader, Info and Pass0 then look at the result from the inside and from
// a back end's side. Tests close the materials they make, the fixture closes the textures.
class GrMaterialFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Why: messages logged "once" are dropped for 10 s; each test starts its clock past the last one's.
        s_tick += 20000;
        PlatClockFakeStart(s_tick, 0x01D0000000000000ull);
        for (HGrTexture& t : m_tex) t = GrTextureCreate(EMPTY_TEXELS, GR_FORMAT_ARGB8888, &EMPTY_DIMS, 1, 0);
    }
    void TearDown() override {
        for (HGrTexture t : m_tex) HandleClose(t);
        PlatClockFakeStop();
    }
    // textures counts entries of m_tex from the front, so it can be at most 4. An empty transform
    // list is passed as count 0.
    HGrMaterial FromMemory(const AmatBytes& bytes, unsigned textures = 1,
                           std::vector<uint32_t> transforms = {}, uint32_t flags = 0) {
        return GrMaterialCreateFromMemory((unsigned)bytes.size(), bytes.data(), textures, m_tex,
                                          (unsigned)transforms.size(), transforms.data(), flags);
    }
    // Takes the same arguments as FromMemory. Each caller keeps a CGrTestFiles alive, which
    // decides whether the path exists and when its bytes arrive.
    HGrMaterial FromFile(const std::u16string& name, unsigned textures = 1,
                         std::vector<uint32_t> transforms = {}, uint32_t flags = 0) {
        return GrMaterialCreateFromFile(name.c_str(), textures, m_tex, (unsigned)transforms.size(),
                                        transforms.data(), flags);
    }
    static CIGrMaterial* Object(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    // The cast is unchecked, so this is only for materials made from a file or a file image. The
    // layered material in ArgumentsAndLookupsAssert has another kind of shader.
    static CIGrShaderBinary* Shader(HGrMaterial material) {
        return static_cast<CIGrShaderBinary*>(Object(material)->m_shader);
    }
    struct DrawInfo {
        uint32_t shaderId, shaderFlags, texturesId, materialFlags, sortOrder;
    };
    // The Ddi calls take a shader id rather than a material, and this is where the tests get it.
    static DrawInfo Info(HGrMaterial material) {
        DrawInfo d;
        GrMaterialGetDrawInfo(Object(material), &d.shaderId, &d.shaderFlags, &d.texturesId, &d.materialFlags,
                              &d.sortOrder);
        return d;
    }
    // Pass 0 as a back end offering capacity records gets it; *result is DdiShaderGetPass's.
    static std::vector<GrStageDef> Pass0(HGrMaterial material, uint32_t capacity, uint32_t* result) {
        // counts is read and written: it goes in as the room offered for pass 0 and comes back as
        // the number of records filled in.
        uint32_t counts[4] = {capacity, 0, 0, 0};
        // The fallback pass is two records long, so the buffer never gets smaller than that,
        // whatever capacity says.
        std::vector<GrStageDef> stages(capacity > 2 ? capacity : 2);
        uint32_t flags = 0, mask = 0, last = 0;
        *result = DdiShaderGetPass(Info(material).shaderId, 0, counts, stages.data(), &flags, &mask, &last);
        // Cuts the buffer to what was written: with a capacity of 4, a single plain layer leaves 2
        // records, its texture stage and the frame-buffer record.
        stages.resize(counts[0]);
        return stages;
    }

    // Static because the test framework builds a new fixture object for each test; a plain member
    // would start every test at the same tick.
    static inline uint32_t s_tick = 0x10000;
    HGrTexture m_tex[4] = {};
};

} // namespace

TEST_F(GrMaterialFileFixture, FilesThatCannotBeReadGiveInvalidMaterials) {
    struct LoadCase {
        const char* name;
        const char16_t* path;
        AmatBytes bytes;     // empty: no such file
        const char* message; // null: nothing logged
    };
    // Held in a variable because the case table keeps only the pointer that c_str() returns.
    const std::u16string archivePath = CGrTestFiles::IdPath(0x1234);
    AmatBytes version3 = CAmatWriter(3).Settings({}).Layers({AmatLayer{}}).Bytes();
    AmatBytes signature = OneLayer();
    signature[0] = 'X';
    // One byte less than the signature and version words, which take 8.
    const AmatBytes seven(signature.begin(), signature.begin() + 7);
    const LoadCase cases[] = {
        {"seven bytes", u"Mat\\short.amat", seven, "No or insufficient data"},
        {"version 3", u"Mat\\old.amat", version3, "Incorrect version"},
        {"signature", u"Mat\\other.amat", signature, "Incorrect signature"},
        {"missing disk file", u"Mat\\none.amat", {}, "file not found"},
        {"missing archive file", archivePath.c_str(), {}, nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGrTestFiles files;
        // A case without bytes registers nothing, so its path names a file that does not exist.
        if (!c.bytes.empty()) files.Put(c.path, c.bytes);
        GrLogCapture log;
        HGrMaterial material = FromFile(c.path);
        // Asking for validity forces the load, so this comes before the checks of m_ready and of
        // the log. A failed load still ends as ready: there is nothing left to wait for.
        EXPECT_EQ(GrMaterialIsValid(Object(material)), 0u);
        EXPECT_EQ(Object(material)->m_ready, 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, ""), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        }
        // Invalid materials still hand the back ends a pass: the fallback one.
        uint32_t result = 1;
        // result starts as 1 so that the 0 checked below must have been written by the call.
        EXPECT_EQ(Pass0(material, 4, &result).size(), 2u);
        EXPECT_EQ(result, 0u);
        HandleClose(material);
    }
}

// Follows two waiting files down the two ways of loading: a is picked up by GrMaterialFileUpdate
// once it is resident, b is pulled in by the first question about it.
TEST_F(GrMaterialFileFixture, AFileLoadsInTheBackgroundOrWhenFirstAsked) {
    CGrTestFiles files;
    files.Put(u"Mat\\a.amat", OneLayer(), CGrTestFiles::WAITING);
    files.Put(u"Mat\\b.amat", OneLayer(), CGrTestFiles::WAITING);
    HGrMaterial a = FromFile(u"Mat\\a.amat");
    HGrMaterial b = FromFile(u"Mat\\b.amat");
    // Creating a material opens its file but does not read it: two opens, and no lock until the
    // bytes are there.
    EXPECT_EQ(files.opens, 2u);
    EXPECT_EQ(Object(a)->m_ready, 0u);
    GrMaterialFileUpdate();
    EXPECT_EQ(files.locks, 0u); // neither is resident yet
    files.SetState(u"Mat\\a.amat", CGrTestFiles::RESIDENT);
    // Only a is resident now, so one file is locked and b is passed over.
    GrMaterialFileUpdate();
    EXPECT_EQ(files.locks, 1u);
    EXPECT_EQ(Object(a)->m_ready, 0u); // loaded, not yet bound
    EXPECT_EQ(GrMaterialIsValid(Object(a)), 1u);
    // The default sort code 1 comes out as sort order 2, which shows that the settings chunk was
    // really read.
    EXPECT_EQ(Info(a).sortOrder, 2u);
    // b is needed before it arrived: it is read at once.
    EXPECT_EQ(GrMaterialIsValid(Object(b)), 1u);
    EXPECT_EQ(files.locks, 2u);
    // Both files are loaded by now, so another update must not lock either of them again.
    GrMaterialFileUpdate();
    EXPECT_EQ(files.locks, 2u);
    HandleClose(a);
    HandleClose(b);
}

// Three levels of sharing are told apart here: file contents by path, shaders by contents,
// transforms and flags, and materials by their textures as well.
TEST_F(GrMaterialFileFixture, OneFileIsOneDataAndShadersDifferOnlyByFlagsOrTransforms) {
    CGrTestFiles files;
    AmatSettings settings;
    settings.texTransformRange = 1;
    files.Put(u"Mat\\shared.amat", Image({AmatLayer{}}, settings));
    HGrMaterial first = FromFile(u"Mat\\shared.amat", 1, {4});
    // Another texture list of the same length.
    HGrTexture other[1] = {m_tex[1]};
    const uint32_t four[1] = {4};
    // Differs from first in its texture alone, so it must be another material that uses the same
    // shader.
    HGrMaterial second = GrMaterialCreateFromFile(u"Mat\\shared.amat", 1, other, 1, four, 0);
    HGrMaterial moved = FromFile(u"Mat\\shared.amat", 1, {5});
    HGrMaterial culled = FromFile(u"Mat\\shared.amat", 1, {4}, GR_MATERIAL_DISABLE_CULLING);
    // Four materials were made from the path, yet it was opened once.
    EXPECT_EQ(files.opens, 1u);
    EXPECT_NE(Object(first), Object(second));
    EXPECT_EQ(Shader(first)->m_material, Shader(second)->m_material);
    EXPECT_EQ(Shader(first), Shader(second));
    EXPECT_NE(Shader(first), Shader(moved));
    EXPECT_EQ(Shader(first)->m_material, Shader(moved)->m_material);
    EXPECT_NE(Shader(first), Shader(culled));
    EXPECT_EQ(Info(culled).shaderFlags & 0x10, 0x10u);
    for (HGrMaterial m : {first, second, moved, culled}) HandleClose(m);

    // File images are shared by their bytes.
    const AmatBytes image = OneLayer();
    HGrMaterial x = FromMemory(image);
    // The copy has its own address, so only a comparison of the bytes can find the match.
    // Textures, transforms and flags are equal too, hence even the material object is shared.
    HGrMaterial y = FromMemory(AmatBytes(image));
    EXPECT_EQ(Object(x), Object(y));
    HandleClose(x);
    HandleClose(y);
}

// Lists whose hashes are equal: the shader table must still tell them apart.
TEST_F(GrMaterialFileFixture, TransformListsWithEqualHashesGetShadersOfTheirOwn) {
    // The hash steps are invertible; b[1] is chosen so that {b0, b1} hashes as {3, 7} does.
    const auto unshift = [](uint32_t h) { return h ^ (h >> 15) ^ (h >> 30); };
    uint32_t inverse = 0x9E3779B1u; // Newton's iteration for the multiplier's inverse modulo 2^32
    // An odd number times itself is 1 modulo 8, so the starting value is right in its low 3 bits.
    // Each step doubles that, to 6, 12, 24 and 48 bits, so the 32 bits are complete after the
    // fourth.
    for (int i = 0; i < 5; ++i) inverse *= 2 - 0x9E3779B1u * inverse;
    const uint32_t a[2] = {3, 7};
    const uint32_t target = IGrInternHash(2, a, 2);
    uint32_t b[2] = {8, 0};
    // Runs the last hash step backwards: undo the shift, undo the multiplication, then xor with
    // the state after b[0] alone. The first argument has to be 2 in this call as well, or the
    // shortened hash would not be a state that the full one passes through.
    b[1] = (unshift(target) * inverse) ^ IGrInternHash(2, b, 1);
    // If the hash function changes, the test stops here instead of going on without a collision.
    ASSERT_EQ(IGrInternHash(2, b, 2), target);
    ASSERT_NE(b[1], a[1]);

    AmatSettings settings;
    settings.texTransformRange = 2;
    AmatLayer layer;
    // The layer takes entry 1 of the material's list, the entry in which the lists hold 7 and the
    // computed b[1], so the pass shows which list its shader kept.
    layer.texTransform = 1;
    layer.fileFlags = 0x400; // uses its transform
    const AmatBytes image = Image({layer}, settings);
    HGrMaterial first = FromMemory(image, 1, {a[0], a[1]});
    HGrMaterial second = FromMemory(image, 1, {b[0], b[1]});
    ASSERT_NE(Shader(first), Shader(second));
    uint32_t result = 0;
    // The record holds the list's entry, not the file's index into the list: index 1 has become 7.
    EXPECT_EQ(Pass0(first, 4, &result)[0].texTransform, (int32_t)a[1]);
    EXPECT_EQ(Pass0(second, 4, &result)[0].texTransform, (int32_t)b[1]);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(GrMaterialFileFixture, SortCodesSelectSortOrders) {
    // Pairs of file code and expected sort order. The order cannot be computed from the code: 3
    // gives 4, 4 gives 7, and 5 gives 5. Codes 12 and 255 both end at 2, the order that the
    // default code 1 has.
    const uint32_t cases[][2] = {{0, 1}, {3, 4}, {4, 7}, {5, 5}, {11, 9}, {12, 2}, {255, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        AmatSettings settings;
        settings.sortCode = (uint8_t)c[0];
        HGrMaterial material = FromMemory(Image({AmatLayer{}}, settings));
        EXPECT_EQ(Info(material).sortOrder, c[1]);
        HandleClose(material);
    }
}

TEST_F(GrMaterialFileFixture, ASecondMaterialOfATranslucentFileTakesItsSortOrderQuietly) {
    AmatSettings settings;
    settings.flags = 0x80; // translucent
    settings.sortCode = 8; // sort order 11
    const AmatBytes image = Image({AmatLayer{}}, settings);
    GrLogCapture log;
    HGrMaterial first = FromMemory(image);
    HGrTexture other[1] = {m_tex[1]};
    // Only the texture differs, so this material is new but meets a shader whose translucency and
    // sort order are already set. Meeting them again must not be logged as an error.
    HGrMaterial second =
        GrMaterialCreateFromMemory((unsigned)image.size(), image.data(), 1, other, 0, nullptr, 0);
    EXPECT_EQ(Shader(first), Shader(second));
    EXPECT_EQ(Info(first).sortOrder, 11u);
    EXPECT_EQ(Info(second).sortOrder, 11u);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(GrMaterialFileFixture, SettingsReachTheShader) {
    AmatSettings settings;
    settings.flags = 0x80 | 0x1 | 0x8;
    settings.texArrayRange = 3;
    // Entry 2 gets a value unlike the default 1 of the others, so reading a wrong entry would
    // show.
    settings.textureMask[2] = 0x5;
    HGrMaterial material = FromMemory(Image({AmatLayer{}}, settings), 1, {}, 0x1);
    const DrawInfo info = Info(material);
    // Compared whole, not through a mask, so a bit beyond these fails the test too. The file's
    // flags and the material's own flag 0x1 both feed into the result.
    EXPECT_EQ(info.shaderFlags, 0x2u | GR_SHADER_TRANSLUCENT | 0x4000 | 0x300000);
    EXPECT_EQ(GrMaterialGetTexArrayRange(Object(material)), 3u);
    EXPECT_EQ(Shader(material)->GetTextureMask(2), 0x5u);
    EXPECT_EQ(Shader(material)->IsBinary(), 1u);
    HandleClose(material);
}

TEST_F(GrMaterialFileFixture, LayerFlagsAreConvertedAndMadeConsistent) {
    // file is the word as the layer chunk stores it, layer is what the conversion makes of it. The
    // bits sit in different places: file 0x4 becomes layer 0x8, file 0x400 becomes layer 0x800.
    struct FlagCase {
        uint32_t file, layer;
    };
    // Contradictory bits cancel each other, and what depended on them goes as well. In 0x2 | 0x8 |
    // 0x20 the two alpha sources drop out, which leaves the argument op 0x2 without an argument,
    // so it goes too and the result is 0.
    const FlagCase cases[] = {
        {0x4 | 0x10, 0},               // constant and vertex colour: neither, nor an argument op
        {0x1 | 0x4, 0x1 | 0x8},        // add the constant colour
        {0x1 | 0x2 | 0x4, 0},          // two argument ops: none
        {0x2 | 0x8 | 0x20, 0},         // constant and vertex alpha: neither; nothing left
        {0x200000 | 0x10, 0x4 | 0x20}, // modulate 2x by the vertex colour
        {0x100000 | 0x1 | 0x4, 0x200000 | 0x1 | 0x8}, // no texture
        {0x400 | 0x20000, 0x800 | 0x40000},
        {0x40000 | 0x80000 | 0x400000, 0}, // bits without a layer flag
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(IGrMaterialConvertLayerFlags(c.file), c.layer);
    }
}

// Traces one layer into the two records of its pass: a texture stage, then the record that says
// how the pass meets the frame buffer.
TEST_F(GrMaterialFileFixture, LayersBecomeStageRecords) {
    AmatSettings settings;
    settings.textureCount = 2;
    settings.texTransformRange = 1;
    AmatLayer layer;
    layer.opCode = 6;    // op 7
    layer.texArray = -7; // generated: read as -2
    layer.texTransform = 0;
    layer.fileFlags = 0x400 | 0x4 | 0x10; // transform; the colour sources cancel
    layer.texture = 1;
    // The file's transform index 0 selects the first entry of this list, so the stage record must
    // show 6.
    HGrMaterial material = FromMemory(Image({layer}, settings), 2, {6});
    uint32_t result = 0;
    const std::vector<GrStageDef> pass = Pass0(material, 4, &result);
    EXPECT_EQ(result, 1u);
    ASSERT_EQ(pass.size(), 2u);
    EXPECT_EQ(pass[0].texLayer, 1);
    EXPECT_EQ(pass[0].texArray, -2);
    EXPECT_EQ(pass[0].texTransform, 6);
    EXPECT_EQ(pass[0].texFlags, GR_TEXFLAG_TRANSFORM);
    // An alphaOp of GR_TEXOPS, one past the real ops, marks the frame-buffer record. Its colorOp
    // is the layer's own op.
    EXPECT_EQ(pass[1].alphaOp, GR_TEXOPS);
    EXPECT_EQ(pass[1].colorOp, 7u);
    // The material's range is its highest transform index plus one, 6 + 1, and not the 1 that the
    // file states for the length of the list.
    EXPECT_EQ(GrMaterialGetTexTransformRange(Object(material)), 7u);
    HandleClose(material);
}

// Two loading layers and an add, each adding the constant colour, at three records a pass: the second
// load fills the first pass and the second pass adds the rest to the frame buffer.
TEST_F(GrMaterialFileFixture, LayersStraddlingAPassEndServeEveryPass) {
    AmatSettings settings;
    settings.textureCount = 3;
    const uint32_t addConstant = 0x1 | 0x4;
    std::vector<AmatLayer> layers(3);
    for (unsigned i = 0; i < 3; ++i) {
        layers[i].opCode = i < 2 ? 0 : 3;
        layers[i].fileFlags = addConstant;
        // Textures run 2, 1, 0 against layers 0, 1, 2, so a mix-up of layer and texture indices
        // cannot go unnoticed.
        layers[i].texture = 2 - i;
    }
    HGrMaterial material = FromMemory(Image(layers, settings), 3);
    EXPECT_TRUE(GrMaterialIsValid(Object(material)));
    // Room offered for each pass. The same array serves both calls, and each pass uses all 3 of
    // its records.
    uint32_t counts[2] = {3, 3};
    // Pass 0 samples textures 2 and 1. Pass 1 samples texture 0 and then has a stage without a
    // texture, written as -1.
    const int32_t wantTexture[2][2] = {{2, 1}, {0, -1}};
    const uint32_t wantFrameOp[2] = {GR_TEXOP_LOAD, 3};
    for (uint32_t pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        GrStageDef stages[3];
        uint32_t flags = 0, mask = 0, last = 7;
        EXPECT_EQ(DdiShaderGetPass(Info(material).shaderId, pass, counts, stages, &flags, &mask, &last), 1u);
        ASSERT_EQ(counts[pass], 3u);
        // last is a yes or no: 0 while a pass follows, 1 on the final one. With two passes that
        // equals the pass index; with three it would not.
        EXPECT_EQ(last, pass);
        for (unsigned s = 0; s < 2; ++s) EXPECT_EQ(stages[s].texLayer, wantTexture[pass][s]);
        EXPECT_EQ(stages[2].colorOp, wantFrameOp[pass]);
        EXPECT_EQ(stages[2].alphaOp, GR_TEXOPS);
    }
    HandleClose(material);
}

TEST_F(GrMaterialFileFixture, BindingChecksTexturesAndTransformsAgainstTheFile) {
    struct CountCase {
        const char* name;
        unsigned textures;
        std::vector<uint32_t> transforms;
        unsigned valid;
        const char* message;
    };
    // Too many textures or transforms are logged and the material stays valid. Too few are logged
    // and make it invalid, since the file could reach past what was given.
    const CountCase cases[] = {
        {"as the file asks", 2, {0, 1}, 1, nullptr},
        {"a texture more", 3, {0, 1}, 1, "Material expected 2 textures but got 3."},
        {"a texture less", 1, {0, 1}, 0, "Material expected 2 textures but got 1."},
        {"a transform more", 2, {0, 1, 2}, 1, "expected 2 texture transform indices but got 3."},
        {"a transform less", 2, {0}, 0, "expected 2 texture transform indices but got 1."},
    };
    AmatSettings settings;
    settings.textureCount = 2;
    settings.texTransformRange = 2;
    // The one layer uses texture 0 and no transform, so the counts alone decide each case.
    const AmatBytes image = Image({AmatLayer{}}, settings);
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        GrLogCapture log;
        HGrMaterial material = FromMemory(image, c.textures, c.transforms);
        EXPECT_EQ(GrMaterialIsValid(Object(material)), c.valid);
        EXPECT_EQ(log.Count(LOG_ERROR, ""), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        }
        HandleClose(material);
    }
}

TEST_F(GrMaterialFileFixture, ACubeTextureTheFileDoesNotExpectIsOnlyLogged) {
    const uint32_t colour = 0xFF808080;
    HGrTextureCube cube = GrTextureCubeCreateColor(&colour, 0);
    // A cube handle passed as an ordinary texture. In slot 0 it sets bit 0 of the material's
    // texture types, the 0x1 of the message, while the file states 0x0.
    HGrTexture textures[1] = {HandleCast<HGrTexture>((HHandle)cube)};
    GrLogCapture log;
    const AmatBytes image = OneLayer();
    HGrMaterial material =
        GrMaterialCreateFromMemory((unsigned)image.size(), image.data(), 1, textures, 0, nullptr, 0);
    EXPECT_EQ(GrMaterialIsValid(Object(material)), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "Embedded material texture types 0x0 don't match collage 0x1!"), 1u);
    HandleClose(material);
    HandleClose(cube);
}

// Content that would reach past the file, the textures or the transforms, or that the stage compiler
// refuses: the material is invalid, said once, and a back end asking for its pass gets the fallback.
TEST_F(GrMaterialFileFixture, MalformedChunksGiveInvalidMaterials) {
    AmatSettings two; // every image here is for the two textures the materials are given
    two.textureCount = 2;
    const AmatBytes sound = Image({AmatLayer{}}, two);
    const size_t layers = CAmatWriter::LAYER_DATA_AT;
    AmatLayer texture5;
    texture5.texture = 5;
    AmatLayer transform;
    transform.texTransform = 3;
    AmatLayer identity;
    identity.fileFlags = 0x100000; // no texture and no argument op
    AmatBytes overrun = sound;
    // The layer chunk still claims its full 44 bytes, but only 43 are left.
    overrun.resize(overrun.size() - 1);
    AmatSettings wideArrays = two, wideTransforms = two;
    wideArrays.texArrayRange = 9;
    wideTransforms.texTransformRange = 9;
    struct BadCase {
        const char* name;
        AmatBytes bytes;
        const char* message;
        uint32_t passResult; // what a back end asking for the pass gets: 0 the fallback
    };
    // Each array offset counts from its own field: layers + 4 is the op array's, layers + 20 the
    // texture array's. For the second, 20 + 0xFFFFFFF8 is 4 GiB + 12. A 32-bit sum would wrap to
    // 12, inside the chunk, and the bad offset would pass.
    const BadCase cases[] = {
        {"op array outside the chunk", CAmatWriter(sound).Patch(layers + 4, 0x7FFFFFF0).Bytes(),
         "a layer array lies outside the layer chunk", 0},
        {"offset past 4 GiB", CAmatWriter(sound).Patch(layers + 20, 0xFFFFFFF8).Bytes(),
         "a layer array lies outside the layer chunk", 0},
        {"33 layers", Image(std::vector<AmatLayer>(33), two), "the layer count is outside 1..32", 0},
        {"no layers", CAmatWriter(sound).Patch(layers, 0).Bytes(), "the layer count is outside 1..32", 0},
        {"transform past the list", Image({transform}, two), "a texture transform past the material's list",
         0},
        {"identity without argument", Image({identity}, two), "a layer without texture has no argument op",
         0},
        {"layer chunk past the end", overrun, "a chunk runs past the end of the file", 0},
        {"short layer header", CAmatWriter().Settings(two).Chunk("GRSN", AmatBytes(20, 0)).Bytes(),
         "the layer chunk is shorter than its header", 0},
        {"short settings", CAmatWriter().Chunk("GRMT", AmatBytes(23, 0)).Bytes(), "has no settings chunk", 0},
        // The shader cannot know the textures of each material that shares it; binding catches these.
        {"texture 5 of 2", Image({texture5}, two), "a layer samples a texture the material was not given", 1},
        {"texArrayRange 9", Image({AmatLayer{}}, wideArrays), "Material texArrayRange 9 invalid.", 1},
        {"texTransformRange 9", Image({AmatLayer{}}, wideTransforms), "Material texTransformRange 9 invalid.",
         1},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlatClockFakeAdvance(10001); // past the window in which a repeated message is dropped
        GrLogCapture log;
        HGrMaterial material = FromMemory(c.bytes, 2);
        EXPECT_EQ(GrMaterialIsValid(Object(material)), 0u);
        // Asks the invalid material twice more. The result is not used; the calls are there to
        // show that the error is not logged again, so the total below stays 1.
        Info(material);
        GrMaterialGetTexArrayRange(Object(material));
        EXPECT_EQ(log.Count(LOG_ERROR, c.message), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, ""), 1u);
        // Starts as neither of the two possible answers, so the call has to write it.
        uint32_t result = 2;
        Pass0(material, 4, &result);
        EXPECT_EQ(result, c.passResult);
        HandleClose(material);
    }
}

TEST_F(GrMaterialFileFixture, BackEndsFetchChunksOfTheFile) {
    AmatSettings settings;
    settings.texTransformRange = 2;
    const AmatBytes shading = {1, 2, 3, 4, 5};
    const AmatBytes image =
        CAmatWriter().Settings(settings).Layers({AmatLayer{}}).Chunk("DX9S", shading).Bytes();
    // The image asks for two transforms and gets 9 and 4, unsorted, so a list returned in another
    // order would show.
    HGrMaterial material = FromMemory(image, 1, {9, 4}, 0x20);
    uint32_t flags = 0, mask = 0, count = 0;
    const void* transforms = nullptr;
    const uint8_t* chunk = (const uint8_t*)DdiShaderGetBinary(Info(material).shaderId, AMAT_CHUNK_SHADING,
                                                              &flags, &mask, &count, &transforms);
    ASSERT_TRUE(chunk);
    uint32_t header[2];
    memcpy(header, chunk, 8);
    EXPECT_EQ(header[0], AMAT_CHUNK_SHADING);
    // The returned pointer is at the chunk's header, the id and then the size. The size covers the
    // data only, 5 bytes, and the data starts at byte 8.
    EXPECT_EQ(header[1], 5u);
    EXPECT_EQ(memcmp(chunk + 8, shading.data(), 5), 0);
    // The material flag 0x20 reaches the back end as shader flag 0x80.
    EXPECT_EQ(flags, 0x80u);
    EXPECT_EQ(mask, 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(((const uint32_t*)transforms)[0], 9u);
    // No chunk of the image has this id, and the answer is null, not an assert.
    EXPECT_EQ(DdiShaderGetBinary(Info(material).shaderId, 0x58585858, &flags, &mask, &count, &transforms),
              nullptr);
    EXPECT_EQ(DdiShaderIsBinary(Info(material).shaderId), 1u);
    HandleClose(material);
}

TEST_F(GrMaterialFileFixture, ArgumentsAndLookupsAssert) {
    const AmatBytes image = OneLayer();
    // 0x8 lies within the checked low 24 bits and is not an accepted flag for file images.
    EXPECT_DEATH(GrMaterialCreateFromMemory((unsigned)image.size(), image.data(), 1, m_tex, 0, nullptr, 0x8),
                 "invalidFlags");
    EXPECT_DEATH(GrMaterialCreateFromFile(nullptr, 1, m_tex, 0, nullptr, 0), "filename");
    EXPECT_DEATH(GrMaterialCreateFromFile(u"x", 1, nullptr, 0, nullptr, 0), "texture");
    // Only the low 24 bits of an image's flags are checked.
    HGrMaterial high = FromMemory(image, 1, {}, 0x8000000);
    EXPECT_EQ(Object(high)->m_flags, 0x8000000u);
    HandleClose(high);
    const uint32_t op = 0;
    // A material made from layers in code has no file behind its shader, so asking it for a chunk
    // must assert.
    HGrMaterial layered = GrMaterialCreate(1, m_tex, &op, nullptr, nullptr, nullptr, 0, 0);
    uint32_t flags, mask, count;
    const void* transforms;
    EXPECT_DEATH(
        DdiShaderGetBinary(Info(layered).shaderId, AMAT_CHUNK_SHADING, &flags, &mask, &count, &transforms),
        "shader->IsBinary");
    HandleClose(layered);
}

TEST_F(GrMaterialFileFixture, TheEndOfAFrameLoadsFiles) {
    // The recording back end has to be installed before a device can be created on it, and is
    // removed only after that device is closed.
    DdiRecordInstall();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    ASSERT_TRUE(device);
    CGrTestFiles files;
    files.Put(u"Mat\\frame.amat", OneLayer(), CGrTestFiles::WAITING);
    HGrMaterial material = FromFile(u"Mat\\frame.amat");
    // The file becomes resident only after the material exists, and nothing asks the material
    // anything. The one lock can therefore come only from the end of the frame.
    files.SetState(u"Mat\\frame.amat", CGrTestFiles::RESIDENT);
    GrDeviceEndFrame(device);
    EXPECT_EQ(files.locks, 1u);
    HandleClose(material);
    HandleClose(device);
    DdiRecordUninstall();
}
