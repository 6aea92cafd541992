// MdlGeometry.cpp: reads the geometry chunk of an expanded model file into the shared geometry record.
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/MdlFvf.h"

#include <cmath>

namespace {

// The file's texture operations, generated coordinate sources, stage texture operations and stage modes as
// the graphics core's values. The core numbers its layer operations, coordinate sources and stage modes the
// way the files do, so each table passes its values through; the tables mark which values a file may hold.
constexpr uint32_t s_blendOps[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Indexed by -source - 1, so source -1 takes entry 0 and -3 takes entry 2.
constexpr int32_t s_convert[3] = {-1, -2, -3};
constexpr uint32_t s_stageOps[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
constexpr uint32_t s_stageModes[7] = {0, 1, 2, 3, 4, 5, 6};
constexpr uint32_t STAGE_MODE_DEFAULT = 6;

// The low five bits select the mode and bit 0x20 is carried through, except that a mode of 7 or
// more gives the plain default and loses that bit. Mode 5 needs the top bit of texIndex: 0x25
// stays 0x25 with texIndex 0x83 but becomes 0x26 with 0x03.
uint32_t ConvertStageMode(uint8_t fileMode, uint8_t texIndex) {
    const unsigned low = fileMode & 0x1F;
    if (low >= 7) return STAGE_MODE_DEFAULT;
    uint32_t mode = s_stageModes[low];
    if (mode == 5 && !(texIndex & 0x80)) mode = STAGE_MODE_DEFAULT;
    return mode | (fileMode & 0x20);
}

// Grows the bone count until it covers bone and never lowers it: bone 4 needs 5 bones. Bone -1
// stands for the extra transform, which sets its flag and still asks for one bone. Callers must
// refuse anything below -1 first, because -2 would wrap to a huge count.
void RaiseBones(MdlGeometry* geometry, int32_t bone) {
    if (bone == -1) geometry->m_geometryFlags |= MDL_GEO_FLAG_EXTRA_TRANSFORM;
    const uint32_t needed = bone == -1 ? 1 : (uint32_t)bone + 1;
    if (needed > geometry->m_boneCount) geometry->m_boneCount = needed;
}

unsigned ReadLights(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    geometry->m_lightCount = header[48];
    if (geometry->m_lightCount > MDL_MAX_LIGHTS) return MDL_FAIL_LIGHTS;
    if (!cursor->Take(28ull * geometry->m_lightCount, &geometry->m_lights)) return MDL_FAIL_LIGHTS;
    return MDL_OK;
}

// A light animation's tracks in place: key times as float seconds become ticks; a track of one key or with
// times that do not increase is refused (the samplers need two keys that increase).
bool LightTracksToTicks(uint8_t* record) {
    // The four key counts sit at bytes 8 to 20 of the record and the track data starts at byte 24.
    uint8_t* at = record + 24;
    for (unsigned track = 0; track < 4; ++track) {
        const uint32_t count = MdlU32(record + 8 + 4 * track);
        for (uint32_t k = 0; k < count; ++k) {
            int32_t ticks;
            if (!MdlSecondsToTicks(MdlF32(at + 4 * k), &ticks)) return false;
            // Tracks follow one another without padding, so a time may be unaligned and is written
            // back by memcpy. Ticks take the same four bytes as the float, and 0.5 seconds becomes
            // 50000.
            memcpy(at + 4 * k, &ticks, 4);
        }
        if (!MdlKeysValid(at, count)) return false;
        // A colour key takes 4 + 3 bytes and the others 4 + 4, so after two colour keys the second
        // track starts at byte 24 + 14 = 38.
        at += (uint64_t)count * (track ? 8 : 7);
    }
    return true;
}

// Light animations: a head {light id (1-based), a word, key counts of the colour, intensity, near and far
// tracks} and the tracks, each its times and then its values (3 bytes a colour key, a float for the rest).
unsigned ReadAnimRecords(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    const unsigned count = MdlU16(header + 80);
    for (unsigned i = 0; i < count; ++i) {
        // The head is only looked at here, since its counts give the record's size; the Take below
        // then consumes head and body together.
        const uint8_t* head = cursor->At();
        if (cursor->Left() < 24) return MDL_FAIL_LIGHTS;
        // The sum is made in 64 bits so that large counts cannot wrap to a small size that would
        // pass the bounds check. Two keys in each track give 14 + 48 = 62 bytes of body.
        const uint64_t body = 7ull * MdlU32(head + 8) +
                              8ull * ((uint64_t)MdlU32(head + 12) + MdlU32(head + 16) + MdlU32(head + 20));
        MdlBytes record;
        if (!cursor->Take(24 + body, &record)) return MDL_FAIL_LIGHTS;
        // Why: the update gives the animation to the light it names; one the geometry lacks has none.
        const uint32_t light = MdlU32(record.data);
        // Ids start at 1, so 0 is refused as well. The light count must already be known, which is
        // why ReadLights runs first.
        if (!light || light > geometry->m_lightCount) return MDL_FAIL_LIGHTS;
        // The record's bytes are the geometry's own copy of the chunk.
        if (!LightTracksToTicks(const_cast<uint8_t*>(record.data))) return MDL_FAIL_LIGHTS;
        geometry->m_animRecords.push_back(record);
    }
    return MDL_OK;
}

// Reads the materials and their stages, the stages first because each material looks at the flags
// of its own. The stage data is stored as parallel arrays, one per field, rather than as records.
// Without materials nothing is consumed, whatever the stage count says.
unsigned ReadLayeredMtls(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    const unsigned count = header[24], stages = header[28];
    if (!count) return MDL_OK;
    if (count == 255 || stages >= 128) return MDL_FAIL_MATERIALS;
    const unsigned modeBytes = geometry->m_modeWord ? 1 : 0;
    const uint8_t* mtls = cursor->Take(8ull * count);
    // A stage takes 2 + 1 + 4 + 1 + 1 = 9 bytes over the arrays, and one more for its mode when
    // the mode word is not 0. With 10 stages the arrays start at bytes 0, 20, 30, 70, 80 and 90.
    const uint8_t* arrays = cursor->Take((9ull + modeBytes) * stages);
    if (!mtls || !arrays) return MDL_FAIL_MATERIALS;
    const uint8_t* layerFlags = arrays;
    const uint8_t* texArrays = layerFlags + 2 * stages;
    const uint8_t* transforms = texArrays + stages;
    const uint8_t* texOps = transforms + 4 * stages;
    const uint8_t* texIndices = texOps + stages;
    // Without mode bytes this points just past the arrays, so it may be read only when modeBytes
    // is set.
    const uint8_t* modes = texIndices + stages;

    for (unsigned s = 0; s < stages; ++s) {
        MdlLayeredStage stage{};
        stage.layerFlags = MdlConvertLayerFlags(MdlU16(layerFlags + 2 * s));
        // The byte is signed: 0xFE reads as -2, a generated source, while 0xFC reads as -4 and is
        // refused below.
        stage.texArray = (int8_t)texArrays[s];
        if (stage.texArray < 0) {
            if (-stage.texArray > 3) return MDL_FAIL_MATERIALS;
            stage.texArray = s_convert[-stage.texArray - 1];
        }
        stage.texTransform = MdlU32(transforms + 4 * s);
        // An operation outside the table falls back to 0 instead of failing the file, unlike a bad
        // blend operation further down.
        stage.texOp = texOps[s] < 13 ? s_stageOps[texOps[s]] : 0;
        stage.texIndex = texIndices[s];
        // The texture names must have been read before this chunk, or every stage without the
        // identity flag fails here. The top bit is masked off because it is no part of the
        // position.
        if ((stage.texIndex & 0x7F) >= geometry->m_textureNames.size() &&
            !(stage.layerFlags & GR_TEXFLAG_TEXTURE_IDENTITY))
            return MDL_FAIL_MATERIALS;
        stage.mode = modeBytes ? ConvertStageMode(modes[s], stage.texIndex) : STAGE_MODE_DEFAULT;
        // A generated source without the transform flag may not name a texture transform as well;
        // a key other than 0 is refused, and the geometry is marked as using generated
        // coordinates.
        if (stage.texArray < 0 && !(stage.layerFlags & GR_TEXFLAG_TRANSFORM)) {
            if (stage.texTransform) return MDL_FAIL_MATERIALS;
            geometry->m_geometryFlags |= MDL_GEO_FLAG_GENERATED_COORDS;
        }
        geometry->m_layeredStages.push_back(stage);
    }

    // Materials own consecutive runs of stages: stage counts 2, 1, 3 give first stages 0, 2, 3.
    unsigned firstStage = 0;
    for (unsigned m = 0; m < count; ++m) {
        const uint8_t* record = mtls + 8 * m;
        MdlLayeredMtl mtl{};
        MdlConvertMtlFlags(record[0], mtl.flags);
        // The top bit of the operation byte is dropped before the range check, so 0x83 is read as
        // operation 3.
        const unsigned op = record[1] & 0x7F;
        if (op >= 11) return MDL_FAIL_MATERIALS;
        mtl.blendOp = s_blendOps[op];
        mtl.animKey = MdlU32(record + 2);
        mtl.pixelShader = record[6];
        if (mtl.pixelShader == MDL_PIXELSHADER_AMAT) return MDL_FAIL_MATERIALS;
        mtl.firstStage = firstStage;
        mtl.stageCount = record[7];
        // Checked before the loop below, which indexes the stages already read.
        if (firstStage + mtl.stageCount > stages) return MDL_FAIL_MATERIALS;
        // Bit 0 of the second word comes from the stages alone, since MdlConvertMtlFlags never
        // sets it. Either converted flag, 0x20 or 0x40, on any one stage is enough.
        for (unsigned s = 0; s < mtl.stageCount; ++s)
            if (geometry->m_layeredStages[firstStage + s].layerFlags & 0x60) mtl.flags[1] |= 0x1;
        firstStage += mtl.stageCount;
        geometry->m_layeredMtls.push_back(mtl);
    }
    // Stages that no material claims are an error too, so the runs cover the stage list exactly.
    return firstStage == stages ? MDL_OK : MDL_FAIL_MATERIALS;
}

// Reads materials, stages, constants and texture transforms in the order they are stored.
// Constants belong to materials in consecutive runs, as stages do in ReadLayeredMtls, but the
// binary stages are kept without being assigned to a material. A material count of 0 skips the
// whole block, constants and transforms included.
unsigned ReadBinaryMtls(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    const unsigned count = header[25], stages = header[29];
    const unsigned constants = MdlU16(header + 26), transforms = MdlU16(header + 30);
    if (!count) return MDL_OK;
    const unsigned modeBytes = geometry->m_modeWord ? 1 : 0;
    const uint8_t* mtls = cursor->Take(9ull * count);
    const uint8_t* arrays = cursor->Take((3ull + modeBytes) * stages);
    const uint8_t* constWords = cursor->Take(8ull * constants);
    if (!mtls || !arrays || !constWords) return MDL_FAIL_MATERIALS;

    for (unsigned s = 0; s < stages; ++s) {
        const uint8_t* modes = arrays + 3 * stages;
        // The value bytes follow all the flag words: with 4 stages, stage 1 has its flags at byte
        // 2 and its value at byte 9.
        const uint8_t value = arrays[2 * stages + s];
        geometry->m_binaryStages.push_back(
            {MdlConvertLayerFlags(MdlU16(arrays + 2 * s)), value,
             modeBytes ? ConvertStageMode(modes[s], value) : STAGE_MODE_DEFAULT});
    }
    for (unsigned n = 0; n < constants; ++n) {
        std::string name;
        // Names have no stored length and are taken byte by byte up to their zero; a name still
        // open at the end of the chunk fails.
        for (;;) {
            const uint8_t* c = cursor->Take(1);
            if (!c) return MDL_FAIL_MATERIALS;
            if (!*c) break;
            name.push_back((char)*c);
        }
        // The words are two arrays, all flags and then all keys: with 3 constants, constant 1 has
        // its flags at byte 4 and its key at byte 16.
        geometry->m_constants.push_back({MdlU32(constWords + 4 * n), MdlU32(constWords + 4 * (constants + n)),
                                         GrMatConstFind(name.c_str())});
    }
    // The transforms lie behind names of varying length, so they can be taken only after the loop
    // above. They are split into flags and keys in the same way.
    const uint8_t* texTransforms = cursor->Take(8ull * transforms);
    if (!texTransforms) return MDL_FAIL_MATERIALS;
    for (unsigned e = 0; e < transforms; ++e) {
        const MdlTexTransform transform{MdlU32(texTransforms + 4 * e),
                                        MdlU32(texTransforms + 4 * (transforms + e))};
        if (!transform.key) geometry->m_geometryFlags |= MDL_GEO_FLAG_RESERVED_TRANSFORM;
        geometry->m_texTransforms.push_back(transform);
    }

    unsigned firstConst = 0;
    for (unsigned m = 0; m < count; ++m) {
        const uint8_t* record = mtls + 9 * m;
        MdlBinaryMtl mtl{};
        MdlConvertMtlFlags(record[0], mtl.flags);
        mtl.bytes[0] = record[1];
        mtl.bytes[1] = record[6];
        mtl.bytes[2] = record[8];
        mtl.animKey = MdlU32(record + 2);
        mtl.firstConst = firstConst;
        mtl.constCount = record[7];
        firstConst += mtl.constCount;
        geometry->m_binaryMtls.push_back(mtl);
    }
    // The sum only grows, so reaching exactly the constant count at the end also proves that each
    // material's run lies inside the list.
    return firstConst == constants ? MDL_OK : MDL_FAIL_MATERIALS;
}

// The section starts with its size in bytes and the number of cloths, and the body is kept as one
// unsplit block. A section that is flagged as present but counts no cloths is an error.
unsigned ReadCloth(MdlGeometry* geometry, MdlCursor* cursor, uint32_t sectionFlags) {
    if (!(sectionFlags & 0x20)) return MDL_OK;
    const uint8_t* head = cursor->Take(8);
    if (!head) return MDL_FAIL_CLOTH;
    geometry->m_clothCount = MdlU32(head + 4);
    if (!geometry->m_clothCount || !cursor->Take(MdlU32(head), &geometry->m_cloth)) return MDL_FAIL_CLOTH;
    return MDL_OK;
}

// Each 48-byte record holds its number of sources at byte 40 and of targets at byte 44. The
// sources of all records follow the records in one run and the targets in another, so records with
// 1 and 2 sources are followed by 3 x 24 = 72 source bytes.
unsigned ReadLightnings(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header,
                        uint32_t sectionFlags) {
    if (!(sectionFlags & 0x80)) return MDL_OK;
    const unsigned count = MdlU16(header + 82);
    if (!cursor->Take(48ull * count, &geometry->m_lightnings)) return MDL_FAIL_LIGHTNINGS;
    // 64-bit sums hold the total of 65535 records with the largest 32-bit counts, even after the
    // multiplication by the record size.
    uint64_t sources = 0, targets = 0;
    for (unsigned i = 0; i < count; ++i) {
        sources += MdlU32(geometry->m_lightnings.data + 48 * i + 40);
        targets += MdlU32(geometry->m_lightnings.data + 48 * i + 44);
    }
    // A flagged section needs at least one source and one target in total, which also refuses a
    // record count of 0.
    if (!sources || !targets || !cursor->Take(24 * sources, &geometry->m_lightningSources) ||
        !cursor->Take(16 * targets, &geometry->m_lightningTargets))
        return MDL_FAIL_LIGHTNINGS;
    // Set only after all three runs were taken, so a failed read leaves the count at 0.
    geometry->m_lightningCount = count;
    return MDL_OK;
}

// Answers true for an empty list. Passing it means that each index names an existing vertex.
bool IndicesBelow(const uint8_t* indices, uint64_t count, uint32_t vertexCount) {
    for (uint64_t i = 0; i < count; ++i)
        if (MdlU16(indices + 2 * i) >= vertexCount) return false;
    return true;
}

// Texture-coordinate sets of a model format are the lowest ones, without gaps; only bits 0-13 mean anything.
bool ValidMdlFvf(uint32_t fvf) {
    const uint32_t sets = (fvf & MDL_FVF_TEXCOORD_MASK) >> 4;
    // Adding 1 to an unbroken run of low bits clears the run: 3 & 4 is 0 and passes, while 5 & 6
    // is 4 and fails because set 1 is missing.
    return !(fvf & ~0x3FFFu) && (fvf & MDL_FVF_POSITION) && !(sets & (sets + 1));
}

// Reads the fixed head, then the index lists, vertices, group counts, transform ids and seams in
// stored order, keeping pointers into the chunk copy. It also raises the geometry's bone count to
// cover the ids it finds.
unsigned ReadGeoset(MdlGeometry* geometry, MdlCursor* cursor) {
    const uint8_t* head = cursor->Take(36);
    if (!head) return MDL_FAIL_GEOSETS;
    MdlGeoset geoset{};
    geoset.material = MdlU16(head);
    geoset.marker = MdlU16(head + 2);
    for (unsigned level = 0; level < 3; ++level) geoset.indexCount[level] = MdlU32(head + 4 + 4 * level);
    geoset.vertexCount = MdlU32(head + 16);
    geoset.mdlFvf = MdlU32(head + 20);
    geoset.groupCount = MdlU32(head + 24);
    geoset.transformIdCount = MdlU32(head + 28);
    geoset.seamCount = MdlU32(head + 32);
    // Only the finest level must have indices; the counts of levels 1 and 2 and the seam count may
    // be 0.
    if (!geoset.indexCount[0] || !geoset.vertexCount || !geoset.groupCount || !geoset.transformIdCount ||
        !ValidMdlFvf(geoset.mdlFvf))
        return MDL_FAIL_GEOSETS;
    for (unsigned level = 0; level < 3; ++level) {
        // An equal count means that the file stores no list for this level, so taking one would
        // shift everything after it. Counts 300, 300, 120 read 600 bytes, share them with level 1
        // and then read 240.
        if (level && geoset.indexCount[level] == geoset.indexCount[level - 1]) {
            geoset.indices[level] = geoset.indices[level - 1];
            continue;
        }
        const uint8_t* indices = cursor->Take(2ull * geoset.indexCount[level]);
        if (!indices || !IndicesBelow(indices, geoset.indexCount[level], geoset.vertexCount))
            return MDL_FAIL_GEOSETS;
        geoset.indices[level] = (const uint16_t*)indices;
    }
    geoset.grFvf = MdlFvfToGr(geoset.mdlFvf);
    // The stride is not stored but follows from the format, so a wrong conversion would misplace
    // every later section. Position, normal and one texture set make 12 + 12 + 8 = 32 bytes.
    geoset.stride = GrFvfGetVertexSize(geoset.grFvf);
    geoset.vertices = cursor->Take((uint64_t)geoset.stride * geoset.vertexCount);
    geoset.groupTransformCounts = cursor->Take(4ull * geoset.groupCount);
    geoset.transformIds = cursor->Take(4ull * geoset.transformIdCount);
    geoset.seams = cursor->Take(12ull * geoset.seamCount);
    if (!geoset.vertices || !geoset.groupTransformCounts || !geoset.transformIds || !geoset.seams)
        return MDL_FAIL_GEOSETS;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < geoset.transformIdCount; ++i) {
        const uint32_t id = MdlU32(geoset.transformIds + 4 * i);
        if (id > 0xFF) return MDL_FAIL_GEOSETS; // ids are bytes widened by the expansion
        if (id > highest) highest = id;
    }
    // Ids count from 0, so a highest id of 5 needs 6 bones.
    if (highest + 1 > geometry->m_boneCount) geometry->m_boneCount = highest + 1;
    geometry->m_geosets.push_back(geoset);
    return MDL_OK;
}

unsigned ReadGeosets(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    const uint32_t count = MdlU32(header + 68);
    if (count > MDL_MAX_GEOSETS) return MDL_FAIL_GEOSETS;
    for (uint32_t i = 0; i < count; ++i)
        if (unsigned fail = ReadGeoset(geometry, cursor)) return fail;
    return MDL_OK;
}

// Records {a (not 0), b (not 0), a 16-bit indices, b positions}: with create, each becomes a geoset.
unsigned ReadMeshes(MdlGeometry* geometry, MdlCursor* cursor, unsigned count, unsigned leadBytes,
                    bool create) {
    for (unsigned i = 0; i < count; ++i) {
        // The lead bytes before the two counts are skipped without being looked at.
        const uint8_t* head = cursor->Take(leadBytes + 8);
        if (!head) return MDL_FAIL_GEOSETS;
        const uint32_t indexCount = MdlU32(head + leadBytes), vertexCount = MdlU32(head + leadBytes + 4);
        const uint8_t* indices = cursor->Take(2ull * indexCount);
        const uint8_t* positions = cursor->Take(12ull * vertexCount);
        if (!indexCount || !vertexCount || !indices || !positions) return MDL_FAIL_GEOSETS;
        // With create off only the cursor's movement matters, though empty or cut-off records have
        // already failed above.
        if (!create) continue;
        // 16-bit indices reach at most 0x10000 vertices.
        if (vertexCount > 0x10000 || indexCount > 0xFFFFFF || !IndicesBelow(indices, indexCount, vertexCount))
            return MDL_FAIL_GEOSETS;
        // Copies: the chunk gives no alignment for the graphics core's arrays.
        std::vector<uint16_t> indexCopy(indexCount);
        std::vector<float> positionCopy(3 * (size_t)vertexCount);
        memcpy(indexCopy.data(), indices, 2ull * indexCount);
        memcpy(positionCopy.data(), positions, 12ull * vertexCount);
        HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_FVF_POSITION, positionCopy.data(), indexCount,
                                          indexCopy.data(), 0);
        if (!geoset) return MDL_FAIL_GEOSETS;
        // The record owns the handle from here on, so geosets made before a later failure are
        // closed by its destructor.
        geometry->m_collision.push_back(geoset);
    }
    return MDL_OK;
}

unsigned ReadStreaks(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    geometry->m_streakGroupCount = header[49];
    geometry->m_streakCount = header[50];
    if (!cursor->Take(16ull * geometry->m_streakGroupCount, &geometry->m_streakGroups) ||
        !cursor->Take(84ull * geometry->m_streakCount, &geometry->m_streaks))
        return MDL_FAIL_STREAKS;
    for (unsigned g = 0; g < geometry->m_streakGroupCount; ++g) {
        const int32_t bone = (int32_t)MdlU32(geometry->m_streakGroups.data + 16 * g + 8);
        // -1 is allowed and selects the extra transform; lower values must be stopped before
        // RaiseBones.
        if (bone < -1) return MDL_FAIL_STREAKS;
        RaiseBones(geometry, bone);
    }
    return MDL_OK;
}

unsigned ReadRecords0x100(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    // A record is a 32-bit count and that many 8-byte pairs, the layout VisibilityTargetsValid
    // walks.
    return MdlTakeRecords(cursor, MdlU32(header + 72), 4, 0, 8, &geometry->m_records0x100)
               ? MDL_OK
               : MDL_FAIL_GEO_0x100;
}

// The visibility targets (one list of {type, index} pairs per visibility track) name parts the geometry has;
// action points (type 3) belong to the skeleton and are checked where they are switched.
bool VisibilityTargetsValid(const MdlGeometry& geometry) {
    for (const MdlBytes& list : geometry.m_records0x100) {
        const uint32_t count = MdlU32(list.data);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = MdlU32(list.data + 4 + 8 * i), index = MdlU32(list.data + 8 + 8 * i);
            // 64 bits wide because the limit for action points is 2^32, which lets every 32-bit
            // index pass.
            uint64_t limit;
            switch (type) {
            case MDL_VIS_GEOSET:
            case MDL_VIS_GEOSET_2: limit = geometry.m_geosets.size(); break;
            case MDL_VIS_LIGHT: limit = geometry.m_lightCount; break;
            case MDL_VIS_CLOUD: limit = geometry.m_cloudCount; break;
            case MDL_VIS_POINT: limit = UINT32_MAX + 1ull; break;
            case MDL_VIS_CLOTH: limit = geometry.m_clothCount; break;
            default: return false;
            }
            if (index >= limit) return false;
        }
    }
    return true;
}

// Checks the cloud words that later steps index with or assert on.
bool ValidCloud(const MdlGeometry& geometry, const uint8_t* cloud) {
    const int32_t bone = (int32_t)MdlU32(cloud + 4);
    const uint32_t material = MdlU32(cloud + 8);
    const float scale = MdlF32(cloud + 16);
    // Material indices run through the layered list and on into the binary one: with 3 layered and
    // 2 binary materials, 0 to 4 are valid. Both lists must therefore be read before the
    // particles.
    if (bone < -1 || material >= geometry.m_layeredMtls.size() + geometry.m_binaryMtls.size()) return false;
    // Written so that a NaN fails together with negative values; 0 passes.
    if (!(scale >= 0)) return false;
    // When the word at byte 60 is 0, the four words at bytes 64 to 79 must be 0 too.
    if (!MdlU32(cloud + 60))
        for (unsigned word = 16; word <= 19; ++word)
            if (MdlU32(cloud + 4 * word)) return false;
    return true;
}

// Takes the whole particle block from the chunk and splits it with a cursor of its own into
// clouds, emitters and the remaining points. If the size or either count is 0, nothing is consumed
// and the geometry has no particles.
unsigned ReadParticles(MdlGeometry* geometry, MdlCursor* cursor, const uint8_t* header) {
    const uint32_t size = MdlU32(header + 52), clouds = MdlU32(header + 56), emitters = MdlU32(header + 60);
    if (!size || !clouds || !emitters) return MDL_OK;
    MdlBytes block;
    if (!cursor->Take(size, &block)) return MDL_FAIL_PARTICLES;
    // The inner cursor keeps clouds and emitters within the block's stated size, even when the
    // chunk goes on after it.
    MdlCursor inside(block.data, block.data + block.bytes);
    if (!inside.Take(88ull * clouds, &geometry->m_clouds) ||
        !inside.Take(80ull * emitters, &geometry->m_emitters))
        return MDL_FAIL_PARTICLES;
    inside.Take(inside.Left(), &geometry->m_particlePoints);
    for (uint32_t c = 0; c < clouds; ++c) {
        const uint8_t* cloud = geometry->m_clouds.data + 88 * c;
        // Must come before RaiseBones, which relies on the bone being at least -1.
        if (!ValidCloud(*geometry, cloud)) return MDL_FAIL_PARTICLES;
        RaiseBones(geometry, (int32_t)MdlU32(cloud + 4));
    }
    geometry->m_cloudCount = clouds;
    geometry->m_emitterCount = emitters;
    geometry->m_particleThird = MdlU32(header + 64);
    return MDL_OK;
}

} // namespace

MdlGeometry::~MdlGeometry() {
    for (HGrGeoset geoset : m_collision) HandleClose(geoset);
    // All three entries of a geoset are closed one by one, so a level that repeats the one above
    // needs a handle of its own.
    for (const auto& levels : m_levelGeosets)
        for (HGrGeoset geoset : levels) HandleClose(geoset);
}

// Moves each file bit to its engine position, then removes combinations that contradict each other
// or are incomplete. File word 0x5 becomes 0x9 and stays, whereas 0xD first gives 0x29, loses the
// pair 0x8 and 0x20, and ends as 0.
uint32_t MdlConvertLayerFlags(uint32_t fileFlags) {
    static constexpr uint32_t s_moves[][2] = {
        {0x4, 0x8},     {0x8, 0x20},      {0x10, 0x200000}, {0x20, 0x40000},   {0x40, 0x800},
        {0x80, 0x80},   {0x100, 0x100},   {0x200, 0x200},   {0x400, 0x400},    {0x800, 0x10},
        {0x1000, 0x40}, {0x2000, 0x4000}, {0x4000, 0x8000}, {0x8000, 0x20000}, {0x10000, 0x80000},
    };
    uint32_t flags = fileFlags & 0x3;
    // The file word is tested, not the result, so a bit already moved is never moved again by a
    // later entry.
    for (const auto& [from, to] : s_moves)
        if (fileFlags & from) flags |= to;
    const auto clearPair = [&flags](uint32_t a, uint32_t b) {
        if ((flags & a) && (flags & b)) flags &= ~(a | b);
    };
    clearPair(0x1, 0x2);
    clearPair(0x8, 0x20);
    clearPair(0x10, 0x40);
    // Bits 0x3 and bits 0x78 count only together: when one group is empty the other is cleared.
    // This has to follow the pair clearing, which can empty a group.
    if (!(flags & 0x3))
        flags &= ~0x7Bu;
    else if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

// Byte 0x06 gives 0xE0000 and 0x2, as bits 0x2 and 0x4 together add 0x40000 to their own flags.
// Bits 0x10 and 0x20 reach only the second word, as 0x4 and 0x8.
void MdlConvertMtlFlags(uint8_t b, uint32_t words[2]) {
    words[0] = 0;
    if (b & 0x4) words[0] |= 0x80000;
    if (b & 0x2) words[0] |= 0x20000;
    if ((b & 0x6) == 0x6) words[0] |= 0x40000;
    if (b & 0x1) words[0] |= 0x80;
    if (b & 0x8) words[0] |= 0x40;
    words[1] = ((b >> 2) & 0xC) | (b & 0x2);
}

unsigned MdlReadGeometry(MdlGeometry* geometry, const void* chunk, unsigned bytes) {
    const uint8_t* data = (const uint8_t*)chunk;
    // The version is tested before the header length, so a chunk too short to hold a version
    // reports a version failure and not a short one.
    if (bytes < 4 || MdlU32(data) != MDL_FILE_VERSION) return MDL_FAIL_VERSION;
    if (bytes < MDL_GEOMETRY_HEADER_BYTES) return MDL_FAIL_SHORT;
    // All later pointers lead into this copy, so the vector must not be changed in size once
    // reading has begun.
    geometry->m_chunk.assign(data, data + bytes);
    const uint8_t* header = geometry->m_chunk.data();
    MdlCursor cursor(header + MDL_GEOMETRY_HEADER_BYTES, header + bytes);

    const uint32_t sectionFlags = MdlU32(header + 8);
    geometry->m_headerWords[0] = MdlU32(header + 12);
    geometry->m_headerWords[1] = MdlU32(header + 16);
    geometry->m_modeWord = MdlU32(header + 32);
    geometry->m_classFlags = MdlU32(header + 36);
    if (geometry->m_classFlags & 0x1000) geometry->m_geometryFlags |= MDL_GEO_FLAG_CLASS_0x1000;
    if (geometry->m_classFlags & 0x8000) geometry->m_geometryFlags |= MDL_GEO_FLAG_RESERVED_TRANSFORM;
    if (geometry->m_classFlags & 0x10000) geometry->m_geometryFlags |= MDL_GEO_FLAG_GENERATED_COORDS;
    if (geometry->m_modeWord > 7) return MDL_FAIL_MATERIALS;

    // The sections have no directory: each starts where the one before it ended, so the calls must
    // keep the stored order and stop at the first failure. Later readers also use earlier results,
    // such as the light count and the material lists.
    unsigned fail = ReadLights(geometry, &cursor, header);
    if (!fail) fail = ReadAnimRecords(geometry, &cursor, header);
    if (!fail) fail = ReadLayeredMtls(geometry, &cursor, header);
    if (!fail) fail = ReadBinaryMtls(geometry, &cursor, header);
    if (!fail) fail = ReadCloth(geometry, &cursor, sectionFlags);
    if (!fail) fail = ReadLightnings(geometry, &cursor, header, sectionFlags);
    if (!fail) fail = ReadGeosets(geometry, &cursor, header);
    if (!fail) fail = ReadMeshes(geometry, &cursor, MdlU16(header + 76), 0, true);
    // Records the expansion writes for section 0x400 carry nothing the client draws: read past them.
    if (!fail) fail = ReadMeshes(geometry, &cursor, MdlU16(header + 78), 4, false);
    if (!fail) fail = ReadStreaks(geometry, &cursor, header);
    if (!fail) fail = ReadRecords0x100(geometry, &cursor, header);
    if (!fail) fail = ReadParticles(geometry, &cursor, header);
    // Bytes left over mean that some section was measured wrongly, even though every single read
    // fitted.
    if (!fail && cursor.Left()) fail = MDL_FAIL_LEFT_OVER;
    // Checked last because the targets may name clouds, which are read after the visibility lists.
    if (!fail && !VisibilityTargetsValid(*geometry)) fail = MDL_FAIL_GEO_0x100;
    if (fail) return fail;
    if (geometry->m_cloudCount || geometry->m_clothCount || geometry->m_lightningCount)
        geometry->m_geometryFlags |= MDL_GEO_FLAG_EFFECTS;
    return MDL_OK;
}
