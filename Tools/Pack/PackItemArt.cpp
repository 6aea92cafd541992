// PackItemArt.cpp: the glow, reveal and ground models of items on the ground, the fixture gadget model and
// item models with their interface pictures and the fight's effect model.
#include "Tools/Pack/PackItemArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackTexture.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t PACK_ITEM_ART_EVENT_EXECUTE = 1;
constexpr uint32_t PACK_ITEM_ART_POINT_SHIFT = 8; // a track's flags name how many points hang on its node
constexpr uint32_t PACK_ITEM_ART_SEQUENCE_TICKS = 50000;
constexpr unsigned PACK_ITEM_ART_CONTAINER = 2, PACK_ITEM_ART_PICTURE_CONTAINER = 5;
constexpr uint32_t PACK_ITEM_ART_PICTURE_CHUNK = 4003;
constexpr uint32_t PACK_ITEM_ART_CLEAR = 0x00000000, PACK_ITEM_ART_STEEL = 0xFFD0D8E0,
                   PACK_ITEM_ART_HILT = 0xFF805020, PACK_ITEM_ART_FACE = 0xFF3060B0,
                   PACK_ITEM_ART_RIM = 0xFFD0A030;

// The blit texture a dye colours on an item model linked to a figure (its armour texture).
constexpr uint8_t PACK_ITEM_ART_ARMOUR_SLOT = 1;

// A model of one flat square of half side h, textured with the character fixture's texture, whose skeleton
// carries sequences {id, execute event ticks or 0 for none, length} and the points; with armour, its one
// stage samples that texture as the armour texture.
struct PackItemArtSequence {
    uint32_t id, eventTicks, ticks;
};
std::vector<uint8_t> PackItemArtModel(float h, const std::vector<PackItemArtSequence>& sequences,
                                      const std::vector<MdlPackPoint>& points,
                                      const std::vector<uint8_t>& picture = {}, bool armour = false) {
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
    if (armour) {
        geometry.modeWord = 1;
        geometry.layered[0].stages[0].mode = PACK_ITEM_ART_ARMOUR_SLOT;
    }
    MdlPackGeoset square;
    square.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.fractions = {{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}};
    geometry.geosets = {square};
    wchar texture[FILE_ID_PATH_CHARS];
    FileIdToPath(MDL_CHAR_TEXTURE_FILE_ID, texture);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks = {
        {3000, MdlWritePackedGeometry(geometry)},
        {3001, MdlWritePackedSkeleton(skeleton)},
        {3003, MdlWritePackedNameList({texture})},
    };
    if (picture.empty()) return MdlWritePackedContainer(PACK_ITEM_ART_CONTAINER, chunks);
    chunks.push_back({PACK_ITEM_ART_PICTURE_CHUNK, picture});
    return MdlWritePackedContainer(PACK_ITEM_ART_PICTURE_CONTAINER, chunks);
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

std::vector<uint32_t> PackItemPictureTexels(PackItemPicture picture) {
    constexpr int side = (int)PACK_ITEM_PICTURE_SIDE;
    std::vector<uint32_t> texels(PACK_ITEM_PICTURE_SIDE * PACK_ITEM_PICTURE_SIDE, PACK_ITEM_ART_CLEAR);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint32_t& texel = texels[y * side + x];
            if (picture == PackItemPicture::Blade) {
                // A blade from the lower left to the upper right, its hilt across near the lower end.
                const int along = x + (side - 1 - y), across = x - (side - 1 - y);
                if (std::abs(across) <= 4 && along >= 24 && along <= 118) texel = PACK_ITEM_ART_STEEL;
                if (std::abs(along - 30) <= 3 && std::abs(across) <= 14) texel = PACK_ITEM_ART_HILT;
                if (std::abs(across) <= 3 && along >= 8 && along < 27) texel = PACK_ITEM_ART_HILT;
            } else if (picture == PackItemPicture::Shield) {
                // A round shield: a blue face in a golden rim, a boss at its centre.
                const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side, r2 = dx * dx + dy * dy;
                if (r2 <= 56 * 56) texel = PACK_ITEM_ART_RIM;
                if (r2 <= 46 * 46) texel = PACK_ITEM_ART_FACE;
                if (r2 <= 10 * 10) texel = PACK_ITEM_ART_RIM;
            } else {
                // A bag: a round leather body under a neck tied with a golden cord.
                const int dx = 2 * x + 1 - side, dy = 2 * y - 80;
                if (dx * dx + dy * dy <= 40 * 40) texel = PACK_ITEM_ART_HILT;
                if (std::abs(dx) <= 12 && y >= 10 && y < 24) texel = PACK_ITEM_ART_HILT;
                if (std::abs(dx) <= 16 && y >= 20 && y < 24) texel = PACK_ITEM_ART_RIM;
            }
        }
    return texels;
}

std::vector<uint8_t> PackItemPictureModel(PackItemPicture picture, bool dyeable) {
    const std::vector<uint8_t> texture =
        PackImageTexture(PACK_ITEM_PICTURE_SIDE, PACK_ITEM_PICTURE_SIDE, PackItemPictureTexels(picture));
    if (texture.empty()) return {};
    return PackItemArtModel(8, {{PACK_ITEM_IDLE_SEQUENCE, 0, PACK_ITEM_ART_SEQUENCE_TICKS}}, {}, texture,
                            dyeable);
}

std::vector<uint8_t> PackEffectModel() {
    return PackItemArtModel(6, {{0, 0, PACK_EFFECT_TICKS}}, {});
}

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
