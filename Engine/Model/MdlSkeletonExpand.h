// MdlSkeletonExpand.h: the expansion of a compressed model's skeleton chunk (3001) into the expanded
// skeleton chunk (4001) that the loader reads, with the animation files that chunk 3005 lists merged in.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"

#include <cstdint>
#include <string>
#include <vector>

// Chunks of the compressed container (stream 0).
enum : uint32_t {
    MDL_CHUNK_PACKED_SKELETON = 3001,
    MDL_CHUNK_PACKED_ANIMATION_FILES = 3005,
};

constexpr unsigned MDL_PACKED_SKELETON_HEADER_BYTES = 44;
constexpr unsigned MDL_CYLINDER_BYTES = 16;
constexpr uint32_t MDL_SOUND_UNBOUND_ID = 0xD3BDF2C9; // a sound record of this id stays without a sequence
constexpr uint32_t MDL_SOUND_NO_SEQUENCE = 0x10000;

// Expands the skeleton chunk [chunk, end) into *out (chunk 4001; emptied first). source is the compressed
// container whose chunk 3005 lists the animation files to merge (may be null: none); modelName names the
// model in messages and is what disk names are joined to and made relative to. *classFlags, *cylinderCount
// and *cylinders (chunk 4007's records) are set as soon as the header and the cylinders are read, even when
// a later section fails; *animFileCount and *animFileNames receive the accepted animation files for chunk
// 4008. Answers 1 on success; 0 when a section does not fit, a codec or a check fails, or bytes are left
// after the last section: *out is then empty, with Error lines. A chunk of 4 bytes or less answers 1 with
// nothing written. The game thread or the content installer's thread; opens files of the default archive.
unsigned MdlDecompSkeleton(const uint8_t* chunk, const uint8_t* end, std::vector<uint8_t>* out,
                           const wchar* modelName, uint32_t* classFlags, uint32_t* cylinderCount,
                           HRiff source, std::vector<uint8_t>* cylinders, unsigned* animFileCount,
                           std::vector<std::u16string>* animFileNames);

// A rotation key's three angle words as the unit quaternion (x, y, z, w) of Rx Ry Rz, before the
// hemisphere is chosen.
void MdlAnglesToQuaternion(const uint16_t angles[3], float quaternion[4]);
