// MdlChunkExpand.h: the expansion of a model file as delivered (stream 0: compressed chunks 3000-3009) into
// the expanded containers the loader reads (stream 2: the main chunks, stream 11: collision data) and, for
// files of type 5, the interface-impostor streams 1 and 12. Geosets get their graphics vertices and two
// reduced levels of detail; the skeleton goes through MdlDecompSkeleton.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlFile.h"

#include <cstdint>
#include <vector>

enum : uint32_t {
    MDL_CHUNK_PACKED_GEOMETRY = 3000,
    MDL_CHUNK_PACKED_COLLISION = 3002,
    MDL_CHUNK_PACKED_TEXTURE_NAMES = 3003,
    MDL_CHUNK_PACKED_SOUND_NAMES = 3004,
    MDL_CHUNK_PACKED_CAMERAS = 3006,
    MDL_CHUNK_PACKED_PLANES = 3007,
    MDL_CHUNK_PACKED_TEXTURE_NAMES_2 = 3008,
    MDL_CHUNK_PACKED_CHILD_NAMES = 3009,
    MDL_CHUNK_UI_IMPOSTOR = 4003,
    MDL_CHUNK_UI_IMPOSTOR_2 = 4010,
    MDL_CHUNK_CYLINDERS = 4007,
    MDL_CHUNK_COLLISION_SHAPES = 4004,
    MDL_CHUNK_COLLISION_PLANES = 4011,
    MDL_CHUNK_CLASS_FLAGS = 4012,
};

constexpr unsigned MDL_STREAM_UI_IMPOSTOR = 1;
constexpr unsigned MDL_STREAM_UI_IMPOSTOR_2 = 12;
constexpr unsigned MDL_PACKED_GEOMETRY_HEADER_BYTES = 48;
constexpr unsigned MDL_PACKED_GEOSET_HEAD_BYTES = 32;
constexpr unsigned MDL_GEOSET_HEADER_BYTES = 36;
constexpr unsigned MDL_SEAM_BYTES = 12;
constexpr unsigned MDL_MAX_REDUCED_INDICES = 65535; // a reduced list must stay below this
constexpr float MDL_REDUCE_WELD = 0.1f;

// Kept by the downloader between its two calls of MdlBloat for a file of type 5.
struct MdlBloatState;

// Expands the compressed file (bytes at data, a container of type 2 or 5) of archive file id fileId into
// its streams in the default archive. With state null, all at once. With a state slot, the first call
// writes streams 2 and 11 (type 2: and frees the state); for type 5 a second call with the state copies
// streams 1 and 12 and frees it. 0 when a chunk failed to expand (the streams are written all the same),
// else 1 (also when the bytes are no model container or a stream cannot be opened: nothing is written).
unsigned MdlBloat(uint32_t fileId, unsigned bytes, const void* data, MdlBloatState** state);
// MdlBloat in the form MdlSetBloat registers (no state).
unsigned MdlBloatAll(uint32_t fileId, const void* data, unsigned bytes);

// Copies chunks 4003 and 4010 of stream 0 of fileId to streams 1 and 12; 1 when 4003 was found.
unsigned IMdlDecompUnpackUiImpostor(uint32_t fileId);

// Expands every chunk of source into main (stream 2's container) and second (stream 11's); goes on after a
// failed chunk, and answers 1 only when none failed. modelName names the model in messages.
unsigned MdlDecompChunks(const wchar* modelName, HRiff source, HRiff main, HRiff second);

// Chunk 3000 into chunk 4000 (out emptied first); *classFlags receives the header's class flags when the
// header is there. 0 when a section does not fit or holds values the loader could not take; out is then
// empty and *why names the fault.
unsigned MdlDecompGeometry(const uint8_t* chunk, size_t bytes, std::vector<uint8_t>* out,
                           uint32_t* classFlags, const char** why);

// The checksum a failure message gives for the source bytes of the chunk.
uint32_t MdlDecompChecksum(const uint8_t* data, size_t bytes);

// A packed unit vector: x from the first word, y from the low 15 bits of the second, z's sign its bit 15.
void MdlUnpackVector(uint16_t first, uint16_t second, float out[3]);
