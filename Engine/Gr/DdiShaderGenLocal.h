// DdiShaderGenLocal.h: the generator's state for one call, shared by its skeleton, lighting and texture
// coordinate files.
#pragma once

#include "Engine/Gr/DdiShaderGen.h"

constexpr uint32_t SHADER_NONE = 0xFFFFFFFF;

// Registers of the derived values, each SHADER_NONE until first computed (a register token then).
struct ShaderGenSlots {
    uint32_t tangentObject, binormalObject, normalObject;
    uint32_t posWorld, posView, oPos;
    uint32_t normalWorld, normalView, normalTangent;
    uint32_t eyeDirWorld, eyeDirView, eyeDirTangent;
    uint32_t halfAngleWorld, halfAngleTangent, halfAngleView;
    uint32_t lightDirObject, lightDirTangent, lightDirWorld;
    uint32_t eyeDotNormal;
    uint32_t lightAccum, lightAccumDual;
};

class CShaderGen {
public:
    CShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
               const ShaderGenInputs& inputs, uint32_t boneCount);
    bool Generate(uint32_t texGenCount, const uint32_t* texGen);

    // Allocation.
    uint32_t AllocTemp(); // a temporary register token
    void FreeTemp(uint32_t reg);
    uint32_t Const(uint32_t id, unsigned offset = 0); // source token of the constant's register + offset
    uint32_t Literal(float value);                    // placeholder source token, replicate .x

    // Emission: one instruction of up to three sources.
    void Emit(uint32_t op, uint32_t dst, uint32_t s0 = 0, uint32_t s1 = 0, uint32_t s2 = 0);
    void Normalize(uint32_t reg);

    // Slots, computed on first use; each returns the register token.
    uint32_t PosWorld();
    uint32_t PosView();
    uint32_t NormalWorld();
    uint32_t NormalView();
    uint32_t NormalTangent();
    uint32_t EyeDirWorld();
    uint32_t EyeDirView();
    uint32_t EyeDirTangent();
    uint32_t HalfAngleWorld();
    uint32_t HalfAngleTangent();
    uint32_t HalfAngleView();
    uint32_t LightDirObject();
    uint32_t LightDirTangent();
    uint32_t LightDirWorld();

    void Lighting();                                        // DdiShaderGenLight.cpp
    void TexCoords(uint32_t count, const uint32_t* texGen); // DdiShaderGenTex.cpp

    uint32_t m_flags;
    ShaderGenInputs m_inputs;
    ShaderGenSlots m_temp;

private:
    void Declare(uint32_t usage, uint32_t index, uint32_t reg);
    void Position(bool keepClip);
    void Haze();
    uint32_t ViewDepth(bool* owned);
    void ToObject(uint32_t v, uint32_t d);
    void ToTangent(uint32_t o, uint32_t d);
    uint32_t Transformed(uint32_t slotWorld, uint32_t* slot); // shared by the two tangent-space slots
    bool PackLiterals();
    uint32_t BoneOrConst(uint32_t id, unsigned row);

    TArray<uint32_t>* m_tokens;
    TArray<uint32_t>* m_constMap;
    uint32_t m_boneCount;
    uint32_t m_constReg[SC_BUILTIN_COUNT];
    TArray<float> m_literals;
    uint32_t m_constRegIndex = 0;
    uint32_t m_tempRegisters = 0;
};
