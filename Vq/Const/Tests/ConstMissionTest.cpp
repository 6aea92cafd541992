// ConstMissionTest.cpp: the mission, chapter and world tables read from small images, their lookups, the
// world-map rules and the refusal of malformed rows.
#include "Vq/Const/ConstMission.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vq/Const/ConstImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// EXPECT_FLOAT_EQ treats two infinities of the same sign as equal, so the cases without a marker
// go through the same comparison as the numeric ones. NaN could not serve here, since it never
// compares equal.
constexpr float MISSION_TEST_NONE = INFINITY;

// The rows of an image as a test sets them.
struct MissionTestChapter {
    // The three texts are kept beside the data because they are part of the chapter record in the
    // image but are read back through their own getters, not through ConstMissionChapterData.
    ConstMissionChapterData data;
    uint32_t text[3];
};
// One array per chunk, in chunk order. The files array is flat: which cell an entry belongs to
// follows only from the grid sizes in the world rows, so changing a grid moves the entries of the
// grids after it.
struct MissionTestImage {
    ConstMissionClientData missions[MISSIONS];
    MissionTestChapter chapters[CHAPTERS];
    ConstWorldData worlds[WORLDS];
    uint32_t files[CONST_WORLD_MAP_FILES];
};

// The image layout, stated here apart from the code: each record's fields in order, as uint32.
void MissionTestWriteFields(ConstWriter& writer, std::initializer_list<uint32_t> fields) {
    // A braced list is evaluated and walked left to right, so the order in which a caller writes
    // the fields is the order in the image.
    for (uint32_t field : fields) writer.U32(field);
}

// Writes 31 fields, and the order is the contract with the reader. The numbered names help to
// check it: value44 is the twelfth field, so eleven fields of four bytes precede it and it starts
// at byte 44. A field added or moved in the record has to be added or moved here by hand.
void MissionTestWriteMission(ConstWriter& writer, const ConstMissionClientData& m) {
    MissionTestWriteFields(writer, {m.chapter,      m.world,        m.region,     m.type,       m.flags,
                                    m.mapFileId,    m.partyMin,     m.partyMax,   m.partyValue, m.partyMax2,
                                    m.guildMap,     m.value44,      m.levelLow,   m.levelHigh,  m.quest,
                                    m.successor,    m.mapX,         m.mapY,       m.rect1.left, m.rect1.top,
                                    m.rect1.right,  m.rect1.bottom, m.rect2.left, m.rect2.top,  m.rect2.right,
                                    m.rect2.bottom, m.imageFileId,  m.value108,   m.value112,   m.nameText,
                                    m.descText});
}

// The worlds array is written whole, whatever worldCount says, so that each chapter record has the
// same size. The texts come after its last slot.
void MissionTestWriteChapter(ConstWriter& writer, const MissionTestChapter& c) {
    const ConstMissionChapterData& d = c.data;
    MissionTestWriteFields(writer, {d.firstMission, d.secondMission, d.thirdMission, d.worldCount});
    for (uint32_t world : d.worlds) writer.U32(world);
    MissionTestWriteFields(writer, {c.text[0], c.text[1], c.text[2]});
}

void MissionTestWriteWorld(ConstWriter& writer, const ConstWorldData& w) {
    MissionTestWriteFields(writer,
                           {w.chapterKey, w.chunkCX, w.chunkCY, w.parchmentCX, w.parchmentCY, w.tileSize,
                            w.satelliteCX, w.satelliteCY, w.originX, w.originY, w.pixelWidth, w.pixelHeight});
}

// Appends one whole chunk to out. The chunk ids are consecutive from CONST_CHUNK_MISSION, so the
// difference selects the array. The subtraction is unsigned: an id below the first wraps to a
// large number and ends in the default case, as one past the last does.
void MissionTestWriteChunk(uint32_t chunkId, const MissionTestImage& image, TArray<uint8_t>* out) {
    ConstWriter writer(out);
    switch (chunkId - CONST_CHUNK_MISSION) {
    case 0:
        for (const ConstMissionClientData& mission : image.missions) MissionTestWriteMission(writer, mission);
        break;
    case 1:
        for (const MissionTestChapter& chapter : image.chapters) MissionTestWriteChapter(writer, chapter);
        break;
    case 2:
        for (const ConstWorldData& world : image.worlds) MissionTestWriteWorld(writer, world);
        break;
    case 3:
        for (uint32_t file : image.files) writer.U32(file);
        break;
    default:
        ADD_FAILURE() << "unknown chunk " << chunkId;
    }
}

// Reads every chunk (each written either by the test or as the placeholder), then commits them all only
// when every one read cleanly, as the loader does.
template <typename FWrite> bool MissionTestReadAll(FWrite write) {
    const ConstTableList list = ConstMissionTables();
    for (unsigned i = 0; i < list.count; ++i) {
        const ConstTable& table = list.tables[i];
        TArray<uint8_t> bytes;
        write(table, &bytes);
        // Checks the layout written by the test against the size the table declares, so a missing
        // or extra field is reported with the table's name before it shows up as shifted values.
        // It is EXPECT because a fatal ASSERT can only be used in a function returning void.
        EXPECT_EQ(bytes.Count(), table.count * table.recordBytes) << table.name;
        ConstReader reader(bytes.Ptr(), bytes.Count());
        // Leaving here skips the commit loop altogether, so tables that had already read cleanly
        // in this pass are not committed either.
        if (!table.read(reader)) return false;
    }
    for (unsigned i = 0; i < list.count; ++i) list.tables[i].commit();
    return true;
}

bool MissionTestLoad(const MissionTestImage& image) {
    return MissionTestReadAll([&](const ConstTable& table, TArray<uint8_t>* out) {
        MissionTestWriteChunk(table.chunkId, image, out);
    });
}

// Each table writes its own placeholder rows, so this path does not depend on the field order
// stated in the writers above.
bool MissionTestLoadPlaceholder() {
    return MissionTestReadAll([](const ConstTable& table, TArray<uint8_t>* out) {
        ConstWriter writer(out);
        table.writePlaceholder(writer);
    });
}

// The rows in use (the world-map files start empty: a test sets the ones its grids use).
std::unique_ptr<MissionTestImage> MissionTestSnapshot() {
    // make_unique value-initializes the image, so the files array starts as zeros, and a zero
    // entry means a cell without a file. The rows come from the tables in use, so a load must have
    // succeeded before this is called.
    auto image = std::make_unique<MissionTestImage>();
    for (unsigned m = 0; m < MISSIONS; ++m) image->missions[m] = ConstMissionGetClientData(m);
    for (unsigned c = 0; c < CHAPTERS; ++c)
        image->chapters[c] = {ConstMissionGetChapterData(c),
                              {ConstChapterGetText1(c), ConstChapterGetText2(c), ConstChapterGetText3(c)}};
    for (unsigned w = 0; w < WORLDS; ++w) image->worlds[w] = ConstWorldGetData(w);
    return image;
}

// The Error lines logged while it lives.
class MissionTestLog {
public:
    // The handler is a plain function with no object passed to it, so the lines go to a static
    // list. That list is shared by all instances: it is cleared here, and only one instance should
    // be alive at a time.
    MissionTestLog() {
        s_errors.clear();
        LogAddHandler(Handler);
    }
    ~MissionTestLog() { LogRemoveHandler(Handler); }
    const std::vector<std::string>& Errors() const { return s_errors; }

private:
    static unsigned Handler(unsigned severity, const wchar* text) {
        std::string line;
        // Each character is cut down to a char, which keeps ASCII text intact. That is enough for
        // the table names and record numbers the tests search for.
        for (; *text; ++text) line += (char)*text;
        if (severity == LOG_ERROR) s_errors.push_back(line);
        return 0;
    }
    static inline std::vector<std::string> s_errors;
};

// Gives the expected path as a string, so that tests compare characters and not the addresses of
// two buffers.
std::u16string MissionTestPath(uint32_t fileId) {
    wchar path[4];
    FileIdToPath(fileId, path);
    return path;
}

// The tables are global to the process, so each test starts from the placeholder rows and puts
// them back afterwards. A test changes the snapshot through Image() and loads it; changing the
// snapshot alone has no effect on the tables.
class ConstMissionTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a body never sees a null
        // m_image.
        ASSERT_TRUE(MissionTestLoadPlaceholder());
        m_image = MissionTestSnapshot();
    }
    void TearDown() override { EXPECT_TRUE(MissionTestLoadPlaceholder()); }

    MissionTestImage& Image() { return *m_image; }

    // World 0: chunks 3 x 2 with two empty cells, parchment 2 x 2, satellite 1 x 1; world 1: chunks 2 x 1;
    // world 7: a grid far larger than the files, which names no files and so is accepted.
    void SetGrids() {
        ConstWorldData* worlds = Image().worlds;
        worlds[0].chunkCX = 3, worlds[0].chunkCY = 2;
        worlds[0].parchmentCX = 2, worlds[0].parchmentCY = 2;
        worlds[0].satelliteCX = 1, worlds[0].satelliteCY = 1;
        worlds[1].chunkCX = 2, worlds[1].chunkCY = 1;
        worlds[7].chunkCX = 100000, worlds[7].chunkCY = 100000;
        // Entries are taken world by world, and within a world chunks, then parchment, then
        // satellite. World 0 uses 6 + 4 + 1 entries, indexes 0 to 10, so world 1 starts at index
        // 11 with 401. The zeros at indexes 1 and 5 are the two empty cells. Entries after these
        // thirteen stay zero.
        const uint32_t files[] = {101, 0, 103, 104, 105, 0, 201, 202, 203, 204, 70001, 401, 402};
        memcpy(Image().files, files, sizeof(files));
    }

private:
    std::unique_ptr<MissionTestImage> m_image;
};

TEST_F(ConstMissionTest, PlaceholderRowsLoadWithTheirNoneValues) {
    for (unsigned mission : {0u, MISSIONS - 1}) {
        const ConstMissionClientData& data = ConstMissionGetClientData(mission);
        // MISSIONS is one past the last valid index and stands for no mission, here and in the
        // chapter's mission fields.
        EXPECT_EQ(data.successor, MISSIONS);
        EXPECT_EQ(data.quest, CONST_MISSION_QUEST_NONE);
        EXPECT_EQ(data.value44, 4u);
        EXPECT_EQ(data.nameText, CONST_NO_TEXT);
        EXPECT_EQ(data.descText, CONST_NO_TEXT);
    }
    const ConstMissionChapterData& chapter = ConstMissionGetChapterData(CHAPTERS - 1);
    EXPECT_EQ(chapter.firstMission, MISSIONS);
    EXPECT_EQ(chapter.thirdMission, MISSIONS);
    EXPECT_EQ(chapter.worldCount, 0u);
    EXPECT_EQ(ConstChapterGetText3(0), CONST_NO_TEXT);
    EXPECT_EQ(ConstWorldGetData(8).tileSize, 512u);
    unsigned count = 0;
    ConstMissionGetWorldMissions(0, &count);
    // The placeholder missions are all in world 0, so its list holds every mission. Later tests
    // count on this when they move a few missions elsewhere.
    EXPECT_EQ(count, MISSIONS);
}

// Every field lands where the image puts it: a record of distinct values reads back whole.
TEST_F(ConstMissionTest, RecordsKeepEveryField) {
    // The values must also pass the row checks, or the load would fail before anything is
    // compared: partyMax 12 is accepted, while 13 is refused in the malformed-row test. 4000000000
    // does not fit a signed 32-bit integer, so it also shows that the field stays unsigned.
    const ConstMissionClientData mission = {
        5,   3, 27, 21, 0x8000123,        4000000000u,      8,  12, 4,  11, 18,    2, 10, 15,
        502, 3, 17, 19, {20, 21, 22, 23}, {24, 25, 26, 27}, 28, 25, 11, 29, 100297};
    // Only two worlds are given, so the remaining slots are zero. They are written and compared
    // too, since memcmp covers the whole array.
    const MissionTestChapter chapter = {{12, 40, MISSIONS, 2, {8, 1}}, {31, 32, 33}};
    const ConstWorldData world = {4, 2, 3, 4, 5, 512, 6, 7, 8, 9, 10, 11};
    Image().missions[17] = mission;
    Image().chapters[1] = chapter;
    Image().worlds[3] = world;
    ASSERT_TRUE(MissionTestLoad(Image()));
    EXPECT_EQ(memcmp(&ConstMissionGetClientData(17), &mission, sizeof(mission)), 0);
    EXPECT_EQ(memcmp(&ConstMissionGetChapterData(1), &chapter.data, sizeof(chapter.data)), 0);
    EXPECT_EQ(ConstChapterGetText1(1), 31u);
    EXPECT_EQ(ConstChapterGetText2(1), 32u);
    EXPECT_EQ(ConstChapterGetText3(1), 33u);
    EXPECT_EQ(memcmp(&ConstWorldGetData(3), &world, sizeof(world)), 0);
}

TEST_F(ConstMissionTest, ChapterFourHasNoMissionsAndOpensWorldsZeroTwoFour) {
    // Only data is replaced; the chapter keeps its placeholder texts. The world list counts up to
    // worldCount, and its order is kept.
    Image().chapters[4].data = {MISSIONS, MISSIONS, MISSIONS, 3, {0, 2, 4}};
    ASSERT_TRUE(MissionTestLoad(Image()));
    const ConstMissionChapterData& chapter = ConstMissionGetChapterData(4);
    EXPECT_EQ(chapter.firstMission, MISSIONS);
    EXPECT_EQ(chapter.secondMission, MISSIONS);
    EXPECT_EQ(chapter.thirdMission, MISSIONS);
    ASSERT_EQ(chapter.worldCount, 3u);
    EXPECT_EQ(std::vector<uint32_t>(chapter.worlds, chapter.worlds + 3), (std::vector<uint32_t>{0, 2, 4}));
}

TEST_F(ConstMissionTest, WorldMissionsFollowEachMissionsWorld) {
    // Mission 5 is set before mission 2, but the list for world 3 is expected as 2, 5: the order
    // comes from the mission index.
    Image().missions[5].world = 3;
    Image().missions[2].world = 3;
    Image().missions[MISSIONS - 1].world = 5;
    ASSERT_TRUE(MissionTestLoad(Image()));
    auto list = [](unsigned world) {
        unsigned count = 0;
        const uint32_t* ids = ConstMissionGetWorldMissions(world, &count);
        return std::vector<uint32_t>(ids, ids + count);
    };
    EXPECT_EQ(list(3), (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(list(5), (std::vector<uint32_t>{MISSIONS - 1}));
    EXPECT_TRUE(list(1).empty());
    const std::vector<uint32_t> world0 = list(0);
    // Three missions were moved away: 2 and 5 to world 3 and the last one to world 5. World 0
    // therefore begins 0, 1, 3 and ends at MISSIONS - 2.
    ASSERT_EQ(world0.size(), MISSIONS - 3);
    EXPECT_EQ(world0[0], 0u);
    EXPECT_EQ(world0[2], 3u); // 2 is in world 3
    EXPECT_EQ(world0.back(), MISSIONS - 2u);
}

TEST_F(ConstMissionTest, WorldMapGridsGiveEachCellsFileOrNull) {
    SetGrids();
    ASSERT_TRUE(MissionTestLoad(Image()));
    // The three lookups share one signature, so a single table of cases can drive them all.
    typedef const wchar* (*FGridFile)(unsigned world, ConstWorldCell cell);
    struct GridCase {
        const char* what;
        FGridFile lookup;
        unsigned world;
        ConstWorldCell cell;
        uint32_t fileId; // 0: null
    };
    // The expected ids follow from first entry + y * CX + x. Chunk {0, 1} of world 0 is 0 + 1 * 3
    // + 0 = 3, which holds 104. Parchment {1, 1} is 6 + 1 * 2 + 1 = 9, which holds 204. Chunk {1,
    // 0} of world 1 is 11 + 1 = 12, which holds 402.
    const GridCase cases[] = {
        {"first cell", ConstWorldMapGetChunkFile, 0, {0, 0}, 101},
        {"empty cell inside the grid", ConstWorldMapGetChunkFile, 0, {1, 0}, 0},
        {"end of the first row", ConstWorldMapGetChunkFile, 0, {2, 0}, 103},
        {"rows are CX apart", ConstWorldMapGetChunkFile, 0, {0, 1}, 104},
        {"empty last cell", ConstWorldMapGetChunkFile, 0, {2, 1}, 0},
        {"parchment follows the chunks", ConstWorldMapGetParchmentFile, 0, {0, 0}, 201},
        {"parchment last cell", ConstWorldMapGetParchmentFile, 0, {1, 1}, 204},
        {"satellite, a two-character id past 65280", ConstWorldMapGetSatelliteFile, 0, {0, 0}, 70001},
        {"the next world follows", ConstWorldMapGetChunkFile, 1, {1, 0}, 402},
        {"world 7 has no grids", ConstWorldMapGetChunkFile, 7, {5, 5}, 0},
        {"world 8 has no grids", ConstWorldMapGetSatelliteFile, 8, {0, 0}, 0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        const wchar* path = c.lookup(c.world, c.cell);
        if (!c.fileId) {
            EXPECT_EQ(path, nullptr);
            continue;
        }
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::u16string(path), MissionTestPath(c.fileId));
        // Turning the path back into an id checks it independently of FileIdToPath, which also
        // produced the expected string above.
        EXPECT_EQ(ExtractArchiveFileId(path, nullptr), c.fileId);
    }
}

TEST_F(ConstMissionTest, IndexesOutOfRangeAreFatal) {
    SetGrids();
    ASSERT_TRUE(MissionTestLoad(Image()));
    struct FatalCase {
        // Matched against what the dying process prints, so the parentheses of an asserted
        // expression need escaping.
        const char* text; // a regular expression
        void (*run)();
    };
    const FatalCase cases[] = {
        {"world < WORLDS",
         [] {
             ConstWorldMapGetChunkFile(9, {0, 0});
         }},
        {"chunk.x < worldData.chunkCX",
         [] {
             ConstWorldMapGetChunkFile(0, {3, 0});
         }},
        {"chunk.y < worldData.chunkCY",
         [] {
             // World 1 is 2 x 1, so x is in range and only the check of y can fail. The other grid
             // cases likewise put one coordinate out of range at its first invalid value.
             ConstWorldMapGetChunkFile(1, {0, 1});
         }},
        {"chunk.y < worldData.parchmentCY",
         [] {
             ConstWorldMapGetParchmentFile(0, {0, 2});
         }},
        {"chunk.x < worldData.satelliteCX",
         [] {
             ConstWorldMapGetSatelliteFile(0, {1, 0});
         }},
        {"chunk.x < worldData.parchmentCX",
         [] {
             // World 2 keeps its placeholder size. A grid of width zero has no valid cell, so even
             // {0, 0} is fatal, whereas worlds 7 and 8 answer null in the test above.
             ConstWorldMapGetParchmentFile(2, {0, 0});
         }},
        {"index < arrsize\\(s_missionClientData\\)", [] { ConstMissionGetClientData(MISSIONS); }},
        {"index < arrsize\\(s_missionChapterData\\)", [] { ConstMissionGetChapterData(CHAPTERS); }},
        {"index < arrsize\\(s_worldMissions\\)",
         [] {
             unsigned count;
             ConstMissionGetWorldMissions(CONST_MISSION_WORLDS, &count);
         }},
        {"chapter < CHAPTERS", [] { ConstChapterGetText2(CHAPTERS); }},
        {"index < arrsize\\(s_worldData\\)", [] { ConstWorldGetData(WORLDS); }},
        {"index < arrsize\\(s_missionClientData\\)", [] { ConstMissionGetMapMarker(MISSIONS, 0, 0); }},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The statement runs in a child process, so the tables here survive each death and the
        // loop can go on to the next case.
        EXPECT_DEATH(c.run(), c.text);
    }
}

TEST(ConstMissionSets, SealedDeckAndAllSkillsMissions) {
    struct SetCase {
        unsigned mission;
        bool sealedDeck;
        bool allSkills;
    };
    // The cases sit on both sides of each boundary: 796 stands alone, 823 and 836 are the ends of
    // a range, and so are 721 and 725. MISSIONS, which is fatal for the row getters, simply gives
    // false here.
    const SetCase cases[] = {
        {795, false, false}, {796, true, false}, {797, false, false}, {822, false, false},
        {823, true, false},  {836, true, false}, {837, false, false}, {720, false, false},
        {721, false, true},  {725, false, true}, {726, false, false}, {MISSIONS, false, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.mission);
        EXPECT_EQ(ConstMissionIsSealedDeck(c.mission), c.sealedDeck);
        EXPECT_EQ(ConstMissionHasAllSkills(c.mission), c.allSkills);
    }
}

TEST_F(ConstMissionTest, MarkerIsRaisedPositionElseAreaCentreElseNone) {
    struct MarkerCase {
        const char* what;
        uint32_t world, mapX, mapY;
        ConstMissionRect rect1, rect2;
        unsigned mapKind;
        float x, y;
    };
    // Odd sums round down: rect1 {3, 5, 6, 10} has its centre at 4.5, 7.5 and gives 4, 7. In the
    // wrap case the centre is 0xFFFFFFF0 + 14 / 2 = 4294967287. Adding the two edges in 32 bits
    // first would wrap and give 2147483639, a difference far beyond float rounding.
    const MarkerCase cases[] = {
        {"position raised by 35", 1, 100, 200, {10, 20, 30, 40}, {}, 0, 100, 165},
        {"a position with y 0 counts and rises past the edge", 1, 7, 0, {}, {}, 0, 7, -35},
        {"outpost: centre of rect1 in whole pixels", 1, 0, 0, {3, 5, 6, 10}, {100, 100, 300, 300}, 0, 4, 7},
        {"game map: centre of rect2", 1, 0, 0, {3, 5, 6, 10}, {100, 100, 300, 301}, 1, 200, 200},
        {"outpost without rect1 takes rect2", 1, 0, 0, {}, {10, 20, 31, 41}, 0, 20, 30},
        {"game map without rect2 takes rect1", 1, 0, 0, {1, 1, 3, 3}, {}, 1, 2, 2},
        {"unsigned halving without a wrap", 1, 0, 0, {0xFFFFFFF0, 0, 0xFFFFFFFE, 2}, {}, 0, 4294967287.0f, 1},
        {"another world", 2, 100, 200, {10, 20, 30, 40}, {}, 0, MISSION_TEST_NONE, MISSION_TEST_NONE},
        {"neither position nor area", 1, 0, 0, {}, {}, 0, MISSION_TEST_NONE, MISSION_TEST_NONE},
    };
    // Case i uses mission i, so one load serves all cases. Inserting a case shifts the missions
    // after it, including the one checked by number at the end.
    for (unsigned i = 0; i < arrsize(cases); ++i) {
        ConstMissionClientData& mission = Image().missions[i];
        mission.world = cases[i].world, mission.mapX = cases[i].mapX, mission.mapY = cases[i].mapY;
        mission.rect1 = cases[i].rect1, mission.rect2 = cases[i].rect2;
    }
    ASSERT_TRUE(MissionTestLoad(Image()));
    for (unsigned i = 0; i < arrsize(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const ConstMapPoint marker = ConstMissionGetMapMarker(i, 1, cases[i].mapKind);
        EXPECT_FLOAT_EQ(marker.x, cases[i].x);
        EXPECT_FLOAT_EQ(marker.y, cases[i].y);
    }
    // Mission 4 is the outpost case without rect1, so the fallback to rect2 applies. Comparing
    // addresses shows that the result refers to the row in the table and is not a copy.
    const ConstMissionRect& area = ConstMissionGetMapRect(4, 0);
    EXPECT_EQ(&area, &ConstMissionGetClientData(4).rect2);
}

TEST_F(ConstMissionTest, MalformedRowsAreRefusedAndTheTablesInUseStay) {
    SetGrids();
    // These values differ from the placeholder rows, so the checks after each refusal can tell the
    // accepted tables from freshly reset ones.
    Image().missions[10].nameText = 555;
    Image().chapters[2].text[0] = 777;
    Image().worlds[4].chapterKey = 3;
    ASSERT_TRUE(MissionTestLoad(Image()));
    struct BadCase {
        const char* line; // part of the Error line: the table and the record
        void (*spoil)(MissionTestImage& image);
    };
    // Several cases sit just past an accepted value: CONST_NO_TEXT is a valid text but one more is
    // not. Quest 501 is refused although 502 loads in RecordsKeepEveryField. For world 0, 0x10000
    // * 0x10000 is 2^32, which becomes 0 in 32 bits, so the cell count must not be allowed to
    // wrap.
    const BadCase cases[] = {
        {"missions record 7", [](MissionTestImage& i) { i.missions[7].partyMax = 13; }},
        {"missions record 0", [](MissionTestImage& i) { i.missions[0].quest = 501; }},
        {"missions record 879", [](MissionTestImage& i) { i.missions[879].world = CONST_MISSION_WORLDS; }},
        {"missions record 12", [](MissionTestImage& i) { i.missions[12].nameText = CONST_NO_TEXT + 1; }},
        {"missions record 3",
         [](MissionTestImage& i) {
             // A successor of MISSIONS is valid in the placeholder rows; it is the flag that makes
             // a real successor necessary, so both fields are set.
             i.missions[3].flags = CONST_MISSION_FLAG_SUCCESSOR;
             i.missions[3].successor = MISSIONS;
         }},
        {"chapters record 4", [](MissionTestImage& i) { i.chapters[4].data.worlds[2] = WORLDS; }},
        {"chapters record 5", [](MissionTestImage& i) { i.chapters[5].data.worldCount = WORLDS + 1; }},
        {"worlds record 2", [](MissionTestImage& i) { i.worlds[2].chapterKey = 5; }},
        {"worlds record 6",
         [](MissionTestImage& i) { i.worlds[6].satelliteCX = 200, i.worlds[6].satelliteCY = 100; }},
        {"worlds record 0",
         [](MissionTestImage& i) { i.worlds[0].chunkCX = 0x10000, i.worlds[0].chunkCY = 0x10000; }},
        {"world-map files record 5", [](MissionTestImage& i) { i.files[5] = FILE_ID_MAX + 1; }},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case spoils a new copy of the accepted image, so no two faults add up and the
        // record named in the log is the one changed here.
        auto spoilt = std::make_unique<MissionTestImage>(Image());
        c.spoil(*spoilt);
        MissionTestLog log;
        EXPECT_FALSE(MissionTestLoad(*spoilt));
        // Exactly one line is expected, since reading stops at the first table that refuses a row.
        // ASSERT guards the access to the first element below.
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find(c.line), std::string::npos) << log.Errors()[0];
        EXPECT_EQ(ConstMissionGetClientData(10).nameText, 555u);
        EXPECT_EQ(ConstChapterGetText1(2), 777u);
        EXPECT_EQ(ConstWorldGetData(4).chapterKey, 3u);
        EXPECT_EQ(ConstWorldGetData(0).chunkCX, 3u);
        // The lookup needs the world rows and the file entries to agree, so it checks that both
        // are still in use together.
        EXPECT_EQ(std::u16string(ConstWorldMapGetChunkFile(0, {2, 0})), MissionTestPath(103));
    }
}

} // namespace
