// SndScriptTestSupport.cpp: the script assembler.
#include "Engine/Sound/Tests/SndScriptTestSupport.h"

#include <cstring>

// Builds a sound script in memory through calls that return the assembler, so they can be chained.
// Code bytes and file names gather in separate buffers; Container copies the non-empty ones into
// RIFF chunks and returns the written bytes, and Compile reopens those bytes for the engine's
// script compiler.
ScriptAsm& ScriptAsm::Op(SndScriptOp op) {
    m_code.push_back(op);
    return *this;
}

ScriptAsm& ScriptAsm::Push(int32_t value) {
    m_code.push_back(SND_OP_PUSH);
    // Low byte first: -2 gives FE FF FF FF. The unsigned cast makes the shift bring in zeros.
    for (int i = 0; i < 4; ++i) m_code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
    return *this;
}

ScriptAsm& ScriptAsm::Var(SndScriptOp op, uint8_t index) {
    m_code.push_back(op);
    m_code.push_back(index);
    return *this;
}

ScriptAsm& ScriptAsm::Jump(SndScriptOp op, uint16_t target) {
    m_code.push_back(op);
    // Low byte first: 0x0123 is stored as 23 01.
    m_code.push_back(uint8_t(target));
    m_code.push_back(uint8_t(target >> 8));
    return *this;
}

ScriptAsm& ScriptAsm::Raw(std::initializer_list<uint8_t> bytes) {
    m_code.insert(m_code.end(), bytes);
    return *this;
}

ScriptAsm& ScriptAsm::File(const std::u16string& name) {
    m_names += name;
    // The terminator separates the names in the one buffer.
    m_names += u'\0';
    return *this;
}

std::string ScriptAsm::Container() const {
    HRiff riff = RiffCreate(SND_SCRIPT_RIFF_TYPE);
    if (!m_names.empty()) {
        TArray<uint8_t>* names = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_FILES);
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_names.data());
        for (size_t i = 0; i < m_names.size() * 2; ++i) names->Add(bytes[i]);
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_FILES);
    }
    if (!m_code.empty()) {
        TArray<uint8_t>* code = RiffChunkWriteLock(riff, SND_SCRIPT_CHUNK_CODE);
        for (uint8_t byte : m_code) code->Add(byte);
        RiffChunkWriteUnlock(riff, SND_SCRIPT_CHUNK_CODE);
    }
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    // The count is passed because the bytes contain zeros.
    return std::string(reinterpret_cast<const char*>(out.Ptr()), out.Count());
}

HSndScriptCode ScriptAsm::Compile(const wchar* path) const {
    // Kept in a local so the buffer outlives the RIFF opened on it.
    const std::string bytes = Container();
    HRiff riff = RiffOpen(0, unsigned(bytes.size()), bytes.data());
    HSndScriptCode code = SndScriptCompile(path, riff);
    HandleClose(riff);
    return code;
}
