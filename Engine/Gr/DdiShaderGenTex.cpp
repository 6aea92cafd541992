// DdiShaderGenTex.cpp: the texture-coordinate outputs of a generated vertex program, one per texGen word:
// a texture set or a derived vector in one of four spaces, reflected, sphere-mapped or transformed.
#include "Engine/Gr/DdiShaderGenLocal.h"

#include "Base/Rtl/Log.h"

namespace {

// Emits one output per texGen word. TexCoords decodes a word into a source token, taken from a
// vertex input, a cached vector of the generator or a fresh temporary, then applies reflection,
// sphere mapping and the texture matrix in that fixed order before writing a texture or colour
// output. Each stage reads the previous result through TexSource, allocates its own temporary and
// only then releases the old one, so source and destination do not share a register.
constexpr uint32_t MASK_UV = SHADER_MASK_X | SHADER_MASK_Y, MASK_UVW = MASK_UV | SHADER_MASK_Z;

uint32_t ComponentOf(uint32_t src, unsigned component) {
    return ShaderSwizzleSrc(src, SHADER_SWZ_REPLICATE(component));
}

struct TexSource {
    uint32_t src; // source token
    // Set only for a temporary this entry allocated itself. Vectors from the generator's slots are
    // cached for later users, so they leave it SHADER_NONE and are never freed here.
    uint32_t reg; // the temporary to free, or SHADER_NONE
    bool three;   // write three components
};

// The derived vector of coordIndex 8-12 in space, or SHADER_NONE when the pair has none.
uint32_t DerivedVector(CShaderGen& gen, uint32_t coord, uint32_t space, bool* three) {
    switch (coord) {
    case TEXGEN_EYE:
        // The comma expression sets the flag and returns the vector. The other eye spaces leave
        // the width to the word's own TEXGEN_THREE bit.
        if (space == SPACE_TANGENT) return *three = true, gen.EyeDirTangent();
        if (space == SPACE_VIEW) return gen.EyeDirView();
        if (space == SPACE_WORLD) return gen.EyeDirWorld();
        return SHADER_NONE;
    case TEXGEN_HALF_ANGLE:
        if (space == SPACE_OBJECT || space > SPACE_WORLD) return SHADER_NONE;
        *three = true;
        return space == SPACE_TANGENT ? gen.HalfAngleTangent()
               : space == SPACE_VIEW  ? gen.HalfAngleView()
                                      : gen.HalfAngleWorld();
    case TEXGEN_LIGHT:
        if (space == SPACE_VIEW || space > SPACE_WORLD) return SHADER_NONE;
        *three = true;
        return space == SPACE_OBJECT    ? gen.LightDirObject()
               : space == SPACE_TANGENT ? gen.LightDirTangent()
                                        : gen.LightDirWorld();
    case TEXGEN_NORMAL:
        // The slot is read directly, with no method to compute it on demand. If it is still
        // SHADER_NONE, the caller takes its error path.
        if (space == SPACE_OBJECT) return gen.m_temp.normalObject;
        if (space == SPACE_TANGENT) return gen.NormalTangent();
        if (space == SPACE_VIEW) return gen.NormalView();
        if (space == SPACE_WORLD) return gen.NormalWorld();
        return SHADER_NONE;
    case TEXGEN_POSITION:
        // Object and tangent space both yield the raw position input v0; no tangent-space
        // transform is applied.
        if (space <= SPACE_TANGENT) return ShaderReg(SHADER_REG_INPUT, 0);
        if (space == SPACE_VIEW) return gen.PosView();
        if (space == SPACE_WORLD) return gen.PosWorld();
        return SHADER_NONE;
    }
    return SHADER_NONE;
}

uint32_t SpaceNormal(CShaderGen& gen, uint32_t space) {
    switch (space) {
    case SPACE_OBJECT:
        return gen.m_temp.normalObject;
    case SPACE_TANGENT:
        return gen.NormalTangent();
    case SPACE_VIEW:
        return gen.NormalView();
    default:
        return gen.NormalWorld();
    }
}

// Clearing reg makes a second call harmless, so stages can release early and the loop can still
// release at its end.
void Release(CShaderGen& gen, TexSource& s) {
    if (s.reg != SHADER_NONE) gen.FreeTemp(s.reg);
    s.reg = SHADER_NONE;
}

} // namespace

void CShaderGen::TexCoords(uint32_t count, const uint32_t* texGen) {
    // Texture and colour outputs are numbered separately, so an output's index can differ from its
    // entry's: a colour entry followed by a texture entry writes colour 0 and texture 0.
    unsigned texOut = 0, colourOut = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t word = texGen[e];
        // Why: an empty entry after a colour output writes the next free texture output, not its own index,
        // which an ordinary entry may already have written.
        if (word == TEXGEN_EMPTY) {
            Emit(SHADER_OP_MOV, ShaderDst(ShaderReg(SHADER_REG_TEXCRDOUT, texOut++), MASK_UV), Literal(0.0f));
            continue;
        }
        // The space is a full nibble, so values up to 15 can arrive. For example, 0x238 decodes to
        // coord 8 (eye), space 3 (world) and three components.
        const uint32_t coord = word & TEXGEN_COORD_MASK, space = (word >> TEXGEN_SPACE_SHIFT) & 0xF;
        TexSource s = {0, SHADER_NONE, (word & TEXGEN_THREE) != 0};
        if (coord < 8) {
            // A set the stream does not carry is written as zero and still consumes an output,
            // which keeps the numbering of later entries unchanged.
            if (coord >= m_inputs.texSets) {
                if (word & TEXGEN_COLOR)
                    Emit(SHADER_OP_MOV, ShaderDst(ShaderReg(SHADER_REG_ATTROUT, colourOut++)), Literal(0.0f));
                else
                    Emit(SHADER_OP_MOV, ShaderDst(ShaderReg(SHADER_REG_TEXCRDOUT, texOut++), MASK_UV),
                         Literal(0.0f));
                continue;
            }
            s.src = ShaderSrc(ShaderReg(SHADER_REG_INPUT, 7 + coord));
        } else if (coord == TEXGEN_DEPTH) {
            if (m_temp.oPos == SHADER_NONE) ASSERT_TEXT("m_temp.oPos != (unsigned)-1");
            s.reg = AllocTemp();
            s.src = ShaderSrc(s.reg);
            // The result is z / w in x, with 1 / w left in y: clip z 9 and w 10 give 0.9 and 0.1.
            // The position is read from the oPos slot, which must already be filled, as vs_1_1
            // cannot read output registers.
            Emit(SHADER_OP_RCP, ShaderDst(s.reg, SHADER_MASK_Y), ComponentOf(ShaderSrc(m_temp.oPos), 3));
            Emit(SHADER_OP_MUL, ShaderDst(s.reg, SHADER_MASK_X), ComponentOf(ShaderSrc(m_temp.oPos), 2),
                 ComponentOf(ShaderSrc(s.reg), 1));
        } else if (coord <= TEXGEN_POSITION) {
            const uint32_t reg = DerivedVector(*this, coord, space, &s.three);
            if (reg == SHADER_NONE) {
                // An unsupported pair is logged but does not fail the generation; the entry
                // continues with zero as its source.
                LogMsg(LOG_ERROR, "Unhandled vector / space combination %u, %u.", coord, space);
                s.src = Literal(0.0f);
            } else {
                s.src = ShaderSrc(reg);
            }
        } else {
            ASSERT_NO_CASE(coordIndex);
        }

        // Why: a space above 3 has no normal to reflect about, so such a word is written unreflected.
        if ((word & TEXGEN_REFLECT) && space <= SPACE_WORLD) {
            const uint32_t normal = ShaderSrc(SpaceNormal(*this, space));
            const uint32_t r = AllocTemp();
            // Builds 2(E.N)N - E for source E. With E (0.6, 0, 0.8) and N (0, 0, 1), r goes from
            // -0.8 to -1.6, and the MAD yields (-0.6, 0, 0.8). N must be unit length for this to
            // hold.
            Emit(SHADER_OP_DP3, ShaderDst(r), ShaderNegate(s.src), normal);
            Emit(SHADER_OP_ADD, ShaderDst(r), ShaderSrc(r), ShaderSrc(r));
            Emit(SHADER_OP_MAD, ShaderDst(r, MASK_UVW), ShaderNegate(ShaderSrc(r)), normal,
                 ShaderNegate(s.src));
            Release(*this, s);
            s.src = ShaderSrc(s.reg = r);
        }
        if (word & TEXGEN_SPHERE) {
            const uint32_t half = Literal(0.5f);
            const uint32_t g = AllocTemp();
            // Maps -1..1 to 0..1 and flips y, so y of 1 becomes 0 and y of -1 becomes 1.
            Emit(SHADER_OP_MAD, ShaderDst(g, SHADER_MASK_X), ComponentOf(s.src, 0), half, half);
            Emit(SHADER_OP_MAD, ShaderDst(g, SHADER_MASK_Y), ShaderNegate(ComponentOf(s.src, 1)), half, half);
            Release(*this, s);
            s.src = ShaderSrc(s.reg = g);
            // Only x and y of g were written, so the three-component request is dropped.
            s.three = false;
        }
        if (word & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
            // The matrix follows the entry index e, not the output index, so it stays tied to its
            // entry when earlier ones went to colour outputs.
            const uint32_t matrix = SC_TEX_TRANS0 + e;
            Const(matrix);
            const uint32_t one = Literal(1.0f);
            const uint32_t q = AllocTemp(), r = AllocTemp();
            // The 2D form wins if both bits are set. Its z and w are both 1, so the third and
            // fourth elements of a row each act as a translation: u 0.5 with row (2, 0, 0.25, 0)
            // gives 1.25.
            if (word & TEXGEN_MATRIX_2D) {
                Emit(SHADER_OP_MOV, ShaderDst(q, MASK_UV), s.src);
                Emit(SHADER_OP_MOV, ShaderDst(q, SHADER_MASK_Z | SHADER_MASK_W), one);
                s.three = false;
            } else {
                Emit(SHADER_OP_MOV, ShaderDst(q, MASK_UVW), s.src);
                Emit(SHADER_OP_MOV, ShaderDst(q, SHADER_MASK_W), one);
            }
            Emit(SHADER_OP_DP4, ShaderDst(r, SHADER_MASK_X), ShaderSrc(q), Const(matrix, 0));
            Emit(SHADER_OP_DP4, ShaderDst(r, SHADER_MASK_Y), ShaderSrc(q), Const(matrix, 1));
            // Row 2 goes to both z and w. The condition matches the wider masks of the texture
            // write below, which would otherwise read components of r that were never written.
            if (s.three || (word & TEXGEN_FOUR))
                Emit(SHADER_OP_DP4, ShaderDst(r, SHADER_MASK_Z | SHADER_MASK_W), ShaderSrc(q),
                     Const(matrix, 2));
            Release(*this, s);
            FreeTemp(q);
            s.src = ShaderSrc(s.reg = r);
        }
        if (word & TEXGEN_COLOR) {
            const uint32_t half = Literal(0.5f);
            // The swizzle exchanges x and w, so x ends up in alpha. The MAD then maps signed
            // components to colour range: -1 to 0, 0 to 0.5 and 1 to 1.
            const uint32_t source =
                word & TEXGEN_COLOR_WYZX ? ShaderSwizzleSrc(s.src, SHADER_SWIZZLE(3, 1, 2, 0)) : s.src;
            Emit(SHADER_OP_MAD, ShaderDst(ShaderReg(SHADER_REG_ATTROUT, colourOut++)), source, half, half);
        } else {
            // TEXGEN_FOUR takes precedence over the three-component flag, whether that came from
            // the word or from DerivedVector.
            const uint32_t mask = word & TEXGEN_FOUR ? SHADER_MASK_ALL : s.three ? MASK_UVW : MASK_UV;
            Emit(SHADER_OP_MOV, ShaderDst(ShaderReg(SHADER_REG_TEXCRDOUT, texOut++), mask), s.src);
        }
        Release(*this, s);
    }
}
