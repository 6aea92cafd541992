// GrMaterialProgramTest.cpp: material programs are shared by their bytecode and keep their first constant
// names; programmable materials lay out their passes' records, derive translucency from the frame-buffer
// ops and hand the back ends their passes and programs.
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/GrMaterialLocal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint32_t ZERO_TEXELS[16] = {};
const GrImageDims ZERO_DIMS = {4, 4};
const uint8_t PIXEL_CODE[8] = {0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
const uint8_t VERTEX_CODE[8] = {0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00};

// Holds four textures, a pixel program with two constant names and a vertex program with none.
// Passes builds the programmable materials of the tests from them.
class GrMaterialProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (HGrTexture& t : m_tex) t = GrTextureCreate(ZERO_TEXELS, GR_FORMAT_ARGB8888, &ZERO_DIMS, 1, 0);
        // m_pixel is the first program with this bytecode in each test, so these two names are the
        // ones that later programs with equal bytes will show.
        const char* names[2] = {"grCamera", "waterFresnel"};
        m_pixel = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof(PIXEL_CODE), PIXEL_CODE, 2, names);
        m_vertex = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, sizeof(VERTEX_CODE), VERTEX_CODE, 0, nullptr);
    }
    void TearDown() override {
        for (HGrTexture t : m_tex) HandleClose(t);
        HandleClose(m_pixel);
        HandleClose(m_vertex);
    }
    static CIGrMaterial* Object(HGrMaterial material) { return IGrMaterialFromHandle(material); }
    // The Ddi calls find a program by this id, not by its handle.
    static uint32_t Id(HGrMaterialProgram program) { return IGrMaterialProgramFromHandle(program)->m_id; }
    // A material of one pass per entry of textureCounts (its textures taken in order), all with m_pixel.
    HGrMaterial Passes(std::vector<uint32_t> textureCounts, std::vector<uint32_t> frameBlend,
                       const HGrMaterialProgram* vertex = nullptr, const int32_t* texArray = nullptr,
                       const uint32_t* texFlags = nullptr, const int32_t* texTransform = nullptr) {
        std::vector<HGrMaterialProgram> pixel(textureCounts.size(), m_pixel);
        // vertex and frameBlend hold one entry per pass. The textures, texFlags, texArray and
        // texTransform run on through all passes: with counts {1, 2}, pass 1 uses entries 1 and 2.
        // The counts may add up to 4 at most, the size of m_tex.
        return GrMaterialCreateProgrammable((unsigned)textureCounts.size(), pixel.data(), vertex,
                                            textureCounts.data(), m_tex, texFlags, texArray, texTransform,
                                            frameBlend.data(), 0, 0);
    }
    static uint32_t ShaderFlags(HGrMaterial material) { return Object(material)->m_shader->m_flags; }

    HGrTexture m_tex[4] = {};
    HGrMaterialProgram m_pixel = nullptr, m_vertex = nullptr;
};

} // namespace

TEST_F(GrMaterialProgramFixture, EqualBytecodeIsOneProgramWithTheFirstConstants) {
    const char* other[1] = {"grFogColor"};
    HGrMaterialProgram again =
        GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof(PIXEL_CODE), PIXEL_CODE, 1, other);
    EXPECT_EQ(IGrMaterialProgramFromHandle(again), IGrMaterialProgramFromHandle(m_pixel));
    uint32_t bytes = 0, count = 0;
    const void* code = nullptr;
    const char* const* names = nullptr;
    DdiPixelProgramGetInfo(Id(again), &bytes, &code, &count, &names);
    // Two names, not the one just passed: grFogColor is dropped because the bytecode already had
    // its list.
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(names[0], "grCamera");
    EXPECT_STREQ(names[1], "waterFresnel");
    ASSERT_EQ(bytes, sizeof(PIXEL_CODE));
    EXPECT_EQ(memcmp(code, PIXEL_CODE, bytes), 0);

    // The same bytes as a vertex program are another program, of the vertex type.
    HGrMaterialProgram vertex =
        GrMaterialProgramCreate(GR_PROGRAM_VERTEX, sizeof(PIXEL_CODE), PIXEL_CODE, 0, nullptr);
    EXPECT_NE(IGrMaterialProgramFromHandle(vertex), IGrMaterialProgramFromHandle(m_pixel));
    EXPECT_TRUE(DdiIdIsValid(DDI_VERTEX_PROGRAM, Id(vertex)));
    DdiVertexProgramGetInfo(Id(vertex), &bytes, &code, &count, &names);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);

    // Equal name lists are shared between programs.
    const char* same[2] = {"grCamera", "waterFresnel"};
    const uint8_t code2[4] = {9, 9, 0xFF, 0xFF};
    HGrMaterialProgram second = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof(code2), code2, 2, same);
    // Compares the list pointers: different bytecode, but one stored list for equal names.
    EXPECT_EQ(IGrMaterialProgramFromHandle(second)->m_constants,
              IGrMaterialProgramFromHandle(m_pixel)->m_constants);

    // The id is read while the handle is still open, since it is needed after the close.
    const uint32_t vertexId = Id(vertex);
    HandleClose(vertex);
    EXPECT_FALSE(DdiIdIsValid(DDI_VERTEX_PROGRAM, vertexId));
    HandleClose(again);
    HandleClose(second);
}

TEST_F(GrMaterialProgramFixture, PassesAreTheirTexturesThenATerminator) {
    // The passes take 1 and 2 textures, so entry 0 belongs to pass 0 and entries 1 and 2 to pass
    // 1.
    const int32_t texArray[3] = {0, -1, 1};
    const uint32_t texFlags[3] = {GR_TEXFLAG_TRANSFORM, 0, 0x800000};
    const int32_t texTransform[3] = {2, 5, 0};
    HGrMaterial material = Passes({1, 2}, {0, 3}, nullptr, texArray, texFlags, texTransform);
    const uint32_t pixelId = Id(m_pixel);
    // Five records: texture and terminator for pass 0, two textures and terminator for pass 1. A
    // terminator carries the frame-buffer op, here 0 and 3, and the program ids. The third record
    // gets DDI_TEXFLAG_PROCEDURAL_3D although its texFlags entry is 0; its texture is the one with
    // texArray -1.
    const GrStageDef expected[5] = {
        {3, 0, 16, GR_TEXFLAG_TRANSFORM, 0, 0, 2, -1, -1},
        {0x7FFFFFFF, 0, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, (int32_t)pixelId, -1},
        {3, 0, 16, DDI_TEXFLAG_PROCEDURAL_3D, 1, -1, -1, -1, -1}, // no transform flag: no transform
        {3, 0, 16, 0x800000, 2, 1, -1, -1, -1},
        {0x7FFFFFFF, 3, 24, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, (int32_t)pixelId, -1},
    };
    const CIGrShaderProgrammable* shader = static_cast<CIGrShaderProgrammable*>(Object(material)->m_shader);
    ASSERT_EQ(shader->m_records.Count(), 5u);
    EXPECT_EQ(memcmp(shader->m_records.Ptr(), expected, sizeof(expected)), 0);
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    // The highest transform in use is 2, which gives 3. The 5 of the second texture does not
    // count, since that texture lacks the transform flag; otherwise the range would be 6.
    EXPECT_EQ(shader->m_texTransformRange, 3u);
    // The mask includes 0x20000000 to check that it is absent: no vertex program list was given.
    EXPECT_EQ(ShaderFlags(material) & (0x10000000 | 0x20000000 | GR_SHADER_BUMP),
              0x10000000u | GR_SHADER_BUMP);

    // Pass 1 needs three records: offered two it gets the fallback, offered three its own.
    uint32_t counts[2] = {2, 2};
    GrStageDef stages[4];
    uint32_t flags = 0, mask = 0, last = 0;
    EXPECT_EQ(DdiShaderGetPass(shader->m_id, 1, counts, stages, &flags, &mask, &last), 0u);
    EXPECT_EQ(counts[1], 2u);
    // The last call overwrote this entry with the fallback's length, so the room has to be offered
    // anew. Of the 4 offered, 3 are used.
    counts[1] = 4;
    EXPECT_EQ(DdiShaderGetPass(shader->m_id, 1, counts, stages, &flags, &mask, &last), 1u);
    EXPECT_EQ(counts[1], 3u);
    EXPECT_EQ(last, 1u);
    // Pass 1 begins at record 2, after pass 0's texture and terminator.
    EXPECT_EQ(memcmp(stages, expected + 2, 3 * sizeof(GrStageDef)), 0);
    EXPECT_EQ(DdiShaderGetPass(shader->m_id, 0, counts, stages, &flags, &mask, &last), 1u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(DdiShaderIsBinary(shader->m_id), 0u);
    HandleClose(material);
}

TEST_F(GrMaterialProgramFixture, VertexProgramsNameTheirIdsAndNullsGiveMinusOne) {
    // A list of nulls is not the same as no list: the list alone sets shader flag 0x20000000, even
    // though every terminator still says -1.
    const HGrMaterialProgram none[2] = {nullptr, nullptr};
    HGrMaterial withNulls = Passes({1, 1}, {0, 0}, none);
    const HGrMaterialProgram some[2] = {m_vertex, nullptr};
    HGrMaterial withOne = Passes({1, 1}, {0, 0}, some);
    HGrMaterial without = Passes({1, 1}, {0, 0});
    EXPECT_EQ(ShaderFlags(withNulls) & 0x20000000, 0x20000000u);
    EXPECT_EQ(ShaderFlags(without) & 0x20000000, 0u);
    // With one texture per pass a pass is two records long, so the terminators are records 1 and
    // 3.
    const auto terminators = [](HGrMaterial m) {
        const CIGrShaderProgrammable* s = static_cast<CIGrShaderProgrammable*>(Object(m)->m_shader);
        return std::vector<int32_t>{s->m_records[1].vertexProgramId, s->m_records[3].vertexProgramId};
    };
    EXPECT_EQ(terminators(withNulls), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(terminators(withOne), (std::vector<int32_t>{(int32_t)Id(m_vertex), -1}));
    EXPECT_NE(Object(withNulls)->m_shader, Object(without)->m_shader);
    EXPECT_NE(Object(withNulls)->m_shader, Object(withOne)->m_shader);

    // A shader holds its programs: they outlive their handles.
    const uint32_t vertexId = Id(m_vertex);
    HandleClose(m_vertex);
    m_vertex = nullptr;
    EXPECT_TRUE(DdiIdIsValid(DDI_VERTEX_PROGRAM, vertexId));
    // withOne was the last owner of the vertex program, so closing it ends the program and its id.
    HandleClose(withOne);
    EXPECT_FALSE(DdiIdIsValid(DDI_VERTEX_PROGRAM, vertexId));
    HandleClose(withNulls);
    HandleClose(without);
    // TearDown closes m_vertex, so the fixture gets a live program back.
    m_vertex = GrMaterialProgramCreate(GR_PROGRAM_VERTEX, sizeof(VERTEX_CODE), VERTEX_CODE, 0, nullptr);
}

TEST_F(GrMaterialProgramFixture, FrameBufferOpsDecideTranslucency) {
    struct BlendCase {
        uint32_t first, second;
        bool translucent, orderDependent;
        uint32_t sortOrder;
    };
    // In these cases the first pass decides translucency: 0 and 2 are opaque whatever follows.
    // Once translucent, either pass can bring in order dependence: 7 does as the first, 16 as the
    // second, while 3 and 13 do not. Translucent materials sort at 11, the others at 2.
    const BlendCase cases[] = {
        {0, 3, false, false, 2},  {2, 7, false, false, 2},   {7, 3, true, true, 11},
        {3, 13, true, false, 11}, {13, 13, true, false, 11}, {3, 16, true, true, 11},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second);
        HGrMaterial material = Passes({1, 1}, {c.first, c.second});
        EXPECT_EQ((ShaderFlags(material) & GR_SHADER_TRANSLUCENT) != 0, c.translucent);
        EXPECT_EQ((ShaderFlags(material) & GR_SHADER_ORDER_DEPENDENT) != 0, c.orderDependent);
        uint32_t shaderId, flags, texturesId, materialFlags, sortOrder;
        GrMaterialGetDrawInfo(Object(material), &shaderId, &flags, &texturesId, &materialFlags, &sortOrder);
        EXPECT_EQ(sortOrder, c.sortOrder);
        HandleClose(material);
    }
}

// Two equal requests give one material object. Changing just the frame-buffer op from 7 to 11 is
// enough to need another shader.
TEST_F(GrMaterialProgramFixture, EqualMaterialsShareTheirShader) {
    HGrMaterial a = Passes({2}, {7});
    HGrMaterial b = Passes({2}, {7});
    HGrMaterial otherBlend = Passes({2}, {11});
    EXPECT_EQ(Object(a), Object(b));
    EXPECT_NE(Object(a)->m_shader, Object(otherBlend)->m_shader);
    HandleClose(a);
    HandleClose(b);
    HandleClose(otherBlend);
}

TEST_F(GrMaterialProgramFixture, BadArgumentsAssert) {
    // GR_TEXOPS is the first value past the valid ops. one serves as texture count and as a valid
    // op, so that each call below has a single bad argument.
    const uint32_t one = 1, badBlend = GR_TEXOPS;
    EXPECT_DEATH(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 0, PIXEL_CODE, 0, nullptr), "size");
    EXPECT_DEATH(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, nullptr, 0, nullptr), "data");
    EXPECT_DEATH(GrMaterialProgramCreate(GR_PROGRAM_PIXEL, 4, PIXEL_CODE, 1, nullptr), "constants");
    EXPECT_DEATH(GrMaterialCreateProgrammable(1, &m_pixel, nullptr, &one, m_tex, nullptr, nullptr, nullptr,
                                              &badBlend, 0, 0),
                 "stage->colorOp < GR_TEXOPS");
    EXPECT_DEATH(
        GrMaterialCreateProgrammable(1, nullptr, nullptr, &one, m_tex, nullptr, nullptr, nullptr, &one, 0, 0),
        "pixelProgram");
    const HGrTexture missing[1] = {nullptr};
    // The expected text is a regular expression, so the brackets of the asserted condition are
    // escaped.
    EXPECT_DEATH(GrMaterialCreateProgrammable(1, &m_pixel, nullptr, &one, missing, nullptr, nullptr, nullptr,
                                              &one, 0, 0),
                 "m_texture\\[layer\\]");
    uint32_t bytes, count;
    const void* code;
    const char* const* names;
    // An id that names no vertex program.
    EXPECT_DEATH(DdiVertexProgramGetInfo(Id(m_vertex) + 1000, &bytes, &code, &count, &names), "ptr");
}
