// CpsFixtureColours.h: what player figures need beside the composite fixture (whose description they use as
// it is served), for tests, fuzzing and benchmarks: the appearance tables get skin and hair colours for race
// 0.
#pragma once

#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstImage.h"

// Four hair and four skin colours for every profession of race 0 (the placeholder tables have none): false
// when a table refuses them.
inline bool CpsFixtureColours() {
    for (const uint32_t chunk : {CONST_CHUNK_APPEARANCE + 2, CONST_CHUNK_APPEARANCE + 4}) {
        const ConstTableList list = ConstAppearanceTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            if (table.chunkId != chunk) continue;
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            table.writePlaceholder(writer);
            for (unsigned profession = 0; profession < 11; ++profession) bytes[profession * 8 + 4] = 4;
            ConstReader reader(bytes.Ptr(), bytes.Count());
            if (!table.read(reader)) return false;
            table.commit();
        }
    }
    return true;
}
