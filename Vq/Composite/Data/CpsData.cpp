// CpsData.cpp: the composite data file's reader and the tables it fills: records by composite id and the
// base lists by race group, profession and type, all in one shared pool of ids.
#include "Vq/Composite/Data/CpsData.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstChar.h"

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The lists of one race group: {count, offset into the pool} for each (profession, type).
struct CpsDataGroup {
    uint16_t count[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
    uint32_t offset[COMPOSITE_PROFESSIONS][COMPOSITE_TYPES];
};

struct CpsDataTables {
    std::vector<CompositeRecord> items;
    std::vector<uint16_t> pool;
    std::vector<CpsDataGroup> groups;
};

CpsDataTables s_cpsData;

uint32_t CpsDataReadU32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

// Reads little-endian words from the file; Take* are false when the data ends first.
class CpsDataReader {
public:
    CpsDataReader(const uint8_t* data, size_t bytes) : m_at(data), m_end(data + bytes) {}
    size_t Left() const { return (size_t)(m_end - m_at); }
    bool TakeU8(uint8_t* value) {
        if (Left() < 1) return false;
        *value = *m_at++;
        return true;
    }
    bool TakeU16(uint16_t* value) {
        if (Left() < 2) return false;
        *value = (uint16_t)(m_at[0] | m_at[1] << 8);
        m_at += 2;
        return true;
    }
    const uint8_t* At() const { return m_at; }
    void Skip(size_t bytes) { m_at += bytes; }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

// The race groups' lists into tables; false (with an Error line) when a list runs past the end.
bool CpsDataParseLists(CpsDataReader& reader, CpsDataTables* tables) {
    uint8_t groups = 0;
    if (!reader.TakeU8(&groups)) {
        LogMsg(LOG_ERROR, "CpsDataLoad: the file ends before its race group count");
        return false;
    }
    tables->groups.resize(groups);
    for (unsigned g = 0; g < groups; ++g) {
        CpsDataGroup& group = tables->groups[g];
        for (unsigned p = 0; p < COMPOSITE_PROFESSIONS; ++p) {
            for (unsigned t = 0; t < COMPOSITE_TYPES; ++t) {
                uint16_t count = 0;
                if (!reader.TakeU16(&count) || reader.Left() < (size_t)count * 2) {
                    LogMsg(LOG_ERROR, "CpsDataLoad: list (group %u, profession %u, type %u) runs past the end",
                           g, p, t);
                    return false;
                }
                group.count[p][t] = count;
                const size_t offset = tables->pool.size();
                group.offset[p][t] = (uint32_t)offset;
                tables->pool.resize(offset + count);
                const uint8_t* ids = reader.At();
                for (unsigned i = 0; i < count; ++i)
                    tables->pool[offset + i] = (uint16_t)(ids[2 * i] | ids[2 * i + 1] << 8);
                reader.Skip((size_t)count * 2);
            }
        }
    }
    return true;
}

// The records up to the end; false (with an Error line) when a file id is cut off or names the reserved bit.
// Why two passes: the first counts the records from their type words, so the table is sized once and the
// second fills it in place.
bool CpsDataParseRecords(CpsDataReader& reader, CpsDataTables* tables) {
    const uint8_t* const start = reader.At();
    const size_t left = reader.Left();
    size_t count = 0;
    for (size_t at = 0; left - at >= 4;) {
        const uint32_t type = CpsDataReadU32(start + at);
        const size_t files = (size_t)std::popcount(type & COMPOSITE_TYPE_FILE_MASK);
        if ((left - at - 4) / 4 < files) {
            LogMsg(LOG_ERROR, "CpsDataLoad: record %u ends inside its file ids", (unsigned)count);
            return false;
        }
        at += 4 + 4 * files;
        ++count;
    }
    tables->items.resize(count);
    const uint8_t* at = start;
    for (size_t id = 0; id < count; ++id) {
        CompositeRecord& record = tables->items[id];
        record.type = CpsDataReadU32(at);
        at += 4;
        uint32_t slots = record.type & COMPOSITE_TYPE_FILE_MASK;
        for (unsigned k = 0; k < COMPOSITE_FILES; ++k) record.file[k] = 0;
        while (slots) {
            const unsigned k = (unsigned)std::countr_zero(slots);
            slots &= slots - 1;
            record.file[k] = CpsDataReadU32(at);
            at += 4;
            // Why: such an id has no archive path; the file is corrupt rather than a record to skip.
            if (record.file[k] & FILE_ID_RESERVED_BIT) {
                LogMsg(LOG_ERROR, "CpsDataLoad: record %u names file id 0x%x with the reserved bit", (unsigned)id,
                       record.file[k]);
                return false;
            }
        }
    }
    reader.Skip((size_t)(at - start));
    return true;
}

// Records of a type or profession the tables have no room for are kept as unusable (DEV) ones, and list ids
// that name no record leave their list, so that no lookup goes out of range later.
void CpsDataCheck(CpsDataTables* tables) {
    const size_t count = tables->items.size();
    for (size_t id = 0; id < count; ++id) {
        CompositeRecord& record = tables->items[id];
        if (record.type & COMPOSITE_TYPE_DEV) continue;
        const unsigned type = CpsRecordType(record), profession = CpsRecordProfession(record);
        if (type >= COMPOSITE_TYPES || profession >= COMPOSITE_PROFESSIONS) {
            LogMsg(LOG_ERROR, "CpsDataLoad: record %u has type %u and profession %u; kept as unusable",
                   (unsigned)id, type, profession);
            record.type |= COMPOSITE_TYPE_DEV;
        }
    }
    for (size_t g = 0; g < tables->groups.size(); ++g) {
        CpsDataGroup& group = tables->groups[g];
        for (unsigned p = 0; p < COMPOSITE_PROFESSIONS; ++p) {
            for (unsigned t = 0; t < COMPOSITE_TYPES; ++t) {
                uint16_t* ids = tables->pool.data() + group.offset[p][t];
                unsigned kept = 0;
                for (unsigned i = 0; i < group.count[p][t]; ++i) {
                    if (ids[i] && ids[i] < count) {
                        ids[kept++] = ids[i];
                        continue;
                    }
                    LogMsg(LOG_ERROR, "CpsDataLoad: list (group %u, profession %u, type %u) names id %u of %u records; left out",
                           (unsigned)g, p, t, ids[i], (unsigned)count);
                }
                group.count[p][t] = (uint16_t)kept;
            }
        }
    }
}

} // namespace

bool CpsDataLoadMemory(const void* data, unsigned bytes) {
    CpsDataTables tables;
    CpsDataReader reader((const uint8_t*)data, data ? bytes : 0);
    if (!CpsDataParseLists(reader, &tables) || !CpsDataParseRecords(reader, &tables)) return false;
    CpsDataCheck(&tables);
    s_cpsData = std::move(tables);
    return true;
}

bool CpsDataLoad(uint32_t fileId) {
    unsigned error = 0;
    HFile file = FileOpenId(fileId, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(LOG_ERROR, "CpsDataLoad: composite data file %u is missing (code %u)", fileId, error);
        return false;
    }
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    const bool parsed = CpsDataLoadMemory(data, bytes);
    FileUnlock(file, data);
    HandleClose(file);
    if (parsed) return true;
    // Why: a corrupt copy would be read again at every start; without it the next start fetches the file.
    FileDelete(nullptr, fileId);
    ArchiveFlush(nullptr, false);
    LogMsg(LOG_ERROR, "CpsDataLoad: composite data file %u is corrupt; removed from the archive", fileId);
    return false;
}

void CpsDataClear() {
    s_cpsData = CpsDataTables();
}

unsigned CpsDataGetRecordCount() {
    return (unsigned)s_cpsData.items.size();
}

unsigned CpsDataGetRaceGroups() {
    return (unsigned)s_cpsData.groups.size();
}

const CompositeRecord& CpsDataGetRecord(uint32_t id) {
    if (!id) ASSERT_TEXT("id != 0");
    if (id >= s_cpsData.items.size()) ASSERT_TEXT("id < s_items.Count()");
    return s_cpsData.items[id];
}

const uint16_t* CpsDataGetBaseList(unsigned type, unsigned race, unsigned profession, unsigned* count) {
    if (profession >= COMPOSITE_PROFESSIONS) ASSERT_TEXT("profession < arrsize(s_type[0].count)");
    if (type >= COMPOSITE_TYPES) ASSERT_TEXT("type < arrsize(s_type[0].count[0])");
    if (!count) ASSERT_TEXT("count");
    *count = 0;
    const size_t groups = s_cpsData.groups.size();
    if (race >= groups) return nullptr;
    const CpsDataGroup* group = &s_cpsData.groups[race];
    if (!group->count[profession][type]) {
        const unsigned chapter = ConstCharGetProfessionChapter(profession);
        const unsigned fallback = chapter ? chapter - 1 : 0;
        group = &s_cpsData.groups[fallback < groups ? fallback : 0];
        if (!group->count[profession][type]) return nullptr;
    }
    *count = group->count[profession][type];
    return s_cpsData.pool.data() + group->offset[profession][type];
}

void CpsDataFileIdToPath(uint32_t fileId, wchar* path, unsigned pathLength) {
    if (!fileId) ASSERT_TEXT("fileId");
    if (fileId & FILE_ID_RESERVED_BIT) ASSERT_TEXT("!(fileId & FILE_ID_RESERVED_BIT)");
    if (pathLength < FILE_ID_MAX_PATH) ASSERT_TEXT("pathLength >= FILE_ID_MAX_PATH");
    FileIdToPath(fileId, path);
}
