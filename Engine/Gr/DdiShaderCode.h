// DdiShaderCode.h: the vocabulary of shader bytecode both back ends speak: version, opcode and register
// tokens, their fields, and the names of the constants generated vertex programs read.
#pragma once

#include "Base/Rtl/Types.h"

// Version tokens: vertex programs 0xFFFE0000 | major << 8 | minor, pixel programs 0xFFFF0000 | ...
constexpr uint32_t SHADER_VS_VERSION(unsigned major, unsigned minor) {
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t SHADER_PS_VERSION(unsigned major, unsigned minor) {
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t SHADER_END = 0x0000FFFF;

enum EShaderOpcode : uint32_t {
    SHADER_OP_NOP = 0,
    SHADER_OP_MOV = 1,
    SHADER_OP_ADD = 2,
    SHADER_OP_SUB = 3,
    SHADER_OP_MAD = 4,
    SHADER_OP_MUL = 5,
    SHADER_OP_RCP = 6,
    SHADER_OP_RSQ = 7,
    SHADER_OP_DP3 = 8,
    SHADER_OP_DP4 = 9,
    SHADER_OP_MIN = 10,
    SHADER_OP_MAX = 11,
    SHADER_OP_SLT = 12,
    SHADER_OP_SGE = 13,
    SHADER_OP_EXP = 14,
    SHADER_OP_LOG = 15,
    SHADER_OP_LIT = 16,
    SHADER_OP_DST = 17,
    SHADER_OP_LRP = 18,
    SHADER_OP_FRC = 19,
    SHADER_OP_M4X4 = 20,
    SHADER_OP_M4X3 = 21,
    SHADER_OP_M3X4 = 22,
    SHADER_OP_M3X3 = 23,
    SHADER_OP_M3X2 = 24,
    SHADER_OP_DCL = 31,
    SHADER_OP_POW = 32,
    SHADER_OP_CRS = 33,
    SHADER_OP_SGN = 34,
    SHADER_OP_ABS = 35,
    SHADER_OP_NRM = 36,
    SHADER_OP_SINCOS = 37,
    SHADER_OP_REP = 38,
    SHADER_OP_ENDREP = 39,
    SHADER_OP_IF = 40,
    SHADER_OP_IFC = 41,
    SHADER_OP_ELSE = 42,
    SHADER_OP_ENDIF = 43,
    SHADER_OP_MOVA = 46,
    SHADER_OP_DEFB = 47,
    SHADER_OP_DEFI = 48,
    SHADER_OP_TEXCOORD = 64,
    SHADER_OP_TEXKILL = 65,
    SHADER_OP_TEX = 66,
    SHADER_OP_TEXBEM = 67,
    SHADER_OP_TEXBEML = 68,
    SHADER_OP_TEXREG2AR = 69,
    SHADER_OP_TEXREG2GB = 70,
    SHADER_OP_TEXM3X2PAD = 71,
    SHADER_OP_TEXM3X2TEX = 72,
    SHADER_OP_TEXM3X3PAD = 73,
    SHADER_OP_TEXM3X3TEX = 74,
    SHADER_OP_TEXM3X3SPEC = 76,
    SHADER_OP_TEXM3X3VSPEC = 77,
    SHADER_OP_EXPP = 78,
    SHADER_OP_LOGP = 79,
    SHADER_OP_CND = 80,
    SHADER_OP_DEF = 81,
    SHADER_OP_CMP = 88,
    SHADER_OP_BEM = 89,
    SHADER_OP_DP2ADD = 90,
    SHADER_OP_DSX = 91,
    SHADER_OP_DSY = 92,
    SHADER_OP_TEXLDD = 93,
    SHADER_OP_SETP = 94,
    SHADER_OP_TEXLDL = 95,
    SHADER_OP_PHASE = 0xFFFD,
    SHADER_OP_COMMENT = 0xFFFE,
};

enum EShaderRegType : uint32_t {
    SHADER_REG_TEMP = 0,
    SHADER_REG_INPUT = 1,
    SHADER_REG_CONST = 2,
    SHADER_REG_ADDR = 3, // texture in pixel
    SHADER_REG_RASTOUT = 4,
    SHADER_REG_ATTROUT = 5,
    SHADER_REG_TEXCRDOUT = 6,
    SHADER_REG_CONSTINT = 7,
    SHADER_REG_COLOROUT = 8,
    SHADER_REG_DEPTHOUT = 9,
    SHADER_REG_SAMPLER = 10,
    SHADER_REG_CONST2 = 11,
    SHADER_REG_CONST3 = 12,
    SHADER_REG_CONST4 = 13,
    SHADER_REG_CONSTBOOL = 14,
    SHADER_REG_LOOP = 15,
    SHADER_REG_MISCTYPE = 17,
    SHADER_REG_LABEL = 18,
    SHADER_REG_PREDICATE = 19,
};
constexpr uint32_t SHADER_RASTOUT_POSITION = 0, SHADER_RASTOUT_FOG = 1, SHADER_RASTOUT_POINT_SIZE = 2;

enum EShaderUsage : uint32_t {
    SHADER_USAGE_POSITION = 0,
    SHADER_USAGE_BLENDWEIGHT = 1,
    SHADER_USAGE_BLENDINDICES = 2,
    SHADER_USAGE_NORMAL = 3,
    SHADER_USAGE_PSIZE = 4,
    SHADER_USAGE_TEXCOORD = 5,
    SHADER_USAGE_TANGENT = 6,
    SHADER_USAGE_BINORMAL = 7,
    SHADER_USAGE_TESSFACTOR = 8,
    SHADER_USAGE_POSITIONT = 9,
    SHADER_USAGE_COLOR = 10,
    SHADER_USAGE_FOG = 11,
    SHADER_USAGE_DEPTH = 12,
    SHADER_USAGE_SAMPLE = 13,
};

// Register token fields (destination and source parameters).
constexpr uint32_t SHADER_PARAM = 0x80000000u;
constexpr uint32_t SHADER_REG_NUM_MASK = 0x7FF;
constexpr uint32_t SHADER_RELATIVE = 0x2000;
constexpr uint32_t SHADER_SATURATE = 0x00100000;
constexpr uint32_t SHADER_MASK_X = 1, SHADER_MASK_Y = 2, SHADER_MASK_Z = 4, SHADER_MASK_W = 8;
constexpr uint32_t SHADER_MASK_ALL = 0xF;
// Swizzles: two bits per component, x in the lowest two.
constexpr uint32_t SHADER_SWZ_IDENTITY = 0xE4;
constexpr uint32_t SHADER_SWIZZLE(unsigned x, unsigned y, unsigned z, unsigned w) {
    return x | (y << 2) | (z << 4) | (w << 6);
}
constexpr uint32_t SHADER_SWZ_REPLICATE(unsigned component) {
    return SHADER_SWIZZLE(component, component, component, component);
}
enum EShaderSrcMod : uint32_t { SHADER_MOD_NONE = 0, SHADER_MOD_NEGATE = 1 };

// A register token without mask, swizzle or modifier.
constexpr uint32_t ShaderReg(uint32_t type, uint32_t number) {
    return SHADER_PARAM | ((type & 7) << 28) | ((type & 0x18) << 8) | (number & SHADER_REG_NUM_MASK);
}
constexpr uint32_t ShaderRegType(uint32_t token) {
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}
constexpr uint32_t ShaderRegNumber(uint32_t token) {
    return token & SHADER_REG_NUM_MASK;
}
constexpr uint32_t ShaderDst(uint32_t reg, uint32_t mask = SHADER_MASK_ALL) {
    return reg | (mask << 16);
}
constexpr uint32_t ShaderSrc(uint32_t reg, uint32_t swizzle = SHADER_SWZ_IDENTITY, uint32_t mod = 0) {
    return reg | (swizzle << 16) | (mod << 24);
}
constexpr uint32_t ShaderSwizzleOf(uint32_t src) {
    return (src >> 16) & 0xFF;
}
constexpr uint32_t ShaderModOf(uint32_t src) {
    return (src >> 24) & 0xF;
}
// The source read through swizzle after its own: component i takes the source's component swizzle[i].
constexpr uint32_t ShaderSwizzleSrc(uint32_t src, uint32_t swizzle) {
    const uint32_t own = ShaderSwizzleOf(src);
    uint32_t result = 0;
    for (unsigned i = 0; i < 4; ++i) result |= ((own >> (2 * ((swizzle >> (2 * i)) & 3))) & 3) << (2 * i);
    return (src & ~0x00FF0000u) | (result << 16);
}
constexpr uint32_t ShaderNegate(uint32_t src) {
    return (src & ~0x0F000000u) | ((ShaderModOf(src) ^ SHADER_MOD_NEGATE) << 24);
}
// A usage token of a dcl: usage and usage index; samplers carry the texture type in bits 27-30.
constexpr uint32_t ShaderUsage(uint32_t usage, uint32_t index) {
    return SHADER_PARAM | usage | (index << 16);
}

// One instruction of the bytecode: mnemonic, opcode, the lowest version token it belongs to (vertex and pixel
// versions compared as 32-bit numbers), and its operand tokens (-1: the instruction reads its own).
struct ShaderOpInfo {
    const char* name;
    uint32_t opcode;
    uint32_t minVersion;
    int operands;
    bool hasDst; // the first operand is a destination
};
// The first row for opcode whose minimum version is not above version; null when none.
const ShaderOpInfo* ShaderOpFind(uint32_t opcode, uint32_t version);
// The first row named name (without modifiers) whose minimum version is not above version; null when none.
const ShaderOpInfo* ShaderOpFindName(const char* name, uint32_t version);
// The operand tokens of row in a program of version (sincos takes two more before shader model 3).
int ShaderOpOperands(const ShaderOpInfo& row, uint32_t version);
