// PackQuest.cpp: the quest and mission HUD's fixture content: the completion models and the flat art.
#include "Tools/Pack/PackQuest.h"

#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackCharacter.h"

#include <algorithm>

namespace {

// Builds the packed completion models in memory and pairs them with the flat art, for two outlets:
// PackQuestContent stores them, PackQuestServedFiles returns them as a list. Both take model bytes
// from PackQuestModelFile and art from the same table, so a change here reaches both. Sequence
// times and rotation keys share one tick clock, so they must be changed together.
constexpr uint32_t PACK_QUEST_TICKS = 100000; // the model's clock: ticks a second
constexpr uint32_t PACK_QUEST_SEQUENCE_TICKS = (uint32_t)(PACK_QUEST_SEQUENCE_SECONDS * PACK_QUEST_TICKS);
// Why a gap between sequences: the node's keys of one sequence must not meet those of the next.
constexpr uint32_t PACK_QUEST_SLOT_TICKS = 2 * PACK_QUEST_SEQUENCE_TICKS;
// Angles are unsigned 16-bit with zero in the middle; a quarter turn of 16384 makes a full turn
// 65536 steps.
constexpr uint16_t PACK_QUEST_ANGLE_ZERO = 32768, PACK_QUEST_ANGLE_QUARTER = 16384;
constexpr float PACK_QUEST_PLATE_HALF = 20;
const PackFlatArtDesc PACK_QUEST_ART[] = {
    {PACK_QUEST_PICTURE_ID, 256, 256, 0, 0},
    {PACK_QUEST_BAR_BORDER_ID, 128, 128, 32, 32},
};

} // namespace

// Gives each id its own slot on the clock: with two ids the sequences run 0 to 100000 and 200000
// to 300000. One track holds the keys of all of them, two per sequence, added in rising time
// order.
std::vector<uint8_t> PackQuestModelFile(const uint32_t (&animations)[PACK_QUEST_MODEL_ANIMATIONS]) {
    std::vector<uint32_t> ids;
    for (uint32_t id : animations)
        if (id) ids.push_back(id);
    // Lookups halve the list: ascending ids.
    std::sort(ids.begin(), ids.end());
    MdlPackDesc skeleton;
    skeleton.cylinders = {{0, PACK_QUEST_PLATE_HALF, 0, -1}};
    // Only the ids passed in may remain, whatever a fresh description holds.
    skeleton.sequences.clear();
    MdlPackTrack& track = skeleton.tracks[0];
    for (size_t i = 0; i < ids.size(); ++i) {
        MdlPackSequence sequence;
        sequence.id = ids[i];
        sequence.words[0] = (uint32_t)i * PACK_QUEST_SLOT_TICKS;
        sequence.words[1] = sequence.words[0] + PACK_QUEST_SEQUENCE_TICKS;
        skeleton.sequences.push_back(sequence);
        const uint16_t still[3] = {PACK_QUEST_ANGLE_ZERO, PACK_QUEST_ANGLE_ZERO, PACK_QUEST_ANGLE_ZERO};
        track.rotations.push_back({sequence.words[0], {still[0], still[1], still[2]}});
        // The end key differs from the start key in the third angle alone: 32768 + 16384 = 49152.
        track.rotations.push_back(
            {sequence.words[1],
             {still[0], still[1], (uint16_t)(PACK_QUEST_ANGLE_ZERO + PACK_QUEST_ANGLE_QUARTER)}});
    }
    // A square plate about the node, facing the camera above it.
    MdlPackGeoset plate;
    const float h = PACK_QUEST_PLATE_HALF;
    // Four corners of a 40 by 40 square, three floats each. The fractions follow the same corner
    // order, and the two triangles share the diagonal from corner 0 to 2.
    plate.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
    plate.fractions = {{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}};
    plate.indices = {0, 1, 2, 0, 2, 3};
    MdlPackGeometry geometry;
    geometry.geosets = {plate};
    return MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                       {3001, MdlWritePackedSkeleton(skeleton)},
                                       {3003, MdlWritePackedNameList({u"white.dds"})}});
}

// Stops at the first failure; files stored before it are not taken back.
bool PackQuestContent(std::string* error) {
    for (const PackQuestModel& model : PACK_QUEST_MODELS) {
        if (!PackModelFile(model.fileId, PackQuestModelFile(model.animations))) {
            *error = "completion model " + std::to_string(model.fileId) + " did not expand";
            return false;
        }
    }
    for (const PackFlatArtDesc& desc : PACK_QUEST_ART)
        if (!PackWriteFlatArt(nullptr, desc, error)) return false;
    return true;
}

// All or nothing: if one art file fails, the models already built are dropped too and the reason
// is discarded.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackQuestServedFiles() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files;
    for (const PackQuestModel& model : PACK_QUEST_MODELS)
        files.emplace_back(model.fileId, PackQuestModelFile(model.animations));
    for (const PackFlatArtDesc& desc : PACK_QUEST_ART) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!PackFlatArtFile(desc, &bytes, &error)) return {};
        files.emplace_back(desc.fileId, std::move(bytes));
    }
    // The tables are not in id order: model 9179 is listed last but must come out first, and the
    // art ids fall between the models.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}
