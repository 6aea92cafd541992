// PackMapEnvMain.cpp: ThPackMapEnv, which builds the sky's and the sea's programs and material file images
// from their shader text at build time:
//   ThPackMapEnv SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp: per program its tokens (for the programmable
// materials), per dome and layer count a material image that runs the sky's, and the sea's image for
// devices without programmable materials, as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackProgramData.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// In the order of EEnvSkyProgram (Engine/Map/MapEnvProgramData.h).
const char* const PROGRAMS[] = {"SkyMain1Ps.asm",  "SkyMain2Ps.asm", "SkyUpper1Ps.asm",
                                "SkyUpper2Ps.asm", "SkyUpperVs.asm", "SkyMainVs.asm"};
const char* const SYMBOLS[] = {"Main1Ps", "Main2Ps", "Upper1Ps", "Upper2Ps", "UpperVs", "MainVs"};
constexpr unsigned PROGRAM_COUNT = sizeof(PROGRAMS) / sizeof(PROGRAMS[0]);
constexpr unsigned UPPER_VS = 4, MAIN_VS = 5;

// The constants and their first registers; the same table the runtime hands GrMaterialProgramCreate.
const PackProgramConstant CONSTANTS[] = {{"grWorldViewProj", 0, 4}, {"skyCloudScroll1", 4, 1},
                                         {"skyHazeScale", 5, 1},    {"skyCloudScroll2", 6, 1},
                                         {"grFogColor", 7, 1},      {"skyBlendWeights0", 8, 1}};

// The sea's programs, in the order of EMapWaterProgram (Engine/Map/MapWaterProgramData.h), and the
// constants they read by register (the texture transforms are those of the pass's stages 0 to 3).
const char* const WATER_PROGRAMS[] = {"WaterPs.asm", "WaterVs.asm", "WaterSpecularPs.asm",
                                      "WaterSpecularVs.asm"};
const char* const WATER_SYMBOLS[] = {"WaterPs", "WaterVs", "WaterSpecularPs", "WaterSpecularVs"};
constexpr unsigned WATER_PROGRAM_COUNT = sizeof(WATER_PROGRAMS) / sizeof(WATER_PROGRAMS[0]);
const PackProgramConstant WATER_CONSTANTS[] = {
    {"grWorldViewProj", 0, 4},   {"grWorldView", 4, 3},   {"grWorld", 7, 3},
    {"grCameraPosition", 10, 1}, {"grTexTrans0", 11, 3},  {"grTexTrans1", 14, 3},
    {"grTexTrans2", 17, 3},      {"grTexTrans3", 20, 3},  {"waterAbsorption", 23, 1},
    {"waterFresnel", 24, 1},     {"waterPattern", 25, 1}, {"waterSpecularColor", 26, 1}};
// The sea's image: its first pass over the perturbation, reflection, Fresnel and pattern textures; the
// reflection's transform is projected.
constexpr unsigned WATER_IMAGE_TEXTURES = 4, WATER_IMAGE_TRANSFORMS = 3;
constexpr uint32_t WATER_SORT_CODE = 5;
constexpr uint32_t NO_TRANSFORM = 0xFFFFFFFF, PROJECTED = 0x100;

// The material images: pixel program, vertex program, textures.
struct Image {
    unsigned pixel, vertex, textureCount;
};
const Image IMAGES[] = {{0, MAIN_VS, 2}, {1, MAIN_VS, 4}, {2, UPPER_VS, 1}, {3, UPPER_VS, 2}};

bool MakeImage(const Image& m, const std::vector<std::string>& sources, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = m.textureCount;
    PackShaderBinaryDesc& shading = desc.shading;
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    PackShaderPass pass;
    for (unsigned i = 0; i < m.textureCount; ++i) {
        shading.samplers.push_back({i, {}});
        pass.samplers.push_back(i);
    }
    shading.programs.push_back(PackMakeProgram(sources[m.vertex], CONSTANTS));
    shading.programs.push_back(PackMakeProgram(sources[m.pixel], CONSTANTS));
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    return PackMaterialFile(desc, image, error);
}

bool MakeWaterImage(const std::vector<std::string>& sources, std::vector<uint8_t>* image,
                    std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = WATER_IMAGE_TEXTURES;
    // What the water hands the image: three texture transforms (the perturbation's scroll, the reflection's
    // projection, the pattern texture's scroll) and, as for its other materials, sort order 5 (code 5).
    desc.texTransformRange = WATER_IMAGE_TRANSFORMS;
    desc.sortCode = WATER_SORT_CODE;
    PackShaderBinaryDesc& shading = desc.shading;
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = 0x200;
    PackShaderPass pass;
    // The caller's transforms: the perturbation's, the reflection's and the pattern's (the Fresnel term's
    // coordinates come from the vertex program alone).
    const uint32_t transforms[WATER_IMAGE_TEXTURES] = {0, 1 | PROJECTED, NO_TRANSFORM, 2};
    for (unsigned i = 0; i < WATER_IMAGE_TEXTURES; ++i) {
        shading.samplers.push_back({i, {}});
        pass.samplers.push_back(i);
        pass.texCoords.push_back(0);
        pass.texTransforms.push_back(transforms[i]);
    }
    shading.programs.push_back(PackMakeProgram(sources[1], WATER_CONSTANTS));
    shading.programs.push_back(PackMakeProgram(sources[0], WATER_CONSTANTS));
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    return PackMaterialFile(desc, image, error);
}

} // namespace

int main(int argc, char** argv) {
    constexpr const char* TOOL = "ThPackMapEnv";
    if (argc != 3) {
        fprintf(stderr, "usage: ThPackMapEnv SHADERDIR OUTPUT.cpp\n");
        return 2;
    }
    std::vector<std::string> sources(PROGRAM_COUNT);
    std::vector<std::vector<uint8_t>> tokens(PROGRAM_COUNT);
    for (unsigned i = 0; i < PROGRAM_COUNT; ++i)
        if (!PackAssembleProgram(TOOL, argv[1], PROGRAMS[i], &sources[i], &tokens[i])) return 1;
    std::vector<std::string> waterSources(WATER_PROGRAM_COUNT);
    std::vector<std::vector<uint8_t>> waterTokens(WATER_PROGRAM_COUNT);
    for (unsigned i = 0; i < WATER_PROGRAM_COUNT; ++i)
        if (!PackAssembleProgram(TOOL, argv[1], WATER_PROGRAMS[i], &waterSources[i], &waterTokens[i]))
            return 1;
    std::vector<uint8_t> waterImage;
    {
        std::string error;
        if (!MakeWaterImage(waterSources, &waterImage, &error)) {
            fprintf(stderr, "%s: %s: %s\n", TOOL, WATER_PROGRAMS[0], error.c_str());
            return 1;
        }
    }
    std::vector<std::vector<uint8_t>> images;
    for (const Image& m : IMAGES) {
        std::string error;
        images.emplace_back();
        if (!MakeImage(m, sources, &images.back(), &error)) {
            fprintf(stderr, "%s: %s: %s\n", TOOL, PROGRAMS[m.pixel], error.c_str());
            return 1;
        }
    }
    FILE* out = PackOpenSource(TOOL, argv[2]);
    if (!out) return 1;
    fprintf(out, "// Written by ThPackMapEnv from Engine/Map/Shaders; do not edit.\n");
    fprintf(out, "#include \"Engine/Map/MapEnvProgramData.h\"\n");
    fprintf(out, "#include \"Engine/Map/MapWaterProgramData.h\"\n\nnamespace {\n\n");
    const std::vector<std::string> programSymbols(std::begin(SYMBOLS), std::end(SYMBOLS));
    const std::vector<std::string> waterSymbols(std::begin(WATER_SYMBOLS), std::end(WATER_SYMBOLS));
    std::vector<std::string> imageSymbols;
    for (unsigned i = 0; i < PROGRAM_COUNT; ++i) PackWriteByteArray(out, programSymbols[i], tokens[i]);
    for (size_t i = 0; i < images.size(); ++i) {
        imageSymbols.push_back("Image" + std::to_string(i));
        PackWriteByteArray(out, imageSymbols.back(), images[i]);
    }
    for (unsigned i = 0; i < WATER_PROGRAM_COUNT; ++i)
        PackWriteByteArray(out, waterSymbols[i], waterTokens[i]);
    PackWriteByteArray(out, "WaterImage", waterImage);
    fprintf(out, "\n} // namespace\n\n");
    PackWriteConstantNames(out, "const char* const ENV_SKY_CONSTANTS[ENV_SKY_CONSTANT_COUNT]", CONSTANTS);
    fprintf(out, "\n");
    PackWriteDataTable(out, "const EnvProgramData g_envSkyPrograms[ENV_SKY_PROGRAMS]", programSymbols);
    fprintf(out, "\n");
    PackWriteDataTable(out, "const EnvProgramData g_envSkyImages[ENV_SKY_MATERIAL_IMAGES]", imageSymbols);
    fprintf(out, "\n");
    PackWriteConstantNames(out, "const char* const MAP_WATER_CONSTANTS[MAP_WATER_CONSTANT_COUNT]",
                           WATER_CONSTANTS);
    fprintf(out, "\n");
    PackWriteDataTable(out, "const EnvProgramData g_mapWaterPrograms[MAP_WATER_PROGRAMS]", waterSymbols);
    fprintf(out, "\nconst EnvProgramData g_mapWaterImage = {sizeof(s_WaterImage), s_WaterImage};\n");
    return PackCloseSource(out);
}
