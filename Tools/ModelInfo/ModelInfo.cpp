// ModelInfo.cpp: the text of a model file.
#include "Tools/ModelInfo/ModelInfo.h"

#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlInstance.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Formats one line into a fixed buffer and appends it with its newline. vsnprintf stops at 255
// characters plus the terminator, so a longer line, such as a long list of texture names, is cut
// rather than overrunning.
void Line(std::string* text, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    *text += line;
    *text += '\n';
}

// Works on UTF-16 units, so a character stored as a surrogate pair comes out as two question
// marks.
std::string Narrow(const std::u16string& name) {
    std::string out;
    for (char16_t ch : name) out += ch < 0x80 ? (char)ch : '?';
    return out;
}

void Sequences(const MdlSkeleton& skeleton, std::string* text) {
    Line(text, "sequences: %u", skeleton.m_seqCount);
    for (unsigned i = 0; i < skeleton.m_seqCount; ++i) {
        // Sequence records are 23 bytes, back to back. Their 32-bit fields at offsets 1 and 9 are
        // therefore unaligned, which is why they are copied out with memcpy instead of being read
        // through a pointer.
        const uint8_t* sequence = skeleton.m_sequences.data + 23 * i;
        uint32_t id, end;
        memcpy(&id, sequence + 1, 4);
        memcpy(&end, sequence + 9, 4);
        Line(text, "  %u: id %u, ticks %d to %d", i, id, MdlSequenceStart(sequence), (int32_t)end);
    }
}

void ActionPoints(const MdlSkeleton& skeleton, std::string* text) {
    Line(text, "action points: %u", skeleton.m_actionPointCount);
    for (unsigned i = 0; i < skeleton.m_actionPointCount; ++i)
        Line(text, "  %u: id %#010x", i, MdlActionPointId(skeleton, i));
}

void Geosets(const MdlGeometry& geometry, std::string* text) {
    // size() is wider than unsigned on 64-bit builds, and a variadic call converts nothing, so the
    // cast is what makes the argument match %u.
    Line(text, "geosets: %u", (unsigned)geometry.m_geosets.size());
    for (unsigned i = 0; i < geometry.m_geosets.size(); ++i) {
        const MdlGeoset& geoset = geometry.m_geosets[i];
        Line(text, "  %u: %u vertices, indices %u/%u/%u, material %u, groups %u, format %#x", i,
             geoset.vertexCount, geoset.indexCount[0], geoset.indexCount[1], geoset.indexCount[2],
             geoset.material, geoset.groupCount, geoset.mdlFvf);
    }
}

void Materials(const MdlGeometry& geometry, std::string* text) {
    Line(text, "materials: %u layered, %u binary", (unsigned)geometry.m_layeredMtls.size(),
         (unsigned)geometry.m_binaryMtls.size());
    for (unsigned i = 0; i < geometry.m_layeredMtls.size(); ++i) {
        const MdlLayeredMtl& mtl = geometry.m_layeredMtls[i];
        std::string textures;
        for (unsigned s = 0; s < mtl.stageCount; ++s) {
            // Just the low seven bits select the name: 0x81 looks up name 1. An index past the
            // name list prints as "?".
            const unsigned texture = geometry.m_layeredStages[mtl.firstStage + s].texIndex & 0x7F;
            textures += s ? ", " : "";
            textures +=
                texture < geometry.m_textureNames.size() ? Narrow(geometry.m_textureNames[texture]) : "?";
        }
        Line(text, "  %u: layered, %u stages (%s)", i, mtl.stageCount, textures.c_str());
    }
    // Numbering carries on from the layered materials: after 2 layered ones, the first binary one
    // is printed as 2.
    for (unsigned i = 0; i < geometry.m_binaryMtls.size(); ++i)
        Line(text, "  %u: binary, %u constants", (unsigned)geometry.m_layeredMtls.size() + i,
             geometry.m_binaryMtls[i].constCount);
}

} // namespace

bool ModelInfoPrint(const wchar* name, std::string* text) {
    text->clear();
    MdlGeometryFile* geometry = nullptr;
    MdlSkeletonFile* skeleton = nullptr;
    MdlLoad(name, &geometry, &skeleton, nullptr);
    MdlFileAcquire(geometry);
    MdlFileAcquire(skeleton);
    // The sequence count is the validity test, so a skeleton without sequences is reported as
    // missing or invalid too.
    const bool valid = skeleton->m_skeleton.m_seqCount != 0;
    if (valid) {
        Sequences(skeleton->m_skeleton, text);
        ActionPoints(skeleton->m_skeleton, text);
        Geosets(geometry->m_geometry, text);
        Materials(geometry->m_geometry, text);
    } else {
        *text = "the model file is missing or invalid\n";
    }
    // Reached on both branches, so the two references acquired above are given back for a bad
    // model as well.
    MdlFileRelease(geometry, 1);
    MdlFileRelease(skeleton, 1);
    return valid;
}
