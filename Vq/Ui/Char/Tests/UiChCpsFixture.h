// UiChCpsFixture.h: the composite fixture as the pregame character models need it, for their tests, fuzzing
// and benchmarks: the user interface's figures take their skeletons from base list 2, which the fixture
// fills only for the world's (list 1), and the appearance tables get skin and hair colours for race 0.
#pragma once

#include "Tools/Pack/PackComposite.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstImage.h"

// The fixture's description with base list 2 a copy of list 1 for each of its professions.
inline PackCpsDesc UiChCpsFixtureDesc() {
    PackCpsDesc desc = PackCpsFixtureDesc();
    for (unsigned profession : PACK_CPS_PROFESSIONS)
        desc.lists[PackCpsListIndex(PACK_CPS_RACE, profession, 2)] =
            desc.lists[PackCpsListIndex(PACK_CPS_RACE, profession, 1)];
    return desc;
}

// Four hair and four skin colours for every profession of race 0 (the placeholder tables have none): false
// when a table refuses them.
inline bool UiChCpsFixtureColours() {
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
