// MissionCliManifestTest.cpp: map and mission content downloads: the id list's codes, the downloads by type
// and priority with their completion (136, the cache), the versions the server names (415, 146, 147), the
// mission-mask cache file (archive file 5) with its daily renewal, the language changes, and the mended rows
// (server data the state cannot take: an Error line, the state unchanged).
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

#include "Base/Rtl/Exe/File.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Mission/Cli/MissionCliModules.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"

#include <string>
#include <vector>

namespace {

constexpr uint64_t HOUR = 36000000000ull; // in 100-ns units

struct ManifestQueued {
    std::vector<uint32_t> ids;
    uint32_t flags;
};
std::vector<ManifestQueued> s_queued;
std::vector<std::string> s_downloader;
uint32_t s_loadingScreen;

MissionCliTravelLinks ManifestTestLinks() {
    MissionCliTravelLinks links = {};
    links.downloadQueueFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        s_queued.push_back({std::vector<uint32_t>(ids, ids + count), flags});
    };
    links.downloadWhenIdle = [](void (*)(), uint32_t list) {
        s_downloader.push_back("when-idle " + std::to_string(list));
    };
    links.downloadRemoveCallback = [](void (*)()) { s_downloader.push_back("remove"); };
    links.downloadCancelTracked = [] { s_downloader.push_back("cancel"); };
    links.downloadIsLoadingScreenActive = [] { return s_loadingScreen; };
    return links;
}

// An id list: the count, the first id, then the codes as given.
std::string IdList(uint16_t count, uint32_t first, const std::string& codes) {
    std::string bytes((const char*)&count, 2);
    bytes.append((const char*)&first, 4);
    return bytes + codes;
}

TEST(MissionManifestDecodeIds, Codes) {
    struct DecodeCase {
        const char* what;
        std::string bytes;
        bool ok;
        std::vector<uint32_t> ids;
    };
    const DecodeCase cases[] = {
        {"short and word codes", IdList(3, 100, std::string("\x00\xFE\x01\x00", 4)), true, {100, 101, 357}},
        {"dword code", IdList(2, 7, std::string("\xFF\x00\x00\x01\x00", 5)), true, {7, 7 + 0x10000}},
        {"largest byte code", IdList(2, 1, "\xFD"), true, {1, 255}},
        {"the end of the data, not the count", IdList(1, 5, std::string("\x00\x00", 2)), true, {5, 6, 7}},
        {"count 0", std::string("\x00\x00\x01", 3), true, {}},
        {"empty", "", true, {}},
        {"one byte", "\x01", false, {}},
        {"first id cut", std::string("\x01\x00\x05\x00\x00", 5), false, {}},
        {"word code cut", IdList(2, 1, "\xFE\x01"), false, {}},
        {"dword code cut", IdList(2, 1, "\xFF\x01\x00\x00"), false, {}},
        {"word code last", IdList(2, 1, "\x01\xFE"), false, {}},
        {"dword code last", IdList(2, 1, "\x01\xFF"), false, {}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<uint32_t> ids;
        ids.Add(99); // what was there stays
        EXPECT_EQ(MissionManifestDecodeIds((const uint8_t*)c.bytes.data(), (unsigned)c.bytes.size(), &ids),
                  c.ok);
        std::vector<uint32_t> expected = {99};
        expected.insert(expected.end(), c.ids.begin(), c.ids.end());
        EXPECT_EQ(std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count()), expected);
    }
}

class MissionCliManifestTest : public MissionCliTestContext {
protected:
    void SetUp() override {
        MissionCliTestContext::SetUp();
        if (HasFatalFailure()) return;
        g_missionCliTravelLinks = ManifestTestLinks();
        s_queued.clear();
        s_downloader.clear();
        s_loadingScreen = 0;
    }
    void Map(uint32_t map) {
        ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_INFO).U32(7).U16(148).U8(map).U32(1).U8(0).U8(0)),
                  1);
    }
    // A manifest: phase 1 with the file list, phase 0 with the item list, then 407.
    void Manifest(uint32_t type, uint32_t mission, uint32_t version, const std::string& files,
                  const std::string& items = "") {
        for (uint32_t phase : {1u, 0u}) {
            ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MANIFEST_PHASE).U8(phase)), 1);
            const std::string& list = phase ? files : items;
            if (!list.empty()) {
                ASSERT_EQ(ServerSends(
                              MsgTestWire(MISSION_SRV_MANIFEST_DATA).U16((uint32_t)list.size()).Bytes(list)),
                          1);
            }
        }
        ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MANIFEST_START).U8(type).U16(mission).U32(version)), 1);
    }
    static MsgTestWire Versions(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
        MsgTestWire wire(MISSION_SRV_MANIFEST_VERSIONS);
        wire.U8((uint32_t)pairs.size());
        for (const auto& [mission, version] : pairs) wire.U16(mission).U32(version);
        return wire;
    }
    static std::vector<std::string> Downloader() {
        std::vector<std::string> calls;
        calls.swap(s_downloader);
        return calls;
    }
    static void WriteCache(const MissionManifestCacheData& cache) {
        TArray<uint8_t> bytes;
        MissionManifestCacheBuild(cache, &bytes);
        HFile file = FileOpenId(nullptr, MISSION_MANIFEST_CACHE_FILE, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.Ptr(), bytes.Count());
        HandleClose(file);
    }
    static bool ReadCache(MissionManifestCacheData* cache) {
        HFile file = FileOpenId(nullptr, MISSION_MANIFEST_CACHE_FILE, 0, FILE_OPEN_READ, nullptr);
        if (!file) return false;
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        const bool ok = MissionManifestCacheParse(data, bytes, cache);
        FileUnlock(file, data);
        HandleClose(file);
        return ok;
    }
};

TEST_F(MissionCliManifestTest, DownloadsByTypeAndPriority) {
    Map(MISSION_MAP_GAME);
    Manifest(0, 148, 3, IdList(3, 100, std::string("\x00\xFE\x01\x00", 4)));
    ASSERT_EQ(s_queued.size(), 1u);
    EXPECT_EQ(s_queued[0].ids, (std::vector<uint32_t>{100, 101, 357}));
    EXPECT_EQ(s_queued[0].flags, 0x3u);
    EXPECT_EQ(Downloader(), std::vector<std::string>{"when-idle 1"});
    EXPECT_EQ(MissionManifestGetType(), 0u);
    // Type 3 (priority 1) during type 0 (priority 3): dropped, its buffers freed.
    Manifest(3, 20, 1, IdList(1, 500, ""));
    EXPECT_EQ(s_queued.size(), 1u);
    EXPECT_TRUE(Downloader().empty());
    // A second type 0: queued beside the first, nothing cancelled.
    Manifest(0, 149, 4, IdList(1, 600, ""));
    ASSERT_EQ(s_queued.size(), 2u);
    EXPECT_EQ(Downloader(), std::vector<std::string>{"when-idle 1"});
    EXPECT_EQ(MissionManifestGetMission(), 149u);
    // Type 2 has no completion: queued, and the running download keeps its type and mission.
    Manifest(2, 150, 5, IdList(1, 700, ""));
    ASSERT_EQ(s_queued.size(), 3u);
    EXPECT_EQ(s_queued[2].flags, 0x1u);
    EXPECT_TRUE(Downloader().empty());
    EXPECT_EQ(MissionManifestGetType(), 0u);
    EXPECT_EQ(MissionManifestGetMission(), 149u);
    // Completion: the cache marks the mission, 136 goes out, nothing runs any more.
    MissionManifestOnComplete();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_MANIFEST_DONE});
    uint32_t version = 0;
    EXPECT_TRUE(MissionManifestCacheTest(149, &version));
    EXPECT_EQ(version, 4u);
    EXPECT_EQ(MissionManifestGetType(), MANIFEST_TYPE_NONE);
    // Type 3 running, then type 0: the type-3 download is cancelled.
    Manifest(3, 20, 1, IdList(1, 500, ""));
    EXPECT_EQ(s_queued.back().flags, 0x9u);
    EXPECT_EQ(Downloader(), std::vector<std::string>{"when-idle 0"});
    Manifest(0, 148, 3, "");
    EXPECT_EQ(Downloader(), (std::vector<std::string>{"remove", "cancel", "when-idle 1"}));
    EXPECT_EQ(MissionManifestGetMission(), 148u);
    // Type 1 and type 3 are dropped while the loading screen shows only when low priority (type 3).
    MissionManifestStop();
    Downloader();
    s_loadingScreen = 1;
    const size_t queued = s_queued.size();
    Manifest(3, 20, 1, IdList(1, 500, ""));
    EXPECT_EQ(s_queued.size(), queued);
    Manifest(1, 20, 1, IdList(1, 500, ""));
    EXPECT_EQ(s_queued.size(), queued + 1);
    EXPECT_EQ(s_queued.back().flags, 0x11u);
}

// The composite models' entries: each appends a mark of what it was asked, so the queued list shows where the
// composite files go.
TEST_F(MissionCliManifestTest, TheCompositeModelsAddTheirFilesThroughTheirEntries) {
    const MissionCliModuleHooks saved = g_missionCliModuleHooks;
    g_missionCliModuleHooks.cpsGetManifestFiles = [](unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
        for (unsigned i = 0; i < count; ++i) files->Add(ids[i] + 9000);
    };
    g_missionCliModuleHooks.cpsGetAllManifestFiles = [](TArray<uint32_t>* files) { files->Add(7777); };
    struct Case {
        const char* what;
        uint32_t map, type;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        // Type 0 in an outpost: every composite's files, then the item composites'.
        {"outpost type 0", MISSION_MAP_OUTPOST, 0, {100, 101, 7777, 9012, 9013}},
        {"outpost type 2", MISSION_MAP_OUTPOST, 2, {100, 101, 9012, 9013}},
        {"game type 0", MISSION_MAP_GAME, 0, {100, 101, 9012, 9013}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_queued.clear();
        MissionManifestStop();
        Map(c.map);
        Manifest(c.type, 148, 3, IdList(2, 100, std::string("\x00", 1)), IdList(2, 12, std::string("\x00", 1)));
        ASSERT_FALSE(s_queued.empty());
        EXPECT_EQ(s_queued.back().ids, c.ids);
    }
    // Entries left empty add nothing.
    g_missionCliModuleHooks.cpsGetManifestFiles = nullptr;
    g_missionCliModuleHooks.cpsGetAllManifestFiles = nullptr;
    s_queued.clear();
    MissionManifestStop();
    Map(MISSION_MAP_OUTPOST);
    Manifest(0, 148, 3, IdList(2, 100, std::string("\x00", 1)), IdList(2, 12, std::string("\x00", 1)));
    ASSERT_FALSE(s_queued.empty());
    EXPECT_EQ(s_queued.back().ids, (std::vector<uint32_t>{100, 101}));
    g_missionCliModuleHooks = saved;
}

TEST_F(MissionCliManifestTest, VersionsTheCacheHoldsSetTheirBitWithoutARequest) {
    Map(MISSION_MAP_OUTPOST);
    MissionManifestCacheSetVersion(5, 9);
    ASSERT_EQ(ServerSends(Versions({{5, 9}})), 1);
    std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_MANIFEST_MASK);
    ASSERT_GE(sent[0].words.size(), 2u);
    EXPECT_EQ(sent[0].words[0], MISSION_MASK_BYTES);
    EXPECT_EQ(sent[0].words[1] & 0xFF, 0x20u); // mission 5: bit 5 of byte 0
    // Mismatches queue: one 147 per mission, then the mask; type-3 completions fetch the next.
    ASSERT_EQ(ServerSends(Versions({{5, 9}, {6, 2}, {12, 1}})), 1);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_MANIFEST_REQUEST);
    EXPECT_EQ(sent[0].words[0], 6u);
    Manifest(3, 6, 2, IdList(1, 800, ""));
    MissionManifestOnComplete();
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words[0], 12u);
    uint32_t version = 0;
    EXPECT_TRUE(MissionManifestCacheTest(6, &version));
    EXPECT_EQ(version, 2u);
    // 398 in an outpost asks for the next as well.
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MAP_READY)), 1);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_MANIFEST_MASK});
    // The cache file holds what was saved.
    MissionManifestCacheData cache;
    ASSERT_TRUE(ReadCache(&cache));
    EXPECT_EQ(cache.versions[6], 2u);
    EXPECT_EQ(cache.mask[0], 0x60);
}

TEST_F(MissionCliManifestTest, TheCacheIsRenewedADayAfterItsMaskStarted) {
    struct AgeCase {
        uint64_t age;
        uint8_t maskAfter;
    };
    const AgeCase cases[] = {{23 * HOUR, 0x08}, {25 * HOUR, 0}};
    for (const AgeCase& c : cases) {
        SCOPED_TRACE(c.age / HOUR);
        MissionManifestStop(); // unloaded: the next use reads the file
        MissionManifestCacheData cache = {};
        cache.time = TimeGetFileTime() - c.age;
        cache.mask[0] = 0x08;
        cache.versions[3] = 4;
        WriteCache(cache);
        uint32_t version = 0;
        EXPECT_EQ(MissionManifestCacheTest(3, &version), c.maskAfter != 0);
        EXPECT_EQ(version, 4u); // the versions stay
    }
    // A missing or damaged file gives an empty cache dated now, which a day later is still whole.
    MissionManifestStop();
    HFile file = FileOpenId(nullptr, MISSION_MANIFEST_CACHE_FILE, 0, FILE_OPEN_WRITE, nullptr);
    FileWrite(file, "ffvc\x04", 5);
    HandleClose(file);
    EXPECT_EQ(MissionManifestCacheTime(), TimeGetFileTime());
    MissionManifestCacheSetVersion(9, 1);
    MissionManifestStop(); // saved
    Advance(60000);
    uint32_t version = 0;
    EXPECT_TRUE(MissionManifestCacheTest(9, &version));
}

TEST_F(MissionCliManifestTest, LanguageChangesClearTheMaskAndTellTheServer) {
    MissionManifestCacheSetVersion(2, 1);
    MissionCliSetLanguageUse0(11);
    uint32_t version = 0;
    EXPECT_TRUE(MissionManifestCacheTest(2, &version));
    EXPECT_TRUE(SentIds().empty());
    // Not connected: nothing sent, the mask cleared all the same.
    MissionCliSetLanguageUse1(4);
    EXPECT_FALSE(MissionManifestCacheTest(2, &version));
    EXPECT_TRUE(SentIds().empty());
    m_context->playerFlags |= PLAYER_FLAG_CONNECTED;
    MissionCliSetLanguageUse0(3);
    MissionCliSetLanguageUse1(10);
    std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_LANGUAGE_USE0);
    EXPECT_EQ(sent[0].words[0], 3u);
    EXPECT_EQ(sent[1].id, MISSION_CLI_LANGUAGE_USE1);
    EXPECT_EQ(sent[1].words[0], 10u);
}

TEST_F(MissionCliManifestTest, MessagesTheStateCannotTakeAreDropped) {
    const std::string list = IdList(1, 5, "");
    struct BadCase {
        const char* handler;
        std::string wire;
    };
    const BadCase cases[] = {
        {"MissionCliRecvManifestData", // no phase selected
         MsgTestWire(MISSION_SRV_MANIFEST_DATA).U16((uint32_t)list.size()).Bytes(list)},
        {"MissionCliRecvManifestPhase", MsgTestWire(MISSION_SRV_MANIFEST_PHASE).U8(2)},
        {"MissionCliRecvManifestStart", MsgTestWire(MISSION_SRV_MANIFEST_START).U8(4).U16(1).U32(1)},
        {"MissionCliRecvManifestStart", MsgTestWire(MISSION_SRV_MANIFEST_START).U8(0).U16(MISSIONS).U32(1)},
        {"MissionCliRecvManifestVersions", Versions({{1, 1}, {MISSIONS, 1}})},
    };
    Map(MISSION_MAP_GAME);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.handler);
        g_missionTestErrors.clear();
        ASSERT_EQ(ServerSends(c.wire), 1);
        EXPECT_EQ(MissionTestErrorCount(c.handler), 1u);
    }
    // A list shorter than its codes.
    g_missionTestErrors.clear();
    Manifest(0, 148, 1, IdList(2, 1, "\xFE\x01"));
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvManifestStart"), 1u);
    EXPECT_TRUE(s_queued.empty());
    EXPECT_TRUE(Downloader().empty());
    EXPECT_TRUE(SentIds().empty());
    uint32_t version = 0;
    EXPECT_FALSE(MissionManifestCacheTest(1, &version));
    // Without a map a manifest is dropped too; a phase stops at 1 MiB.
    MissionCliResetState();
    g_missionTestErrors.clear();
    Manifest(0, 148, 1, list);
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvManifestStart"), 1u);
    EXPECT_TRUE(s_queued.empty());
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MANIFEST_PHASE).U8(1)), 1);
    const std::string block(1024, 'x');
    for (unsigned i = 0; i <= 1024; ++i)
        ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_MANIFEST_DATA).U16(1024).Bytes(block)), 1);
    EXPECT_EQ(MissionTestErrorCount("MissionCliRecvManifestData"), 1u);
}

} // namespace
