// PackGuildRows.cpp: the fixture's guild emblem rows and the cape art rows (patterns and trims).
#include "Tools/Pack/PackGuildArt.h"

#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackConstRows.h"
#include "Vq/Const/ConstChar.h"

namespace {

constexpr uint32_t PACK_GUILD_EMBLEM_CHUNK = CONST_CHUNK_CHAR + 18; // the guild emblems' art files
constexpr uint32_t PACK_GUILD_PATTERN_CHUNK = CONST_CHUNK_CHAR + 19; // a cape pattern's base and pattern art
constexpr uint32_t PACK_GUILD_CAPE_ID_CHUNK = CONST_CHUNK_CHAR + 20; // the trim art by pattern variant

} // namespace

void PackGuildEmblemRows(HRiff riff) {
    PackConstWriteRows(riff, ConstCharTables(), PACK_GUILD_EMBLEM_CHUNK,
                       [](ConstWriter& writer, unsigned emblem) { writer.U32(PackGuildEmblemArt(emblem)); });
}

void PackGuildCapeRows(HRiff riff) {
    PackConstWriteRows(riff, ConstCharTables(), PACK_GUILD_PATTERN_CHUNK, [](ConstWriter& writer, unsigned pattern) {
        writer.U32(PackGuildPatternArt(pattern, 0));
        writer.U32(PackGuildPatternArt(pattern, 1));
    });
    PackConstWriteRows(riff, ConstCharTables(), PACK_GUILD_CAPE_ID_CHUNK,
                       [](ConstWriter& writer, unsigned variant) { writer.U32(PackGuildTrimArt(variant)); });
}
