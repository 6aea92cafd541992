// PackShaderBinary.cpp: the binary shader block of a material file, written from a description whose
// programs are assembly text.
#include "Tools/Pack/Pack.h"
#include "Tools/Shader/ShaderAsm.h"

namespace {

// Builds the block in one growing byte buffer. Fields whose value is not known yet are written as
// zero and their positions kept as indices, not pointers, because the buffer may move as it grows;
// once the data behind a field has its place, Link or Set fills the field in.
class CBlockWriter {
public:
    size_t Here() const { return m_bytes.size(); }
    // Appends the word low byte first and returns where it begins, which callers keep for a later
    // Link or Set.
    size_t Put(uint32_t value) {
        const size_t at = m_bytes.size();
        for (int i = 0; i < 4; ++i) m_bytes.push_back((uint8_t)(value >> 8 * i));
        return at;
    }
    // Used in pairs, so that what follows stays on a four-byte boundary.
    void Put16(uint16_t value) {
        m_bytes.push_back((uint8_t)value);
        m_bytes.push_back((uint8_t)(value >> 8));
    }
    void Put(const std::vector<uint32_t>& words) {
        for (uint32_t word : words) Put(word);
    }
    void PutText(const std::string& text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        // The loop writes a zero before it tests the length, so a text that already fills its
        // words is still terminated: "abc" takes 4 bytes, "abcd" 8 and an empty text 4.
        do m_bytes.push_back(0);
        while (m_bytes.size() % 4);
    }
    // A word at field that leads to target.
    void Link(size_t field, size_t target) {
        // The distance counts from the field itself, not from the block's start, so it holds
        // wherever the block is loaded. In the header, the sampler field at 12 leads to its table
        // at 32 and holds 20.
        Set(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field));
    }
    // Overwrites four bytes without growing the buffer, so field must come from an earlier Put.
    void Set(size_t field, uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes[field + i] = (uint8_t)(value >> 8 * i);
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A table of count offsets; the fields, in order.
std::vector<size_t> PutTable(CBlockWriter& w, size_t count) {
    std::vector<size_t> fields;
    // The caller links each entry later, relative to that entry's own position; a count of zero
    // writes nothing.
    for (size_t i = 0; i < count; ++i) fields.push_back(w.Put(0));
    return fields;
}

bool PutProgram(CBlockWriter& w, const PackShaderProgram& program, size_t index, std::string* error) {
    std::vector<uint32_t> tokens;
    std::string fault;
    if (!ShaderAssemble(program.source, &tokens, &fault)) {
        *error = "program " + std::to_string(index) + ": " + fault;
        return false;
    }
    // The record holds one count for both lists, and a register word belongs to the name at the
    // same index.
    if (program.constants.size() != program.registers.size()) {
        *error = "program " + std::to_string(index) + ": a register word per constant";
        return false;
    }
    const size_t record = w.Put(0);
    const size_t size = w.Put(0);
    w.Put((uint32_t)tokens.size());
    const size_t tokenField = w.Put(0);
    w.Put((uint32_t)program.constants.size());
    const size_t registerField = w.Put(0), nameField = w.Put(0);
    w.Link(tokenField, w.Here());
    w.Put(tokens);
    w.Link(registerField, w.Here());
    w.Put(program.registers);
    w.Link(nameField, w.Here());
    const std::vector<size_t> names = PutTable(w, program.constants.size());
    for (size_t i = 0; i < names.size(); ++i) {
        w.Link(names[i], w.Here());
        w.PutText(program.constants[i]);
    }
    // The size leaves out the record's first two words, hence the 8. Two tokens and one constant
    // named "abc" make 28 + 8 + 4 + 4 + 4 = 48 bytes and a size of 40.
    w.Set(size, (uint32_t)(w.Here() - record - 8));
    return true;
}

void PutPass(CBlockWriter& w, const PackShaderPass& pass) {
    w.Put(pass.id);
    w.Put(0);
    w.Put((uint32_t)pass.renderStates.size());
    const size_t render = w.Put(0);
    w.Put((uint32_t)pass.samplers.size());
    const size_t samplers = w.Put(0);
    w.Put(pass.pixelShader);
    w.Put(pass.vertexShader);
    w.Put((uint32_t)pass.texCoords.size());
    // Both lists share the count before them, which is why PackShaderBinary refuses a pass whose
    // lists differ in length.
    const size_t coords = w.Put(0), transforms = w.Put(0);
    w.Put(pass.keyInfo);
    w.Put(pass.flags);
    w.Link(render, w.Here());
    w.Put(pass.renderStates);
    w.Link(samplers, w.Here());
    w.Put(pass.samplers);
    w.Link(coords, w.Here());
    w.Put(pass.texCoords);
    w.Link(transforms, w.Here());
    w.Put(pass.texTransforms);
}

void PutTechnique(CBlockWriter& w, const PackShaderTechnique& technique) {
    w.Put(technique.id);
    w.Put(0);
    const size_t name = w.Put(0);
    w.Put(0);
    w.Put((uint32_t)technique.passes.size());
    const size_t passTable = w.Put(0);
    // The two versions share one word, the pixel shader's in its low half.
    w.Put16(technique.psVersion);
    w.Put16(technique.vsVersion);
    w.Link(name, w.Here());
    w.PutText(technique.name);
    w.Link(passTable, w.Here());
    const std::vector<size_t> passes = PutTable(w, technique.passes.size());
    for (size_t i = 0; i < passes.size(); ++i) {
        w.Link(passes[i], w.Here());
        PutPass(w, technique.passes[i]);
    }
}

} // namespace

bool PackShaderBinary(const PackShaderBinaryDesc& desc, std::vector<uint8_t>* out, std::string* error) {
    // On failure out stays empty, even when a program fails after much has been written, because
    // the bytes move into it only at the end.
    out->clear();
    for (const PackShaderTechnique& technique : desc.techniques)
        for (const PackShaderPass& pass : technique.passes)
            if (pass.texTransforms.size() != pass.texCoords.size()) {
                *error = "technique " + technique.name + ": a transform word per texture-coordinate word";
                return false;
            }
    CBlockWriter w;
    w.Put(0x53395844); // "DX9S"
    const size_t size = w.Put(0);
    w.Put((uint32_t)desc.samplers.size());
    const size_t samplerField = w.Put(0);
    w.Put((uint32_t)desc.programs.size());
    const size_t programField = w.Put(0);
    w.Put((uint32_t)desc.techniques.size());
    const size_t techniqueField = w.Put(0);

    w.Link(samplerField, w.Here());
    const std::vector<size_t> samplers = PutTable(w, desc.samplers.size());
    for (size_t i = 0; i < samplers.size(); ++i) {
        w.Link(samplers[i], w.Here());
        w.Put(desc.samplers[i].slot);
        w.Put((uint32_t)desc.samplers[i].states.size());
        const size_t block = w.Put(0);
        // The states follow their field directly, so this link holds 4.
        w.Link(block, w.Here());
        w.Put(desc.samplers[i].states);
    }
    w.Link(programField, w.Here());
    const std::vector<size_t> programs = PutTable(w, desc.programs.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        w.Link(programs[i], w.Here());
        if (!PutProgram(w, desc.programs[i], i, error)) return false;
    }
    w.Link(techniqueField, w.Here());
    const std::vector<size_t> techniques = PutTable(w, desc.techniques.size());
    for (size_t i = 0; i < techniques.size(); ++i) {
        w.Link(techniques[i], w.Here());
        PutTechnique(w, desc.techniques[i]);
    }
    // As in a program record, the size leaves out the words up to and including itself: a
    // description with nothing in it gives a 32-byte block and a size of 24.
    w.Set(size, (uint32_t)(w.Here() - 8));
    *out = std::move(w.Bytes());
    return true;
}
