// AmetWriter.h: writes effect files from a small description, for tests, benchmarks and fuzz seeds; never
// linked into the client. Counts of the constant names and values go to the header's bytes 44 and 68.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct AmetDescLayer {
    uint32_t op = 0; // file code
    uint32_t texType = 2;
    uint32_t texIndex = 0;
    uint32_t flags = 0; // file layer flags
    int32_t texArray = 0;
};
struct AmetDescEffect {
    uint32_t key = 0;
    uint32_t flags = 0;
    std::vector<AmetDescLayer> layers;
};
struct AmetDescEntry {
    uint32_t fileId = 0;
    std::u16string path;
    std::vector<uint32_t> texType, texIndex;
    std::vector<uint32_t> constName, constKind, constValue;
};
struct AmetDesc {
    uint32_t flags = 0;
    std::vector<AmetDescEffect> effects; // keys ascending
    std::vector<uint32_t> binaryIds;
    std::vector<std::u16string> binaryPaths;
    std::vector<std::vector<AmetDescEntry>> entries; // [effect][binary key]; missing ones are empty
    std::vector<std::string> constNames;
    std::vector<std::array<uint32_t, 4>> constValues;
    std::vector<uint32_t> texIds;
    std::vector<std::u16string> texPaths;
    std::vector<uint32_t> colors;
};

std::vector<uint8_t> AmetWrite(const AmetDesc& desc);
// Header field offsets, for tests that break a file on purpose.
constexpr unsigned AMET_AT_SIZE = 8, AMET_AT_KEYS = 20, AMET_AT_EFFECTS = 28, AMET_AT_TEXTURES = 56;
