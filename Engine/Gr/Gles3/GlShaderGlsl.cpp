// GlShaderGlsl.cpp: vertex and pixel programs in shader bytecode turned into GLSL ES 3.00 text, compiled and
// linked. Programs come from content, so every read is bounded and malformed input fails the translation.
#include "Engine/Gr/Gles3/Gles3Local.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace IGles3;

namespace {

// Translates shader bytecode to GLSL ES 3.00 in a single pass, then compiles the text and links
// programs. CTranslator reads tokens through a bounded cursor; each instruction appends a
// statement to the body, while samplers, uniforms, varyings, literals and temporaries collect in
// separate strings as they are first met. Translate joins these sections at the end, because GLSL
// wants a declaration ahead of its use and the bytecode reveals many of them late. The first
// failure is kept with its token position and logged by IGlShaderGlslTranslate, and the entry
// points then return 0 instead of a shader.
const char s_renderStateBlock[] =
    "layout (std140) uniform GlFragmentRenderState {\n    vec4  textureFactor;\n    vec4  fogColor;\n"
    "    vec4  samplerBiases[2];\n    vec4  bumpEnvMat[8];\n    vec4  discardSettings;\n} "
    "gr_fragmentRenderState;\n"
    "uniform highp sampler2DShadow s_fragmentDepth;\n";
const char s_epilogue[] =
    "    // Handle alpha testing\n    if (gr_fragmentRenderState.discardSettings.x != 0.0) {\n"
    "        int alphaFunc = int(gr_fragmentRenderState.discardSettings.x);\n"
    "        float alpha = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5);\n"
    "        float alphaRef = gr_fragmentRenderState.discardSettings.y;\n"
    "        bool alphaPass = alphaFunc == 2 ? alpha < alphaRef : alphaFunc == 3 ? alpha == alphaRef :\n"
    "            alphaFunc == 4 ? alpha <= alphaRef : alphaFunc == 5 ? alpha > alphaRef :\n"
    "            alphaFunc == 6 ? alpha != alphaRef : alphaFunc == 7 ? alpha >= alphaRef : false;\n"
    "        if (!alphaPass) {\n            discard;\n        }\n"
    "    }\n"
    "    // Handle fragment depth testing\n    if (gr_fragmentRenderState.discardSettings.z != 0.0) {\n"
    "        vec2 depthUV = gl_FragCoord.xy / vec2(textureSize(s_fragmentDepth, 0));"
    "        float fragmentCompare = texture(s_fragmentDepth, vec3(depthUV, gl_FragCoord.z));\n"
    "        if (fragmentCompare == 0.0) {\n            discard;\n        }\n    }\n"
    "    // Handle fog shading\n    if (gr_fragmentRenderState.fogColor.r >= 0.0) {\n"
    "       fragColor.rgb = mix(gr_fragmentRenderState.fogColor.rgb, fragColor.rgb, clamp(v_fog.x, 0.0, "
    "1.0));\n"
    "    }\n";

// Why: the programs place their geometry for Direct3D 9, whose pixel centres lie half a pixel before GL's;
// moving every vertex by about half a pixel of the viewport (IGlDeviceHalfPixel, kept up to date by the
// back end) makes the rasteriser sample where the programs expect, whatever the size of what they read.
const char s_vertexUniforms[] = "uniform vec2 grHalfPixel;\n";
// The offset is multiplied by w because the perspective divide follows: with w = 4 an offset of
// 0.001 is added as 0.004 and is 0.001 again after the divide.
const char s_vertexEpilogue[] = "    gl_Position.xy += grHalfPixel * gl_Position.w;\n";

// Text put before and after a register name to express a source modifier. The swizzle comes after
// the suffix, so it applies to the modified value.
struct Modifier {
    const char* prefix;
    const char* suffix;
};
// Indexed by the modifier number of a source token, so the order is fixed by the bytecode. Number
// 4 on r1 gives ((r1 - 0.5) * 2.0). Entries such as "1.0 - " have no brackets of their own, which
// is why arithmetic expressions bracket their operands.
const Modifier s_modMap[] = {
    {"", ""},
    {"-", ""},
    {"(", " - 0.5)"},
    {"-(", " - 0.5)"},
    {"((", " - 0.5) * 2.0)"},
    {"-((", " - 0.5) * 2.0)"},
    {"1.0 - ", ""},
    {"2.0 * ", ""},
    {"-2.0 * ", ""},
    {"", ""},
    {"", ""},
    {"abs(", ")"},
    {"-abs(", ")"},
    {"!", ""},
};
// SourceAt rejects modifier numbers by the size of this table, so an added or dropped entry would
// also change which programs are accepted.
static_assert(sizeof(s_modMap) / sizeof(s_modMap[0]) == 14);

// Indexed by the 4-bit result shift, read as a signed number: 1 to 5 multiply by 2 to 32, while 15
// is -1 and halves, down to 11, which is -5 and gives 1/32. Assign does not look up 0, and the
// other null entries make it fail.
const char* const s_shiftFactors[16] = {nullptr,    "2.0",     "4.0",     "8.0",    "16.0",  "32.0",
                                        nullptr,    nullptr,   nullptr,   nullptr,  nullptr, "1.0/32.0",
                                        "1.0/16.0", "1.0/8.0", "1.0/4.0", "1.0/2.0"};
// Indexed by the comparison in an instruction's control bits, where 1 is greater, 2 is equal and 4
// is less. The rest are sums: 3 is greater or equal, 5 is not equal, 6 is less or equal. Flow
// rejects 0 and values above 6.
const char* const s_compares[7] = {nullptr,    "greaterThan", "equal",        "greaterThanEqual",
                                   "lessThan", "notEqual",    "lessThanEqual"};
// Indexed by declaration usage. Varyings put "v" in front and vertex attributes put "a", so
// changing a suffix renames both; "_position" must stay in step with the tests for a_position.
const char* const s_usageSuffix[14] = {
    "_position", "_blendweight", "_blendindices", "_normal", "_psize", "_texcoord", "_tangent",
    "_binormal", "_tessfactor",  "_positiont",    "_color",  "_fog",   "_depth",    "_sample"};

// Size of the input and output name tables. Register numbers come from the bytecode and are
// compared with this before they index a table.
constexpr unsigned NAME_SLOTS = 16;
// Why: every body line is indented by its depth, so unbounded nesting would make the text grow with the
// square of the program's length.
constexpr int MAX_NESTING = 64;

// One operand: prefix + core + suffix + "." + swizzle (no dot when the swizzle is empty).
struct Operand {
    // For a source the swizzle selects components to read; for a destination Dest stores the write
    // mask here, left empty when the whole register is written.
    std::string prefix, core, suffix, swizzle;
    // The raw token stays with the text because later steps still need its register number, its
    // saturate and shift bits, or the token itself for reading matrix rows.
    uint32_t token = 0;
    std::string Text() const { return prefix + core + suffix + (swizzle.empty() ? "" : "." + swizzle); }
    // Keeps the first n components after swizzling: "wzyx" cut to 3 gives ".wzy". An empty swizzle
    // counts as xyzw, so r0 cut to 2 gives r0.xy.
    std::string Cut(unsigned n) const {
        const std::string letters = swizzle.empty() ? std::string("xyzw") : swizzle;
        return prefix + core + suffix + "." + letters.substr(0, n);
    }
    // True for a swizzle such as "xxxx", where each component of the operand holds the same value.
    // An empty swizzle reads four different components and gives false.
    bool Replicated() const {
        return swizzle.size() == 4 && swizzle[0] == swizzle[1] && swizzle[1] == swizzle[2] &&
               swizzle[2] == swizzle[3];
    }
};

// Formats into a stack buffer first and goes to the heap when the result needs 256 characters or
// more. A formatting error, reported as a negative length, gives an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[256];
    const int length = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (length < (int)sizeof(small)) return std::string(small, length > 0 ? (size_t)length : 0);
    // Why: texts are growable, never cut at a fixed length.
    std::string text((size_t)length + 1, '\0');
    // The first vsnprintf has used up the argument list, so it must be started again before the
    // second pass.
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Drops the extra character that gave vsnprintf room for its terminator.
    text.resize((size_t)length);
    return text;
}

// The varying of a model 3.0 output or input: both stages name it from the declaration's usage and index.
std::string UsageVaryingName(uint32_t usage, uint32_t index) {
    // Usage 5 with index 3 gives "v_texcoord3". The usage is not checked here, so callers must
    // compare it with SHADER_USAGE_SAMPLE first.
    return Format("v%s%u", s_usageSuffix[usage], index);
}

// Holds the state of one translation. Nothing resets the cursor, name sets or text sections, so
// each program needs a fresh object and a single call to Translate.
class CTranslator {
public:
    // The token array and the arrays behind the constants are referenced, not copied, so they must
    // stay alive until Translate has returned.
    CTranslator(const uint32_t* tokens, uint32_t count, const GlslConstants& constants, uint32_t vertexFormat,
                uint32_t flipMask, uint32_t projectionMask)
        : m_tokens(tokens), m_count(count), m_constants(constants), m_vertexFormat(vertexFormat),
          m_flipMask(flipMask), m_projectionMask(projectionMask) {}
    bool Translate(std::string* text);
    const std::string& Failure() const { return m_failure; }

private:
    // Returns false so that callers can write "return Fail(...)". Only the first reason is kept,
    // since failures reported while unwinding would hide the cause. The position is that of the
    // cursor, which already stands past the token just read.
    bool Fail(const std::string& why) {
        if (m_failure.empty()) m_failure = why + Format(" at token %u", m_at);
        return false;
    }
    // Checks the end before each read and leaves the cursor alone on failure. Instruction lengths
    // come from the program itself, so tokens should be taken through here.
    bool Next(uint32_t* token) {
        if (m_at >= m_count) return Fail("the program ends early");
        *token = m_tokens[m_at++];
        return true;
    }
    // The low half of the version token holds major and minor in one byte each: 0xFFFF0104 is a
    // pixel program of model 1.4.
    unsigned Major() const { return (m_version >> 8) & 0xFF; }
    unsigned Minor() const { return m_version & 0xFF; }
    // In these programs register r0 doubles as the colour output, which RegisterName handles by
    // renaming it.
    bool PixelModel1() const { return m_pixel && Major() < 2; }

    // Name sets.
    struct Entry {
        std::string name;
        // Its meaning depends on the set: the direction flag for varyings, the register count for
        // uniforms, the sampler type for samplers, and a plain 0 for temporaries and vertex
        // attributes.
        uint32_t value;
    };
    // The result points into the vector, so it must not be kept across a push_back to the same
    // set. Null means the name is not there yet.
    static Entry* Lookup(std::vector<Entry>& set, const std::string& name) {
        for (Entry& e : set)
            if (e.name == name) return &e;
        return nullptr;
    }
    void DeclareVarying(const std::string& name, bool out);
    void DeclareUniform(const std::string& name, uint32_t registers);
    bool DeclareSampler(unsigned stage, uint32_t type);
    void DeclareTemp(const std::string& name);
    void Statement(const std::string& text);

    bool Instruction(bool* done);
    bool RegisterName(uint32_t token, int offset, bool dst, Operand* out, bool* isVertexInput);
    bool Source(uint32_t token, Operand* out);
    bool SourceAt(uint32_t token, int offset, Operand* out); // a register of a matrix, relative as token
    bool Dest(uint32_t token, Operand* out);
    bool Assign(const Operand& dst, const std::string& expression,
                const std::vector<const Operand*>& sources);
    bool Declaration();
    bool Def(uint32_t opcode);
    bool Comment(uint32_t op);
    bool Texture(uint32_t opcode, uint32_t control, const Operand& dst, Operand* src, unsigned sources);
    bool Flow(uint32_t opcode, uint32_t control, Operand* src, unsigned sources);
    std::string Sample(unsigned stage, const std::string& coords, const std::string& coordReg, bool project,
                       bool bias, const std::string& extra);
    std::string Flipped(unsigned stage, const std::string& coords) const;
    std::string MatrixText(const Operand& src0, uint32_t src1Token, unsigned rowLength, unsigned registers);
    int ConstantIndex(uint32_t reg, int* offset) const;
    std::string InputName(uint32_t usage, uint32_t index, int* location, bool* ok);

    const uint32_t* m_tokens;
    // Index of the next unread token. It never passes m_count, which lets Comment compute the
    // remaining length by subtraction.
    uint32_t m_count, m_at = 0;
    GlslConstants m_constants;
    // The two masks hold one bit per texture stage: stages sampled upside down, and stages whose
    // coordinates are divided by w in old pixel programs.
    uint32_t m_vertexFormat, m_flipMask, m_projectionMask;
    uint32_t m_version = 0;
    bool m_pixel = false;
    // Starts at 1 because the body sits inside main. Translate requires it to be back at 1 at the
    // end, which catches blocks left open.
    int m_nesting = 1;
    unsigned m_loopDepth = 0;
    // Bit n is set once stage n has been sampled or its coordinates copied. From then on a read of
    // pixel register t(n) means the result in s(n) and no longer the interpolated coordinates.
    uint32_t m_sampledStages = 0;
    // Counts the inputs that the vertex stream lacks, so that each gets its own location after
    // those of the stream.
    unsigned m_extraLocation = 0;
    // Indexed by register number; an empty name means the register has not been declared.
    std::string m_inputNames[NAME_SLOTS], m_outputNames[NAME_SLOTS];
    // Names already declared, one set per kind, so that a declaration is written once however
    // often the register is used. Vertex attributes share m_inOutSet with the varyings.
    std::vector<Entry> m_samplerSet, m_inOutSet, m_uniformSet, m_tempSet;
    // Separate parts of the final text, filled in any order while reading and put in order by
    // Translate.
    std::string m_samplers, m_uniforms, m_inOut, m_constantText, m_temps, m_body;
    // While this is not empty, RegisterName writes constants as an indexed array access and
    // SourceAt leaves the swizzle out. A stale value would turn a plain operand into a relative
    // one, so it is cleared before each operand.
    std::string m_lastAddress; // the relative address text of the source read last
    // Constant registers set by def inside the program; reads of them take the literal even when a
    // uniform covers the same register.
    std::vector<uint32_t> m_defRegisters;
    std::string m_failure;
};

// Names starting with gl_ are built into GLSL and must not be declared again. Repeated names are
// ignored, so callers may declare on every use.
void CTranslator::DeclareVarying(const std::string& name, bool out) {
    if (name.compare(0, 3, "gl_") == 0 || Lookup(m_inOutSet, name)) return;
    m_inOutSet.push_back({name, out});
    m_inOut += Format("%s%s vec4 %s;\n", "", out ? "out" : "in", name.c_str());
}

// A range of one register becomes a plain vec4 and a longer one an array; RegisterName makes the
// same choice when it writes the access. The count is at least 1, because ConstantIndex does not
// match an empty range.
void CTranslator::DeclareUniform(const std::string& name, uint32_t registers) {
    if (Lookup(m_uniformSet, name)) return;
    m_uniformSet.push_back({name, registers});
    m_uniforms += registers == 1 ? Format("uniform vec4 %s;\n", name.c_str())
                                 : Format("uniform vec4 %s[%u];\n", name.c_str(), registers);
}

// The first declaration of a stage fixes its type; a later call succeeds without comparing types.
// Texture relies on this by passing the declared type, or 2D when there is none.
bool CTranslator::DeclareSampler(unsigned stage, uint32_t type) {
    const std::string name = Format("s_tex%u", stage);
    if (Lookup(m_samplerSet, name)) return true;
    switch (type) {
    case 1:
        m_samplers += Format("uniform sampler1D %s;\n", name.c_str());
        break;
    case 2:
        m_samplers += Format("uniform sampler2D%s %s;\n", "", name.c_str());
        break;
    case 3:
        m_samplers += Format("uniform samplerCube %s;\n", name.c_str());
        break;
    case 4:
        m_samplers += Format("uniform sampler3D %s;\n", name.c_str());
        break;
    // The type comes straight from the declaration token, so values outside the table must stop
    // the translation.
    default:
        return Fail(Format("sampler type %u", type));
    }
    m_samplerSet.push_back({name, type});
    return true;
}

// Temporaries are declared at the top of main, which keeps one first written inside a block
// visible after it. They start at zero, so components that the program leaves unwritten still have
// a defined value.
void CTranslator::DeclareTemp(const std::string& name) {
    if (Lookup(m_tempSet, name)) return;
    m_tempSet.push_back({name, 0});
    m_temps += Format("    vec4 %s = vec4(0.0);\n", name.c_str());
}

// Indents each line of the text by four spaces per nesting level and adds a final line break. The
// level at the time of the call counts, so a closing brace must be written after m_nesting has
// gone down.
void CTranslator::Statement(const std::string& text) {
    const std::string indent((size_t)(4 * m_nesting), ' ');
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The line break stays with its line; the last line may have none.
        end = end == std::string::npos ? text.size() : end + 1;
        m_body += indent + text.substr(start, end - start);
        start = end;
    }
    m_body += "\n";
}

// Each register word holds the first register in its low half and the count in its high half:
// 0x0004000A covers 10 to 13, and register 12 gives offset 2. The first matching range wins.
// Without a match the result is -1 and the offset is left untouched.
int CTranslator::ConstantIndex(uint32_t reg, int* offset) const {
    for (uint32_t i = 0; i < m_constants.count; ++i) {
        const uint32_t first = m_constants.registerWords[i] & 0xFFFF,
                       count = m_constants.registerWords[i] >> 16;
        if (reg >= first && reg < first + count) {
            *offset = (int)(reg - first);
            return (int)i;
        }
    }
    return -1;
}

// The register's name: the core of an operand (without modifier and swizzle), declaring what it needs.
bool CTranslator::RegisterName(uint32_t token, int offset, bool dst, Operand* out, bool* isVertexInput) {
    const uint32_t type = ShaderRegType(token);
    // The offset is nonzero just for matrix operands, whose rows are consecutive registers.
    const uint32_t n = ShaderRegNumber(token) + (uint32_t)offset;
    *isVertexInput = false;
    switch (type) {
    case SHADER_REG_TEMP:
        // Model 1 pixel programs have no separate colour output: whatever r0 holds at the end is
        // the result, so r0 is fragColor throughout.
        if (PixelModel1() && n == 0) return out->core = "fragColor", true;
        out->core = Format("r%u", n);
        return true;
    case SHADER_REG_INPUT:
        if (n >= NAME_SLOTS) return Fail(Format("input register %u", n));
        if (!m_pixel) {
            // An attribute's name and location come from its declared usage, so an undeclared
            // register has nothing to be read from.
            if (m_inputNames[n].empty()) return Fail(Format("input v%u used without a declaration", n));
            *isVertexInput = true;
            // The position attribute is declared as a vec3, so it is widened here with w = 1 to
            // give programs the four components they expect.
            out->core = m_inputNames[n] == "a_position" ? "vec4(a_position, 1.0)" : m_inputNames[n];
            return true;
        }
        // An undeclared pixel input falls back to the name under which a vertex program writes its
        // colour output of the same number.
        if (m_inputNames[n].empty()) m_inputNames[n] = Format("v_output%u", n);
        out->core = m_inputNames[n];
        DeclareVarying(out->core, false);
        return true;
    case SHADER_REG_CONST:
    case SHADER_REG_CONST2:
    case SHADER_REG_CONST3:
    case SHADER_REG_CONST4: {
        // Constants beyond the first 2048 use further register types, each covering another 2048:
        // number 5 of SHADER_REG_CONST3 is 2 * 2048 + 5 = 4101. The subtraction needs those types
        // to have consecutive values.
        const uint32_t bank = type == SHADER_REG_CONST ? 0 : type - SHADER_REG_CONST2 + 1;
        const uint32_t reg = n + 2048 * bank;
        if (!m_lastAddress.empty()) {
            int at = 0;
            const int index = ConstantIndex(reg, &at);
            if (index >= 0) {
                const uint32_t count = m_constants.registerWords[index] >> 16;
                DeclareUniform(m_constants.names[index], count);
                // With a range m starting at register 20, a relative read of register 23 through
                // a0.x becomes m[int(a0.x) + 3]. The cast is needed because a0 is a float vector
                // here and GLSL indexes with integers.
                out->core = Format("%s[int(%s) + %d]", m_constants.names[index], m_lastAddress.c_str(), at);
            } else {
                out->core = Format("c[int(%s) + %u]", m_lastAddress.c_str(), reg);
            }
            return true;
        }
        int at = 0;
        const int index = ConstantIndex(reg, &at);
        bool defined = false;
        // A literal set by def must win over a uniform covering the same register, so the list is
        // checked before the uniform is used.
        for (uint32_t d : m_defRegisters) defined = defined || d == reg;
        if (index < 0 || defined) return out->core = Format("c_%04u", reg), true;
        const uint32_t count = m_constants.registerWords[index] >> 16;
        DeclareUniform(m_constants.names[index], count);
        // A single register was declared without an array, so it must be read without an index.
        out->core = count == 1 ? std::string(m_constants.names[index])
                               : Format("%s[%d]", m_constants.names[index], at);
        return true;
    }
    case SHADER_REG_ADDR:
        // One register type serves both stages: the address register in a vertex program, the
        // texture registers in a pixel program.
        if (!m_pixel) return out->core = Format("a%u", n), true;
        // After sampling, t(n) holds the colour that was read. The bound on n keeps the shift
        // inside the 32-bit mask.
        if (n < 32 && (m_sampledStages & (1u << n))) return out->core = Format("s%u", n), true;
        out->core = Format("v_texcoord%u", n);
        DeclareVarying(out->core, false);
        return true;
    case SHADER_REG_RASTOUT: {
        // Indexed by register number. DeclareVarying skips the two built-in names, so v_fog is the
        // one that gets declared.
        static const char* const names[] = {"gl_Position", "v_fog", "gl_PointSize"};
        if (m_pixel || n > 2) return Fail(Format("rasterizer output %u", n));
        out->core = names[n];
        DeclareVarying(out->core, true);
        return true;
    }
    case SHADER_REG_ATTROUT:
        if (m_pixel) return out->core = Format("oD%u", n), true;
        out->core = Format("v_output%u", n);
        DeclareVarying(out->core, true);
        return true;
    case SHADER_REG_TEXCRDOUT:
        if (m_pixel) return out->core = Format("oT%u", n), true;
        if (n >= NAME_SLOTS) return Fail(Format("output register %u", n));
        // A declared output takes the name built from its usage, so that the pixel program finds
        // it; without a declaration the register number is the texture coordinate set.
        out->core = m_outputNames[n].empty() ? Format("v_texcoord%u", n) : m_outputNames[n];
        DeclareVarying(out->core, true);
        return true;
    case SHADER_REG_CONSTINT:
        out->core = Format("i%u", n);
        return true;
    case SHADER_REG_COLOROUT:
        out->core = "fragColor";
        return true;
    case SHADER_REG_DEPTHOUT:
        out->core = "oDepth";
        return true;
    case SHADER_REG_SAMPLER:
        out->core = Format("s_tex%u", n);
        return true;
    case SHADER_REG_CONSTBOOL:
        out->core = Format("b%u", n);
        return true;
    case SHADER_REG_LOOP:
        out->core = "aL";
        return true;
    case SHADER_REG_MISCTYPE:
        if (n > 1) return Fail(Format("miscellaneous register %u", n));
        out->core = n == 0 ? "gl_FragCoord" : "vFace";
        return true;
    case SHADER_REG_LABEL:
        out->core = Format("l%u", n);
        return true;
    case SHADER_REG_PREDICATE:
        out->core = Format("p%u", n);
        return true;
    }
    (void)dst;
    return Fail(Format("register type %u", type));
}

// Builds an operand for the register at token plus offset. It depends on m_lastAddress, which
// Source or the matrix case must have set, and reads no tokens itself, so it can be called again
// for each matrix row.
bool CTranslator::SourceAt(uint32_t token, int offset, Operand* out) {
    const uint32_t mod = ShaderModOf(token);
    // The modifier field can hold more values than the table has entries, so it must be checked
    // before indexing.
    if (mod >= sizeof(s_modMap) / sizeof(s_modMap[0])) return Fail(Format("source modifier %u", mod));
    bool input;
    if (!RegisterName(token, offset, false, out, &input)) return false;
    out->token = token;
    out->prefix = s_modMap[mod].prefix;
    out->suffix = s_modMap[mod].suffix;
    out->swizzle.clear();
    if (!m_lastAddress.empty()) return true; // relative operands carry no swizzle
    const uint32_t swz = ShaderSwizzleOf(token);
    // Samplers are passed to texture functions by bare name, where a swizzle would not compile.
    if (ShaderRegType(token) == SHADER_REG_SAMPLER && swz == SHADER_SWZ_IDENTITY) return true;
    // Two bits choose each component, lowest bits first: 0xE4 gives xyzw, 0x00 gives xxxx and 0xFF
    // gives wwww.
    for (unsigned c = 0; c < 4; ++c) out->swizzle += "xyzw"[(swz >> (2 * c)) & 3];
    return true;
}

// Reads one source operand, including the address token that follows a relative one from model 2
// on. That token has to be consumed here, or the next operand would be read from it.
bool CTranslator::Source(uint32_t token, Operand* out) {
    m_lastAddress.clear();
    if (token & SHADER_RELATIVE) {
        // Model 1 has no address token, and its relative reads go through a0.x.
        m_lastAddress = "a0.x";
        if (Major() >= 2) {
            uint32_t address;
            if (!Next(&address)) return false;
            const char component = "xyzw"[ShaderSwizzleOf(address) & 3];
            m_lastAddress = ShaderRegType(address) == SHADER_REG_LOOP ? "aL" : Format("a0.%c", component);
            if (ShaderRegType(address) == SHADER_REG_LOOP) m_lastAddress = "aL";
        }
    }
    const bool ok = SourceAt(token, 0, out);
    return ok;
}

bool CTranslator::Dest(uint32_t token, Operand* out) {
    m_lastAddress.clear();
    // The address token is taken off the stream so that the source operands after it are read from
    // the right place.
    if ((token & SHADER_RELATIVE) && Major() >= 3) {
        uint32_t address;
        if (!Next(&address)) return false;
    }
    bool input;
    if (!RegisterName(token, 0, true, out, &input)) return false;
    // RegisterName reports vertex attributes through this flag; GLSL does not allow writing to
    // them.
    if (input) return Fail("an input as destination");
    out->token = token;
    // Bits 16 to 19 are the write mask, x lowest: 0x3 gives "xy" and 0x8 gives "w". A full mask
    // leaves the swizzle empty, so the whole vector is assigned.
    const uint32_t mask = (token >> 16) & 0xF;
    out->swizzle.clear();
    if (mask != 0xF)
        for (unsigned c = 0; c < 4; ++c)
            if (mask & (1u << c)) out->swizzle += "xyzw"[c];
    return true;
}

// Writes the statement that stores an expression in a destination, applying write mask, saturation
// and result shift. The mask is applied to the right side as well, so the expression has to supply
// the components that the mask names.
bool CTranslator::Assign(const Operand& dst, const std::string& expression,
                         const std::vector<const Operand*>& sources) {
    const std::string mask = dst.swizzle.empty() ? "" : "." + dst.swizzle;
    const uint32_t shift = (dst.token >> 24) & 0xF;
    const bool saturate = (dst.token & SHADER_SATURATE) && !shift;
    const std::string& name = dst.core;
    // Outputs are declared as varyings, built-ins or the fragment output, so declaring a temporary
    // of the same name would hide them inside main.
    const bool output =
        name == "fragColor" || name.compare(0, 2, "v_") == 0 || name.compare(0, 3, "gl_") == 0;
    if (!output) DeclareTemp(name);
    if (name == "fragColor") {
        Statement(Format("%sfragColor%s = (%s)%s;", "", mask.c_str(), expression.c_str(), mask.c_str()));
    } else {
        std::string right = mask;
        // When every source repeats one component, the expression's components are equal and .x
        // serves for any of them: rcp r0.w from r1.xxxx becomes r0.w = (1.0/(r1.xxxx)).x.
        if (mask == ".y" || mask == ".z" || mask == ".w") {
            bool replicated = true;
            for (const Operand* s : sources)
                replicated = replicated && (s->Text().empty() || s->Replicated());
            if (replicated) right = ".x";
        }
        // Saturation wraps the value after masking: r0.xy = clamp((...).xy, 0.0, 1.0). The mask
        // must come first so that both sides have the same size.
        Statement(Format("%s%s = %s(%s)%s%s;", name.c_str(), mask.c_str(), saturate ? "clamp(" : "",
                         expression.c_str(), right.c_str(), saturate ? ", 0.0, 1.0)" : ""));
    }
    if (shift) {
        if (!s_shiftFactors[shift]) {
            Statement("#error wtf?");
            return Fail(Format("result shift %u", shift));
        }
        // The shift is a second statement on the same components, for example r0.xyz *= 2.0, so it
        // scales the value already stored.
        Statement(Format("%s%s *= %s;", name.c_str(), mask.c_str(), s_shiftFactors[shift]));
    }
    return true;
}

// Each register becomes one column of a GLSL matrix, and the vector stands on the left, so result
// component r is the dot product of the vector with register r. For m4x3 this is a vec4 times
// mat3x4 of three vec4 columns, giving a vec3. An empty string reports failure.
std::string CTranslator::MatrixText(const Operand& src0, uint32_t src1Token, unsigned rowLength,
                                    unsigned registers) {
    std::string text = rowLength == registers ? Format("mat%u(\n    ", registers)
                                              : Format("mat%ux%u(\n    ", registers, rowLength);
    const std::string address = m_lastAddress;
    for (unsigned r = 0; r < registers; ++r) {
        Operand row;
        m_lastAddress = address;
        if (!SourceAt(src1Token, (int)r, &row)) return std::string();
        // The vec constructor drops surplus components, so a four-component register can serve as
        // a row of three.
        text += Format("vec%u(%s)%s", rowLength, row.Text().c_str(), r + 1 < registers ? ",\n    " : "\n)");
    }
    return Format("(%s) * %s", src0.Cut(rowLength).c_str(), text.c_str());
}

// Why: a stage in the flip mask holds a render target, whose rows GL keeps bottom up.
std::string CTranslator::Flipped(unsigned stage, const std::string& coords) const {
    // A stage of 32 or more has no bit in the mask, and shifting by that much would be undefined.
    // A flipped coordinate turns y = 0.25 into 0.75 and is always a vec2.
    if (stage >= 32 || !(m_flipMask & (1u << stage))) return coords;
    return Format("vec2((%s).x, 1.0 - (%s).y)", coords.c_str(), coords.c_str());
}

// Builds the texture call. The projective divide has to come before the flip: y = 1 with w = 4 is
// 0.25 and flips to 0.75, while flipping first would give 0.
std::string CTranslator::Sample(unsigned stage, const std::string& coords, const std::string& coordReg,
                                bool project, bool bias, const std::string& extra) {
    const std::string sampler = Format("s_tex%u", stage);
    std::string c = coords;
    // The divisor is w of the register without its swizzle, because the coordinates have already
    // been cut to the components that the sampler takes.
    if (project) c = Format("%s / %s.w", c.c_str(), coordReg.c_str());
    c = Flipped(stage, c);
    // Four stages share one vector of biases, so stage 6 reads samplerBiases[1].z. The block has
    // two such vectors, enough for stages 0 to 7.
    const std::string biasText =
        bias ? Format(", gr_fragmentRenderState.samplerBiases[%u].%c", stage / 4, "xyzw"[stage % 4]) : "";
    return Format("texture(%s, %s%s%s)", sampler.c_str(), c.c_str(), extra.c_str(), biasText.c_str());
}

// Maps a declared usage to an element of the vertex stream, and returns the attribute name
// together with its location. Usages without a matching element clear ok. The name may carry a
// swizzle, which the caller has to cut off before declaring it.
std::string CTranslator::InputName(uint32_t usage, uint32_t index, int* location, bool* ok) {
    *ok = true;
    const bool frame = (m_vertexFormat & GR_FVF_TANGENT_FRAME) != 0;
    uint32_t element = 0;
    unsigned part = 0;
    bool colourOrder = false;
    switch (usage) {
    case SHADER_USAGE_POSITION:
        element = GR_FVF_POSITION;
        break;
    case SHADER_USAGE_BLENDINDICES:
        element = GR_FVF_GROUP, colourOrder = true;
        break;
    case SHADER_USAGE_NORMAL:
        // With a tangent frame in the stream, normal, tangent and binormal are parts 0, 1 and 2 of
        // that one element; otherwise each is an element of its own.
        element = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_NORMAL, part = 0;
        break;
    case SHADER_USAGE_TANGENT:
        element = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_TANGENT, part = 1;
        break;
    case SHADER_USAGE_BINORMAL:
        element = frame ? GR_FVF_TANGENT_FRAME : GR_FVF_BITANGENT, part = 2;
        break;
    case SHADER_USAGE_COLOR:
        element = GR_FVF_DIFFUSE, colourOrder = true;
        break;
    case SHADER_USAGE_TEXCOORD:
        element = GR_FVF_TEXCOORD_MASK, part = index;
        break;
    default:
        *ok = false;
        return std::string();
    }
    if (element == GR_FVF_TANGENT_FRAME) colourOrder = true;
    *location = IGlFvfLocation(m_vertexFormat, element,
                               element == GR_FVF_TANGENT_FRAME || element == GR_FVF_TEXCOORD_MASK ? part : 0);
    // Why: an input the stream lacks still needs a location of its own, past every one the stream uses.
    if (*location < 0) *location = (int)(IGlFvfLocationCount(m_vertexFormat) + m_extraLocation++);
    std::string name = std::string("a") + s_usageSuffix[usage];
    if (usage == SHADER_USAGE_TEXCOORD) name += Format("%u", index);
    // The swizzle exchanges the first and third component on each read; an operand's own swizzle
    // follows it and so sees the exchanged order.
    return colourOrder ? name + ".zyxw" : name;
}

// Handles dcl, whose first token describes the usage and whose second names the register. Pixel
// inputs become varyings and vertex inputs become attributes with fixed locations, while vertex
// outputs are just named here and declared on first use.
bool CTranslator::Declaration() {
    uint32_t usage, token;
    if (!Next(&usage) || !Next(&token)) return false;
    if (Major() > 3) return Fail(Format("a declaration in shader model %u", Major()));
    const uint32_t type = ShaderRegType(token), n = ShaderRegNumber(token);
    // Usage is in the low 5 bits and the index in bits 16 to 19: 0x80030005 is usage 5, index 3.
    const uint32_t usageKind = usage & 0x1F, index = (usage >> 16) & 0xF;
    if (m_pixel) {
        // For samplers the same token carries the texture type, in bits 27 to 30.
        if (type == SHADER_REG_SAMPLER) return DeclareSampler(n, (usage >> 27) & 0xF);
        if (type == SHADER_REG_INPUT) {
            if (n >= NAME_SLOTS) return Fail(Format("input register %u", n));
            // Why: model 3.0 stages meet by usage and index, not by register, so an input takes the name its
            // vertex program gives the output of the same usage; older inputs are the colour registers.
            if (Major() >= 3) {
                if (usageKind > SHADER_USAGE_SAMPLE) return Fail(Format("declaration usage %u", usageKind));
                m_inputNames[n] = UsageVaryingName(usageKind, index);
            } else {
                m_inputNames[n] = Format("v_output%u", n);
            }
            DeclareVarying(m_inputNames[n], false);
            return true;
        }
        Operand operand;
        bool input;
        // What is left includes the texture registers of older models. RegisterName declares those
        // itself, and the call below then has no effect, as for names that start with gl_.
        if (!RegisterName(token, 0, false, &operand, &input)) return false;
        DeclareVarying(operand.core, false);
        return true;
    }
    if (usageKind > SHADER_USAGE_SAMPLE) return Fail(Format("declaration usage %u", usageKind));
    if (type == SHADER_REG_INPUT) {
        if (n >= NAME_SLOTS) return Fail(Format("input register %u", n));
        int location;
        bool ok;
        const std::string name = InputName(usageKind, index, &location, &ok);
        if (!ok) return Fail(Format("vertex input usage %u", usageKind));
        m_inputNames[n] = name;
        // "a_color.zyxw" is how the register is read; the declaration needs the plain a_color.
        const std::string bare = name.substr(0, name.find('.'));
        if (Lookup(m_inOutSet, bare)) return true;
        m_inOutSet.push_back({bare, 0});
        // Locations are written into the text so that they agree with IGlFvfLocation without a
        // query after linking. The position is a vec3, matching the widening in RegisterName.
        m_inOut += Format("layout(location = %d) ", location) +
                   Format(bare == "a_position" ? "%sin vec3 %s;\n" : "%sin vec4 %s;\n", "", bare.c_str());
        return true;
    }
    if (type == SHADER_REG_TEXCRDOUT) {
        if (n >= NAME_SLOTS) return Fail(Format("output register %u", n));
        // An output declared with the position usage must go to the built-in gl_Position, since
        // that is what GL rasterises.
        m_outputNames[n] = usageKind == SHADER_USAGE_POSITION ? std::string("gl_Position")
                                                              : UsageVaryingName(usageKind, index);
        return true;
    }
    if (type == SHADER_REG_SAMPLER) return DeclareSampler(n, (usage >> 27) & 0xF);
    return Fail(Format("declaration of register type %u", type));
}

// Turns def, defi and defb into local vectors at the top of main. All three become float vectors,
// so the rest of the translator can treat them like any other register.
bool CTranslator::Def(uint32_t opcode) {
    uint32_t token;
    if (!Next(&token)) return false;
    const uint32_t type = ShaderRegType(token), n = ShaderRegNumber(token);
    // defb carries a single value token and the other two carry four; a wrong count would leave
    // the cursor inside the values.
    const unsigned values = opcode == SHADER_OP_DEFB ? 1 : 4;
    uint32_t bits[4] = {};
    for (unsigned i = 0; i < values; ++i)
        if (!Next(&bits[i])) return false;
    std::string name;
    if (opcode == SHADER_OP_DEF) {
        if (type != SHADER_REG_CONST) return Fail(Format("def of register type %u", type));
        // The literal keeps its own name, so later reads of the register find it before any uniform.
        name = Format("c_%04u", n);
        m_defRegisters.push_back(n);
        float f[4];
        // The tokens are the bit patterns of floats; copying the bytes reinterprets them without
        // breaking aliasing rules.
        memcpy(f, bits, sizeof(f));
        m_constantText +=
            Format("    vec4 %s = vec4(%f, %f, %f, %f);\n", name.c_str(), f[0], f[1], f[2], f[3]);
    } else if (opcode == SHADER_OP_DEFI) {
        if (type != SHADER_REG_CONSTINT) return Fail(Format("defi of register type %u", type));
        // Integers get ".0" appended, so 3 becomes 3.0, which is the form that the float loop
        // counter of rep reads.
        m_constantText += Format("    vec4 i%u = vec4(%d.0, %d.0, %d.0, %d.0);\n", n, (int)bits[0],
                                 (int)bits[1], (int)bits[2], (int)bits[3]);
    } else {
        if (type != SHADER_REG_CONSTBOOL) return Fail(Format("defb of register type %u", type));
        // Any nonzero value becomes 1.0, which the if statement turns back into a bool.
        m_constantText += Format("    vec4 b%u = vec4(%d.0);\n", n, bits[0] ? 1 : 0);
    }
    return true;
}

// Carries a bytecode comment into the text and moves past it. The length, in tokens, is in bits 16
// to 30 of the instruction token.
bool CTranslator::Comment(uint32_t op) {
    const uint32_t length = (op >> 16) & 0x7FFF;
    // Comparing with the remaining count avoids the overflow that adding a length from the program
    // to the cursor could cause.
    if (length > m_count - m_at) return Fail("a comment past the end");
    std::string text;
    const uint8_t* bytes = (const uint8_t*)(m_tokens + m_at);
    for (uint32_t i = 0; i < 4 * length && bytes[i]; ++i) {
        // Why: the bytes come from content; a line break or a line continuation would put them into code.
        const uint8_t b = bytes[i];
        text += b >= 0x20 && b < 0x7F && b != '\\' ? (char)b : ' ';
    }
    // The cursor moves by the full length even when the text ended earlier at a zero byte.
    m_at += length;
    Statement(Format("\n// %s\n", text.c_str()));
    return true;
}

// Handles the texture instructions, whose meaning changes with the shader model. In models 1.0 to
// 1.3 the destination number is also the stage and coordinate set, and the result goes to s(n); in
// later models the result goes through Assign to an ordinary register.
bool CTranslator::Texture(uint32_t opcode, uint32_t control, const Operand& dst, Operand* src,
                          unsigned sources) {
    // Coordinate components by sampler type: one for 1D, two for 2D, three for cube and volume
    // textures. Type 0 counts as 2D.
    static const unsigned sizes[5] = {2, 1, 2, 3, 3};
    auto samplerType = [&](unsigned stage) -> uint32_t {
        const Entry* e = Lookup(m_samplerSet, Format("s_tex%u", stage));
        // A stage without a declaration is taken as 2D, since model 1 programs may sample without
        // declaring a sampler.
        return e ? e->value : 2;
    };
    const unsigned stage = ShaderRegNumber(dst.token);
    switch (opcode) {
    case SHADER_OP_TEX:
        if (m_pixel && Major() < 2 && Minor() < 4) { // tex t(n)
            if (stage >= 32) return Fail("texture stage");
            if (!DeclareSampler(stage, samplerType(stage))) return false;
            const std::string coords = Format("v_texcoord%u", stage);
            DeclareVarying(coords, false);
            const std::string name = Format("s%u", stage);
            DeclareTemp(name);
            // Must be set once the sample is taken, so that later reads of t(n) find s(n).
            m_sampledStages |= 1u << stage;
            const bool project = (m_projectionMask & (1u << stage)) != 0;
            Statement(Format("%s = (%s);", name.c_str(),
                             Sample(stage, coords + ".xy", coords, project, false, "").c_str()));
            return true;
        }
        if (Major() < 2) { // texld r(n), t(m): the sampler of the destination's number
            if (!DeclareSampler(stage, samplerType(stage))) return false;
            const bool project = (m_projectionMask & (1u << (stage & 31))) != 0 && Minor() < 4;
            return Assign(dst, Sample(stage, src[0].Cut(2), src[0].Text(), project, false, ""), {&src[0]});
        } else { // texld dst, coords, sampler
            const unsigned s = ShaderRegNumber(src[1].token);
            if (!DeclareSampler(s, samplerType(s))) return false;
            const uint32_t type = samplerType(s);
            const unsigned size = type <= 4 ? sizes[type] : 2;
            // The control bits select the variant: 1 divides by w and 2 adds the stage's bias. The
            // unswizzled register is passed along because the divide needs its w.
            return Assign(dst,
                          Sample(s, src[0].Cut(size), src[0].prefix + src[0].core + src[0].suffix,
                                 control == 1, control == 2, ""),
                          {&src[0]});
        }
    case SHADER_OP_TEXBEM: {
        if (stage >= 32) return Fail("texture stage");
        if (!DeclareSampler(stage, samplerType(stage))) return false;
        const std::string coords = Format("v_texcoord%u", stage);
        DeclareVarying(coords, false);
        const std::string other = src[0].Cut(2);
        // Shifts the coordinates by the first two components of the source times the stage's 2x2
        // matrix: x moves by a * m.x + b * m.z and y by a * m.y + b * m.w.
        const std::string extra = Format(" + vec2(dot(%s, gr_fragmentRenderState.bumpEnvMat[%u].xz), dot(%s, "
                                         "gr_fragmentRenderState.bumpEnvMat[%u].yw))",
                                         other.c_str(), stage, other.c_str(), stage);
        const std::string name = Format("s%u", stage);
        DeclareTemp(name);
        m_sampledStages |= 1u << stage;
        Statement(Format("%s = (%s);", name.c_str(),
                         Sample(stage, coords + ".xy", coords, false, false, extra).c_str()));
        return true;
    }
    case SHADER_OP_TEXKILL: {
        Operand operand = dst;
        // The operand was read as a destination, so its swizzle is a write mask. Resetting it
        // ensures three components for the comparison with a vec3.
        operand.swizzle = "xyzw";
        Statement(Format("\nif (any(lessThan(%s, vec3(0.0)))) {\n    discard;\n}\n", operand.Cut(3).c_str()));
        return true;
    }
    case SHADER_OP_TEXCOORD:
        // With a source operand the instruction copies that register's coordinates; the operand
        // count tells the two forms apart.
        if (sources == 1) return Assign(dst, src[0].Text(), {&src[0]}); // texcrd
        {
            // Why: texcoord of model 1.0-1.3 has no source; it reads its own stage's coordinates.
            if (stage >= 32) return Fail("texture stage");
            const std::string coords = Format("v_texcoord%u", stage);
            DeclareVarying(coords, false);
            const std::string name = Format("s%u", stage);
            DeclareTemp(name);
            m_sampledStages |= 1u << stage;
            Statement(Format("%s = (%s);", name.c_str(), coords.c_str()));
            return true;
        }
    case SHADER_OP_TEXLDL: {
        const unsigned s = ShaderRegNumber(src[1].token);
        const uint32_t type = samplerType(s);
        if (type < 1 || type > 4) {
            Statement(Format("// EmitTexldl %u", type));
            return true;
        }
        if (!DeclareSampler(s, type)) return false;
        // The level of detail is w of the coordinate register, taken without swizzle; the other
        // components are cut to what the sampler type needs.
        return Assign(dst,
                      Format("textureLod(s_tex%u, %s, %s.w)", s, Flipped(s, src[0].Cut(sizes[type])).c_str(),
                             (src[0].prefix + src[0].core + src[0].suffix).c_str()),
                      {&src[0]});
    }
    }
    return Fail("texture instruction");
}

// Writes loops and conditions as GLSL blocks. Opening a block raises m_nesting after its header
// line and closing one lowers it before the brace, so that both align.
bool CTranslator::Flow(uint32_t opcode, uint32_t control, Operand* src, unsigned sources) {
    switch (opcode) {
    case SHADER_OP_REP: {
        // Each open loop needs a variable of its own, named by a letter from i on; 16 levels reach
        // x.
        if (m_loopDepth >= 16) return Fail("loops nested too deep");
        const char letter = (char)('i' + m_loopDepth);
        // Counts down in floats from the x of the source: 3.0 runs the body with 3, 2 and 1, and a
        // count of 0 skips it.
        Statement(Format("\nfor (float %c = %s.x; %c > 0.0; %c -= 1.0) {", letter,
                         (src[0].prefix + src[0].core + src[0].suffix).c_str(), letter, letter));
        ++m_loopDepth;
        // Fail returns false, so the whole expression is false exactly when the limit is passed.
        return ++m_nesting <= MAX_NESTING || Fail("blocks nested too deep");
    }
    case SHADER_OP_ENDREP:
        // An unmatched endrep would take the counters below their start values and make the indent
        // negative.
        if (!m_loopDepth || m_nesting <= 1) return Fail("endrep without rep");
        --m_loopDepth;
        --m_nesting;
        Statement("}\n\n");
        return true;
    case SHADER_OP_IF:
        Statement(Format("\nif (bool(%s.x)) {", (src[0].prefix + src[0].core + src[0].suffix).c_str()));
        return ++m_nesting <= MAX_NESTING || Fail("blocks nested too deep");
    case SHADER_OP_IFC:
        if (control > 6 || !s_compares[control]) return Fail(Format("comparison %u", control));
        // The branch is taken when the comparison holds for all of the first three components.
        Statement(Format("\nif (all(%s(%s, %s))) {", s_compares[control], src[0].Cut(3).c_str(),
                         src[1].Cut(3).c_str()));
        return ++m_nesting <= MAX_NESTING || Fail("blocks nested too deep");
    case SHADER_OP_ELSE:
        if (m_nesting <= 1) return Fail("else without if");
        // The else line belongs to the level of its if, so the level drops for this one line and
        // rises again.
        --m_nesting;
        Statement("}\nelse {");
        ++m_nesting;
        return true;
    case SHADER_OP_ENDIF:
        if (m_nesting <= 1) return Fail("endif without if");
        --m_nesting;
        Statement("}");
        return true;
    }
    (void)sources;
    return Fail("flow instruction");
}

// Translates one instruction: reads the opcode, then the operands by the counts in the opcode
// table, and finally builds an expression for Assign. Texture and flow instructions write their
// own statements instead.
bool CTranslator::Instruction(bool* done) {
    uint32_t op;
    if (!Next(&op)) return false;
    // The opcode is in the low 16 bits; bits 16 to 23 hold a comparison or a texture variant,
    // depending on the opcode.
    const uint32_t opcode = op & 0xFFFF, control = (op >> 16) & 0xFF;
    // The end token sets done and counts as success, which is what stops the loop in Translate.
    if (opcode == 0xFFFF) return *done = true, true;
    m_lastAddress.clear();
    const ShaderOpInfo* row = ShaderOpFind(opcode, m_version);
    if (!row) {
        Statement(Format("#error unknown opcode 0x%08x", op));
        return Fail(Format("unknown opcode 0x%08x", op));
    }
    // These instructions do not follow the common layout of a destination and sources, so they are
    // handled before operands are read.
    switch (opcode) {
    case SHADER_OP_DCL:
        return Declaration();
    case SHADER_OP_DEF:
    case SHADER_OP_DEFI:
    case SHADER_OP_DEFB:
        return Def(opcode);
    case SHADER_OP_COMMENT:
        return Comment(op);
    case SHADER_OP_PHASE:
        Statement("\n// phase\n");
        return true;
    case SHADER_OP_NOP:
        return true;
    }
    // The count depends on the model as well, since the same opcode can take different operands in
    // different versions.
    const int operands = ShaderOpOperands(*row, m_version);
    Operand dst, src[4];
    unsigned sources = 0;
    for (int i = 0; i < operands; ++i) {
        uint32_t token;
        if (!Next(&token)) return false;
        if (i == 0 && row->hasDst) {
            if (!Dest(token, &dst)) return false;
            continue;
        }
        // The count comes from the table, and this keeps the write inside src.
        if (sources >= 4) return Fail("too many sources");
        if (!Source(token, &src[sources])) return false;
        if (opcode >= SHADER_OP_M4X4 && opcode <= SHADER_OP_M3X2 && sources == 1) {
            // The matrix operand is expanded register by register below; keep its address.
        }
        ++sources;
    }
    const std::string s0 = src[0].Text(), s1 = src[1].Text(), s2 = src[2].Text();
    // Assign uses the sources to find out whether the components of the result are all equal.
    std::vector<const Operand*> all;
    for (unsigned i = 0; i < sources; ++i) all.push_back(&src[i]);
    std::string e;
    switch (opcode) {
    case SHADER_OP_MOV:
    case SHADER_OP_MOVA:
        e = s0;
        break;
    case SHADER_OP_ADD:
        e = Format("(%s) + (%s)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_SUB:
        e = Format("(%s) - (%s)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_MUL: {
        const std::string bare = src[1].prefix + src[1].core + src[1].suffix;
        const Entry* uniform = Lookup(m_uniformSet, src[1].core);
        e = uniform && uniform->value > 1 ? Format("(%s) * (%s[0])", s0.c_str(), bare.c_str())
                                          : Format("(%s) * (%s)", s0.c_str(), s1.c_str());
        break;
    }
    case SHADER_OP_MAD:
        e = Format("(%s) * (%s) + (%s)", s0.c_str(), s1.c_str(), s2.c_str());
        break;
    case SHADER_OP_RCP:
        e = Format("1.0/(%s)", s0.c_str());
        break;
    case SHADER_OP_RSQ:
        e = Format("inversesqrt(%s)", s0.c_str());
        break;
    case SHADER_OP_DP3:
        // The scalar is spread to four components so that any write mask can be applied to it.
        e = Format("vec4(dot(%s, %s))", src[0].Cut(3).c_str(), src[1].Cut(3).c_str());
        break;
    case SHADER_OP_DP4:
        e = Format("vec4(dot(%s, %s))", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_DP2ADD:
        e = Format("vec4(dot(%s, %s)) + %s", src[0].Cut(2).c_str(), src[1].Cut(2).c_str(), s2.c_str());
        break;
    case SHADER_OP_MIN:
        e = Format("min(%s, %s)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_MAX:
        e = Format("max(%s, %s)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_SLT:
        // The comparison gives a bvec4, which the constructor turns into 1.0 or 0.0 per component.
        e = Format("vec4(lessThan(%s, %s))", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_SGE:
        e = Format("vec4(greaterThanEqual(%s, %s))", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_EXP:
    case SHADER_OP_EXPP:
        e = Format("exp2(%s)", s0.c_str());
        break;
    case SHADER_OP_LOG:
    case SHADER_OP_LOGP:
        e = Format("log2(abs(%s))", s0.c_str());
        break;
    case SHADER_OP_LRP:
        // The bytecode puts the weight first and mix puts it last: weight 0.25 between s1 = 8 and
        // s2 = 4 gives 5.
        e = Format("mix(%s, %s, %s)", s2.c_str(), s1.c_str(), s0.c_str());
        break;
    case SHADER_OP_FRC:
        e = Format("fract(%s)", s0.c_str());
        break;
    case SHADER_OP_POW:
        e = Format("pow(abs(%s), %s)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_CRS:
        e = Format("vec4(cross(%s.xyz, %s.xyz), 0.0)", s0.c_str(), s1.c_str());
        break;
    case SHADER_OP_SGN:
        e = Format("sign(%s /*??? %s, %s*/ )", s0.c_str(), s1.c_str(), s2.c_str());
        break;
    case SHADER_OP_ABS:
        e = Format("abs(%s)", s0.c_str());
        break;
    case SHADER_OP_NRM:
        e = Format("normalize(%s)", src[0].Cut(3).c_str());
        break;
    case SHADER_OP_SINCOS:
        e = Format("vec4(cos((%s).x), sin((%s).x), 0.0, 0.0)", s0.c_str(), s0.c_str());
        break;
    case SHADER_OP_CMP:
        // Picks s1 where s0 is zero or more and s2 where it is negative, separately for each
        // component.
        e = Format("mix(%s, %s, vec4(lessThan(%s, vec4(0.0))))", s1.c_str(), s2.c_str(), s0.c_str());
        break;
    case SHADER_OP_CND:
        // Up to model 1.3 one test of the w component decides for the whole vector; from 1.4 on
        // each component is tested by itself.
        e = m_pixel && Major() == 1 && Minor() < 4
                ? Format("mix((%s), (%s), bvec4((%s).w > 0.5))", s2.c_str(), s1.c_str(), s0.c_str())
                : Format("mix((%s), (%s), greaterThan((%s), vec4(0.5)))", s2.c_str(), s1.c_str(), s0.c_str());
        break;
    case SHADER_OP_DSX:
        e = Format("dFdx(%s)", s0.c_str());
        break;
    case SHADER_OP_DSY:
        // Direct3D counts screen rows downwards and GL upwards, so the derivative in y changes
        // sign.
        e = Format("dFdy(-(%s))", s0.c_str());
        break;
    case SHADER_OP_M4X4:
    case SHADER_OP_M4X3:
    case SHADER_OP_M3X4:
    case SHADER_OP_M3X3:
    case SHADER_OP_M3X2: {
        // Vector length and register count for each matrix opcode, indexed by distance from
        // SHADER_OP_M4X4, so the five opcodes must stay consecutive and in this order.
        static const unsigned shape[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
        const unsigned k = opcode - SHADER_OP_M4X4;
        // Re-read the matrix operand's relative address for each of its registers.
        m_lastAddress.clear();
        if (src[1].core.find("[int(") != std::string::npos) {
            // Its address token is already consumed, so the address is recovered from the
            // operand's text: m[int(a0.x) + 3] gives a0.x. The 5 is the length of "[int(".
            const size_t open = src[1].core.find("[int(") + 5, close = src[1].core.find(')', open);
            m_lastAddress = src[1].core.substr(open, close - open);
        }
        e = MatrixText(src[0], src[1].token, shape[k][0], shape[k][1]);
        if (e.empty()) return false;
        break;
    }
    case SHADER_OP_TEX:
    case SHADER_OP_TEXBEM:
    case SHADER_OP_TEXKILL:
    case SHADER_OP_TEXCOORD:
    case SHADER_OP_TEXLDL:
        return Texture(opcode, control, dst, src, sources);
    case SHADER_OP_REP:
    case SHADER_OP_ENDREP:
    case SHADER_OP_IF:
    case SHADER_OP_IFC:
    case SHADER_OP_ELSE:
    case SHADER_OP_ENDIF:
        return Flow(opcode, control, src, sources);
    default:
        // Translation goes on, but the #error line makes the GLSL compiler reject the text, so the
        // program fails at compile time with the opcode's name in it.
        Statement(Format("#error Not implemented GLSL function %s.", row->name));
        return true;
    }
    return Assign(dst, e, all);
}

// Reads the whole program, then assembles the text. The output string is written only after every
// check has passed, so a failed translation leaves it unchanged.
bool CTranslator::Translate(std::string* text) {
    for (uint32_t i = 0; i < m_constants.count; ++i) {
        // Why: names come from content and are written into the program's text.
        const char* name = m_constants.names[i];
        // A null or empty name fails here too, because its first character is neither a letter nor
        // an underscore.
        bool identifier = name && (isalpha((unsigned char)name[0]) || name[0] == '_');
        for (const char* c = name; identifier && *c; ++c)
            identifier = isalnum((unsigned char)*c) || *c == '_';
        if (!identifier) return Fail(Format("constant %u is not named by an identifier", i));
    }
    if (!Next(&m_version)) return false;
    const uint32_t kind = m_version >> 16;
    // The upper half of the first token gives the stage: 0xFFFE for vertex and 0xFFFF for pixel
    // programs.
    if (kind != 0xFFFE && kind != 0xFFFF) return Fail(Format("version token 0x%08x", m_version));
    m_pixel = kind == 0xFFFF;
    bool done = false;
    // Ends at the end token or on failure. A program without an end token fails in Next when the
    // tokens run out.
    while (!done)
        if (!Instruction(&done)) return false;
    if (m_nesting != 1) return Fail("a block left open");
    // The fragment epilogue reads v_fog even when the program does not mention it, so both stages
    // must have the varying for the link to succeed.
    if (!Lookup(m_inOutSet, "v_fog")) {
        DeclareVarying("v_fog", !m_pixel);
        // Why: a program that writes no fog factor is not hazed by the device. The programs that want haze
        // make it themselves (the sky and the sea mix towards grFogColor); a factor of 0 here would cover
        // everything they draw in the haze colour whenever haze is on.
        if (!m_pixel) Statement("v_fog = vec4(1.0);");
    }
    std::string& t = *text;
    // GLSL requires the version directive on the first line, so nothing may be put ahead of it.
    t = Format("#version 300 es // %s shader\nprecision highp float;\n", m_pixel ? "fragment" : "vertex");
    t += m_pixel ? s_renderStateBlock : s_vertexUniforms;
    for (const std::string* section : {&m_samplers, &m_uniforms, &m_inOut})
        if (!section->empty()) t += *section + "\n";
    if (m_pixel) t += "out vec4 fragColor;\n";
    t += "void main () {\n\n";
    // Literals and temporaries go inside main, ahead of the body that uses them.
    for (const std::string* section : {&m_constantText, &m_temps})
        if (!section->empty()) t += *section + "\n";
    t += m_body;
    // Comes last because it works on the final fragColor or gl_Position.
    t += m_pixel ? s_epilogue : s_vertexEpilogue;
    t += "}\n";
    return true;
}

} // namespace

// Returns false after logging the reason; the caller's text is then unchanged.
bool IGles3::IGlShaderGlslTranslate(const uint32_t* tokens, uint32_t count, const GlslConstants& constants,
                                    uint32_t vertexFormat, uint32_t flipMask, uint32_t projectionMask,
                                    std::string* text) {
    CTranslator translator(tokens, count, constants, vertexFormat, flipMask, projectionMask);
    if (translator.Translate(text)) return true;
    LogMsg(LOG_ERROR, "IGlShaderGlslTranslate: %s; the program is not translated",
           translator.Failure().c_str());
    return false;
}

// Returns 0 if the shader cannot be created or does not compile, after deleting the failed object.
// Otherwise the caller owns the shader.
GLuint IGles3::GlShaderCompile(GLenum type, GLint length, const char* text) {
    const GLuint shader = g_glApi.glCreateShader(type);
    if (!shader) return 0;
    g_glApi.glShaderSource(shader, 1, &text, &length);
    g_glApi.glCompileShader(shader);
    GLint status = GL_FALSE;
    g_glApi.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) return shader;
    g_glApi.glDeleteShader(shader);
    return 0;
}

// Attaches and links two compiled shaders. It does not delete or detach them, so they remain the
// caller's on success and on failure; only a program that fails to link is deleted here.
GLuint IGles3::GlProgramLink(GLuint vertexShader, GLuint fragmentShader) {
    const GLuint program = g_glApi.glCreateProgram();
    if (!program) return 0;
    g_glApi.glAttachShader(program, vertexShader);
    g_glApi.glAttachShader(program, fragmentShader);
    g_glApi.glLinkProgram(program);
    GLint status = GL_FALSE;
    g_glApi.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status) return program;
    g_glApi.glDeleteProgram(program);
    return 0;
}

// The flip and projection masks are passed as 0, so vertex programs sample without flipping. Gives
// 0 when either translation or compilation fails.
GLuint IGles3::GlShaderGlslTranslateVertex(CContext*, const uint32_t* tokens, uint32_t tokenCount,
                                           uint32_t constantCount, const char* const* names,
                                           const uint32_t* registerWords, uint32_t vertexFormat) {
    std::string text;
    if (!IGlShaderGlslTranslate(tokens, tokenCount, {constantCount, names, registerWords}, vertexFormat, 0, 0,
                                &text))
        return 0;
    return GlShaderCompile(GL_VERTEX_SHADER, (GLint)text.size(), text.c_str());
}

// The vertex format is passed as 0, because it matters only for vertex inputs. Gives 0 on either
// kind of failure.
GLuint IGles3::GlShaderGlslTranslatePixel(CContext*, const uint32_t* tokens, uint32_t tokenCount,
                                          uint32_t constantCount, const char* const* names,
                                          const uint32_t* registerWords, uint32_t flipMask,
                                          uint32_t projectionMask) {
    std::string text;
    if (!IGlShaderGlslTranslate(tokens, tokenCount, {constantCount, names, registerWords}, 0, flipMask,
                                projectionMask, &text))
        return 0;
    return GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)text.size(), text.c_str());
}

// Gives other code the same block that translated programs declare. Its std140 layout follows from
// the order and types of the members, so changing them also moves the offsets that the buffer has
// to be filled by. The text is static and must not be freed.
const char* IGles3::GlShaderGetFragmentRenderStateBlock() {
    return s_renderStateBlock;
}

// To be placed at the end of main in a program that has the render state block, an output called
// fragColor and the varying v_fog, since the epilogue uses all three.
const char* IGles3::GlShaderGetFragmentEpilogue() {
    return s_epilogue;
}
