// BenchSkillTable.h: the skill table loaded from its placeholder rows with a benchmark's own records written
// over them, and the placeholder rows put back afterwards.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"

// patch(records, recordBytes) rewrites rows of the placeholder (record i at records + i * recordBytes)
// before the table reads them and takes them into use.
template <typename F> void BenchSkillTableLoad(F patch) {
    const ConstTableList list = ConstSkillTables();
    for (unsigned n = 0; n < list.count; ++n) {
        if (list.tables[n].chunkId != CONST_CHUNK_SKILL) continue;
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        list.tables[n].writePlaceholder(writer);
        patch(bytes.Ptr(), list.tables[n].recordBytes);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (list.tables[n].read(reader)) list.tables[n].commit();
    }
}

inline void BenchSkillTableRestore() {
    BenchSkillTableLoad([](uint8_t*, unsigned) {});
}
