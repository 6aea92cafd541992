// PackGuildArt.cpp: the guild pages' and the battle guide's fixture art.
#include "Tools/Pack/PackGuildArt.h"

#include <algorithm>
#include <iterator>

// Gathers the guild art's descriptions in one list, the fixed table followed by the emblems
// numbered from 1, which PackWriteGuildArt stores in the default archive and PackGuildServedFiles
// packs in memory.
std::vector<PackFlatArtDesc> PackGuildArt() {
    std::vector<PackFlatArtDesc> art(std::begin(PACK_GUILD_ART), std::end(PACK_GUILD_ART));
    // Cell sizes of 0 make each emblem one solid cell.
    for (uint32_t emblem = 1; emblem <= PACK_GUILD_EMBLEMS_WITH_ART; ++emblem)
        art.push_back({PackGuildEmblemArt(emblem), PACK_GUILD_EMBLEM_SIDE, PACK_GUILD_EMBLEM_SIDE, 0, 0});
    return art;
}

// Stops at the first failure; files already written stay.
bool PackWriteGuildArt(std::string* error) {
    for (const PackFlatArtDesc& desc : PackGuildArt())
        if (!PackWriteFlatArt(nullptr, desc, error)) return false;
    return true;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> PackGuildServedFiles() {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> files;
    for (const PackFlatArtDesc& desc : PackGuildArt()) {
        std::vector<uint8_t> bytes;
        std::string error;
        // One refused picture gives an empty list, not a partial one.
        if (!PackFlatArtFile(desc, &bytes, &error)) return {};
        files.emplace_back(desc.fileId, std::move(bytes));
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}
