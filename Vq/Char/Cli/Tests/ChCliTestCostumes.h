// ChCliTestCostumes.h: the costume tables for character tests: the body and hat sets a test names written
// over the placeholder rows, given back when the object goes.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

// The costume tables holding the sets a test names ({set, aura, the profession-0 file of its first slot, and
// optionally for one more profession the files base + slot of a body, base of a hat}) over placeholder rows;
// destroyed, it gives the tables their placeholders back.
class ChAgentCostumes {
public:
    struct Row {
        unsigned set;
        uint32_t aura, fileId;
        unsigned profession = 0;
        uint32_t base = 0; // 0: that profession's files stay
    };
    ChAgentCostumes(std::initializer_list<Row> bodies, std::initializer_list<Row> hats) {
        Load(CH_AGENT_BODY_TABLE, bodies);
        Load(CH_AGENT_HAT_TABLE, hats);
    }
    ~ChAgentCostumes() {
        Load(CH_AGENT_BODY_TABLE, {});
        Load(CH_AGENT_HAT_TABLE, {});
    }

private:
    static constexpr uint32_t CH_AGENT_BODY_TABLE = CONST_CHUNK_ITEM + 11;
    static constexpr uint32_t CH_AGENT_HAT_TABLE = CONST_CHUNK_ITEM + 12;
    // Both kinds of row start with the aura, then the files of profession 0.
    static void Load(uint32_t chunkId, std::initializer_list<Row> rows) {
        const ConstTableList list = ConstItemTables();
        const ConstTable* table = nullptr;
        for (unsigned i = 0; i < list.count; ++i)
            if (list.tables[i].chunkId == chunkId) table = &list.tables[i];
        ASSERT_NE(table, nullptr);
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table->writePlaceholder(writer);
        const auto put = [&](unsigned offset, uint32_t value) {
            ASSERT_LE(offset + 4, bytes.Count());
            for (unsigned i = 0; i < 4; ++i) bytes[offset + i] = (uint8_t)(value >> 8 * i);
        };
        const unsigned slots = chunkId == CH_AGENT_BODY_TABLE ? 4 : 1;
        for (const Row& row : rows) {
            const unsigned record = (row.set - 1) * table->recordBytes;
            put(record, row.aura);
            put(record + 4, row.fileId);
            if (row.base)
                for (unsigned slot = 0; slot < slots; ++slot)
                    put(record + 4 + (row.profession * slots + slot) * 4, row.base + slot);
        }
        ConstReader reader(bytes.Ptr(), bytes.Count());
        ASSERT_TRUE(table->read(reader));
        table->commit();
    }
};
