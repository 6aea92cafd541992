// PackZonesMain.cpp: ThPackZones, which builds the ground-cover programs and material file images from
// their shader text at build time:
//   ThPackZones SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp: each program's tokens (for the programmable
// material) and the material images that run them (the precompiled materials), as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackProgramData.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The constants and their first registers; the same tables the runtime hands GrMaterialProgramCreate
// (Engine/Map/Zones/ZnGroundCoverData.h).
using Constant = PackProgramConstant;
const Constant PIXEL_CONSTANTS[] = {
    {"grConstColor", 0, 1}, {"lightAmbient", 1, 1}, {"lightDiffusePlusAmbient", 2, 1}, {"znAfs", 3, 1}};
const Constant VERTEX_CONSTANTS[] = {{"grWorldViewProj", 0, 4}, {"grWorldView", 4, 3}, {"grTexTrans0", 7, 3},
                                     {"grModelColor", 10, 1},   {"znConst1", 11, 1},   {"znConst2", 12, 1},
                                     {"znConst3", 13, 1},       {"znAfs", 14, 1},      {"znBase", 15, 1}};

// The material images run where the programmable material is never tried, so nothing sets the sway's
// fixed constants there: their vertex programs carry them as literals (c11-c13) and read by name only the
// rest.
const Constant IMAGE_VERTEX_CONSTANTS[] = {{"grWorldViewProj", 0, 4}, {"grWorldView", 4, 3},
                                           {"grTexTrans0", 7, 3},     {"grModelColor", 10, 1},
                                           {"znAfs", 14, 1},          {"znBase", 15, 1}};
const char* const SWAY_LITERALS = "def c11, 6.2831855, -3.1415927, 1.0, -0.5\n"
                                  "def c12, -2.5239851e-7, 2.4760900e-5, -0.0013888397, 0.041666642\n"
                                  "def c13, 0.15915494, 0.25, 0.001, 0.0\n";

// In the order of EZnGcProgram.
struct Program {
    const char* file;
    const char* symbol;
    bool vertex;
};
const Program PROGRAMS[] = {{"ZnCoverPs.asm", "CoverPs", false},
                            {"ZnCoverVs.asm", "CoverVs", true},
                            {"ZnCoverSwayVs.asm", "CoverSwayVs", true}};
constexpr unsigned PIXEL = 0, STILL_VS = 1, SWAY_VS = 2;

// In the order of EZnGcImage: still, still for maps with flag bit 5, swaying, swaying with bit 5. Both
// kinds of map take the same programs.
struct Image {
    const char* symbol;
    unsigned vertex;
};
const Image IMAGES[] = {
    {"Still", STILL_VS}, {"StillFlagged", STILL_VS}, {"Sway", SWAY_VS}, {"SwayFlagged", SWAY_VS}};

constexpr uint32_t SORT_CODE_10 = 7;           // the file's sort code for sort order 10
constexpr uint32_t PASS_TEX_TRANSFORM = 0x800; // the pass reads its stages' texture transforms
// The light map's coordinates: the view-space position through the whole 3 x 4 transform.
constexpr uint32_t VIEW_POSITION_FULL = 0x1012C, SET_0 = 0, NO_TRANSFORM = 0xFFFFFFFF;

// The pass's render states, blended by the source alpha (the cluster's fade) as the other cluster
// materials are: alpha test on, source alpha, inverse source alpha, blending on.
constexpr uint32_t RS_ALPHA_TEST = 15, RS_SOURCE_BLEND = 19, RS_DEST_BLEND = 20, RS_BLEND = 27;
constexpr uint32_t BLEND_SOURCE_ALPHA = 5, BLEND_INVERSE_SOURCE_ALPHA = 6;
const std::vector<uint32_t> RENDER_STATES = {1u << RS_ALPHA_TEST | 1u << RS_SOURCE_BLEND |
                                                 1u << RS_DEST_BLEND | 1u << RS_BLEND,
                                             0,
                                             1,
                                             BLEND_SOURCE_ALPHA,
                                             BLEND_INVERSE_SOURCE_ALPHA,
                                             1};

// Textures {light map, atlas}; the light map's coordinates through the caller's transform 0.
bool MakeImage(const Image& m, const std::vector<std::string>& sources, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = 2;
    desc.sortCode = SORT_CODE_10;
    desc.texTransformRange = 1;
    PackShaderBinaryDesc& shading = desc.shading;
    std::string vertex = sources[m.vertex];
    const size_t body = vertex.find("vs_2_0\n");
    if (body == std::string::npos) {
        *error = "the vertex program does not start with vs_2_0";
        return false;
    }
    if (m.vertex == SWAY_VS) vertex.insert(body + 7, SWAY_LITERALS);
    shading.programs.push_back(PackMakeProgram(vertex, IMAGE_VERTEX_CONSTANTS));
    shading.programs.push_back(PackMakeProgram(sources[PIXEL], PIXEL_CONSTANTS));
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    PackShaderPass pass;
    const uint32_t coords[2] = {VIEW_POSITION_FULL, SET_0}, transforms[2] = {0, NO_TRANSFORM};
    for (uint32_t i = 0; i < 2; ++i) {
        shading.samplers.push_back({i, {}});
        pass.samplers.push_back(i);
        pass.texCoords.push_back(coords[i]);
        pass.texTransforms.push_back(transforms[i]);
    }
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    pass.flags = PASS_TEX_TRANSFORM;
    pass.renderStates = RENDER_STATES;
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    return PackMaterialFile(desc, image, error);
}

} // namespace

int main(int argc, char** argv) {
    const auto tables = [](FILE* out, const std::vector<std::string>& programSymbols,
                           const std::vector<std::string>& imageSymbols) {
        PackWriteConstantNames(out,
                               "const char* const ZN_GC_PIXEL_CONSTANTS[" +
                                   std::to_string(std::size(PIXEL_CONSTANTS)) + "]",
                               PIXEL_CONSTANTS);
        PackWriteConstantNames(out,
                               "const char* const ZN_GC_VERTEX_CONSTANTS[" +
                                   std::to_string(std::size(VERTEX_CONSTANTS)) + "]",
                               VERTEX_CONSTANTS);
        fprintf(out, "\n");
        PackWriteDataTable(out, "const ZnGcData g_znGcPrograms[ZN_GC_PROGRAMS]", programSymbols);
        fprintf(out, "\n");
        PackWriteDataTable(out, "const ZnGcData g_znGcImages[ZN_GC_IMAGES]", imageSymbols);
    };
    return PackGenerateProgramData("ThPackZones", "Engine/Map/Zones/Shaders",
                                   "Engine/Map/Zones/ZnGroundCoverData.h", argc, argv, PROGRAMS, IMAGES,
                                   MakeImage, tables);
}
