// CubeMap.cpp: the cube-map samples of a map: the CubeMap chunk with its inline DDS cube files, the nearest
// sample and the global one.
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

HGrTextureCube Color(uint32_t colour) {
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
    return Color(CUBE_MAP_BAD_DATA_COLOR);
}

struct Reader : MsReader {
    bool Tag(unsigned tag) { return MsChunkRead(MAP_STAGE_STRIP, &at, end, tag, nullptr); }
};

bool ReadHeader(Reader* r) {
    uint32_t signature, version;
    return r->Read(&signature) && r->Read(&version) && signature == CUBE_MAP_SIGNATURE &&
           version == CUBE_MAP_VERSION;
}

bool ReadSamples(Reader* r, CubeMapSet* set) {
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

} // namespace

CubeMapSet* CubeMapCreate() {
    CubeMapSet* set = new CubeMapSet();
    set->samples.SetChunk(12);
    return set;
}

CubeMapSet* CubeMapLoad(unsigned bytes, const void* data, const TArray<wchar>*) {
    CubeMapSet* set = CubeMapCreate();
    Reader r = {(const uint8_t*)data, (const uint8_t*)data + (data ? bytes : 0)};
    const char* failed = nullptr;
    if (!ReadHeader(&r))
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
        if (!set->fallback) set->fallback = Color(CUBE_MAP_FALLBACK_COLOR);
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
