// MdlFile.h: the expanded chunks of a model file as the loader reads them into the shared skeleton and
// geometry records: chunk ids, failure codes, the records, and the readers. Every integer of a chunk is
// little-endian and every read stays inside its chunk; a record owns a copy of its chunk, and the sections
// that are kept as they stand point into that copy.
#pragma once

#include "Base/Services/Riff.h"
#include "Engine/Gr/Gr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Chunks of the expanded main container (stream 2) and the collision container (stream 11).
enum : uint32_t {
    MDL_CHUNK_GEOMETRY = 4000,
    MDL_CHUNK_SKELETON = 4001,
    MDL_CHUNK_TEXTURE_NAMES = 4005,
    MDL_CHUNK_SOUND_NAMES = 4006,
    MDL_CHUNK_ANIMATION_NAMES = 4008,
    MDL_CHUNK_CAMERAS = 4009,
    MDL_CHUNK_TEXTURE_NAMES_2 = 4013,
    MDL_CHUNK_CHILD_NAMES = 4014,
};

constexpr uint32_t MDL_FILE_VERSION = 38;
constexpr unsigned MDL_GEOMETRY_HEADER_BYTES = 84;
constexpr unsigned MDL_SKELETON_HEADER_BYTES = 88;
constexpr unsigned MDL_MAX_GEOSETS = 254;
constexpr unsigned MDL_MAX_LIGHTS = 4;
constexpr unsigned MDL_CYLINDERS = 3;
constexpr uint8_t MDL_PIXELSHADER_AMAT = 8; // a pixel-shader id that expanded files never carry
constexpr int32_t MDL_TICKS_PER_SECOND = 100000;

// Failure codes of the readers (0 success).
enum EMdlFail : unsigned {
    MDL_OK = 0,
    MDL_FAIL_ANIMATION_FILE = 2,
    MDL_FAIL_SHORT = 3,
    MDL_FAIL_LEFT_OVER = 4, // bytes after the geometry or the cameras; a lineage failure of a skeleton
    MDL_FAIL_VERSION = 6,
    MDL_FAIL_NO_SEQUENCES = 8,
    MDL_FAIL_ACTION_POINTS = 9,
    MDL_FAIL_MATERIALS = 11,
    MDL_FAIL_TRACKS = 12,
    MDL_FAIL_CURVES = 13,
    MDL_FAIL_GEOSETS = 14,
    MDL_FAIL_PARTICLES = 15, // the geometry's particle block; a skeleton's section 0x400
    MDL_FAIL_CLOTH = 16,
    MDL_FAIL_SKEL_0x80 = 17,
    MDL_FAIL_SKEL_0x40 = 18,
    MDL_FAIL_CYLINDERS = 19,
    MDL_FAIL_LIGHTS = 20, // lights or the geometry's section 0x40
    MDL_FAIL_EVENTS = 23,
    MDL_FAIL_SOUNDS = 25,
    MDL_FAIL_CAMERAS = 26,
    MDL_FAIL_LIGHTNINGS = 27,
    MDL_FAIL_GEO_0x100 = 28,
    MDL_FAIL_STREAKS = 29,
    MDL_FAIL_SKEL_0x800 = 30,
    MDL_FAIL_SKEL_0x2000 = 31,
    MDL_FAIL_SKEL_0x1000 = 32,
    MDL_FAIL_SKEL_0x4000 = 33,
    MDL_FAIL_SKEL_0x8000 = 34,
};

// Bytes of a section kept as the file has them, inside the record's copy of its chunk.
struct MdlBytes {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
};

// ---- Names ------------------------------------------------------------------------------------------------

// Reads a name-list chunk (a 32-bit count, then that many UTF-16 strings each with its terminator) into
// *list and answers the count. A missing chunk gives an empty list; a string that runs past the chunk's end
// gives an empty list and an Error line.
unsigned MdlReadNameList(HRiff riff, uint32_t chunkId, std::vector<std::u16string>* list);

// ---- Geometry (chunk 4000) --------------------------------------------------------------------------------

// m_geometryFlags.
enum : uint32_t {
    MDL_GEO_FLAG_EXTRA_TRANSFORM = 0x1, // something moves with the transform that follows the bones
    MDL_GEO_FLAG_EFFECTS = 0x2,         // particle clouds, cloths or lightnings
    MDL_GEO_FLAG_RESERVED_TRANSFORM = 0x4,
    MDL_GEO_FLAG_GENERATED_COORDS = 0x8,
    MDL_GEO_FLAG_BLITS_ONLY = 0x10, // combined for an instance that keeps only its set blit slots
    MDL_GEO_FLAG_CLASS_0x1000 = 0x20,
};

struct MdlLayeredStage {
    uint32_t layerFlags;   // engine material flags (MdlConvertLayerFlags)
    int32_t texArray;      // a texture-coordinate set, or -1..-3 a generated source
    uint32_t texTransform; // key, 0 none
    uint32_t texOp;
    uint8_t texIndex; // low 7 bits: position in the texture names; top bit kept
    uint32_t mode;
};
struct MdlLayeredMtl {
    uint32_t flags[2]; // MdlConvertMtlFlags
    uint32_t blendOp;
    uint32_t animKey;
    uint8_t pixelShader;
    unsigned firstStage, stageCount;
};
struct MdlBinaryStage {
    uint32_t layerFlags;
    uint8_t value;
    uint32_t mode;
};
struct MdlBinaryMtl {
    uint32_t flags[2];
    uint8_t bytes[3]; // the file's bytes 1, 6 and 8, kept for the material builders
    uint32_t animKey;
    unsigned firstConst, constCount;
};
struct MdlConstant {
    uint32_t flags; // 0x2 and 0x4 select the skeleton table of animKey
    uint32_t animKey;
    uint32_t id; // GrMatConstFind of the name
};
struct MdlTexTransform {
    uint32_t flags; // 0x1 the projection transform
    uint32_t key;   // 0 takes a reserved texture transform
};

// Target types of a geometry's visibility lists (section 0x100): pairs of {type, index}.
enum : uint32_t {
    MDL_VIS_GEOSET = 0,
    MDL_VIS_LIGHT = 1,
    MDL_VIS_CLOUD = 2, // the cloud's emit flag
    MDL_VIS_POINT = 3, // the skeleton's action point
    MDL_VIS_CLOTH = 4,
    MDL_VIS_GEOSET_2 = 5,
};

struct MdlGeoset {
    uint16_t material;
    uint16_t marker;
    uint32_t indexCount[3];     // levels of detail 0 to 2
    const uint16_t* indices[3]; // a level whose count equals the level above shares its indices
    uint32_t vertexCount;
    uint32_t mdlFvf, grFvf, stride;
    const uint8_t* vertices;
    uint32_t groupCount;
    const uint8_t* groupTransformCounts; // groupCount 32-bit words
    uint32_t transformIdCount;
    const uint8_t* transformIds; // transformIdCount 32-bit words
    uint32_t seamCount;
    const uint8_t* seams; // seamCount 12-byte records
};

// The textures and material sets made for a geometry (MdlMaterialSet.h), made on first use.
struct MdlGeometryMaterials;
struct MdlGeometryMaterialsDelete {
    void operator()(MdlGeometryMaterials* materials) const;
};

// The shapes the diagnostic effect models derive from a geometry (MdlEffectModel.h), made on first use.
struct MdlEffectShapes;
struct MdlEffectShapesDelete {
    void operator()(MdlEffectShapes* shapes) const;
};

struct MdlGeometry {
    MdlGeometry() = default;
    MdlGeometry(const MdlGeometry&) = delete;
    MdlGeometry& operator=(const MdlGeometry&) = delete;
    ~MdlGeometry(); // closes the collision and detail-level geosets

    std::vector<uint8_t> m_chunk; // the copy that the MdlBytes and geoset pointers point into
    uint32_t m_headerWords[2] = {};
    uint32_t m_classFlags = 0;
    uint32_t m_geometryFlags = 0;
    uint32_t m_boneCount = 0;
    uint32_t m_modeWord = 0;

    unsigned m_lightCount = 0;
    MdlBytes m_lights; // 28-byte records
    std::vector<MdlBytes> m_animRecords; // light animations, key times in ticks
    std::vector<MdlLayeredMtl> m_layeredMtls;
    std::vector<MdlLayeredStage> m_layeredStages;
    std::vector<MdlBinaryMtl> m_binaryMtls;
    std::vector<MdlBinaryStage> m_binaryStages;
    std::vector<MdlConstant> m_constants;
    std::vector<MdlTexTransform> m_texTransforms;
    unsigned m_clothCount = 0;
    MdlBytes m_cloth;
    unsigned m_lightningCount = 0;
    MdlBytes m_lightnings, m_lightningSources, m_lightningTargets;
    std::vector<MdlGeoset> m_geosets;
    std::vector<HGrGeoset> m_collision;
    unsigned m_streakGroupCount = 0, m_streakCount = 0;
    MdlBytes m_streakGroups, m_streaks;
    std::vector<MdlBytes> m_records0x100; // visibility target lists, one per visibility track
    unsigned m_cloudCount = 0, m_emitterCount = 0, m_particleThird = 0;
    MdlBytes m_clouds, m_emitters, m_particlePoints;

    // Read from their own chunks before the geometry; the layered materials index the texture names.
    std::vector<std::u16string> m_textureNames;
    std::vector<std::u16string> m_textureNames2;

    // Made by the first instance build and shared by every instance: per geoset its graphics geosets of
    // detail levels 0 to 2 (a level with the count of the level above is a duplicate of it).
    std::vector<std::array<HGrGeoset, 3>> m_levelGeosets;

    std::unique_ptr<MdlGeometryMaterials, MdlGeometryMaterialsDelete> m_materials;
    std::unique_ptr<MdlEffectShapes, MdlEffectShapesDelete> m_effectShapes;
};

// Reads chunk 4000 into geometry, which must be empty but for its name lists. Answers a failure code; after
// a failure the record holds a partial read and is to be dropped by the caller. Needs a graphics device for
// the collision geosets.
unsigned MdlReadGeometry(MdlGeometry* geometry, const void* chunk, unsigned bytes);

// A file layer-flags word (low 24 bits) as engine material flags.
uint32_t MdlConvertLayerFlags(uint32_t fileFlags);
// A file material-flags byte as the two engine words.
void MdlConvertMtlFlags(uint8_t fileFlags, uint32_t words[2]);

// ---- Skeleton (chunk 4001) --------------------------------------------------------------------------------

// m_skeletonFlags.
enum : uint32_t {
    MDL_SKEL_FLAG_IMPOSTORS = 0x1,
    MDL_SKEL_FLAG_ANIMATES = 0x2,
    MODEL_SKELETON_FLAG_COMPOSITED = 0x4,
};

struct MdlCylinder {
    float radius, maximum, minimum;
};
struct MdlTrack {
    uint32_t words[4];
    uint16_t keyCounts[3]; // first keys, rotations, second keys
    const uint8_t* keys;   // times and values of the three lists, list after list
};
struct MdlCurve {
    uint32_t words[4];
    uint32_t key;
    uint16_t keyCounts[2];
    const uint8_t* keys;
};
struct MdlEvent {
    uint8_t kind;
    float seconds;
};

struct MdlSkeleton {
    std::vector<uint8_t> m_chunk; // the copy that the MdlBytes and record pointers point into
    uint32_t m_skeletonFlags = 0;
    uint32_t m_sectionFlags = 0;
    uint32_t m_signatures[2] = {};
    uint32_t m_classFlags = 0;
    float m_impostorDistance = 0; // a file's value not above 0 reads as MdlImpostorDistanceDefault
    uint32_t m_attachValue = 0;
    float m_fileScale = 0;
    MdlCylinder m_cylinders[MDL_CYLINDERS] = {{36, 72, 0}, {36, 72, 0}, {36, 72, 0}};

    unsigned m_actionPointCount = 0;
    MdlBytes m_actionPoints; // 24-byte records, the id first
    uint32_t m_trackWord = 0;
    std::vector<MdlTrack> m_tracks;
    std::vector<MdlBytes> m_records0x80;
    std::vector<MdlEvent> m_events;
    unsigned m_seqCount = 0;
    MdlBytes m_sequences; // 23-byte records
    std::vector<MdlBytes> m_deformers;
    unsigned m_soundCount = 0, m_extraSoundCount = 0;
    MdlBytes m_sounds; // m_soundCount x 22 bytes, then m_extraSoundCount x 12 bytes
    std::vector<MdlCurve> m_curves;
    // 0x400: visibility tracks {gate bit number (byte 0), start state (byte 1), key count, then the key
    // times and a word a key}.
    std::vector<MdlBytes> m_records0x40, m_records0x400, m_records0x800, m_records0x2000, m_records0x1000;
    unsigned m_childCount = 0;
    MdlBytes m_childTimes, m_childRecords; // 32-bit times; 8-byte records

    unsigned m_camerasRead = 0;
    unsigned m_cameraCount = 0;
    std::vector<uint8_t> m_cameras; // chunk 4009 with its key times in ticks
};

// Reads chunk 4001 into skeleton, which must be fresh. Answers a failure code; after a failure the record
// holds a partial read and is to be dropped by the caller.
unsigned MdlParseSkeleton(MdlSkeleton* skeleton, const void* chunk, unsigned bytes);

// The impostor distance of a skeleton whose file gives none: its size (the larger of the diameter and the
// height of bounding cylinder 0) x 5.2083335 / 0.767327, within 3000 .. 16000.
float MdlImpostorDistanceDefault(const MdlSkeleton& skeleton);

// Reads chunk 4009 of riff into the skeleton's cameras once (later calls answer 0 and read nothing); a
// failure leaves no cameras.
unsigned MdlReadCameras(MdlSkeleton* skeleton, HRiff riff);

// Seconds stored in a file as integer ticks, truncated toward zero; false when not finite or outside the
// 32-bit tick range.
bool MdlSecondsToTicks(float seconds, int32_t* ticks);
