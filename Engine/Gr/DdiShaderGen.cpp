// DdiShaderGen.cpp: the generated vertex program's skeleton: registers, constants, literals, inputs,
// position, the derived vectors lighting and texture coordinates share, and haze.
#include "Engine/Gr/DdiShaderGenLocal.h"

#include "Base/Rtl/Log.h"

#include <cstring>
#include <initializer_list>

namespace {

// Writes the tokens of a version 1.1 vertex program for a set of shader flags, vertex inputs and
// texture generation words, together with a map of the constants it reads. ShaderGenVertex runs
// one CShaderGen, whose Generate emits declarations, unpacked inputs, position, lighting, texture
// coordinates and haze in that order. Derived vectors are emitted on first request and their
// registers remembered in m_temp, so later stages share them. Named constants get registers on
// first use in the same way. Literals carry placeholder numbers until PackLiterals, run last,
// knows which registers are left.
struct ConstRow {
    const char* name;
    uint32_t registers;
};
// Indexed by the constant id; the light and texture-matrix rows repeat for each of their eight.
const ConstRow s_consts[] = {
    {"grProjection", 4},       {"grView", 3},
    {"grViewProj", 4},         {"grWorld", 3},
    {"grWorldView", 3},        {"grWorldViewProj", 4},
    {"grLightAmbient", 1},     {"grLightDirDiffuse0", 1},
    {"grLightDirDiffuse1", 1}, {"grLightDirDiffuse2", 1},
    {"grLightDirDiffuse3", 1}, {"grLightDirDiffuse4", 1},
    {"grLightDirDiffuse5", 1}, {"grLightDirDiffuse6", 1},
    {"grLightDirDiffuse7", 1}, {"grLightDirDir0", 1},
    {"grLightDirDir1", 1},     {"grLightDirDir2", 1},
    {"grLightDirDir3", 1},     {"grLightDirDir4", 1},
    {"grLightDirDir5", 1},     {"grLightDirDir6", 1},
    {"grLightDirDir7", 1},     {"grLightPtDiffuse0", 1},
    {"grLightPtDiffuse1", 1},  {"grLightPtDiffuse2", 1},
    {"grLightPtDiffuse3", 1},  {"grLightPtDiffuse4", 1},
    {"grLightPtDiffuse5", 1},  {"grLightPtDiffuse6", 1},
    {"grLightPtDiffuse7", 1},  {"grLightPtPos0", 1},
    {"grLightPtPos1", 1},      {"grLightPtPos2", 1},
    {"grLightPtPos3", 1},      {"grLightPtPos4", 1},
    {"grLightPtPos5", 1},      {"grLightPtPos6", 1},
    {"grLightPtPos7", 1},      {"grTexTrans0", 3},
    {"grTexTrans1", 3},        {"grTexTrans2", 3},
    {"grTexTrans3", 3},        {"grTexTrans4", 3},
    {"grTexTrans5", 3},        {"grTexTrans6", 3},
    {"grTexTrans7", 3},        {"grCameraPosition", 1},
    {"grModelColor", 1},       {"grTime", 1},
    {"grHazeColor", 1},        {"grHazeHeight", 1},
    {"grHazeParams", 1},       {"grBones", 3},
};
// This checks the number of rows, not their order; a row in the wrong place would give an id
// another constant's name and size.
static_assert(sizeof(s_consts) / sizeof(s_consts[0]) == SC_BUILTIN_COUNT);

// Literal placeholders are numbered from here until the program is complete.
constexpr uint32_t LITERAL_BASE = 512;

constexpr uint32_t X = SHADER_MASK_X, Y = SHADER_MASK_Y, Z = SHADER_MASK_Z, W = SHADER_MASK_W;
constexpr uint32_t XYZ = X | Y | Z;

// Composes with the swizzle the source already has and keeps its negation: component 2 of a source
// read as wzyx gives y in all four places.
uint32_t Swz(uint32_t src, unsigned component) {
    return ShaderSwizzleSrc(src, SHADER_SWZ_REPLICATE(component));
}
uint32_t Dst(uint32_t reg, uint32_t mask = SHADER_MASK_ALL) {
    // Clears the swizzle, modifier and relative bits first, since the write mask goes into bits
    // that a source token uses for its swizzle.
    return ShaderDst(reg & ~0x0FFF0000u & ~SHADER_RELATIVE, mask);
}
uint32_t Src(uint32_t reg) {
    return ShaderSrc(reg);
}

} // namespace

const char* ShaderConstName(uint32_t id) {
    return id < SC_BUILTIN_COUNT ? s_consts[id].name : nullptr;
}

CShaderGen::CShaderGen(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                       const ShaderGenInputs& inputs, uint32_t boneCount)
    : m_flags(shaderFlags), m_inputs(inputs), m_tokens(tokens), m_constMap(constMap), m_boneCount(boneCount) {
    // SHADER_NONE in a slot means "not emitted yet" to the functions below, so the slots must hold
    // it before the first request.
    memset(&m_temp, 0xFF, sizeof(m_temp));
    memset(m_constReg, 0xFF, sizeof(m_constReg));
    m_literals.SetChunk(64);
}

uint32_t CShaderGen::AllocTemp() {
    // With all 32 bits taken, the search below would have no clear bit to stop at.
    if (m_tempRegisters == (unsigned)-1) ASSERT_TEXT("m_tempRegisters != (unsigned)-1");
    unsigned number = 0;
    while (m_tempRegisters & (1u << number)) ++number;
    // The lowest free number is taken, so a mask of 0b1011 yields r2.
    m_tempRegisters |= 1u << number;
    return ShaderReg(SHADER_REG_TEMP, number);
}

// Once freed, the number can be handed out by the next AllocTemp and overwritten. A register still
// remembered in m_temp must therefore not be freed.
void CShaderGen::FreeTemp(uint32_t reg) {
    const uint32_t bit = 1u << ShaderRegNumber(reg);
    // Catches a register freed twice or one that was not allocated.
    ASSERT(bit & m_tempRegisters);
    m_tempRegisters &= ~bit;
}

uint32_t CShaderGen::Const(uint32_t id, unsigned offset) {
    ASSERT(id < SC_BUILTIN_COUNT);
    // The first use reserves consecutive registers for the whole constant, and offset picks a row
    // of it. If c10 is the next free one, a four-register matrix takes c10 to c13, its map word is
    // 0x0004000A, and offset 2 reads c12.
    if (m_constReg[id] == SHADER_NONE) {
        uint32_t reg, count;
        if (id == SC_BONES) {
            // The bone matrices start at the limit for the other constants and leave
            // m_constRegIndex alone, so they take no room from named constants or literals.
            reg = SHADER_MAX_VS_CONST;
            count = 3 * m_boneCount;
        } else {
            reg = m_constRegIndex;
            count = s_consts[id].registers;
            // Why: a key past the layout is refused after generation (the result says so), never an abort.
            m_constRegIndex += count;
        }
        m_constMap->Add(id);
        m_constMap->Add(reg | (count << 16));
        m_constReg[id] = reg;
    }
    const uint32_t src = ShaderSrc(ShaderReg(SHADER_REG_CONST, m_constReg[id] + offset));
    // Bone rows are addressed relative to a0, which Generate loads before anything asks for them.
    return id == SC_BONES ? src | SHADER_RELATIVE : src;
}

uint32_t CShaderGen::Literal(float value) {
    // Comparing bytes keeps 0.0 and -0.0 apart, so a literal reaches the program with its exact
    // bits.
    unsigned index = 0;
    while (index < m_literals.Count() && memcmp(&m_literals[index], &value, sizeof(float))) ++index;
    if (index == m_literals.Count()) m_literals.Add(value);
    // PackLiterals replaces this whole token, so a swizzle or negation added by a caller would be
    // lost. The sixth literal is c517 here and ends up as the y component of the second literal
    // register.
    return ShaderSrc(ShaderReg(SHADER_REG_CONST, LITERAL_BASE + index), SHADER_SWZ_REPLICATE(0));
}

void CShaderGen::Emit(uint32_t op, uint32_t dst, uint32_t s0, uint32_t s1, uint32_t s2) {
    m_tokens->Add(op);
    m_tokens->Add(dst);
    // Zero stands for an absent source. A real register token has bit 31 set and so cannot be
    // mistaken for one.
    for (uint32_t src : {s0, s1, s2})
        if (src) m_tokens->Add(src);
}

void CShaderGen::Normalize(uint32_t reg) {
    // The w component serves as scratch and is left holding the reciprocal length, so reg must be
    // a writable temporary whose w is not needed. For (3, 0, 4), w becomes 25, then 0.2, and xyz
    // becomes (0.6, 0, 0.8).
    Emit(SHADER_OP_DP3, Dst(reg, W), Src(reg), Src(reg));
    Emit(SHADER_OP_RSQ, Dst(reg, W), Swz(Src(reg), 3));
    Emit(SHADER_OP_MUL, Dst(reg, XYZ), Src(reg), Swz(Src(reg), 3));
}

uint32_t CShaderGen::BoneOrConst(uint32_t id, unsigned row) {
    // For skinned vertices the id is ignored: the bone's rows take the place of the world matrix.
    return m_inputs.skinned ? Const(SC_BONES, row) : Const(id, row);
}

void CShaderGen::Declare(uint32_t usage, uint32_t index, uint32_t reg) {
    m_tokens->Add(SHADER_OP_DCL);
    m_tokens->Add(ShaderUsage(usage, index));
    m_tokens->Add(ShaderDst(reg));
}

// ---- Positions and derived vectors ----------------------------------------------------------------------

uint32_t CShaderGen::PosWorld() {
    if (m_temp.posWorld != SHADER_NONE) return m_temp.posWorld;
    const uint32_t r = AllocTemp();
    // m4x3 reads three consecutive constants from the one named, which is why Const hands out
    // registers in one run.
    Emit(SHADER_OP_M4X3, Dst(r, XYZ), Src(ShaderReg(SHADER_REG_INPUT, 0)), BoneOrConst(SC_WORLD, 0));
    // m4x3 leaves w unwritten; it must be 1 for a later matrix to apply its translation.
    Emit(SHADER_OP_MOV, Dst(r, W), Literal(1.0f));
    return m_temp.posWorld = r;
}

uint32_t CShaderGen::PosView() {
    if (m_temp.posView != SHADER_NONE) return m_temp.posView;
    // A skinned vertex has no single world-view matrix, so its position goes through the bone to
    // world space and from there through the view matrix.
    if (m_inputs.skinned) {
        const uint32_t world = PosWorld();
        const uint32_t r = AllocTemp();
        Emit(SHADER_OP_M4X3, Dst(r, XYZ), Src(world), Const(SC_VIEW));
        Emit(SHADER_OP_MOV, Dst(r, W), Literal(1.0f));
        return m_temp.posView = r;
    }
    const uint32_t r = AllocTemp();
    Emit(SHADER_OP_M4X3, Dst(r, XYZ), Src(ShaderReg(SHADER_REG_INPUT, 0)), Const(SC_WORLD_VIEW));
    Emit(SHADER_OP_MOV, Dst(r, W), Literal(1.0f));
    return m_temp.posView = r;
}

// Yields a register of which only z may be relied on. When *owned comes back true the caller must
// free it, as it is not remembered in m_temp.
uint32_t CShaderGen::ViewDepth(bool* owned) {
    if (m_temp.posView != SHADER_NONE) {
        *owned = false;
        // This register is shared with other users of the view position, so the caller must leave
        // it allocated.
        return m_temp.posView;
    }
    *owned = true;
    const uint32_t t = AllocTemp();
    // One dp4 with the third matrix row is enough for depth. A skinned program takes this first
    // branch, because Position has already asked for the world position; the raw input would miss
    // the bone transform.
    if (m_temp.posWorld != SHADER_NONE)
        Emit(SHADER_OP_DP4, Dst(t, Z), Src(m_temp.posWorld), Const(SC_VIEW, 2));
    else
        Emit(SHADER_OP_DP4, Dst(t, Z), Src(ShaderReg(SHADER_REG_INPUT, 0)), Const(SC_WORLD_VIEW, 2));
    return t;
}

uint32_t CShaderGen::NormalWorld() {
    if (m_temp.normalWorld != SHADER_NONE) return m_temp.normalWorld;
    const uint32_t r = AllocTemp();
    // Needs normalObject, which Generate sets before lighting. m3x3 leaves out the translation,
    // and normalizing afterwards removes any scale in the matrix.
    Emit(SHADER_OP_M3X3, Dst(r, XYZ), Src(m_temp.normalObject), BoneOrConst(SC_WORLD, 0));
    Normalize(r);
    return m_temp.normalWorld = r;
}

uint32_t CShaderGen::NormalView() {
    if (m_temp.normalView != SHADER_NONE) return m_temp.normalView;
    if (m_inputs.skinned) {
        const uint32_t world = NormalWorld();
        const uint32_t r = AllocTemp();
        Emit(SHADER_OP_M3X3, Dst(r, XYZ), Src(world), Const(SC_VIEW));
        Normalize(r);
        return m_temp.normalView = r;
    }
    const uint32_t r = AllocTemp();
    Emit(SHADER_OP_M3X3, Dst(r, XYZ), Src(m_temp.normalObject), Const(SC_WORLD_VIEW));
    Normalize(r);
    return m_temp.normalView = r;
}

uint32_t CShaderGen::NormalTangent() {
    if (m_temp.normalTangent != SHADER_NONE) return m_temp.normalTangent;
    const uint32_t r = AllocTemp();
    // In tangent space the vertex normal is the z axis itself, so (0, 0, 1) needs no input.
    Emit(SHADER_OP_MOV, Dst(r, X | Y), Literal(0.0f));
    Emit(SHADER_OP_MOV, Dst(r, Z | W), Literal(1.0f));
    return m_temp.normalTangent = r;
}

uint32_t CShaderGen::EyeDirWorld() {
    if (m_temp.eyeDirWorld != SHADER_NONE) return m_temp.eyeDirWorld;
    const uint32_t world = PosWorld();
    const uint32_t r = AllocTemp();
    // Camera minus position, so the vector points from the vertex towards the eye.
    Emit(SHADER_OP_ADD, Dst(r, XYZ), Const(SC_CAMERA_POSITION), ShaderNegate(Src(world)));
    Normalize(r);
    return m_temp.eyeDirWorld = r;
}

uint32_t CShaderGen::EyeDirView() {
    if (m_temp.eyeDirView != SHADER_NONE) return m_temp.eyeDirView;
    const uint32_t view = PosView();
    const uint32_t r = AllocTemp();
    // The eye is the origin of view space, so the direction is the negated position. The length is
    // worked out in r to keep the shared view position unchanged.
    Emit(SHADER_OP_DP3, Dst(r, W), Src(view), Src(view));
    Emit(SHADER_OP_RSQ, Dst(r, W), Swz(Src(r), 3));
    Emit(SHADER_OP_MUL, Dst(r, XYZ), ShaderNegate(Src(view)), Swz(Src(r), 3));
    return m_temp.eyeDirView = r;
}

// v (a source, maybe negated) through the transpose of the world rotation into d.
void CShaderGen::ToObject(uint32_t v, uint32_t d) {
    // Sums the matrix rows weighted by v's x, y and z, so v = (0, 0, 1) returns row 2. That undoes
    // a pure rotation; a scale remains in the length. d is written while v is still being read, so
    // they must be different registers, and d.w carries no part of the direction.
    Emit(SHADER_OP_MUL, Dst(d), Swz(v, 0), BoneOrConst(SC_WORLD, 0));
    Emit(SHADER_OP_MAD, Dst(d), Swz(v, 1), BoneOrConst(SC_WORLD, 1), Src(d));
    Emit(SHADER_OP_MAD, Dst(d), Swz(v, 2), BoneOrConst(SC_WORLD, 2), Src(d));
}

void CShaderGen::ToTangent(uint32_t o, uint32_t d) {
    // Projects o onto the three object-space axes, one component at a time. o and d must differ,
    // or the second dp3 would read an x already replaced.
    Emit(SHADER_OP_DP3, Dst(d, X), Src(m_temp.tangentObject), Src(o));
    Emit(SHADER_OP_DP3, Dst(d, Y), Src(m_temp.binormalObject), Src(o));
    Emit(SHADER_OP_DP3, Dst(d, Z), Src(m_temp.normalObject), Src(o));
}

uint32_t CShaderGen::Transformed(uint32_t world, uint32_t* slot) {
    const uint32_t r = AllocTemp();
    const uint32_t o = AllocTemp();
    ToObject(Src(world), o);
    ToTangent(o, r);
    // The object-space vector is only a step on the way, so its register goes back at once, while
    // r stays allocated for later users of the slot.
    FreeTemp(o);
    Normalize(r);
    return *slot = r;
}

uint32_t CShaderGen::EyeDirTangent() {
    if (m_temp.eyeDirTangent != SHADER_NONE) return m_temp.eyeDirTangent;
    return Transformed(EyeDirWorld(), &m_temp.eyeDirTangent);
}

uint32_t CShaderGen::HalfAngleWorld() {
    if (m_temp.halfAngleWorld != SHADER_NONE) return m_temp.halfAngleWorld;
    const uint32_t eye = EyeDirWorld();
    const uint32_t r = AllocTemp();
    // The light constant holds the direction the light travels, so it is negated to point at the
    // light before being added to the eye direction. Only directional light 0 takes part.
    Emit(SHADER_OP_ADD, Dst(r, XYZ), Src(eye), ShaderNegate(Const(SC_LIGHT_DIR_DIR0)));
    Normalize(r);
    return m_temp.halfAngleWorld = r;
}

uint32_t CShaderGen::HalfAngleTangent() {
    if (m_temp.halfAngleTangent != SHADER_NONE) return m_temp.halfAngleTangent;
    return Transformed(HalfAngleWorld(), &m_temp.halfAngleTangent);
}

uint32_t CShaderGen::HalfAngleView() {
    if (m_temp.halfAngleView != SHADER_NONE) return m_temp.halfAngleView;
    const uint32_t half = HalfAngleWorld();
    const uint32_t r = AllocTemp();
    // The masks 1, 2 and 4 write x, y and z from the matching view rows. The result is not
    // normalized again, so it relies on the view matrix being free of scale.
    for (unsigned row = 0; row < 3; ++row)
        Emit(SHADER_OP_DP3, Dst(r, 1u << row), Src(half), Const(SC_VIEW, row));
    return m_temp.halfAngleView = r;
}

uint32_t CShaderGen::LightDirObject() {
    if (m_temp.lightDirObject != SHADER_NONE) return m_temp.lightDirObject;
    const uint32_t r = AllocTemp();
    const uint32_t t = AllocTemp();
    // Copied to a temporary first because ToObject multiplies it by matrix rows, and a version 1.1
    // instruction can read just one constant register.
    Emit(SHADER_OP_MOV, Dst(t), Const(SC_LIGHT_DIR_DIR0));
    ToObject(ShaderNegate(Src(t)), r);
    FreeTemp(t);
    return m_temp.lightDirObject = r;
}

uint32_t CShaderGen::LightDirTangent() {
    if (m_temp.lightDirTangent != SHADER_NONE) return m_temp.lightDirTangent;
    const uint32_t r = AllocTemp();
    Emit(SHADER_OP_MOV, Dst(r), Const(SC_LIGHT_DIR_DIR0));
    const uint32_t t = AllocTemp();
    // r holds the light direction only until this step is done; ToTangent then reuses it for the
    // result, saving a register.
    ToObject(ShaderNegate(Src(r)), t);
    ToTangent(t, r);
    FreeTemp(t);
    Normalize(r);
    return m_temp.lightDirTangent = r;
}

uint32_t CShaderGen::LightDirWorld() {
    if (m_temp.lightDirWorld != SHADER_NONE) return m_temp.lightDirWorld;
    const uint32_t r = AllocTemp();
    Emit(SHADER_OP_MOV, Dst(r), Const(SC_LIGHT_DIR_DIR0));
    Emit(SHADER_OP_MOV, Dst(r), ShaderNegate(Src(r)));
    return m_temp.lightDirWorld = r;
}

// ---- Skeleton -----------------------------------------------------------------------------------------

void CShaderGen::Position(bool keepClip) {
    const uint32_t oPos = ShaderReg(SHADER_REG_RASTOUT, SHADER_RASTOUT_POSITION);
    uint32_t source, matrix;
    // Both paths must match the position used elsewhere: skinned vertices start from the shared
    // world position, others go from the input to clip space with one matrix.
    if (m_inputs.skinned) {
        source = Src(PosWorld());
        matrix = Const(SC_VIEW_PROJ);
    } else {
        source = Src(ShaderReg(SHADER_REG_INPUT, 0));
        matrix = Const(SC_WORLD_VIEW_PROJ);
    }
    if (!keepClip) {
        Emit(SHADER_OP_M4X4, Dst(oPos), source, matrix);
        return;
    }
    // Output registers cannot be read back, so when the clip position is needed later it is
    // computed in a temporary and copied. The temporary stays allocated in m_temp.oPos.
    const uint32_t t = AllocTemp();
    Emit(SHADER_OP_M4X4, Dst(t), source, matrix);
    Emit(SHADER_OP_MOV, Dst(oPos), Src(t));
    m_temp.oPos = t;
}

void CShaderGen::Haze() {
    const uint32_t hazeMode = (m_flags & SHADER_FLAG_HAZE_MASK) >> SHADER_FLAG_HAZE_SHIFT;
    const uint32_t oFog = ShaderDst(ShaderReg(SHADER_REG_RASTOUT, SHADER_RASTOUT_FOG));
    bool owned = false;
    switch (hazeMode) {
    case HAZE_DISTANCE: {
        const uint32_t z = ViewDepth(&owned);
        // The fog value is w - depth * z of grHazeParams: with z = 0.01 and w = 1.5, a depth of
        // 100 gives 0.5.
        Emit(SHADER_OP_MAD, oFog, ShaderNegate(Swz(Src(z), 2)), Swz(Const(SC_HAZE_PARAMS), 2),
             Swz(Const(SC_HAZE_PARAMS), 3));
        if (owned) FreeTemp(z);
        break;
    }
    case HAZE_HEIGHT: {
        // Requested before ViewDepth, so that the depth can be taken from the world position when
        // no view position exists.
        const uint32_t world = PosWorld();
        const uint32_t h = AllocTemp();
        const uint32_t z = ViewDepth(&owned);
        const uint32_t minusZ = ShaderNegate(Swz(Src(z), 2));
        Emit(SHADER_OP_MAD, Dst(h, X), minusZ, Swz(Const(SC_HAZE_PARAMS), 2), Swz(Const(SC_HAZE_PARAMS), 3));
        // The height term works like the distance term but on world z, with z and w of
        // grHazeHeight.
        Emit(SHADER_OP_MAD, Dst(h, Y), ShaderNegate(Swz(Src(world), 2)), Swz(Const(SC_HAZE_HEIGHT), 2),
             Swz(Const(SC_HAZE_HEIGHT), 3));
        // The 1 goes through h.w because the next mad already reads grHazeHeight, and a literal
        // there would be a second constant register.
        Emit(SHADER_OP_MOV, Dst(h, W), Literal(1.0f));
        Emit(SHADER_OP_MAD, Dst(h, Z), minusZ, Swz(Const(SC_HAZE_HEIGHT), 1), Swz(Src(h), 3));
        // The result is max(min(x, y), z): the smaller of the distance and height terms, held up
        // by the floor 1 - depth * grHazeHeight.y. With 0.4, 0.7 and a floor of 0.5, the fog value
        // is 0.5.
        Emit(SHADER_OP_MIN, Dst(h, X), Swz(Src(h), 0), Swz(Src(h), 1));
        Emit(SHADER_OP_MAX, oFog, Swz(Src(h), 0), Swz(Src(h), 2));
        FreeTemp(h);
        if (owned) FreeTemp(z);
        break;
    }
    case HAZE_NONE:
        break;
    default:
        ASSERT_NO_CASE(hazeMode);
    }
}

bool CShaderGen::PackLiterals() {
    while (m_literals.Count() % 4) m_literals.Add(0.0f);
    // Literals follow the last named constant, so this must run after all calls to Const. With
    // base 10, six literals are padded to eight and fill c10 and c11.
    const uint32_t base = m_constRegIndex;
    m_constRegIndex += m_literals.Count() / 4;
    // Also catches named constants that ran past the limit by themselves, since Const does not
    // check.
    if (m_constRegIndex > SHADER_MAX_VS_CONST) return false;
    // Starts at 1 because the version token has bit 31 set as well and is no register.
    for (unsigned i = 1; i < m_tokens->Count(); ++i) {
        uint32_t& token = (*m_tokens)[i];
        if (!(token & SHADER_PARAM) || ShaderRegType(token) != SHADER_REG_CONST) continue;
        const uint32_t number = ShaderRegNumber(token);
        // Numbers below the placeholder base are named constants or bones and already final.
        if (number < LITERAL_BASE) continue;
        const uint32_t slot = number - LITERAL_BASE;
        // Four literals share a register: slot 6 becomes the z component of base + 1.
        token = ShaderSrc(ShaderReg(SHADER_REG_CONST, base + slot / 4), SHADER_SWZ_REPLICATE(slot % 4));
    }
    // The definitions are built apart and inserted after the scan, because the raw bits of a
    // negative float have bit 31 set and could be taken for register tokens.
    TArray<uint32_t> defs;
    for (unsigned k = 0; k < m_literals.Count() / 4; ++k) {
        defs.Add(SHADER_OP_DEF);
        defs.Add(ShaderDst(ShaderReg(SHADER_REG_CONST, base + k)));
        uint32_t bits[4];
        memcpy(bits, &m_literals[4 * k], sizeof(bits));
        defs.Add(bits, 4);
    }
    if (defs.Count()) {
        const unsigned count = m_tokens->Count();
        m_tokens->SetCount(count + defs.Count());
        // Opens a gap right behind the version token, ahead of the code that reads the literals.
        // The old and new ranges can overlap, hence memmove.
        memmove(m_tokens->Ptr() + 1 + defs.Count(), m_tokens->Ptr() + 1, (count - 1) * sizeof(uint32_t));
        memcpy(m_tokens->Ptr() + 1, defs.Ptr(), defs.Bytes());
    }
    return true;
}

bool CShaderGen::Generate(uint32_t texGenCount, const uint32_t* texGen) {
    m_tokens->Add(SHADER_VS_VERSION(1, 1));
    // The input numbers are fixed, whichever inputs are present: v0 position, v1 bone indices, v2
    // normal, v3 tangent, v4 binormal, v5 colour, texture sets from v7. Later code reads them by
    // number, so a change here must be made there too.
    Declare(SHADER_USAGE_POSITION, 0, ShaderReg(SHADER_REG_INPUT, 0));
    if (m_inputs.skinned) Declare(SHADER_USAGE_BLENDINDICES, 0, ShaderReg(SHADER_REG_INPUT, 1));
    if (m_inputs.normal) Declare(SHADER_USAGE_NORMAL, 0, ShaderReg(SHADER_REG_INPUT, 2));
    if (m_inputs.tangent) Declare(SHADER_USAGE_TANGENT, 0, ShaderReg(SHADER_REG_INPUT, 3));
    if (m_inputs.binormal) Declare(SHADER_USAGE_BINORMAL, 0, ShaderReg(SHADER_REG_INPUT, 4));
    if (m_inputs.colour) Declare(SHADER_USAGE_COLOR, 0, ShaderReg(SHADER_REG_INPUT, 5));
    for (unsigned k = 0; k < m_inputs.texSets; ++k)
        Declare(SHADER_USAGE_TEXCOORD, k, ShaderReg(SHADER_REG_INPUT, 7 + k));

    if (m_inputs.skinned) {
        const uint32_t r = AllocTemp();
        // A step of 1/256 in the input moves the address by three registers, the size of one bone:
        // 2/256 gives 6, the first row of the third bone.
        Emit(SHADER_OP_MUL, Dst(r, X), Swz(Src(ShaderReg(SHADER_REG_INPUT, 1)), 2), Literal(768.0f));
        Emit(SHADER_OP_MOV, Dst(ShaderReg(SHADER_REG_ADDR, 0), X), Swz(Src(r), 0));
        FreeTemp(r);
    }
    if (m_inputs.frame) {
        m_temp.tangentObject = AllocTemp();
        m_temp.binormalObject = AllocTemp();
        m_temp.normalObject = AllocTemp();
        // Requested this early, the two literals get slots 0 and 1, or 1 and 2 after the skinning
        // factor, and so share one packed register. Each mad below then reads a single constant
        // register, as version 1.1 demands.
        const uint32_t two = Literal(2.0f), minusOne = Literal(-1.0f);
        // Maps inputs from 0..1 to -1..1: 0 becomes -1 and 0.5 becomes 0. The three registers stay
        // allocated, since lighting and texture coordinates may read them.
        Emit(SHADER_OP_MAD, Dst(m_temp.tangentObject, XYZ), Src(ShaderReg(SHADER_REG_INPUT, 3)), two,
             minusOne);
        Emit(SHADER_OP_MAD, Dst(m_temp.binormalObject, XYZ), Src(ShaderReg(SHADER_REG_INPUT, 4)), two,
             minusOne);
        Emit(SHADER_OP_MAD, Dst(m_temp.normalObject, XYZ), Src(ShaderReg(SHADER_REG_INPUT, 2)), two,
             minusOne);
    } else {
        // Without unpacking, the input registers stand in directly, and later code need not know
        // the difference.
        m_temp.tangentObject = ShaderReg(SHADER_REG_INPUT, 3);
        m_temp.binormalObject = ShaderReg(SHADER_REG_INPUT, 4);
        m_temp.normalObject = ShaderReg(SHADER_REG_INPUT, 2);
    }

    bool keepClip = false;
    // Has to be known before Position runs, as it decides whether the clip position is kept.
    for (uint32_t e = 0; e < texGenCount; ++e) keepClip |= (texGen[e] & TEXGEN_COORD_MASK) == TEXGEN_DEPTH;
    Position(keepClip);
    Lighting();
    if (texGenCount) TexCoords(texGenCount, texGen);
    // Coming last, haze can reuse a world or view position that an earlier stage has already
    // emitted.
    Haze();
    m_tokens->Add(SHADER_END);
    return PackLiterals();
}

bool ShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                     const ShaderGenInputs& inputs, uint32_t texGenCount, const uint32_t* texGen,
                     uint32_t boneCount) {
    tokens->Trim(0);
    if (tokens->Alloc() < 512) tokens->SetAlloc(512);
    // New pairs are appended to whatever the caller's map already holds; this mark lets a failure
    // remove just those.
    const unsigned mapCount = constMap->Count();
    if (texGenCount > 7) {
        LogMsg(LOG_ERROR, "ShaderGenVertex: %u texture generation words (at most 7); no program",
               texGenCount);
        return false;
    }
    CShaderGen gen(tokens, constMap, shaderFlags, inputs, boneCount);
    if (gen.Generate(texGenCount, texGen)) return true;
    LogMsg(LOG_ERROR,
           "ShaderGenVertex: key 0x%08x with %u texture words does not fit the constant registers "
           "below c%u; no program",
           shaderFlags, texGenCount, SHADER_MAX_VS_CONST);
    tokens->Trim(0);
    // Restores the map to its earlier length, so a refused key leaves no entries for a program
    // that does not exist.
    constMap->Trim(0 + mapCount);
    return false;
}
