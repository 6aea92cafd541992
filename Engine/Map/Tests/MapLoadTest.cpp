// MapLoadTest.cpp: maps loaded into the property context from a scratch archive and from disk: the local
// copy, its re-bloat from the copy as delivered, the default map, replay silence, progress, the preferences
// and the cinematic hold.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocal.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Tests run against a scratch archive and a property context of their own, and check the layers
// below the map through fakes that record calls. A test writes a map as delivered to stream 0, its
// bloated local copy to stream 1, or neither, and loads it by id path. It then judges the outcome
// by the map's rectangle, the captured log lines and the recorded calls. The records span loads,
// so a test resets them before a step it wants to count alone.
constexpr uint32_t MAP_ID = 0x1234;

// Widens char by char without decoding, which is right only for ASCII text such as the scratch
// paths.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The returned string copies the characters, so it outlives the local array.
std::u16string IdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// A plain function, because the playback hook is a bare function pointer.
unsigned Replaying() {
    return 1;
}

class MapLoadTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/MapLoadTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_archive = ArchiveOpen(Wide(m_folder + "/Test.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        // The stream helpers name no archive and rely on this default.
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
    }
    void TearDown() override {
        // The map goes first, while its property context is still set; the context and the archive
        // follow.
        MapUnload();
        g_mapIsPlayback = m_playback;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        // With an error code remove_all reports failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
        // A leak check for every test here: by now both the map and its context are gone.
        EXPECT_EQ(MapFakeGetLive(), 0u);
    }
    static void WriteStream(uint32_t fileId, unsigned stream, const MapBytes& bytes) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, bytes.data(), (unsigned)bytes.size());
        HandleClose(file);
    }
    static MapBytes ReadStream(uint32_t fileId, unsigned stream) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        // A missing stream reads as empty, which the tests take to mean that there is no local
        // copy.
        if (!file) return {};
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        // The bytes are copied before the unlock, since the pointer is only good while the file is
        // locked.
        MapBytes copy((const uint8_t*)data, (const uint8_t*)data + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return copy;
    }
    static MapBytes Stripped(const std::u16string& name) {
        return MapWriteFile(MapDescSmall(MAP_STAGE_STRIP, name, {-6144, -3072, 6144, 3072}));
    }
    // The default rectangle is 12288 x 6144, unlike the default map's 6144 x 6144, so IsDefault
    // can tell a loaded map from a fallback.
    static MapBytes Bloated(const std::u16string& name, MathRect rect = {-6144, -3072, 6144, 3072}) {
        return MapWriteFile(MapDescSmall(MAP_STAGE_BLOAT, name, rect));
    }
    // Matches the whole recorded text, arguments included: "TrnPrefsSet 1 3" does not count
    // "TrnPrefsSet 2 4".
    static unsigned Count(const char* call) {
        const auto& calls = MapFakeGetCalls();
        return (unsigned)std::count(calls.begin(), calls.end(), std::string(call));
    }
    static bool IsDefault() {
        MathRect rect;
        MapGetRect(&rect);
        return rect.x0 == -3072 && rect.y0 == -3072 && rect.x1 == 3072 && rect.y1 == 3072;
    }

    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
    // Taken when the fixture is constructed, before a test can replace the hook, so TearDown can
    // put it back.
    unsigned (*m_playback)() = g_mapIsPlayback;
};

} // namespace

TEST_F(MapLoadTest, NullNameIsTheDefaultMapWithoutAMessage) {
    MapLogCapture log;
    EXPECT_EQ(MapIsCreated(), 0u);
    EXPECT_EQ(MapLoad(u"(null)", 0, nullptr, nullptr), 1u);
    EXPECT_EQ(MapIsCreated(), 1u);
    EXPECT_TRUE(IsDefault());
    EXPECT_EQ(log.Count(LOG_ERROR) + log.Count(LOG_PERF), 0u);
    EXPECT_EQ(MapGetContext()->mapFlags, 0xFFFFFFFFu);

    // A name shorter than "(null)" is compared only as far as it goes (the block holds just "x").
    std::unique_ptr<wchar[]> shortName(new wchar[2]{u'x', 0});
    MapLoad(shortName.get(), 0, nullptr, nullptr);
    EXPECT_TRUE(IsDefault());
    EXPECT_EQ(log.Count(LOG_ERROR, "Map 'x' failed to load"), 1u);
}

TEST_F(MapLoadTest, ArchiveMapLoadsItsLocalCopyAndProgressReachesOne) {
    WriteStream(MAP_ID, 1, Bloated(IdPath(MAP_ID)));
    WriteStream(MAP_ID, 0, Stripped(IdPath(MAP_ID)));
    std::vector<float> reports;
    MapLogCapture log;
    MapLoad(
        IdPath(MAP_ID).c_str(), 0,
        [](void* value, float f) { static_cast<std::vector<float>*>(value)->push_back(f); }, &reports);
    EXPECT_EQ(log.Count(LOG_ERROR) + log.Count(LOG_PERF), 0u);
    MathRect rect;
    MapGetRect(&rect);
    // The default map would give -3072 here.
    EXPECT_EQ(rect.x0, -6144.0f);
    // No bloat means that stream 1 was used as it stood.
    EXPECT_EQ(Count("TrnDataBloat"), 0u);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_FLOAT_EQ(reports.back(), 1.0f);
}

TEST_F(MapLoadTest, StaleOrMissingLocalCopyIsRebloatedOnce) {
    struct Case {
        const char* name;
        MapBytes local; // empty: no stream 1
    };
    MapDesc stale = MapDescSmall(MAP_STAGE_BLOAT, IdPath(MAP_ID));
    // Only the header chunk differs from a good local copy, so it alone causes the refusal.
    MapDescFind(stale, MAP_CHUNK_HEADER).data = MapWriteHeader(2);
    const Case cases[] = {{"stale", MapWriteFile(stale)}, {"missing", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapFakeReset();
        // Removes the copy rebuilt by the previous case; otherwise "missing" would find a good
        // stream 1.
        FileDelete(nullptr, MAP_ID);
        if (!c.local.empty()) WriteStream(MAP_ID, 1, c.local);
        WriteStream(MAP_ID, 0, Stripped(IdPath(MAP_ID)));
        MapLogCapture log;
        MapLoad(IdPath(MAP_ID).c_str(), 0, nullptr, nullptr);
        EXPECT_EQ(log.Count(LOG_PERF, "Map file '0x001234' failed to load.  Attempting to re-bloat."), 1u);
        EXPECT_EQ(log.Count(LOG_ERROR, "Creating default map"), 0u);
        EXPECT_EQ(Count("TrnDataBloat"), 1u);
        EXPECT_FALSE(IsDefault()); // the small map's own 12288 x 6144 rectangle, loaded from the new copy
        // The new local copy loads by itself next time.
        MapFakeReset();
        // A new capture empties the line list it shares with log, so log's counts have to be read
        // before this point.
        MapLogCapture again;
        MapLoad(IdPath(MAP_ID).c_str(), 0, nullptr, nullptr);
        EXPECT_EQ(again.Count(LOG_PERF), 0u);
        EXPECT_EQ(Count("TrnDataBloat"), 0u);
        EXPECT_EQ(ReadStream(MAP_ID, 1).empty(), false);
    }
}

TEST_F(MapLoadTest, FailuresFallBackToTheDefaultMap) {
    const std::string diskPath = m_folder + "/broken.map";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // load.
    std::ofstream(diskPath, std::ios::binary) << "not a map";
    MapDesc badDelivered = MapDescSmall(MAP_STAGE_STRIP, IdPath(MAP_ID + 1));
    MapDescRemove(badDelivered, MAP_CHUNK_HEADER);
    WriteStream(MAP_ID + 1, 0, MapWriteFile(badDelivered));
    struct Case {
        const char* name;
        std::u16string fileName;
        bool replaying;
        unsigned perf;
        const char* failure; // null: no failure line
    };
    const Case cases[] = {
        {"disk map: never re-bloated", Wide(diskPath), false, 0, "failed to load"},
        // The re-bloat notice comes before stream 0 is looked for, and also while replaying.
        {"archive map without copies", IdPath(MAP_ID), false, 1, "Map '0x001234' failed to load"},
        {"delivered copy that does not bloat", IdPath(MAP_ID + 1), false, 1, "Map '0x001235' failed to load"},
        {"replaying: silent", IdPath(MAP_ID), true, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, so that a replaying case cannot leak into the next one.
        g_mapIsPlayback = c.replaying ? Replaying : m_playback;
        MapFakeReset();
        // Both this map and the fallback are default maps with the same rectangle. The mission id
        // tells them apart: 77 would mean the old map stayed, 0 means a new one was made.
        MapLoad(u"(null)", 0, nullptr, nullptr);
        MapGetContext()->missionId = 77; // marks the map that was current
        MapLogCapture log;
        // Starts outside the range of progress, so a callback that is never called fails the check
        // for 1.
        float last = -1;
        // The load returns 1 even when it falls back.
        EXPECT_EQ(MapLoad(
                      c.fileName.c_str(), 0, [](void* v, float f) { *static_cast<float*>(v) = f; }, &last),
                  1u);
        EXPECT_TRUE(IsDefault());
        EXPECT_EQ(MapGetMissionId(), 0u); // a new map replaced the old one
        EXPECT_FLOAT_EQ(last, 1.0f);
        EXPECT_EQ(log.Count(LOG_PERF), c.perf);
        EXPECT_EQ(log.Count(LOG_ERROR, "Creating default map"), c.failure ? 1u : 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "failed to load"), c.failure ? 1u : 0u);
        if (c.failure) {
            EXPECT_EQ(log.Count(LOG_ERROR, c.failure), 1u);
        } else {
            EXPECT_EQ(log.Count(LOG_ERROR), 0u);
        }
    }
}

TEST_F(MapLoadTest, BloatToBufferWritesTheLocalCopy) {
    const MapBytes stripped = Stripped(IdPath(MAP_ID));
    TArray<uint8_t> out;
    ASSERT_EQ(MapBloatToBuffer(MAP_ID, (unsigned)stripped.size(), stripped.data(), &out, nullptr, nullptr),
              1u);
    // The caller's array and stream 1 must hold the same bytes.
    EXPECT_EQ(ReadStream(MAP_ID, 1), MapBytes(out.Ptr(), out.Term()));
    // Without an array the scratch one is used; a refused map writes nothing.
    FileDelete(nullptr, MAP_ID);
    ASSERT_EQ(MapBloatToBuffer(MAP_ID, (unsigned)stripped.size(), stripped.data(), nullptr, nullptr, nullptr),
              1u);
    EXPECT_FALSE(ReadStream(MAP_ID, 1).empty());
    // Clears the copy just written, so that anything read back below could only come from the
    // refused map.
    FileDelete(nullptr, MAP_ID);
    MapLogCapture log;
    const MapBytes junk = {'f', 'f', 'v', 'c', 3, 1, 0, 0, 0};
    EXPECT_EQ(MapBloatToBuffer(MAP_ID, (unsigned)junk.size(), junk.data(), nullptr, nullptr, nullptr), 0u);
    EXPECT_TRUE(ReadStream(MAP_ID, 1).empty());
}

TEST_F(MapLoadTest, UnloadReleasesTheMap) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapSetMissionId(9);
    EXPECT_EQ(MapGetMissionId(), 9u);
    MapUnload();
    EXPECT_EQ(MapIsCreated(), 0u);
    EXPECT_EQ(MapFakeGetLive(), 0u);
    MapUnload(); // nothing to release
    // A map still current when its property context ends goes with it.
    MapLoad(u"(null)", 0, nullptr, nullptr);
    // A second context has its own current map. It is destroyed without MapUnload, so TearDown's
    // live count shows whether that map was released, and the last check shows that the first
    // context's map survived.
    PropContext* other = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(other);
    MapLoad(u"(null)", 0, nullptr, nullptr);
    PropContextDestroy(other);
    PropContextSet(m_context);
    EXPECT_EQ(MapIsCreated(), 1u);
}

TEST_F(MapLoadTest, Preferences) {
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MapSetPref(0, 1);
    EXPECT_EQ(MapGetPref(0), 1u);
    MapSetPref(0, 0);
    MapSetPref(1, 3);
    EXPECT_EQ(MapGetPref(1), 3u);
    MapSetPref(2, 4);
    EXPECT_EQ(MapGetPref(2), 4u); // the terrain's value
    EXPECT_EQ(Count("TrnPrefsSet 1 3"), 1u);
    EXPECT_EQ(Count("TrnPrefsSet 2 4"), 1u);
    MapSetPref(1, 2);
    MapSetPref(2, 3);

    MapFakeReset();
    MapLogCapture log;
    // Any non-zero value turns preference 3 on: 5 is passed on as 1, so the following 1 changes
    // nothing.
    MapSetPref(3, 5);
    MapSetPref(3, 1); // already on: nothing
    EXPECT_EQ(log.Count(LOG_DEBUG, "ModelForceHighLod(1)"), 1u);
    EXPECT_EQ(log.Count(LOG_DEBUG, "ModelSuppressImpostors(1)"), 1u);
    // The whole list is compared, so both the order and the absence of calls from the repeated set
    // are checked.
    EXPECT_EQ(MapFakeGetCalls(),
              (std::vector<std::string>{"TrnSetViewRangeScale 2", "TrnSetLodScale 100 map"}));
    MapSetPref(3, 0);
    MapSetPref(3, 0);
    EXPECT_EQ(log.Count(LOG_DEBUG, "ModelForceHighLod(0)"), 1u);
    EXPECT_EQ(log.Count(LOG_DEBUG, "ModelSuppressImpostors(0)"), 1u);
    EXPECT_EQ(Count("TrnSetViewRangeScale 1"), 1u);

    MapFakeReset();
    // An unknown preference is ignored when set, without reaching the terrain.
    MapSetPref(7, 1);
    EXPECT_TRUE(MapFakeGetCalls().empty());
    // Preference 3 can be set but not read. The death test runs the call in a child process, so
    // this one carries on.
    EXPECT_DEATH(MapGetPref(3), "No valid case for switch variable 'pref'");
}

TEST_F(MapLoadTest, TerrainControlsAndTheCinematicHold) {
    MapCinematicEnd(); // without a map: nothing
    MapApplyTerrainPrefs();
    EXPECT_TRUE(MapFakeGetCalls().empty());
    MapLoad(u"(null)", 0, nullptr, nullptr);
    // Drops the calls made by the load itself, so the list compared below starts with
    // MapApplyTerrainPrefs.
    MapFakeReset();
    MapApplyTerrainPrefs();
    MapSetTerrainBudget(2);
    MapSetTerrainActive(0);
    MapCinematicBegin();
    EXPECT_EQ(MapGetContext()->cinematicHold, 1u);
    MapCinematicEnd();
    EXPECT_EQ(MapGetContext()->cinematicHold, 0u);
    // The first three entries come from the direct calls, the last three from the cinematic pair.
    // The pair ends at budget 0 with updates on, not at the 2 and 0 set before it.
    EXPECT_EQ(MapFakeGetCalls(),
              (std::vector<std::string>{"TrnPrefsApply", "TrnSetBudget 2", "TrnEnableUpdates 0",
                                        "TrnSetBudget 1", "TrnSetBudget 0", "TrnEnableUpdates 1"}));
}
