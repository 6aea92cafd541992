// ShaderAsmMain.cpp: ThShaderAsm SOURCE OUTPUT: assembles a shader text file into little-endian tokens.
#include "Tools/Shader/ShaderAsm.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole source into memory, assembles it and only then opens the output, so a source
// with a fault leaves an existing output file as it was. Tokens are split into bytes from the low
// end, which gives the same file on hosts of either byte order. Wrong usage returns 2, other
// failures 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThShaderAsm SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "ThShaderAsm: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> tokens;
    std::string error;
    if (!ShaderAssemble(text.str(), &tokens, &error)) {
        fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t token : tokens) {
        const unsigned char bytes[4] = {(unsigned char)token, (unsigned char)(token >> 8),
                                        (unsigned char)(token >> 16), (unsigned char)(token >> 24)};
        out.write((const char*)bytes, 4);
    }
    if (!out) {
        fprintf(stderr, "ThShaderAsm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
