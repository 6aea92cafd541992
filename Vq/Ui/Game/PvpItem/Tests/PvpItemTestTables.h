// PvpItemTestTables.h: a table image whose PvP item and unlock rows a test, benchmark or fuzz target gives
// (the rest of the image the placeholder rows), loaded through ConstLoadTables.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstLoad.h"

#include <cstdint>
#include <utility>
#include <vector>

// A row with used false still takes its place in the table and keeps its other fields; only its
// first word is written as 0.
struct PvpItemTestItemRow {
    bool used;
    uint32_t type, profession, chapter, kind; // type 2-46, profession 1-11, chapter 0-3
};
struct PvpItemTestUnlockRow {
    bool used;
    uint32_t type, chapter, kind, flags, profession; // type 0-46, chapter 0-3, flags 0-2, profession 1-11
};

// item(index) and unlock(index) give the rows; unlock sort keys are the indexes.
template <class ItemRows, class UnlockRows>
std::vector<uint8_t> PvpItemTestImage(ItemRows item, UnlockRows unlock) {
    TArray<uint8_t> placeholder, items, unlocks, image;
    ConstImageWritePlaceholder(&placeholder);
    ConstWriter wi(&items);
    // The row count leads the chunk, and the loop calls item once for each index below
    // ITEM_PVP_ITEM_COUNT, so the callback must answer them all.
    wi.U32(ITEM_PVP_ITEM_COUNT);
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const PvpItemTestItemRow row = item(i);
        // The order of this list is the order of the words in the row: used row 5 starts with
        // 1005, an unused one with 0.
        for (uint32_t field : {row.used ? 1000 + i : 0u, CONST_NO_TEXT, row.type, 0u, row.profession, row.chapter,
                               row.kind})
            wi.U32(field);
        // Zero words fill the row to its full length, so that the next row starts where a reader
        // of fixed-size rows expects it.
        for (unsigned w = 0; w < 1 + ITEM_PVP_ITEM_WORDS; ++w) wi.U32(0);
    }
    ConstWriter wu(&unlocks);
    wu.U32(ITEM_PVP_UNLOCK_COUNT);
    for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        const PvpItemTestUnlockRow row = unlock(i);
        for (uint32_t field : {row.used ? 2000 + i : 0u, CONST_NO_TEXT, row.type, row.chapter, row.kind, row.flags,
                               row.profession, i})
            wu.U32(field);
        for (unsigned w = 0; w < 1 + ITEM_PVP_UNLOCK_WORDS; ++w) wu.U32(0);
    }
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    // The + 0u helps keep both pairs of one type, which the braced list needs.
    for (auto [chunk, bytes] : {std::pair{CONST_CHUNK_ITEM + 0u, &items}, std::pair{CONST_CHUNK_ITEM + 1u, &unlocks}}) {
        TArray<uint8_t>* out = RiffChunkWriteLock(riff, chunk);
        // Without the Clear the given rows would follow the placeholder's rows instead of
        // replacing them.
        out->Clear();
        out->Add(bytes->Ptr(), bytes->Count());
        RiffChunkWriteUnlock(riff, chunk);
    }
    RiffWrite(riff, &image);
    HandleClose(riff);
    return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
}

// The result is the loader's own answer, so a caller can also check that an image is refused.
template <class ItemRows, class UnlockRows> bool PvpItemTestLoad(ItemRows item, UnlockRows unlock) {
    const std::vector<uint8_t> image = PvpItemTestImage(item, unlock);
    return ConstLoadTables((unsigned)image.size(), image.data());
}

inline void PvpItemTestLoadPlaceholder() {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    ConstLoadTables(placeholder.Count(), placeholder.Ptr());
}
