// MdlPackWriter.h: writes the compressed chunks of a model's stream 0 (skeleton 3001, geometry 3000, name
// lists 3003 and 3005) from a small description, and the compressed fixture and character models, for tests,
// benchmarks, fuzz seeds and test content; never linked into the client. Key times and angles go through the
// delta encoders, in their shortest or padded forms.
#pragma once

#include "Engine/Model/Tests/MdlWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MdlPackKey {
    uint32_t time;
    float value[3];
};
struct MdlPackRotation {
    uint32_t time;
    uint16_t angles[3]; // x, y, z words: a x 2 pi / 65535 - pi radians
};
struct MdlPackTrack {
    float pivot[3] = {0, 0, 0};
    uint32_t flags = 0;
    std::vector<MdlPackKey> positions, scales;
    std::vector<MdlPackRotation> rotations;
};
struct MdlPackSequence {
    uint32_t id = 1;
    uint32_t words[2] = {0, 50000};
    uint8_t firstEvent = 0, endEvent = 0;
    float value = 0;
    uint32_t word = 0;
};
struct MdlPackSound {
    uint32_t word = 0;
    uint32_t sequence = 1;
    uint16_t offset = 0;
    uint8_t byte = 0;
    float value = 0;
    uint16_t tail[3] = {0, 0, 0};
};
struct MdlPackCurve {
    uint32_t words[5] = {0, 0, 0, 0, 0};
    std::vector<MdlPackKey> first, second;
};
struct MdlPackChild {
    uint32_t word;
    uint8_t x, y;
};

// An action point: its id and its offset from its node, in the model's space.
struct MdlPackPoint {
    uint32_t id;
    float offset[3];
};

struct MdlPackDesc {
    uint32_t version = MDL_FILE_VERSION;
    uint32_t sectionFlags = 0x10; // which optional sections are written
    uint32_t modelSignature = 0x51515151, visSignature = 0x72727272;
    uint32_t classFlags = 0;
    float fileScale = 1;
    std::vector<MdlDescCylinder> cylinders;
    unsigned actionPoints = 0;        // flag 0x8: patterned records
    std::vector<MdlPackPoint> points; // flag 0x8: when not empty, these in place of the patterned ones
    uint32_t trackWord = 0;           // flag 0x10
    std::vector<MdlPackTrack> tracks = {MdlPackTrack{}};
    std::vector<std::pair<uint32_t, uint8_t>> events; // flag 0x100: time, kind
    std::vector<MdlPackSequence> sequences = {MdlPackSequence{}};
    std::vector<MdlPackSound> sounds; // flag 0x200
    bool wideSounds = false;
    unsigned extraSounds = 0;
    uint32_t curveWord = 0; // flag 0x20
    std::vector<MdlPackCurve> curves;
    std::vector<MdlPackChild> children; // flag 0x8000
    // The item counts of the records of the lists that are copied as they stand.
    std::vector<uint32_t> records0x4000, records0x40, records0x800, records0x2000, records0x1000, records0x80,
        records0x400;
    bool padded = false;                        // the longest codec forms
    std::vector<std::u16string> animationFiles; // chunk 3005 when not empty
};

// One compressed cloth record (the geometry chunk's cloth section holds them one after another).
struct MdlPackCloth {
    std::vector<uint32_t> array1, array2;
    uint32_t value = 0;
    uint8_t flags = 0;
    float weight = 1;
    uint8_t rigidness = 4, bend = 0, texSets = 1;
    std::vector<float> vertices; // 3 + 2 x texSets floats each
    std::vector<uint16_t> indices;
    uint16_t locked = 1;       // vertices 0 to locked - 1
    std::vector<float> values; // per vertex with flag 0x40, else per locked vertex; zeros when empty
    uint8_t records = 0;       // 36-byte records, byte i of record r is r + i
    std::vector<std::pair<uint16_t, uint8_t>> softness; // vertex, softness
};
std::vector<uint8_t> MdlWritePackedCloth(const MdlPackCloth& cloth);

// One compressed geoset. Normals are packed words (default: all (0, 0, 1)); texture coordinates are runs of
// {length, integer part} for u and v and one (u, v) fraction pair per vertex and set (default 0).
struct MdlPackGeoset {
    uint32_t flags = 0;
    uint16_t material = 0;
    std::vector<uint16_t> indices;
    std::vector<float> positions; // 3 per vertex
    std::vector<std::pair<uint16_t, uint16_t>> normals;
    uint32_t texSets = 1;
    std::vector<std::pair<uint16_t, int16_t>> uRuns, vRuns; // default: one run over every pair, integer 0
    std::vector<std::pair<uint16_t, uint16_t>> fractions;
    std::vector<uint16_t> groupVerts; // default: one group of every vertex
    std::vector<std::vector<uint8_t>> groupTransforms = {{0}};
    std::vector<std::array<uint32_t, 3>> seams; // vertex, key a, key b
};
struct MdlPackGeometry {
    uint32_t signatures[2] = {0x51515151, 0x72727272}; // as MdlPackDesc's skeleton
    uint32_t flags = 0x8;
    uint32_t classFlags = 0;
    float ratio[2] = {0, 0};
    // Non-zero: the first material table carries each stage's mode byte (the texture a composite part's stage
    // samples: skin, armour or emblem), as the expanded file's mode word says.
    uint32_t modeWord = 0;
    std::vector<MdlDescLayeredMtl> layered; // the first material table
    std::vector<MdlPackGeoset> geosets;
    std::vector<std::vector<uint8_t>> cloths; // compressed records (flag 0x20)
    unsigned lights = 0;                      // flag 0x2
};
std::vector<uint8_t> MdlWritePackedGeoset(const MdlPackGeoset& geoset);
std::vector<uint8_t> MdlWritePackedGeometry(const MdlPackGeometry& geometry);
// A container of the type with the chunks in order.
std::vector<uint8_t>
MdlWritePackedContainer(unsigned type, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks);

// The compressed fixture model (stream 0): a skeleton of one node and sequence, one bumpy 12 x 12 grid geoset
// with a seam vertex whose reduction ratios give three distinct levels of detail, and one texture name.
std::vector<uint8_t> MdlPackedFixtureModel();

// The plain description's attachment points (offset 0 where none is given) and sequence records, as the
// packed skeleton carries them.
void MdlPackTakePointsAndSequences(const MdlDesc& desc, MdlPackDesc* skeleton);
std::vector<uint8_t> MdlWritePackedSkeleton(const MdlPackDesc& desc);
// A name-list chunk of stream 0 (texture names 3003, animation files 3005): the version 1, then the list.
std::vector<uint8_t> MdlWritePackedNameList(const std::vector<std::u16string>& names);
// The container of type 2 with chunk 3001 and, when it lists files, chunk 3005.
std::vector<uint8_t> MdlWritePackedFile(const MdlPackDesc& desc);

// ---- The character fixture -------------------------------------------------------------------------------

// The animation id of a character animation in a weapon kind: 0xE0000000 + 23 x the animation's sequence key
// + the index of the kind's letter, wrapping in 32 bits.
constexpr uint32_t MdlCharAnimId(uint32_t key, uint32_t letter) {
    return 0xE0000000u + 23u * key + letter;
}
constexpr uint32_t MDL_CHAR_KIND_U = 19, MDL_CHAR_KIND_S = 17; // the letters' indices

// The character's sequences, in weapon kinds u and s (the character animation, its sequence key).
enum : uint32_t {
    MDL_CHAR_ANIM_DEATH_S = MdlCharAnimId(807484356, MDL_CHAR_KIND_S), // 61 dead and 62 dying share it
    MDL_CHAR_ANIM_DEATH_U = MdlCharAnimId(807484356, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_CALM_S = MdlCharAnimId(870608675, MDL_CHAR_KIND_S), // 2 calm idle
    MDL_CHAR_ANIM_CALM_U = MdlCharAnimId(870608675, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_WALK_S = MdlCharAnimId(911991635, MDL_CHAR_KIND_S), // 17 walk
    MDL_CHAR_ANIM_WALK_U = MdlCharAnimId(911991635, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_RUN_S = MdlCharAnimId(911993425, MDL_CHAR_KIND_S), // 24 run
    MDL_CHAR_ANIM_RUN_U = MdlCharAnimId(911993425, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_ALERT_S = MdlCharAnimId(923960970, MDL_CHAR_KIND_S), // 3 alert idle
    // Three sequences, the arms raised by 30, 45 and 60 degrees.
    MDL_CHAR_ANIM_ALERT_U = MdlCharAnimId(923960970, MDL_CHAR_KIND_U),
};
constexpr unsigned MDL_CHAR_ALERT_U_SEQUENCES = 3;
// Sequences that stand still (the calm pose) and carry the timed events the character views act on: the
// attack (36), the cast (41), the hit reaction (53), the knock-down (56), an emote and a cut-scene sequence.
enum : uint32_t {
    MDL_CHAR_ANIM_ATTACK_U = MdlCharAnimId(808590210, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_CAST_U = MdlCharAnimId(863803073, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_HIT_U = MdlCharAnimId(864033205, MDL_CHAR_KIND_U),
    MDL_CHAR_ANIM_KNOCKDOWN_U = MdlCharAnimId(805433333, MDL_CHAR_KIND_U),
    MDL_CHAR_SEQ_EMOTE = 0x31939CBB,
    MDL_CHAR_SEQ_CINEMATIC = 0x5C3E0001,
};
// Event keys and their times in seconds from the sequence's start: every sequence above carries all five;
// walk and run carry the two footfalls (keys 2 and 6). Every sequence lasts 0.8 s.
constexpr float MDL_CHAR_EVENT_STRIKE = 0.3f, MDL_CHAR_EVENT_FOOT_0 = 0.1f, MDL_CHAR_EVENT_FOOT_1 = 0.5f,
                MDL_CHAR_EVENT_NOCK = 0.2f, MDL_CHAR_EVENT_STRIKE_2 = 0.6f;
constexpr float MDL_CHAR_SEQUENCE_SECONDS = 0.8f;
static_assert(MDL_CHAR_ANIM_CALM_U == 0x8985FC38u);

// The character's action points, one each, at the ends of its limbs: the feet where the character view
// leaves footprints, the hands where the first two link models of a composite hang (the same side as the
// foot of the same number).
enum : uint32_t {
    MDL_CHAR_POINT_FOOT_0 = 0x0932A411,
    MDL_CHAR_POINT_FOOT_1 = 0x5F19F6F2,
    MDL_CHAR_POINT_HAND_0 = 0x0932B878,
    MDL_CHAR_POINT_HAND_1 = 0x5F19EA9B,
};

// The archive file of the texture the character's material names (a file of the test content): its upper
// half colours the body, its lower half the arms and legs.
constexpr uint32_t MDL_CHAR_TEXTURE_FILE_ID = 900001;

// The compressed character model (stream 0): a box body 72 units tall (up is -z, the feet at z 0, bounding
// cylinder radius 24) with box arms and legs on a skeleton of five nodes (the body, then legs 0 and 1 and
// arms 0 and 1, each turning about its hip or shoulder), the action points above, and the sequences of the
// MDL_CHAR_ANIM_ ids in ascending id order (the death falls over, walk and run swing the limbs, the calm idle
// stands still) with the event sequences above.
std::vector<uint8_t> MdlPackedCharacterModel();
