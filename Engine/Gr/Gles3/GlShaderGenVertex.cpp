// GlShaderGenVertex.cpp: generated vertex programs for a vertex stream described by GR_FVF flags.
#include "Engine/Gr/Gles3/Gles3Local.h"

#include "Engine/Gr/GrFvf.h"

// Expands a vertex format word into the input flags of ShaderGenVertex, through which
// IGlShaderGenVertex builds its program. The normal, tangent and binormal masks share bit 0x40, so
// 0x40 alone turns on three inputs, while 0x04 gives just the normal. Skinning needs both low bits
// set.
ShaderGenInputs IGles3::IGlShaderGenInputs(uint32_t fvf) {
    ShaderGenInputs inputs = {};
    inputs.skinned = (fvf & 3) == 3;
    inputs.normal = (fvf & 0x44) != 0;
    inputs.tangent = (fvf & 0x50) != 0;
    inputs.binormal = (fvf & 0x60) != 0;
    inputs.colour = (fvf & GR_FVF_DIFFUSE) != 0;
    inputs.frame = (fvf & GR_FVF_TANGENT_FRAME) != 0;
    inputs.texSets = GR_FVF_TEXCOORD_COUNT(fvf);
    return inputs;
}

bool IGles3::IGlShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                                uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen,
                                uint32_t boneCount) {
    return ShaderGenVertex(tokens, constMap, shaderFlags, IGlShaderGenInputs(fvf), texGenCount, texGen,
                           boneCount);
}
