// PackFootprintMain.cpp: ThPackFootprint, which builds the lit footprints' material image from its shader
// text at build time:
//   ThPackFootprint SHADERDIR OUTPUT.cpp
// reads the two programs from SHADERDIR and writes OUTPUT.cpp: the material file image that runs them, as
// read-only data (Vq/AgentView/AvFootprintLitData.h).
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackProgramData.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Constant = PackProgramConstant;
const Constant VERTEX_CONSTANTS[] = {{"grWorldViewProj", 0, 4}};
const Constant PIXEL_CONSTANTS[] = {{"grConstColor", 0, 1}};

struct Program {
    const char* file;
    const char* symbol;
};
const Program PROGRAMS[] = {{"AvFootprintLitVs.asm", "LitVs"}, {"AvFootprintLitPs.asm", "LitPs"}};
constexpr unsigned VERTEX = 0, PIXEL = 1;

struct Image {
    const char* symbol;
};
const Image IMAGES[] = {{"Lit"}};

constexpr uint32_t SORT_CODE_10 = 7; // the file's sort code for sort order 10: drawn over the ground
constexpr uint32_t SET_0 = 0, NO_TRANSFORM = 0xFFFFFFFF;

// Blended by the source alpha (the print's depth), as the plain prints darken the ground: alpha test on,
// source alpha, inverse source alpha, blending on.
constexpr uint32_t RS_ALPHA_TEST = 15, RS_SOURCE_BLEND = 19, RS_DEST_BLEND = 20, RS_BLEND = 27;
constexpr uint32_t BLEND_SOURCE_ALPHA = 5, BLEND_INVERSE_SOURCE_ALPHA = 6;
const std::vector<uint32_t> RENDER_STATES = {1u << RS_ALPHA_TEST | 1u << RS_SOURCE_BLEND |
                                                 1u << RS_DEST_BLEND | 1u << RS_BLEND,
                                             0,
                                             1,
                                             BLEND_SOURCE_ALPHA,
                                             BLEND_INVERSE_SOURCE_ALPHA,
                                             1};

// One texture, the footprint atlas, on texture set 0.
bool MakeImage(const Image&, const std::vector<std::string>& sources, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = 1;
    desc.sortCode = SORT_CODE_10;
    PackShaderBinaryDesc& shading = desc.shading;
    shading.programs.push_back(PackMakeProgram(sources[VERTEX], VERTEX_CONSTANTS));
    shading.programs.push_back(PackMakeProgram(sources[PIXEL], PIXEL_CONSTANTS));
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    PackShaderPass pass;
    shading.samplers.push_back({0, {}});
    pass.samplers.push_back(0);
    pass.texCoords.push_back(SET_0);
    pass.texTransforms.push_back(NO_TRANSFORM);
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    pass.renderStates = RENDER_STATES;
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    return PackMaterialFile(desc, image, error);
}

} // namespace

int main(int argc, char** argv) {
    const auto tables = [](FILE* out, const std::vector<std::string>&,
                           const std::vector<std::string>& images) {
        fprintf(out, "const AvFootprintLitImage g_avFootprintLitMaterial = {sizeof(s_%s), s_%s};\n",
                images[0].c_str(), images[0].c_str());
    };
    return PackGenerateProgramData("ThPackFootprint", "Vq/AgentView/Shaders",
                                   "Vq/AgentView/AvFootprintLitData.h", argc, argv, PROGRAMS, IMAGES,
                                   MakeImage, tables);
}
