// GlFvf.cpp: the core's vertex layout described to GL ES 3 as attribute arrays at fixed locations.
#include "Engine/Gr/Gles3/Gles3Local.h"

#include "Engine/Gr/GrFvf.h"

using namespace IGles3;

namespace {

// The elements after the position in layout order: flag, attribute count, components, type, bytes each.
struct AttribRow {
    uint32_t flag;
    unsigned attributes;
    GLint components;
    GLenum type;
    unsigned bytes;
};
// Row order is both the byte order inside a vertex and the order in which locations are handed
// out. Binding, lookup and counting walk this one table, so a change here moves all three
// together.
constexpr AttribRow s_rows[] = {
    {GR_FVF_GROUP, 1, 4, GL_UNSIGNED_BYTE, 4},   {GR_FVF_NORMAL, 1, 3, GL_FLOAT, 12},
    {GR_FVF_TANGENT, 1, 3, GL_FLOAT, 12},        {GR_FVF_BITANGENT, 1, 3, GL_FLOAT, 12},
    {GR_FVF_DIFFUSE, 1, 4, GL_UNSIGNED_BYTE, 4}, {GR_FVF_TANGENT_FRAME, 3, 4, GL_UNSIGNED_BYTE, 4},
};
static_assert(sizeof(s_rows) / sizeof(s_rows[0]) == 6);

void Attrib(GLuint location, GLint components, GLenum type, GLsizei stride, uintptr_t offset) {
    g_glApi.glEnableVertexAttribArray(location);
    // Byte attributes are normalized, so 255 reaches the vertex program as 1.0. The offset counts
    // bytes into the buffer bound to GL_ARRAY_BUFFER at this call.
    g_glApi.glVertexAttribPointer(location, components, type, type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE,
                                  stride, (const void*)offset);
}

} // namespace

void IGles3::IGlFvfBind(CContext*, uint32_t fvf, uint32_t baseOffset) {
    ASSERT(!(fvf & GR_FVF_TANGENT_FRAME) || !(fvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT)));
    const GLsizei stride = (GLsizei)GrFvfGetVertexSize(fvf);
    uintptr_t offset = baseOffset;
    // The position is always at location 0, also for a format without one.
    Attrib(0, 3, GL_FLOAT, stride, offset);
    // Without a position, location 0 reads the same bytes as the next element, which then starts
    // at baseOffset itself.
    if (fvf & GR_FVF_POSITION) offset += 12;
    GLuint location = 1;
    // Locations stay dense because absent elements take none. Position, normal, diffuse and one
    // texture coordinate with baseOffset 0 give locations 0, 1, 2, 3 at offsets 0, 12, 24, 28.
    for (const AttribRow& row : s_rows) {
        if (!(fvf & row.flag)) continue;
        for (unsigned i = 0; i < row.attributes; ++i, offset += row.bytes)
            Attrib(location++, row.components, row.type, stride, offset);
    }
    for (unsigned set = 0; set < GR_FVF_TEXCOORD_COUNT(fvf); ++set, offset += 8)
        Attrib(location++, 2, GL_FLOAT, stride, offset);
}

// Repeats the location walk of IGlFvfBind without touching GL; an absent element or an index past
// its attributes gives -1.
int IGles3::IGlFvfLocation(uint32_t fvf, uint32_t element, unsigned index) {
    if (element == GR_FVF_POSITION) return 0;
    int location = 1;
    for (const AttribRow& row : s_rows) {
        if (!(fvf & row.flag)) continue;
        if (row.flag == element) return index < row.attributes ? location + (int)index : -1;
        location += (int)row.attributes;
    }
    if (element == GR_FVF_TEXCOORD_MASK) return index < GR_FVF_TEXCOORD_COUNT(fvf) ? location + (int)index : -1;
    return -1;
}

unsigned IGles3::IGlFvfLocationCount(uint32_t fvf) {
    // The 1 is location 0, which is bound for every format.
    unsigned count = 1 + GR_FVF_TEXCOORD_COUNT(fvf);
    for (const AttribRow& row : s_rows)
        if (fvf & row.flag) count += row.attributes;
    return count;
}
