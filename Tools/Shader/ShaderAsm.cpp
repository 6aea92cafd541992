// ShaderAsm.cpp: the shader assembler, one line at a time.
#include "Tools/Shader/ShaderAsm.h"

#include "Engine/Gr/DdiShaderCode.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// A word of the assembly text and the number it stands for. The tables hold plain numbers; the
// code that looks a word up shifts its value into place in the token.
struct Named {
    const char* name;
    uint32_t value;
};
const Named s_usages[] = {
    {"position", SHADER_USAGE_POSITION},
    {"blendweight", SHADER_USAGE_BLENDWEIGHT},
    {"blendindices", SHADER_USAGE_BLENDINDICES},
    {"normal", SHADER_USAGE_NORMAL},
    {"psize", SHADER_USAGE_PSIZE},
    {"texcoord", SHADER_USAGE_TEXCOORD},
    {"tangent", SHADER_USAGE_TANGENT},
    {"binormal", SHADER_USAGE_BINORMAL},
    {"tessfactor", SHADER_USAGE_TESSFACTOR},
    {"positiont", SHADER_USAGE_POSITIONT},
    {"color", SHADER_USAGE_COLOR},
    {"fog", SHADER_USAGE_FOG},
    {"depth", SHADER_USAGE_DEPTH},
    {"sample", SHADER_USAGE_SAMPLE},
};
const Named s_samplers[] = {{"1d", 1}, {"2d", 2}, {"cube", 3}, {"volume", 4}};
const Named s_compares[] = {{"gt", 1}, {"eq", 2}, {"ge", 3}, {"lt", 4}, {"ne", 5}, {"le", 6}};
const Named s_shifts[] = {{"x2", 1}, {"x4", 2}, {"x8", 3}, {"d8", 13}, {"d4", 14}, {"d2", 15}};
// Source modifiers written after the register.
const Named s_suffixes[] = {{"_bias", 2}, {"_bx2", 4}, {"_x2", 7}, {"_dz", 9}, {"_dw", 10}, {"_abs", 11}};

// A linear search for the whole word, case sensitive; null means the word is not in the table,
// which lets callers try several tables in turn.
const Named* Find(const Named* table, size_t count, const std::string& name) {
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name) return &table[i];
    return nullptr;
}
// Takes the entry count from the array's type, so it works only on the arrays themselves, not on a
// pointer to one.
#define FIND(table, name) Find(table, sizeof(table) / sizeof(table[0]), name)

// Text made up only of white space gives an empty string: the first loop stops at the end and the
// second has nothing left. The casts are needed because isspace is undefined for negative char
// values.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) ++a;
    while (b > a && isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

// A string shorter than the prefix compares as different, so no length check is needed first.
bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

// Turns lines into tokens, one call of Line each. The version, kept from the first line that has
// content, decides which registers and instructions exist and how tokens are laid out, so one
// object must take all lines of a shader in order. The token vector belongs to the caller.
class CAssembler {
public:
    explicit CAssembler(std::vector<uint32_t>* tokens) : m_tokens(tokens) {}
    bool Line(const std::string& line, std::string* why);

private:
    bool Version(const std::string& word, std::string* why);
    bool Register(std::string text, bool dst, uint32_t* token, std::vector<uint32_t>* extra,
                  std::string* why);
    bool Dest(const std::string& text, uint32_t modifiers, std::vector<uint32_t>* out, std::string* why);
    bool Source(const std::string& text, std::vector<uint32_t>* out, std::string* why);
    // The major number is the second lowest byte of the version token: 2 for ps_2_0, 1 for vs_1_1.
    unsigned MajorVersion() const { return (m_version >> 8) & 0xFF; }
    // Pixel shader versions have 0xFFFF in their upper half and vertex shader versions a lower
    // value, so one comparison tells them apart.
    bool Pixel() const { return m_version >= 0xFFFF0000; }

    std::vector<uint32_t>* m_tokens;
    // Zero means that no version line has been read yet; Line tests for this.
    uint32_t m_version = 0;
};

bool CAssembler::Version(const std::string& word, std::string* why) {
    unsigned major, minor;
    char kind[3] = {};
    // The scan set accepts any two of the letters v, p and s, such as "vv", so the comparisons
    // after it must still demand exactly vs or ps.
    if (sscanf(word.c_str(), "%2[vps]_%u_%u", kind, &major, &minor) != 3 ||
        (strcmp(kind, "vs") && strcmp(kind, "ps")) || major > 3 || minor > 4) {
        *why = "expected a version such as vs_1_1 or ps_2_0, not \"" + word + "\"";
        return false;
    }
    m_version = kind[0] == 'v' ? SHADER_VS_VERSION(major, minor) : SHADER_PS_VERSION(major, minor);
    m_tokens->push_back(m_version);
    return true;
}

// A register with its relative address ("c[a0.x + 4]", "c4[a0.x]"); the mask or swizzle stays in text.
bool CAssembler::Register(std::string text, bool dst, uint32_t* token, std::vector<uint32_t>* extra,
                          std::string* why) {
    // The search starts at the closing bracket if there is one. In "c[a0.x + 4].y" the first dot
    // belongs to the address, and cutting there would split the brackets.
    size_t dot = text.find('.', text.find(']') == std::string::npos ? 0 : text.find(']'));
    std::string name = text.substr(0, dot);
    std::string relative;
    const size_t open = name.find('[');
    if (open != std::string::npos) {
        const size_t close = name.find(']', open);
        if (close == std::string::npos) return *why = "missing ] in " + text, false;
        relative = name.substr(open + 1, close - open - 1);
        // Drops the brackets but keeps what surrounds them: "c4[a0.x]" becomes name "c4" and
        // relative "a0.x".
        name = name.substr(0, open) + name.substr(close + 1);
    }
    // One spelling of a register. With fixed at 0 or more, the text is the whole name and fixed
    // its number; with -1, the number is read from the name. The pixel field lets a prefix exist
    // in one kind of shader only.
    struct Prefix {
        const char* text;
        uint32_t type;
        int fixed; // -1: a number follows
        int pixel; // -1 either, 0 vertex, 1 pixel
    };
    static const Prefix prefixes[] = {
        {"oPos", SHADER_REG_RASTOUT, 0, -1},  {"oFog", SHADER_REG_RASTOUT, 1, -1},
        {"oPts", SHADER_REG_RASTOUT, 2, -1},  {"oDepth", SHADER_REG_DEPTHOUT, 0, -1},
        {"oD", SHADER_REG_ATTROUT, -1, -1},   {"oT", SHADER_REG_TEXCRDOUT, -1, -1},
        {"oC", SHADER_REG_COLOROUT, -1, -1},  {"o", SHADER_REG_TEXCRDOUT, -1, -1},
        {"vPos", SHADER_REG_MISCTYPE, 0, -1}, {"vFace", SHADER_REG_MISCTYPE, 1, -1},
        {"aL", SHADER_REG_LOOP, 0, -1},       {"a", SHADER_REG_ADDR, -1, 0},
        {"t", SHADER_REG_ADDR, -1, 1},        {"r", SHADER_REG_TEMP, -1, -1},
        {"v", SHADER_REG_INPUT, -1, -1},      {"c", SHADER_REG_CONST, -1, -1},
        {"i", SHADER_REG_CONSTINT, -1, -1},   {"b", SHADER_REG_CONSTBOOL, -1, -1},
        {"s", SHADER_REG_SAMPLER, -1, -1},    {"p", SHADER_REG_PREDICATE, -1, -1},
        {"l", SHADER_REG_LABEL, -1, -1},
    };
    const Prefix* found = nullptr;
    for (const Prefix& p : prefixes) {
        // Keeps a to vertex shaders and t to pixel shaders. Both give the same register type, so
        // the spelling has to be checked here, as the token no longer shows the difference.
        if (p.pixel != -1 && p.pixel != (int)Pixel()) continue;
        if (!StartsWith(name, p.text)) continue;
        const std::string rest = name.substr(strlen(p.text));
        // A fixed name must match completely, a numbered one must go on with a digit. That is why
        // "oT0" is not taken by the shorter prefix "o". With a relative address the digits may be
        // absent, as in "c[a0.x + 4]".
        if (p.fixed >= 0 ? rest.empty()
                         : (!rest.empty() && isdigit((unsigned char)rest[0])) || !relative.empty()) {
            found = &p;
            break;
        }
    }
    if (!found) return *why = "unknown register \"" + name + "\"", false;
    long number = found->fixed;
    if (found->fixed < 0) {
        const std::string digits = name.substr(strlen(found->text));
        char* end = nullptr;
        // No digits counts as 0, which serves as the base for "c[a0.x + 4]". If there are digits,
        // they must fill the rest of the name.
        number = digits.empty() ? 0 : strtol(digits.c_str(), &end, 10);
        if (!digits.empty() && *end) return *why = "bad register number in \"" + name + "\"", false;
    }
    uint32_t addressToken = 0;
    if (!relative.empty()) {
        // "a0.x + 4", "4 + a0.x", "aL" or "a0.x".
        std::string rel;
        // White space is removed first, so that "a0.x + 4" and "a0.x+4" take the same path below.
        for (char ch : relative)
            if (!isspace((unsigned char)ch)) rel += ch;
        std::string reg = rel, offset;
        const size_t plus = rel.find('+');
        if (plus != std::string::npos) {
            reg = rel.substr(0, plus);
            offset = rel.substr(plus + 1);
            // Handles the constant written first: "4 + a0.x" splits into "4" and "a0.x", and the
            // leading digit shows that the two must change places.
            if (isdigit((unsigned char)reg[0])) std::swap(reg, offset);
        }
        // The constant goes into the register number, not into the address token: "c4[a0.x + 2]"
        // becomes register 6 with a relative address.
        if (!offset.empty()) number += strtol(offset.c_str(), nullptr, 10);
        uint32_t component = 0, type = SHADER_REG_ADDR;
        if (StartsWith(reg, "aL"))
            type = SHADER_REG_LOOP;
        else if (!StartsWith(reg, "a0"))
            return *why = "relative address must be a0 or aL: " + reg, false;
        const size_t rdot = reg.find('.');
        // The letter after the dot selects the address component, so ".y" gives 1; without a dot
        // it stays x.
        if (rdot != std::string::npos) component = std::string("xyzw").find(reg[rdot + 1]) & 3;
        addressToken = ShaderSrc(ShaderReg(type, 0), SHADER_SWZ_REPLICATE(component));
    }
    // Checked only now, because the constant from the brackets can push a valid register number
    // past the limit.
    if (number < 0 || number > (long)SHADER_REG_NUM_MASK) return *why = "register number out of range", false;
    *token = ShaderReg(found->type, (uint32_t)number) | (relative.empty() ? 0 : SHADER_RELATIVE);
    // From version 2 on, the address register follows as a token of its own. Version 1 has no such
    // token, and the relative flag alone marks the access. The token goes to extra because the
    // caller must first write the register's own token.
    if (!relative.empty() && MajorVersion() >= 2) extra->push_back(addressToken);
    (void)dst;
    return true;
}

bool CAssembler::Dest(const std::string& text, uint32_t modifiers, std::vector<uint32_t>* out,
                      std::string* why) {
    uint32_t token;
    std::vector<uint32_t> extra;
    if (!Register(text, true, &token, &extra, why)) return false;
    uint32_t mask = SHADER_MASK_ALL;
    const size_t dot = text.rfind('.');
    // A last dot with a bracket after it belongs to the address, as in "c[a0.x]", so the text has
    // no mask and all four components are written.
    if (dot != std::string::npos && text.find(']', dot) == std::string::npos) {
        mask = 0;
        for (char ch : text.substr(dot + 1)) {
            const size_t c = std::string("xyzw").find(ch) != std::string::npos ? std::string("xyzw").find(ch)
                                                                               : std::string("rgba").find(ch);
            if (c == std::string::npos) return *why = "bad write mask in " + text, false;
            // One bit per component, from x at bit 0 to w at bit 3: "xz" gives 1 | 4 = 5. The
            // letters rgba stand for the same bits.
            mask |= 1u << c;
        }
    }
    // The address token, if there is one, must come directly after the register it belongs to.
    out->push_back(ShaderDst(token, mask) | modifiers);
    out->insert(out->end(), extra.begin(), extra.end());
    return true;
}

bool CAssembler::Source(const std::string& original, std::vector<uint32_t>* out, std::string* why) {
    std::string text = original;
    // Number of the source modifier in the token, 0 for none. It comes from a prefix or a suffix,
    // and a minus sign is merged into it further down.
    uint32_t mod = 0;
    bool negate = false;
    if (StartsWith(text, "1-"))
        mod = 6, text = text.substr(2);
    else if (StartsWith(text, "!"))
        mod = 13, text = text.substr(1);
    else if (StartsWith(text, "-"))
        negate = true, text = text.substr(1);
    text = Trim(text);
    std::string swizzle;
    const size_t close = text.find(']');
    const size_t dot = text.find('.', close == std::string::npos ? 0 : close);
    // The swizzle is cut off before the suffixes are looked for, because a suffix stands at the
    // end of the register name: "r0_bx2.x" must first become "r0_bx2".
    if (dot != std::string::npos) swizzle = text.substr(dot + 1), text = text.substr(0, dot);
    for (const Named& s : s_suffixes) {
        const size_t n = strlen(s.name);
        if (text.size() > n && text.compare(text.size() - n, n, s.name) == 0) {
            mod = s.value;
            text = text.substr(0, text.size() - n);
            break;
        }
    }
    if (negate) {
        // Indexed by the modifier found so far, giving its negated form: none (0) becomes 1, _x2
        // (7) becomes 8, _abs (11) becomes 12. A 0 marks modifiers without a negated form, such as
        // _dz and _dw, which are reported as errors.
        static const uint32_t negated[] = {1, 1, 3, 3, 5, 5, 0, 8, 8, 0, 0, 12, 12, 0};
        if (!negated[mod]) return *why = "modifier cannot be negated: " + original, false;
        mod = negated[mod];
    }
    uint32_t token;
    std::vector<uint32_t> extra;
    if (!Register(text, false, &token, &extra, why)) return false;
    uint32_t swz = SHADER_SWZ_IDENTITY;
    if (!swizzle.empty()) {
        if (swizzle.size() > 4) return *why = "bad swizzle in " + original, false;
        unsigned c[4];
        for (size_t i = 0; i < 4; ++i) {
            // A short swizzle repeats its last letter: ".xy" selects x, y, y, y and ".w" selects w
            // four times.
            const char ch = swizzle[i < swizzle.size() ? i : swizzle.size() - 1];
            size_t k = std::string("xyzw").find(ch);
            if (k == std::string::npos) k = std::string("rgba").find(ch);
            if (k == std::string::npos) return *why = "bad swizzle in " + original, false;
            c[i] = (unsigned)k;
        }
        swz = SHADER_SWIZZLE(c[0], c[1], c[2], c[3]);
    }
    out->push_back(ShaderSrc(token, swz, mod));
    out->insert(out->end(), extra.begin(), extra.end());
    return true;
}

std::vector<std::string> SplitOperands(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char ch : text) {
        if (ch == ',') {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += ch;
        }
    }
    // Text without operands gives an empty list, but a trailing comma gives one more, empty
    // operand: "r0," yields "r0" and "". That operand then fails in the checks of Line instead of
    // being dropped.
    if (!Trim(current).empty() || !parts.empty()) parts.push_back(Trim(current));
    return parts;
}

// Handles one line in full or returns false with the reason in why. An instruction's operands are
// gathered in body and reach the token vector only at the end, because the length in the first
// token must be known before they are written.
bool CAssembler::Line(const std::string& raw, std::string* why) {
    std::string line = raw;
    for (const char* marker : {"//", ";"}) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) line = line.substr(0, at);
    }
    line = Trim(line);
    if (line.empty()) return true;
    size_t space = 0;
    while (space < line.size() && !isspace((unsigned char)line[space])) ++space;
    const std::string word = line.substr(0, space);
    const std::vector<std::string> operands = SplitOperands(line.substr(space));
    // The first line with content must be the version. Blank and comment lines before it have
    // already returned true above.
    if (!m_version) return Version(word, why);

    // The mnemonic and its modifiers.
    std::vector<std::string> parts;
    // "mul_x2_sat" splits into "mul", "x2" and "sat". The word is not empty here, so parts[0]
    // exists.
    std::stringstream split(word);
    for (std::string part; std::getline(split, part, '_');) parts.push_back(part);
    std::string base = parts[0];
    uint32_t control = 0, dstModifiers = 0;
    std::vector<uint32_t> body;
    if (base == "texldp")
        base = "texld", control = 1u << 16;
    else if (base == "texldb")
        base = "texld", control = 2u << 16;
    // The lookup takes the version too, so the same name can be known in one shader version and
    // rejected in another.
    const ShaderOpInfo* row = ShaderOpFindName(base.c_str(), m_version);
    if (!row) return *why = "unknown instruction \"" + base + "\" for this version", false;

    if (row->opcode == SHADER_OP_DCL) {
        uint32_t usageToken = SHADER_PARAM;
        if (parts.size() > 1) {
            // A usage may end in an index: "texcoord3" is usage texcoord with index 3, and "color"
            // has index 0. Only trailing digits are removed, so the sampler kind "2d" stays whole.
            std::string usage = parts[1];
            size_t digits = usage.size();
            while (digits > 0 && isdigit((unsigned char)usage[digits - 1])) --digits;
            const uint32_t index = digits < usage.size() ? (uint32_t)atoi(usage.c_str() + digits) : 0;
            usage = usage.substr(0, digits);
            if (const Named* u = FIND(s_usages, usage))
                usageToken = ShaderUsage(u->value, index);
            else if (const Named* s = FIND(s_samplers, usage))
                usageToken = SHADER_PARAM | (s->value << 27);
            else
                return *why = "unknown declaration \"" + parts[1] + "\"", false;
        }
        if (operands.size() != 1) return *why = "dcl takes one register", false;
        // The usage or sampler token goes before the register token.
        body.push_back(usageToken);
        if (!Dest(operands[0], 0, &body, why)) return false;
    } else if (row->opcode == SHADER_OP_DEF || row->opcode == SHADER_OP_DEFI ||
               row->opcode == SHADER_OP_DEFB) {
        // The register is followed by a fixed number of values: one for a boolean constant, four
        // for the others.
        const size_t values = row->opcode == SHADER_OP_DEFB ? 1 : 4;
        if (operands.size() != values + 1)
            return *why = std::string(row->name) + ": wrong number of values", false;
        if (!Dest(operands[0], 0, &body, why)) return false;
        for (size_t i = 1; i <= values; ++i) {
            const std::string& v = operands[i];
            uint32_t bits;
            if (row->opcode == SHADER_OP_DEF) {
                char* end = nullptr;
                const float f = strtof(v.c_str(), &end);
                if (end == v.c_str() || *end) return *why = "bad number \"" + v + "\"", false;
                // The token carries the float's bit pattern, not a converted integer: 1.0 becomes
                // 0x3F800000.
                memcpy(&bits, &f, 4);
            } else if (row->opcode == SHADER_OP_DEFI) {
                bits = (uint32_t)strtol(v.c_str(), nullptr, 10);
            } else {
                bits = v == "true" || v == "1";
            }
            body.push_back(bits);
        }
    } else if (row->opcode == SHADER_OP_PHASE) {
        if (!operands.empty()) return *why = "phase takes no operands", false;
    } else {
        // Modifiers may come in any order. Those for the result gather in dstModifiers, with the
        // shift at bit 24, so _d2 adds 15 << 24 = 0x0F000000. A comparison goes into the
        // instruction token instead, and _lt gives 4 << 16.
        for (size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "sat")
                dstModifiers |= SHADER_SATURATE;
            else if (parts[i] == "pp")
                dstModifiers |= 0x00200000;
            else if (const Named* s = FIND(s_shifts, parts[i]))
                dstModifiers |= s->value << 24;
            else if (const Named* c = FIND(s_compares, parts[i]))
                control = c->value << 16;
            else
                return *why = "unknown modifier \"_" + parts[i] + "\"", false;
        }
        // The expected number can depend on the version and includes the destination, which is
        // operand 0 when the row has one. The loop below relies on this count to index operands.
        const int count = ShaderOpOperands(*row, m_version);
        if ((int)operands.size() != count) {
            return *why = std::string(row->name) + " takes " + std::to_string(count) + " operands, not " +
                          std::to_string(operands.size()),
                   false;
        }
        for (int i = 0; i < count; ++i) {
            const bool ok = i == 0 && row->hasDst ? Dest(operands[i], dstModifiers, &body, why)
                                                  : Source(operands[i], &body, why);
            if (!ok) return false;
        }
    }
    uint32_t opToken = row->opcode | control;
    // Shader model 2 and up carry the instruction's length in tokens.
    if (MajorVersion() >= 2 && row->opcode != SHADER_END) opToken |= (uint32_t)body.size() << 24;
    m_tokens->push_back(opToken);
    m_tokens->insert(m_tokens->end(), body.begin(), body.end());
    return true;
}

} // namespace

bool ShaderAssemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error) {
    tokens->clear();
    // Writes straight into the caller's vector, so that vector has to outlive the assembler and
    // must be empty at the start.
    CAssembler assembler(tokens);
    std::stringstream lines(text);
    unsigned number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before the line is handled, and for blank and comment lines too, so the number
        // in an error matches the text as an editor shows it, starting at 1.
        ++number;
        std::string why;
        if (!assembler.Line(line, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            // Earlier lines may already have added tokens; clearing them keeps a caller from
            // getting half a shader along with the error.
            tokens->clear();
            return false;
        }
    }
    // The version is the first token to be written, so an empty vector here means that the text
    // held only blank lines and comments.
    if (tokens->empty()) {
        *error = "no version line";
        return false;
    }
    // The end token is added only when the last token is not one already, so a text that writes
    // its own end does not get two.
    if (tokens->back() != SHADER_END) tokens->push_back(SHADER_END);
    return true;
}
