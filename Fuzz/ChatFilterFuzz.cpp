// ChatFilterFuzz.cpp: the chat filter over an arbitrary rule profile (as the player's file and as the
// message of the day) and an arbitrary line at any level: nothing may assert, the line never grows, and it
// is either emptied (suppressed) or keeps its length with only characters turned into '-'.
//
// Input: byte 0 the level (0 to 3); bytes 1 and 2 the profile's byte count, little-endian; the profile's
// bytes (written to a file as they stand); the rest the line's UTF-16 units, little-endian, cut at the first
// 0 unit.
#include "Fuzz/FuzzFolder.h"
#include "Vq/Chat/ChatFilter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

int ChatFuzzNotPending() {
    return 0;
}

} // namespace

int ChatFilterFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 16384) return 0;
    static const std::string s_path = FuzzFolder("ChatFilterFuzz") + "ChatFilter.ini";
    static const std::u16string s_widePath(s_path.begin(), s_path.end());
    const uint32_t level = data[0] % 4;
    size_t profileBytes = data[1] | (size_t)data[2] << 8;
    if (profileBytes > size - 3) profileBytes = size - 3;
    std::ofstream(s_path, std::ios::binary | std::ios::trunc)
        .write((const char*)data + 3, (std::streamsize)profileBytes);

    std::vector<wchar> line;
    for (size_t i = 3 + profileBytes; i + 1 < size; i += 2) {
        const wchar unit = (wchar)(data[i] | data[i + 1] << 8);
        if (!unit) break;
        line.push_back(unit);
    }
    line.push_back(0);
    std::vector<wchar> out = line;

    ChatFilterTestSetSources(s_widePath.c_str(), s_widePath.c_str(), ChatFuzzNotPending);
    ChatFilterTestReset();
    ChatFilterApply(out.data(), level);
    ChatFilterTestReset();
    ChatFilterTestSetSources(nullptr, nullptr, nullptr);

    if (out[0] || !line[0]) {
        for (size_t i = 0; i < line.size(); ++i)
            if (out[i] != line[i] && (out[i] != u'-' || !line[i])) {
                fprintf(stderr, "ChatFilterFuzz: unit %zu changed from %04x to %04x\n", i, line[i], out[i]);
                abort();
            }
    }
    return 0;
}
