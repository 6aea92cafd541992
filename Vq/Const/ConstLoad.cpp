// ConstLoad.cpp: the table image's loader (every table's chunk checked and read into staging, then all
// committed together) and the writer of the placeholder image.
#include "Vq/Const/ConstLoad.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"

namespace {

constexpr unsigned CONST_LOAD_COUNT_BYTES = 4;

// Every table module, in the image's order.
constexpr FConstTables CONST_LOAD_MODULES[] = {
    ConstSkillTables, ConstMissionTables, ConstItemTables,       ConstTextTables,       ConstKeyTables,
    ConstCharTables,  ConstSealedTables,  ConstAppearanceTables, ConstWordFilterTables,
    ConstAvContentTables, ConstCreditsTables,
};

const FConstTables* s_loadModules = CONST_LOAD_MODULES;
unsigned s_loadModuleCount = arrsize(CONST_LOAD_MODULES);

// Calls visit(table) for every table of every module in order until one answers false; false then.
template <class Visit> bool ConstLoadForEachTable(Visit visit) {
    for (unsigned m = 0; m < s_loadModuleCount; ++m) {
        const ConstTableList list = s_loadModules[m]();
        for (unsigned t = 0; t < list.count; ++t)
            if (!visit(list.tables[t])) return false;
    }
    return true;
}

uint64_t ConstLoadChunkBytes(const ConstTable& table) {
    return CONST_LOAD_COUNT_BYTES + (uint64_t)table.count * table.recordBytes;
}

// The chunk's count word and size, then the table's read into its staging.
bool ConstLoadReadChunk(const ConstTable& table, const uint8_t* data, unsigned bytes) {
    ConstReader reader(data, bytes);
    const uint32_t count = reader.U32();
    if (!reader.Failed() && count != table.count) {
        LogMsg(LOG_ERROR, "ConstLoadTables: table \"%s\" holds %u records, not %u; the tables in use stay",
               table.name, count, table.count);
        return false;
    }
    // Why 64 bits: count x recordBytes of a large table must not wrap into a size a short chunk matches.
    const uint64_t expected = ConstLoadChunkBytes(table);
    if (bytes != expected) {
        LogMsg(
            LOG_ERROR,
            "ConstLoadTables: table \"%s\" is %u bytes, not %llu (the count and %u records of %u bytes); the "
            "tables in use stay",
            table.name, bytes, (unsigned long long)expected, table.count, table.recordBytes);
        return false;
    }
    if (!table.read(reader)) {
        LogMsg(LOG_ERROR, "ConstLoadTables: table \"%s\" refused its records; the tables in use stay",
               table.name);
        return false;
    }
    // The size was checked, so a read that takes more or fewer bytes disagrees with its own recordBytes.
    const bool readTookTheRecords = !reader.Failed() && !reader.Left();
    if (!readTookTheRecords)
        LogMsg(LOG_ERROR, "ConstLoadTables: the read of table \"%s\" left %u bytes (%s)", table.name,
               reader.Left(), reader.Failed() ? "and read past the end" : "of its records");
    ASSERT(readTookTheRecords);
    return true;
}

bool ConstLoadReadTable(HRiff riff, const ConstTable& table) {
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, table.chunkId, &bytes);
    if (!data) {
        LogMsg(LOG_ERROR, "ConstLoadTables: table \"%s\" (chunk 0x%x) is missing; the tables in use stay",
               table.name, table.chunkId);
        return false;
    }
    const bool read = ConstLoadReadChunk(table, (const uint8_t*)data, bytes);
    RiffChunkUnlock(riff, table.chunkId);
    return read;
}

} // namespace

bool ConstLoadTables(unsigned bytes, const void* image) {
    // Why before RiffOpen: it asserts on a header it refuses, and the image is data from outside.
    const unsigned type = image ? RiffGetType(bytes, image) : RIFF_TYPE_INVALID;
    if (type != CONST_IMAGE_TYPE) {
        LogMsg(LOG_ERROR,
               "ConstLoadTables: %u bytes are no table image (container type %u, not %u); the tables in use "
               "stay",
               bytes, type, CONST_IMAGE_TYPE);
        return false;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, image);
    const bool read =
        ConstLoadForEachTable([riff](const ConstTable& table) { return ConstLoadReadTable(riff, table); });
    HandleClose(riff);
    if (!read) return false;
    ConstLoadForEachTable([](const ConstTable& table) {
        table.commit();
        return true;
    });
    return true;
}

void ConstImageWritePlaceholder(TArray<uint8_t>* out) {
    HRiff riff = RiffCreate(CONST_IMAGE_TYPE);
    ConstLoadForEachTable([riff](const ConstTable& table) {
        unsigned bytes = 0;
        // Why: a second table with the same chunk id would silently take the first one's place.
        const bool chunkIdIsNew = !RiffChunkLock(riff, table.chunkId, &bytes);
        ASSERT(chunkIdIsNew);
        TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, table.chunkId);
        // Why: the tables' rows are written a field at a time; grown by the array's policy, the large tables
        // were copied over and over (most of a test's set-up time under the address checks).
        chunk->SetCount((unsigned)ConstLoadChunkBytes(table), 0);
        ConstWriter writer(chunk);
        writer.U32(table.count);
        table.writePlaceholder(writer);
        const bool placeholderFitsTheTable = chunk->Count() == ConstLoadChunkBytes(table);
        if (!placeholderFitsTheTable)
            LogMsg(LOG_ERROR, "ConstImageWritePlaceholder: table \"%s\" wrote %u bytes, not %llu", table.name,
                   chunk->Count(), (unsigned long long)ConstLoadChunkBytes(table));
        ASSERT(placeholderFitsTheTable);
        RiffChunkWriteUnlock(riff, table.chunkId);
        return true;
    });
    RiffWrite(riff, out);
    HandleClose(riff);
}

void ConstLoadTestSetModules(const FConstTables* modules, unsigned count) {
    s_loadModules = modules ? modules : CONST_LOAD_MODULES;
    s_loadModuleCount = modules ? count : arrsize(CONST_LOAD_MODULES);
}
