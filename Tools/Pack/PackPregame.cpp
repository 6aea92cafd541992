// PackPregame.cpp: the placeholder models of the pregame sets.
#include "Tools/Pack/PackPregame.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackTexture.h"

#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Char/UiChSelector.h"
#include "Vq/Ui/UiCardSelect.h"

#include <algorithm>

namespace {

constexpr unsigned PACK_PREGAME_FIRST_KIND = 6; // bird points of the first id; the rest take the second
constexpr int32_t PACK_PREGAME_TICKS = 100000; // a second

// A small model without lights or sounds: the fixture's geometry on one still node.
MdlDesc PackPregameBase() {
    MdlDesc desc = MdlFixtureModel();
    // Lights, sounds, points and sequences of the fixture are dropped, counts along with their
    // lists, so that a model holds just what PackPregameModel adds to it. The one sequence left
    // has id 1 and runs from tick 0 to 100000.
    desc.lightRecords.clear();
    desc.lightCount = 0;
    desc.soundNames.clear();
    desc.soundRecords.clear();
    desc.sounds = 0;
    desc.pointIds = {};
    desc.pointOffsets = {};
    desc.sequenceRecords = {{1, 0, PACK_PREGAME_TICKS}};
    return desc;
}

constexpr unsigned PACK_PREGAME_NODE_POINT_SHIFT = 8; // a node's flags name how many points hang on it

// Points hang on the single node, so its flags are rewritten from the list's size at each call:
// after a third point they are 3 << 8 = 0x300. Adding to pointIds or pointOffsets directly would
// leave that count behind.
void PackPregameAddPoint(MdlDesc* desc, uint32_t id, const MathVec3& offset) {
    desc->pointIds.push_back(id);
    desc->pointOffsets.push_back(offset);
    desc->nodeFlags = {(uint32_t)desc->pointIds.size() << PACK_PREGAME_NODE_POINT_SHIFT};
}

} // namespace

// Each index gives its own place: 0 is (100, 200, -300), 7 is (170, 200, -307).
MathVec3 PackPregameBirdPoint(unsigned i) {
    return {100.0f + 10.0f * (float)i, 200.0f, -300.0f - (float)i};
}

MathVec3 PackPregamePlacementPoint(unsigned i) {
    return {-20.0f + 7.0f * (float)i, 15.0f, 0};
}

// Starts from the plain base and adds the points, sequences or camera the file id calls for. Ids
// without a case, such as props and skies, keep the base as it is.
MdlDesc PackPregameModel(uint32_t fileId, const PackPregameRig& rig) {
    MdlDesc desc = PackPregameBase();
    switch (fileId) {
    case PRE_CH1_BIRDS:
    case PRE_CH2_BIRDS:
        // Sequences by ascending id: the lookups halve the list.
        desc.sequenceRecords = {{PRE_ANIM_FLOCK, 0, 4 * PACK_PREGAME_TICKS}, {PRE_ANIM_BIRD, 0, PACK_PREGAME_TICKS}};
        // With 8 bird points, 0 to 5 take the first id and 6 and 7 the second; with 6 or fewer the
        // second id does not occur.
        for (unsigned i = 0; i < rig.birdPoints; ++i)
            PackPregameAddPoint(&desc, i < PACK_PREGAME_FIRST_KIND ? PRE_POINT_BIRD_A : PRE_POINT_BIRD_B,
                                PackPregameBirdPoint(i));
        break;
    case PRE_CH1_PLACEMENT_RIG:
        desc.sequenceRecords = {{PRE_ANIM_PLACEMENT, 0, 2 * PACK_PREGAME_TICKS}};
        for (unsigned i = 0; i < rig.placementPoints; ++i)
            PackPregameAddPoint(&desc, PRE_POINT_BIRD_A, PackPregamePlacementPoint(i));
        break;
    case PRE_CH1_CAMERA_RIG: {
        // The sequence's end is in ticks, the camera's keys in seconds. The cast comes before the
        // multiplication, so the flight length has to be whole seconds for both to end together.
        desc.sequenceRecords = {{PRE_ANIM_CAMERA_FLIGHT, 0, (int32_t)PACK_PREGAME_FLIGHT_SECONDS * PACK_PREGAME_TICKS}};
        MdlDescCamera camera;
        camera.rotation = {0, 0, 0, 1};
        camera.fov = PACK_PREGAME_FLIGHT_FOV;
        camera.positionKeys = {{0.0f, {0, 0, 0}}, {PACK_PREGAME_FLIGHT_SECONDS, PACK_PREGAME_FLIGHT_END}};
        desc.cameras = {camera};
        break;
    }
    case PRE_CH1_SCENE:
    case PRE_CH2_SCENE:
    case PRE_CH3_SCENE:
    case PRE_CH4_SCENE:
        PackPregameAddPoint(&desc, PRE_POINT_PLACEMENT, PACK_PREGAME_SPOT);
        break;
    default:
        break;
    }
    return desc;
}

std::vector<uint32_t> PackPregameModelIds() {
    std::vector<uint32_t> ids = {
        PRE_CH1_SCENE,       PRE_CH1_BIRDS,       PRE_CH1_CAMERA_RIG,  PRE_CH1_PLACEMENT_RIG, PRE_CH1_SLOW_PROP,
        PRE_CH2_SCENE,       PRE_CH2_SPOT,        PRE_CH2_SPOT_SCALED, PRE_CH2_BIRDS,         PRE_CH2_SKY,
        PRE_CH3_SCENE,       PRE_CH3_PROP_1,      PRE_CH3_PROP_2,      PRE_CH3_SPOT_SCALED,   PRE_CH3_TARGET_PROP_1,
        PRE_CH3_TARGET_PROP_2, PRE_CH3_SKY,       PRE_CH4_SCENE,       PRE_CH4_FOCUS_PROP,    PRE_CH4_PROP_1,
        PRE_CH4_PROP_2,      PRE_CH4_PROP_3,      PRE_CH4_PROP_4,      PRE_CH4_SKY,
    };
    // std::unique drops only neighbours that are equal, so the sort must come first. An id listed
    // under two names is then written once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

void PackPregameWriteModels(HArchive archive, const PackPregameRig& rig) {
    for (uint32_t id : PackPregameModelIds())
        PackWriteArchiveStream(archive, id, 2, MdlWriteFile(PackPregameModel(id, rig)));
}

namespace {

constexpr uint32_t PACK_PREGAME_POINT_SHIFT = 8; // a track's flags name how many points hang on its node
constexpr uint32_t PACK_PREGAME_CAMERAS_CHUNK = 3006;

// Half the side of the placeholder square for a file: the scenes and skies large, the birds small.
float PackPregameHalfSide(uint32_t fileId) {
    switch (fileId) {
    case PRE_CH1_SCENE:
    case PRE_CH2_SCENE:
    case PRE_CH3_SCENE:
    case PRE_CH4_SCENE:
        return 400;
    case PRE_CH2_SKY:
    case PRE_CH3_SKY:
    case PRE_CH4_SKY:
        return 4000;
    case PRE_CH1_BIRDS:
    case PRE_CH2_BIRDS:
        return 3;
    default:
        return 20;
    }
}

} // namespace

// Takes points, sequences and cameras from the same description as the unpacked model, but
// replaces its geometry with one flat textured square, sized by file id.
std::vector<uint8_t> PackPregamePackedModel(uint32_t fileId, const PackPregameRig& rig) {
    const MdlDesc desc = PackPregameModel(fileId, rig);
    MdlPackDesc skeleton;
    skeleton.sectionFlags = 0x8 | 0x10;
    MdlPackTrack track;
    // The count must match the points handed over from the same description just below.
    track.flags = (uint32_t)desc.pointIds.size() << PACK_PREGAME_POINT_SHIFT;
    skeleton.tracks = {track};
    MdlPackTakePointsAndSequences(desc, &skeleton);
    MdlPackGeometry geometry;
    geometry.layered = {MdlDescLayeredMtl{0x1, 0, 0, {MdlDescStage{}}}}; // seen from both sides
    MdlPackGeoset square;
    const float h = PackPregameHalfSide(fileId);
    // Four corners of three floats each, around the origin at z = 0: for h = 3 the square is 6
    // units wide. The two triangles share the diagonal from corner 0 to corner 2, and the
    // fractions follow the corners' order.
    square.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
    square.indices = {0, 1, 2, 0, 2, 3};
    square.fractions = {{0, 0}, {65535, 0}, {65535, 65535}, {0, 65535}};
    geometry.geosets = {square};
    wchar texture[FILE_ID_PATH_CHARS];
    // The models name their texture by a path made from its id; PackPregameServedFiles supplies
    // the file under that same id.
    FileIdToPath(PACK_PREGAME_TEXTURE_ID, texture);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks = {
        {3000, MdlWritePackedGeometry(geometry)},
        {3001, MdlWritePackedSkeleton(skeleton)},
        {3003, MdlWritePackedNameList({texture})},
    };
    // Only the camera rig has cameras; appended last, its chunk keeps the chunk ids ascending.
    if (!desc.cameras.empty()) chunks.push_back({PACK_PREGAME_CAMERAS_CHUNK, MdlWriteCameras(desc)});
    return MdlWritePackedContainer(2, chunks);
}

std::vector<PackPregameFile> PackPregameServedFiles() {
    std::vector<PackPregameFile> files;
    // The empty braces leave the rig's point counts at the defaults of PackPregameRig.
    for (uint32_t id : PackPregameModelIds()) files.push_back({id, PackPregamePackedModel(id, {})});
    files.push_back({PACK_PREGAME_TEXTURE_ID, PackPlainTexture(PACK_PREGAME_MODEL_ARGB)});
    files.push_back({PRE_WATER_PATTERN, PackPlainTexture(PACK_PREGAME_WATER_ARGB)});
    files.push_back({PRE_WATER_PERTURBATION, PackPlainTexture(0xFF808080)});
    files.push_back({CARD_SELECT_FILE_BORDER, PackPlainTexture(PACK_PREGAME_CARD_BORDER_ARGB)});
    files.push_back({CARD_SELECT_FILE_CAPTION, PackPlainTexture(PACK_PREGAME_CAPTION_ARGB)});
    // The selector's backdrop for a character without a known region (the demo character's summary names none).
    files.push_back({UI_CH_SELECTOR_BACKDROP_DEFAULT, PackBandTexture(64, 16, {0xFF384858, 0xFF58687A})});
    // Models and textures were added in separate runs, so the whole list is put in order of id
    // here. Duplicates are not dropped as they are for the model ids, so an added file needs an id
    // of its own.
    std::sort(files.begin(), files.end(),
              [](const PackPregameFile& a, const PackPregameFile& b) { return a.fileId < b.fileId; });
    return files;
}
