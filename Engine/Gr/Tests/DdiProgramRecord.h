// DdiProgramRecord.h: program records as materials carry them, written for tests: a size word, the tokens,
// a register word and a name per constant, each reached through a self-relative offset.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DdiProgramConstant {
    std::string name;
    uint32_t registerWord; // first register | count << 16
};

inline std::vector<uint32_t> DdiProgramRecord(const std::vector<uint32_t>& tokens,
                                              const std::vector<DdiProgramConstant>& constants = {}) {
    const uint32_t count = (uint32_t)constants.size();
    const uint32_t tokensAt = 28, registersAt = tokensAt + 4 * (uint32_t)tokens.size();
    const uint32_t tableAt = registersAt + 4 * count;
    const uint32_t namesAt = tableAt + 4 * count;
    std::vector<uint8_t> bytes(namesAt);
    auto put = [&bytes](uint32_t at, uint32_t word) { memcpy(&bytes[at], &word, 4); };
    put(8, (uint32_t)tokens.size());
    put(12, tokensAt - 12);
    put(16, count);
    put(20, registersAt - 20);
    put(24, tableAt - 24);
    for (size_t i = 0; i < tokens.size(); ++i) put(tokensAt + 4 * (uint32_t)i, tokens[i]);
    for (uint32_t i = 0; i < count; ++i) {
        put(registersAt + 4 * i, constants[i].registerWord);
        put(tableAt + 4 * i, (uint32_t)bytes.size() - (tableAt + 4 * i));
        bytes.insert(bytes.end(), constants[i].name.begin(), constants[i].name.end());
        bytes.push_back(0);
    }
    while (bytes.size() % 4) bytes.push_back(0);
    put(4, (uint32_t)bytes.size() - 8);
    std::vector<uint32_t> words(bytes.size() / 4);
    memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}
