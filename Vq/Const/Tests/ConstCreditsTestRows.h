// ConstCreditsTestRows.h: loads the placeholder table image with the credits table replaced by a test's
// rows (the rest of the CONST_CREDITS_ROWS rows: chapter 9, no texts).
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"
#include "Vq/Const/ConstCredits.h"
#include "Vq/Const/ConstLoad.h"

#include <vector>

// The image bytes; ConstLoadTables takes them.
inline std::vector<uint8_t> ConstCreditsTestImage(const std::vector<ConstCreditsRow>& rows) {
    TArray<uint8_t> placeholder, chunk, image;
    ConstImageWritePlaceholder(&placeholder);
    ConstWriter writer(&chunk);
    writer.U32(CONST_CREDITS_ROWS);
    for (unsigned i = 0; i < CONST_CREDITS_ROWS; ++i) {
        const ConstCreditsRow row =
            i < rows.size() ? rows[i] : ConstCreditsRow{9, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT, CONST_NO_TEXT};
        for (uint32_t field : {row.chapter, row.title, row.subtitle, row.names, row.secondNames}) writer.U32(field);
    }
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    TArray<uint8_t>* out = RiffChunkWriteLock(riff, CONST_CHUNK_CREDITS);
    out->Add(chunk.Ptr(), chunk.Count());
    RiffChunkWriteUnlock(riff, CONST_CHUNK_CREDITS);
    RiffWrite(riff, &image);
    HandleClose(riff);
    return std::vector<uint8_t>(image.Ptr(), image.Ptr() + image.Count());
}

inline bool ConstCreditsTestLoad(const std::vector<ConstCreditsRow>& rows) {
    const std::vector<uint8_t> image = ConstCreditsTestImage(rows);
    return ConstLoadTables((unsigned)image.size(), image.data());
}
