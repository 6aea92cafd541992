// PackComposite.h: the composite data file (a description of race groups, base lists, records and file
// slots written in the file's byte layout) and the composite fixture: one race, both sexes, two professions,
// a face, a hairstyle, four body parts, an emblem part, three items (a masked and dyeable armour piece, a
// link weapon, the costume 2801) and their textures (DXT1 skin, DXT5 armour and emblem art, each with its
// reduced copy at the next file id). The model files at the ids below are written by the model fixture.
#pragma once

#include "Base/Rtl/Exe/File.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PACK_CPS_DATA_FILE_ID = 13290;

// ---- Fixture: who and what
constexpr unsigned PACK_CPS_RACE = 0;                            // the one race with assets
constexpr unsigned PACK_CPS_PROFESSIONS[2] = {1, 2};             // both sexes for each
constexpr unsigned PACK_CPS_RECORDS = 2802;                      // ids 0 .. 2801

// Composite ids (records). Base parts serve both professions and both sexes.
constexpr uint32_t PACK_CPS_ID_SKELETON_P1 = 1; // type 1, profession 1 (in base lists 1 and 2)
constexpr uint32_t PACK_CPS_ID_SKELETON_P2 = 2; // type 1, profession 2
constexpr uint32_t PACK_CPS_ID_FACE_SEX0 = 3;   // type 11 (component 0)
constexpr uint32_t PACK_CPS_ID_FACE_SEX1 = 4;   // type 10
constexpr uint32_t PACK_CPS_ID_HAIR_SEX0 = 5;   // type 13 (component 2)
constexpr uint32_t PACK_CPS_ID_HAIR_SEX1 = 6;   // type 12
constexpr uint32_t PACK_CPS_ID_BODY_3 = 7;      // type 3 (component 3)
constexpr uint32_t PACK_CPS_ID_BODY_4 = 8;      // type 4 (component 6)
constexpr uint32_t PACK_CPS_ID_BODY_5 = 9;      // type 5 (component 4)
constexpr uint32_t PACK_CPS_ID_BODY_6 = 10;     // type 6 (component 5)
constexpr uint32_t PACK_CPS_ID_EMBLEM = 11;     // type 9 (component 7)
constexpr uint32_t PACK_CPS_ID_ITEM_MASKED = 12; // type 14 (component 6), profession 1: masked, dyeable
constexpr uint32_t PACK_CPS_ID_COSTUME = 2801;   // type 15 (component 3), profession 1: the costume body

// Model files (written by the model fixture). Skeletons by [profession index][sex].
constexpr uint32_t PACK_CPS_FILE_SKELETON[2][2] = {{360001, 360002}, {360003, 360004}};
constexpr uint32_t PACK_CPS_FILE_FACE[2] = {360011, 360012}; // geometry by sex
constexpr uint32_t PACK_CPS_FILE_HAIR[2] = {360013, 360014};
constexpr uint32_t PACK_CPS_FILE_BODY_3[2] = {360015, 360016};
constexpr uint32_t PACK_CPS_FILE_BODY_4[2] = {360017, 360018};
constexpr uint32_t PACK_CPS_FILE_BODY_5[2] = {360019, 360020};
constexpr uint32_t PACK_CPS_FILE_BODY_6[2] = {360021, 360022};
constexpr uint32_t PACK_CPS_FILE_EMBLEM[2] = {360023, 360024};
constexpr uint32_t PACK_CPS_FILE_ITEM_MASKED[2] = {360025, 360026};
constexpr uint32_t PACK_CPS_FILE_COSTUME[2] = {360027, 360028};
constexpr uint32_t PACK_CPS_FILE_ITEM_MASKED_UI = 360029; // file slot 10: the item's picture geometry
constexpr uint32_t PACK_CPS_FILE_LINK_WEAPON = 360031;    // a link item (item type 2: link 1), not a composite

// Texture files (ours); each has its reduced copy (half the size, one level fewer) at id + 1.
constexpr uint32_t PACK_CPS_TEX_FACE_SKIN = 360100;   // texture 2, DXT1 128 x 64
constexpr uint32_t PACK_CPS_TEX_HAIR = 360102;        // texture 0, DXT5 64 x 64
constexpr uint32_t PACK_CPS_TEX_BODY_ARMOR = 360104;  // texture 0 of the four body parts, DXT5 128 x 128
constexpr uint32_t PACK_CPS_TEX_BODY_SKIN = 360106;   // texture 2 of the four body parts, DXT1 128 x 64
constexpr uint32_t PACK_CPS_TEX_ITEM_ARMOR = 360108;  // texture 0 of the masked item, DXT5 128 x 128
constexpr uint32_t PACK_CPS_TEX_ITEM_MASK = 360110;   // texture 1 (its mask), DXT5 128 x 128
constexpr uint32_t PACK_CPS_TEX_COSTUME = 360112;     // texture 0 of the costume, DXT5 128 x 128
constexpr uint32_t PACK_CPS_TEX_EMBLEM_PART = 360114; // texture 0 of the emblem part, DXT5 64 x 64
// Tabard art (DXT5 256 x 128, with reduced copies): shapes 0 and 1 (base and pattern), a trim, an emblem.
constexpr uint32_t PACK_CPS_TEX_SHAPE_BASE[2] = {360120, 360124};
constexpr uint32_t PACK_CPS_TEX_SHAPE_PATTERN[2] = {360122, 360126};
constexpr uint32_t PACK_CPS_TEX_TRIM = 360128;
constexpr uint32_t PACK_CPS_TEX_GUILD_EMBLEM = 360130; // DXT5 64 x 64 (placed at x 104 / 52)

// ---- The data file
// A record as described: type word bits 22..31 type, 18..21 profession, flags; the file slots (0: none).
// The writer derives bits 0..10 from the slots that are non-zero.
struct PackCpsRecord {
    uint32_t type = 0;
    uint32_t file[11] = {};
};
struct PackCpsDesc {
    unsigned raceGroups = 0;
    // The base list of (group, profession < 11, type < 20) is lists[(group * 11 + profession) * 20 + type];
    // missing entries are empty.
    std::vector<std::vector<uint16_t>> lists;
    std::vector<PackCpsRecord> records; // id = index; record 0 is never used
};
inline unsigned PackCpsListIndex(unsigned group, unsigned profession, unsigned type) {
    return (group * 11 + profession) * 20 + type;
}
inline uint32_t PackCpsType(unsigned type, unsigned profession, uint32_t flags = 0) {
    return (uint32_t)type << 22 | (uint32_t)profession << 18 | flags;
}

// The bytes of the data file of desc.
std::vector<uint8_t> PackCpsDataFile(const PackCpsDesc& desc);
// The fixture's description (ids and files above).
PackCpsDesc PackCpsFixtureDesc();
// The fixture's data file alone (what the start-up needs).
std::vector<uint8_t> PackCpsFixtureDataFile();
// A fixture file as a file server delivers it (stream 0's bytes), under its file id.
struct PackCpsFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;
};
// The fixture's textures (full and reduced copies) in file-id order; false with the reason in error.
bool PackCpsTextureFiles(std::vector<PackCpsFile>* files, std::string* error);
// Writes the fixture's data file and textures (full and reduced copies) into archive (null: the default).
// False with the reason in error.
bool PackCpsFixture(HArchive archive, std::string* error);
// The bytes of a texture file (DDS) of format (GR_FORMAT_DXT1 or GR_FORMAT_DXT5) and size with its full
// level chain, every texel argb (alpha taken from argb too); empty when it cannot be encoded.
std::vector<uint8_t> PackCpsTexture(unsigned format, unsigned width, unsigned height, uint32_t argb);
// The colour of every texel of fixture texture fileId: a primary, another one for its reduced copy; half
// transparent for the mask, opaque otherwise.
uint32_t PackCpsTextureColor(uint32_t fileId);
