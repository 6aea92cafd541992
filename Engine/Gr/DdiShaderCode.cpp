// DdiShaderCode.cpp: the instruction table of shader bytecode, shared by the translator and the tools.
#include "Engine/Gr/DdiShaderCode.h"

#include <cstring>

namespace {

// Answers what a bytecode instruction looks like: its opcode, its mnemonic and how many operand
// tokens follow it in a given version. The two find functions scan the constant table s_ops from
// the top and hand back a pointer to the first row that fits, so row order decides which form of
// an instruction is chosen. ShaderOpOperands then takes that row and the same version to settle
// the count. There is no mutable state, and the returned rows live as long as the program.
constexpr uint32_t VS2 = SHADER_VS_VERSION(2, 0), VS3 = SHADER_VS_VERSION(3, 0);
// Pixel tokens are larger than vertex tokens as plain numbers (0xFFFF0104 against 0xFFFE0300), so
// a PS14 or PS2 minimum also keeps a row away from vertex programs of these versions.
constexpr uint32_t PS14 = SHADER_PS_VERSION(1, 4), PS2 = SHADER_PS_VERSION(2, 0);

// Rows of one opcode that differ by version are ordered from the highest minimum down.
const ShaderOpInfo s_ops[] = {
    {"nop", SHADER_OP_NOP, 0, 0, false},
    {"mov", SHADER_OP_MOV, 0, 2, true},
    {"add", SHADER_OP_ADD, 0, 3, true},
    {"sub", SHADER_OP_SUB, 0, 3, true},
    {"mad", SHADER_OP_MAD, 0, 4, true},
    {"mul", SHADER_OP_MUL, 0, 3, true},
    {"rcp", SHADER_OP_RCP, 0, 2, true},
    {"rsq", SHADER_OP_RSQ, 0, 2, true},
    {"dp3", SHADER_OP_DP3, 0, 3, true},
    {"dp4", SHADER_OP_DP4, 0, 3, true},
    {"crs", SHADER_OP_CRS, 0, 3, true},
    {"min", SHADER_OP_MIN, 0, 3, true},
    {"max", SHADER_OP_MAX, 0, 3, true},
    {"slt", SHADER_OP_SLT, 0, 3, true},
    {"sge", SHADER_OP_SGE, 0, 3, true},
    {"sgn", SHADER_OP_SGN, 0, 4, true},
    {"sincos", SHADER_OP_SINCOS, 0, 2, true},
    {"exp", SHADER_OP_EXP, 0, 2, true},
    {"log", SHADER_OP_LOG, 0, 2, true},
    {"lit", SHADER_OP_LIT, 0, 2, true},
    {"dst", SHADER_OP_DST, 0, 3, true},
    {"lrp", SHADER_OP_LRP, 0, 4, true},
    {"frc", SHADER_OP_FRC, 0, 2, true},
    {"m4x4", SHADER_OP_M4X4, 0, 3, true},
    {"m4x3", SHADER_OP_M4X3, 0, 3, true},
    {"m3x4", SHADER_OP_M3X4, 0, 3, true},
    {"m3x3", SHADER_OP_M3X3, 0, 3, true},
    {"m3x2", SHADER_OP_M3X2, 0, 3, true},
    {"nrm", SHADER_OP_NRM, 0, 2, true},
    {"mova", SHADER_OP_MOVA, VS2, 2, true},
    {"pow", SHADER_OP_POW, VS2, 3, true},
    {"abs", SHADER_OP_ABS, VS2, 2, true},
    {"texcrd", SHADER_OP_TEXCOORD, PS14, 2, true},
    {"texcoord", SHADER_OP_TEXCOORD, 0, 1, true},
    {"texkill", SHADER_OP_TEXKILL, 0, 1, true},
    {"texld", SHADER_OP_TEX, PS2, 3, true},
    {"texld", SHADER_OP_TEX, PS14, 2, true},
    {"tex", SHADER_OP_TEX, 0, 1, true},
    {"texbem", SHADER_OP_TEXBEM, 0, 2, true},
    {"texbeml", SHADER_OP_TEXBEML, 0, 2, true},
    {"texreg2ar", SHADER_OP_TEXREG2AR, 0, 2, true},
    {"texreg2gb", SHADER_OP_TEXREG2GB, 0, 2, true},
    {"texm3x2pad", SHADER_OP_TEXM3X2PAD, 0, 2, true},
    {"texm3x2tex", SHADER_OP_TEXM3X2TEX, 0, 2, true},
    {"texm3x3pad", SHADER_OP_TEXM3X3PAD, 0, 2, true},
    {"texm3x3tex", SHADER_OP_TEXM3X3TEX, 0, 2, true},
    {"texm3x3spec", SHADER_OP_TEXM3X3SPEC, 0, 3, true},
    {"texm3x3vspec", SHADER_OP_TEXM3X3VSPEC, 0, 2, true},
    {"expp", SHADER_OP_EXPP, 0, 2, true},
    {"logp", SHADER_OP_LOGP, 0, 2, true},
    {"cnd", SHADER_OP_CND, 0, 4, true},
    {"def", SHADER_OP_DEF, 0, -1, true},
    {"defi", SHADER_OP_DEFI, 0, -1, true},
    {"defb", SHADER_OP_DEFB, 0, -1, true},
    {"phase", SHADER_OP_PHASE, PS14, -1, false},
    {"comment", SHADER_OP_COMMENT, 0, -1, false},
    {"end", SHADER_END, 0, 0, false},
    {"dcl", SHADER_OP_DCL, 0, -1, true},
    {"cmp", SHADER_OP_CMP, 0, 4, true},
    {"if", SHADER_OP_IF, 0, 1, false},
    {"ifc", SHADER_OP_IFC, 0, 2, false},
    {"else", SHADER_OP_ELSE, 0, 0, false},
    {"endif", SHADER_OP_ENDIF, 0, 0, false},
    {"rep", SHADER_OP_REP, 0, 1, false},
    {"endrep", SHADER_OP_ENDREP, 0, 0, false},
    {"bem", SHADER_OP_BEM, 0, 3, true},
    {"dp2add", SHADER_OP_DP2ADD, 0, 4, true},
    {"dsx", SHADER_OP_DSX, 0, 2, true},
    {"dsy", SHADER_OP_DSY, 0, 2, true},
    {"texldd", SHADER_OP_TEXLDD, 0, 5, true},
    {"setp", SHADER_OP_SETP, 0, 3, true},
    {"texldl", SHADER_OP_TEXLDL, VS3, 3, true},
};
// Adding or removing a row means changing this count too.
static_assert(sizeof(s_ops) / sizeof(s_ops[0]) == 72);

} // namespace

const ShaderOpInfo* ShaderOpFind(uint32_t opcode, uint32_t version) {
    // The first fit wins. For SHADER_OP_TEX, version 0xFFFF0200 stops at the three-operand texld,
    // 0xFFFF0104 passes it and takes the two-operand one, and 0xFFFF0101 falls through to tex.
    for (const ShaderOpInfo& row : s_ops)
        if (row.opcode == opcode && row.minVersion <= version) return &row;
    // Reached for an unknown opcode and for a known one in too low a version, such as texldl in
    // 0xFFFE0200.
    return nullptr;
}

const ShaderOpInfo* ShaderOpFindName(const char* name, uint32_t version) {
    // The match is exact and case-sensitive. The name matters as well as the version: "texld"
    // finds nothing for 0xFFFF0101, though the same opcode has the row "tex" there.
    for (const ShaderOpInfo& row : s_ops)
        if (!strcmp(row.name, name) && row.minVersion <= version) return &row;
    return nullptr;
}

int ShaderOpOperands(const ShaderOpInfo& row, uint32_t version) {
    // Why: before shader model 3, sincos names two constant registers after its source.
    if (row.opcode == SHADER_OP_SINCOS && ((version >> 8) & 0xFF) < 3) return 4;
    // A count of -1 is passed on as it is, so callers must test for it before using the result as
    // a length.
    return row.operands;
}
