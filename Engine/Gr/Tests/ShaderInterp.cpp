// ShaderInterp.cpp: a reference run of vertex-program bytecode on one vertex.
#include "Engine/Gr/Tests/ShaderInterp.h"

#include "Engine/Gr/DdiShaderCode.h"

#include <cmath>
#include <cstring>

namespace {

// Executes a vertex program token by token on the registers of a caller's ShaderMachine.
// ShaderInterpRun checks the version and repeats Step, which reads an opcode, its destination and
// copies of its sources, computes a result and hands it to Write. Reg finds the storage for both
// reading and writing and notes which output was named. Nothing here clears the machine: the
// written and components bits are merged into what is there, so the caller has to zero them before
// a run. A failure returns false and leaves the registers as the earlier instructions set them.
struct Run {
    const uint32_t* tokens;
    unsigned count, at;
    ShaderMachine* m;
    std::string* error;
    unsigned major;
    // Set anew by each Reg call, so Write has to use it before Reg runs again.
    int m_slot = -1; // the output slot the last destination named, or -1

    bool Fail(const std::string& why) {
        *error = why + " at token " + std::to_string(at);
        return false;
    }
    bool Next(uint32_t* token) {
        if (at >= count) return Fail("stream ends early");
        *token = tokens[at++];
        return true;
    }

    // The register a token names (index adjusted by the address register when relative).
    ShaderVec* Reg(uint32_t token, int offset, bool dst) {
        // Cleared first, so that a temporary or a constant does not inherit the slot of an earlier
        // output.
        m_slot = -1;
        const uint32_t type = ShaderRegType(token);
        // Signed on purpose: c2 with an offset of -3 gives -1, which pick refuses, where an
        // unsigned number would wrap round.
        const int number = (int)ShaderRegNumber(token) + offset;
        auto pick = [&](ShaderVec* array, int size) -> ShaderVec* {
            return number >= 0 && number < size ? &array[number] : nullptr;
        };
        switch (type) {
        case SHADER_REG_TEMP:
            return pick(m->temp, 32);
        case SHADER_REG_INPUT:
            // Inputs cannot be written; a null result makes Write fail.
            return dst ? nullptr : pick(m->input, 16);
        case SHADER_REG_CONST:
            return dst && major < 1 ? nullptr : pick(m->constant, 320);
        case SHADER_REG_ADDR:
            return number == 0 ? &m->addr : nullptr;
        case SHADER_REG_RASTOUT:
            // The comma expressions mark the output and then yield its address. The slot is the
            // index into components and equals the bit number in written.
            if (number == 0) return m_slot = 0, m->written |= 1, &m->position;
            if (number == 1) return m_slot = 1, m->written |= 2, &m->fog;
            return nullptr;
        case SHADER_REG_ATTROUT:
            if (number >= 2 || number < 0) return nullptr;
            // Colours take bits 2 and 3: oD1 sets 4 << 1 = 8, and its slot is 3.
            m->written |= 4u << number;
            m_slot = 2 + number;
            return &m->colour[number];
        case SHADER_REG_TEXCRDOUT:
            // From version 3 on these are the general outputs, which set neither a written bit nor
            // a slot.
            if (major >= 3) return pick(m->output, 12);
            if (number >= 8 || number < 0) return nullptr;
            // Texture coordinates start at bit 4: oT2 sets 16 << 2 = 64, which is bit 6, and its
            // slot is 6.
            m->written |= 16u << number;
            m_slot = 4 + number;
            return &m->texCoord[number];
        }
        return nullptr;
    }

    // Gives a copy with swizzle and modifier applied, so the register itself stays unchanged and
    // an instruction may write to a register that it also reads.
    bool Source(uint32_t token, ShaderVec* out) {
        int offset = 0;
        if (token & SHADER_RELATIVE) {
            unsigned component = 0;
            // From version 2 on a second token names the address component and must be taken from
            // the stream. Earlier versions use x and have no such token.
            if (major >= 2) {
                uint32_t address;
                if (!Next(&address)) return false;
                component = (address >> 16) & 3;
            }
            offset = (int)m->addr.v[component];
        }
        const ShaderVec* reg = Reg(token, offset, false);
        if (!reg) return Fail("source register out of range");
        const uint32_t swizzle = ShaderSwizzleOf(token);
        // The swizzle comes before the modifier; each result component picks its source with two
        // bits, x lowest.
        for (unsigned i = 0; i < 4; ++i) out->v[i] = reg->v[(swizzle >> (2 * i)) & 3];
        switch (ShaderModOf(token)) {
        case 0:
            break;
        case 1:
            for (float& f : out->v) f = -f;
            break;
        case 11:
            for (float& f : out->v) f = std::fabs(f);
            break;
        case 12:
            for (float& f : out->v) f = -std::fabs(f);
            break;
        // Failing is better than ignoring a modifier, which would give a plausible but wrong
        // result.
        default:
            return Fail("source modifier not supported");
        }
        return true;
    }

    // Stores the components that the mask names and leaves the others as they were. With toAddress
    // the values are made whole for use as an index.
    bool Write(uint32_t token, const ShaderVec& value, bool toAddress) {
        ShaderVec* reg = Reg(token, 0, true);
        if (!reg) return Fail("destination register out of range");
        const uint32_t mask = (token >> 16) & 0xF;
        // Merged over the run, so two partial writes, .xy and then .zw, add up to 15.
        if (m_slot >= 0) m->components[m_slot] |= mask;
        for (unsigned i = 0; i < 4; ++i) {
            if (!(mask & (1u << i))) continue;
            float f = value.v[i];
            // fmax gives back the number when the other argument is a NaN, so a NaN saturates to
            // 0.
            if (token & SHADER_SATURATE) f = std::fmin(std::fmax(f, 0.0f), 1.0f);
            // Version 2 and later round to the nearest whole number and version 1 rounds down: 1.7
            // becomes 2 or 1.
            if (toAddress) f = major >= 2 ? std::floor(f + 0.5f) : std::floor(f);
            reg->v[i] = f;
        }
        return true;
    }

    // Each row is a dot product with the next register after src1: three rows from c4 use c4, c5
    // and c6 and fill x, y and z. Components without a row are 0, and the destination mask decides
    // whether they are stored. The result is written after the last row, so no row sees a changed
    // register.
    bool Matrix(uint32_t dst, const ShaderVec& a, uint32_t src1, unsigned rowLength, unsigned rows) {
        ShaderVec result = {};
        for (unsigned r = 0; r < rows; ++r) {
            ShaderVec row;
            // Just the number changes; swizzle, modifier and the relative flag apply to each row
            // alike.
            const uint32_t token = (src1 & ~SHADER_REG_NUM_MASK) | (ShaderRegNumber(src1) + r);
            const unsigned saved = at;
            if (!Source(token, &row)) return false;
            if (r + 1 < rows) at = saved; // the relative token, if any, is read once per row
            float sum = 0;
            for (unsigned i = 0; i < rowLength; ++i) sum += a.v[i] * row.v[i];
            result.v[r] = sum;
        }
        return Write(dst, result, false);
    }

    bool Step(bool* done);
};

// With n = 3 the w components stay out of the sum.
float Dot(const ShaderVec& a, const ShaderVec& b, unsigned n) {
    float sum = 0;
    for (unsigned i = 0; i < n; ++i) sum += a.v[i] * b.v[i];
    return sum;
}
ShaderVec Splat(float f) {
    return {{f, f, f, f}};
}

// Runs one instruction. The destination token precedes the sources in the stream, so it is read
// first and kept until the result is ready.
bool Run::Step(bool* done) {
    uint32_t op;
    if (!Next(&op)) return false;
    const uint32_t code = op & 0xFFFF;
    if (code == 0xFFFF) return *done = true, true;
    if (code == SHADER_OP_COMMENT) {
        const unsigned length = (op >> 16) & 0x7FFF;
        if (length > count - at) return Fail("comment past the end");
        at += length;
        return true;
    }
    if (code == SHADER_OP_NOP) return true;
    uint32_t dst = 0;
    // Declarations are read past without effect: the caller fills inputs by register number, so
    // the usage does not matter here.
    if (code == SHADER_OP_DCL) {
        uint32_t usage;
        return Next(&usage) && Next(&dst);
    }
    if (code == SHADER_OP_DEF) {
        uint32_t bits[4];
        if (!Next(&dst)) return false;
        for (uint32_t& b : bits)
            if (!Next(&b)) return false;
        // Checked before the copy, since this writes straight to the constants without going
        // through Reg. The value replaces one that the caller set there.
        if (ShaderRegType(dst) != SHADER_REG_CONST || ShaderRegNumber(dst) >= 320)
            return Fail("def register");
        memcpy(m->constant[ShaderRegNumber(dst)].v, bits, sizeof(bits));
        return true;
    }
    struct OpRow {
        uint32_t code;
        unsigned sources;
    };
    // Gives the number of source tokens to read. A new opcode needs a row here and a case in the
    // switch below; with the row alone its result would be zero.
    static const OpRow rows[] = {
        {SHADER_OP_MOV, 1},  {SHADER_OP_ADD, 2},  {SHADER_OP_SUB, 2},  {SHADER_OP_MAD, 3},
        {SHADER_OP_MUL, 2},  {SHADER_OP_RCP, 1},  {SHADER_OP_RSQ, 1},  {SHADER_OP_DP3, 2},
        {SHADER_OP_DP4, 2},  {SHADER_OP_MIN, 2},  {SHADER_OP_MAX, 2},  {SHADER_OP_SLT, 2},
        {SHADER_OP_SGE, 2},  {SHADER_OP_EXP, 1},  {SHADER_OP_LOG, 1},  {SHADER_OP_FRC, 1},
        {SHADER_OP_M4X4, 2}, {SHADER_OP_M4X3, 2}, {SHADER_OP_M3X4, 2}, {SHADER_OP_M3X3, 2},
        {SHADER_OP_M3X2, 2}, {SHADER_OP_MOVA, 1}, {SHADER_OP_ABS, 1},  {SHADER_OP_NRM, 1},
        {SHADER_OP_POW, 2},  {SHADER_OP_LRP, 3},
    };
    const OpRow* row = nullptr;
    for (const OpRow& r : rows)
        if (r.code == code) row = &r;
    if (!row) return Fail("opcode " + std::to_string(code) + " not supported");
    if (!Next(&dst)) return false;
    // Relies on the five matrix opcodes being consecutive. The shape is row length, then rows:
    // M4X3 is the second entry, four components by three rows.
    if (code >= SHADER_OP_M4X4 && code <= SHADER_OP_M3X2) {
        static const unsigned shape[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
        ShaderVec a;
        uint32_t first;
        if (!Next(&first) || !Source(first, &a)) return false;
        uint32_t matrixToken;
        if (!Next(&matrixToken)) return false;
        return Matrix(dst, a, matrixToken, shape[code - SHADER_OP_M4X4][0], shape[code - SHADER_OP_M4X4][1]);
    }
    ShaderVec s[3];
    // All sources are copied before anything is written.
    for (unsigned i = 0; i < row->sources; ++i) {
        uint32_t token;
        if (!Next(&token) || !Source(token, &s[i])) return false;
    }
    ShaderVec r = {};
    switch (code) {
    case SHADER_OP_MOV:
        r = s[0];
        break;
    case SHADER_OP_MOVA:
        r = s[0];
        break;
    case SHADER_OP_ADD:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] + s[1].v[i];
        break;
    case SHADER_OP_SUB:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] - s[1].v[i];
        break;
    case SHADER_OP_MUL:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] * s[1].v[i];
        break;
    case SHADER_OP_MAD:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] * s[1].v[i] + s[2].v[i];
        break;
    case SHADER_OP_RCP:
        // Scalar operations read the w component after the swizzle, so a replicated source such as
        // .x puts its value there. The result goes to all four components.
        r = Splat(1.0f / s[0].v[3]);
        break;
    case SHADER_OP_RSQ:
        // The sign is dropped before the root: -4 gives 0.5, not a NaN.
        r = Splat(1.0f / std::sqrt(std::fabs(s[0].v[3])));
        break;
    case SHADER_OP_DP3:
        r = Splat(Dot(s[0], s[1], 3));
        break;
    case SHADER_OP_DP4:
        r = Splat(Dot(s[0], s[1], 4));
        break;
    case SHADER_OP_MIN:
        for (int i = 0; i < 4; ++i) r.v[i] = std::fmin(s[0].v[i], s[1].v[i]);
        break;
    case SHADER_OP_MAX:
        for (int i = 0; i < 4; ++i) r.v[i] = std::fmax(s[0].v[i], s[1].v[i]);
        break;
    case SHADER_OP_SLT:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] < s[1].v[i] ? 1.0f : 0.0f;
        break;
    case SHADER_OP_SGE:
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] >= s[1].v[i] ? 1.0f : 0.0f;
        break;
    case SHADER_OP_EXP:
        r = Splat(std::exp2(s[0].v[3]));
        break;
    case SHADER_OP_LOG:
        r = Splat(std::log2(std::fabs(s[0].v[3])));
        break;
    case SHADER_OP_FRC:
        // Measured from the next lower whole number, so the result is not negative: -0.25 gives
        // 0.75.
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] - std::floor(s[0].v[i]);
        break;
    case SHADER_OP_ABS:
        for (int i = 0; i < 4; ++i) r.v[i] = std::fabs(s[0].v[i]);
        break;
    case SHADER_OP_NRM: {
        // The length comes from x, y and z, but w is scaled too: (3, 0, 4, 10) has length 5 and
        // gives (0.6, 0, 0.8, 2).
        const float scale = 1.0f / std::sqrt(Dot(s[0], s[0], 3));
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] * scale;
        break;
    }
    case SHADER_OP_POW:
        r = Splat(std::pow(std::fabs(s[0].v[3]), s[1].v[3]));
        break;
    case SHADER_OP_LRP:
        // The first source is the weight of the second: 0.25 between 8 and 4 gives 0.25 * 4 + 4 =
        // 5.
        for (int i = 0; i < 4; ++i) r.v[i] = s[0].v[i] * (s[1].v[i] - s[2].v[i]) + s[2].v[i];
        break;
    }
    // Decided by the destination and not the opcode, so a plain mov to a0 is made whole as well.
    const bool toAddress = ShaderRegType(dst) == SHADER_REG_ADDR;
    return Write(dst, r, toAddress);
}

} // namespace

bool ShaderInterpRun(const uint32_t* tokens, unsigned count, ShaderMachine* machine, std::string* error) {
    Run run{tokens, count, 0, machine, error, 0};
    uint32_t version;
    if (!run.Next(&version)) return false;
    // Checked before any register is touched, so a refused program leaves the machine unchanged.
    if ((version & 0xFFFF0000) != 0xFFFE0000) return run.Fail("not a vertex program");
    run.major = (version >> 8) & 0xFF;
    bool done = false;
    // Each step moves the cursor forward and no supported opcode jumps back, so the loop ends at
    // the end token or with a failure.
    while (!done)
        if (!run.Step(&done)) return false;
    return true;
}
