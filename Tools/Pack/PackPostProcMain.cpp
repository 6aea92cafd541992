// PackPostProcMain.cpp: ThPackPostProc, which builds the material file images of the full-screen passes
// from their shader text at build time:
//   ThPackPostProc SHADERDIR OUTPUT.cpp
// reads the programs from SHADERDIR and writes OUTPUT.cpp, the images as read-only data.
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackPostProc.h"
#include "Tools/Pack/PackProgramData.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Direct3D 9 state numbers and values the passes set.
constexpr uint32_t RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr uint32_t BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
constexpr uint32_t SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6,
                   SAMP_MIPFILTER = 7;
constexpr uint32_t ADDRESS_CLAMP = 3, FILTER_NONE = 0, FILTER_POINT = 1, FILTER_LINEAR = 2;

bool MakeProgram(const std::string& dir, const PackPostProcProgram& p, PackShaderProgram* out,
                 std::string* error) {
    if (!PackReadText(dir + "/" + p.file, &out->source)) {
        *error = std::string("cannot read ") + p.file;
        return false;
    }
    for (const PackPostProcConstant& c : p.constants) {
        out->constants.push_back(c.name);
        out->registers.push_back(c.reg | 1u << 16);
    }
    return true;
}

bool MakeImage(const std::string& dir, const PackPostProcMaterial& m, std::vector<uint8_t>* image,
               std::string* error) {
    PackMaterialDesc desc;
    desc.textureCount = m.textureCount;
    PackShaderBinaryDesc& shading = desc.shading;
    PackShaderTechnique technique;
    technique.name = "high";
    technique.psVersion = technique.vsVersion = m.version;
    PackShaderPass pass;
    const uint32_t filter = m.point ? FILTER_POINT : FILTER_LINEAR;
    for (unsigned i = 0; i < m.textureCount; ++i) {
        PackShaderSampler sampler;
        sampler.slot = i;
        sampler.states = {1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER |
                              1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER,
                          ADDRESS_CLAMP,
                          ADDRESS_CLAMP,
                          filter,
                          filter,
                          FILTER_NONE};
        shading.samplers.push_back(sampler);
        pass.samplers.push_back(i);
    }
    if (m.blend)
        pass.renderStates = {1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE, 0,
                             BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    shading.programs.resize(2);
    if (!MakeProgram(dir, m.vertex, &shading.programs[0], error) ||
        !MakeProgram(dir, m.pixel, &shading.programs[1], error))
        return false;
    pass.vertexShader = 0;
    pass.pixelShader = 1;
    technique.passes.push_back(pass);
    shading.techniques.push_back(technique);
    if (!PackMaterialFile(desc, image, error)) {
        *error = std::string(m.symbol) + ": " + *error;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThPackPostProc SHADERDIR OUTPUT.cpp\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> images(POSTPROC_MATERIALS);
    for (const PackPostProcMaterial& m : g_packPostProcMaterials) {
        std::string error;
        if (!MakeImage(argv[1], m, &images[m.id], &error)) {
            fprintf(stderr, "ThPackPostProc: %s\n", error.c_str());
            return 1;
        }
    }
    FILE* out = PackOpenSource("ThPackPostProc", argv[2]);
    if (!out) return 1;
    fprintf(out, "// Written by ThPackPostProc from Engine/Services/PostProc/Shaders; do not edit.\n");
    fprintf(out, "#include \"Engine/Services/PostProc/PostProcMaterialsLocal.h\"\n\nnamespace {\n\n");
    for (const PackPostProcMaterial& m : g_packPostProcMaterials)
        PackWriteByteArray(out, m.symbol, images[m.id]);
    fprintf(out, "\n} // namespace\n\nconst PostProcMaterialImage g_postProcMaterialImages[] = {\n");
    for (unsigned id = 0; id < POSTPROC_MATERIALS; ++id)
        for (const PackPostProcMaterial& m : g_packPostProcMaterials)
            if (m.id == id)
                fprintf(out, "    {sizeof(s_%s), s_%s, %u},\n", m.symbol, m.symbol, m.textureCount);
    fprintf(out, "};\n");
    return PackCloseSource(out);
}
