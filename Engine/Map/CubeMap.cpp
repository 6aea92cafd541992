// CubeMap.cpp: the cube-map samples of a map: the CubeMap chunk with its inline DDS cube files, the nearest
// sample and the global one; and the raw (editor) payload's move from version 1 to 2.
#include "Engine/Map/CubeMap.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Services/MsChunk.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cstring>

namespace {

bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

HGrTextureCube ColorCube(uint32_t colour) {
    return GrTextureCubeCreateColor(&colour, 0);
}

// The cube texture of a DDS cube file, or a white one (Error line) for data the cube textures cannot take.
HGrTextureCube DecodeCube(uint32_t bytes, const uint8_t* data) {
    void*** faces = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {0, 0};
    if (GrImageLoadCubeFromMemory(bytes, data, &faces, &format, &dims, &levels)) {
        // Why: the file's header decides these; a cube texture asserts on sides that are not powers of two
        // of at least 4 and on paletted formats.
        if (dims.x >= 4 && dims.y >= 4 && IsPow2(dims.x) && IsPow2(dims.y) &&
            !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
            const GrImageDims size = {dims.x, dims.y};
            return GrTextureCubeCreate((const void* const* const*)faces, format, &size, levels,
                                       GR_TEXTURE_TRANSFER_OWNERSHIP);
        }
        GrImageFree((void**)faces);
    }
    LogMsg(LOG_ERROR, "Failed to load cubeMap sample cube texture data.");
    return ColorCube(CUBE_MAP_BAD_DATA_COLOR);
}

struct CubeReader : MsReader {
    bool Tag(unsigned tag) { return MsChunkRead(MAP_STAGE_STRIP, &at, end, tag, nullptr); }
};

bool ReadCubeHeader(CubeReader* r) {
    uint32_t signature, version;
    return r->Read(&signature) && r->Read(&version) && signature == CUBE_MAP_SIGNATURE &&
           version == CUBE_MAP_VERSION;
}

bool ReadSamples(CubeReader* r, CubeMapSet* set) {
    uint16_t count;
    if (!r->Tag(0) || !r->Read(&count)) return false;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t bytes, flags;
        float x, y, z;
        if (!r->Read(&bytes) || !r->Read(&x) || !r->Read(&y) || !r->Read(&z) || !r->Read(&flags)) return false;
        if ((size_t)(r->end - r->at) < bytes) return false;
        set->samples.Add({x, y, z, DecodeCube(bytes, r->at), flags});
        r->at += bytes;
    }
    return true;
}

// ---- The raw payload's conversion ----

template <typename T> void PutRaw(TArray<uint8_t>* out, T value) {
    out->Add((const uint8_t*)&value, sizeof(T));
}

// Reads the next record with tag at the raw stage; r then runs over its payload alone, *after is where
// the record ends.
bool EnterRecord(MsReader* r, unsigned tag, const uint8_t** after) {
    uint32_t size = 0;
    if (!MsChunkRead(MAP_STAGE_RAW, &r->at, r->end, tag, &size)) return false;
    *after = r->at + size;
    return true;
}

// Sub-record 0: each sample's 16-byte head {data bytes, x, y, z} gains a flags word 0 before its image data.
bool ConvertSamples(MsReader* r, TArray<uint8_t>* out) {
    const uint8_t* after = nullptr;
    if (!EnterRecord(r, 0, &after)) return false;
    MsReader record = {r->at, after};
    unsigned sizeOffset = 0;
    MsChunkWrite(MAP_STAGE_RAW, 0, 0, &sizeOffset, out);
    uint16_t count;
    if (!record.Read(&count)) return false;
    PutRaw(out, count);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t bytes;
        if (!record.Fits(16)) return false;
        memcpy(&bytes, record.at, 4);
        if (!record.Fits(16ull + bytes)) return false;
        out->Add(record.at, 16);
        PutRaw<uint32_t>(out, 0);
        out->Add(record.at + 16, bytes);
        record.at += 16ull + bytes;
    }
    // Why: bytes left over would be data the new form has no place for.
    if (record.at != after) return false;
    MsChunkWriteEnd(MAP_STAGE_RAW, sizeOffset, out);
    r->at = after;
    return true;
}

// Sub-record 1: records of 11 bytes {u16, u8, u32, u32} gain a u32 0 at their end.
bool ConvertRecords(MsReader* r, TArray<uint8_t>* out) {
    const uint8_t* after = nullptr;
    if (!EnterRecord(r, 1, &after)) return false;
    MsReader record = {r->at, after};
    uint16_t count;
    if (!record.Read(&count) || (uint64_t)(after - record.at) != 11ull * count) return false;
    unsigned sizeOffset = 0;
    MsChunkWrite(MAP_STAGE_RAW, 1, 0, &sizeOffset, out);
    PutRaw(out, count);
    for (unsigned i = 0; i < count; ++i, record.at += 11) {
        out->Add(record.at, 11);
        PutRaw<uint32_t>(out, 0);
    }
    MsChunkWriteEnd(MAP_STAGE_RAW, sizeOffset, out);
    r->at = after;
    return true;
}

// The record after them, whatever its tag, copied as it is; it must end the payload.
bool CopyLast(MsReader* r, TArray<uint8_t>* out) {
    const uint8_t* start = r->at;
    unsigned tag = 0;
    uint32_t size = 0;
    if (!MsChunkReadAny(MAP_STAGE_RAW, &r->at, r->end, &tag, &size)) return false;
    r->at += size;
    if (r->at != r->end) return false;
    out->Add(start, (unsigned)(r->at - start));
    return true;
}

} // namespace

unsigned CubeMapConvert(unsigned bytes, const void* data, TArray<uint8_t>* out) {
    ASSERT(out);
    const unsigned before = out->Count();
    MsReader r = {(const uint8_t*)data, (const uint8_t*)data + (data ? bytes : 0)};
    uint32_t signature = 0, version = 0;
    const char* failed = nullptr;
    if (!r.Read(&signature) || !r.Read(&version) || signature != CUBE_MAP_SIGNATURE ||
        version != CUBE_MAP_RAW_VERSION) {
        failed = "header";
    } else {
        PutRaw(out, signature);
        PutRaw(out, CUBE_MAP_VERSION);
        if (!ConvertSamples(&r, out))
            failed = "sample record";
        else if (!ConvertRecords(&r, out))
            failed = "second record";
        else if (!CopyLast(&r, out))
            failed = "last record";
    }
    if (!failed) return 1;
    out->Trim(before);
    LogMsg(LOG_ERROR,
           "CubeMapConvert: the %s of the %u-byte raw cube-map chunk is unreadable; nothing converted", failed,
           bytes);
    return 0;
}

CubeMapSet* CubeMapCreate() {
    CubeMapSet* set = new CubeMapSet();
    set->samples.SetChunk(12);
    return set;
}

CubeMapSet* CubeMapLoad(unsigned bytes, const void* data, const TArray<wchar>*) {
    CubeMapSet* set = CubeMapCreate();
    CubeReader r = {(const uint8_t*)data, (const uint8_t*)data + (data ? bytes : 0)};
    const char* failed = nullptr;
    if (!ReadCubeHeader(&r))
        failed = "header";
    else if (!ReadSamples(&r, set))
        failed = "samples";
    else if (!r.Tag(255))
        failed = "end";
    if (!failed) return set;
    LogMsg(LOG_ERROR, "CubeMapLoad: the %s record of the %u-byte cube-map chunk is unreadable; chunk refused",
           failed, bytes);
    CubeMapDestroy(set);
    return nullptr;
}

void CubeMapDestroy(CubeMapSet* set) {
    if (!set) return;
    for (unsigned i = 0; i < set->samples.Count(); ++i) HandleClose(set->samples[i].texture);
    HandleCloseIfValid(set->fallback);
    delete set;
}

HGrTextureCube CubeMapFindNearest(CubeMapSet* set, const MathVec3& point) {
    if (!set->samples.Count()) {
        if (!set->fallback) set->fallback = ColorCube(CUBE_MAP_FALLBACK_COLOR);
        return set->fallback;
    }
    unsigned best = 0;
    float bestD2 = 0;
    for (unsigned i = 0; i < set->samples.Count(); ++i) {
        const CubeMapSample& s = set->samples[i];
        const float dx = point.x - s.x, dy = point.y - s.y, dz = point.z - s.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (!i || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return set->samples[best].texture;
}

HGrTextureCube CubeMapGetGlobal(const CubeMapSet* set, unsigned kind) {
    if (!set || kind != CUBE_MAP_KIND_GLOBAL || !set->samples.Count()) return nullptr;
    if (!(set->samples[0].flags & CUBE_MAP_FLAG_GLOBAL)) return nullptr;
    return HandleCast<HGrTextureCube>(HandleDuplicate(set->samples[0].texture));
}

HGrTextureCube MapFindCubeMap(const MathVec3& point) {
    MapContext* map = MapGetContext();
    ASSERT(map && map->cubeMaps);
    return CubeMapFindNearest(map->cubeMaps, point);
}
