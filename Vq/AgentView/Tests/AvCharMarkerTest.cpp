// AvCharMarkerTest.cpp: the creature marker over a character: the model the class's marker flags choose from
// the marker table, one marker at a time, its removal, and a marker index beyond the table.
#include "Base/Os/Tests/ExeTestSupport.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/Tests/AvTestScene.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstText.h"

#include <gtest/gtest.h>

#include <array>

using IAgentView::CChar;
using IAgentView::LinkObject;

namespace {

using MarkerRow = std::array<uint32_t, 4>; // the table's four words

// The marker table with the given rows (the rest without files), for the test's life; the placeholder rows
// again at the end.
class AvMarkerTestTable {
public:
    explicit AvMarkerTestTable(const std::vector<MarkerRow>& rows) { Load(&rows); }
    ~AvMarkerTestTable() { Load(nullptr); }

private:
    static void Load(const std::vector<MarkerRow>* rows) {
        const ConstTableList list = ConstTextTables();
        for (unsigned i = 0; i < list.count; ++i) {
            const ConstTable& table = list.tables[i];
            if (table.chunkId != CONST_CHUNK_TEXT + 12) continue; // markers: four words a row
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            if (rows) {
                for (unsigned marker = 0; marker < CONST_NPC_BANGS; ++marker)
                    for (uint32_t word : marker < rows->size() ? (*rows)[marker] : MarkerRow{0, 0, 0, 0})
                        writer.U32(word);
            } else {
                table.writePlaceholder(writer);
            }
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(table.read(reader));
            table.commit();
            return;
        }
        FAIL() << "no marker table";
    }
};

class AvCharMarkerTest : public AvTestScene {
protected:
    // The keys of the attached, not fading markers.
    static std::vector<uint32_t> Markers(const CChar* view) {
        std::vector<uint32_t> keys;
        for (LinkObject* o = view->m_linkObjects.Head(); o; o = view->m_linkObjects.Next(o))
            if (o->type == AV_LINK_MARKER && !o->fading) keys.push_back(o->key);
        return keys;
    }
};

constexpr uint32_t F = AV_TEST_MODEL_FILE; // a model that loads

TEST_F(AvCharMarkerTest, TheClassFlagsChooseTheWordOfTheRow) {
    struct FlagCase {
        const char* name;
        uint32_t classFlags;
        MarkerRow row;
        bool attached;
    };
    const FlagCase cases[] = {
        {"no flag: first word", 0, {F, 0, 0, 0}, true},
        {"no flag: the second word is not a model", 0, {0, F, F, F}, false},
        {"0x40: third word", 0x40, {0, 0, F, 0}, true},
        {"0x40 ignores the first", 0x40, {F, F, 0, F}, false},
        {"0x80: fourth word", 0x80, {0, 0, 0, F}, true},
        {"0x80 ignores the first", 0x80, {F, F, 0, 0}, false},
    };
    uint32_t agent = 5;
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        AvMarkerTestTable table({{0, 0, 0, 0}, c.row});
        const uint32_t classId = AV_TEST_CLASS + agent;
        SetClass(classId, AV_TEST_MODEL_FILE, c.classFlags, AV_TEST_CLASS_LEVEL);
        CChar* view = MakeChar(agent, 0, 0, classId);
        ASSERT_NE(view, nullptr);
        AvCharSetOverheadMarker(agent, 1);
        EXPECT_EQ(Markers(view), c.attached ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
        // The flag follows the call, whether or not the row had a model.
        EXPECT_EQ(AvHasOverheadMarker(agent), 1u);
        AvCharRemove(agent);
        ++agent;
    }
}

TEST_F(AvCharMarkerTest, OneMarkerAtATimeAndItsRemoval) {
    AvMarkerTestTable table({{F, 0, 0, 0}, {F, 0, 0, 0}, {F, 0, 0, 0}});
    CChar* view = MakeChar(5);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(AvHasOverheadMarker(5), 0u);
    AvCharSetOverheadMarker(5, 1);
    AvCharSetOverheadMarker(5, 1); // the same again: still one
    EXPECT_EQ(Markers(view), std::vector<uint32_t>{1});
    AvCharSetOverheadMarker(5, 2); // another replaces it
    EXPECT_EQ(Markers(view), std::vector<uint32_t>{2});
    Frame(0.016f);

    // An index beyond the table: an Error line and the marker shown before stays.
    {
        CLogRecorder log;
        AvCharSetOverheadMarker(5, CONST_NPC_BANGS);
        AvCharSetOverheadMarker(5, 0xFFFFFFFF);
        EXPECT_EQ(log.Count(LOG_ERROR, "CChar::SetOverheadMarker"), 2u);
    }
    EXPECT_EQ(Markers(view), std::vector<uint32_t>{2});
    EXPECT_EQ(AvHasOverheadMarker(5), 1u);

    AvCharClearOverheadMarker(5);
    EXPECT_TRUE(Markers(view).empty());
    EXPECT_EQ(AvHasOverheadMarker(5), 0u);
    Frame(0.016f);

    // Agents without a character view are ignored.
    AvCharSetOverheadMarker(77, 1);
    AvCharClearOverheadMarker(77);
}

} // namespace
