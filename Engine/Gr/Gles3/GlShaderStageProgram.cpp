// GlShaderStageProgram.cpp: the fragment program that does on GL ES 3 what a cascade of fixed-function
// texture stages does. The stage words are written by the stage shaders; they are still read with bounds,
// since a block that does not fit its words would otherwise read past them.
#include "Engine/Gr/Gles3/Gles3Local.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiShaderState.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <string>

using namespace IGles3;

namespace {

constexpr unsigned kMaxStages = 7;
constexpr unsigned kTssCount = SHADER_TSS_COUNT;
// Marks a state that the block did not give. A stored word of 0xFFFFFFFF becomes the same value
// and so also reads as not given.
constexpr int32_t kUnset = -1;
enum : int32_t { TOP_DISABLE = 1, TOP_BUMPENVMAP = 22 };
enum : uint32_t { TA_SELECTMASK = 0xF, TA_COMPLEMENT = 0x10, TA_ALPHAREPLICATE = 0x20 };
constexpr uint32_t kKeyInfoVertexColour = 0x1;

// The decoded cascade. Only the first count rows describe stages to be written; the row after them
// may hold the states of the stage that ended the cascade. Bit n of setsInUse means that some
// counted stage reads texture coordinate set n.
struct Stages {
    int32_t value[kMaxStages][kTssCount];
    unsigned count = 0;
    uint32_t setsInUse = 0;
};

// Adds one formatted piece of at most 255 characters. vsnprintf returns the length it would have
// needed, which can exceed the buffer, so the length is capped before the copy; a negative result
// adds nothing.
void Append(std::string* text, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0) text->append(line, std::min<size_t>((size_t)length, sizeof line - 1));
}

// The value a stage really works with: its own if the block gave one, otherwise the default for
// that stage and state. Code that must tell "not given" from "default" has to read the row
// directly, as ReadStages does for the colour operation.
int32_t Get(const Stages& stages, unsigned stage, unsigned state) {
    const int32_t value = stages.value[stage][state];
    return value != kUnset ? value : (int32_t)ShaderTextureStageDefault(stage, state);
}

// Reads one block (a mask, then a value per set bit) at *at; values go to row when it is given.
bool ReadBlock(const uint32_t* words, uint32_t count, uint32_t* at, int32_t* row) {
    if (*at >= count) return false;
    const uint32_t mask = words[(*at)++];
    // Checked once for the whole block, so the loop below can read without further tests. A mask
    // of 0x7 with two words left fails here, since three values are needed.
    if ((uint32_t)std::popcount(mask) > count - *at) return false;
    for (unsigned state = 0; state < kTssCount; ++state)
        if (mask & (1u << state)) {
            const uint32_t value = words[(*at)++];
            if (row) row[state] = (int32_t)value;
        }
    return true;
}

// Decodes the words into rows until they run out or a stage ends the cascade. Empty input gives no
// stages and fails, so a true result means that count is at least 1, which the final output line
// relies on.
bool ReadStages(const uint32_t* words, uint32_t count, Stages* stages) {
    for (auto& row : stages->value)
        for (int32_t& value : row) value = kUnset;
    uint32_t at = 0;
    while (at < count) {
        const unsigned stage = stages->count;
        // Tested before the row is touched, so words still left after seven stages make the whole
        // input fail instead of writing past the array.
        if (stage >= kMaxStages) return false;
        if (!ReadBlock(words, count, &at, stages->value[stage])) return false;
        const int32_t colourOp = stages->value[stage][D3DTSS_COLOROP];
        // A later stage with no colour operation, or a disabled one, ends the cascade and is not
        // counted; whatever follows it is not read. Stage 0 is exempt: an operation it lacks comes
        // from the defaults, and a disabled one is turned down later by Line.
        if (stage && (colourOp == kUnset || colourOp == TOP_DISABLE)) break;
        const int32_t set = Get(*stages, stage, D3DTSS_TEXCOORDINDEX);
        // The set number is used as a shift count here and again when the program is written, so
        // it has to stay within 0 to 31.
        if (set < 0 || set >= 32) return false;
        stages->setsInUse |= 1u << set;
        // The sampler block has no influence on the program text. It is read without a row only to
        // move at to the next stage.
        if (!ReadBlock(words, count, &at, nullptr)) return false;
        ++stages->count;
    }
    return stages->count != 0;
}

// Up to 63 characters; four rotating buffers, since one line uses at most three arguments.
const char* Argument(const Stages& stages, const char* diffuse, unsigned stage, const char* channel,
                     uint32_t flags, bool colour) {
    static char buffers[4][64];
    static unsigned next;
    char* out = buffers[next++ & 3];
    const char* suffix = channel;
    // Alpha replication overrides the channel asked for. In a colour line it has to be .aaa to
    // give three components; in an alpha line .a is enough.
    if (flags & TA_ALPHAREPLICATE) suffix = colour ? ".aaa" : ".a";
    const char* prefix = (flags & TA_COMPLEMENT) ? "1.0 - " : "";
    switch (flags & TA_SELECTMASK) {
    case 0:
        snprintf(out, 64, "%s%s%s", prefix, diffuse, suffix);
        break;
    case 1:
        if (!stage) {
            snprintf(out, 64, "%s%s%s", prefix, diffuse, suffix);
        } else {
            // The running result is the variable of the stage before. If that stage is a bump map
            // operation, its variable is passed over for the one before it: at stage 2, with such
            // an operation in stage 1, the argument is s0. Stage 0 has nothing before it, so it is
            // never passed over.
            unsigned previous = stage - 1;
            if (previous && Get(stages, previous, colour ? D3DTSS_COLOROP : D3DTSS_ALPHAOP) == TOP_BUMPENVMAP)
                previous = stage - 2;
            snprintf(out, 64, "%ss%u%s", prefix, previous, suffix);
        }
        break;
    case 2:
        snprintf(out, 64, "%ss%u%s", prefix, stage, suffix);
        break;
    case 3:
        snprintf(out, 64, "%sgr_fragmentRenderState.textureFactor%s", prefix, suffix);
        break;
    case 6:
        snprintf(out, 64, "%svec4(%f, %f, %f, %f)%s", prefix, 1.0, 1.0, 1.0, 1.0, suffix);
        break;
    default:
        LogMsg(LOG_DEBUG, "TSS texture argument type 0x%x not implemented", flags & TA_SELECTMASK);
        snprintf(out, 64, "%svec4(1.0)%s", prefix, suffix);
        break;
    }
    return out;
}

// Writes the arithmetic of the stages into the text. It keeps a reference to the stages and a
// pointer to the text, so both must outlive it.
class Writer {
public:
    Writer(const Stages& stages, bool vertexColour, std::string* text)
        : m_stages(stages), m_vertexColour(vertexColour), m_diffuse(vertexColour ? "v_output0" : "vec4(1.0)"),
          m_text(text) {}

    // The std::string result copies the text out of the rotating buffer, so callers may hold it
    // across later calls.
    std::string Arg(unsigned stage, const char* channel, uint32_t flags, bool colour) const {
        return Argument(m_stages, m_diffuse, stage, channel, flags, colour);
    }

    // Writes one assignment for the colour or alpha of a stage. When it runs, s<stage> already
    // holds the sampled texel and is overwritten with the result. With vertex colour, operation 4,
    // first argument 2 and second argument 0, stage 0 gives "s0.rgb = (s0.rgb) *
    // (v_output0.rgb);".
    bool Line(unsigned stage, bool colour) {
        const char* channel = colour ? ".rgb" : ".a";
        const int32_t op = Get(m_stages, stage, colour ? D3DTSS_COLOROP : D3DTSS_ALPHAOP);
        const uint32_t flags1 = (uint32_t)Get(m_stages, stage, colour ? D3DTSS_COLORARG1 : D3DTSS_ALPHAARG1);
        const uint32_t flags2 = (uint32_t)Get(m_stages, stage, colour ? D3DTSS_COLORARG2 : D3DTSS_ALPHAARG2);
        // Tested before anything is appended, so a refused channel leaves no half-written
        // assignment. This also covers an alpha operation disabled while the colour one is active.
        if (op == TOP_DISABLE) {
            LogMsg(LOG_ERROR, "GlShaderStageProgram: stage %u disables its %s channel", stage, channel);
            return false;
        }
        Append(m_text, "    s%u%s = ", stage, channel);
        auto a1 = [&] { return Arg(stage, channel, flags1, colour); };
        auto a2 = [&] { return Arg(stage, channel, flags2, colour); };
        switch (op) {
        case 2:
            Append(m_text, "(%s)", a1().c_str());
            break;
        case 3:
            Append(m_text, "(%s)", a2().c_str());
            break;
        case 4:
            Append(m_text, "(%s) * (%s)", a1().c_str(), a2().c_str());
            break;
        case 5:
            Append(m_text, "2.0 * (%s) * (%s)", a1().c_str(), a2().c_str());
            break;
        case 6:
            Append(m_text, "4.0 * (%s) * (%s)", a1().c_str(), a2().c_str());
            break;
        case 7:
            Append(m_text, "(%s) + (%s)", a1().c_str(), a2().c_str());
            break;
        case 8:
            Append(m_text, "(%s) + (%s) - 0.5", a1().c_str(), a2().c_str());
            break;
        case 9:
            Append(m_text, "2.0 * ((%s) + (%s) - 0.5)", a1().c_str(), a2().c_str());
            break;
        case 10:
            Append(m_text, "(%s) - (%s)", a1().c_str(), a2().c_str());
            break;
        case 11:
            Append(m_text, "(%s) + (%s) * (1.0 - %s)", a1().c_str(), a2().c_str(), a1().c_str());
            break;
        case 12:
            // mix(x, y, a) is x * (1 - a) + y * a, so the second argument goes first and a factor
            // of 1.0 selects the first argument. That is the result without vertex colour.
            Append(m_text, "mix((%s), (%s), %s)", a2().c_str(), a1().c_str(),
                   m_vertexColour ? "v_output0.a" : "1.0");
            break;
        case 13:
            // Blends by the texel's own alpha. With alpha 0.25, first argument 0.8 and second 0.4
            // the result is 0.4 * 0.75 + 0.8 * 0.25 = 0.5.
            Append(m_text, "mix((%s), (%s), s%u.a)", a2().c_str(), a1().c_str(), stage);
            break;
        case 15:
            Append(m_text, "(%s) + (%s) * (1.0 - s%u.a)", a1().c_str(), a2().c_str(), stage);
            break;
        case 16:
            // Here the factor is the finished alpha of the stage before; stage 0 has none and uses
            // its own texel's alpha.
            Append(m_text, "mix((%s), (%s), s%u.a)", a2().c_str(), a1().c_str(), stage ? stage - 1 : 0);
            break;
        case 18:
            // The first argument is fetched a second time as alpha, giving a single factor that
            // scales the whole second argument.
            Append(m_text, "(%s) + (%s) * (%s)", a1().c_str(), Arg(stage, ".a", flags1, false).c_str(),
                   a2().c_str());
            break;
        default:
            // An operation without a case still needs a right-hand side, so the channel is
            // assigned to itself and keeps the sampled value.
            LogMsg(LOG_DEBUG, "TSS texture operation 0x%x not implemented", (unsigned)op);
            Append(m_text, "(s%u%s)", stage, channel);
            break;
        }
        m_text->append(";\n");
        return true;
    }

private:
    const Stages& m_stages;
    bool m_vertexColour;
    const char* m_diffuse;
    std::string* m_text;
};

} // namespace

// Fills text with a complete fragment shader. Malformed words fail before text is cleared, but a
// stage refused by Line leaves it partly written, so text is usable only when the result is true.
bool IGles3::IGlShaderStageProgramWrite(uint32_t flipMask, uint32_t projectionMask, uint32_t keyInfo,
                                        uint32_t count, const uint32_t* words, std::string* text) {
    Stages stages;
    if (!ReadStages(words, count, &stages)) {
        LogMsg(LOG_ERROR, "GlShaderStageProgram: malformed stage blocks (%u words)", count);
        return false;
    }
    const bool vertexColour = keyInfo & kKeyInfoVertexColour;
    text->clear();
    Append(text, "#version 300 es\nprecision highp float;\n");
    text->append(GlShaderGetFragmentRenderStateBlock());
    for (unsigned i = 0; i < stages.count; ++i) Append(text, "uniform sampler2D s_tex%u;\n", i);
    text->append("in vec4 v_fog;\n");
    if (vertexColour) text->append("in vec4 v_output0;\n");
    // Inputs are declared per coordinate set, not per stage: two stages that both read set 0 need
    // one v_texcoord0, and declaring it twice would not compile.
    for (unsigned set = 0; set < 32; ++set)
        if (stages.setsInUse & (1u << set)) Append(text, "in vec4 v_texcoord%u;\n", set);
    text->append("out vec4 fragColor;\nvoid main() {\n");
    Writer writer(stages, vertexColour, text);
    for (unsigned i = 0; i < stages.count; ++i) {
        const unsigned set = (unsigned)Get(stages, i, D3DTSS_TEXCOORDINDEX);
        Append(text, "    vec4 s%u = texture(s_tex%u, ", i, i);
        if (flipMask & (1u << set))
            Append(text, "vec2(v_texcoord%u.x, 1.0 - v_texcoord%u.y)", set, set);
        else
            Append(text, "v_texcoord%u.xy", set);
        if (projectionMask & (1u << set)) Append(text, " / v_texcoord%u.w", set);
        text->append(");\n");
        // Colour has to come before alpha. Colour operations may read the texel's alpha from
        // s<i>.a, which the alpha line then overwrites; the alpha line itself reads no .rgb.
        if (!writer.Line(i, true) || !writer.Line(i, false)) return false;
    }
    // The last counted stage carries the result of the whole cascade. The epilogue is added after
    // it, still inside main.
    Append(text, "    fragColor = s%u;\n", stages.count - 1);
    text->append(GlShaderGetFragmentEpilogue());
    text->append("}\n");
    return true;
}

// Returns 0 when the text cannot be written, without calling the compiler; otherwise the result is
// whatever GlShaderCompile returns.
GLuint IGles3::GlShaderStageProgramCompile(uint32_t flipMask, uint32_t projectionMask, uint32_t keyInfo,
                                           uint32_t count, const uint32_t* words) {
    // One buffer for every call: the back end runs on one thread, and the text is gone once compiled.
    static std::string text = [] {
        std::string buffer;
        buffer.reserve(512);
        return buffer;
    }();
    if (!IGlShaderStageProgramWrite(flipMask, projectionMask, keyInfo, count, words, &text)) return 0;
    return GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)text.size(), text.c_str());
}
