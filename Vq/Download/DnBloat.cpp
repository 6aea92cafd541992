// DnBloat.cpp: bloat types by magic and container type, and the expansion of a received file. Maps and
// terrain textures are expanded by the map, models by the model engine (into their own streams); the texture
// expansion belongs to its module and, until that module expands content, textures are accepted as received.
#include "Vq/Download/DnBloat.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/MdlChunkExpand.h"

#include <cstring>

namespace {

// By container type (RiffGetType, 1 to 8).
const uint32_t s_byContainer[9] = {
    DN_BLOAT_NONE,    DN_BLOAT_SERVER_MAP, DN_BLOAT_MODEL,   DN_BLOAT_MAP,   DN_BLOAT_INVALID,
    DN_BLOAT_MODEL_5, DN_BLOAT_INVALID,    DN_BLOAT_INVALID, DN_BLOAT_SOUND,
};
static_assert(sizeof(s_byContainer) / sizeof(s_byContainer[0]) == 9, "one entry per container type and none");

// The texture expansion, as it stands today: accepted without output.
bool ExpandTexture(unsigned, const void*, std::vector<uint8_t>*, uint32_t*) {
    return true;
}
// The model engine writes the expanded streams itself; a chunk that fails to expand asks for the file again.
bool ExpandModel(uint32_t fileId, unsigned bytes, const void* data) {
    return MdlBloat(fileId, bytes, data, nullptr) != 0;
}

// The map writes its local copy (the file's bloated stream) itself; nothing is appended to the received map.
bool ExpandMap(uint32_t fileId, unsigned bytes, const void* data) {
    return MapBloatToBuffer(fileId, bytes, data, nullptr, nullptr, nullptr) != 0;
}

// A terrain texture that the map refuses (logged there) is stored as received: asking for the same bytes
// again could not make it better.
void ExpandTextureSet(unsigned bytes, const void* data, std::vector<uint8_t>* newData) {
    TArray<uint8_t> local;
    if (MapBloatTerrainTexture(bytes, data, &local)) newData->assign(local.Ptr(), local.Term());
}

} // namespace

uint32_t DnBloatGetType(unsigned bytes, const void* data) {
    if (bytes >= 4 && !memcmp(data, "ATEX", 4)) return DN_BLOAT_TEXTURE;
    if (bytes >= 4 && !memcmp(data, "ATTX", 4)) return DN_BLOAT_TEXTURE_SET;
    if (!bytes) return DN_BLOAT_NONE;
    return s_byContainer[RiffGetType(bytes, data)];
}

uint32_t DnBloatIsMap(unsigned bytes, const void* data) {
    return DnBloatGetType(bytes, data) == DN_BLOAT_MAP ? (uint32_t)DN_BLOAT_MAP : 0u;
}

void DnBloatFile(uint32_t fileId, unsigned bytes, const void* data, uint32_t* failed,
                 std::vector<uint8_t>* newData, uint32_t* progressive) {
    const uint32_t type = DnBloatGetType(bytes, data);
    *failed = 0;
    bool ok = true;
    switch (type) {
    case DN_BLOAT_NONE:
    case DN_BLOAT_SOUND:
        return;
    case DN_BLOAT_TEXTURE:
        ok = ExpandTexture(bytes, data, newData, progressive);
        break;
    case DN_BLOAT_MAP:
        ok = ExpandMap(fileId, bytes, data);
        break;
    case DN_BLOAT_MODEL:
    case DN_BLOAT_MODEL_5:
        ok = ExpandModel(fileId, bytes, data);
        break;
    case DN_BLOAT_TEXTURE_SET:
        ExpandTextureSet(bytes, data, newData);
        break;
    default:
        // Why: a file from the network that no client may hold fails and is requested again; it never ends
        // the process.
        LogMsg(LOG_ERROR, "DnBloatFile: file %#x has container type %u that a client never holds; it fails",
               fileId, type);
        ok = false;
        break;
    }
    if (progressive && progressive[0]) return;
    if (!ok) *failed = 1;
    // Why: every other expansion appends to the received file; a terrain texture's local form replaces it
    // (the whole mip chain encoded again), so a differing start is no fault there.
    if (type == DN_BLOAT_TEXTURE_SET) return;
    if (!newData->empty() && (newData->size() < bytes || memcmp(newData->data(), data, bytes)))
        LogMsg(LOG_ERROR, "Bloating mismatch %#x type %u", fileId, type);
}
