// SndScriptTestSupport.h: a small assembler for sound scripts, writing the type-8 container the engine reads.
#pragma once

#include "Engine/Sound/SndScript.h"

#include <cstdint>
#include <string>
#include <vector>

class ScriptAsm {
public:
    ScriptAsm& Op(SndScriptOp op);
    ScriptAsm& Push(int32_t value);
    ScriptAsm& Var(SndScriptOp op, uint8_t index); // LOADVAR, STOREVAR
    ScriptAsm& Jump(SndScriptOp op, uint16_t target);
    ScriptAsm& Raw(std::initializer_list<uint8_t> bytes);
    ScriptAsm& File(const std::u16string& name);
    uint16_t Here() const { return uint16_t(m_code.size()); }

    std::string Container() const; // the file's bytes
    HSndScriptCode Compile(const wchar* path = u"\\scripts\\test.snd") const;

private:
    std::vector<uint8_t> m_code;
    std::u16string m_names;
};
