// DnBloat.h: bloating: the expansion of a received file into the form the client reads, chosen by the
// file's magic or its container type.
#pragma once

#include <cstdint>
#include <vector>

// Bloat types (DnBloatGetType).
enum : uint32_t {
    DN_BLOAT_NONE = 0,        // stored as received
    DN_BLOAT_TEXTURE = 1,     // "ATEX": the image reader's progressive decode
    DN_BLOAT_SERVER_MAP = 2,  // container type 1: never meant for a client; the file fails
    DN_BLOAT_MAP = 3,         // container type 3: the map module's expansion
    DN_BLOAT_MODEL = 4,       // container type 2
    DN_BLOAT_MODEL_5 = 5,     // container type 5
    DN_BLOAT_TEXTURE_SET = 6, // "ATTX": the map module's texture-set expansion
    DN_BLOAT_SOUND = 7,       // container type 8: stored as received
    DN_BLOAT_INVALID = 0xFF,  // container types 4, 6 and 7: no client file has them; the file fails
};

// The bloat type of a file's bytes (data may be null when bytes is 0). Any thread.
uint32_t DnBloatGetType(unsigned bytes, const void* data);
// DN_BLOAT_MAP for a map file, else 0: the archive work's bloat flags (bit 0: must run on the client's
// context, bit 1: long, may run in slices). Any thread.
uint32_t DnBloatIsMap(unsigned bytes, const void* data);

// Expands a received file: *failed is 1 (logged at Error) when the file must be requested again, else 0;
// newData receives what the expansion appends (empty when the file is stored as received). progressive
// (may be null) is the sliced expansion's record: its first word is non-zero while one is under way, and
// the result is then not judged yet. Any thread.
void DnBloatFile(uint32_t fileId, unsigned bytes, const void* data, uint32_t* failed,
                 std::vector<uint8_t>* newData, uint32_t* progressive);
