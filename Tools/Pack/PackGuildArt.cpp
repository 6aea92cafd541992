// PackGuildArt.cpp: the guild pages' and the battle guide's fixture art.
#include "Tools/Pack/PackGuildArt.h"

#include <algorithm>

bool PackWriteGuildArt(std::string* error) {
    for (const PackFlatArtDesc& desc : PACK_GUILD_ART)
        if (!PackWriteFlatArt(nullptr, desc, error)) return false;
    return true;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackGuildServedFiles() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files;
    for (const PackFlatArtDesc& desc : PACK_GUILD_ART) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!PackFlatArtFile(desc, &bytes, &error)) return {};
        files.emplace_back(desc.fileId, std::move(bytes));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}
