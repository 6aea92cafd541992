// MissionCliManifest.h: map and mission content downloads: the manifests the game server sends (398,
// 406-408, 415), their id lists, the downloads queued by type and priority, the skill icons among a game
// map's files, and the mission-mask cache (archive file 5) reported with message 146. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <cstdint>

constexpr uint32_t MISSION_MANIFEST_CACHE_FILE = 5;
constexpr unsigned MISSION_MANIFEST_CACHE_TYPE = 4; // of the chunked container
constexpr unsigned MANIFEST_TYPES = 4;
constexpr uint32_t MANIFEST_TYPE_NONE = 4;
constexpr uint32_t MANIFEST_PHASE_ITEMS = 0;
constexpr uint32_t MANIFEST_PHASE_FILES = 1;
constexpr uint32_t MANIFEST_PHASE_NONE = 2;
constexpr unsigned MANIFEST_PHASE_MAX_BYTES = 1u << 20;             // a phase's data beyond this is refused
constexpr uint64_t MANIFEST_CACHE_RENEW_FILETIME = 864000000000ull; // 24 h in 100-ns units

// Decodes a manifest id list (uint16 count, uint32 first id, then delta codes to the end of the data) and
// appends its ids to *ids. A count of 0 is an empty list whatever follows; empty data is an empty list.
// False, with *ids as it was and nothing logged, when the data ends inside a field. Pure; any thread.
bool MissionManifestDecodeIds(const uint8_t* data, unsigned bytes, TArray<uint32_t>* ids);

// The mission-mask cache as archive file 5 holds it.
struct MissionManifestCacheData {
    uint64_t time; // file time the mask was last started afresh
    uint8_t mask[MISSION_MASK_BYTES];
    uint32_t versions[MISSIONS];
};
// Reads a cache file (a chunked container of type 4: chunk 0 {uint64 time, uint32 880}, chunk 1 the mask,
// chunk 2 the versions): false, *cache untouched, when it is anything else. Pure; any thread.
bool MissionManifestCacheParse(const void* data, unsigned bytes, MissionManifestCacheData* cache);
// Appends the file form of cache to *out.
void MissionManifestCacheBuild(const MissionManifestCacheData& cache, TArray<uint8_t>* out);

// ---- The module (MissionCliManifest.cpp)

struct MissionContext;
struct MissionManifestState;
MissionManifestState* MissionCliManifestCreate();
void MissionCliManifestDestroy(MissionManifestState* state); // null is ignored

// Builds, once per process, the set of the skills' icon file ids (run when a game connection opens).
void MissionCliBuildSkillIconSet();
// Stops the running download (its completion removed, its tracked files cancelled), saves the cache when
// dirty and empties it (not loaded). Run when the game connection closes.
void MissionManifestStop();
// Marks mission's content complete at version (a mission of MISSIONS or more is fatal).
void MissionManifestCacheSetVersion(uint32_t mission, uint32_t version);
// Sends 147 with the next pending mission, or 146 with the mission mask when none is pending.
void MissionManifestRequestNext();

// What a test reads of the state.
uint32_t MissionManifestGetType();    // MANIFEST_TYPE_NONE: no download with a completion runs
uint32_t MissionManifestGetMission(); // MISSIONS: none
bool MissionManifestCacheTest(uint32_t mission, uint32_t* version); // mask bit, and the cached version
uint64_t MissionManifestCacheTime();
// The completion procedure the downloader calls once idle.
void MissionManifestOnComplete();
