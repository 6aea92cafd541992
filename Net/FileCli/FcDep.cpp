// FcDep.cpp: the dependency table held in memory, its loading and parsing, and the expansion of requested
// base ids into files in dependency order.
#include "Net/FileCli/FcDep.h"

#include "Base/Rtl/Log.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <algorithm>
#include <unordered_map>

namespace {

struct FcDepRecord {
    uint32_t baseId;
    uint32_t fileId;
    uint32_t count; // dependencies
    uint32_t first; // index of the first in the shared array
};

struct FcDepTable {
    std::vector<FcDepRecord> records;              // in the order added
    std::unordered_map<uint32_t, uint32_t> byBase; // base id -> record index
    std::vector<uint32_t> dependencies;            // every entry's, back to back
};

CPlatCritSect s_tableLock;
FcDepTable s_table;

uint32_t Word(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Walks the file's entries, handing each to add (fileId, baseId, first dependency's byte offset, count):
// FCDEP_OK or the error where the walk stopped; add answers false to stop with a duplicate.
template <typename F> unsigned Walk(unsigned bytes, const void* data, F add) {
    const uint8_t* p = (const uint8_t*)data;
    if (!p || bytes < 4) return FCDEP_ERROR_SHORT;
    if (Word(p)) return FCDEP_ERROR_HEADER;
    unsigned pos = 4;
    while (pos < bytes) {
        if (bytes - pos < 8) return FCDEP_ERROR_SHORT;
        const uint32_t fileId = Word(p + pos), baseId = Word(p + pos + 4);
        if (!fileId) return FCDEP_ERROR_FILE_ID;
        if (!baseId) return FCDEP_ERROR_BASE_ID;
        // Why: the archive stores a version under the id range from its base id up to its file id; a file id
        // below it names no range, so the file could never count as stored and would be fetched for ever.
        if (fileId < baseId) return FCDEP_ERROR_FILE_BELOW_BASE;
        const unsigned first = pos + 8;
        unsigned end = first;
        while (bytes - end >= 4 && Word(p + end)) end += 4;
        if (bytes - end < 4) return FCDEP_ERROR_UNTERMINATED;
        if (!add(fileId, baseId, p + first, (end - first) / 4)) return FCDEP_ERROR_DUPLICATE_BASE;
        pos = end + 4;
    }
    return FCDEP_OK;
}

bool AddTo(FcDepTable& table, uint32_t baseId, uint32_t fileId, unsigned count, const uint8_t* deps) {
    if (!table.byBase.emplace(baseId, (uint32_t)table.records.size()).second) {
        LogMsg(LOG_ERROR, "FcDepAdd: base id %#x has two entries", baseId);
        return false;
    }
    table.records.push_back({baseId, fileId, count, (uint32_t)table.dependencies.size()});
    for (unsigned i = 0; i < count; ++i) table.dependencies.push_back(Word(deps + 4 * i));
    return true;
}

} // namespace

// The expansion's stack, and per-record stamps of the current call: emitted, and on the current path.
struct FcDepWorkSet {
    std::vector<uint32_t> stack; // record index << 1 | marked
    std::vector<uint32_t> emitted;
    std::vector<uint32_t> onPath;
    std::vector<FcDepPair> out;
    uint32_t stamp;
};

unsigned FcDepLoad(unsigned bytes, const void* data) {
    FcDepTable table;
    table.dependencies.reserve(bytes / 4);
    const unsigned error =
        Walk(bytes, data, [&](uint32_t fileId, uint32_t baseId, const uint8_t* deps, unsigned count) {
            return AddTo(table, baseId, fileId, count, deps);
        });
    if (error) {
        LogMsg(LOG_ERROR,
               "FcDepLoad: the dependency table of %u bytes is malformed (%u); the table held stays", bytes,
               error);
        return error;
    }
    table.dependencies.shrink_to_fit();
    CPlatCritSectScope scope(s_tableLock);
    s_table = std::move(table);
    return FCDEP_OK;
}

bool FcDepAdd(uint32_t baseId, uint32_t fileId, unsigned count, const uint32_t* dependencies) {
    std::vector<uint8_t> bytes(4 * (size_t)count);
    for (unsigned i = 0; i < count; ++i)
        for (unsigned k = 0; k < 4; ++k) bytes[4 * i + k] = (uint8_t)(dependencies[i] >> (8 * k));
    CPlatCritSectScope scope(s_tableLock);
    return AddTo(s_table, baseId, fileId, count, bytes.data());
}

void FcDepReleaseAll() {
    CPlatCritSectScope scope(s_tableLock);
    s_table = FcDepTable{};
}

bool FcDepSort(std::vector<FcDepPair>* pairs, FcDepWorkSet** workSet, bool noDependencies) {
    if (!*workSet) *workSet = new FcDepWorkSet{};
    FcDepWorkSet& work = **workSet;
    CPlatCritSectScope scope(s_tableLock);
    const size_t records = s_table.records.size();
    if (work.emitted.size() < records || !++work.stamp) {
        work.emitted.assign(records, 0);
        work.onPath.assign(records, 0);
        work.stamp = 1;
    }
    const uint32_t stamp = work.stamp;
    work.stack.clear();
    work.out.clear();
    for (size_t i = pairs->size(); i-- > 0;) {
        auto found = s_table.byBase.find((*pairs)[i].baseId);
        if (found != s_table.byBase.end())
            work.stack.push_back(found->second << 1 | (noDependencies ? 1 : 0));
    }
    while (!work.stack.empty()) {
        const uint32_t top = work.stack.back();
        work.stack.pop_back();
        const uint32_t index = top >> 1;
        const FcDepRecord& record = s_table.records[index];
        if (work.emitted[index] == stamp) continue;
        if ((top & 1) || !record.count) {
            work.emitted[index] = stamp;
            work.onPath[index] = 0;
            work.out.push_back({record.fileId, record.baseId});
            continue;
        }
        if (work.onPath[index] == stamp) {
            LogMsg(LOG_ERROR, "FcDepSort: base id %#x depends on itself through its dependencies",
                   record.baseId);
            return false;
        }
        work.onPath[index] = stamp;
        work.stack.push_back(index << 1 | 1);
        for (uint32_t k = 0; k < record.count; ++k) {
            const uint32_t dependency = s_table.dependencies[record.first + k];
            auto found = s_table.byBase.find(dependency);
            if (found == s_table.byBase.end()) {
                LogMsg(LOG_ERROR, "FcDep (%#x, %#x:%#x): the table lacks this dependency", dependency,
                       record.fileId, record.baseId);
                return false;
            }
            work.stack.push_back(found->second << 1);
        }
    }
    pairs->swap(work.out);
    return true;
}

void FcDepSortFree(FcDepWorkSet* workSet) {
    delete workSet;
}

void FcDepGetAll(std::vector<FcDepPair>* pairs) {
    CPlatCritSectScope scope(s_tableLock);
    for (const FcDepRecord& record : s_table.records) pairs->push_back({record.fileId, record.baseId});
}

unsigned FcDepParseList(unsigned bytes, const void* data, std::vector<FcDepPair>* pairs) {
    std::vector<FcDepPair> parsed;
    const unsigned error = Walk(bytes, data, [&](uint32_t fileId, uint32_t baseId, const uint8_t*, unsigned) {
        parsed.push_back({fileId, baseId});
        return true;
    });
    if (error) {
        LogMsg(LOG_ERROR, "FcDepParseList: the dependency table of %u bytes is malformed (%u)", bytes, error);
        return error;
    }
    pairs->swap(parsed);
    return FCDEP_OK;
}

unsigned FcDepParseSorted(unsigned bytes, const void* data, std::vector<FcDepPair>* pairs) {
    std::vector<FcDepPair> parsed;
    const unsigned error = FcDepParseList(bytes, data, &parsed);
    if (error) return error;
    std::sort(parsed.begin(), parsed.end(),
              [](const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; });
    parsed.push_back({0xFFFFFFFF, 0xFFFFFFFF});
    pairs->swap(parsed);
    return FCDEP_OK;
}
