// GlBufferTest.cpp: the GL ES 3 back end's attribute arrays and buffers on Mesa's software rasteriser:
// locations of each format, a static geoset uploaded once, CPU skinning, and a compacted buffer rebuilt with
// the contents the core's conversion gives.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiGeometryFake.h"

#include <cstring>

using namespace IGles3;

namespace {

// Runs the back end's buffer code against a live context and judges it by what reaches GL. SetUp
// makes a surface, serves geometry from g_geometry and swaps three g_glApi entries for wrappers
// that record or count and then forward to the saved original. The tests build with Geoset, bind
// for a draw where that matters, then compare the counts, the recorded attribute pointers or the
// bytes Contents maps back. The wrappers share file-wide state, so SetUp resets it for each test.
constexpr uint32_t P = GR_FVF_POSITION, G = GR_FVF_GROUP, N = GR_FVF_NORMAL, F = GR_FVF_TANGENT_FRAME;

// The arguments of one glVertexAttribPointer call. The defaulted comparison lets whole vectors be
// compared, so the order and number of calls count as well as their values.
struct Pointer {
    GLuint location;
    GLint components;
    GLenum type;
    GLboolean normalised;
    GLsizei stride;
    uintptr_t offset;
    bool operator==(const Pointer&) const = default;
};
std::vector<Pointer> s_pointers;
unsigned s_uploads, s_arrayBinds;
decltype(GlApi::glVertexAttribPointer) s_pointer;
decltype(GlApi::glBufferSubData) s_upload;
decltype(GlApi::glBindVertexArray) s_bindArray;

void RecordPointer(GLuint location, GLint components, GLenum type, GLboolean normalised, GLsizei stride,
                   const void* offset) {
    s_pointers.push_back({location, components, type, normalised, stride, (uintptr_t)offset});
    s_pointer(location, components, type, normalised, stride, offset);
}
void CountUpload(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    ++s_uploads;
    s_upload(target, offset, size, data);
}
void CountArrayBind(GLuint array) {
    ++s_arrayBinds;
    s_bindArray(array);
}

class GlBuffer : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        ASSERT_NE(m_context->devSurface, EGL_NO_SURFACE);
        FakeGeometryServices(&IGles3::g_services);
        s_pointers.clear();
        // Zeroed after Update has made the surface and before the wrappers go in, so calls from
        // device setup are not counted.
        s_uploads = s_arrayBinds = 0;
        s_pointer = g_glApi.glVertexAttribPointer;
        g_glApi.glVertexAttribPointer = RecordPointer;
        s_upload = g_glApi.glBufferSubData;
        g_glApi.glBufferSubData = CountUpload;
        s_bindArray = g_glApi.glBindVertexArray;
        g_glApi.glBindVertexArray = CountArrayBind;
    }
    DdiDrawBuffers Geoset(uint32_t id, uint32_t stateFlags = 0) {
        DdiDrawBuffers out;
        IGlBufferBuildGeoset(m_context, stateFlags, FakeItem(DDI_CMD_BATCH_DRAW_STATIC, id), &out);
        return out;
    }
    // What the GL buffer of alloc holds at its bytes, mapped for reading.
    std::vector<uint8_t> Contents(const GlBufferAlloc* alloc) {
        // The element buffer binding belongs to the bound vertex array object, so reading an index
        // allocation changes that array's index buffer. Do such reads after the last IGlBufferBind
        // of a test.
        const GLenum target = alloc->buffer->vertex ? GL_ARRAY_BUFFER : GL_ELEMENT_ARRAY_BUFFER;
        g_glApi.glBindBuffer(target, alloc->buffer->name);
        const uint8_t* data =
            (const uint8_t*)g_glApi.glMapBufferRange(target, alloc->offset, alloc->used, GL_MAP_READ_BIT);
        EXPECT_TRUE(data);
        // Copied before the unmap, which ends the life of the mapped pointer.
        std::vector<uint8_t> bytes(data, data + alloc->used);
        g_glApi.glUnmapBuffer(target);
        return bytes;
    }
};

TEST_F(GlBuffer, AttributeLocationsOfEachFormat) {
    constexpr GLenum FL = GL_FLOAT, UB = GL_UNSIGNED_BYTE;
    struct Case {
        uint32_t fvf;
        std::vector<Pointer> pointers;
    };
    // Locations are handed out in sequence, not fixed by attribute: normals take 2 after groups
    // but 1 without them. Offsets start at the base of 100; in the first row 12 bytes of position,
    // three 4-byte frame vectors and two 8-byte coordinates give the stride of 40. The last row
    // has no position, so location 0 reads the normal's bytes too.
    const Case cases[] = {
        {P | F | GR_FVF_TEXCOORDS(2),
         {{0, 3, FL, 0, 40, 100},
          {1, 4, UB, 1, 40, 112},
          {2, 4, UB, 1, 40, 116},
          {3, 4, UB, 1, 40, 120},
          {4, 2, FL, 0, 40, 124},
          {5, 2, FL, 0, 40, 132}}},
        {P | G | N | GR_FVF_TEXCOORDS(1),
         {{0, 3, FL, 0, 36, 100}, {1, 4, UB, 1, 36, 112}, {2, 3, FL, 0, 36, 116}, {3, 2, FL, 0, 36, 128}}},
        {N | GR_FVF_DIFFUSE, {{0, 3, FL, 0, 16, 100}, {1, 3, FL, 0, 16, 100}, {2, 4, UB, 1, 16, 112}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fvf);
        s_pointers.clear();
        IGlFvfBind(m_context, c.fvf, 100);
        EXPECT_EQ(s_pointers, c.pointers);
    }
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlBuffer, AStaticGeosetIsUploadedOnceAndBoundOnlyWhenItChanges) {
    g_geometry.geosets[3] = MakeGeoset(P | N, 4, {}, {0, 1, 2, 2, 1, 3});
    g_geometry.geosets[4] = MakeGeoset(P, 3, {}, {0, 1, 2});
    for (unsigned frame = 0; frame < 100; ++frame) {
        for (uint32_t id : {3u, 4u}) {
            const DdiDrawBuffers out = Geoset(id);
            ASSERT_TRUE(out.vertex && out.index);
            IGlBufferBind(m_context, FakeItem(DDI_CMD_BATCH_DRAW_STATIC, id), out.vertex, out.index);
        }
        ASSERT_EQ(Present(0), DDI_STATUS_OK);
    }
    // One vertex and one index upload for each of the two geosets, however many frames follow.
    EXPECT_EQ(s_uploads, 4u);
    // 100 frames of 4 + 3 vertices: the counter grows with every build, uploaded or not.
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 700u);
    EXPECT_EQ(g_geometry.marked, (std::vector<uint32_t>{3, 4}));
    // Each build switches to its geoset's array object and the bind for the draw finds it bound; the
    // buffers in them were bound once.
    EXPECT_EQ(s_arrayBinds, 2u * 100);
    EXPECT_EQ(s_pointers.size(), 3u); // 0 and 1 for geoset 3, 0 for geoset 4
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlBuffer, GroupsAboveTheLimitAreSkinnedOnTheCpuEveryDraw) {
    g_geometry.geosets[6] = MakeGeoset(P | G, 3, {70, 1, 0}, {0, 1, 2});
    for (unsigned draw = 0; draw < 3; ++draw) {
        const DdiDrawBuffers out = Geoset(6);
        ASSERT_TRUE(out.vertex);
        EXPECT_EQ(out.dynamicVertices, 1u);
        // The skinned copy carries positions only; the group bytes are used up on the CPU.
        EXPECT_EQ(out.format, (uint32_t)P);
        const std::vector<uint8_t> bytes = Contents(out.vertex);
        float x;
        memcpy(&x, bytes.data(), 4);
        EXPECT_EQ(x, 70.0f);
    }
    // The geoset's own entry stays without vertices, since each build writes a fresh skinned copy
    // elsewhere. The counter below is 3 draws of 3 vertices.
    EXPECT_FALSE(m_context->bufferAllocator->FindGeoset(6)->vertex);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM], 9u);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_VERTICES_HARDWARE_TRANSFORM], 0u);
}

TEST_F(GlBuffer, ACompactedGeosetIsRebuiltWithTheConvertedVertices) {
    g_geometry.geosets[1] = MakeGeoset(P | GR_FVF_TEXCOORDS(1), 5, {}, {0, 1, 2, 2, 3, 4}, {1, 2, 3, 4, 5});
    constexpr uint32_t NORMALS = DDI_SHADER_NORMAL;
    const DdiDrawBuffers first = Geoset(1, NORMALS);
    ASSERT_TRUE(first.vertex);
    IGlBufferBind(m_context, FakeItem(DDI_CMD_BATCH_DRAW_STATIC, 1), first.vertex, first.index);
    // Fill the shared vertex buffer past three quarters, then give the filling back.
    GlBufferAlloc* fill = IGlBufferAllocate(m_context, true, 4, 40000, false);
    GlBufferAlloc* more = IGlBufferAllocate(m_context, true, 4, 10000, false);
    // The filling has to share the geoset's buffer, or releasing it would not leave that buffer
    // sparse enough to compact.
    ASSERT_EQ(fill->buffer, first.vertex->buffer);
    IGlBufferRelease(m_context, fill);
    IGlBufferRelease(m_context, more);
    ASSERT_EQ(Present(0), DDI_STATUS_OK);
    // The allocation record outlives its buffer: a null buffer here tells that the contents are
    // gone and the next build must upload again.
    EXPECT_FALSE(first.vertex->buffer); // orphaned

    const DdiDrawBuffers again = Geoset(1, NORMALS);
    ASSERT_TRUE(again.vertex && again.vertex->buffer);
    IGlBufferBind(m_context, FakeItem(DDI_CMD_BATCH_DRAW_STATIC, 1), again.vertex, again.index);
    const uint32_t dest = P | N | GR_FVF_TEXCOORDS(1);
    // The normals flag makes the build widen the vertices from 20 to 32 bytes, so the expected 160
    // bytes come from the core's converter and not from the source vertices.
    std::vector<uint8_t> expected(5 * GrFvfGetVertexSize(dest));
    DdiServiceTableCore.fvfConvert(expected.data(), dest, g_geometry.geosets[1].vertices.data(),
                                   g_geometry.geosets[1].fvf, 5, nullptr);
    EXPECT_EQ(Contents(again.vertex), expected);
    const std::vector<uint8_t> indexBytes = Contents(again.index);
    EXPECT_EQ(memcmp(indexBytes.data(), g_geometry.geosets[1].indices.data(), 12), 0);
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlBuffer, DestroyingTheContextFreesBuffersAndArrays) {
    g_geometry.geosets[1] = MakeGeoset(P, 3, {}, {0, 1, 2});
    g_geometry.dynasets[2] = MakeGeoset(P, 3, {}, {});
    ASSERT_TRUE(Geoset(1).vertex);
    DdiDrawBuffers out;
    IGlBufferBuildDynaset(m_context, FakeItem(DDI_CMD_BATCH_DRAW_DYNAMIC, 2), &out);
    ASSERT_TRUE(out.vertex);
    EXPECT_FALSE(out.index);
    EXPECT_EQ(Contents(out.vertex), g_geometry.dynasets[2].vertices);
    IGlBufferDestroyAll(m_context);
    EXPECT_FALSE(m_context->bufferAllocator);
    // GL may hand out a deleted array name again, so a remembered name could make a later bind
    // look redundant.
    EXPECT_EQ(m_context->bufferActiveArray, 0u);
    EXPECT_EQ(m_context->geosetArrays.Count(), 0u);
    EXPECT_TRUE(Geoset(1).vertex); // built again on demand
}

} // namespace
