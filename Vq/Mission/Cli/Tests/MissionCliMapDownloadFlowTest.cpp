// MissionCliMapDownloadFlowTest.cpp: the road into a map with the real downloader: a travel to the game
// peer, whose map information and manifest name the fixture map; the downloader fetches the map's files from
// the file-server peer in their delivered form and expands them, the client then reports the map's content
// complete (136), which the peer answers with the map load (405), and the map loads from the archive it was
// downloaded into.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Riff.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/SndScript.h"
#include "Net/FileCli/FcCli.h"
#include "Net/Peers/PeerMap.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/Download/DnBloat.h"
#include "Vq/Download/Download.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdlib.h>

namespace {

constexpr uint32_t MAP_DEP_TABLE_FILE_ID = 0x00F00001;
unsigned s_mapFilePort = 0;

// Every file-server name leads to the peer.
bool MapFilePeerOverride(const wchar* name, NetAddr* addr, unsigned) {
    if (std::u16string(name).rfind(u"File", 0) != 0) return false;
    *addr = {};
    addr->family = NET_ADDR_FAMILY_INET;
    addr->addr = 0x0100007F; // 127.0.0.1 in network order
    NetAddrSetPort(s_mapFilePort, addr);
    return true;
}

const FcBloatProcs s_mapBloatProcs = {DnBloatIsMap, DnBloatFile};

class MissionCliMapDownloadFlowTest : public GameFlowTest {
protected:
    void SetUp() override {
        GameFlowTest::SetUp();
        if (HasFatalFailure()) return;
        m_files = PeerMapFiles();
        ASSERT_EQ(m_files.size(), PEER_MAP_FILES);
        PeerFileOptions options = {};
        options.compress = true;
        options.depFileId = MAP_DEP_TABLE_FILE_ID;
        options.holdHello = m_holdHello;
        m_filePeer = PeerFileCreate(&options);
        const std::vector<PeerContentFile> content = PeerMapContent(m_files);
        PeerFileAddContent(m_filePeer, MAP_DEP_TABLE_FILE_ID, nullptr, 0, 0, nullptr, 0, content.data(),
                           (unsigned)content.size());
        s_mapFilePort = PeerFilePort(m_filePeer);
        FcSrvSetHostOverride(MapFilePeerOverride);
        // The downloader's archive, in a folder of its own: the default archive while it is open.
        char folder[] = "/tmp/MapDownload.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_downloadFolder = folder;
        const std::string base = m_downloadFolder + "/Vq";
        wchar wide[MAX_PATH];
        StrFromUtf8(wide, base.c_str(), MAX_PATH);
        DnArchiveTestSetBase(wide);
        ASSERT_EQ(DnArchiveOpen(1), 1u);
        m_archiveOpen = true;
    }
    void TearDown() override {
        GameFlowTest::TearDown();
        // Why after: the file client lets go of the client context on its quit.
        if (m_downloading) DownloadShutdown();
        FcArchiveSetBloatProcs(nullptr);
        if (m_archiveOpen) DnArchiveRelease();
        DnArchiveTestSetBase(nullptr);
        FcSrvSetHostOverride(nullptr);
        if (m_filePeer) PeerFileDestroy(m_filePeer);
        std::error_code error;
        if (!m_downloadFolder.empty()) std::filesystem::remove_all(m_downloadFolder, error);
    }
    // The downloader as the client starts it, with the mission module's real links to it.
    void StartWorld() override {
        FcArchiveSetBloatProcs(&s_mapBloatProcs);
        DownloadSetEnabled(1);
        DownloadAttachArchive(0, 0);
        m_downloading = true;
        // Why: the preferences are not started here; the downloader's entries stay the real ones.
        g_missionCliTravelLinks.interfaceLanguage = [](uint32_t use) { return use ? 2u : 4u; };
        const uint8_t id[16] = {0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2,
                                0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2, 0xA2};
        MissionCliSetCharacterId(id);
        MissionCliSetPlayerName(u"Second Hero");
        MissionCliAttach();
    }
    void StopWorld() override {
        MapUnload();
        ModelShutdown();
        MissionCliDetach();
        g_missionCliTravelLinks = MissionCliTravelDefaultLinks();
    }
    // The frame takes the map the mission module asks it to load.
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        if (id == UI_MSG_MAP_LOAD) {
            const auto* load = (const UiMsgMapLoad*)msg;
            *load->result = 1;
            return {id, {load->mission}, load->mapFile};
        }
        return {id, {}, {}};
    }

    // Passes of the client, each reading the download progress as the loading screen does (which runs what
    // waits for the downloads), until the game peer heard message id.
    bool HeardWhileDownloading(uint32_t id) {
        return PumpUntil(
            [&] {
                OnGameThread([] {
                    uint32_t bytes = 0;
                    DownloadGetProgress(&bytes);
                });
                return HeardCount(id) > 0;
            },
            FRAME_MS);
    }

    // Travels to the game peer, which plays the map information and the map's manifest and answers 136 with
    // the map load.
    void TravelToTheMap() {
        OnGameThread([] { MissionCliTravelTo(1, nullptr); });
        ASSERT_EQ(WaitRecord(29).Word(0), 0u);
        ASSERT_EQ(WaitRecord(30).Word(0), 0u);
        ASSERT_TRUE(PumpUntil([&] { return PeerGameConnected(m_game); }));
        std::vector<PeerGameStep> script = {PeerCharRecord(MISSION_SRV_MAP_INFO)
                                                .Word(PLAYER_ID)
                                                .Word(MISSION)
                                                .Word(MISSION_MAP_GAME)
                                                .Word(1)
                                                .Word(0)
                                                .Word(0)
                                                .Step(0)};
        const std::vector<PeerGameStep> manifest = PeerMapManifestScript(MISSION);
        script.insert(script.end(), manifest.begin(), manifest.end());
        ASSERT_TRUE(PeerGameSetAnswer(m_game, MISSION_CLI_MANIFEST_DONE, {PeerMapLoadStep(0, 0, 0)}));
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, SCRIPT_START_MS));
        PeerGameScriptRun(m_game, SCRIPT_START_MS);
        Heard(MISSION_CLI_READY);
    }
    // Passes of the client as in HeardWhileDownloading until the game peer heard 136; the map load must not
    // reach the frame before it (the peer sends 405 only as its answer to 136).
    bool HeardManifestDoneBeforeTheMapLoad() {
        unsigned earlyLoads = 0;
        const bool heard = PumpUntil(
            [&] {
                OnGameThread([] {
                    uint32_t bytes = 0;
                    DownloadGetProgress(&bytes);
                });
                const bool done = HeardCount(MISSION_CLI_MANIFEST_DONE) > 0;
                if (!done) earlyLoads += (unsigned)UiCount(UI_MSG_MAP_LOAD);
                return done;
            },
            FRAME_MS);
        EXPECT_EQ(earlyLoads, 0u) << "the map was loaded before its files were in";
        return heard;
    }

    bool m_holdHello = false; // the file server holds its hello until released
    std::vector<PeerMapFile> m_files;
    PeerFile* m_filePeer = nullptr;
    std::string m_downloadFolder;
    bool m_archiveOpen = false;
    bool m_downloading = false;
};

TEST_F(MissionCliMapDownloadFlowTest, TravelFetchesTheMapsFilesThenSends136AndTheMapLoads) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn({UI_MSG_MAP_LOAD}));
    CLogRecorder log; // no file fails its expansion or is fetched again, and the map is not the default one
    ASSERT_NO_FATAL_FAILURE(TravelToTheMap());
    ASSERT_TRUE(HeardManifestDoneBeforeTheMapLoad());
    // Only now the map load, naming the map's file.
    Heard(MISSION_CLI_MAP_LOADED);
    ASSERT_EQ(UiOf(UI_MSG_MAP_LOAD).size(), 1u);
    wchar mapPath[FILE_ID_PATH_CHARS];
    FileIdToPath(PEER_MAP_FILE_ID, mapPath);
    EXPECT_EQ(UiOf(UI_MSG_MAP_LOAD)[0].text, std::u16string(mapPath));

    // Every file of the manifest was asked for, each once.
    const PeerFileStats stats = PeerFileGetStats(m_filePeer);
    std::multiset<uint32_t> requested;
    for (const PeerFileRequest& request : stats.requests) requested.insert(request.fileId);
    for (const PeerMapFile& file : m_files) {
        SCOPED_TRACE(file.baseId);
        EXPECT_EQ(requested.count(PeerContentFileId(file.baseId)), 1u);
    }
    EXPECT_EQ(HeardCount(MISSION_CLI_MAP_REFUSED), 0u) << "the map was refused and fetched again";

    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u) << log.Text(LOG_ERROR);
    // The map loads from what was downloaded: not the default map, and its tree model expanded.
    unsigned loaded = 0;
    MathRect rect = {};
    OnGameThread([&] {
        loaded = MapLoad(mapPath, 0, nullptr, nullptr);
        MapGetRect(&rect);
    });
    EXPECT_NE(loaded, 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u) << "the downloaded map, not the default one\n" << log.Text(LOG_ERROR);
    EXPECT_LT(rect.x0, rect.x1);
    EXPECT_LT(rect.y0, rect.y1);
    OnGameThread([&] {
        EXPECT_TRUE(FileExists(DnArchiveGetInterface(), PEER_MAP_FILE_ID + PACK_ZONE_TREE, 2))
            << "the tree's expanded stream";
    });
}

class MissionCliMapDownloadHeldTest : public MissionCliMapDownloadFlowTest {
protected:
    MissionCliMapDownloadHeldTest() { m_holdHello = true; }
};

// The map's content is not reported complete, nor the map loaded, while its files cannot come; both happen
// once they came.
TEST_F(MissionCliMapDownloadHeldTest, No136WhileTheFileServerHoldsItsFiles) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn({UI_MSG_MAP_LOAD}));
    ASSERT_NO_FATAL_FAILURE(TravelToTheMap());
    for (unsigned pass = 0; pass < 50; ++pass) {
        Pump(1, FRAME_MS);
        OnGameThread([] {
            uint32_t bytes = 0;
            DownloadGetProgress(&bytes);
        });
    }
    EXPECT_EQ(HeardCount(MISSION_CLI_MANIFEST_DONE), 0u);
    EXPECT_EQ(UiCount(UI_MSG_MAP_LOAD), 0u);
    EXPECT_EQ(HeardCount(MISSION_CLI_MAP_LOADED), 0u);
    EXPECT_EQ(PeerFileGetStats(m_filePeer).filesSent, 0u);
    PeerFileReleaseHello(m_filePeer);
    ASSERT_TRUE(HeardManifestDoneBeforeTheMapLoad());
    EXPECT_EQ(HeardCount(MISSION_CLI_MANIFEST_DONE), 1u);
    EXPECT_GE(PeerFileGetStats(m_filePeer).filesSent, PEER_MAP_FILES);
    EXPECT_TRUE(SawUi(UI_MSG_MAP_LOAD));
    Heard(MISSION_CLI_MAP_LOADED);
}

// The map names its files by archive path, each one the file server serves with it: a named file missing
// from the archive is waited for without end, and its layer keeps its blank stand-in (white ground, a white
// sky or sea); a sound named by a bare file name is not found and never plays.
TEST(PeerMapFiles, TheMapNamesItsTexturesAndModelsAmongTheServedFiles) {
    const std::vector<PeerMapFile> files = PeerMapFiles();
    ASSERT_EQ(files.size(), PEER_MAP_FILES);
    ASSERT_EQ(files[0].baseId, PEER_MAP_FILE_ID);
    std::set<uint32_t> served;
    for (const PeerMapFile& file : files) served.insert(file.baseId);
    const struct {
        unsigned kind;
        size_t names;
    } lists[] = {{MAP_CHUNK_TERRAIN, 1},     {MAP_CHUNK_PROPS, 1}, {MAP_CHUNK_ZONES, 2}, {MAP_CHUNK_WATER, 32},
                 {MAP_CHUNK_ENVIRONMENT, 3}, {MAP_CHUNK_SHORE, 1}, {MAP_CHUNK_SOUND, 3}};
    std::set<uint32_t> named;
    for (const auto& list : lists) {
        SCOPED_TRACE(list.kind);
        const std::vector<std::u16string> names = MapReadNames(files[0].bytes, list.kind);
        EXPECT_EQ(names.size(), list.names);
        for (const std::u16string& name : names) {
            const uint32_t fileId = ExtractArchiveFileId(name.c_str(), nullptr);
            EXPECT_EQ(served.count(fileId), 1u) << "an archive path of a served file";
            named.insert(fileId);
        }
    }
    // A sound script the map names names its sounds the same way.
    for (const PeerMapFile& file : files) {
        if (!named.count(file.baseId) ||
            RiffGetType((unsigned)file.bytes.size(), file.bytes.data()) != SND_SCRIPT_RIFF_TYPE)
            continue;
        HRiff riff = RiffOpen(0, (unsigned)file.bytes.size(), file.bytes.data());
        unsigned bytes = 0;
        const void* chunk = RiffChunkLock(riff, SND_SCRIPT_CHUNK_FILES, &bytes);
        // Why copied: a chunk's bytes need not be aligned for 16-bit characters.
        std::u16string names(bytes / sizeof(wchar), u'\0');
        if (chunk) memcpy(names.data(), chunk, names.size() * sizeof(wchar));
        if (chunk) RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_FILES);
        HandleClose(riff);
        for (size_t at = 0; at < names.size(); at = names.find(u'\0', at) + 1) {
            const uint32_t fileId = ExtractArchiveFileId(names.c_str() + at, nullptr);
            EXPECT_EQ(served.count(fileId), 1u) << "a script's archive path of a served file";
            named.insert(fileId);
            if (names.find(u'\0', at) == std::u16string::npos) break;
        }
    }
    // Every file of the map's own art and sound is named by it.
    for (uint32_t offset = PACK_ZONE_SKY_WEST_TEXTURE; offset <= PACK_ZONE_FILES; ++offset)
        EXPECT_EQ(named.count(PEER_MAP_FILE_ID + offset), 1u) << offset;
}

// The map's sound layer plays what its sound list names without the looping flag, so each name must be a
// script that plays one of the map's sounds with REPEAT 0 first; a plain sound there plays once and is
// silent from then on.
TEST(PeerMapFiles, TheMapsAmbienceAndMusicLoop) {
    const std::vector<PeerMapFile> served = PeerMapFiles();
    ASSERT_FALSE(served.empty());
    std::map<std::u16string, std::vector<uint8_t>> files;
    wchar path[FILE_ID_PATH_CHARS];
    for (const PeerMapFile& file : served) {
        FileIdToPath(file.baseId, path);
        files[path] = file.bytes;
    }
    FileIdToPath(PEER_MAP_FILE_ID + PACK_ZONE_WIND_SOUND, path);
    const std::u16string firstSound = path;
    const std::vector<std::u16string> list = MapReadNames(served[0].bytes, MAP_CHUNK_SOUND);
    ASSERT_EQ(list.size(), 3u);
    std::set<std::u16string> played;
    for (const std::u16string& name : list) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        ASSERT_EQ(files.count(name), 1u) << "the map names a file it does not come with";
        const std::vector<uint8_t>& file = files[name];
        ASSERT_EQ(RiffGetType((unsigned)file.size(), file.data()), SND_SCRIPT_RIFF_TYPE);
        HRiff riff = RiffOpen(0, (unsigned)file.size(), file.data());
        HSndScriptCode code = SndScriptCompile(name.c_str(), riff);
        EXPECT_TRUE(code);
        HandleClose(code);
        unsigned bytes = 0;
        const void* names = RiffChunkLock(riff, SND_SCRIPT_CHUNK_FILES, &bytes);
        ASSERT_NE(names, nullptr);
        // Why copied: a chunk's bytes need not be aligned for 16-bit characters.
        std::u16string target(bytes / sizeof(wchar), u'\0');
        memcpy(target.data(), names, target.size() * sizeof(wchar));
        target.resize(target.find(u'\0'));
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_FILES);
        const uint8_t* op = (const uint8_t*)RiffChunkLock(riff, SND_SCRIPT_CHUNK_CODE, &bytes);
        ASSERT_NE(op, nullptr);
        const std::vector<uint8_t> program(op, op + bytes);
        RiffChunkUnlock(riff, SND_SCRIPT_CHUNK_CODE);
        HandleClose(riff);
        const std::vector<uint8_t> loopThenPlay = {SND_OP_PUSH, 0, 0, 0, 0, SND_OP_REPEAT,
                                                   SND_OP_PUSH, 0, 0, 0, 0, SND_OP_PLAY};
        EXPECT_EQ(std::vector<uint8_t>(program.begin(), program.begin() + std::min(program.size(), loopThenPlay.size())),
                  loopThenPlay);
        // The name it plays is one of the map's own sounds, a plain sound (no script of a script).
        ASSERT_EQ(files.count(target), 1u);
        EXPECT_NE(RiffGetType((unsigned)files[target].size(), files[target].data()), SND_SCRIPT_RIFF_TYPE);
        played.insert(target);
    }
    EXPECT_EQ(played.size(), 3u) << "each of the map's three sounds loops";
    EXPECT_EQ(played.count(firstSound), 1u);
}

// The manifest list the game peer sends decodes to the ids it was made from, across the three code widths.
TEST(PeerMapManifestList, DecodesToItsIds) {
    const std::vector<std::vector<uint32_t>> cases = {
        {},
        {PEER_MAP_FILE_ID},
        {1, 2, 3, 257, 258, 258 + 65790, 258 + 65791, 0x7FFFFFFF},
        {900, 1154, 1155, 1156 + 65790},
    };
    for (const std::vector<uint32_t>& ids : cases) {
        SCOPED_TRACE(ids.size());
        const std::vector<uint8_t> list = PeerMapManifestList(ids);
        TArray<uint32_t> decoded;
        ASSERT_TRUE(MissionManifestDecodeIds(list.data(), (unsigned)list.size(), &decoded));
        EXPECT_EQ(std::vector<uint32_t>(decoded.Ptr(), decoded.Term()), ids);
    }
}

} // namespace
