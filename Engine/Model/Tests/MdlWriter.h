// MdlWriter.h: writes expanded model files from a small description, for tests, benchmarks and fuzz seeds;
// never linked into the client. Each Write* call gives one chunk's bytes exactly as the expansion lays them
// out; MdlWriteFile puts them into a container (the file's stream 2).
#pragma once

#include "Engine/Model/MdlFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MdlDescStage {
    uint16_t layerFlags = 0x1; // file flags
    int8_t texArray = 0;
    uint32_t texTransform = 0;
    uint8_t texOp = 0;
    uint8_t texIndex = 0;
    uint8_t mode = 0; // written only with a mode word
};
struct MdlDescLayeredMtl {
    uint8_t flags = 0;
    uint8_t op = 0;
    uint8_t pixelShader = 0;
    std::vector<MdlDescStage> stages;
    uint32_t animKey = 0;
};
struct MdlDescBinaryMtl {
    uint8_t flags = 0;
    std::vector<uint16_t> stageFlags; // one texture reference each
    std::vector<std::string> constants;
    uint8_t name = 0; // index in binaryNames
    std::vector<uint32_t> constFlags, constKeys; // parallel to constants (0 when missing)
};
// A keyed track of the skeleton: key times in ticks, then every key's value bytes.
struct MdlDescKeyedTrack {
    uint32_t key;
    std::vector<int32_t> times;
    std::vector<uint8_t> values;
};
struct MdlDescGeoset {
    uint16_t material = 0;
    uint32_t vertexCount = 3;
    std::vector<uint16_t> indices = {0, 1, 2};
    uint32_t level1Count = 0, level2Count = 0; // 0: the level-0 count (indices shared)
    unsigned texSets = 1;
    bool tangents = false, bitangents = false;
    std::vector<uint32_t> vertsPerGroup = {3};
    std::vector<uint32_t> transformIds = {0};
    std::vector<uint32_t> transformsPerGroup; // when not empty, written in place of all ids to group 0
    std::vector<MathVec3> positions;          // when not empty, vertex v's position (else (v, 0, 0))
};
struct MdlDescMesh {
    std::vector<uint16_t> indices = {0, 1, 2};
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
};
struct MdlDescCloud {
    int32_t bone = 0;
    uint32_t material = 0;
    float scale = 1;
    float lifetime[2] = {0, 0}; // words 13 and 14
    uint32_t scaleKey = 0;      // word 3: the curve of the scale ramp
    uint32_t flags = 0;         // word 0
};
struct MdlDescLightningPoint {
    uint32_t slot = 0; // action point
    uint32_t kind = 0;
    float period = 1;
    float radius[2] = {0, 1};
    uint32_t targets = 1; // sources only
};
struct MdlDescLightning {
    uint32_t flags = 0;
    uint32_t material = 0;
    float lifetime[2] = {0.1f, 0.2f};
    uint32_t segments = 4;
    std::vector<MdlDescLightningPoint> sources = {MdlDescLightningPoint{}};
    std::vector<MdlDescLightningPoint> targets = {MdlDescLightningPoint{}};
};
struct MdlDescCylinder {
    uint32_t index;
    float radius, maximum, minimum;
};
struct MdlDescCamera {
    float positionTime = 0, rotationTime = 0, fovTime = 0; // one key of each list
    uint32_t id = 0;
    MathVec3 position = {0, 0, 0}; // the camera's own values
    std::array<float, 4> rotation = {0, 0, 0, 0};
    float fov = 0;
    // When not empty: the position keys {seconds, value} in place of the three single keys (then no rotation
    // or field-of-view keys).
    std::vector<std::pair<float, MathVec3>> positionKeys;
};

struct MdlDescLight {
    uint8_t type = 0;
    uint8_t rgb[3] = {255, 255, 255};
    float intensity = 1, nearDist = 0, farDist = 0;
    MathVec3 place = {0, 0, 0}; // position or direction in its node's space
};
// A light animation (geometry section 0x40): key times in seconds.
struct MdlDescLightAnim {
    uint32_t light = 1; // 1-based
    std::vector<float> colorTimes;
    std::vector<std::array<uint8_t, 3>> colors;
    std::vector<float> times[3];  // intensity, near, far
    std::vector<float> values[3];
};
// A visibility track (skeleton section 0x400): key times in ticks.
struct MdlDescVisTrack {
    uint8_t gate = 0;
    uint8_t start = 0;
    std::vector<int32_t> times;
};
struct MdlDescVisTarget {
    uint32_t type, index;
};
struct MdlDescSound {
    uint32_t sequence = 0x10000; // not below the sequence count: ambient
    uint32_t key = 0;
    uint32_t file = 0;
    float value = 1;
    int16_t offset[3] = {};
};
struct MdlDescChild {
    int32_t time = 0x7FFFFFFF;
    uint32_t name = 0; // index in childNames
    uint32_t flag = 0; // 0: spawned when its time passes
};
struct MdlDescSequence {
    uint32_t id = 0;
    int32_t start = 0, end = 0;
    uint32_t loopStart = 0; // ticks after start
    uint8_t skeleton = 0;   // 0: the file's own tracks, k: its k-th animation file
};

struct MdlDescDeformer {
    uint32_t id;                 // the sequence's animation id
    std::vector<uint32_t> nodes; // node index + 1 each
};

struct MdlDesc {
    // Geometry.
    uint32_t geometryVersion = MDL_FILE_VERSION;
    uint32_t modeWord = 0;
    uint32_t classFlags = 0;
    bool forceGroups = false;
    unsigned lightCount = 0;
    std::vector<MdlDescLayeredMtl> layered;
    std::vector<MdlDescBinaryMtl> binary;
    std::vector<MdlDescGeoset> geosets = {MdlDescGeoset{}};
    std::vector<MdlDescMesh> collision;
    std::vector<MdlDescMesh> records0x400;
    std::vector<int32_t> streakGroupBones;
    unsigned streaks = 0;
    std::vector<MdlDescCloud> clouds;
    std::vector<MdlDescLightning> lightnings; // section 0x80
    unsigned emitters = 1;
    std::vector<std::u16string> textureNames = {u"white.dds"};
    std::vector<std::u16string> binaryNames; // chunk 4013 when not empty
    // Skeleton.
    uint32_t skeletonVersion = MDL_FILE_VERSION;
    uint32_t sectionFlags = 0;
    uint32_t skeletonClassFlags = 0;
    std::vector<MdlDescCylinder> cylinders;
    unsigned actionPoints = 1;
    std::vector<uint16_t> trackKeys = {0, 0, 0}; // key counts of each track
    // Key k's values of every track's position and rotation (x, y, z, w) lists; zeros past their ends.
    std::vector<MathVec3> trackPositions;
    std::vector<std::array<float, 4>> trackRotations;
    unsigned tracks = 1;                         // nodes, all alike
    int32_t trackWord = 0;
    unsigned sequences = 1;
    std::vector<int32_t> eventTicks;
    unsigned sounds = 0;
    unsigned records0x40 = 0;
    float fileScale = 1;
    std::vector<MdlDescCamera> cameras;
    std::vector<std::u16string> soundNames, animationNames; // chunks 4006 and 4008 when not empty
    // When not empty these replace lightCount, actionPoints, sequences and sounds with records of content.
    std::vector<MdlDescLight> lightRecords;
    std::vector<MdlDescLightAnim> lightAnims;
    std::vector<std::vector<MdlDescVisTarget>> visTargets; // geometry section 0x100, one list per track
    std::vector<MdlDescVisTrack> visTracks;
    // Skeleton tracks after the records0x40 placeholders: colours (section 0x40, 4 bytes a key) and
    // scalars (section 0x800, a float a key).
    std::vector<MdlDescKeyedTrack> colorTracks, scalarTracks;
    std::vector<uint32_t> pointIds;
    std::vector<MathVec3> pointOffsets; // from their nodes, parallel to pointIds (zero when missing)
    std::vector<uint32_t> nodeFlags;    // of the first nodes (zero for the rest)
    std::vector<MdlDescSequence> sequenceRecords;
    std::vector<MdlDescSound> soundRecords;
    std::vector<MdlDescDeformer> deformers; // section 0x4000, ordered by id
    uint32_t attachValue = 0;
    std::vector<MdlDescChild> children;     // section 0x8000
    std::vector<std::u16string> childNames; // chunk 4014 when not empty
    std::vector<uint8_t> skeletonChunk;     // when not empty, chunk 4001 as it stands (an expanded one)
};

// The collision container (stream 11).
struct MdlDescPlaneGroup {
    uint32_t kind = 0;
    unsigned planes = 1;              // generated planes {0, 0, -1, index}, when values is empty
    std::vector<MathPlane> values;    // else these planes
};
struct MdlDescCollisionFile {
    bool classFlags = true;
    uint32_t geometryFlags = 0, skeletonFlags = 0;
    unsigned shapes = 0, cylinders = 0; // 16-byte records, byte i of record r is r + i
    std::vector<MdlDescPlaneGroup> planeGroups;
};

std::vector<uint8_t> MdlWriteGeometry(const MdlDesc& desc);
// The first material table of a geometry chunk (the same bytes in its compressed and expanded forms): each
// material's head, then the stages' fields column by column; the stage modes only with a mode word.
std::vector<uint8_t> MdlWriteLayeredTable(const std::vector<MdlDescLayeredMtl>& layered, bool modeWord);
std::vector<uint8_t> MdlWriteSkeleton(const MdlDesc& desc);
std::vector<uint8_t> MdlWriteCameras(const MdlDesc& desc);
std::vector<uint8_t> MdlWriteNameList(const std::vector<std::u16string>& names);
// The container of type 2 with chunks 4000, 4001, 4005 and, when they have content, 4006, 4008 and 4009.
std::vector<uint8_t> MdlWriteFile(const MdlDesc& desc);
std::vector<uint8_t> MdlWriteCollisionFile(const MdlDescCollisionFile& desc);

// The fixture model the content-pack tool stores and the model printer shows: two geosets (the second with
// its own coarser levels), three action points, two sequences, a light, two materials and an ambient sound.
MdlDesc MdlFixtureModel();
constexpr uint32_t MDL_FIXTURE_SOUND_ID = 5000; // the archive file its sound names
