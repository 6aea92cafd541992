// ShaderAsm.h: the shader assembler: text of vertex programs vs_1_1 to vs_3_0 and pixel programs ps_1_0 to
// ps_3_0 into bytecode tokens, for tests and content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Assembles text into tokens (replaced). False with "line N: reason" in error on the first fault; tokens
// then hold nothing. Syntax: the first line names the version ("vs_2_0"); one instruction per line,
// "mnemonic[_modifier...] operand, operand"; "//" and ";" start comments.
bool ShaderAssemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error);
