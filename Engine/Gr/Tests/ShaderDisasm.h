// ShaderDisasm.h: test support: bytecode back to the assembler's text, one instruction per line, so that
// failures show programs readably and assembling the text gives the same tokens.
#pragma once

#include <cstdint>
#include <string>

// The text of count tokens; false with the text so far and a reason in error for what it cannot read.
bool ShaderDisassemble(const uint32_t* tokens, unsigned count, std::string* text, std::string* error);
