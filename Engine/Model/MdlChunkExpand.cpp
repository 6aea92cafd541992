// MdlChunkExpand.cpp: model files as delivered, expanded once into the form the loader reads. Every section
// is bounded by its chunk; counts that the expanded header holds in 8 or 16 bits are checked against them,
// and values the loader would index with (vertex indices, group sums) are checked here, so a bad file fails
// its chunk with a message instead of reaching the client.
#include "Engine/Model/MdlChunkExpand.h"

#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlCloth.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Appends to the end of out. The source must not lie inside out itself, since the insert may move
// its storage.
void PutBytes(std::vector<uint8_t>* out, const uint8_t* at, uint64_t bytes) {
    out->insert(out->end(), at, at + bytes);
}
// Overwrites bytes that out already holds and does not grow it, so offset + sizeof(T) must stay
// within the current size. memcpy lets the offset be unaligned.
template <class T> void WriteAt(std::vector<uint8_t>* out, size_t offset, const T& value) {
    memcpy(out->data() + offset, &value, sizeof(T));
}
template <class T> void Put(std::vector<uint8_t>* out, const T& value) {
    const size_t offset = out->size();
    out->resize(offset + sizeof(T));
    WriteAt(out, offset, value);
}

// A bounded reader whose first fault sticks: every later read answers null, so a step can read on and
// test once.
struct Reader {
    MdlCursor cursor;
    // Holds a string literal, not a copy, so it stays valid after the Reader is gone and can be
    // handed up as the failure reason.
    const char* fault = nullptr;

    // After a fault the cursor is no longer moved, and the first message is the one kept. A null
    // answer may therefore stem from an earlier read than this one.
    const uint8_t* Take(uint64_t bytes, const char* what) {
        const uint8_t* at = fault ? nullptr : cursor.Take(bytes);
        if (!at && !fault) fault = what;
        return at;
    }
    // Answers 0 on a fault, so a count read past the end makes the loops over it run zero times.
    // The Check or Take that follows still reports the fault.
    uint32_t U32(const char* what) {
        const uint8_t* at = Take(4, what);
        return at ? MdlU32(at) : 0;
    }
    // Answers whether the reader is fault-free, not merely whether ok held. A cut count read as 0
    // passes a test such as n <= 4, yet Check answers false because the cut is already recorded.
    bool Check(bool ok, const char* why) {
        if (!ok && !fault) fault = why;
        return !fault;
    }
};

// Fields are not in file order: material sits at byte 4 of the packed head, right after flags, but
// comes last here. The aggregate initialiser in ExpandGeoset depends on this order.
struct PackedGeoset {
    uint32_t flags, indexCount, vertexCount, texSets, groupCount, transformIds, seamCount;
    uint16_t material;
};

// Texture coordinates from runs of integer parts and per-pair fractions; u and v runs advance separately.
struct Runs {
    const uint8_t* lengths;
    const uint8_t* parts;
    unsigned count;
    // Position within the runs: the current run, and how many values have been drawn from it so
    // far.
    unsigned run = 0, taken = 0;

    // Answers the next coordinate, or false once the runs are used up. With lengths {2, 0, 3} and
    // parts {0, 5, -1}, the first two values get integer part 0; the third passes over the empty
    // run and gets -1, so a fraction of 32768 gives about -0.5.
    bool Next(uint16_t fraction, float* out) {
        // A loop rather than a single test, so that runs of length 0 are stepped over too.
        while (run < count && taken >= MdlU16(lengths + 2 * run)) {
            ++run;
            taken = 0;
        }
        if (run >= count) return false;
        ++taken;
        const int16_t part = (int16_t)MdlU16(parts + 2 * run);
        *out = (float)((double)part + (double)fraction * (double)(1.0f / 65535.0f));
        return true;
    }
};

// Null input gives an empty vector. This is how tangents or bitangents that a geoset does not have
// pass through ExpandGeoset without a special case.
std::vector<MathVec3> UnpackVectors(const uint8_t* at, unsigned count) {
    std::vector<MathVec3> out(at ? count : 0);
    for (unsigned i = 0; i < out.size(); ++i) {
        float v[3];
        MdlUnpackVector(MdlU16(at + 4 * i), MdlU16(at + 4 * i + 2), v);
        out[i] = {v[0], v[1], v[2]};
    }
    return out;
}

// The two reduced index lists of a geoset (levels 1 and 2); a level not used keeps the level above.
bool ReduceLevels(const std::vector<uint8_t>& vertices, uint32_t grFvf, unsigned vertexCount,
                  const std::vector<uint16_t>& indices, const std::vector<uint16_t>& locked,
                  const float ratio[2], std::vector<uint16_t> levels[2], bool used[2]) {
    // With both ratios 0 nothing is to be reduced, so the adjacency is not built and the mesh is
    // not put to the reducer's tests at all.
    if (ratio[0] == 0 && ratio[1] == 0) return true;
    MeshReduceAdj adj;
    // The stride is recovered from the buffer size, so vertexCount must not be 0; ExpandGeoset has
    // checked that before the call.
    const unsigned stride = (unsigned)(vertices.size() / vertexCount);
    if (MeshReduceAdjBuild(stride, vertexCount, vertices.data(), (unsigned)indices.size(), indices.data(),
                           MDL_REDUCE_WELD, &adj) == MESH_ADJ_REFUSED)
        return false;
    MeshReduceInput in;
    in.fvf = grFvf;
    in.vertexCount = vertexCount;
    in.vertices = vertices.data();
    in.indexCount = (unsigned)indices.size();
    in.indices = indices.data();
    in.lockedCount = (unsigned)locked.size();
    in.locked = locked.data();
    in.adj = &adj;
    // Both levels are reduced from the full index list, not the second from the first, so either
    // can be switched off without affecting the other.
    for (unsigned level = 0; level < 2; ++level) {
        if (ratio[level] == 0) continue;
        std::vector<uint16_t> reduced;
        if (!MeshReduceByCost(in, ratio[level], &reduced)) return false;
        // Too little gained is not worth storing; a list past 16-bit counts keeps the level above.
        if (reduced.size() < 0.9 * indices.size() && reduced.size() < MDL_MAX_REDUCED_INDICES) {
            // For 3000 indices the limit is 2700: a result of 2600 is stored, one of 2800 is
            // dropped and used stays false, which is no failure.
            levels[level] = std::move(reduced);
            used[level] = true;
        }
    }
    return true;
}

// Works in three stages: take every section of the geoset, check the values and build the vertices
// and levels, then append. Nothing goes to out before the last check has passed, so a refused
// geoset adds no bytes of its own.
bool ExpandGeoset(Reader* r, bool forceGroups, const float headerRatio[2], std::vector<uint8_t>* out) {
    const uint8_t* h = r->Take(MDL_PACKED_GEOSET_HEAD_BYTES, "geoset head cut");
    if (!h) return false;
    PackedGeoset g{MdlU32(h),      MdlU32(h + 8),  MdlU32(h + 12), MdlU32(h + 16),
                   MdlU32(h + 20), MdlU32(h + 24), MdlU32(h + 28), MdlU16(h + 4)};
    // These limits come before any section is taken. The vertex limit of 65536 matches what a
    // 16-bit index can reach (0-65535), and the nonzero count is what ReduceLevels divides by.
    if (!r->Check(g.indexCount && g.indexCount % 3 == 0,
                  "geoset index count not a nonzero multiple of three") ||
        !r->Check(g.vertexCount && g.vertexCount <= 65536, "geoset vertex count outside 1-65536") ||
        !r->Check(g.texSets <= 8, "geoset of more than 8 texture sets") ||
        !r->Check(g.groupCount <= 0xFFFF, "geoset group count too large"))
        return false;
    // The ull factors make the size products 64-bit. A 32-bit product could wrap to a small number
    // and pass the bounds test with far fewer bytes than the count calls for.
    const uint8_t* indexBytes = r->Take(2ull * g.indexCount, "geoset indices cut");
    const uint8_t* positionBytes = r->Take(12ull * g.vertexCount, "geoset positions cut");
    const uint8_t* normalBytes = r->Take(4ull * g.vertexCount, "normals cut");
    // Null here means either that the flag is off or that the section is cut. The second case is
    // caught at runHead, because the fault sticks.
    const uint8_t* tangentBytes = (g.flags & 0x8) ? r->Take(4ull * g.vertexCount, "tangents cut") : nullptr;
    const uint8_t* bitangentBytes =
        (g.flags & 0x10) ? r->Take(4ull * g.vertexCount, "bitangents cut") : nullptr;
    // Tested at once, unlike its neighbours, because the two run counts are read through this
    // pointer on the next line.
    const uint8_t* runHead = r->Take(4, "texture-coordinate runs cut");
    if (!runHead) return false;
    const unsigned uRuns = MdlU16(runHead), vRuns = MdlU16(runHead + 2);
    // The file holds u lengths, v lengths, u parts, v parts in that order. The parts pointers
    // therefore start null and are filled in only after both length tables have been taken.
    Runs u{r->Take(2ull * uRuns, "runs cut"), nullptr, uRuns};
    Runs v{r->Take(2ull * vRuns, "runs cut"), nullptr, vRuns};
    u.parts = r->Take(2ull * uRuns, "runs cut");
    v.parts = r->Take(2ull * vRuns, "runs cut");
    const uint8_t* fractions = r->Take(4ull * g.vertexCount * g.texSets, "texture coordinates cut");
    const uint8_t* groupVerts = r->Take(2ull * g.groupCount, "group vertex counts cut");
    const uint8_t* groupTransforms = r->Take(g.groupCount, "group transform counts cut");
    const uint8_t* transformIds = r->Take(g.transformIds, "transform ids cut");
    const uint8_t* seams = r->Take((uint64_t)MDL_SEAM_BYTES * g.seamCount, "seams cut");
    // One test covers all reads since runHead: if any of them failed, the sticky fault makes this
    // last one null too. From here on the counts are known to be backed by bytes in the chunk,
    // which also bounds the allocations below.
    if (!seams) return false;

    std::vector<uint16_t> indices(g.indexCount);
    memcpy(indices.data(), indexBytes, 2ull * g.indexCount);
    // The loader and the reducer index with these values. With 65536 vertices every 16-bit value
    // passes.
    for (uint16_t i : indices)
        if (!r->Check(i < g.vertexCount, "geoset index past its vertices")) return false;
    std::vector<MathVec3> positions(g.vertexCount);
    memcpy(positions.data(), positionBytes, 12ull * g.vertexCount);
    const std::vector<MathVec3> normals = UnpackVectors(normalBytes, g.vertexCount);
    const std::vector<MathVec3> tangents = UnpackVectors(tangentBytes, g.vertexCount);
    const std::vector<MathVec3> bitangents = UnpackVectors(bitangentBytes, g.vertexCount);
    std::vector<std::vector<float>> sets(g.texSets, std::vector<float>(2ull * g.vertexCount));
    // pair runs on across the sets, since the fractions are stored set after set, and the u and v
    // runs likewise continue from one set into the next. With 100 vertices, vertex 0 of the second
    // set is pair 100, at byte 400.
    for (unsigned s = 0, pair = 0; s < g.texSets; ++s)
        for (unsigned i = 0; i < g.vertexCount; ++i, ++pair)
            if (!r->Check(u.Next(MdlU16(fractions + 4ull * pair), &sets[s][2 * i]) &&
                              v.Next(MdlU16(fractions + 4ull * pair + 2), &sets[s][2 * i + 1]),
                          "texture-coordinate runs end before the vertices"))
                return false;
    // Group transform counts are single bytes whose total must match the id list: counts 2, 1 and
    // 3 need exactly 6 transform ids. Otherwise a walk through the ids by group would run past the
    // list or leave some over.
    uint64_t transformSum = 0;
    std::vector<unsigned> vertsPerGroup(g.groupCount);
    for (unsigned i = 0; i < g.groupCount; ++i) {
        transformSum += groupTransforms[i];
        vertsPerGroup[i] = MdlU16(groupVerts + 2 * i);
    }
    if (!r->Check(transformSum == g.transformIds, "group transform counts do not add up")) return false;
    // The first word of a seam record is a vertex number. Those vertices are passed to the reducer
    // as locked; the rest of the record is not looked at and is copied along with it at the end.
    std::vector<uint16_t> locked(g.seamCount);
    for (unsigned i = 0; i < g.seamCount; ++i) {
        const uint32_t vertex = MdlU32(seams + MDL_SEAM_BYTES * i);
        if (!r->Check(vertex < g.vertexCount, "seam vertex past the vertices")) return false;
        // The cast loses nothing: vertex is below vertexCount, which is at most 65536.
        locked[i] = (uint16_t)vertex;
    }

    unsigned stride = 0;
    // Also yields the stride that sizes the vertex buffer, so the format has to be settled before
    // the vertices are allocated and written.
    const uint32_t fvf = MdlFvfBuild(1, (g.flags & 0x8) != 0, (g.flags & 0x10) != 0, forceGroups, g.texSets,
                                     g.groupCount, &stride);
    const uint32_t grFvf = MdlFvfToGr(fvf);
    // These pointers, like those in sources, borrow from the local vectors. The vectors must not
    // be resized or destroyed before MdlFvfWriteVertices has run.
    std::vector<const float*> texCoords;
    for (const std::vector<float>& set : sets) texCoords.push_back(set.data());
    MdlVertexSources sources;
    sources.positions = positions.data();
    sources.normals = normals.data();
    sources.tangents = tangents.data();
    sources.bitangents = bitangents.data();
    sources.texCoords = texCoords.data();
    sources.groupCount = g.groupCount;
    sources.vertsPerGroup = vertsPerGroup.data();
    std::vector<uint8_t> vertices((size_t)stride * g.vertexCount);
    MdlFvfWriteVertices(vertices.data(), grFvf, stride, g.vertexCount, sources);

    // The ratios are shared by all geosets of the chunk; flags 0x2 and 0x4 let a single geoset opt
    // out of the first or second level by turning its ratio to 0.
    const float ratio[2] = {(g.flags & 0x2) ? 0.0f : headerRatio[0], (g.flags & 0x4) ? 0.0f : headerRatio[1]};
    std::vector<uint16_t> levels[2];
    bool used[2] = {false, false};
    if (!r->Check(ReduceLevels(vertices, grFvf, g.vertexCount, indices, locked, ratio, levels, used),
                  "geoset mesh refused"))
        return false;
    // An unused level takes the count of the one above. With 3000 indices, level 1 unused and
    // level 2 reduced to 2000, the three counts become 3000, 3000, 2000.
    const uint32_t count1 = used[0] ? (uint32_t)levels[0].size() : g.indexCount;
    const uint32_t count2 = used[1] ? (uint32_t)levels[1].size() : count1;

    // The fields written from here to seamCount make up 36 bytes, two 16-bit and eight 32-bit
    // values, matching MDL_GEOSET_HEADER_BYTES. Adding or reordering one changes the layout the
    // loader reads.
    Put(out, g.material);
    Put(out, (uint16_t)((g.flags & 0x20) ? 1 : 0));
    Put(out, g.indexCount);
    Put(out, count1);
    Put(out, count2);
    Put(out, g.vertexCount);
    Put(out, fvf);
    Put(out, g.groupCount);
    Put(out, g.transformIds);
    Put(out, g.seamCount);
    PutBytes(out, indexBytes, 2ull * g.indexCount);
    // A list is stored only if its count differs from the one above, so equal counts tell the
    // reader that no separate list follows. A level 1 that was used is always shorter than the
    // full list, hence always written.
    if (count1 != g.indexCount)
        PutBytes(out, reinterpret_cast<const uint8_t*>(levels[0].data()), 2ull * count1);
    if (count2 != count1) PutBytes(out, reinterpret_cast<const uint8_t*>(levels[1].data()), 2ull * count2);
    PutBytes(out, vertices.data(), vertices.size());
    // Group counts and transform ids are widened from one byte to 32 bits: 3 groups take 3 bytes
    // in the packed geoset and 12 here. The vertex counts per group are not stored; they only went
    // into the vertex writer.
    for (unsigned i = 0; i < g.groupCount; ++i) Put(out, (uint32_t)groupTransforms[i]);
    for (unsigned i = 0; i < g.transformIds; ++i) Put(out, (uint32_t)transformIds[i]);
    PutBytes(out, seams, (uint64_t)MDL_SEAM_BYTES * g.seamCount);
    return true;
}

// Records of {a, b (both not 0), 2 x (a + 6 x b) bytes} after skipWords words; copied whole.
bool CopyMeshRecords(Reader* r, unsigned skipWords, std::vector<uint8_t>* out, size_t countAt) {
    const uint32_t n = r->U32("collision layers cut");
    if (!r->Check(n <= 0xFFFF, "too many collision layers")) return false;
    WriteAt(out, countAt, (uint16_t)n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* head = r->Take(4ull * (skipWords + 2), "collision layer cut");
        if (!head) return false;
        const uint32_t a = MdlU32(head + 4 * skipWords), b = MdlU32(head + 4 * skipWords + 4);
        if (!r->Check(a && b, "collision layer count 0")) return false;
        // For a = 8 and b = 20 the body is 2 x (8 + 120) = 256 bytes. The sum is done in 64 bits
        // so that large counts cannot wrap.
        const uint64_t body = 2 * ((uint64_t)a + 6ull * b);
        const uint8_t* data = r->Take(body, "collision layer cut");
        if (!data) return false;
        PutBytes(out, head, 4ull * (skipWords + 2));
        PutBytes(out, data, body);
    }
    return true;
}

// Expanded records are gathered in a buffer of their own because their total size has to be
// written in front of them and is known only at the end.
bool ExpandCloths(Reader* r, std::vector<uint8_t>* out) {
    const uint32_t size = r->U32("cloth cut"), count = r->U32("cloth cut");
    const uint8_t* data = r->Take(size, "cloth cut");
    if (!data || !r->Check(count != 0, "cloth count 0")) return false;
    std::vector<uint8_t> cloths;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char* why = "cloth refused";
        // Answers how many packed bytes the record took, which is where the next one starts; 0
        // means refused, with the reason in why.
        const size_t used = MdlClothExpand(data + at, size - at, &cloths, &why);
        if (!r->Check(used != 0, why)) return false;
        at += used;
    }
    // The records must fill the stated size exactly. Bytes left over would mean that count and
    // size disagree.
    if (!r->Check(at == size, "bytes past the cloth records") ||
        !r->Check(cloths.size() <= UINT32_MAX, "cloth too large"))
        return false;
    Put(out, (uint32_t)cloths.size());
    Put(out, count);
    PutBytes(out, cloths.data(), cloths.size());
    return true;
}

// Sections whose head is dropped and whose body is copied.
bool CopyBody(Reader* r, uint64_t bytes, const char* what, std::vector<uint8_t>* out) {
    const uint8_t* at = r->Take(bytes, what);
    if (at) PutBytes(out, at, bytes);
    return at != nullptr;
}

// The sections follow one another without offsets, so the order of these steps is the file format
// and differs from the order of the flag bits. Moving a step would make it read another section's
// bytes. Counts whose words are dropped from the body go into the expanded header by fixed offset.
bool ExpandSections(Reader* r, std::vector<uint8_t>* out, uint32_t* classFlags) {
    const uint8_t* h = r->Take(MDL_PACKED_GEOMETRY_HEADER_BYTES, "header cut");
    if (!h) return false;
    *classFlags = MdlU32(h + 36);
    const uint32_t flags = MdlU32(h + 8), mode = MdlU32(h + 32);
    const unsigned countA = h[24], countB = h[25], constants = MdlU16(h + 26), stagesC = h[28],
                   stagesD = h[29], recordsE = MdlU16(h + 30);
    float ratio[2];
    memcpy(ratio, h + 40, 8);
    // The ratios are raw file bits and may be NaN or infinite. A NaN would compare unequal to 0
    // and so count as a request to reduce.
    if (!r->Check(countA <= 254 && countB <= 254 && constants <= 255 && stagesC <= 127 && recordsE <= 255 &&
                      mode <= 7,
                  "material table counts out of range") ||
        !r->Check(std::isfinite(ratio[0]) && std::isfinite(ratio[1]), "reduction ratio not finite"))
        return false;
    // out must be empty on entry, because the offsets 48-83 patched below are absolute positions
    // in the header. The resize fills everything after the copied 48 bytes with zeros, so an
    // absent section reads as count 0.
    PutBytes(out, h, MDL_PACKED_GEOMETRY_HEADER_BYTES);
    out->resize(MDL_GEOMETRY_HEADER_BYTES, 0);

    if (flags & 0x2) {
        const uint32_t n = r->U32("lights cut");
        if (!r->Check(n <= 4, "more than 4 lights") || !CopyBody(r, 28ull * n, "lights cut", out))
            return false;
        (*out)[48] = (uint8_t)n;
    }
    if (flags & 0x40) {
        const uint32_t n = r->U32("animated geometry cut");
        if (!r->Check(n <= 0xFFFF, "too many animated geometry records")) return false;
        WriteAt(out, 80, (uint16_t)n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* head = r->Take(24, "animated geometry cut");
            if (!head) return false;
            PutBytes(out, head, 24);
            // The body size comes from four counts in the record head: 2, 3, 1 and 0 give 7 x 2 +
            // 8 x 4 = 46 bytes. The head is kept in the output, as it is needed to find the next
            // record.
            const uint64_t body = 7ull * MdlU32(head + 8) + 8ull * ((uint64_t)MdlU32(head + 12) +
                                                                    MdlU32(head + 16) + MdlU32(head + 20));
            if (!CopyBody(r, body, "animated geometry cut", out)) return false;
        }
    }
    // This table has no count word; its size follows from the header, which is copied unchanged.
    // With countA 2 and stagesC 3 it is 16 + 27 = 43 bytes, and 46 when mode is not 0.
    if (countA &&
        !CopyBody(r, 8ull * countA + 9ull * stagesC + (mode ? stagesC : 0), "first material table cut", out))
        return false;
    // With countB 0 nothing is read for stagesD, constants or recordsE, whatever the header says
    // about them.
    if (countB) {
        if (!CopyBody(r, 9ull * countB + (mode ? 4ull : 3ull) * stagesD + 8ull * constants,
                      "second material table cut", out))
            return false;
        for (unsigned i = 0; i < constants; ++i) {
            // The names have no stored length, so the terminator is searched for, and only within
            // the bytes left in the chunk. The + 1 copies the terminator too: "abc" takes 4 bytes.
            const void* end = memchr(r->cursor.At(), 0, r->cursor.Left());
            if (!r->Check(end != nullptr, "constant name cut") ||
                !CopyBody(r, (const uint8_t*)end - r->cursor.At() + 1, "constant name cut", out))
                return false;
        }
        if (!CopyBody(r, 8ull * recordsE, "second material table cut", out)) return false;
    }
    if ((flags & 0x20) && !ExpandCloths(r, out)) return false;
    if (flags & 0x80) {
        const uint8_t* head = r->Take(12, "lightnings cut");
        if (!head) return false;
        const uint32_t a = MdlU32(head), b = MdlU32(head + 4), c = MdlU32(head + 8);
        // Only a is limited to 16 bits, as it alone goes into the header, at offset 82. The
        // products are 64-bit, so large b and c fail as a cut section rather than wrapping.
        if (!r->Check(a && b && c && a <= 0xFFFF, "lightning counts out of range") ||
            !CopyBody(r, 48ull * a + 24ull * b + 16ull * c, "lightnings cut", out))
            return false;
        WriteAt(out, 82, (uint16_t)a);
    }
    if (flags & 0x8) {
        // The count keeps its 32 bits in the header, although at most 254 geosets are accepted.
        // Flag 0x1 applies to all of them: it makes each carry group data in its vertex format.
        const uint32_t n = r->U32("geosets cut");
        if (!r->Check(n <= 254, "more than 254 geosets")) return false;
        WriteAt(out, 68, n);
        for (uint32_t i = 0; i < n; ++i)
            if (!ExpandGeoset(r, (flags & 0x1) != 0, ratio, out)) return false;
    }
    // Both kinds of layer share one reader. The second has one extra word before its two counts,
    // and its number goes to offset 78 instead of 76.
    if ((flags & 0x10) && !CopyMeshRecords(r, 0, out, 76)) return false;
    if ((flags & 0x400) && !CopyMeshRecords(r, 1, out, 78)) return false;
    if (flags & 0x200) {
        const uint8_t* head = r->Take(8, "streaks cut");
        if (!head) return false;
        const uint32_t a = MdlU32(head), b = MdlU32(head + 4);
        // The upper limits keep both counts within the single header bytes they are stored in.
        if (!r->Check(a >= 1 && a <= 32 && b >= 1 && b <= 255, "streak counts out of range") ||
            !CopyBody(r, 16ull * a + 84ull * b, "streaks cut", out))
            return false;
        (*out)[49] = (uint8_t)a;
        (*out)[50] = (uint8_t)b;
    }
    if (flags & 0x100) {
        const uint32_t n = r->U32("section 0x100 cut");
        WriteAt(out, 72, n);
        // n has no limit of its own, but a record takes at least 4 bytes, so an oversized count
        // ends with a fault once the chunk runs out. The Check in the condition adds no test; it
        // only asks whether a fault is already set.
        for (uint32_t i = 0; i < n && r->Check(true, ""); ++i) {
            const uint8_t* head = r->Take(4, "section 0x100 cut");
            if (!head) return false;
            PutBytes(out, head, 4);
            if (!CopyBody(r, 8ull * MdlU32(head), "section 0x100 cut", out)) return false;
        }
    }
    if (flags & 0x4) {
        const uint8_t* head = r->Take(16, "particles cut");
        // The first word is the byte size of the body, the next two are counts that must not be 0.
        // All four words move to header offsets 52, 56, 60 and 64.
        if (!head || !r->Check(MdlU32(head + 4) && MdlU32(head + 8), "particle cloud or emitter count 0") ||
            !CopyBody(r, MdlU32(head), "particles cut", out))
            return false;
        for (unsigned i = 0; i < 4; ++i) WriteAt(out, 52 + 4 * i, MdlU32(head + 4 * i));
    }
    // Sections have to use up the chunk exactly. Left-over bytes suggest a wrong count or a
    // section that none of the steps above read, and fail the chunk.
    return r->Check(r->cursor.Left() == 0, "bytes past the last section");
}

// ---- Chunk table ------------------------------------------------------------------------------------------

struct Decomp {
    const wchar* name;
    // Borrowed from the caller; Decomp neither opens nor closes them.
    HRiff source, main, second;
    // Cleared by the first failed chunk and not set again, so later successes do not hide it.
    bool ok = true;
    // Filled by the geometry and skeleton steps, shown in their failure messages and stored in the
    // class-flags chunk.
    uint32_t geometryFlags = 0, skeletonFlags = 0;

    // Must run while the source chunk is still locked, since the checksum reads its bytes. It
    // records the failure but does not stop the chunks that follow.
    void Failed(uint32_t chunkId, const uint8_t* data, unsigned bytes, uint32_t flags, const char* why) {
        FileNameRec shown;
        FileNameRecInit(&shown, name);
        LogMsg(LOG_ERROR, u"Model Decomp failed on '%s' chunk %u size %u flags %x", shown.name, chunkId,
               bytes, flags);
        LogMsg(LOG_ERROR, "checksum %x (%s)", MdlDecompChecksum(data, bytes), why);
        ok = false;
    }
    void Write(HRiff riff, uint32_t chunkId, const uint8_t* data, size_t bytes) {
        // Empty data creates no chunk at all, rather than one of size 0.
        if (!bytes) return;
        TArray<uint8_t>* array = RiffChunkWriteLock(riff, chunkId);
        array->Assign(data, (unsigned)bytes);
        RiffChunkWriteUnlock(riff, chunkId);
    }
    // Runs step over a present source chunk; a fault it answers fails the chunk (flags: for the message).
    template <class Step> void Run(uint32_t chunkId, Step step, const uint32_t* flags = nullptr) {
        unsigned bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(source, chunkId, &bytes));
        if (!data) return;
        if (const char* fault = step(data, bytes)) Failed(chunkId, data, bytes, flags ? *flags : 0, fault);
        RiffChunkUnlock(source, chunkId);
    }
    // A version word 1, then data copied as it stands (keepVersion: the word stays).
    void Copy(uint32_t from, uint32_t to, bool keepVersion) {
        Run(from, [&](const uint8_t* data, unsigned bytes) -> const char* {
            // The size test comes first so that the version word is not read from a chunk too
            // short to hold it. Without keepVersion, a chunk of just the word leaves 0 bytes, and
            // Write then creates nothing.
            if (bytes < 4 || MdlU32(data) != 1) return "wrong version";
            if (keepVersion)
                Write(main, to, data, bytes);
            else
                Write(main, to, data + 4, bytes - 4);
            return nullptr;
        });
    }
};

} // namespace

// Maps the first word from 0-65535 and the low 15 bits of the second from 0-32767 onto -1 to 1,
// then derives z from unit length. For example 32768 and 0x4000 give about (0, 0, 1), and 32768
// and 0xC000 about (0, 0, -1).
void MdlUnpackVector(uint16_t first, uint16_t second, float out[3]) {
    const double x = first * (double)(2.0f / 65535.0f) - 1;
    const double y = (second & 0x7FFF) * (double)(2.0f / 32767.0f) - 1;
    // The words can encode x and y outside the unit circle: 65535 and 0x7FFF give x = y = 1 and a
    // sum of 2. The min makes z 0 there instead of the NaN a negative root would give.
    double z = std::sqrt(1 - std::min(1.0, x * x + y * y));
    if (second & 0x8000) z = -z;
    out[0] = (float)x;
    out[1] = (float)y;
    out[2] = (float)z;
}

// Unsigned arithmetic that wraps at 32 bits, dependent on byte order. The single byte 1 mixes in
// as 1 ^ 4 = 5, giving 0xA20B56F0, which doubled and wrapped is 0x4416ADE0. Empty input answers
// the start value.
uint32_t MdlDecompChecksum(const uint8_t* data, size_t bytes) {
    uint32_t sum = 0xA20B56F5;
    for (size_t i = 0; i < bytes; ++i) {
        const uint32_t b = data[i];
        sum = (sum ^ (b ^ (b << 2))) * 2;
    }
    return sum;
}

unsigned MdlDecompGeometry(const uint8_t* chunk, size_t bytes, std::vector<uint8_t>* out,
                           uint32_t* classFlags, const char** why) {
    out->clear();
    Reader reader{MdlCursor(chunk, chunk + bytes)};
    if (ExpandSections(&reader, out, classFlags)) return 1;
    // Sections before the fault may already have been appended, so they are dropped; a caller sees
    // either a whole chunk or nothing.
    out->clear();
    if (why) *why = reader.fault ? reader.fault : "geometry refused";
    return 0;
}

// The order of the steps matters: the skeleton step yields the animation names and cylinders
// written after it, and the class flags need both the geometry and the skeleton step done. out is
// a scratch buffer shared by the steps.
unsigned MdlDecompChunks(const wchar* modelName, HRiff source, HRiff main, HRiff second) {
    Decomp d{modelName, source, main, second};
    std::vector<uint8_t> out;
    d.Run(
        MDL_CHUNK_PACKED_GEOMETRY,
        [&](const uint8_t* data, unsigned bytes) -> const char* {
            // A chunk of at most 4 bytes counts as having no content: nothing is written and
            // nothing fails.
            if (bytes <= 4) return nullptr;
            const char* why = nullptr;
            if (!MdlDecompGeometry(data, bytes, &out, &d.geometryFlags, &why)) return why;
            d.Write(main, MDL_CHUNK_GEOMETRY, out.data(), out.size());
            return nullptr;
        },
        &d.geometryFlags);
    d.Copy(MDL_CHUNK_PACKED_TEXTURE_NAMES, MDL_CHUNK_TEXTURE_NAMES, false);
    d.Copy(MDL_CHUNK_PACKED_SOUND_NAMES, MDL_CHUNK_SOUND_NAMES, false);
    d.Copy(MDL_CHUNK_PACKED_TEXTURE_NAMES_2, MDL_CHUNK_TEXTURE_NAMES_2, false);
    d.Copy(MDL_CHUNK_PACKED_CHILD_NAMES, MDL_CHUNK_CHILD_NAMES, false);
    d.Copy(MDL_CHUNK_PACKED_CAMERAS, MDL_CHUNK_CAMERAS, true);

    // Filled by the skeleton step and written to the second container further down, after the
    // class flags and the collision shapes.
    uint32_t cylinderCount = 0;
    std::vector<uint8_t> cylinders;
    std::vector<std::u16string> animFiles;
    d.Run(
        MDL_CHUNK_PACKED_SKELETON,
        [&](const uint8_t* data, unsigned bytes) -> const char* {
            if (bytes <= 4) return nullptr;
            unsigned animFileCount = 0;
            if (!MdlDecompSkeleton(data, data + bytes, &out, modelName, &d.skeletonFlags, &cylinderCount,
                                   source, &cylinders, &animFileCount, &animFiles))
                return "skeleton refused";
            d.Write(main, MDL_CHUNK_SKELETON, out.data(), out.size());
            return nullptr;
        },
        &d.skeletonFlags);
    if (!animFiles.empty()) {
        out.clear();
        Put(&out, (uint32_t)animFiles.size());
        // Each name is stored as UTF-16 with its terminator, so "ab" takes 2 x (2 + 1) = 6 bytes.
        // c_str() guarantees that the terminator is there to copy.
        for (const std::u16string& name : animFiles)
            PutBytes(&out, reinterpret_cast<const uint8_t*>(name.c_str()), 2 * (name.size() + 1));
        d.Write(main, MDL_CHUNK_ANIMATION_NAMES, out.data(), out.size());
    }
    // Written on every run, even if the geometry or skeleton is absent or failed; a flag word that
    // no step set is then 0.
    const uint32_t classFlags[3] = {1, d.geometryFlags, d.skeletonFlags};
    d.Write(second, MDL_CHUNK_CLASS_FLAGS, reinterpret_cast<const uint8_t*>(classFlags), sizeof classFlags);

    d.Run(MDL_CHUNK_PACKED_COLLISION, [&](const uint8_t* data, unsigned bytes) -> const char* {
        if (bytes < 8) return nullptr;
        if (MdlU32(data) != 2) return "wrong version";
        const uint64_t records = 16ull * MdlU32(data + 4);
        // The subtraction cannot wrap, because chunks under 8 bytes have already returned. With 3
        // records the chunk needs 8 + 48 = 56 bytes, and just those are written: bytes after them
        // are left out, not treated as a fault.
        if (records > bytes - 8) return "collision records cut";
        d.Write(second, MDL_CHUNK_COLLISION_SHAPES, data, 8 + records);
        return nullptr;
    });
    if (cylinderCount) {
        out.clear();
        Put(&out, (uint32_t)1);
        Put(&out, cylinderCount);
        out.insert(out.end(), cylinders.begin(), cylinders.end());
        d.Write(second, MDL_CHUNK_CYLINDERS, out.data(), out.size());
    }
    d.Run(MDL_CHUNK_PACKED_PLANES, [&](const uint8_t* data, unsigned bytes) -> const char* {
        if (bytes <= 4) return nullptr;
        Reader r{MdlCursor(data, data + bytes)};
        if (r.U32("planes cut") != 1) return "wrong version";
        const uint32_t groups = r.U32("planes cut");
        if (!r.Check(groups != 0, "plane group count 0")) return r.fault;
        // The walk only finds where the last group ends; nothing is converted. Testing the fault
        // in the condition stops a large group count as soon as the chunk runs out.
        for (uint32_t i = 0; i < groups && !r.fault; ++i) {
            r.Take(4, "plane group cut");
            // The plane count is read as the argument, so it is taken before the planes it
            // measures. A single group of 2 planes makes the chunk 8 + 4 + 4 + 32 = 48 bytes.
            r.Take(16ull * r.U32("plane group cut"), "plane group cut");
        }
        if (r.fault) return r.fault;
        // Copies from the version word up to the end of the last group; anything after it is left
        // out.
        d.Write(second, MDL_CHUNK_COLLISION_PLANES, data, r.cursor.At() - data);
        return nullptr;
    });
    return d.ok ? 1 : 0;
}

// ---- Streams ----------------------------------------------------------------------------------------------

struct MdlBloatState {
    uint32_t type = 0;
    HRiff source = nullptr;
    // A mainFile that is set tells MdlBloat that the state has been opened by an earlier call.
    HFile mainFile = nullptr, secondFile = nullptr;
    HRiff main = nullptr, second = nullptr;
    // The written containers. mainBytes being non-empty is also the mark that the expansion has
    // been done.
    TArray<uint8_t> mainBytes, secondBytes;
    wchar name[FILE_ID_PATH_CHARS] = {};
    // Carries the result of the expansion over to the second call, which answers it again.
    bool failed = false;
};

namespace {

void WriteStream(HFile file, const TArray<uint8_t>& bytes) {
    FileWrite(file, bytes.Ptr(), bytes.Bytes());
}

// The two chunks are handled independently: one that is absent, or whose stream does not open,
// does not keep the other from being copied. The chunk is unlocked whether or not the stream could
// be opened.
void CopyUiImpostor(uint32_t fileId, HRiff source) {
    for (auto [chunk, stream] : {std::pair{MDL_CHUNK_UI_IMPOSTOR, MDL_STREAM_UI_IMPOSTOR},
                                 std::pair{MDL_CHUNK_UI_IMPOSTOR_2, MDL_STREAM_UI_IMPOSTOR_2}}) {
        unsigned bytes = 0;
        const void* data = RiffChunkLock(source, chunk, &bytes);
        if (!data) continue;
        if (HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr)) {
            FileWrite(file, data, bytes);
            HandleClose(file);
        }
        RiffChunkUnlock(source, chunk);
    }
}

// Also used for a state that was only partly opened, hence the null tests. It deletes s, so the
// caller must clear any slot that still points to it.
void Release(MdlBloatState* s) {
    for (HRiff riff : {s->source, s->main, s->second})
        if (riff) HandleClose(riff);
    for (HFile file : {s->mainFile, s->secondFile})
        if (file) HandleClose(file);
    delete s;
}

} // namespace

unsigned MdlBloat(uint32_t fileId, unsigned bytes, const void* data, MdlBloatState** slot) {
    MdlBloatState* s = slot && *slot ? *slot : new MdlBloatState;
    // Opening happens on the first call only. A later call with the same state ignores its bytes
    // and data and works from the source already open.
    if (!s->mainFile) {
        s->type = bytes && data ? RiffGetType(bytes, data) : 0;
        // Any other type answers 1, not 0: a file that is no model container is nothing to expand
        // rather than a failure.
        if (s->type != 2 && s->type != 5) {
            Release(s);
            if (slot) *slot = nullptr;
            return 1;
        }
        s->mainFile = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileIdToPath(fileId, s->name);
        s->source = RiffOpen(1, bytes, data);
        s->main = RiffCreate(s->type);
        s->secondFile = FileOpenId(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
        s->second = RiffCreate(2);
        // Tested after all the opens, so that Release can close whichever of them succeeded.
        if (!s->mainFile || !s->secondFile || !s->source) {
            Release(s);
            if (slot) *slot = nullptr;
            return 1;
        }
    }
    // Skipped on the second call for type 5. Both containers are written even if a chunk failed,
    // so the chunks that did expand still reach the streams.
    if (!s->mainBytes.Count()) {
        s->failed = !MdlDecompChunks(s->name, s->source, s->main, s->second);
        RiffWrite(s->main, &s->mainBytes);
        WriteStream(s->mainFile, s->mainBytes);
        RiffWrite(s->second, &s->secondBytes);
        WriteStream(s->secondFile, s->secondBytes);
        // With a slot, type 5 stops here and keeps the state alive, so the caller has to call
        // again to get the impostor streams and free it. Without a slot the same call goes on and
        // does both parts.
        if (slot && s->type == 5) {
            *slot = s;
            return s->failed ? 0 : 1;
        }
    }
    if (s->type == 5) CopyUiImpostor(fileId, s->source);
    // Read before Release, which deletes s.
    const unsigned result = s->failed ? 0 : 1;
    Release(s);
    if (slot) *slot = nullptr;
    return result;
}

// The order of data and bytes is swapped compared with MdlBloat.
unsigned MdlBloatAll(uint32_t fileId, const void* data, unsigned bytes) {
    return MdlBloat(fileId, bytes, data, nullptr);
}

unsigned IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr);
    if (!file) return 0;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    unsigned found = 0;
    // bytes is tested first, so the type is not asked of an empty file. If RiffOpen fails
    // afterwards, the answer is 0 without a message.
    if (!bytes || RiffGetType(bytes, data) == 0) {
        LogMsg(LOG_ERROR, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (HRiff riff = RiffOpen(1, bytes, data)) {
        unsigned chunkBytes = 0;
        // Locked only to learn whether the chunk is there, and released before CopyUiImpostor
        // locks it again. The answer depends on this chunk alone, though the second one is copied
        // as well.
        if (RiffChunkLock(riff, MDL_CHUNK_UI_IMPOSTOR, &chunkBytes)) {
            RiffChunkUnlock(riff, MDL_CHUNK_UI_IMPOSTOR);
            found = 1;
        }
        CopyUiImpostor(fileId, riff);
        // The container was opened over the locked file bytes, so it is closed before they are
        // unlocked.
        HandleClose(riff);
    }
    FileUnlock(file, data);
    HandleClose(file);
    return found;
}
