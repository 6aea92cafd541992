// LdTestTables.h: the loading screen tests' missions: the placeholder table image with the regions of a few
// missions set, loaded as the start-up loads the tables; and the placeholder image again.
#pragma once

#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"

#include "Base/Rtl/Handle.h"
#include "Base/Services/Riff.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

// Missions whose regions the tests set: two inside the picture table, one past it.
constexpr uint32_t LD_TEST_MISSION_REGION12 = 3, LD_TEST_MISSION_REGION26 = 4, LD_TEST_MISSION_REGION27 = 5;

// Call under ASSERT_NO_FATAL_FAILURE.
inline void LdTestLoadRegions() {
    TArray<uint8_t> placeholder, image;
    ConstImageWritePlaceholder(&placeholder);
    const ConstTable& clients = ConstMissionTables().tables[0];
    HRiff riff = RiffOpen(RIFF_CREATE_WRITE, placeholder.Count(), placeholder.Ptr());
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, clients.chunkId, &bytes);
    std::vector<uint8_t> rows(data, data + bytes);
    RiffChunkUnlock(riff, clients.chunkId);
    const std::pair<uint32_t, uint32_t> regions[] = {
        {LD_TEST_MISSION_REGION12, 12}, {LD_TEST_MISSION_REGION26, 26}, {LD_TEST_MISSION_REGION27, 27}};
    for (const auto& [mission, region] : regions) {
        // The record's fields are written in their order, one 32-bit word each, after the count word.
        const size_t offset = 4 + mission * clients.recordBytes + offsetof(ConstMissionClientData, region);
        ASSERT_LE(offset + sizeof region, rows.size());
        memcpy(rows.data() + offset, &region, sizeof region);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, clients.chunkId);
    chunk->Add(rows.data(), (unsigned)rows.size());
    RiffChunkWriteUnlock(riff, clients.chunkId);
    RiffWrite(riff, &image);
    HandleClose(riff);
    ASSERT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
}

inline void LdTestLoadPlaceholderTables() {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}
