// DdiShaderGenLight.cpp: the colour outputs of a generated vertex program: the vertex colour, white, or
// ambient plus directional and point lights evaluated per vertex, optionally split over two outputs.
#include "Engine/Gr/DdiShaderGenLocal.h"

namespace {

// Emits the instructions that fill the colour outputs of the program. Lighting reads the shader
// flags and the stream description, then either copies one source straight to the outputs or sets
// up accumulator temporaries in m_temp and runs a LightPass over them. Directional and Point add
// each light into an accumulator, passing every N.L through Scale, and SingleOutput or DualOutput
// then moves the sums to the outputs. The accumulators must therefore exist and be initialised
// before a light method runs, and are freed only after the output step.
constexpr uint32_t MASK_XYZ = SHADER_MASK_X | SHADER_MASK_Y | SHADER_MASK_Z;

// Broadcasts one component of a source token. RSQ and RCP take a scalar source, which vs_1_1
// expects as a replicate swizzle, and the same form spreads a scalar over a whole colour.
uint32_t Replicate(uint32_t src, unsigned component) {
    return ShaderSwizzleSrc(src, SHADER_SWZ_REPLICATE(component));
}
uint32_t ColourOut(unsigned n) {
    return ShaderReg(SHADER_REG_ATTROUT, n);
}

// State of one lighting pass.
struct LightPass {
    CShaderGen& gen;
    bool diffuse, dual;

    // N.L scaled by N.E when asked, else clamped at zero.
    void Scale(uint32_t dst, uint32_t value) {
        // The N.E branch does not clamp, so a light behind the surface can leave a negative value
        // in an accumulator; DualOutput makes use of that sign.
        if (gen.m_temp.eyeDotNormal != SHADER_NONE)
            gen.Emit(SHADER_OP_MUL, dst, value, Replicate(ShaderSrc(gen.m_temp.eyeDotNormal), 0));
        else
            gen.Emit(SHADER_OP_MAX, dst, value, gen.Literal(0.0f));
    }

    void Directional(unsigned count) {
        const uint32_t normal = gen.NormalWorld();
        const uint32_t t = gen.AllocTemp();
        const uint32_t tx = Replicate(ShaderSrc(t), 0);
        // Light 0 belongs to the first output alone. With dual but not diffuse that output is not
        // written and lightAccum is never allocated, so the loop starts at 1.
        for (unsigned i = diffuse ? 0 : 1; i < count; ++i) {
            gen.Emit(SHADER_OP_DP3, ShaderDst(t, SHADER_MASK_X), ShaderSrc(normal),
                     ShaderNegate(gen.Const(SC_LIGHT_DIR_DIR0 + i)));
            // Wrapped lighting computes (N.L * 0.5 + 0.5) squared: N.L of 1 stays 1, 0 becomes
            // 0.25 and -1 becomes 0, so light reaches past the terminator. Point lights do not
            // take this step.
            if (gen.m_flags & SHADER_FLAG_WRAP) {
                gen.Emit(SHADER_OP_MAD, ShaderDst(t, SHADER_MASK_X), tx, gen.Literal(0.5f),
                         gen.Literal(0.5f));
                gen.Emit(SHADER_OP_MUL, ShaderDst(t, SHADER_MASK_X), tx, tx);
            }
            Scale(ShaderDst(t, SHADER_MASK_X), tx);
            const uint32_t accum = dual && i > 0 ? gen.m_temp.lightAccumDual : gen.m_temp.lightAccum;
            ASSERT(accum != SHADER_NONE);
            gen.Emit(SHADER_OP_MAD, ShaderDst(accum), tx, gen.Const(SC_LIGHT_DIR_DIFFUSE0 + i),
                     ShaderSrc(accum));
        }
        gen.FreeTemp(t);
    }

    // For each light, c.xyz becomes the unit vector to the light and b the scaled N.L times
    // position.w / distance, cut to zero unless distance is less than diffuse.w. With position.w 2
    // and distance 4 the factor is 0.5; if diffuse.w is also 4, the strict comparison gives 0.
    // With dual set, point lights all go to the second accumulator.
    void Point(unsigned count) {
        const uint32_t world = gen.PosWorld();
        const uint32_t normal = gen.NormalWorld();
        const uint32_t a = gen.AllocTemp(), b = gen.AllocTemp(), c = gen.AllocTemp();
        const uint32_t out = dual ? gen.m_temp.lightAccumDual : gen.m_temp.lightAccum;
        if (out == SHADER_NONE) ASSERT_TEXT("outReg != (unsigned)-1");
        const uint32_t cw = Replicate(ShaderSrc(c), 3);
        for (unsigned i = 0; i < count; ++i) {
            gen.Emit(SHADER_OP_ADD, ShaderDst(c), gen.Const(SC_LIGHT_PT_POS0 + i),
                     ShaderNegate(ShaderSrc(world)));
            gen.Emit(SHADER_OP_DP3, ShaderDst(c, SHADER_MASK_W), ShaderSrc(c), ShaderSrc(c));
            gen.Emit(SHADER_OP_RSQ, ShaderDst(c, SHADER_MASK_W), cw);
            gen.Emit(SHADER_OP_MUL, ShaderDst(c, MASK_XYZ), ShaderSrc(c), cw);
            gen.Emit(SHADER_OP_DP3, ShaderDst(b), ShaderSrc(normal), ShaderSrc(c));
            Scale(ShaderDst(b), ShaderSrc(b));
            gen.Emit(SHADER_OP_MUL, ShaderDst(b), ShaderSrc(b), cw);
            // c.w holds 1/distance up to here, for the normalisation and the falloff. Inverting it
            // gives the distance for the range test, so this must follow both of those uses.
            gen.Emit(SHADER_OP_RCP, ShaderDst(c, SHADER_MASK_W), cw);
            gen.Emit(SHADER_OP_MUL, ShaderDst(b), ShaderSrc(b),
                     Replicate(gen.Const(SC_LIGHT_PT_POS0 + i), 3));
            gen.Emit(SHADER_OP_SLT, ShaderDst(a, SHADER_MASK_X), cw,
                     Replicate(gen.Const(SC_LIGHT_PT_DIFFUSE0 + i), 3));
            gen.Emit(SHADER_OP_MUL, ShaderDst(b), ShaderSrc(b), Replicate(ShaderSrc(a), 0));
            gen.Emit(SHADER_OP_MAD, ShaderDst(out), ShaderSrc(b), gen.Const(SC_LIGHT_PT_DIFFUSE0 + i),
                     ShaderSrc(out));
        }
        gen.FreeTemp(a);
        gen.FreeTemp(b);
        gen.FreeTemp(c);
    }

    void SingleOutput() {
        if (gen.m_temp.lightAccum == SHADER_NONE) ASSERT_TEXT("m_temp.lightAccum != (unsigned)-1");
        const uint32_t one = gen.Literal(1.0f);
        if (gen.m_flags & SHADER_FLAG_HALVE)
            gen.Emit(SHADER_OP_MUL, ShaderDst(ColourOut(0), MASK_XYZ), ShaderSrc(gen.m_temp.lightAccum),
                     gen.Literal(0.5f));
        else
            gen.Emit(SHADER_OP_MOV, ShaderDst(ColourOut(0), MASK_XYZ), ShaderSrc(gen.m_temp.lightAccum));
        // Alpha is forced to 1 because the accumulator's w holds summed light, not opacity.
        gen.Emit(SHADER_OP_MOV, ShaderDst(ColourOut(0), SHADER_MASK_W), one);
    }

    void DualOutput(unsigned total) {
        const bool halve = gen.m_flags & SHADER_FLAG_HALVE;
        // The returned token is dropped, so the call counts only for what Literal records; the
        // multiplies below ask for the same value again.
        if (halve) gen.Literal(0.5f);
        if (gen.m_temp.lightAccumDual == SHADER_NONE) ASSERT_TEXT("m_temp.lightAccumDual != (unsigned)-1");
        const uint32_t accum = gen.m_temp.lightAccum, accumDual = gen.m_temp.lightAccumDual;
        if (diffuse) {
            if (accum == SHADER_NONE) ASSERT_TEXT("m_temp.lightAccum != (unsigned)-1");
            // total counts directional and point lights together. A lone directional light went to
            // the first accumulator, which can then be written out without the correction below.
            if (total == 1) {
                if (halve)
                    gen.Emit(SHADER_OP_MUL, ShaderDst(ColourOut(0)), ShaderSrc(accum), gen.Literal(0.5f));
                else
                    gen.Emit(SHADER_OP_MOV, ShaderDst(ColourOut(0)), ShaderSrc(accum));
            } else {
                const uint32_t t = gen.AllocTemp();
                // Only the negative part of the second sum is carried into output 0. With accum
                // 0.6, a second sum of -0.2 gives 0.4, or 0.2 when halved, while a second sum of
                // 0.3 leaves 0.6 unchanged.
                gen.Emit(SHADER_OP_MIN, ShaderDst(t), ShaderSrc(accumDual), gen.Literal(0.0f));
                if (halve) {
                    gen.Emit(SHADER_OP_ADD, ShaderDst(t), ShaderSrc(accum), ShaderSrc(t));
                    gen.Emit(SHADER_OP_MUL, ShaderDst(ColourOut(0)), ShaderSrc(t), gen.Literal(0.5f));
                } else {
                    gen.Emit(SHADER_OP_ADD, ShaderDst(ColourOut(0)), ShaderSrc(accum), ShaderSrc(t));
                }
                gen.FreeTemp(t);
            }
        }
        if (halve)
            gen.Emit(SHADER_OP_MUL, ShaderDst(ColourOut(1), MASK_XYZ), ShaderSrc(accumDual),
                     gen.Literal(0.5f));
        else
            gen.Emit(SHADER_OP_MOV, ShaderDst(ColourOut(1), MASK_XYZ), ShaderSrc(accumDual));
        gen.Emit(SHADER_OP_MOV, ShaderDst(ColourOut(1), SHADER_MASK_W), gen.Literal(1.0f));
    }
};

} // namespace

void CShaderGen::Lighting() {
    const bool diffuse = m_flags & SHADER_FLAG_DIFFUSE, dual = m_flags & SHADER_FLAG_DUAL;
    if (!diffuse && !dual) return;
    if (m_flags & SHADER_FLAG_EYE_DOT_NORMAL) {
        const uint32_t normal = NormalWorld();
        const uint32_t eye = EyeDirWorld();
        m_temp.eyeDotNormal = AllocTemp();
        Emit(SHADER_OP_DP3, ShaderDst(m_temp.eyeDotNormal, SHADER_MASK_X), ShaderSrc(eye), ShaderSrc(normal));
    }
    // A vertex with its own colour, or without a normal to light, skips the lights, the ambient
    // term and the halving. The source goes unchanged to each requested output.
    if (m_inputs.colour || !m_inputs.normal) {
        const uint32_t source = m_inputs.colour ? ShaderSrc(ShaderReg(SHADER_REG_INPUT, 5)) : Literal(1.0f);
        if (diffuse) Emit(SHADER_OP_MOV, ShaderDst(ColourOut(0)), source);
        if (dual) Emit(SHADER_OP_MOV, ShaderDst(ColourOut(1)), source);
        return;
    }
    const uint32_t ambient = Const(SC_LIGHT_AMBIENT);
    Literal(0.0f);
    if (diffuse) m_temp.lightAccum = AllocTemp();
    if (dual) {
        m_temp.lightAccumDual = AllocTemp();
        // With two outputs the ambient term goes into the second accumulator alone, so the first
        // starts from zero and ends up holding just directional light 0.
        if (diffuse) Emit(SHADER_OP_MOV, ShaderDst(m_temp.lightAccum), Literal(0.0f));
    }
    Emit(SHADER_OP_MOV, ShaderDst(dual ? m_temp.lightAccumDual : m_temp.lightAccum), ambient);
    // Each count is a three-bit field, 0 to 7. Flags 0x30A give two directional lights and one
    // point light with both outputs on: directional 0 feeds output 0, while directional 1, the
    // point light and ambient feed output 1.
    const unsigned nDir = m_flags & SHADER_FLAG_DIR_MASK;
    const unsigned nPt = (m_flags & SHADER_FLAG_PT_MASK) >> SHADER_FLAG_PT_SHIFT;
    LightPass pass{*this, diffuse, dual};
    if (nDir) pass.Directional(nDir);
    if (nPt) pass.Point(nPt);
    if (dual)
        pass.DualOutput(nDir + nPt);
    else
        pass.SingleOutput();
    if (diffuse) FreeTemp(m_temp.lightAccum);
    if (dual) FreeTemp(m_temp.lightAccumDual);
    // The slots are reset because a stale token would name a register that AllocTemp may since
    // have handed out for something else.
    m_temp.lightAccum = m_temp.lightAccumDual = SHADER_NONE;
}
