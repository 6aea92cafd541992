// PackTerrainMain.cpp: ThPackTerrain, which builds the terrain's chunk programs and material file images
// from their shader text at build time:
//   ThPackTerrain SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp: per program its tokens (for the programmable
// materials) and the material images that run them (the precompiled materials), as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Shader/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// In the order of ETrnProgram (TrnMaterialData.h); the vertex programs read every terrain constant.
struct TerrainProgram {
    const char* file;
    const char* symbol;
    bool vertex;
};
const TerrainProgram PROGRAMS[] = {
    {"TrnLitHiPs.asm", "LitHiPs", false}, {"TrnLitLoPs.asm", "LitLoPs", false},
    {"TrnShinePs.asm", "ShinePs", false}, {"TrnShinePlainPs.asm", "ShinePlainPs", false},
    {"TrnShineVs.asm", "ShineVs", true},  {"TrnShinePlainVs.asm", "ShinePlainVs", true}};
// The colour constants the pixel programs read, by register.
const char* const PIXEL_CONSTANTS[] = {"lightDiffusePlusAmbient", "lightAmbient"};
// The constants of the vertex programs, register i holding the i-th.
const char* const VERTEX_CONSTANTS[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};
constexpr unsigned NO_PROGRAM = ~0u;

// A pass of a material image: its programs, the texture slot of each sampler stage and, for the vertex stage
// generated for the chunk's vertices, the vertex coordinate set each stage samples with (that program passes
// on only the sets a pass names). A full-detail vertex has three sets of tile coordinates and one for the
// light map; a low-resolution vertex one set that spans the chunk for both textures.
struct TerrainPass {
    unsigned pixel, vertex; // ETrnProgram; NO_PROGRAM: the vertex stage generated for the chunk's vertices
    std::vector<uint32_t> slots;
    std::vector<uint32_t> sets; // with the generated vertex stage only
};
// In the order of ETrnImage (TrnMaterialData.h). The shine's second pass samples the normal map at stage 0
// and the cube map at stage 3 (stages 1-2 carry the transform rows), or the cube map alone.
struct TerrainImage {
    const char* symbol;
    unsigned textureCount;
    uint16_t cubeMask;
    std::vector<TerrainPass> passes;
};
const TerrainImage IMAGES[] = {
    {"LitHi", 4, 0, {{0, NO_PROGRAM, {0, 1, 2, 3}, {0, 1, 2, 3}}}},
    {"LitLo", 2, 0, {{1, NO_PROGRAM, {0, 1}, {0, 0}}}},
    {"ShineHi", 6, 1 << 5, {{0, NO_PROGRAM, {0, 1, 2, 3}, {0, 1, 2, 3}}, {2, 4, {4, 4, 4, 5}, {}}}},
    {"ShinePlainHi", 5, 1 << 4, {{0, NO_PROGRAM, {0, 1, 2, 3}, {0, 1, 2, 3}}, {3, 5, {4}, {}}}},
    {"ShineLo", 4, 1 << 3, {{1, NO_PROGRAM, {0, 1}, {0, 0}}, {2, 4, {2, 2, 2, 3}, {}}}},
    {"ShinePlainLo", 3, 1 << 2, {{1, NO_PROGRAM, {0, 1}, {0, 0}}, {3, 5, {2}, {}}}},
};

bool ReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

PackShaderProgram Program(const TerrainProgram& p, const std::string& source) {
    PackShaderProgram program;
    program.source = source;
    const unsigned count = p.vertex ? std::size(VERTEX_CONSTANTS) : std::size(PIXEL_CONSTANTS);
    for (uint32_t reg = 0; reg < count; ++reg) {
        program.constants.push_back(p.vertex ? VERTEX_CONSTANTS[reg] : PIXEL_CONSTANTS[reg]);
        program.registers.push_back(reg | 1u << 16);
    }
    return program;
}

bool MakeImage(const TerrainImage& m, const std::vector<std::string>& sources, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = m.textureCount;
    desc.cubeMask = m.cubeMask;
    PackShaderBinaryDesc& shading = desc.shading;
    for (size_t i = 0; i < std::size(PROGRAMS); ++i)
        shading.programs.push_back(Program(PROGRAMS[i], sources[i]));
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    for (const TerrainPass& p : m.passes) {
        PackShaderPass pass;
        for (size_t i = 0; i < p.slots.size(); ++i) {
            pass.samplers.push_back((uint32_t)shading.samplers.size());
            shading.samplers.push_back({p.slots[i], {0}});
            if (p.vertex != NO_PROGRAM) continue;
            // Untransformed coordinates of the set the stage samples with.
            pass.texCoords.push_back(p.sets[i]);
            pass.texTransforms.push_back(0xFFFFFFFF);
        }
        pass.pixelShader = p.pixel;
        if (p.vertex != NO_PROGRAM) pass.vertexShader = p.vertex;
        technique.passes.push_back(pass);
    }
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
    std::vector<std::string> sources;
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
        sources.push_back(source);
    }
    for (const TerrainImage& m : IMAGES) {
        std::string error;
        images.emplace_back();
        if (!MakeImage(m, sources, &images.back(), &error)) {
            fprintf(stderr, "ThPackTerrain: %s: %s\n", m.symbol, error.c_str());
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
    for (size_t i = 0; i < tokens.size(); ++i)
        WriteArray(out, (std::string(PROGRAMS[i].symbol) + "Tokens").c_str(), tokens[i].data(),
                   tokens[i].size());
    for (size_t i = 0; i < images.size(); ++i)
        WriteArray(out, (std::string(IMAGES[i].symbol) + "Image").c_str(), images[i].data(),
                   images[i].size());
    fprintf(out, "\n} // namespace\n\nconst TrnProgramData g_trnPrograms[TRN_PROGRAMS] = {\n");
    for (const TerrainProgram& p : PROGRAMS)
        fprintf(out, "    {sizeof(s_%sTokens), s_%sTokens},\n", p.symbol, p.symbol);
    fprintf(out, "};\n\nconst TrnImageData g_trnImages[TRN_IMAGES] = {\n");
    for (const TerrainImage& m : IMAGES)
        fprintf(out, "    {sizeof(s_%sImage), s_%sImage},\n", m.symbol, m.symbol);
    fprintf(out, "};\n");
    const bool ok = !ferror(out);
    return fclose(out) == 0 && ok ? 0 : 1;
}
