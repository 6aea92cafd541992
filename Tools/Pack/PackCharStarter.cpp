// PackCharStarter.cpp: the fixture's rows of the starter item table, of the appearance colour lists and of the
// composite texture layouts.
#include "Tools/Pack/PackCharStarter.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Model/ModelApi.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackConstRows.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"

namespace {

constexpr uint32_t PACK_CHAR_STARTER_CHUNK = CONST_CHUNK_ITEM + 9; // the item module's starter table
// The hair and skin colour lists: a {first, count} record per (race, profession), race by race.
constexpr uint32_t PACK_CHAR_COLOUR_LIST_CHUNKS[2] = {CONST_CHUNK_APPEARANCE + 2, CONST_CHUNK_APPEARANCE + 4};
constexpr uint32_t PACK_CHAR_COLOURS = 4;
// The colour records those lists name, as the composite turns them into an adjustment of the part's art:
// brightness (128 keeps it), contrast (64: x1), hue (a turn in 256 steps), saturation (64: x1), value (128:
// x1). A record of zeros would take every texel to black.
constexpr uint32_t PACK_CHAR_COLOUR_CHUNKS[2] = {CONST_CHUNK_APPEARANCE + 1, CONST_CHUNK_APPEARANCE + 3};
constexpr ConstAppearanceColor PACK_CHAR_COLOUR_RECORDS[2][PACK_CHAR_COLOURS] = {
    {{{128, 64, 0, 64, 128}},
     {{112, 64, 6, 72, 96}},
     {{140, 60, 20, 56, 150}},
     {{124, 64, 250, 96, 120}}}, // hair
    {{{128, 64, 0, 64, 128}},
     {{134, 64, 4, 56, 136}},
     {{120, 64, 6, 72, 112}},
     {{112, 64, 8, 80, 96}}}, // skin
};

// The composite texture layout: the one region of the laid-out component of each blit texture, as large as
// that component's art (body part 3's skin, the armour piece's, the emblem part's) and centred, where the
// fixture parts' texture coordinates sample.
constexpr unsigned PACK_CHAR_LAID_OUT_BLITS = 3;
constexpr unsigned PACK_CHAR_LAID_OUT_COMPONENT[PACK_CHAR_LAID_OUT_BLITS] = {3, 6, 7};
constexpr unsigned PACK_CHAR_LAID_OUT_ART[PACK_CHAR_LAID_OUT_BLITS][2] = {{128, 64}, {128, 128}, {64, 64}};

} // namespace

void PackCharStarterRows(HRiff riff) {
    // Rows by [chapter - 1][type][profession]: the first profession's type 0 in every chapter.
    PackConstWriteRows(riff, ConstItemTables(), PACK_CHAR_STARTER_CHUNK, [](ConstWriter& writer, unsigned row) {
        const unsigned profession = row % CHAR_PROFESSIONS, type = row / CHAR_PROFESSIONS % ITEM_STARTER_TYPES;
        const bool worn = profession == PACK_CPS_PROFESSIONS[0] && type == 0;
        writer.U32(worn ? PACK_CPS_ID_ITEM_MASKED : 0);
        writer.U32(PACK_CHAR_STARTER_SECOND);
    });
}

void PackCharColourRows(HRiff riff) {
    for (unsigned kind = 0; kind < 2; ++kind) {
        PackConstWriteRows(riff, ConstAppearanceTables(), PACK_CHAR_COLOUR_CHUNKS[kind],
                          [kind](ConstWriter& writer, unsigned row) {
                              const ConstAppearanceColor none = {};
                              const ConstAppearanceColor& color =
                                  row < PACK_CHAR_COLOURS ? PACK_CHAR_COLOUR_RECORDS[kind][row] : none;
                              for (unsigned sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
                                  for (const uint8_t byte : color.bytes) writer.U8(byte);
                              writer.U32(0); // flag word
                          });
    }
    for (const uint32_t chunkId : PACK_CHAR_COLOUR_LIST_CHUNKS) {
        PackConstWriteRows(riff, ConstAppearanceTables(), chunkId, [](ConstWriter& writer, unsigned row) {
            const bool fixtureRace = row / CHAR_PROFESSIONS == PACK_CPS_RACE;
            writer.U32(0);
            writer.U32(fixtureRace ? PACK_CHAR_COLOURS : 0);
        });
    }
}

void PackCharLayoutRows(HRiff riff) {
    constexpr uint32_t LAYOUT_CHUNK = CONST_CHUNK_ITEM + 10; // [profession][sex][blit id]
    PackConstWriteRows(riff, ConstItemTables(), LAYOUT_CHUNK, [](ConstWriter& writer, unsigned row) {
        const unsigned blit = row % MODEL_NUM_TEX_BLITIDS, profession = row / MODEL_NUM_TEX_BLITIDS / 2;
        const bool fixture =
            (profession == PACK_CPS_PROFESSIONS[0] || profession == PACK_CPS_PROFESSIONS[1]) &&
            blit < PACK_CHAR_LAID_OUT_BLITS;
        const unsigned component = fixture ? PACK_CHAR_LAID_OUT_COMPONENT[blit] : COMPOSITE_COMPONENTS;
        for (unsigned k = 0; k <= COMPOSITE_COMPONENTS; ++k) writer.U32(k <= component ? 0 : 1);
        ConstCompositeRect region = {};
        if (fixture) {
            const ConstCompositeDims dims = ConstCompositeGetDims(blit);
            const unsigned width = PACK_CHAR_LAID_OUT_ART[blit][0], height = PACK_CHAR_LAID_OUT_ART[blit][1];
            const uint32_t left = (dims.width - width) / 2, top = (dims.height - height) / 2;
            region = {left, top, left + width, top + height};
        }
        for (unsigned r = 0; r < COMPOSITE_LAYOUT_RECTS; ++r) {
            const ConstCompositeRect rect = r == 0 ? region : ConstCompositeRect{};
            for (const uint32_t value : {rect.left, rect.top, rect.right, rect.bottom}) writer.U32(value);
        }
    });
}
