// DdiShaderGenTest.cpp: generated vertex programs: exact tokens of small keys, the constant map, refused
// keys, and the results of a table of keys run on the reference interpreter against a direct formula.
#include "Engine/Gr/DdiShaderGen.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/ShaderInterp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Zero in the haze field does not mean off: the key D | 1 below leaves it zero and counts as
// distance haze. A key that should write no fog has to carry this value.
constexpr uint32_t HAZE_OFF = HAZE_NONE << SHADER_FLAG_HAZE_SHIFT;

// Runs the generator into fresh arrays and returns the tokens as a vector that EXPECT_EQ can
// compare and print. Success is part of the check, so keys meant to be refused call
// ShaderGenVertex directly instead.
std::vector<uint32_t> Generate(uint32_t flags, const ShaderGenInputs& in, std::vector<uint32_t> texGen,
                               std::vector<uint32_t>* map = nullptr, uint32_t bones = 4) {
    TArray<uint32_t> tokens, constMap;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. After
    // a failure the copies below still run on whatever the arrays hold.
    EXPECT_TRUE(
        ShaderGenVertex(&tokens, &constMap, flags, in, (uint32_t)texGen.size(), texGen.data(), bones));
    // assign drops the previous contents, so a caller may pass the same map vector again in a
    // loop.
    if (map) map->assign(constMap.Ptr(), constMap.Ptr() + constMap.Count());
    return std::vector<uint32_t>(tokens.Ptr(), tokens.Ptr() + tokens.Count());
}

unsigned CountOpcode(const std::vector<uint32_t>& tokens, uint32_t opcode) {
    // Only the instruction positions: walk dcl (3 tokens), def (6) and the rest by their operands.
    unsigned count = 0;
    // Index 0 is the version token, not an instruction, so the walk starts at 1.
    for (size_t i = 1; i < tokens.size();) {
        const uint32_t op = tokens[i];
        // Counted before the end check, so asking for SHADER_END itself would also find it.
        if (op == opcode) ++count;
        if (op == SHADER_END) break;
        // Operand tokens carry the SHADER_PARAM bit, and the run ends at the first token without
        // it. In the exact program below, dcl at 1 ends at 4, m4x4 at 4 ends at 8, and 8 is the
        // end token.
        size_t j = i + 1;
        while (j < tokens.size() && (tokens[j] & SHADER_PARAM) && op != SHADER_OP_DEF) ++j;
        // A def is stepped over by its fixed length of opcode, register and four floats. Its
        // literals are raw float bits: -1 has the sign bit set and 2 has not, so testing operand
        // bits would stop at an arbitrary place.
        i = op == SHADER_OP_DEF ? i + 6 : j;
    }
    return count;
}

TEST(ShaderGenVertex, PositionOnlyWithoutHazeIsExact) {
    std::vector<uint32_t> map;
    const std::vector<uint32_t> tokens = Generate(HAZE_OFF, ShaderGenInputs{}, {}, &map);
    const std::vector<uint32_t> expected = {
        0xFFFE0101,                                         // vs_1_1
        SHADER_OP_DCL,  0x80000000, 0x900F0000,             // dcl_position v0
        SHADER_OP_M4X4, 0xC00F0000, 0x90E40000, 0xA0E40000, // m4x4 oPos, v0, c0
        0x0000FFFF,
    };
    EXPECT_EQ(tokens, expected);
    // A map entry is a pair: the constant's id, then the first register in the low 16 bits and the
    // register count in the high 16. Here constant 5 starts at c0 and fills four registers, the
    // rows that m4x4 reads.
    EXPECT_EQ(map, (std::vector<uint32_t>{5, 0x00040000}));
}

TEST(ShaderGenVertex, ConstantMapAndLiterals) {
    ShaderGenInputs skinnedLit = {};
    // The colour input stays false, since a vertex colour would replace the lighting and with it
    // the literals 0 and 1.
    skinnedLit.skinned = skinnedLit.normal = skinnedLit.frame = true;
    std::vector<uint32_t> map;
    // Literals 768 (bone index), 2 and -1 (frame), 0 and 1 (lighting): five, so two def registers.
    const std::vector<uint32_t> tokens =
        Generate(HAZE_OFF | SHADER_FLAG_DIFFUSE | 1, skinnedLit, {}, &map, 7);
    // Fatal, because an empty map would let the loop below pass without checking a pair.
    ASSERT_GE(map.size(), 2u);
    bool bones = false;
    for (size_t i = 0; i + 1 < map.size(); i += 2) {
        if (map[i] == SC_BONES) {
            bones = true;
            // Seven bones of three rows each take 21 registers, starting at register 53.
            EXPECT_EQ(map[i + 1], 53u | (21u << 16));
        } else {
            // First register plus count is the register after the block. Less than 54 means it
            // ends at 53 at the latest, so no other constant overlaps the bone rows that start
            // there.
            EXPECT_LT((map[i + 1] & 0xFFFF) + (map[i + 1] >> 16), 54u) << "constant " << map[i];
        }
        // Starts at the following pair and steps by two, so ids are compared with ids and not with
        // register words.
        for (size_t j = i + 2; j + 1 < map.size(); j += 2)
            EXPECT_NE(map[i], map[j]) << "one pair per constant";
    }
    EXPECT_TRUE(bones);
    EXPECT_EQ(CountOpcode(tokens, SHADER_OP_DEF), 2u);
    // The defs follow the version token; the second holds the fifth literal padded with three zeros.
    ASSERT_EQ(tokens[1], (uint32_t)SHADER_OP_DEF);
    // The first def occupies tokens 1 to 6, which puts the second opcode at 7.
    ASSERT_EQ(tokens[7], (uint32_t)SHADER_OP_DEF);
    float second[4];
    // After the opcode at 7 and the register at 8, the four floats lie at 9 to 12. They are copied
    // as bits, since converting the integer to float would give a different number.
    memcpy(second, &tokens[9], sizeof(second));
    EXPECT_EQ(second[1], 0.0f);
    EXPECT_EQ(second[2], 0.0f);
    EXPECT_EQ(second[3], 0.0f);
    float first[4];
    // The same layout one def earlier: opcode at 1, register at 2, floats at 3 to 6.
    memcpy(first, &tokens[3], sizeof(first));
    EXPECT_EQ(first[0], 768.0f); // pool order is the order of first use
    EXPECT_EQ(first[1], 2.0f);
    EXPECT_EQ(first[2], -1.0f);
}

// A refusal has to be all or nothing: one error in the log, no tokens, and a constant map as long
// as it was before the call. The second key is too large because 28 light registers, the ambient,
// four rows for the clip position and seven matrices of at least three rows make 54 or more, while
// the layout test above has the bones start at 53.
TEST(ShaderGenVertex, KeysOutsideTheLayoutAreRefused) {
    struct Case {
        const char* name;
        uint32_t flags;
        unsigned texGenCount;
        uint32_t matrixBits;
        bool fits;
    };
    // Constants: 7 + 7 lights of two registers each, the ambient, matrices of three or four registers.
    const Case cases[] = {
        {"many lights", HAZE_OFF | SHADER_FLAG_DIFFUSE | 7 | (7 << 3), 0, 0, true},
        {"lights and seven texture matrices", HAZE_OFF | SHADER_FLAG_DIFFUSE | 7 | (7 << 3), 7,
         TEXGEN_MATRIX_3D, false},
        {"seven texture matrices alone", HAZE_OFF, 7, TEXGEN_MATRIX_3D, true},
        {"eight texture words", HAZE_OFF, 8, 0, false},
    };
    ShaderGenInputs lit = {};
    // Without a normal the lights would not be computed, and the many-light keys would need hardly
    // any constants.
    lit.normal = true;
    lit.texSets = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight words are there whatever the case uses, so the key with eight texture words has
        // real data behind its count. The coordinate bits are zero, which names texture set 0, the
        // one set that lit declares.
        std::vector<uint32_t> texGen(8, c.matrixBits);
        TArray<uint32_t> tokens, constMap;
        constMap.Add(99); // a pair of an earlier call stays
        constMap.Add(7);
        // Created anew for each case, so an error logged for one key is not counted for the next.
        GrLogCapture log;
        const bool fits = ShaderGenVertex(&tokens, &constMap, c.flags, lit, c.texGenCount, texGen.data(), 0);
        EXPECT_EQ(fits, c.fits);
        EXPECT_EQ(log.Count(LOG_ERROR, "ShaderGenVertex"), c.fits ? 0u : 1u);
        if (!c.fits) {
            EXPECT_EQ(tokens.Count(), 0u);
            // The two values added above remain, and what the refused call may have appended is
            // gone.
            EXPECT_EQ(constMap.Count(), 2u);
        }
    }
}

// ---- Results against a direct formula -----------------------------------------------------------------

using Vec = ShaderVec;

Vec V(float x, float y, float z, float w) {
    return {{x, y, z, w}};
}
float Dot3(const Vec& a, const Vec& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}
float Dot4(const Vec& a, const Vec& b) {
    return Dot3(a, b) + a.v[3] * b.v[3];
}
// The length comes from x, y and z, and w passes through unchanged. A zero vector would divide by
// zero, so callers have to supply a direction.
Vec Normalized(const Vec& a) {
    const float s = 1.0f / std::sqrt(Dot3(a, a));
    return V(a.v[0] * s, a.v[1] * s, a.v[2] * s, a.v[3]);
}
Vec Sub(const Vec& a, const Vec& b) {
    return V(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]);
}
// w is scaled too. For a light's diffuse constant w is the range, which is why Formula sets alpha
// to 1 after summing the lights.
Vec Scale(const Vec& a, float s) {
    return V(a.v[0] * s, a.v[1] * s, a.v[2] * s, a.v[3] * s);
}
Vec Add(const Vec& a, const Vec& b) {
    return V(a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]);
}

// A scene: constants by id and row, bone rows, and one vertex.
struct Scene {
    // The fixed seed gives each Scene of a build the same numbers, so a failing key fails again on
    // the next run and the keys are compared on equal data.
    std::mt19937 random{12345};
    // Indexed by constant id, then row. Constants of a single register use row 0, and matrices use
    // up to four.
    Vec consts[SC_BUILTIN_COUNT][4];
    // Four bones of three rows, matching the default bone count of Generate.
    Vec bones[12];
    Vec position, normal, tangent, binormal, colour, tex[4];
    unsigned boneIndex = 2;

    // The calls inside one V(...) may be evaluated in any order, so which component gets which
    // number depends on the compiler. The tests compare two computations on one scene and rest on
    // no particular value.
    float R(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    Vec RandomVec(float lo, float hi) { return V(R(lo, hi), R(lo, hi), R(lo, hi), R(lo, hi)); }

    // Random values go in first, then the lights and the vertex get values in useful ranges, and
    // the combined matrices come last because they are computed from the world and view rows set
    // here.
    Scene() {
        for (auto& rows : consts)
            for (Vec& row : rows) row = RandomVec(-1, 1);
        for (Vec& row : bones) row = RandomVec(-1, 1);
        for (unsigned i = 0; i < 8; ++i) {
            // The w of a point light's position is a brightness factor: Formula multiplies the
            // falloff by it.
            consts[SC_LIGHT_PT_POS0 + i][0] = V(R(-4, 4), R(-4, 4), R(-4, 4), R(0.5f, 2));
            consts[SC_LIGHT_PT_DIFFUSE0 + i][0] = V(R(0, 1), R(0, 1), R(0, 1), R(1, 8)); // .w the range
        }
        // Positions have w = 1 so that the fourth column of a matrix row moves them. Directions
        // below have w = 0.
        position = V(R(-2, 2), R(-2, 2), R(-2, 2), 1);
        normal = V(R(-1, 1), R(-1, 1), R(-1, 1), 0);
        tangent = V(R(-1, 1), R(-1, 1), R(-1, 1), 0);
        binormal = V(R(-1, 1), R(-1, 1), R(-1, 1), 0);
        colour = V(R(0, 1), R(0, 1), R(0, 1), R(0, 1));
        // z = 0 and w = 1 are what a vertex shader reads for the components that a two-float
        // texture coordinate does not supply.
        for (Vec& t : tex) t = V(R(-1, 1), R(-1, 1), 0, 1);
        // The combined matrices agree with world then view (or view-projection), since a program may reach
        // the same value either way.
        Compose(SC_VIEW, 3, SC_WORLD_VIEW);
        Compose(SC_VIEW_PROJ, 4, SC_WORLD_VIEW_PROJ);
    }
    // rows of target = world followed by the rows of outer: out_k = dot(p, target_k) = dot(world(p),
    // outer_k).
    void Compose(uint32_t outer, unsigned rows, uint32_t target) {
        for (unsigned k = 0; k < rows; ++k) {
            // World has three stored rows and an implied fourth of (0, 0, 0, 1). An outer row (a,
            // b, c, d) therefore becomes a * W0 + b * W1 + c * W2 + (0, 0, 0, d), and d enters
            // here.
            Vec sum = V(0, 0, 0, consts[outer][k].v[3]);
            for (unsigned j = 0; j < 3; ++j)
                sum = Add(sum, Scale(consts[SC_WORLD][j], consts[outer][k].v[j]));
            consts[target][k] = sum;
        }
    }
    const Vec& C(uint32_t id, unsigned row = 0) const { return consts[id][row]; }
    const Vec& WorldRow(bool skinned, unsigned row) const {
        // For a skinned vertex the bone takes the place of the world matrix. Bone 2 uses rows 6, 7
        // and 8.
        return skinned ? bones[3 * boneIndex + row] : C(SC_WORLD, row);
    }

    // Puts the machine in the state a draw would: registers filled from the generator's own map,
    // then the vertex inputs. A wrong register or count in the map thus shows up as a wrong
    // result.
    void Load(const std::vector<uint32_t>& map, bool skinned, bool frame, ShaderMachine* m) const {
        // Registers that the map does not name read as zero, and the written bits start clear,
        // which the output checks rely on.
        memset(m, 0, sizeof(*m));
        for (size_t i = 0; i + 1 < map.size(); i += 2) {
            const uint32_t reg = map[i + 1] & 0xFFFF, count = map[i + 1] >> 16;
            // The modulo keeps a palette of more than four bones inside the twelve rows. Other
            // constants are read straight from their four rows, so their count must not exceed
            // four.
            for (uint32_t k = 0; k < count; ++k)
                m->constant[reg + k] = map[i] == SC_BONES ? bones[k % 12] : C(map[i], k);
        }
        m->input[0] = position;
        // The bone index arrives like a colour byte, as index / 255. Times the literal 768, index
        // 2 gives 2 / 255 * 768 = 6.02, whose whole part 6 is the first row of bone 2.
        m->input[1] = V(0, 0, boneIndex / 255.0f, 0);
        // A packed frame arrives as colours: each component c stored as (c + 1) / 2.
        auto packed = [](const Vec& a) { return V((a.v[0] + 1) / 2, (a.v[1] + 1) / 2, (a.v[2] + 1) / 2, 0); };
        // Packing maps -1 to 0 and 1 to 1. The program undoes it with the literals 2 and -1, so
        // the formula can use the unpacked vectors in both cases.
        m->input[2] = frame ? packed(normal) : normal;
        m->input[3] = frame ? packed(tangent) : tangent;
        m->input[4] = frame ? packed(binormal) : binormal;
        m->input[5] = colour;
        // Texture sets begin at input 7. Input 6 is not set and stays zero.
        for (unsigned k = 0; k < 4; ++k) m->input[7 + k] = tex[k];
        (void)skinned;
    }
};

// What a key's program must write, computed from the definitions.
struct Expected {
    Vec position, colour[2], texCoord[8];
    float fog;
    // A zero mask says more than "do not compare": the output must not have been written at all.
    unsigned colourMask[2]; // components to compare
    unsigned texMask[8];
};

// The vertex's vectors in each space, computed plainly so they can be checked by reading. It holds
// a reference, so the Scene must outlive it.
struct Derived {
    const Scene& s;
    bool skinned;
    Vec PosWorld() const {
        Vec p = s.position;
        return V(Dot4(p, s.WorldRow(skinned, 0)), Dot4(p, s.WorldRow(skinned, 1)),
                 Dot4(p, s.WorldRow(skinned, 2)), 1);
    }
    Vec PosView() const {
        // SC_WORLD_VIEW was composed from SC_WORLD and knows nothing of the bone, so a skinned
        // position has to go through world space and then the view matrix.
        if (skinned) {
            const Vec w = PosWorld();
            return V(Dot4(w, s.C(SC_VIEW, 0)), Dot4(w, s.C(SC_VIEW, 1)), Dot4(w, s.C(SC_VIEW, 2)), 1);
        }
        const Vec& p = s.position;
        return V(Dot4(p, s.C(SC_WORLD_VIEW, 0)), Dot4(p, s.C(SC_WORLD_VIEW, 1)),
                 Dot4(p, s.C(SC_WORLD_VIEW, 2)), 1);
    }
    // The same choice as for the view position: a skinned vertex takes world position times
    // view-projection, others use the combined matrix directly.
    Vec Clip() const {
        const Vec p = skinned ? PosWorld() : s.position;
        const uint32_t id = skinned ? SC_VIEW_PROJ : SC_WORLD_VIEW_PROJ;
        return V(Dot4(p, s.C(id, 0)), Dot4(p, s.C(id, 1)), Dot4(p, s.C(id, 2)), Dot4(p, s.C(id, 3)));
    }
    // Three-component products leave the translation out. The rows used are those of the position,
    // not an inverse transpose, and that is the definition the programs are held to.
    Vec NormalWorld() const {
        const Vec& n = s.normal;
        return Normalized(V(Dot3(n, s.WorldRow(skinned, 0)), Dot3(n, s.WorldRow(skinned, 1)),
                            Dot3(n, s.WorldRow(skinned, 2)), 0));
    }
    Vec NormalView() const {
        // Normalizing the world normal before the view rotation changes its length but not its
        // direction, so the final normalization gives the same vector as a single one would.
        const Vec n = skinned ? NormalWorld() : s.normal;
        const uint32_t id = skinned ? SC_VIEW : SC_WORLD_VIEW;
        return Normalized(V(Dot3(n, s.C(id, 0)), Dot3(n, s.C(id, 1)), Dot3(n, s.C(id, 2)), 0));
    }
    Vec EyeWorld() const { return Normalized(Sub(s.C(SC_CAMERA_POSITION), PosWorld())); }
    // The camera is the origin of view space, so the vector towards it is the negated position.
    Vec EyeView() const { return Normalized(Scale(PosView(), -1)); }
    // SC_LIGHT_DIR_DIR0 points the way the light travels. Subtracting it adds the direction
    // towards the light, at its stored length, to the unit eye vector.
    Vec HalfWorld() const { return Normalized(Sub(EyeWorld(), s.C(SC_LIGHT_DIR_DIR0))); }
    Vec LightWorld() const { return Scale(s.C(SC_LIGHT_DIR_DIR0), -1); }
    // Object space: the transpose of the world rotation.
    Vec ToObject(const Vec& v) const {
        Vec r = {};
        // Summing rows weighted by the vector's components multiplies by the transpose. That
        // equals the inverse for a pure rotation; for the random rows of a Scene the transpose
        // itself is the expected result.
        for (unsigned row = 0; row < 3; ++row) r = Add(r, Scale(s.WorldRow(skinned, row), v.v[row]));
        return r;
    }
    // The argument has to be in object space, because tangent, binormal and normal are the
    // untransformed vertex inputs.
    Vec ToTangent(const Vec& o) const {
        return V(Dot3(s.tangent, o), Dot3(s.binormal, o), Dot3(s.normal, o), 0);
    }
};

// Works out the outputs in the order position, colours, fog, texture words. Masks stay zero for
// outputs the key must not write.
Expected Formula(const Scene& s, uint32_t flags, const ShaderGenInputs& in,
                 const std::vector<uint32_t>& texGen) {
    Expected e = {};
    const Derived d{s, in.skinned};
    e.position = d.Clip();
    const bool diffuse = flags & SHADER_FLAG_DIFFUSE, dual = flags & SHADER_FLAG_DUAL;
    // The lowest three bits count directional lights and the next three point lights, so at most
    // seven of each.
    const unsigned nDir = flags & 7, nPt = (flags >> 3) & 7;
    // A vertex colour overrides lighting, and a vertex without a normal cannot be lit and becomes
    // white. The light counts of the key have no effect in either case.
    if (in.colour || !in.normal) {
        const Vec c = in.colour ? s.colour : V(1, 1, 1, 1);
        if (diffuse) e.colour[0] = c, e.colourMask[0] = 0xF;
        if (dual) e.colour[1] = c, e.colourMask[1] = 0xF;
    } else if (diffuse || dual) {
        const Vec n = d.NormalWorld();
        const bool useEdn = flags & SHADER_FLAG_EYE_DOT_NORMAL;
        const float edn = Dot3(d.EyeWorld(), n);
        // In dual mode the ambient goes into the second sum and the first starts at zero.
        // Otherwise the single sum starts with it.
        Vec accum = dual ? V(0, 0, 0, 0) : s.C(SC_LIGHT_AMBIENT), accumDual = s.C(SC_LIGHT_AMBIENT);
        // In dual mode light 0 feeds the first colour alone, so a key without the diffuse flag
        // skips it. With two lights, only light 1 is then added.
        for (unsigned i = diffuse ? 0 : 1; i < nDir; ++i) {
            float t = -Dot3(n, s.C(SC_LIGHT_DIR_DIR0 + i));
            // Wrapping maps the cosine from -1..1 to 0..1 and squares it: -1 gives 0, 0 gives 0.25
            // and 1 gives 1. The result is not negative, so the clamp below leaves it alone.
            if (flags & SHADER_FLAG_WRAP) t = (t * 0.5f + 0.5f) * (t * 0.5f + 0.5f);
            // Scaling by the eye term replaces the clamp, so a light may contribute a negative
            // amount.
            t = useEdn ? t * edn : std::fmax(t, 0.0f);
            Vec& target = dual && i > 0 ? accumDual : accum;
            target = Add(target, Scale(s.C(SC_LIGHT_DIR_DIFFUSE0 + i), t));
        }
        for (unsigned i = 0; i < nPt; ++i) {
            const Vec& lightPos = s.C(SC_LIGHT_PT_POS0 + i);
            const Vec toLight = Sub(lightPos, d.PosWorld());
            const float distance = std::sqrt(Dot3(toLight, toLight));
            float b = Dot3(n, Scale(toLight, 1 / distance));
            b = useEdn ? b * edn : std::fmax(b, 0.0f);
            // Falloff is the factor in the light's w divided by distance, applied after the clamp
            // or the eye term. At distance 2 with factor 1, a light met head on gives 0.5.
            b = b / distance * lightPos.v[3];
            // The comparison is strict, so a light exactly at its range adds nothing.
            // PointLightAtItsRangeAddsNothing pins this edge.
            if (!(distance < s.C(SC_LIGHT_PT_DIFFUSE0 + i).v[3])) b = 0;
            Vec& target = dual ? accumDual : accum;
            target = Add(target, Scale(s.C(SC_LIGHT_PT_DIFFUSE0 + i), b));
        }
        const float k = flags & SHADER_FLAG_HALVE ? 0.5f : 1.0f;
        if (!dual) {
            e.colour[0] = Scale(accum, k);
            // Alpha is set after the scaling, so halving does not touch it. The summed w holds
            // light ranges and has no meaning as alpha.
            e.colour[0].v[3] = 1;
            e.colourMask[0] = 0xF;
        } else {
            if (diffuse) {
                Vec sum = accum;
                // The negative part of the second sum is moved into the first colour, except when
                // the key has exactly one light. A second sum of (0.2, -0.3, ...) lowers green by
                // 0.3 and leaves red alone. The scene's ambient is drawn from -1 to 1, so negative
                // sums do occur.
                if (nDir + nPt != 1)
                    for (int c = 0; c < 4; ++c) sum.v[c] += std::fmin(accumDual.v[c], 0.0f);
                e.colour[0] = Scale(sum, k);
                e.colourMask[0] = 0xF;
            }
            e.colour[1] = Scale(accumDual, k);
            e.colour[1].v[3] = 1;
            e.colourMask[1] = 0xF;
        }
    }
    switch ((flags >> SHADER_FLAG_HAZE_SHIFT) & 3) {
    case HAZE_DISTANCE:
        e.fog = -d.PosView().v[2] * s.C(SC_HAZE_PARAMS).v[2] + s.C(SC_HAZE_PARAMS).v[3];
        break;
    case HAZE_HEIGHT: {
        const float z = d.PosView().v[2];
        const Vec &hp = s.C(SC_HAZE_PARAMS), &hh = s.C(SC_HAZE_HEIGHT);
        const float hx = -z * hp.v[2] + hp.v[3], hy = -d.PosWorld().v[2] * hh.v[2] + hh.v[3];
        // The smaller of the distance and height ramps wins, but the result does not drop below a
        // third ramp that starts at 1 for depth 0.
        e.fog = std::fmax(std::fmin(hx, hy), -z * hh.v[1] + 1.0f);
        break;
    }
    }
    // Outputs are handed out in word order, with separate counters for colours and texture
    // coordinates. A colour word therefore does not use up a coordinate output.
    unsigned texOut = 0, colourOut = 0;
    for (size_t entry = 0; entry < texGen.size(); ++entry) {
        const uint32_t w = texGen[entry];
        if (w == TEXGEN_EMPTY) {
            e.texCoord[texOut] = V(0, 0, 0, 0);
            // An empty word still takes a coordinate output, so the words after it keep their
            // place.
            e.texMask[texOut++] = 3;
            continue;
        }
        const uint32_t coord = w & 15, space = (w >> 4) & 15;
        Vec src = {};
        // Tracks whether z belongs to the result. Some sources turn it on, while sphere mapping
        // and a 2D matrix turn it off again because they leave two useful components.
        bool three = w & TEXGEN_THREE;
        if (coord < 8)
            src = coord < in.texSets ? s.tex[coord] : V(0, 0, 0, 0);
        else if (coord == TEXGEN_DEPTH)
            src = V(e.position.v[2] / e.position.v[3], 1 / e.position.v[3], 0, 0);
        else if (coord == TEXGEN_EYE && space == SPACE_WORLD)
            src = d.EyeWorld();
        else if (coord == TEXGEN_EYE && space == SPACE_VIEW)
            src = d.EyeView();
        else if (coord == TEXGEN_EYE && space == SPACE_TANGENT)
            src = Normalized(d.ToTangent(d.ToObject(d.EyeWorld()))), three = true;
        else if (coord == TEXGEN_HALF_ANGLE && space == SPACE_WORLD)
            src = d.HalfWorld(), three = true;
        else if (coord == TEXGEN_LIGHT && space == SPACE_WORLD)
            src = d.LightWorld(), three = true;
        else if (coord == TEXGEN_LIGHT && space == SPACE_OBJECT)
            src = d.ToObject(d.LightWorld()), three = true;
        else if (coord == TEXGEN_NORMAL && space == SPACE_WORLD)
            src = d.NormalWorld();
        else if (coord == TEXGEN_NORMAL && space == SPACE_VIEW)
            src = d.NormalView();
        else if (coord == TEXGEN_NORMAL && space == SPACE_TANGENT)
            src = V(0, 0, 1, 1);
        else if (coord == TEXGEN_POSITION && space == SPACE_WORLD)
            src = d.PosWorld();
        else if (coord == TEXGEN_POSITION && space == SPACE_OBJECT)
            src = s.position;
        // A set the vertex does not have is written as plain zero and skips the remaining steps.
        // As a colour it stays 0 and does not get the 0.5 bias that other sources receive.
        if (coord < 8 && coord >= in.texSets) {
            if (w & TEXGEN_COLOR)
                e.colour[colourOut] = src, e.colourMask[colourOut++] = 0xF;
            else
                e.texCoord[texOut] = src, e.texMask[texOut++] = 3;
            continue;
        }
        if (w & TEXGEN_REFLECT) {
            const Vec n = space == SPACE_WORLD ? d.NormalWorld() : d.NormalView();
            // Mirrors the vector about the unit normal as 2 * (v . n) * n - v. The normal has to
            // be in the source's space, hence the choice above.
            src = Sub(Scale(n, 2 * Dot3(src, n)), src);
        }
        // Maps -1..1 to texture range with y flipped: (1, 1) becomes (1, 0). It comes after the
        // reflection and before any matrix, so a matrix sees the mapped coordinates.
        if (w & TEXGEN_SPHERE) src = V(src.v[0] * 0.5f + 0.5f, -src.v[1] * 0.5f + 0.5f, 0, 0), three = false;
        if (w & (TEXGEN_MATRIX_2D | TEXGEN_MATRIX_3D)) {
            const Vec q =
                w & TEXGEN_MATRIX_2D ? V(src.v[0], src.v[1], 1, 1) : V(src.v[0], src.v[1], src.v[2], 1);
            if (w & TEXGEN_MATRIX_2D) three = false;
            // The matrix is chosen by the word's position in the key, not by the output it lands
            // in, so the two differ once a colour word has gone before.
            const uint32_t m = SC_TEX_TRANS0 + (uint32_t)entry;
            const float z = Dot4(q, s.C(m, 2));
            // The third row's result is written to both z and w, so a word with four components
            // carries the divisor for a projected lookup.
            src = V(Dot4(q, s.C(m, 0)), Dot4(q, s.C(m, 1)), z, z);
        }
        if (w & TEXGEN_COLOR) {
            // Swaps x and w. For a texture set (x, y, 0, 1) the colour is built from (1, y, 0, x).
            if (w & TEXGEN_COLOR_WYZX) src = V(src.v[3], src.v[1], src.v[2], src.v[0]);
            e.colour[colourOut] = Add(Scale(src, 0.5f), V(0.5f, 0.5f, 0.5f, 0.5f));
            // Alpha of a generated colour is left out of the comparison.
            e.colourMask[colourOut++] = 7;
        } else {
            e.texCoord[texOut] = src;
            e.texMask[texOut++] = w & TEXGEN_FOUR ? 0xF : three ? 7 : 3;
        }
    }
    return e;
}

// The tolerance is 1e-5 for values up to 1 and grows with larger ones, so an expected 50 allows
// 5e-4. Components outside the mask are skipped.
void ExpectNear(const Vec& got, const Vec& want, unsigned mask, const char* what) {
    for (unsigned c = 0; c < 4; ++c)
        if (mask & (1u << c))
            EXPECT_NEAR(got.v[c], want.v[c], 1e-5 * std::fmax(1.0, std::fabs(want.v[c]))) << what << " ."
                                                                                          << "xyzw"[c];
}

struct ResultCase {
    const char* name;
    uint32_t flags;
    ShaderGenInputs inputs;
    std::vector<uint32_t> texGen;
};

// Declares two texture sets by default, so a word naming set 5 exercises the missing-set path.
ShaderGenInputs Lit(bool skinned = false, bool frame = false, unsigned sets = 2) {
    ShaderGenInputs in = {};
    in.skinned = skinned;
    in.normal = true;
    in.frame = frame;
    in.tangent = in.binormal = true;
    in.texSets = sets;
    return in;
}

const uint32_t D = SHADER_FLAG_DIFFUSE, DUAL = SHADER_FLAG_DUAL;
uint32_t Pt(unsigned n) {
    return n << SHADER_FLAG_PT_SHIFT;
}
uint32_t Space(uint32_t space) {
    return space << TEXGEN_SPACE_SHIFT;
}

const std::vector<ResultCase>& ResultCases() {
    // Built on first use and kept for the rest of the run, so the returned reference stays valid.
    static const std::vector<ResultCase> cases = [] {
        std::vector<ResultCase> c;
        // Zero lights is included, which leaves the ambient alone.
        for (unsigned n = 0; n <= 3; ++n) {
            c.push_back({"directional lights", HAZE_OFF | D | n, Lit(), {}});
            c.push_back({"point lights", HAZE_OFF | D | Pt(n), Lit(), {}});
        }
        // No HAZE_OFF here, so the key also has to produce distance fog.
        c.push_back({"both kinds, skinned", D | 2 | Pt(2), Lit(true), {}});
        c.push_back({"packed frame", HAZE_OFF | D | 1 | Pt(1), Lit(false, true), {}});
        // One light in total is the exception in which the second sum is not folded into the first
        // colour.
        c.push_back({"dual, one light", HAZE_OFF | D | DUAL | 1, Lit(), {}});
        c.push_back({"dual, two lights", HAZE_OFF | D | DUAL | 2 | Pt(1), Lit(), {}});
        c.push_back({"dual without diffuse", HAZE_OFF | DUAL | 2 | Pt(1), Lit(), {}});
        c.push_back({"N.E scaling", HAZE_OFF | D | SHADER_FLAG_EYE_DOT_NORMAL | 2 | Pt(2), Lit(), {}});
        c.push_back({"wrapped", HAZE_OFF | D | SHADER_FLAG_WRAP | 3, Lit(), {}});
        c.push_back({"halved", HAZE_OFF | D | SHADER_FLAG_HALVE | 1 | Pt(1), Lit(), {}});
        c.push_back({"halved dual", HAZE_OFF | D | DUAL | SHADER_FLAG_HALVE | 2, Lit(), {}});
        c.push_back({"distance haze", D | 1, Lit(), {}});
        c.push_back({"height haze", (HAZE_HEIGHT << SHADER_FLAG_HAZE_SHIFT) | D | 1, Lit(), {}});
        // The haze and the texture word both need the view position, so the program has to serve
        // two users of one value.
        c.push_back({"height haze after the view position",
                     (HAZE_HEIGHT << SHADER_FLAG_HAZE_SHIFT),
                     Lit(),
                     {TEXGEN_EYE | Space(SPACE_VIEW)}});
        c.push_back({"skinned distance haze", 0, Lit(true), {}});
        ShaderGenInputs coloured = Lit();
        coloured.colour = true;
        c.push_back({"vertex colour wins over lights", HAZE_OFF | D | DUAL | 2, coloured, {}});
        ShaderGenInputs unlit = {};
        c.push_back({"unlit is white", HAZE_OFF | D | DUAL | 2, unlit, {}});
        // Texture coordinates: each row of the source table that has a formula, and the edge rows.
        c.push_back({"texture set", HAZE_OFF, Lit(), {0}});
        c.push_back({"missing set reads zero", HAZE_OFF, Lit(), {5}});
        c.push_back(
            {"reflected world eye", HAZE_OFF, Lit(), {TEXGEN_EYE | Space(SPACE_WORLD) | TEXGEN_REFLECT}});
        c.push_back({"sphere-mapped half angle",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_HALF_ANGLE | Space(SPACE_WORLD) | TEXGEN_SPHERE}});
        c.push_back(
            {"projected depth through a 2D matrix", HAZE_OFF, Lit(), {TEXGEN_DEPTH | TEXGEN_MATRIX_2D}});
        c.push_back({"normal as colour, then a set",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_NORMAL | Space(SPACE_WORLD) | TEXGEN_COLOR, 1}});
        // The colour goes to the first colour output, the empty word takes oT0, and set 0 follows
        // in oT1.
        c.push_back({"empty after a colour takes the counter",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_NORMAL | Space(SPACE_WORLD) | TEXGEN_COLOR, TEXGEN_EMPTY, 0}});
        c.push_back({"3D matrix on a three-component source",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_LIGHT | Space(SPACE_WORLD) | TEXGEN_MATRIX_3D}});
        c.push_back({"3D matrix, four components",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_LIGHT | Space(SPACE_WORLD) | TEXGEN_MATRIX_3D | TEXGEN_FOUR}});
        c.push_back({"view eye and normal, reflected in view",
                     HAZE_OFF,
                     Lit(),
                     {TEXGEN_EYE | Space(SPACE_VIEW), TEXGEN_EYE | Space(SPACE_VIEW) | TEXGEN_REFLECT,
                      TEXGEN_NORMAL | Space(SPACE_VIEW)}});
        c.push_back(
            {"tangent space",
             HAZE_OFF,
             Lit(),
             {TEXGEN_EYE | Space(SPACE_TANGENT), TEXGEN_NORMAL | Space(SPACE_TANGENT) | TEXGEN_FOUR}});
        // Skinned, so both the transpose for the light and the world position have to use the bone
        // rows.
        c.push_back({"object light, world position, object position",
                     HAZE_OFF,
                     Lit(true),
                     {TEXGEN_LIGHT | Space(SPACE_OBJECT), TEXGEN_POSITION | Space(SPACE_WORLD) | TEXGEN_FOUR,
                      TEXGEN_POSITION | Space(SPACE_OBJECT) | TEXGEN_THREE}});
        c.push_back({"swizzled colour of a set", HAZE_OFF, Lit(), {1 | TEXGEN_COLOR | TEXGEN_COLOR_WYZX}});
        c.push_back({"lights with texture words",
                     D | 2 | Pt(1),
                     Lit(),
                     {0, TEXGEN_EYE | Space(SPACE_WORLD) | TEXGEN_SPHERE}});
        return c;
    }();
    return cases;
}

// Each key is generated, run on the interpreter and compared with Formula, both for the values and
// for which outputs were written.
TEST(ShaderGenVertex, ResultsEqualTheFormula) {
    for (const ResultCase& c : ResultCases()) {
        SCOPED_TRACE(c.name);
        // A new Scene per key restarts the random sequence, so a result does not depend on the
        // keys before it.
        Scene scene;
        std::vector<uint32_t> map;
        const std::vector<uint32_t> tokens = Generate(c.flags, c.inputs, c.texGen, &map);
        ShaderMachine m;
        scene.Load(map, c.inputs.skinned, c.inputs.frame, &m);
        std::string error;
        ASSERT_TRUE(ShaderInterpRun(tokens.data(), (unsigned)tokens.size(), &m, &error)) << error;
        const Expected e = Formula(scene, c.flags, c.inputs, c.texGen);
        ExpectNear(m.position, e.position, 0xF, "oPos");
        for (unsigned k = 0; k < 2; ++k) {
            // In the written word, bit 1 is fog, bits 2 and 3 are the colours, and bits 4 to 11
            // the texture coordinates. Testing them catches an output the key did not ask for,
            // which a masked comparison would miss.
            EXPECT_EQ((m.written >> (2 + k)) & 1, e.colourMask[k] ? 1u : 0u) << "oD" << k;
            ExpectNear(m.colour[k], e.colour[k], e.colourMask[k], k ? "oD1" : "oD0");
        }
        for (unsigned k = 0; k < 8; ++k) {
            EXPECT_EQ((m.written >> (4 + k)) & 1, e.texMask[k] ? 1u : 0u) << "oT" << k;
            ExpectNear(m.texCoord[k], e.texCoord[k], e.texMask[k], "oT");
        }
        const bool haze = ((c.flags >> SHADER_FLAG_HAZE_SHIFT) & 3) != HAZE_NONE;
        EXPECT_EQ((m.written >> 1) & 1, haze ? 1u : 0u);
        if (haze) EXPECT_NEAR(m.fog.v[0], e.fog, 1e-5 * std::fmax(1.0f, std::fabs(e.fog)));
    }
}

TEST(ShaderGenVertex, PointLightAtItsRangeAddsNothing) {
    Scene scene;
    // The light sits at distance 2 along x from the vertex's world position, its range exactly 2.
    scene.consts[SC_WORLD][0] = V(1, 0, 0, 0);
    scene.consts[SC_WORLD][1] = V(0, 1, 0, 0);
    scene.consts[SC_WORLD][2] = V(0, 0, 1, 0);
    scene.position = V(1, 1, 1, 1);
    scene.normal = V(1, 0, 0, 0);
    scene.consts[SC_LIGHT_PT_POS0][0] = V(3, 1, 1, 1);
    scene.consts[SC_LIGHT_AMBIENT][0] = V(0, 0, 0, 0);
    std::vector<uint32_t> map;
    // The second range is just beyond the distance, showing that the cut-off and not some other
    // term makes the first result zero. Lit, the light gives cosine 1 / distance 2 * factor 1 =
    // 0.5.
    for (float range : {2.0f, 2.0001f}) {
        scene.consts[SC_LIGHT_PT_DIFFUSE0][0] = V(1, 1, 1, range);
        const std::vector<uint32_t> tokens = Generate(HAZE_OFF | D | Pt(1), Lit(), {}, &map);
        ShaderMachine m;
        scene.Load(map, false, false, &m);
        std::string error;
        ASSERT_TRUE(ShaderInterpRun(tokens.data(), (unsigned)tokens.size(), &m, &error)) << error;
        EXPECT_FLOAT_EQ(m.colour[0].v[0], range == 2.0f ? 0.0f : 0.5f) << "range " << range;
    }
}

TEST(ShaderGenVertex, UnhandledVectorSpaceReadsZeroAndLogsThePair) {
    GrLogCapture log;
    Scene scene;
    std::vector<uint32_t> map;
    // Generate expects success, so an unknown pair is logged but does not refuse the key.
    const std::vector<uint32_t> tokens = Generate(HAZE_OFF, Lit(), {TEXGEN_EYE | Space(SPACE_OBJECT)}, &map);
    EXPECT_EQ(log.Count(LOG_ERROR, "Unhandled vector / space combination 8, 0."), 1u);
    ShaderMachine m;
    scene.Load(map, false, false, &m);
    std::string error;
    ASSERT_TRUE(ShaderInterpRun(tokens.data(), (unsigned)tokens.size(), &m, &error)) << error;
    EXPECT_EQ(m.texCoord[0].v[0], 0.0f);
    EXPECT_EQ(m.texCoord[0].v[1], 0.0f);
    // Bit 4 is oT0: the output is written with zeros rather than left undefined.
    EXPECT_EQ(m.written & 0x10, 0x10u);
}

} // namespace
