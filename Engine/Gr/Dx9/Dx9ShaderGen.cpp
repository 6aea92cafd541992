// Dx9ShaderGen.cpp: generated vertex programs for a Direct3D 9 vertex format code.
#include "Engine/Gr/Dx9/Dx9Local.h"

// Reads a vertex format code into the input flags that the shared program generator takes, and
// generates a program from them.
ShaderGenInputs IDx9::IDxShaderGenInputs(uint32_t fvf) {
    ShaderGenInputs inputs = {};
    inputs.skinned = (fvf & 0x400E) == 6;
    // Bit 0x40000 alone turns on normal, tangent, binormal and frame together.
    inputs.normal = (fvf & 0x40010) != 0;
    inputs.tangent = (fvf & 0x50000) != 0;
    inputs.binormal = (fvf & 0x60000) != 0;
    inputs.colour = (fvf & 0x40) != 0;
    inputs.frame = (fvf & 0x40000) != 0;
    // Bits 8 to 11 hold the number of texture sets: 0x200 gives 2.
    inputs.texSets = (fvf >> 8) & 0xF;
    return inputs;
}

bool IDx9::IDxShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                              uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen,
                              uint32_t boneCount) {
    return ShaderGenVertex(tokens, constMap, shaderFlags, IDxShaderGenInputs(fvf), texGenCount, texGen,
                           boneCount);
}
