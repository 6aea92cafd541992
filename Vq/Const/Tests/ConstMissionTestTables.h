// ConstMissionTestTables.h: the placeholder table image with a few words of some missions' client records
// set, loaded as the start-up loads the tables, for the tests of what reads those records.
#pragma once

#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// One 32-bit field of a mission's client record: its offset in ConstMissionClientData and its value.
struct ConstTestMissionWord {
    uint32_t mission;
    size_t fieldOffset;
    uint32_t value;
};

// Call under ASSERT_NO_FATAL_FAILURE.
inline void ConstTestLoadMissionWords(std::initializer_list<ConstTestMissionWord> words) {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    const ConstTable& clients = ConstMissionTables().tables[0];
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, clients.chunkId, &bytes);
    std::vector<uint8_t> rows(data, data + bytes);
    RiffChunkUnlock(riff, clients.chunkId);
    for (const ConstTestMissionWord& word : words) {
        // The record's fields are written in their order, one 32-bit word each, after the count word.
        const size_t offset = 4 + word.mission * clients.recordBytes + word.fieldOffset;
        ASSERT_LE(offset + sizeof word.value, rows.size());
        memcpy(rows.data() + offset, &word.value, sizeof word.value);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, clients.chunkId);
    chunk->Add(rows.data(), (unsigned)rows.size());
    RiffChunkWriteUnlock(riff, clients.chunkId);
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
}
