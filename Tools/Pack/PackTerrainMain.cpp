// PackTerrainMain.cpp: ThPackTerrain, which builds the terrain's chunk programs and material file images
// from their shader text at build time:
//   ThPackTerrain SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp: per program its tokens (for the programmable
// materials) and the material images that run them (the precompiled materials), as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackProgramData.h"

#include <cstdio>
#include <iterator>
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
// The colour constants the pixel programs read, a register each.
const PackProgramConstant PIXEL_CONSTANTS[] = {{"lightDiffusePlusAmbient", 0, 1}, {"lightAmbient", 1, 1}};
// The constants of the vertex programs, a register each.
const PackProgramConstant VERTEX_CONSTANTS[] = {{"grWorldViewProjT0", 0, 1}, {"grWorldViewProjT1", 1, 1},
                                                {"grWorldViewProjT2", 2, 1}, {"grWorldViewProjT3", 3, 1},
                                                {"grWorldT0", 4, 1},         {"grWorldT1", 5, 1},
                                                {"grWorldT2", 6, 1},         {"trnShinyHeight", 7, 1},
                                                {"trnShinyStep", 8, 1},      {"grZhot", 9, 1},
                                                {"trnShinyStrength", 10, 1}, {"grCamera", 11, 1},
                                                {"trnShinyScale", 12, 1},    {"trnConst0", 13, 1},
                                                {"trnNScale", 14, 1}};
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

PackShaderProgram Program(const TerrainProgram& p, const std::string& source) {
    return p.vertex ? PackMakeProgram(source, VERTEX_CONSTANTS) : PackMakeProgram(source, PIXEL_CONSTANTS);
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

} // namespace

int main(int argc, char** argv) {
    const auto tables = [](FILE* out, const std::vector<std::string>& programSymbols,
                           const std::vector<std::string>& imageSymbols) {
        PackWriteDataTable(out, "const TrnProgramData g_trnPrograms[TRN_PROGRAMS]", programSymbols);
        fprintf(out, "\n");
        PackWriteDataTable(out, "const TrnImageData g_trnImages[TRN_IMAGES]", imageSymbols);
    };
    return PackGenerateProgramData("ThPackTerrain", "Engine/Map/Terrain/Shaders",
                                   "Engine/Map/Terrain/TrnMaterialData.h", argc, argv, PROGRAMS, IMAGES,
                                   MakeImage, tables);
}
