// CubeMap.h: the map's environment cube textures, sampled at points of the world: reflective models take the
// texture of the nearest sample; one sample may be the map's global cube map. Every call: the game thread
// of an interactive context.
#pragma once

#include "Engine/Gr/GrTexture.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

constexpr uint32_t CUBE_MAP_SIGNATURE = 0x45425543; // "CUBE"
constexpr uint32_t CUBE_MAP_VERSION = 2;
constexpr uint32_t CUBE_MAP_RAW_VERSION = 1; // the old raw payload CubeMapConvert takes
constexpr uint32_t CUBE_MAP_FLAG_GLOBAL = 0x2;
constexpr uint32_t CUBE_MAP_FALLBACK_COLOR = 0xFF808080; // a map without samples
constexpr uint32_t CUBE_MAP_BAD_DATA_COLOR = 0xFFFFFFFF; // a sample whose image cannot be decoded
constexpr unsigned CUBE_MAP_KIND_GLOBAL = 1;

struct CubeMapSample {
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags; // CUBE_MAP_FLAG_GLOBAL
};

struct CubeMapSet {
    TArray<CubeMapSample> samples;
    HGrTextureCube fallback; // null until first needed
};

CubeMapSet* CubeMapCreate(); // no samples; never null
// The set of a CubeMap chunk payload (bytes at data): u32 "CUBE", u32 version 2, tag byte 0, u16 count and
// count samples {u32 n, f32 x, y, z, u32 flags, n bytes of a DDS cube file}, tag byte 255. Null with an
// Error line for a short payload, another signature or version, a missing tag or a sample running past the
// end. A sample whose image is no usable cube file keeps a white cube texture (Error line). fileNames is
// not used.
CubeMapSet* CubeMapLoad(unsigned bytes, const void* data, const TArray<wchar>* fileNames);
void CubeMapDestroy(CubeMapSet* set); // every texture released; null is ignored
// The texture of the sample nearest to point (3D; the earlier on ties); without samples a grey cube made
// on first use and kept. The set's own handle (not duplicated).
HGrTextureCube CubeMapFindNearest(CubeMapSet* set, const MathVec3& point);
// For kind CUBE_MAP_KIND_GLOBAL, a new handle (the caller closes it) on the first sample's texture when it
// is flagged global; null otherwise, for any other kind and for a null set.
HGrTextureCube CubeMapGetGlobal(const CubeMapSet* set, unsigned kind);

// A raw payload of version 1 (records with tag byte and u32 size) in its version 2 form, appended to out:
// the header's version becomes 2; in record 0 (u16 count, samples {u32 n, f32 x, y, z, n bytes of image
// data}) each sample gains a flags word 0 before its image data; in record 1 (u16 count, records of 11
// bytes) each record gains a u32 0 at its end; the record after them is copied as it is and must end the
// payload. Record sizes are written anew. 1 on success; 0 with an Error line and out as it was for a short
// payload, another signature or version, or records whose contents do not fill them exactly.
unsigned CubeMapConvert(unsigned bytes, const void* data, TArray<uint8_t>* out);

// CubeMapFindNearest in the current map's set. Requires a map.
HGrTextureCube MapFindCubeMap(const MathVec3& point);
