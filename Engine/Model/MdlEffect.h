// MdlEffect.h: effect files ("AMET" version 1) and the two effect tables: per render-mode key the texture
// layers added to layered materials and the replacement files of binary materials. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t AMET_MAGIC = 0x54454D41; // "AMET"
constexpr uint32_t AMET_VERSION = 1;
constexpr uint32_t AMET_FLAG_FILE_IDS = 0x1;      // textures and binary keys are archive file ids, else paths
constexpr uint32_t MODEL_EFFECT_FILE_ID = 206255; // table 0, loaded at start-up
constexpr unsigned MODEL_EFFECT_TABLES = 2;

// Effect flags.
constexpr uint32_t AMET_EFFECT_COLOR_SUBMODELS = 0x1;
constexpr uint32_t AMET_EFFECT_TEX_TRANSFORM = 0x2;

// Layer texture types of an effect layer, and texture types of a binary entry.
enum : uint32_t {
    AMET_TEX_COLOR = 0,  // an effect colour
    AMET_TEX_EFFECT = 1, // an effect texture
    AMET_TEX_NONE = 2,   // layers: no texture; binary entries: the material's own texture reference
    AMET_TEX_OWN = 2,
};
// Constant kinds of a binary entry.
enum : uint32_t {
    AMET_CONST_FIXED = 3,
    AMET_CONST_ANIMATED = 4,
};

// The layers one effect adds; operations, flags and coordinate sources converted to engine values on load.
struct AmetEffect {
    uint32_t flags = 0;
    std::vector<uint32_t> texOp, texType, texIndex, layerFlags;
    std::vector<int32_t> texArray; // kept as the file has it; the builders check it
};

// What one effect key does to one binary material.
struct AmetBinaryEntry {
    uint32_t fileId = 0; // with AMET_FLAG_FILE_IDS; 0 means no entry
    std::u16string path; // otherwise, relative to the texture root; empty means no entry
    std::vector<uint32_t> texType, texIndex;
    std::vector<uint32_t> constName, constKind, constValue;
};

// A parsed effect file. Every index the file holds into its own arrays has been checked, except the
// effect layers' texture types, texture indices and coordinate sources and the binary entries' texture
// types and indices, which the builders check where they use them.
struct AmetFile {
    uint32_t flags = 0;
    std::vector<uint32_t> keys; // ascending
    std::vector<AmetEffect> effects;
    std::vector<uint32_t> binaryIds;                        // with AMET_FLAG_FILE_IDS, ascending
    std::vector<std::u16string> binaryPaths;                // otherwise, ascending ignoring ASCII case
    std::vector<std::vector<AmetBinaryEntry>> binaryTables; // [effect][binary key]
    std::vector<std::string> constNames;
    std::vector<std::array<uint32_t, 4>> constValues;
    std::vector<uint32_t> texIds;         // with AMET_FLAG_FILE_IDS
    std::vector<std::u16string> texPaths; // otherwise
    std::vector<uint32_t> colors;         // ARGB
};

// One loaded table: the parsed file (shared with the material sets built from it, so that they never read
// a freed file) and its textures, which the table owns.
struct ModelEffectTable {
    std::shared_ptr<const AmetFile> file; // null while no file is loaded
    std::vector<HGrTexture> textures;     // one per texture entry; null for an entry that names no file
    std::vector<HGrTexture> colors;       // one 4 x 4 texture per colour
};

// Parses bytes bytes of an effect file: 1 and *file filled, or 0 with *file untouched. Every offset and
// count is checked against the data; nothing is logged (the caller names the file).
unsigned AmetParse(const void* data, size_t bytes, AmetFile* file);
// Reads the file at path (an archive path or a disk path) and parses it; 0 when it cannot be opened or is
// no valid effect file. A null argument asserts.
unsigned AmetRead(const wchar* path, AmetFile* file);

// Clears both tables, then loads table 0 from archive file fileId (0: none) and table 1 from path (null:
// none). Needs a graphics device (it creates textures).
void ModelEffectsLoadAll(uint32_t fileId, const wchar* path);
// Loads table (0 or 1) from path; a file that cannot be read leaves the table empty with an Error line.
void ModelEffectsInitialize(unsigned table, const wchar* path);
// Closes the table's textures and forgets its file.
void ModelEffectsClear(unsigned table);
// The table (0 or 1); asserts on another index.
const ModelEffectTable& ModelEffectsGet(unsigned table);
// The table a geometry file uses: 1 with geometry file flag 0x40, else 0.
unsigned ModelEffectsSelect(uint32_t geometryFileFlags);

// The texture root: "ArtRoot" from the environment, "C:\art\" when unset; read by ModelEffectsInitialize.
const wchar* ModelEffectsTextureRoot();

// Index of the effect of key (lower bound, then equality), or -1 when the file has none.
int AmetFindEffect(const AmetFile& file, uint32_t key);
// Index of a binary key by file id, or by path (searched ignoring ASCII case, then matched exactly); -1
// when absent.
int AmetFindBinaryId(const AmetFile& file, uint32_t fileId);
int AmetFindBinaryPath(const AmetFile& file, const wchar* path);
// Whether a path named by an effect file stays under the texture root: relative, without a ".." step.
bool AmetPathInsideRoot(const std::u16string& path);
// A file's texture operation code (0-12) as the engine's; 13 and above are 0.
uint32_t AmetConvertOp(uint32_t fileOp);
