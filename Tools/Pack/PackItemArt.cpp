// PackItemArt.cpp: the glow, reveal and ground models of items on the ground and the fixture gadget model.
#include "Tools/Pack/PackItemArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/PackCharacter.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t PACK_ITEM_ART_EVENT_EXECUTE = 1;
constexpr uint32_t PACK_ITEM_ART_POINT_SHIFT = 8; // a track's flags name how many points hang on its node
constexpr uint32_t PACK_ITEM_ART_SEQUENCE_TICKS = 50000;

// A model of one flat square of half side h, textured with the character fixture's texture, whose skeleton
// carries sequences {id, execute event ticks or 0 for none, length} and the points.
struct PackItemArtSequence {
    uint32_t id, eventTicks, ticks;
};
std::vector<uint8_t> PackItemArtModel(float h, const std::vector<PackItemArtSequence>& sequences,
                                      const std::vector<MdlPackPoint>& points) {
    MdlPackDesc skeleton;
    skeleton.sectionFlags = 0x10 | 0x100 | (points.empty() ? 0 : 0x8);
    MdlPackTrack track;
    track.flags = (uint32_t)points.size() << PACK_ITEM_ART_POINT_SHIFT;
    skeleton.tracks = {track};
    skeleton.points = points;
    skeleton.sequences.clear();
    for (const PackItemArtSequence& s : sequences) {
        const uint8_t first = (uint8_t)skeleton.events.size();
        if (s.eventTicks) skeleton.events.push_back({s.eventTicks, (uint8_t)PACK_ITEM_ART_EVENT_EXECUTE});
        skeleton.sequences.push_back({s.id, {0, s.ticks}, first, (uint8_t)skeleton.events.size()});
    }
    MdlPackGeometry geometry;
    geometry.layered = {MdlDescLayeredMtl{0x1, 0, 0, {MdlDescStage{}}}}; // seen from both sides
    MdlPackGeoset square;
    square.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.fractions = {{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}};
    geometry.geosets = {square};
    wchar texture[FILE_ID_PATH_CHARS];
    FileIdToPath(MDL_CHAR_TEXTURE_FILE_ID, texture);
    return MdlWritePackedContainer(2, {
                                          {3000, MdlWritePackedGeometry(geometry)},
                                          {3001, MdlWritePackedSkeleton(skeleton)},
                                          {3003, MdlWritePackedNameList({texture})},
                                      });
}

} // namespace

namespace {

// The four models, compressed as a file server delivers them.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackItemArtModels() {
    return {
        {PACK_ITEM_GLOW_ID, PackItemArtModel(12, {{0, 0, PACK_ITEM_ART_SEQUENCE_TICKS}}, {})},
        {PACK_ITEM_REVEAL_ID, PackItemArtModel(16, {{0, 0, PACK_ITEM_REVEAL_TICKS}}, {})},
        {PACK_ITEM_GROUND_MODEL_ID,
         PackItemArtModel(8, {{PACK_ITEM_IDLE_SEQUENCE, 0, PACK_ITEM_ART_SEQUENCE_TICKS}}, {})},
        {PACK_GADGET_MODEL_ID,
         PackItemArtModel(
             30,
             {{PACK_GADGET_SEQ_CLOSED, 0, PACK_ITEM_ART_SEQUENCE_TICKS},
              {PACK_GADGET_SEQ_OPEN, PACK_GADGET_OPEN_EVENT_TICKS, PACK_ITEM_ART_SEQUENCE_TICKS},
              {PACK_GADGET_SEQ_LAUNCH, PACK_GADGET_LAUNCH_EVENT_TICKS, PACK_ITEM_ART_SEQUENCE_TICKS}},
             {{PACK_GADGET_LAUNCH_POINT, {0, 0, PACK_GADGET_LAUNCH_POINT_Z}}})},
    };
}

} // namespace

bool PackItemArt(std::string* error) {
    for (const auto& [fileId, packed] : PackItemArtModels())
        if (!PackModelFile(fileId, packed)) {
            *error = "the item or gadget model " + std::to_string(fileId) + " did not expand";
            return false;
        }
    return true;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackItemArtServedFiles() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files = PackItemArtModels();
    std::vector<uint8_t> texture = PackCharacterTexture();
    if (texture.empty()) return {};
    files.push_back({MDL_CHAR_TEXTURE_FILE_ID, std::move(texture)});
    return files;
}
