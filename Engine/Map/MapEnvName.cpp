// MapEnvName.cpp: the process-wide pool of the environment's file names, one reference-counted copy per
// name, so that the layers compare names by pointer.
#include "Engine/Map/MapEnv.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstddef>
#include <mutex>

namespace {

// Shares one counted copy of each file name across the process, so equal names acquired from here
// have equal pointers. Acquire finds or adds a node and raises its count; release lowers it and
// frees the node at zero. The record functions do this for all eight names an EnvRecord holds. One
// lock guards the table, including its set-up on first use, so Pool() must be called with the lock
// held.
struct PoolName {
    uint32_t count; // the name head: the count, then the name (FindName reads it there)
    wchar* name;
    CHashLink link;
};
static_assert(offsetof(PoolName, name) == HASH_NAME_OFFSET);

std::mutex& PoolLock() {
    static std::mutex lock;
    return lock;
}
THashTable<PoolName>& Pool() {
    static THashTable<PoolName> pool;
    if (!pool.SlotCount()) pool.Initialize(offsetof(PoolName, link), 8);
    return pool;
}

} // namespace

// The result stays valid until the releases match the acquires: two acquires of a name return one
// pointer with a count of 2, and the second release frees it.
const wchar* EnvNameAcquire(const wchar* name) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> guard(PoolLock());
    THashTable<PoolName>& pool = Pool();
    PoolName* node = pool.FindName(name);
    if (!node) {
        // Starts at 0 because the shared increment below counts this first user too.
        node = new PoolName{0, StrDup(name), {}};
        pool.Add(node, StrHashI(name));
    }
    ++node->count;
    return node->name;
}

void EnvNameRelease(const wchar* name) {
    if (!name) return;
    std::lock_guard<std::mutex> guard(PoolLock());
    THashTable<PoolName>& pool = Pool();
    // The search is by name, not by pointer, so the argument need not be the pool's own copy.
    PoolName* node = pool.FindName(name);
    if (!node) ASSERT_TEXT("EnvNameRelease: name not in the pool");
    if (--node->count) return;
    // Unlinked first, while the node and its name still exist. The argument may be that very name,
    // so it must not be read after the free.
    pool.Unlink(node);
    MemFree(node->name);
    delete node;
}

unsigned EnvNameCount(const wchar* name) {
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(PoolLock());
    const PoolName* node = Pool().FindName(name);
    return node ? node->count : 0;
}

// Overwrites the record's pointers with the pool's. Plain copying of a record adds no references,
// so each acquire needs exactly one release.
void EnvRecordAcquire(EnvRecord* record) {
    const wchar** names[] = {&record->clouds.cloudTexture, &record->extraName,
                             &record->sky.skyTexture[0],   &record->sky.skyTexture[1],
                             &record->sky.skyTexture[2],   &record->sky.sunTexture,
                             &record->water.waterPattern,  &record->water.waterPerturbation};
    for (const wchar** name : names) *name = EnvNameAcquire(*name);
}

// The record keeps its old pointers, which may now dangle; the caller must overwrite or discard
// it. This list must name the same fields as EnvRecordAcquire, or counts drift.
void EnvRecordRelease(const EnvRecord& record) {
    const wchar* const names[] = {record.clouds.cloudTexture, record.extraName,
                                  record.sky.skyTexture[0],   record.sky.skyTexture[1],
                                  record.sky.skyTexture[2],   record.sky.sunTexture,
                                  record.water.waterPattern,  record.water.waterPerturbation};
    for (const wchar* name : names) EnvNameRelease(name);
}
