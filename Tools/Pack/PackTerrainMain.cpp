// PackTerrainMain.cpp: ThPackTerrain, which builds the terrain's chunk programs and material file images
// from their shader text at build time:
//   ThPackTerrain SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp: per program its tokens (for the programmable
// materials) and a material image that runs it (the precompiled materials), as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Shader/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TerrainProgram {
    const char* file;
    const char* symbol;
    unsigned textureCount;
    uint32_t coordinateSets[4]; // the vertex coordinate set each texture samples with
};
// In the order of ETrnProgram (TrnMaterialData.h). A full-detail vertex has three sets of tile coordinates
// and one for the light map; a low-resolution vertex one set that spans the chunk for both textures.
const TerrainProgram PROGRAMS[] = {{"TrnLitHiPs.asm", "LitHi", 4, {0, 1, 2, 3}},
                                   {"TrnLitLoPs.asm", "LitLo", 2, {0, 0}}};
// The colour constants every program reads, by register.
const char* const CONSTANTS[] = {"lightDiffusePlusAmbient", "lightAmbient"};

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool MakeImage(const TerrainProgram& p, const std::string& source, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = p.textureCount;
    PackShaderBinaryDesc& shading = desc.shading;
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    PackShaderPass pass;
    // Untransformed coordinates: the generated vertex program passes on only the sets a pass names.
    for (unsigned i = 0; i < p.textureCount; ++i) {
        shading.samplers.push_back({i, {0}});
        pass.samplers.push_back(i);
        pass.texCoords.push_back(p.coordinateSets[i]);
        pass.texTransforms.push_back(0xFFFFFFFF);
    }
    PackShaderProgram program;
    program.source = source;
    for (uint32_t reg = 0; reg < 2; ++reg) {
        program.constants.push_back(CONSTANTS[reg]);
        program.registers.push_back(reg | 1u << 16);
    }
    shading.programs.push_back(program);
    pass.pixelShader = 0; // the vertex stage is generated for the chunk's vertex format
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    return PackMaterialFile(desc, image, error);
}

void WriteArray(FILE* out, const char* symbol, const uint8_t* bytes, size_t count) {
    fprintf(out, "const uint8_t s_%s[%zu] = {", symbol, count);
    for (size_t i = 0; i < count; ++i) fprintf(out, "%s0x%02x,", i % 16 ? " " : "\n    ", bytes[i]);
    fprintf(out, "\n};\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThPackTerrain SHADERDIR OUTPUT.cpp\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> images, tokens;
    for (const TerrainProgram& p : PROGRAMS) {
        std::string source, error;
        std::vector<uint32_t> words;
        if (!ReadText(std::string(argv[1]) + "/" + p.file, &source) ||
            !ShaderAssemble(source, &words, &error)) {
            fprintf(stderr, "ThPackTerrain: %s: %s\n", p.file, error.empty() ? "cannot read" : error.c_str());
            return 1;
        }
        std::vector<uint8_t> bytes;
        for (uint32_t w : words)
            for (unsigned i = 0; i < 4; ++i) bytes.push_back((uint8_t)(w >> (8 * i)));
        tokens.push_back(bytes);
        images.emplace_back();
        if (!MakeImage(p, source, &images.back(), &error)) {
            fprintf(stderr, "ThPackTerrain: %s: %s\n", p.file, error.c_str());
            return 1;
        }
    }
    FILE* out = fopen(argv[2], "w");
    if (!out) {
        fprintf(stderr, "ThPackTerrain: cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(out, "// Written by ThPackTerrain from Engine/Map/Terrain/Shaders; do not edit.\n");
    fprintf(out, "#include \"Engine/Map/Terrain/TrnMaterialData.h\"\n\nnamespace {\n\n");
    for (size_t i = 0; i < images.size(); ++i) {
        const std::string symbol = PROGRAMS[i].symbol;
        WriteArray(out, (symbol + "Tokens").c_str(), tokens[i].data(), tokens[i].size());
        WriteArray(out, (symbol + "Image").c_str(), images[i].data(), images[i].size());
    }
    fprintf(out, "\n} // namespace\n\nconst TrnProgramData g_trnPrograms[TRN_PROGRAMS] = {\n");
    for (const TerrainProgram& p : PROGRAMS)
        fprintf(out, "    {sizeof(s_%sTokens), s_%sTokens, sizeof(s_%sImage), s_%sImage},\n", p.symbol,
                p.symbol, p.symbol, p.symbol);
    fprintf(out, "};\n");
    const bool ok = !ferror(out);
    return fclose(out) == 0 && ok ? 0 : 1;
}
