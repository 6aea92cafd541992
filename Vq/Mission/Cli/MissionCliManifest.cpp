// MissionCliManifest.cpp: map and mission content downloads: the manifest messages (398, 406-408, 415), the
// id lists they carry, the downloads queued by type and priority with their completion, the skill icons
// found among a game map's files, the mission-mask cache (archive file 5) with its daily renewal, and the
// interface languages told to the game server.
#include "Vq/Mission/Cli/MissionCliManifest.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Riff.h"
#include "Engine/Frame/Frame.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Set when the cache in memory differs from what the archive file holds. ManifestCacheSave writes
// only when this and MANIFEST_FLAG_LOADED are both set.
constexpr uint32_t MANIFEST_FLAG_DIRTY = 0x2;
// Set once ManifestCacheLoad has settled the cache, so later loads return at once.
// ManifestCacheClear drops it, which makes the next load read the file again.
constexpr uint32_t MANIFEST_FLAG_LOADED = 0x4;
constexpr uint32_t MANIFEST_DOWNLOAD_LOW_PRIORITY = 0x8; // never while the loading screen shows
// Inclusive: language 10 is accepted, 11 is ignored.
constexpr uint32_t MANIFEST_LANGUAGE_MAX = 10;
// Three 32-bit words: the low and high halves of the cache's time, then MISSIONS.
constexpr unsigned MANIFEST_CHUNK_HEAD_BYTES = 12;

// How a manifest type is downloaded. A higher priority cancels the running download, an equal one
// is queued beside it, a lower one is dropped. Only a type with completion becomes the running
// download and has MissionManifestOnComplete called for it; completionList is then handed to
// downloadWhenIdle.
struct ManifestTypeRow {
    uint32_t downloadFlags;
    uint32_t priority;
    bool completion;
    uint32_t completionList;
};
// Indexed by the type in the start message, which MissionCliRecvManifestStart checks against
// MANIFEST_TYPES first. Only type 3 carries the low-priority bit (0x9 = 0x8 + 0x1).
const ManifestTypeRow MANIFEST_TYPE_TABLE[MANIFEST_TYPES] = {
    {0x3, 3, true, 1},  // the current map
    {0x11, 2, true, 1}, // further content
    {0x1, 3, false, 0}, // further content, no completion
    {0x9, 1, true, 0},  // a mission's content for the cache
};

// The skill icons' file ids: open addressing over a power-of-two table, 0 marking an empty slot.
class CManifestIconSet {
public:
    ~CManifestIconSet() { MemFree(m_slots); }
    bool Empty() const { return !m_count; }
    // Takes the smallest power of two that is at least twice the expected count, so 1000 expected
    // values give 2048 slots. The power of two is what lets Find use a mask.
    void Reserve(unsigned expected) {
        unsigned size = 1;
        while (size < 2 * expected) size <<= 1;
        Rebuild(size);
    }
    // Zero is ignored because it marks an empty slot. The table grows before the search, so it
    // stays at most two thirds full and a probe always meets an empty slot: with 16 slots, adding
    // to 10 values gives 33 > 32 and doubles it to 32. The first add to an unreserved set makes 16
    // slots.
    void Add(uint32_t value) {
        if (!value) return;
        if (3 * (m_count + 1) > 2 * m_size) Rebuild(m_size ? 2 * m_size : 16);
        uint32_t* slot = Find(value);
        // A duplicate leaves the count alone; the count decides when the table grows.
        if (*slot) return;
        *slot = value;
        ++m_count;
    }
    // Without the test for zero, an empty slot would pass as a match; without the test of m_size,
    // Find would read through a null table.
    bool Contains(uint32_t value) const { return value && m_size && *Find(value) == value; }

private:
    // Returns the slot holding the value, or the empty slot where it belongs. With 16 slots, 35
    // starts at 35 & 15 = 3; if 19 already sits there, it moves on to 4, wrapping after the last
    // slot. The loop ends only because Add keeps empty slots in the table.
    uint32_t* Find(uint32_t value) const {
        unsigned at = value & (m_size - 1);
        while (m_slots[at] && m_slots[at] != value) at = (at + 1) & (m_size - 1);
        return &m_slots[at];
    }
    // A value's place depends on the table's size, so the old values are added again rather than
    // copied: 19 sits at slot 3 of 16 but at slot 19 of 32. The count restarts at 0 because Add
    // counts them anew.
    void Rebuild(unsigned size) {
        uint32_t* old = m_slots;
        const unsigned oldSize = m_size;
        m_slots = (uint32_t*)MEM_ALLOC_ZERO(size * sizeof(uint32_t));
        m_size = size;
        m_count = 0;
        for (unsigned i = 0; i < oldSize; ++i) Add(old[i]);
        MemFree(old);
    }
    uint32_t* m_slots = nullptr;
    unsigned m_size = 0;
    unsigned m_count = 0;
};

// Why: built once per process, as the skill table never changes while it runs.
CManifestIconSet& ManifestIconSet() {
    static CManifestIconSet s_set;
    return s_set;
}

} // namespace

// Allocated zeroed; MissionCliManifestCreate then sets the fields whose "none" is a named value.
// The version, mission and downloadType describe one running download and are set and reset
// together.
struct MissionManifestState {
    // Indexed by phase: the encoded id lists as received so far, kept until a start message uses
    // or discards them.
    TArray<uint8_t> phaseData[2];
    uint32_t version;
    uint32_t mission; // MISSIONS: none
    uint32_t phase;   // MANIFEST_PHASE_*
    // Missions whose version at the server differs from the cached one; MissionManifestRequestNext
    // takes one at a time.
    TFifo<uint32_t> pending;
    // Skill icon files met in manifests on a game map, held until a type 0 download completes
    // there and they are broadcast.
    TArray<uint32_t> iconHits;
    uint32_t downloadType; // MANIFEST_TYPE_NONE: none
    // The cache.
    uint32_t cacheFlags;
    MissionManifestCacheData cache;
};

namespace {

// Reads a little-endian word byte by byte, so the address needs no alignment: 10 02 00 00 (hex)
// gives 0x210. The casts come before the shifts so that a high top byte does not shift into a
// signed int's sign bit.
uint32_t ManifestGet32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Assigning the flags, rather than adding to them, also drops MANIFEST_FLAG_LOADED. The zeroed
// cache therefore cannot be saved over the file until a load has run.
void ManifestCacheClear(MissionManifestState* m) {
    memset(&m->cache, 0, sizeof(m->cache));
    m->cacheFlags = MANIFEST_FLAG_DIRTY;
}

// Called before the cache is read or changed, and cheap after the first time. It ends in one of
// three ways: a new empty cache, a day-old one with its mask emptied, or the file's contents as
// they are. It writes nothing itself; the dirty flag leaves that to the next ManifestCacheSave.
void ManifestCacheLoad(MissionManifestState* m) {
    if (m->cacheFlags & MANIFEST_FLAG_LOADED) return;
    bool loaded = false;
    if (HFile file = FileOpenId(nullptr, MISSION_MANIFEST_CACHE_FILE, 0, FILE_OPEN_READ, nullptr)) {
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        loaded = MissionManifestCacheParse(data, bytes, &m->cache);
        FileUnlock(file, data);
        HandleClose(file);
    }
    // The ages are unsigned, so a cache dated later than now wraps to a huge age and is renewed as
    // well.
    const uint64_t now = TimeGetFileTime();
    if (!loaded) {
        // Why: a cache made anew is dated now; dated 0, every later load would find it a day old.
        ManifestCacheClear(m);
        m->cache.time = now;
    } else if (now - m->cache.time > MANIFEST_CACHE_RENEW_FILETIME) {
        // Only the mask is emptied. The versions stay, so MissionCliRecvManifestVersions can set a
        // mission's bit again without a download when the server's version is unchanged.
        memset(m->cache.mask, 0, sizeof(m->cache.mask));
        m->cache.time = now;
        m->cacheFlags |= MANIFEST_FLAG_DIRTY;
    } else {
        // ManifestCacheClear left the dirty flag set; contents just read from the file need no
        // writing back.
        m->cacheFlags &= ~MANIFEST_FLAG_DIRTY;
    }
    m->cacheFlags |= MANIFEST_FLAG_LOADED;
}

void ManifestCacheSave(MissionManifestState* m) {
    if ((m->cacheFlags & (MANIFEST_FLAG_LOADED | MANIFEST_FLAG_DIRTY)) !=
        (MANIFEST_FLAG_LOADED | MANIFEST_FLAG_DIRTY))
        return;
    // Cleared before the file is opened, so a failed open is not tried again until another change
    // marks the cache dirty.
    m->cacheFlags &= ~MANIFEST_FLAG_DIRTY;
    TArray<uint8_t> bytes;
    MissionManifestCacheBuild(m->cache, &bytes);
    HFile file = FileOpenId(nullptr, MISSION_MANIFEST_CACHE_FILE, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogMsg(LOG_ERROR, "ManifestCacheSave: archive file %u cannot be written; the cache stays in memory",
               MISSION_MANIFEST_CACHE_FILE);
        return;
    }
    FileWrite(file, bytes.Ptr(), bytes.Count());
    HandleClose(file);
}

void ManifestFreeBuffers(MissionManifestState* m) {
    m->phaseData[0].Clear();
    m->phaseData[1].Clear();
}

// The running download ends without its completion.
void ManifestCancelRunning(MissionManifestState* m) {
    // The callback is removed before the downloads are cancelled, so that ending them finds no
    // MissionManifestOnComplete to call. Each link may be null and is then skipped.
    const MissionCliTravelLinks& links = g_missionCliTravelLinks;
    if (links.downloadRemoveCallback) links.downloadRemoveCallback(MissionManifestOnComplete);
    if (links.downloadCancelTracked) links.downloadCancelTracked();
    m->downloadType = MANIFEST_TYPE_NONE;
    m->mission = MISSIONS;
    m->version = 0;
}

// Null when the property context has no mission state. The queries below answer "none" in that
// case, while the cache operations assert.
MissionManifestState* ManifestState() {
    MissionContext* context = MissionCliGetContext();
    return context ? context->manifest : nullptr;
}

// ---- Handlers

int MissionCliRecvMapReady(const void*, void*) {
    MissionContext* context = MissionCliGetContext();
    // A player in an outpost starts or continues the content requests here; an observer does not.
    // The reconnect save starts in either case.
    if (context->map == MISSION_MAP_OUTPOST && !(context->playerFlags & PLAYER_FLAG_OBSERVER))
        MissionManifestRequestNext();
    MissionCliReconnectSaveStart();
    return 1;
}

// Appends a block to the selected phase's list, so a phase message has to come first. Dropped
// blocks still return 1, which counts the message as accepted.
int MissionCliRecvManifestData(const void* msg, void*) {
    MissionManifestState* m = ManifestState();
    const uint8_t* data;
    const unsigned bytes = CMissionMsgFields(msg, MISSION_SRV_MANIFEST_DATA_CMDS).Bytes(&data);
    if (m->phase == MANIFEST_PHASE_NONE) {
        LogMsg(LOG_ERROR, "MissionCliRecvManifestData: %u bytes with no phase selected; dropped", bytes);
        return 1;
    }
    TArray<uint8_t>& buffer = m->phaseData[m->phase];
    // Why: the server may send any number of these; a phase is bounded so the client's memory is.
    if (buffer.Count() + bytes > MANIFEST_PHASE_MAX_BYTES) {
        LogMsg(LOG_ERROR, "MissionCliRecvManifestData: phase %u would pass %u bytes; %u bytes dropped",
               m->phase, MANIFEST_PHASE_MAX_BYTES, bytes);
        return 1;
    }
    // Why: the array grows to the exact count when a block reaches twice its size, so a phase sent in small
    // pieces was copied whole for each of them; the capacity doubles instead, never past the phase's bound.
    if (buffer.Count() + bytes > buffer.Alloc())
        buffer.SetAlloc(std::min(std::max(buffer.Count() + bytes, 2 * buffer.Alloc()), MANIFEST_PHASE_MAX_BYTES));
    // The capacity now holds the block: with 900 of 1000 bytes used and 200 arriving, it became
    // max(1100, 2000) = 2000, or the phase's bound if that is lower.
    buffer.Add(data, bytes);
    return 1;
}

int MissionCliRecvManifestPhase(const void* msg, void*) {
    const uint32_t phase = CMissionMsgFields(msg, MISSION_SRV_MANIFEST_PHASE_CMDS).Word();
    // The phase becomes an index into phaseData, so it is checked before it is stored.
    if (phase > MANIFEST_PHASE_FILES) {
        LogMsg(LOG_ERROR, "MissionCliRecvManifestPhase: invalid manifest phase %u; dropped", phase);
        return 1;
    }
    MissionManifestState* m = ManifestState();
    m->phase = phase;
    // Selecting a phase restarts its list, even when the same phase was already selected.
    m->phaseData[phase].Clear();
    return 1;
}

// Steps 3 to 7 of a manifest's start: the lists decoded and completed, queued, the buffers freed.
void ManifestStart(MissionContext* context, MissionManifestState* m, uint32_t type, uint32_t mission,
                   uint32_t version) {
    const ManifestTypeRow& row = MANIFEST_TYPE_TABLE[type];
    TArray<uint32_t> files, items;
    if (!MissionManifestDecodeIds(m->phaseData[MANIFEST_PHASE_FILES].Ptr(),
                                  m->phaseData[MANIFEST_PHASE_FILES].Count(), &files) ||
        !MissionManifestDecodeIds(m->phaseData[MANIFEST_PHASE_ITEMS].Ptr(),
                                  m->phaseData[MANIFEST_PHASE_ITEMS].Count(), &items)) {
        LogMsg(LOG_ERROR,
               "MissionCliRecvManifestStart: an id list shorter than its codes (type %u, mission %u); "
               "dropped",
               type, mission);
        ManifestFreeBuffers(m);
        m->phase = MANIFEST_PHASE_NONE;
        return;
    }
    // Both calls are given the file list to complete, so they come before the icon search and the
    // queueing, which work on the whole list.
    if (type == 0 && context->map == MISSION_MAP_OUTPOST) MissionCliModCpsGetAllManifestFiles(&files);
    MissionCliModCpsGetManifestFiles(items.Count(), items.Ptr(), &files);
    // Type 2 is left out because it has no completion of its own to report the hits.
    if (type != 2 && context->map == MISSION_MAP_GAME) {
        // Empty until MissionCliBuildSkillIconSet has run; until then nothing matches.
        const CManifestIconSet& icons = ManifestIconSet();
        for (unsigned i = 0; i < files.Count(); ++i)
            if (icons.Contains(files[i])) m->iconHits.Add(files[i]);
    }
    m->phase = MANIFEST_PHASE_NONE;
    // Why: a type without a completion never gives its type back; it must not take over a running download's
    // type and mission, whose completion would then never come.
    if (row.completion) {
        // Set before downloadWhenIdle gets the callback, since MissionManifestOnComplete reads all
        // three to know what was finished.
        m->version = version;
        m->mission = mission;
        m->downloadType = type;
    }
    const MissionCliTravelLinks& links = g_missionCliTravelLinks;
    // The files are queued before the idle callback is asked for, so that it waits for them. A
    // manifest without files still asks for its completion.
    if (links.downloadQueueFiles) links.downloadQueueFiles(files.Count(), files.Ptr(), row.downloadFlags);
    if (row.completion && links.downloadWhenIdle)
        links.downloadWhenIdle(MissionManifestOnComplete, row.completionList);
    ManifestFreeBuffers(m);
}

int MissionCliRecvManifestStart(const void* msg, void*) {
    CMissionMsgFields fields(msg, MISSION_SRV_MANIFEST_START_CMDS);
    const uint32_t type = fields.Word();
    const uint32_t mission = fields.Word();
    const uint32_t version = fields.Word();
    MissionContext* context = MissionCliGetContext();
    MissionManifestState* m = context->manifest;
    // The type indexes the type table, and the mission will index the cache's mask and versions at
    // completion, so both are checked before anything is kept.
    if (type >= MANIFEST_TYPES || context->map == MISSION_MAP_NONE || mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "MissionCliRecvManifestStart: type %u, mission %u with map kind %u; dropped", type,
               mission, context->map);
        return 1;
    }
    const ManifestTypeRow& row = MANIFEST_TYPE_TABLE[type];
    const MissionCliTravelLinks& links = g_missionCliTravelLinks;
    // Low-priority content is discarded, not postponed, while the loading screen shows.
    if ((row.downloadFlags & MANIFEST_DOWNLOAD_LOW_PRIORITY) && links.downloadIsLoadingScreenActive &&
        links.downloadIsLoadingScreenActive()) {
        ManifestFreeBuffers(m);
        return 1;
    }
    // For example, type 0 (priority 3) cancels a running type 3 (priority 1), and a type 3
    // arriving during type 0 is dropped. Type 2 has type 0's priority, so it is queued beside it
    // and leaves its completion in place.
    if (m->downloadType != MANIFEST_TYPE_NONE) {
        const uint32_t running = MANIFEST_TYPE_TABLE[m->downloadType].priority;
        if (row.priority > running) {
            ManifestCancelRunning(m);
        } else if (row.priority < running) {
            ManifestFreeBuffers(m);
            return 1;
        }
    }
    ManifestStart(context, m, type, mission, version);
    return 1;
}

int MissionCliRecvManifestVersions(const void* msg, void*) {
    CMissionMsgFields fields(msg, MISSION_SRV_MANIFEST_VERSIONS_CMDS);
    const unsigned count = fields.Repeat();
    uint32_t pairs[16][2];
    // The whole message is read and checked before the cache or the pending queue changes, so a
    // bad mission leaves no half-applied list.
    for (unsigned i = 0; i < count; ++i) {
        fields.Repetition(i);
        pairs[i][0] = fields.Word();
        pairs[i][1] = fields.Word();
        if (pairs[i][0] >= MISSIONS) {
            LogMsg(LOG_ERROR, "MissionCliRecvManifestVersions: mission %u out of range; message dropped",
                   pairs[i][0]);
            return 1;
        }
    }
    MissionManifestState* m = ManifestState();
    ManifestCacheLoad(m);
    // An equal version means the cached content is current, and its mask bit is set; otherwise the
    // mission waits in the queue for its manifest.
    for (unsigned i = 0; i < count; ++i) {
        if (pairs[i][1] == m->cache.versions[pairs[i][0]])
            MissionManifestCacheSetVersion(pairs[i][0], pairs[i][1]);
        else
            m->pending.Push(pairs[i][0]);
    }
    // One write covers the whole loop, as MissionManifestCacheSetVersion only marks the cache
    // dirty.
    ManifestCacheSave(m);
    // Starts the chain: a request brings a type 3 manifest, whose completion asks for the next
    // mission, until the queue is empty and the mask is sent.
    MissionManifestRequestNext();
    return 1;
}

} // namespace

// These messages also have rows in MISSION_RECV_LATER, which only drop them; the handlers here do
// the work.
const MissionRecvRow MISSION_RECV_MANIFEST[] = {
    {MISSION_SRV_MAP_READY, MissionCliRecvMapReady},
    {MISSION_SRV_MANIFEST_DATA, MissionCliRecvManifestData},
    {MISSION_SRV_MANIFEST_START, MissionCliRecvManifestStart},
    {MISSION_SRV_MANIFEST_PHASE, MissionCliRecvManifestPhase},
    {MISSION_SRV_MANIFEST_VERSIONS, MissionCliRecvManifestVersions},
};
const unsigned MISSION_RECV_MANIFEST_COUNT = sizeof(MISSION_RECV_MANIFEST) / sizeof(*MISSION_RECV_MANIFEST);

// ---- Id lists and the cache file

bool MissionManifestDecodeIds(const uint8_t* data, unsigned bytes, TArray<uint32_t>* ids) {
    // Appends to ids from a list of a 16-bit count, a 32-bit first id, then coded differences. The
    // bytes 03 00, 64 00 00 00, 04, FE 0A 00 (hex) give 100, then 100 + 5 = 105, then 105 + 10 +
    // 255 = 370. No bytes at all is a valid empty list.
    if (!bytes) return true;
    if (bytes < 2) return false;
    const unsigned count = data[0] | unsigned(data[1]) << 8;
    // The count is tested only for zero; how many ids follow is decided by the codes up to the end
    // of the data.
    if (!count) return true;
    const uint8_t* at = data + 2;
    const uint8_t* term = data + bytes;
    if (term - at < 4) return false;
    // Why: one id per code byte at most, so the room is taken once and filled through a pointer.
    const unsigned first = ids->Count();
    // The ten-byte example above takes 1 + 4 = 5 places and fills 3; the rest are trimmed at the
    // end.
    ids->SetCount(first + 1 + unsigned(term - at - 4));
    uint32_t* out = ids->Ptr() + first;
    uint32_t id = ManifestGet32(at);
    at += 4;
    *out++ = id;
    while (at < term) {
        const uint8_t code = *at;
        if (code < 254) {
            // One byte covers differences 1 to 254, as code 0 stands for 1.
            id += code + 1u;
            at += 1;
        } else if (code == 254) {
            if (term - at < 3) break;
            // The two-byte form carries on where the single byte stops: 255 to 65790.
            id += (at[1] | uint32_t(at[2]) << 8) + 255u;
            at += 3;
        } else {
            if (term - at < 5) break;
            id += ManifestGet32(at + 1);
            at += 5;
        }
        *out++ = id;
    }
    // A code cut off by the end of the data breaks out of the loop early and leaves at short of
    // term. The ids added here are then removed, and those the caller already had remain.
    if (at != term) {
        ids->Trim(first);
        return false;
    }
    ids->Trim(unsigned(out - ids->Ptr()));
    return true;
}

// Reads chunk 0 (time and mission count), chunk 1 (mask) and chunk 2 (versions). The cache is
// written only when all of them fit, so a false return leaves it as it was.
bool MissionManifestCacheParse(const void* data, unsigned bytes, MissionManifestCacheData* cache) {
    if (!data || !bytes || RiffGetType(bytes, data) != MISSION_MANIFEST_CACHE_TYPE) return false;
    HRiff riff = RiffOpen(0, bytes, data);
    if (!riff) return false;
    unsigned headBytes = 0, maskBytes = 0, versionBytes = 0;
    const uint8_t* head = (const uint8_t*)RiffChunkLock(riff, 0, &headBytes);
    const void* mask = RiffChunkLock(riff, 1, &maskBytes);
    const void* versions = RiffChunkLock(riff, 2, &versionBytes);
    // The sizes must match exactly, and so must the stored mission count: a file written for
    // another number of missions is refused, and ManifestCacheLoad then starts a new cache.
    const bool ok = head && mask && versions && headBytes == MANIFEST_CHUNK_HEAD_BYTES &&
                    ManifestGet32(head + 8) == MISSIONS && maskBytes == MISSION_MASK_BYTES &&
                    versionBytes == MISSIONS * 4;
    if (ok) {
        cache->time = ManifestGet32(head) | uint64_t(ManifestGet32(head + 4)) << 32;
        memcpy(cache->mask, mask, MISSION_MASK_BYTES);
        const uint8_t* v = (const uint8_t*)versions;
        for (unsigned i = 0; i < MISSIONS; ++i) cache->versions[i] = ManifestGet32(v + 4 * i);
    }
    // Reached on success and failure alike, so only the chunks that were locked are unlocked. The
    // values have been copied out by now.
    if (head) RiffChunkUnlock(riff, 0);
    if (mask) RiffChunkUnlock(riff, 1);
    if (versions) RiffChunkUnlock(riff, 2);
    HandleClose(riff);
    return ok;
}

// The counterpart of MissionManifestCacheParse: chunk numbers, word order and little-endian bytes
// must change in both together, or saved caches will be refused.
void MissionManifestCacheBuild(const MissionManifestCacheData& cache, TArray<uint8_t>* out) {
    HRiff riff = RiffCreate(MISSION_MANIFEST_CACHE_TYPE);
    TArray<uint8_t>* head = RiffChunkWriteLock(riff, 0);
    const uint32_t words[3] = {uint32_t(cache.time), uint32_t(cache.time >> 32), MISSIONS};
    for (uint32_t word : words)
        for (unsigned b = 0; b < 4; ++b) head->Add(uint8_t(word >> (8 * b)));
    RiffChunkWriteUnlock(riff, 0);
    RiffChunkWriteLock(riff, 1)->Add(cache.mask, MISSION_MASK_BYTES);
    RiffChunkWriteUnlock(riff, 1);
    TArray<uint8_t>* versions = RiffChunkWriteLock(riff, 2);
    for (uint32_t version : cache.versions)
        for (unsigned b = 0; b < 4; ++b) versions->Add(uint8_t(version >> (8 * b)));
    RiffChunkWriteUnlock(riff, 2);
    RiffWrite(riff, out);
    HandleClose(riff);
}

// ---- The module

MissionManifestState* MissionCliManifestCreate() {
    // Constructed in place in zeroed memory, which is why MissionCliManifestDestroy calls the
    // destructor and MemFree itself instead of using delete.
    MissionManifestState* m = new (MEM_ALLOC_ZERO(sizeof(MissionManifestState))) MissionManifestState();
    m->mission = MISSIONS;
    m->phase = MANIFEST_PHASE_NONE;
    m->downloadType = MANIFEST_TYPE_NONE;
    // The cache is not marked loaded, so the archive file is first read when the cache is needed.
    ManifestCacheClear(m);
    return m;
}

void MissionCliManifestDestroy(MissionManifestState* m) {
    // Does not save the cache; MissionManifestStop does that.
    if (!m) return;
    m->~MissionManifestState();
    MemFree(m);
}

void MissionCliBuildSkillIconSet() {
    CManifestIconSet& icons = ManifestIconSet();
    // The set is shared by the whole process, so a later call finds it filled and returns.
    if (!icons.Empty()) return;
    // A skill can bring up to three ids, so this is a starting size; Add grows the table if needed
    // and skips ids of 0.
    icons.Reserve(SKILLS);
    for (unsigned skill = 0; skill < SKILLS; ++skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        icons.Add(data->iconFileId);
        icons.Add(data->iconHdFileId);
        icons.Add(data->iconAltFileId);
    }
}

// The order matters: the running download is cancelled first, and the cache is saved before it is
// cleared, because clearing drops the loaded flag that saving requires. The next use reads the
// file again.
void MissionManifestStop() {
    MissionManifestState* m = ManifestState();
    if (!m) return;
    if (m->downloadType != MANIFEST_TYPE_NONE) ManifestCancelRunning(m);
    ManifestCacheSave(m);
    ManifestCacheClear(m);
    m->pending.Clear();
    m->iconHits.Clear();
    ManifestFreeBuffers(m);
    m->phase = MANIFEST_PHASE_NONE;
}

// Marks a mission's content as present at this version. It does not write the file; callers save
// when their changes are done.
void MissionManifestCacheSetVersion(uint32_t mission, uint32_t version) {
    ASSERT(mission < MISSIONS);
    MissionManifestState* m = ManifestState();
    ASSERT(m);
    // Loading comes first, as a later load would overwrite the change with the file's contents.
    ManifestCacheLoad(m);
    uint8_t& byte = m->cache.mask[mission / 8];
    // Mission 13, for example, is bit 5 (0x20) of byte 1.
    const uint8_t bit = uint8_t(1u << (mission % 8));
    // Returning here keeps the cache from being marked dirty, and the file from being rewritten,
    // when nothing changes.
    if ((byte & bit) && m->cache.versions[mission] == version) return;
    byte |= bit;
    m->cache.versions[mission] = version;
    m->cacheFlags |= MANIFEST_FLAG_DIRTY;
}

void MissionManifestRequestNext() {
    MissionManifestState* m = ManifestState();
    ASSERT(m);
    ManifestCacheLoad(m);
    // One request goes out per call. With nothing pending, the server is sent the mask of cached
    // missions instead.
    if (const uint32_t* next = m->pending.Pop()) {
        CMissionMsgRecord(MISSION_CLI_MANIFEST_REQUEST_CMDS).Word(*next).Send(__func__);
        return;
    }
    CMissionMsgRecord(MISSION_CLI_MANIFEST_MASK_CMDS).List(MISSION_MASK_BYTES, m->cache.mask).Send(__func__);
}

// Called when the queued files are done. Type 3 records the mission and asks for the next one,
// type 0 reports to the server, and type 1 only gives up its place as the running download.
void MissionManifestOnComplete() {
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    MissionManifestState* m = context->manifest;
    if (m->downloadType == 3) {
        MissionManifestCacheSetVersion(m->mission, m->version);
        ManifestCacheSave(m);
        MissionManifestRequestNext();
    } else if (m->downloadType == 0) {
        // Only a game map's content is recorded in the cache; the done message below is sent for
        // the other map kinds too.
        if (context->map == MISSION_MAP_GAME) {
            MissionManifestCacheSetVersion(m->mission, m->version);
            ManifestCacheSave(m);
            if (m->iconHits.Count()) {
                // The record points into iconHits, so the array is cleared only after the
                // broadcast.
                const UiMsgMapSkillIcons icons = {m->iconHits.Count(), m->iconHits.Ptr()};
                FrameBroadcastMsg(UI_MSG_MAP_SKILL_ICONS, (uintptr_t)&icons, nullptr);
                m->iconHits.Clear();
            }
        }
        CMissionMsgRecord(MISSION_CLI_MANIFEST_DONE_CMDS).Send(__func__);
    }
    // Reset last, since the branches above need the mission and version. Left set, the finished
    // type would still be weighed against the next manifest's priority.
    m->downloadType = MANIFEST_TYPE_NONE;
    m->mission = MISSIONS;
    m->version = 0;
}

uint32_t MissionManifestGetType() {
    const MissionManifestState* m = ManifestState();
    return m ? m->downloadType : MANIFEST_TYPE_NONE;
}

uint32_t MissionManifestGetMission() {
    const MissionManifestState* m = ManifestState();
    return m ? m->mission : MISSIONS;
}

// The version is written even when the result is false: after a renewal the old version is still
// known while the mask bit is clear.
bool MissionManifestCacheTest(uint32_t mission, uint32_t* version) {
    ASSERT(mission < MISSIONS);
    MissionManifestState* m = ManifestState();
    ASSERT(m);
    ManifestCacheLoad(m);
    *version = m->cache.versions[mission];
    return (m->cache.mask[mission / 8] >> (mission % 8)) & 1;
}

// When the cache was made or its mask last emptied; the load may itself renew it and so change the
// answer.
uint64_t MissionManifestCacheTime() {
    MissionManifestState* m = ManifestState();
    ASSERT(m);
    ManifestCacheLoad(m);
    return m->cache.time;
}

// ---- The interface languages

namespace {

void ManifestLanguageChanged(const uint32_t (&cmds)[2], uint32_t language) {
    if (language > MANIFEST_LANGUAGE_MAX) return;
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    // Only a connected server is told, but the cache is reset either way.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED)
        CMissionMsgRecord(cmds).Word(language).Send("MissionCliSetLanguageUse");
    // Why: content cached for the old language is not the new one's; the mask starts afresh.
    MissionManifestState* m = context->manifest;
    // Without this load, the save below would do nothing for lack of the loaded flag, and a later
    // load would bring the old mask back.
    ManifestCacheLoad(m);
    memset(m->cache.mask, 0, sizeof(m->cache.mask));
    m->cacheFlags |= MANIFEST_FLAG_DIRTY;
    // Dated now, so the next renewal is counted from the language change.
    m->cache.time = TimeGetFileTime();
    ManifestCacheSave(m);
}

} // namespace

// Differs from MissionCliSetLanguageUse1 only in the message sent; both empty the same mask.
void MissionCliSetLanguageUse0(uint32_t language) {
    ManifestLanguageChanged(MISSION_CLI_LANGUAGE_USE0_CMDS, language);
}

void MissionCliSetLanguageUse1(uint32_t language) {
    ManifestLanguageChanged(MISSION_CLI_LANGUAGE_USE1_CMDS, language);
}
