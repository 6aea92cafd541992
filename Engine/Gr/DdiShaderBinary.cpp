// DdiShaderBinary.cpp: the "DX9S" block of a binary material shader: its check, the choice of a technique
// and the passes built from it.
#include "Engine/Gr/DdiShaderBinary.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiShaderState.h"

#include <bit>
#include <cstring>

namespace {

// Turns a binary shader block into passes that are ready to apply. ShaderBinaryCheck walks the
// offsets, counts and records first; the building code follows the same offsets again without
// testing the results, so it may run only on a block that passed. ShaderBinaryCreate then picks
// one technique and, for each of its passes, copies the render and sampler states into the shared
// array m_words and acquires the programs from the cache. ShaderBinaryDestroy gives those
// references back. The query functions at the end work from the built passes and m_words, not from
// the block.
constexpr uint32_t NONE = 0xFFFFFFFF;
// These are the fixed parts of the records, the least that must lie in the block before any field
// is read. The header's 32 bytes are the tag, the size, and six words of counts and table offsets
// at 8 to 28.
constexpr unsigned HEADER_BYTES = 32, SAMPLER_BYTES = 12, PROGRAM_BYTES = 28, TECHNIQUE_BYTES = 28;
constexpr unsigned PASS_BYTES = 52;

// Rel tests bounds but not alignment, so a word may start at any byte address; memcpy reads it
// there without an aligned load.
uint32_t Word(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return value;
}
uint16_t Half(const uint8_t* p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// The bytes a record or table may use.
struct Span {
    // lo is the first byte and hi is one past the last, so hi - lo is the length.
    const uint8_t* lo;
    const uint8_t* hi;
};

// The target of the self-relative word at field, when bytes from it lie inside span; else null.
// Why: offsets come from content; a target before the span or an extent past it is refused, never read.
const uint8_t* Rel(const uint8_t* field, Span span, uint64_t bytes) {
    // The offset is signed and counts from the field itself: a field at 12 holding 20 leads to 32,
    // and one holding -16 leads to -4, which is refused. The 64-bit sum cannot wrap.
    const int64_t pos = (int64_t)(field - span.lo) + (int32_t)Word(field);
    // With bytes 0 only the target is tested, and it may equal the span's end. The building code
    // uses that form to turn an offset that was already checked into an address.
    if (pos < 0 || (uint64_t)pos + bytes > (uint64_t)(span.hi - span.lo)) return nullptr;
    return span.lo + pos;
}
// The entry i of a table of self-relative offsets to records of at least bytes.
const uint8_t* Entry(const uint8_t* table, uint32_t i, Span span, uint64_t bytes) {
    // Each offset counts from its own entry, not from the table's start: entry 2 sits at table +
    // 8, so a value of 24 there leads to table + 32. The caller must already know that the table
    // holds entry i.
    return Rel(table + 4 * i, span, bytes);
}

bool Terminated(const uint8_t* text, Span span) {
    return memchr(text, 0, (size_t)(span.hi - text)) != nullptr;
}

// A state block of maskWords masks read from the block: its length matches the masks and every state it sets
// has a default, so that a later block that leaves it out can return it.
bool StateBlockSound(const uint8_t* words, uint32_t count, uint32_t maskWords, bool render) {
    // The caller has tested only count words, so a block too short for its masks must be refused
    // before they are read.
    if (count < maskWords) return false;
    uint32_t bits = 0;
    for (uint32_t m = 0; m < maskWords; ++m) {
        const uint32_t mask = Word(words + 4 * m);
        bits += (uint32_t)std::popcount(mask);
        for (uint32_t s = 0; s < 32; ++s) {
            if (!(mask >> s & 1)) continue;
            // States are numbered across the masks: bit 3 of the second mask is state 35.
            const uint32_t state = 32 * m + s;
            if ((render ? ShaderRenderStateDefault(state) : ShaderSamplerStateDefault(state)) == SHADER_NODEF)
                return false;
        }
    }
    // The length must match exactly: a sampler mask of 0x60 sets states 5 and 6, so count has to
    // be 3. AppendSamplerBlock and ShaderBinaryRenderBlock rely on this, since they find values by
    // counting mask bits and test no length.
    return count == maskWords + bits;
}

bool IsPixelProgram(const uint8_t* record, Span block) {
    // Accepting null lets a caller pass the result of Entry straight in.
    if (!record) return false;
    const uint8_t* tokens = Rel(record + 12, block, 4);
    // The first token is the Direct3D version token, whose high half is 0xFFFF for a pixel shader.
    return tokens && (Word(tokens) >> 16) == 0xFFFF;
}

bool ProgramSound(const uint8_t* record, Span block) {
    const uint32_t size = Word(record + 4);
    // The extent is compared in 64 bits, so a size of 0xFFFFFFFF counts as 0x100000007 and not as
    // 7. The second test asks for a size of at least 20, because the fixed fields take 28 bytes
    // including the first two words.
    if ((uint64_t)size + 8 > (uint64_t)(block.hi - record) || size + 8 < PROGRAM_BYTES) return false;
    // Why: the cache copies the record alone and follows its offsets in the copy, so they must stay inside
    // it.
    const Span own = {record, record + 8 + size};
    const uint32_t tokenCount = Word(record + 8);
    // A program without tokens is refused, which guarantees a first token for telling pixel from
    // vertex programs.
    if (!tokenCount || !Rel(record + 12, own, 4ull * tokenCount)) return false;
    const uint32_t constants = Word(record + 16);
    if (!constants) return true;
    const uint8_t* registers = Rel(record + 20, own, 4ull * constants);
    const uint8_t* names = Rel(record + 24, own, 4ull * constants);
    if (!registers || !names) return false;
    for (uint32_t i = 0; i < constants; ++i) {
        if (Word(registers + 4 * i) < 0x10000) return false; // a constant of no registers
        const uint8_t* name = Entry(names, i, own, 1);
        if (!name || !Terminated(name, own)) return false;
    }
    return true;
}

bool PassSound(const uint8_t* pass, Span block, uint32_t samplerCount, const uint8_t* programTable,
               uint32_t shaderCount) {
    if (Word(pass) != AMAT_DATA_CHUNK_PASS) return false;
    const uint32_t renderCount = Word(pass + 8);
    if (renderCount) {
        const uint8_t* render = Rel(pass + 12, block, 4ull * renderCount);
        if (!render || !StateBlockSound(render, renderCount, 2, true)) return false;
    }
    const uint32_t stages = Word(pass + 16);
    // The limit also keeps BuildPass inside the fixed textureSlots array of ShaderBinaryPass.
    if (stages > SHADER_BINARY_MAX_STAGES) return false;
    if (stages) {
        const uint8_t* indices = Rel(pass + 20, block, 4ull * stages);
        if (!indices) return false;
        for (uint32_t i = 0; i < stages; ++i)
            if (Word(indices + 4 * i) >= samplerCount) return false;
    }
    const uint32_t pixel = Word(pass + 24), vertex = Word(pass + 28);
    // The index is compared first because Entry reads the table without testing i, and
    // programTable is null when there are no programs. A pass therefore always needs a real pixel
    // program.
    if (pixel >= shaderCount || !IsPixelProgram(Entry(programTable, pixel, block, PROGRAM_BYTES), block))
        return false;
    // An index at or past shaderCount is no error here: BuildPass stores NONE for it, which stands
    // for a generated vertex program.
    if (vertex < shaderCount && IsPixelProgram(Entry(programTable, vertex, block, PROGRAM_BYTES), block))
        return false;
    const uint32_t texCoords = Word(pass + 32);
    if (texCoords > SHADER_BINARY_MAX_TEXCOORDS) return false;
    // Only the extents of the two arrays are tested. BuildPass compares the slot in each transform
    // word with slotCount when it maps it.
    return !texCoords || (Rel(pass + 36, block, 4ull * texCoords) && Rel(pass + 40, block, 4ull * texCoords));
}

bool TechniqueSound(const uint8_t* technique, Span block, uint32_t samplerCount, const uint8_t* programTable,
                    uint32_t shaderCount) {
    if (Word(technique) != AMAT_DATA_CHUNK_TECHNIQUE) return false;
    const uint8_t* name = Rel(technique + 8, block, 1);
    // The name is known to have a readable first byte after this, which ChooseTechnique takes as
    // the quality letter.
    if (!name || !Terminated(name, block)) return false;
    const uint32_t passCount = Word(technique + 16);
    // passCount has no limit of its own; the table of 4 bytes per pass must fit in the block, and
    // that bounds the loop. Zero passes are accepted.
    const uint8_t* passes = Rel(technique + 20, block, 4ull * passCount);
    if (!passes) return false;
    for (uint32_t i = 0; i < passCount; ++i) {
        const uint8_t* pass = Entry(passes, i, block, PASS_BYTES);
        if (!pass || !PassSound(pass, block, samplerCount, programTable, shaderCount)) return false;
    }
    return true;
}

// ---- Building the passes ----------------------------------------------------------------------------------

uint32_t CullMode(uint32_t shaderFlags, uint32_t passFlags) {
    // The first match wins and the shader's flags come before the pass's. Shader flags 0x10 with
    // pass flags 0x1 give SHADER_CULL_NONE, while shader flags 0 with the same pass flags give
    // SHADER_CULL_CCW.
    if (shaderFlags & SHADER_BINARY_CULL_CCW) return SHADER_CULL_CCW;
    if (shaderFlags & SHADER_BINARY_CULL_CW) return SHADER_CULL_CW;
    if (shaderFlags & SHADER_BINARY_CULL_NONE) return SHADER_CULL_NONE;
    if (passFlags & SHADER_BINARY_PASS_CULL_CCW) return SHADER_CULL_CCW;
    if (passFlags & SHADER_BINARY_PASS_CULL_CW) return SHADER_CULL_CW;
    return SHADER_CULL_NONE;
}

// Appends one stage's sampler block; with anisotropy > 0 a stage that does not keep its own filtering gains
// anisotropic minification, linear mips and the level. False when it kept its own filtering.
bool AppendSamplerBlock(const uint8_t* record, Span block, uint32_t anisotropy, TArray<uint32_t>* words) {
    // values is indexed by state number, and an entry means something only where its mask bit is
    // set.
    uint32_t mask = 0, values[32] = {};
    const uint32_t count = Word(record + 4);
    if (count) {
        const uint8_t* stored = Rel(record + 8, block, 4ull * count);
        mask = Word(stored);
        // Word 0 is the mask, and the values follow packed in ascending state order: with mask
        // 0x60, word 1 belongs to state 5 and word 2 to state 6.
        unsigned next = 1;
        for (uint32_t s = 0; s < 32; ++s)
            if (mask >> s & 1) values[s] = Word(stored + 4 * next++);
    }
    auto sets = [&](uint32_t state) { return (mask >> state & 1) != 0; };
    bool gained = false;
    if (anisotropy) {
        // A stage keeps its filtering when it sets point minification (1), no or point mips (0 or
        // 1), or a higher anisotropy than the device level. At level 8 a stored 16 is kept, while
        // a stored 4 is raised to 8. A state the block leaves out does not count.
        const bool keeps = (sets(D3DSAMP_MINFILTER) && values[D3DSAMP_MINFILTER] == 1) ||
                           (sets(D3DSAMP_MIPFILTER) && values[D3DSAMP_MIPFILTER] <= 1) ||
                           (sets(D3DSAMP_MAXANISOTROPY) && values[D3DSAMP_MAXANISOTROPY] > anisotropy);
        if (!keeps) {
            mask |= 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
            values[D3DSAMP_MINFILTER] = 3;
            values[D3DSAMP_MIPFILTER] = 2;
            values[D3DSAMP_MAXANISOTROPY] = anisotropy;
            gained = true;
        }
    }
    // The output has the form of the input, mask first and then values in ascending state order,
    // with any gained states sorted in. ShaderBinarySamplerBlock works out the length from this
    // mask.
    words->Add(mask);
    for (uint32_t s = 0; s < 32; ++s)
        if (mask >> s & 1) words->Add(values[s]);
    // False also comes back when anisotropy is 0; the caller then only clears a level that is
    // already 0.
    return gained;
}

void AppendSamplerProgram(const uint8_t* pass, Span block, const uint8_t* samplerTable, uint32_t anisotropy,
                          TArray<uint32_t>* words) {
    const uint32_t stages = Word(pass + 16);
    const unsigned start = words->Count();
    words->Add(stages);
    // The offset words are reserved first because each block's length is known only once it is
    // appended. Offsets count from start: with two stages and a first block of three words they
    // are 3 and 6.
    for (uint32_t i = 0; i < stages; ++i) words->Add(0);
    const uint8_t* indices = stages ? Rel(pass + 20, block, 4ull * stages) : nullptr;
    // The level can drop in the middle of a pass: if the second of three stages keeps its
    // filtering, the first has already gained anisotropy and the third stays as stored.
    uint32_t level = anisotropy;
    for (uint32_t i = 0; i < stages; ++i) {
        (*words)[start + 1 + i] = words->Count() - start;
        const uint8_t* record = Entry(samplerTable, Word(indices + 4 * i), block, SAMPLER_BYTES);
        // Why: once one stage keeps its own filtering, the rest of the pass is left as the content wrote it.
        if (!AppendSamplerBlock(record, block, level, words)) level = 0;
    }
}

void BuildPass(ShaderBinary* shader, const uint8_t* pass, Span block, uint32_t slotCount,
               const uint32_t* slots, const ShaderBinaryDevice& device,
               const ShaderBinaryPrograms& programs) {
    // The tables' extents were tested by the check, so 0 bytes are asked for here. programTable
    // could be null only with no programs, and then no pass gets through PassSound.
    const uint8_t* samplerTable = Rel(block.lo + 12, block, 0);
    const uint8_t* programTable = Rel(block.lo + 20, block, 0);
    const uint32_t shaderCount = Word(block.lo + 16);
    ShaderBinaryPass entry = {};
    entry.passFlags = Word(pass + 48);
    entry.cullMode = CullMode(shader->m_shaderFlags, entry.passFlags);
    entry.stageCount = Word(pass + 16);
    const uint8_t* indices = entry.stageCount ? Rel(pass + 20, block, 4ull * entry.stageCount) : nullptr;
    // A stage reaches its texture slot through two tables: the pass lists sampler indices, and the
    // sampler record's first word is the slot. That slot is not compared with slotCount here.
    for (uint32_t i = 0; i < entry.stageCount; ++i)
        entry.textureSlots[i] = Word(Entry(samplerTable, Word(indices + 4 * i), block, SAMPLER_BYTES));
    entry.texCoordCount = Word(pass + 32);
    if (entry.texCoordCount) {
        const uint8_t* coords = Rel(pass + 36, block, 4ull * entry.texCoordCount);
        const uint8_t* transforms = Rel(pass + 40, block, 4ull * entry.texCoordCount);
        for (uint32_t i = 0; i < entry.texCoordCount; ++i) {
            entry.texCoords[i] = Word(coords + 4 * i);
            // The low byte picks an entry of slots and bit 0x100 is carried over: with slots[2] =
            // 5, a word of 0x102 becomes 0x105. If slotCount is 2 or less, the same word becomes
            // NONE.
            const uint32_t w = Word(transforms + 4 * i);
            entry.texTransforms[i] =
                w == NONE || (w & 0xFF) >= slotCount ? NONE : slots[w & 0xFF] | (w & SHADER_BINARY_PROJECTED);
        }
    }
    // Each acquire takes a reference that the pass holds until ShaderBinaryDestroy releases it.
    entry.pixelDataId = programs.acquire(programs.cache, Entry(programTable, Word(pass + 24), block, 0));
    const uint32_t vertex = Word(pass + 28);
    entry.vertexDataId =
        vertex < shaderCount ? programs.acquire(programs.cache, Entry(programTable, vertex, block, 0)) : NONE;
    entry.keyInfo = Word(pass + 44) | (shader->m_shaderFlags & SHADER_BINARY_KEY_BIT ? 0x10 : 0);
    // An empty render-state block is kept as its two masks, which return every state to its default.
    entry.renderStart = shader->m_words.Count();
    const uint32_t renderCount = Word(pass + 8);
    if (renderCount) {
        const uint8_t* render = Rel(pass + 12, block, 4ull * renderCount);
        for (uint32_t i = 0; i < renderCount; ++i) shader->m_words.Add(Word(render + 4 * i));
    } else {
        shader->m_words.Add(0);
        shader->m_words.Add(0);
    }
    // The count is taken from what was appended, so a pass without render states gets 2 and not 0.
    // The starts are indices into m_words, not pointers, so they stay right when later passes
    // append more.
    entry.renderCount = shader->m_words.Count() - entry.renderStart;
    entry.samplerStart = shader->m_words.Count();
    AppendSamplerProgram(pass, block, samplerTable, device.anisotropy, &shader->m_words);
    shader->m_passes.Add(entry);
}

// Index of the technique to use, or NONE.
uint32_t ChooseTechnique(uint32_t shaderId, Span block, const ShaderBinaryDevice& device) {
    const uint32_t count = Word(block.lo + 24);
    // A quality of 0 selects no technique, which leaves the shader without passes.
    if (!device.quality || !count) return NONE;
    const uint8_t* table = Rel(block.lo + 28, block, 0);
    // Holds the last technique whose versions fit, as the fallback when each fitting one needs
    // more quality: with fitting 'h' and 'm' techniques and quality 1, the loop ends and the
    // answer is 'm'.
    uint32_t candidate = NONE;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* technique = Entry(table, i, block, TECHNIQUE_BYTES);
        // Only the low 16 bits hold major and minor: a device word of 0xFFFF0300 counts as 0x0300,
        // and a technique asking for 0x0200 fits.
        if (!device.gles && (Half(technique + 24) > (device.psVersion & 0xFFFF) ||
                             Half(technique + 26) > (device.vsVersion & 0xFFFF)))
            continue;
        candidate = i;
        const char letter = (char)*Rel(technique + 8, block, 1);
        if (letter == 'h' || letter == 'm' || letter == 'l') {
            // The first technique in table order that the quality allows is returned. Quality 2
            // with the order h, m, l gives m; with l placed first it gives l, so the order of the
            // content matters.
            const uint32_t needs = letter == 'h' ? 3 : letter == 'm' ? 2 : 1;
            if (device.quality >= needs) return i;
            continue;
        }
        // Any other first letter ends the search at once, and that technique is used whatever the
        // quality.
        LogMsg(LOG_ERROR, "Invalid shader technique name for %u.", shaderId);
        return i;
    }
    return candidate;
}

} // namespace

bool ShaderBinaryCheck(const uint8_t* data) {
    if (!data) return false;
    const uint32_t size = Word(data + 4);
    // The sum is 64-bit, so a huge size cannot wrap below the header's 32 bytes.
    if (size + 8ull < HEADER_BYTES) return false;
    // The extent comes from the block's own size word; the caller must supply at least 8 + size
    // readable bytes.
    const Span block = {data, data + 8 + (size_t)size};
    const uint32_t samplerCount = Word(data + 8), shaderCount = Word(data + 16), techniques = Word(data + 24);
    const uint8_t* samplers = Rel(data + 12, block, 4ull * samplerCount);
    // Without programs the table offset is ignored, whereas the sampler and technique tables must
    // have a valid target even when their counts are 0.
    const uint8_t* programs = shaderCount ? Rel(data + 20, block, 4ull * shaderCount) : nullptr;
    const uint8_t* table = Rel(data + 28, block, 4ull * techniques);
    if (!samplers || (shaderCount && !programs) || !table) return false;
    for (uint32_t i = 0; i < samplerCount; ++i) {
        const uint8_t* record = Entry(samplers, i, block, SAMPLER_BYTES);
        if (!record) return false;
        const uint32_t count = Word(record + 4);
        // A sampler record without states is valid and its offset is not followed;
        // AppendSamplerBlock then starts from an empty mask.
        if (!count) continue;
        const uint8_t* states = Rel(record + 8, block, 4ull * count);
        if (!states || !StateBlockSound(states, count, 1, false)) return false;
    }
    for (uint32_t i = 0; i < shaderCount; ++i) {
        const uint8_t* record = Entry(programs, i, block, PROGRAM_BYTES);
        if (!record || !ProgramSound(record, block)) return false;
    }
    for (uint32_t i = 0; i < techniques; ++i) {
        const uint8_t* technique = Entry(table, i, block, TECHNIQUE_BYTES);
        if (!technique || !TechniqueSound(technique, block, samplerCount, programs, shaderCount))
            return false;
    }
    return true;
}

void ShaderBinaryCreate(ShaderBinary* shader, uint32_t shaderId, const uint8_t* data, uint32_t shaderFlags,
                        uint32_t flipMask, uint32_t slotCount, const uint32_t* slots,
                        const ShaderBinaryDevice& device, const ShaderBinaryPrograms& programs) {
    // Giving back the old passes first lets the same shader be filled again without losing
    // references, and it leaves the shader empty for the early returns below.
    ShaderBinaryDestroy(shader, programs);
    // The flags must be stored before the passes are built, because BuildPass reads them for the
    // cull mode and the key info.
    shader->m_shaderFlags = shaderFlags;
    shader->m_flipMask = flipMask;
    if (!data) return;
    if (!ShaderBinaryCheck(data)) {
        LogMsg(LOG_ERROR, "Invalid shader data for %u.", shaderId);
        return;
    }
    const Span block = {data, data + 8 + (size_t)Word(data + 4)};
    const uint32_t technique = ChooseTechnique(shaderId, block, device);
    if (technique != NONE) {
        // These offsets are followed without null tests, which holds only because
        // ShaderBinaryCheck has just accepted the block.
        const uint8_t* record = Entry(Rel(data + 28, block, 0), technique, block, TECHNIQUE_BYTES);
        const uint8_t* passes = Rel(record + 20, block, 0);
        for (uint32_t i = 0; i < Word(record + 16); ++i)
            BuildPass(shader, Entry(passes, i, block, PASS_BYTES), block, slotCount, slots, device, programs);
    }
    // A technique of zero passes gets through the check; it then leaves m_data null and
    // m_technique NONE, as if no technique had fitted.
    if (shader->m_passes.Count()) {
        shader->m_data = data;
        shader->m_technique = technique;
    }
}

// Releases once for each acquire in BuildPass; a generated vertex program has no id to give back.
// A second call finds no passes and releases nothing. The shader's flags and flip mask stay as
// they were.
void ShaderBinaryDestroy(ShaderBinary* shader, const ShaderBinaryPrograms& programs) {
    for (unsigned i = 0; i < shader->m_passes.Count(); ++i) {
        programs.release(programs.cache, shader->m_passes[i].pixelDataId);
        if (shader->m_passes[i].vertexDataId != NONE)
            programs.release(programs.cache, shader->m_passes[i].vertexDataId);
    }
    shader->m_passes.Clear();
    shader->m_words.Clear();
    shader->m_data = nullptr;
    shader->m_technique = NONE;
}

// The result points into m_words, so it is valid only until the shader is filled again or
// destroyed.
const uint32_t* ShaderBinarySamplerBlock(const ShaderBinary& shader, const ShaderBinaryPass& pass,
                                         uint32_t stage, uint32_t* count) {
    ASSERT(stage < pass.stageCount);
    // No length is stored: it is the mask word plus one word per set bit, so a mask of 0x4C0 gives
    // 4.
    const uint32_t* program = shader.m_words.Ptr() + pass.samplerStart;
    const uint32_t* words = program + program[1 + stage];
    *count = 1 + (uint32_t)std::popcount(words[0]);
    return words;
}

uint32_t ShaderBinaryRenderBlock(const ShaderBinary& shader, const ShaderBinaryPass& pass,
                                 const uint32_t* fogColor, uint32_t* merged) {
    const uint32_t* block = shader.m_words.Ptr() + pass.renderStart;
    // The packed block is spread out by state number, changed, and packed again. An added state
    // may fall between stored ones: a block with states 7 and 27 gains the cull mode, 22, in the
    // middle and grows from 4 words to 5.
    uint32_t masks[2] = {block[0], block[1]}, values[SHADER_RS_COUNT] = {};
    unsigned next = 2;
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (masks[state / 32] >> (state % 32) & 1) values[state] = block[next++];
    const auto set = [&](uint32_t state, uint32_t value) {
        masks[state / 32] |= 1u << (state % 32);
        values[state] = value;
    };
    set(D3DRS_CULLMODE, pass.cullMode);
    // Without a fog colour, whatever the block itself says about that state is kept.
    if (fogColor) set(D3DRS_FOGCOLOR, *fogColor);
    uint32_t count = 0;
    merged[count++] = masks[0];
    merged[count++] = masks[1];
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (masks[state / 32] >> (state % 32) & 1) merged[count++] = values[state];
    return count;
}

// The highest of the three bits wins: with metric12 at 1, a metric19 of 0xE gives 16 and 0x6 gives
// 8. Bit 0x1 alone gives 0.
uint32_t ShaderBinaryAnisotropy(int32_t metric12, int32_t metric19) {
    if (metric12 != 1) return 0;
    if (metric19 & 0x8) return 16;
    if (metric19 & 0x4) return 8;
    if (metric19 & 0x2) return 4;
    return 0;
}

// The tests run in order, so flags 0x180 give black. Black is 0 in the alpha byte too, while grey
// and white carry 0xFF there.
uint32_t ShaderBinaryFogColor(uint32_t passFlags, uint32_t hazeArgb) {
    if (passFlags & SHADER_BINARY_HAZE_BLACK) return 0;
    if (passFlags & SHADER_BINARY_HAZE_GREY) return 0xFF7F7F7F;
    if (passFlags & SHADER_BINARY_HAZE_WHITE) return 0xFFFFFFFF;
    return hazeArgb;
}

bool ShaderBinaryStageProjected(const ShaderBinaryPass& pass, uint32_t stage) {
    // NONE has bit 0x100 set as well, so it must be ruled out before the projected bit means
    // anything.
    return stage < pass.texCoordCount && pass.texCoords[stage] != NONE &&
           (pass.texCoords[stage] & SHADER_BINARY_PROJECTED);
}

uint32_t ShaderBinaryFlipBits(const ShaderBinary& shader, const ShaderBinaryPass& pass) {
    // The flip mask is indexed by texture slot but the result by stage: if stage 1 uses slot 4, a
    // flip mask of 0x10 gives 0x2.
    uint32_t bits = 0;
    for (uint32_t stage = 0; stage < pass.stageCount; ++stage) {
        const uint32_t slot = pass.textureSlots[stage];
        // Why: slots come from content; one past the mask's 32 bits has no flip bit.
        if (slot != NONE && slot < 32 && (shader.m_flipMask >> slot & 1)) bits |= 1u << stage;
    }
    return bits;
}

uint32_t ShaderBinaryProjectBits(const ShaderBinaryPass& pass) {
    uint32_t bits = 0;
    // Stages past texCoordCount give no bit, and coordinate words past stageCount are not looked
    // at.
    for (uint32_t stage = 0; stage < pass.stageCount; ++stage)
        if (ShaderBinaryStageProjected(pass, stage)) bits |= 1u << stage;
    return bits;
}
