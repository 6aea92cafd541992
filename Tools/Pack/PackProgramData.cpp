// PackProgramData.cpp: the shared parts of the build-time generators of program data.
#include "Tools/Pack/PackProgramData.h"

#include "Tools/Shader/ShaderAsm.h"

#include <fstream>
#include <sstream>

// Turns shader text into token bytes and prints the results as C++ source: byte arrays, constant
// names and a table of sizes and pointers. PackGenerateProgramData assembles and makes everything
// before it opens the output, so a failure up to then leaves an existing output file untouched.
// The writers don't check their own prints; PackCloseSource collects those errors into the exit
// code.
bool PackReadText(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return true;
}

bool PackAssembleProgram(const char* tool, const std::string& dir, const char* file, std::string* source,
                         std::vector<uint8_t>* tokens) {
    std::string error;
    std::vector<uint32_t> words;
    // A failed read skips the assembler and leaves error empty, which selects "cannot read" below.
    if (!PackReadText(dir + "/" + file, source) || !ShaderAssemble(*source, &words, &error)) {
        fprintf(stderr, "%s: %s: %s\n", tool, file, error.empty() ? "cannot read" : error.c_str());
        return false;
    }
    // Shifting fixes the byte order on every host: 0x11223344 is appended as 44 33 22 11. Bytes
    // already in tokens stay in front.
    for (uint32_t w : words)
        for (unsigned b = 0; b < 4; ++b) tokens->push_back((uint8_t)(w >> (8 * b)));
    return true;
}

PackShaderProgram PackMakeProgram(const std::string& source, const PackProgramConstant* constants,
                                  size_t count) {
    PackShaderProgram program;
    program.source = source;
    for (size_t i = 0; i < count; ++i) {
        program.constants.push_back(constants[i].name);
        // First register in the low 16 bits, span in the high 16: register 4 spanning 2 gives
        // 0x00020004, so reg must stay below 65536.
        program.registers.push_back(constants[i].reg | constants[i].count << 16);
    }
    return program;
}

FILE* PackOpenSource(const char* tool, const char* path) {
    FILE* out = fopen(path, "w");
    if (!out) fprintf(stderr, "%s: cannot write %s\n", tool, path);
    return out;
}

int PackCloseSource(FILE* out) {
    // Read before fclose, after which the stream may not be touched. fclose flushes buffered text
    // and can fail itself, so both results count.
    const bool ok = !ferror(out);
    return fclose(out) == 0 && ok ? 0 : 1;
}

void PackWriteByteArray(FILE* out, const std::string& symbol, const std::vector<uint8_t>& bytes) {
    fprintf(out, "const uint8_t s_%s[%zu] = {", symbol.c_str(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) fprintf(out, "%s0x%02x,", i % 16 ? " " : "\n    ", bytes[i]);
    fprintf(out, "\n};\n");
}

void PackWriteConstantNames(FILE* out, const std::string& declaration, const PackProgramConstant* constants,
                            size_t count) {
    fprintf(out, "%s = {", declaration.c_str());
    for (size_t i = 0; i < count; ++i) fprintf(out, "\"%s\", ", constants[i].name);
    fprintf(out, "};\n");
}

// Takes sizeof of each array, so the arrays must already stand earlier in the same output.
void PackWriteDataTable(FILE* out, const std::string& declaration, const std::vector<std::string>& symbols) {
    fprintf(out, "%s = {\n", declaration.c_str());
    for (const std::string& s : symbols) fprintf(out, "    {sizeof(s_%s), s_%s},\n", s.c_str(), s.c_str());
    fprintf(out, "};\n");
}
