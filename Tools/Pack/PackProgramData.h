// PackProgramData.h: what the build-time generators of program data share (ThPackTerrain, ThPackZones,
// ThPackPostProc, ThPackMapEnv): reading and assembling a program's shader text, a program with the
// constants it reads by name, and writing the results as a C++ source file of read-only arrays.
#pragma once

#include "Tools/Pack/Pack.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A constant a program reads by name: its first register and how many registers it spans.
struct PackProgramConstant {
    const char* name;
    uint32_t reg, count;
};

// The whole file at path, bytes as they are. False when it cannot be opened.
bool PackReadText(const std::string& path, std::string* text);

// Reads dir/file into source and assembles it into tokens, each token word little-endian. On failure
// prints "tool: file: reason" to stderr and returns false.
bool PackAssembleProgram(const char* tool, const std::string& dir, const char* file, std::string* source,
                         std::vector<uint8_t>* tokens);

// A program of the given text reading the constants by name.
PackShaderProgram PackMakeProgram(const std::string& source, const PackProgramConstant* constants,
                                  size_t count);
template <size_t N>
PackShaderProgram PackMakeProgram(const std::string& source, const PackProgramConstant (&constants)[N]) {
    return PackMakeProgram(source, constants, N);
}

// ---- The generated source file
// ------------------------------------------------------------------------------------------------

// Opens path for writing; on failure prints "tool: cannot write path" to stderr and returns null.
FILE* PackOpenSource(const char* tool, const char* path);
// Closes the file: the generator's exit code, 0 when everything was written.
int PackCloseSource(FILE* out);

// "const uint8_t s_SYMBOL[N] = {...};", sixteen bytes a line.
void PackWriteByteArray(FILE* out, const std::string& symbol, const std::vector<uint8_t>& bytes);
// "DECLARATION = {"name", ...};" with the constants' names.
void PackWriteConstantNames(FILE* out, const std::string& declaration, const PackProgramConstant* constants,
                            size_t count);
template <size_t N>
void PackWriteConstantNames(FILE* out, const std::string& declaration,
                            const PackProgramConstant (&constants)[N]) {
    PackWriteConstantNames(out, declaration, constants, N);
}
// The arrays, the i-th as s_<items[i].symbol><suffix>; the symbols written, in order.
template <class Item, size_t N>
std::vector<std::string> PackWriteByteArrays(FILE* out, const Item (&items)[N], const char* suffix,
                                             const std::vector<std::vector<uint8_t>>& arrays) {
    std::vector<std::string> symbols;
    for (size_t i = 0; i < N && i < arrays.size(); ++i) {
        symbols.push_back(std::string(items[i].symbol) + suffix);
        PackWriteByteArray(out, symbols.back(), arrays[i]);
    }
    return symbols;
}
// "DECLARATION = {" and a line "{sizeof(s_SYMBOL), s_SYMBOL}," per symbol, then "};".
void PackWriteDataTable(FILE* out, const std::string& declaration, const std::vector<std::string>& symbols);

// Runs a generator of program data, "tool SHADERDIR OUTPUT.cpp": assembles every program (program.file) from
// SHADERDIR, makes every image by make(image, sources, &bytes, &error), and writes OUTPUT.cpp: a line naming
// the shaders' folder, the include, the programs' tokens as s_<symbol>Tokens and the images as
// s_<symbol>Image in an anonymous namespace, then what tables(out, programSymbols, imageSymbols) writes.
// Failures are said on stderr as "tool: file: reason". Returns the generator's exit code.
template <class Program, size_t P, class Image, size_t I, class Make, class Tables>
int PackGenerateProgramData(const char* tool, const char* shaderFolder, const char* include, int argc,
                            char** argv, const Program (&programs)[P], const Image (&images)[I], Make make,
                            Tables tables) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SHADERDIR OUTPUT.cpp\n", tool);
        return 2;
    }
    std::vector<std::string> sources(P);
    std::vector<std::vector<uint8_t>> tokens(P), bytes;
    for (size_t i = 0; i < P; ++i)
        if (!PackAssembleProgram(tool, argv[1], programs[i].file, &sources[i], &tokens[i])) return 1;
    for (const Image& image : images) {
        std::string error;
        bytes.emplace_back();
        if (!make(image, sources, &bytes.back(), &error)) {
            fprintf(stderr, "%s: %s: %s\n", tool, image.symbol, error.c_str());
            return 1;
        }
    }
    FILE* out = PackOpenSource(tool, argv[2]);
    if (!out) return 1;
    fprintf(out, "// Written by %s from %s; do not edit.\n", tool, shaderFolder);
    fprintf(out, "#include \"%s\"\n\nnamespace {\n\n", include);
    const std::vector<std::string> programSymbols = PackWriteByteArrays(out, programs, "Tokens", tokens);
    const std::vector<std::string> imageSymbols = PackWriteByteArrays(out, images, "Image", bytes);
    fprintf(out, "\n} // namespace\n\n");
    tables(out, programSymbols, imageSymbols);
    return PackCloseSource(out);
}
