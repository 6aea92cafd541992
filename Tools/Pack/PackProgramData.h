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

// Assembles each item's program (item.file) from dir into sources and tokens, in the items' order; false
// after the first failure, said on stderr.
template <class Item, size_t N>
bool PackAssemblePrograms(const char* tool, const std::string& dir, const Item (&items)[N],
                          std::vector<std::string>* sources, std::vector<std::vector<uint8_t>>* tokens) {
    sources->assign(N, {});
    tokens->assign(N, {});
    for (size_t i = 0; i < N; ++i)
        if (!PackAssembleProgram(tool, dir, items[i].file, &(*sources)[i], &(*tokens)[i])) return false;
    return true;
}

// Makes an image per item, in order, by make(item, &image, &error); on failure prints
// "tool: item.symbol: reason" to stderr and returns false.
template <class Item, size_t N, class Make>
bool PackMakeImages(const char* tool, const Item (&items)[N], Make make,
                    std::vector<std::vector<uint8_t>>* images) {
    for (const Item& item : items) {
        std::string error;
        images->emplace_back();
        if (!make(item, &images->back(), &error)) {
            fprintf(stderr, "%s: %s: %s\n", tool, item.symbol, error.c_str());
            return false;
        }
    }
    return true;
}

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
