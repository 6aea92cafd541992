// Pack.h: the content-pack library: writers of the files the client reads from its content archive.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Types.h"

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

// ---- String files ----------------------------------------------------------------------------------------

// One string of a string file: its text (characters of 10 and above) and, for a secure string, the 64-bit
// key its record is enciphered with (0: plain).
struct PackString {
    std::u16string text;
    uint64_t key = 0;
};

// Appends one record: 16-bit size, 16-bit base, 8-bit width, a byte 0, then the characters packed at the
// narrowest width with the base that suits them; a text that needs the full 16 bits is written as UTF-16.
void PackStringRecord(const PackString& string, std::vector<uint8_t>* out);
// A string file: the records of consecutive text ids, back to back. A missing text is an empty record.
std::vector<uint8_t> PackStringFile(const std::vector<PackString>& strings);
// The name each interface language 0..10 gives itself, in its own language; null above 10.
const char16_t* PackLanguageNativeName(unsigned language);
// File nameTextId / stringsPerFile of a language's string files: the language's native name at text id
// nameTextId, every other record empty.
std::vector<uint8_t> PackLanguageNameFile(unsigned language, uint32_t nameTextId, unsigned stringsPerFile);
// The English texts of the fixture content's game strings by text id (every other id is empty, so a wrong id
// shows as a missing text).
const std::map<uint32_t, std::u16string>& PackEnglishGameTexts();
// File `file` of those texts laid out stringsPerFile ids to a file (ids file * stringsPerFile onward).
std::vector<PackString> PackEnglishGameTextFile(unsigned file, unsigned stringsPerFile);
// String file `file` (ids file * stringsPerFile onward) from UTF-8 lines, one text a line in id order, with
// the English game texts of that file filling the ids whose line is empty or missing; false with the reason
// (and out untouched) when a line is not UTF-8 or holds a control character.
bool PackStringFileFromLines(std::istream& lines, unsigned file, unsigned stringsPerFile,
                             std::vector<uint8_t>* out, std::string* reason);

// ---- Archives
// ------------------------------------------------------------------------------------------------

// Writes bytes as file fileId (stream 0) of archive (null: the default archive).
void PackWriteArchiveFile(HArchive archive, uint32_t fileId, const std::vector<uint8_t>& bytes);
// The same for another stream of the file (an expanded model is stream 2).
void PackWriteArchiveStream(HArchive archive, uint32_t fileId, unsigned stream, const std::vector<uint8_t>& bytes);

// ---- Binary material shaders
// ------------------------------------------------------------------------------------------------

// A sampler record: the texture slot of its stage and its sampler-state block (a mask, then a value per set
// bit; empty for none).
struct PackShaderSampler {
    uint32_t slot = 0;
    std::vector<uint32_t> states;
};
// A program from assembly text, with its constants: names and register words (first register | count << 16).
struct PackShaderProgram {
    std::string source;
    std::vector<std::string> constants;
    std::vector<uint32_t> registers;
};
struct PackShaderPass {
    uint32_t id = 0x53534150;           // "PASS"
    std::vector<uint32_t> renderStates; // two masks, then a value per set bit; empty for none
    std::vector<uint32_t> samplers;     // one sampler-record index per stage
    uint32_t pixelShader = 0;
    uint32_t vertexShader = 0xFFFFFFFF; // at or past the program count: a generated vertex program
    std::vector<uint32_t> texCoords;
    std::vector<uint32_t> texTransforms; // one per texture-coordinate word
    uint32_t keyInfo = 0;
    uint32_t flags = 0;
};
struct PackShaderTechnique {
    uint32_t id = 0x48434554; // "TECH"
    std::string name;         // its first letter gives the quality: "h", "m" or "l"
    uint16_t psVersion = 0;   // major << 8 | minor
    uint16_t vsVersion = 0;
    std::vector<PackShaderPass> passes;
};
struct PackShaderBinaryDesc {
    std::vector<PackShaderSampler> samplers;
    std::vector<PackShaderProgram> programs;
    std::vector<PackShaderTechnique> techniques;
};

// The "DX9S" chunk of a material file: its tag, its size and the block, with every offset self-relative and
// the programs assembled from their text. False with the reason in error (an assembly fault names the
// program); out is then empty.
bool PackShaderBinary(const PackShaderBinaryDesc& desc, std::vector<uint8_t>* out, std::string* error);

// ---- Material files
// ------------------------------------------------------------------------------------------------

// A material file of programs only: every texture sampled by its own stage, and a layer per texture
// that loads it (what a device without the programs draws).
struct PackMaterialDesc {
    unsigned textureCount = 1;     // 1..8
    uint32_t sortCode = 1;         // the file's sort code (1: sort order 2)
    uint16_t cubeMask = 0;         // bit i: texture i is a cube texture
    uint8_t texTransformRange = 0; // texture transforms the caller hands over (0..8)
    PackShaderBinaryDesc shading;
};

// The "AMAT" image: its settings chunk, its layer chunk and the "DX9S" chunk of the shading. False with the
// reason in error; out is then empty.
bool PackMaterialFile(const PackMaterialDesc& desc, std::vector<uint8_t>* out, std::string* error);

// ---- Flat art
// ------------------------------------------------------------------------------------------------

// Fixture art whose every pixel says where it came from: each image-list cell of a file (as many whole cells
// of the cell size as fit, numbered row by row from the top-left, as image lists read an art grid) is one
// solid, opaque colour; pixels past the last whole cell of a row or column take that cell's colour. Colours
// are exact in RGB 565, so the DXT1 coding and the texture units show them unchanged.
struct PackFlatArtDesc {
    uint32_t fileId = 0;
    uint32_t width = 0, height = 0;         // the art's size in pixels: multiples of 4, below 65,536
    uint32_t cellWidth = 0, cellHeight = 0; // no larger than the art (0: the art's side, one cell)
};

// The ARGB colour (alpha 255) of cell cell of file fileId: distinct for distinct cells (below 256) of files
// whose ids lie less than 256 apart.
uint32_t PackFlatArtColor(uint32_t fileId, unsigned cell);
// The one-level DXT1 texture file (ATEX) of the art. False with the reason in error (bad sides, or more than
// two cells meeting in one 4 x 4 block, which DXT1 cannot show exactly); out is then empty.
bool PackFlatArtFile(const PackFlatArtDesc& desc, std::vector<uint8_t>* out, std::string* error);
// PackFlatArtFile written as file desc.fileId of archive (null: the default archive).
bool PackWriteFlatArt(HArchive archive, const PackFlatArtDesc& desc, std::string* error);
