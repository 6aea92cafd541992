// DdiId.cpp: the id pools of the driver-interface objects, and per device context the bit sets of what it
// built and of the textures it used since its last flush.
#include "Engine/Gr/DdiId.h"

#include "Base/Rtl/IdMgr.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <cstring>
#include <mutex>

namespace {

// One pool per type; no two pool locks are ever held together.
// Why a plain mutex: a pool's lock is held only inside one pool call and never entered again from it.
struct IdPool {
    std::mutex lock;
    TIdMgr<CDdiObject> ids;
};
constinit IdPool s_idMgr[DDI_IDS];

// Per context: DDI_IDS sets of built objects, then the used-texture set. Bit n of a set is bit n % 32 of
// word n / 32.
constexpr unsigned SETS_PER_CONTEXT = DDI_IDS + 1;
constexpr unsigned TOUCHED = DDI_IDS;
constexpr unsigned SET_CHUNK_WORDS = 64;
// Flat: set s of context c is entry c * SETS_PER_CONTEXT + s. With types 0-10 that is twelve sets
// per context, so type 3 of context 2 is entry 27.
constinit TArray<TArray<uint32_t>> s_idContext;
// Nonzero once some context has built an object of the type. It stays set when objects or contexts
// go, so it only spares DdiIdRelease and DdiIdNotifyTextureRect a pointless scan.
constinit uint32_t s_idCreated[DDI_IDS];

IdPool& Pool(uint32_t type) {
    if (!(type < DDI_IDS)) ASSERT_TEXT("type < DDI_IDS");
    return s_idMgr[type];
}

unsigned ContextCount() {
    return s_idContext.Count() / SETS_PER_CONTEXT;
}

// Does not check the context: callers first grow the records or compare with ContextCount.
TArray<uint32_t>& Set(uint32_t contextIndex, unsigned set) {
    return s_idContext[contextIndex * SETS_PER_CONTEXT + set];
}

// Fills gaps too: with one record and contextIndex 3 it adds records 1, 2 and 3, all empty. The
// old count is read before New, since ContextCount changes with it.
void GrowContexts(uint32_t contextIndex) {
    const unsigned have = ContextCount();
    if (contextIndex < have) return;
    TArray<uint32_t>* added = s_idContext.New((contextIndex + 1 - have) * SETS_PER_CONTEXT);
    for (unsigned i = 0; i < (contextIndex + 1 - have) * SETS_PER_CONTEXT; ++i)
        added[i].SetChunk(SET_CHUNK_WORDS);
}

// Bit 70 is bit 6 of word 2, so the set must have at least three words first.
void SetBit(TArray<uint32_t>& set, uint32_t bit) {
    const unsigned words = bit / 32 + 1;
    if (set.Count() < words) {
        const unsigned old = set.Count();
        set.SetCount(words);
        // Words gained by growth must start at zero, or ids nobody marked would read as set.
        memset(set.Ptr() + old, 0, (words - old) * sizeof(uint32_t));
    }
    set[bit / 32] |= 1u << (bit % 32);
}

// Clears the bit; true when it was set.
bool TakeBit(TArray<uint32_t>& set, uint32_t bit) {
    if (bit / 32 >= set.Count()) return false;
    uint32_t& word = set[bit / 32];
    const uint32_t mask = 1u << (bit % 32);
    if (!(word & mask)) return false;
    word &= ~mask;
    return true;
}

bool HasBit(const TArray<uint32_t>& set, uint32_t bit) {
    return bit / 32 < set.Count() && (set[bit / 32] >> (bit % 32) & 1);
}

} // namespace

uint32_t DdiIdAdd(uint32_t type, CDdiObject* object) {
    IdPool& pool = Pool(type);
    std::lock_guard<std::mutex> scope(pool.lock);
    return pool.ids.Add(object);
}

void DdiIdRemove(uint32_t type, uint32_t id) {
    IdPool& pool = Pool(type);
    std::lock_guard<std::mutex> scope(pool.lock);
    pool.ids.Remove(id);
}

CDdiObject* DdiIdGet(uint32_t type, uint32_t id) {
    IdPool& pool = Pool(type);
    std::lock_guard<std::mutex> scope(pool.lock);
    return pool.ids.Get(id);
}

uint32_t DdiIdIsValid(uint32_t type, uint32_t id) {
    IdPool& pool = Pool(type);
    std::lock_guard<std::mutex> scope(pool.lock);
    return pool.ids.IsValid(id) ? 1 : 0;
}

void DdiIdMarkCreated(uint32_t contextIndex, uint32_t type, uint32_t id) {
    // DDI_IDS itself must not pass: its bit would land in the used-texture set.
    if (!(type < DDI_IDS)) ASSERT_TEXT("type < DDI_IDS");
    GrowContexts(contextIndex);
    s_idCreated[type] = 1;
    SetBit(Set(contextIndex, type), id);
}

void DdiIdRelease(uint32_t type, uint32_t id) {
    if (!(type < DDI_IDS)) ASSERT_TEXT("type < DDI_IDS");
    if (!s_idCreated[type]) return;
    // Runs from the highest context down to 1; index 0 is not visited. With three records it
    // visits 2, then 1.
    for (unsigned context = ContextCount(); context-- > 1;) {
        // Taking the bit means a second release queues nothing, and an object that later gets the
        // same id starts as not built here.
        if (!TakeBit(Set(context, type), id)) continue;
        DdiCmdRelease* cmd = (DdiCmdRelease*)GrDeviceAllocCommandById(context, 0, sizeof(DdiCmdRelease));
        cmd->type = DDI_CMD_RELEASE;
        cmd->objectType = type;
        cmd->id = id;
    }
}

void DdiIdTouchTextures(uint32_t contextIndex, unsigned count, const uint32_t* textureIds, uint32_t layerMask,
                        float depth) {
    if (!(depth >= 0)) ASSERT_TEXT("depth >= 0");
    ASSERT(textureIds || !count);
    GrowContexts(contextIndex);
    // Taken after GrowContexts, which may move the records. SetBit below grows only the set
    // itself, so the reference holds.
    TArray<uint32_t>& touched = Set(contextIndex, TOUCHED);
    for (unsigned i = 0; i < count; ++i) {
        if (textureIds[i] == DDI_INVALID_ID) continue;
        // The count test keeps the shift below 32. With count 3 and layerMask 5, entries 0 and 2
        // are marked.
        if (count < 32 && !(layerMask >> i & 1)) continue;
        SetBit(touched, textureIds[i]);
    }
}

void DdiIdSendTouched(uint32_t contextIndex) {
    if (contextIndex >= ContextCount()) return;
    const TArray<uint32_t>& touched = Set(contextIndex, TOUCHED);
    const unsigned words = touched.Count();
    // Skips only a set without words: after DdiIdResetTouched the words remain, so an all-zero set
    // is still sent.
    if (!words) return;
    const uint32_t bytes = (uint32_t)(sizeof(DdiCmdTouchTextures) + words * sizeof(uint32_t));
    DdiCmdTouchTextures* cmd = (DdiCmdTouchTextures*)GrDeviceAllocCommandById(contextIndex, 1, bytes);
    cmd->type = DDI_CMD_TOUCH_TEXTURES;
    cmd->count = words;
    memcpy(cmd->words, touched.Ptr(), words * sizeof(uint32_t));
}

void DdiIdResetTouched(uint32_t contextIndex) {
    if (contextIndex >= ContextCount()) return;
    TArray<uint32_t>& touched = Set(contextIndex, TOUCHED);
    if (touched.Count()) memset(touched.Ptr(), 0, touched.Bytes());
}

void DdiIdNotifyTextureRect(uint32_t textureId, const GrPixelRect* rect) {
    ASSERT(rect);
    if (!s_idCreated[DDI_TEXTURE]) return;
    for (unsigned context = ContextCount(); context-- > 1;) {
        // The bit is only read, unlike in DdiIdRelease: the resource stays built, and later
        // rectangles must reach it too.
        if (!HasBit(Set(context, DDI_TEXTURE), textureId)) continue;
        DdiCmdUpdateTextureRect* cmd =
            (DdiCmdUpdateTextureRect*)GrDeviceAllocCommandById(context, 1, sizeof(DdiCmdUpdateTextureRect));
        cmd->type = DDI_CMD_UPDATE_TEXTURE_RECT;
        cmd->textureId = textureId;
        cmd->x0 = rect->x0;
        cmd->y0 = rect->y0;
        cmd->x1 = rect->x1;
        cmd->y1 = rect->y1;
    }
}

// Queues no DDI_CMD_RELEASE; a later DdiIdRelease finds no bits here and passes this context by.
void DdiIdContextClear(uint32_t contextIndex) {
    if (contextIndex >= ContextCount()) return;
    for (unsigned set = 0; set < SETS_PER_CONTEXT; ++set) Set(contextIndex, set).Clear();
}

unsigned DdiIdContextCount() {
    return ContextCount();
}

unsigned DdiIdGetWords(uint32_t contextIndex, uint32_t type, const uint32_t** words) {
    ASSERT(type <= DDI_IDS && words);
    if (contextIndex >= ContextCount()) {
        *words = nullptr;
        return 0;
    }
    // The pointer leads into the live set, so it holds only until the set grows or is cleared.
    const TArray<uint32_t>& set = Set(contextIndex, type);
    *words = set.Ptr();
    return set.Count();
}

void DdiIdResetContexts() {
    s_idContext.Clear();
    memset(s_idCreated, 0, sizeof(s_idCreated));
}
