// ShaderDisasm.cpp: bytecode to assembler text.
#include "Engine/Gr/Tests/ShaderDisasm.h"

#include "Engine/Gr/DdiShaderCode.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns a shader token stream into assembler text, one line per instruction. ShaderDisassemble
// checks the version token and writes the heading, then calls Instruction until the end token or a
// failure. All reading goes through one cursor in Reader, so each instruction must take exactly
// its own tokens, relative-address tokens included, or everything after it is misread. A failure
// puts its reason in the shared error string and returns false up through the callers. This first
// table is indexed by the usage number of a declaration, which is checked against 13 before the
// lookup.
const char* const s_usageNames[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                    "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                    "color",    "fog",         "depth",        "sample"};
// Indexed by the sampler type of a declaration; Instruction refuses values over 4 before it looks
// here.
const char* const s_samplerNames[] = {"", "1d", "2d", "cube", "volume"};
// The index is a set of bits: 1 greater, 2 equal, 4 less. So 3 is "ge", 5 is "ne" and 6 is "le".
const char* const s_compareNames[] = {"", "gt", "eq", "ge", "lt", "ne", "le"};

// Borrows the tokens and the error string from the caller. The cursor "at" is the next unread
// token and does not pass count.
struct Reader {
    const uint32_t* tokens;
    unsigned count, at;
    uint32_t version;
    std::string* error;

    bool Next(uint32_t* token) {
        if (at >= count) {
            *error = "stream ends early at token " + std::to_string(at);
            return false;
        }
        *token = tokens[at++];
        return true;
    }
    // Pixel programs have 0xFFFF in the high half of the version and vertex programs 0xFFFE, so
    // one comparison separates them.
    bool Pixel() const { return version >= 0xFFFF0000; }
    unsigned Major() const { return (version >> 8) & 0xFF; }

    std::string RegName(uint32_t token) const {
        // Some type numbers mean different registers by program: the address type is "t" in a
        // pixel program and "a" in a vertex program, and texture outputs are "oT" before version 3
        // and "o" from it on. An unknown type gives a "?" name instead of a failure.
        const uint32_t type = ShaderRegType(token), n = ShaderRegNumber(token);
        const std::string num = std::to_string(n);
        switch (type) {
        case SHADER_REG_TEMP:
            return "r" + num;
        case SHADER_REG_INPUT:
            return "v" + num;
        case SHADER_REG_CONST:
            return "c" + num;
        case SHADER_REG_ADDR:
            return (Pixel() ? "t" : "a") + num;
        case SHADER_REG_RASTOUT:
            return n == 0 ? "oPos" : n == 1 ? "oFog" : "oPts";
        case SHADER_REG_ATTROUT:
            return "oD" + num;
        case SHADER_REG_TEXCRDOUT:
            return (Major() >= 3 ? "o" : "oT") + num;
        case SHADER_REG_CONSTINT:
            return "i" + num;
        case SHADER_REG_COLOROUT:
            return "oC" + num;
        case SHADER_REG_DEPTHOUT:
            return "oDepth";
        case SHADER_REG_SAMPLER:
            return "s" + num;
        case SHADER_REG_CONSTBOOL:
            return "b" + num;
        case SHADER_REG_LOOP:
            return "aL";
        case SHADER_REG_MISCTYPE:
            return n == 0 ? "vPos" : "vFace";
        case SHADER_REG_LABEL:
            return "l" + num;
        case SHADER_REG_PREDICATE:
            return "p" + num;
        }
        return "?" + std::to_string(type) + "_" + num;
    }

    // The register with its relative address, if any.
    bool Reg(uint32_t token, std::string* out) {
        if (!(token & SHADER_RELATIVE)) {
            *out = RegName(token);
            return true;
        }
        // Before version 2 the address is a0.x by rule and has no token. From version 2 on a token
        // follows the register and must be taken here, even though it adds just a name.
        std::string address = "a0.x";
        if (Major() >= 2) {
            uint32_t a;
            if (!Next(&a)) return false;
            address = (ShaderRegType(a) == SHADER_REG_LOOP ? "aL." : "a0.") +
                      std::string(1, "xyzw"[ShaderSwizzleOf(a) & 3]);
        }
        // With the number bits cleared the name ends in a single "0", which is cut off: c12
        // becomes "c0", then "c", then "c[a0.x + 12]".
        const std::string name = RegName(token & ~SHADER_REG_NUM_MASK);
        *out = name.substr(0, name.size() - 1) + "[" + address + " + " +
               std::to_string(ShaderRegNumber(token)) + "]";
        return true;
    }

    bool Dest(uint32_t token, std::string* out) {
        if (!Reg(token, out)) return false;
        // One bit per component from bit 16, x first: a mask of 5 gives ".xz". A full mask is left
        // out of the text.
        const uint32_t mask = (token >> 16) & 0xF;
        if (mask != 0xF) {
            *out += ".";
            for (unsigned c = 0; c < 4; ++c)
                if (mask & (1u << c)) *out += "xyzw"[c];
        }
        return true;
    }

    bool Source(uint32_t token, std::string* out) {
        std::string reg;
        if (!Reg(token, &reg)) return false;
        // Both tables are indexed by the modifier number and wrap the register name: 3 on r1 gives
        // "-r1_bias", 6 gives "1-r1" and 12 gives "-r1_abs".
        static const char* const prefixes[] = {"", "-", "", "-", "", "-", "1-",
                                               "", "-", "", "",  "", "-", "!"};
        static const char* const suffixes[] = {"",    "",    "_bias", "_bias", "_bx2", "_bx2", "",
                                               "_x2", "_x2", "_dz",   "_dw",   "_abs", "_abs", ""};
        const uint32_t mod = ShaderModOf(token);
        if (mod > 13) return *error = "source modifier " + std::to_string(mod), false;
        *out = prefixes[mod] + reg + suffixes[mod];
        // Two bits per component with x lowest, so 0x1B reads as ".wzyx". The identity order is
        // left out.
        const uint32_t swz = ShaderSwizzleOf(token);
        if (swz != SHADER_SWZ_IDENTITY) {
            *out += ".";
            for (unsigned c = 0; c < 4; ++c) *out += "xyzw"[(swz >> (2 * c)) & 3];
        }
        return true;
    }

    bool Instruction(std::string* text, bool* done);
};

// Reads one instruction and adds its line to the text once all its tokens were read, so a failure
// leaves whole lines behind. Comments succeed without adding a line; the end token sets done.
bool Reader::Instruction(std::string* text, bool* done) {
    uint32_t op;
    if (!Next(&op)) return false;
    const uint32_t code = op & 0xFFFF;
    if (code == 0xFFFF) return *done = true, true;
    if (code == SHADER_OP_COMMENT) {
        const unsigned length = (op >> 16) & 0x7FFF;
        // Compared with what is left instead of adding to the cursor, so a large length cannot
        // wrap round.
        if (length > count - at) return *error = "comment past the end", false;
        at += length;
        return true;
    }
    const ShaderOpInfo* row = ShaderOpFind(code, version);
    if (!row) return *error = "unknown opcode " + std::to_string(code), false;
    std::string line = row->name;
    if (code == SHADER_OP_PHASE) return *text += line + "\n", true;
    const uint32_t control = (op >> 16) & 0xFF;
    uint32_t token;
    if (code == SHADER_OP_DCL) {
        uint32_t usage;
        if (!Next(&usage) || !Next(&token)) return false;
        // The usage token comes first, but its meaning depends on the register after it: a sampler
        // uses the type in bits 27 to 30, others the usage in the low five bits.
        const uint32_t sampler = (usage >> 27) & 0xF;
        if (ShaderRegType(token) == SHADER_REG_SAMPLER) {
            if (sampler > 4) return *error = "sampler type", false;
            line += std::string("_") + s_samplerNames[sampler];
        } else {
            if ((usage & 0x1F) > 13) return *error = "usage", false;
            line += std::string("_") + s_usageNames[usage & 0x1F];
            // An index of 0 is left out: usage 5 gives "_texcoord" with index 0 and "_texcoord2"
            // with index 2.
            if ((usage >> 16) & 0xF) line += std::to_string((usage >> 16) & 0xF);
        }
        std::string dst;
        if (!Dest(token, &dst)) return false;
        *text += line + " " + dst + "\n";
        return true;
    }
    if (code == SHADER_OP_DEF || code == SHADER_OP_DEFI || code == SHADER_OP_DEFB) {
        std::string dst;
        if (!Next(&token) || !Dest(token, &dst)) return false;
        line += " " + dst;
        for (int i = 0; i < (code == SHADER_OP_DEFB ? 1 : 4); ++i) {
            uint32_t bits;
            if (!Next(&bits)) return false;
            char number[32];
            if (code == SHADER_OP_DEF) {
                float f;
                memcpy(&f, &bits, 4);
                // Nine significant digits are enough for a 32-bit float to read back as the same
                // value.
                snprintf(number, sizeof(number), "%.9g", f);
            } else if (code == SHADER_OP_DEFI) {
                snprintf(number, sizeof(number), "%d", (int)bits);
            } else {
                snprintf(number, sizeof(number), "%s", bits ? "true" : "false");
            }
            line += std::string(", ") + number;
        }
        *text += line + "\n";
        return true;
    }
    if (code == SHADER_OP_TEX && control == 1) line += "p";
    if (code == SHADER_OP_TEX && control == 2) line += "b";
    if ((code == SHADER_OP_IFC || code == SHADER_OP_SETP) && control >= 1 && control <= 6)
        line += std::string("_") + s_compareNames[control];
    const int operands = ShaderOpOperands(*row, version);
    // A negative operand count means that the length is unknown; going on would lose the place in
    // the stream.
    if (operands < 0) return *error = std::string("cannot show ") + row->name, false;
    for (int i = 0; i < operands; ++i) {
        if (!Next(&token)) return false;
        std::string operand;
        // The destination's modifiers go onto the line before the operand does, which gives "_sat"
        // and the like their place right after the mnemonic.
        if (i == 0 && row->hasDst) {
            if (!Dest(token, &operand)) return false;
            if (token & SHADER_SATURATE) line += "_sat";
            if (token & 0x00200000) line += "_pp";
            // A signed four-bit power of two: 1 to 3 multiply by 2, 4 and 8, while 15, 14 and 13
            // are -1, -2 and -3 and divide by 2, 4 and 8.
            static const char* const shifts[] = {"", "_x2", "_x4", "_x8", "", "",    "",    "",
                                                 "", "",    "",    "",    "", "_d8", "_d4", "_d2"};
            line += shifts[(token >> 24) & 0xF];
        } else if (!Source(token, &operand)) {
            return false;
        }
        // The modifiers belong to the mnemonic, which the first operand completes.
        line += (i == 0 ? " " : ", ") + operand;
    }
    *text += line + "\n";
    return true;
}

} // namespace

bool ShaderDisassemble(const uint32_t* tokens, unsigned count, std::string* text, std::string* error) {
    text->clear();
    if (!count) return *error = "no version token", false;
    // Reading starts at token 1, since token 0 is the version, kept apart for the choices that
    // depend on it.
    Reader reader{tokens, count, 1, tokens[0], error};
    // The high half names the kind and the two low bytes the version: 0xFFFE0101 gives "vs_1_1".
    const uint32_t kind = tokens[0] >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF) return *error = "not a version token", false;
    *text = std::string(kind == 0xFFFE ? "vs_" : "ps_") + std::to_string((tokens[0] >> 8) & 0xFF) + "_" +
            std::to_string(tokens[0] & 0xFF) + "\n";
    bool done = false;
    while (!done)
        if (!reader.Instruction(text, &done)) return false;
    return true;
}
