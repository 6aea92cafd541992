// GuildMemberTest.cpp: the member list: categories made and removed as members come, go and change type,
// the order inside a category, the header counts, the status text, the action button and the action menu.
#include "Vq/Ui/Game/Guild/GuildMember.h"
#include "Vq/Ui/Game/Guild/Tests/GuildTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Near the 32-bit wrap, as the clocks in tests start.
constexpr uint32_t NOW = 0xFFFFF000u;

// The tick is when the report was made, and minutes counts the time offline up to then. With the
// default tick the report is brand new and adds nothing. The name is cut one short of the array,
// so the zeroed last element stays as its terminator.
GuildMemberRow Row(uint32_t index, uint32_t type, uint32_t online, uint32_t minutes, const char16_t* name,
                   uint32_t tick = NOW) {
    GuildMemberRow row = {index, type, online, minutes, tick, {}};
    for (unsigned i = 0; name[i] && i < GUILD_MEMBER_NAME_CHARS - 1; ++i) row.charName[i] = name[i];
    return row;
}

// A missing category gives an empty vector, so comparing orders cannot tell it from an empty one;
// tests that need the difference ask Find.
std::vector<uint32_t> Order(const CGuildMemberList& list, uint32_t type) {
    std::vector<uint32_t> out;
    if (const GuildMemberCategory* c = list.Find(type))
        for (const GuildMemberRow& row : c->rows) out.push_back(row.index);
    return out;
}

// Keeps the list's own order of categories, which is not by number: 4 comes before 3, and 1 before
// 2.
std::vector<uint32_t> Types(const CGuildMemberList& list) {
    std::vector<uint32_t> out;
    for (const GuildMemberCategory& c : list.Categories()) out.push_back(c.type);
    return out;
}

} // namespace

// Being online outranks the name: Abe would come first by name but is offline and so stands last.
// Change must move the row and correct the online count, with the total staying at 3.
TEST(GuildMemberList, AMemberGoingOfflineMovesBelowTheOnlineOnesAndTheOnlineCountDrops) {
    CGuildMemberList list;
    list.Add(Row(1, 3, 1, 0, u"Bea"), NOW);
    list.Add(Row(2, 3, 1, 0, u"Cid"), NOW);
    list.Add(Row(3, 3, 0, 10, u"Abe"), NOW);
    EXPECT_EQ(Order(list, 3), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(list.Find(3)->countOnline, 2u);
    list.Change(Row(1, 3, 0, 5, u"Bea"), NOW); // offline for 5 minutes: before Abe's 10
    EXPECT_EQ(Order(list, 3), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(list.Find(3)->countOnline, 1u);
    EXPECT_EQ(list.Find(3)->countTotal, 3u);
}

// Change has to take the member out of the old category, or the member would be listed and counted
// in both.
TEST(GuildMemberList, ATypeChangeMovesTheMemberToACategoryMadeOnDemand) {
    CGuildMemberList list;
    list.Add(Row(1, 3, 1, 0, u"Bea"), NOW);
    list.Add(Row(2, 3, 1, 0, u"Cid"), NOW);
    ASSERT_EQ(list.Find(4), nullptr);
    list.Change(Row(1, 4, 1, 0, u"Bea"), NOW);
    ASSERT_NE(list.Find(4), nullptr);
    EXPECT_EQ(Order(list, 4), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Order(list, 3), (std::vector<uint32_t>{2}));
    EXPECT_EQ(list.Find(3)->countOnline, 1u);
    EXPECT_EQ(Types(list), (std::vector<uint32_t>{4, 3})); // by order key: type 4 before type 3
}

// A manager sees categories 1 and 2 even when they are empty; any other category lives only as
// long as it has a member. Turning managing off drops the empty ones at once, without waiting for
// the next removal.
TEST(GuildMemberList, EmptyCategoriesGoExceptOneAndTwoForAManager) {
    CGuildMemberList list;
    list.SetManage(true);
    EXPECT_EQ(Types(list), (std::vector<uint32_t>{1, 2}));
    list.Add(Row(7, 4, 1, 0, u"Dan"), NOW);
    list.Add(Row(8, 2, 0, 0, u"Eve"), NOW);
    EXPECT_EQ(Types(list), (std::vector<uint32_t>{4, 1, 2}));
    EXPECT_TRUE(list.Remove(7)); // the last member of category 4
    EXPECT_TRUE(list.Remove(8));
    EXPECT_EQ(Types(list), (std::vector<uint32_t>{1, 2}));
    // Removing an unknown index is harmless and reported by the return value.
    EXPECT_FALSE(list.Remove(8)); // already gone
    list.SetManage(false);
    EXPECT_TRUE(list.Categories().empty());
}

// Selection is by member index, with 0 for none. Removing another member leaves it alone, and
// removing the selected one clears it without moving on to a neighbour.
TEST(GuildMemberList, RemovingTheSelectedMemberClearsTheSelection) {
    CGuildMemberList list;
    list.Add(Row(1, 5, 1, 0, u"Lead"), NOW);
    list.Add(Row(2, 3, 1, 0, u"Off"), NOW);
    EXPECT_EQ(list.SelectFirst(), 1u);
    list.Select(2);
    list.Remove(1);
    EXPECT_EQ(list.Selection(), 2u);
    list.Remove(2);
    EXPECT_EQ(list.Selection(), 0u);
    EXPECT_EQ(list.SelectFirst(), 0u);
}

// The second Add replaces the first, as the index is the same: the member leaves category 3, which
// then disappears, and counts as offline in category 4.
TEST(GuildMemberList, AMemberAddedTwiceIsListedOnce) {
    CGuildMemberList list;
    list.Add(Row(1, 3, 1, 0, u"Bea"), NOW);
    list.Add(Row(1, 4, 0, 0, u"Bea"), NOW);
    EXPECT_EQ(Types(list), (std::vector<uint32_t>{4}));
    EXPECT_EQ(list.Find(4)->countTotal, 1u);
    EXPECT_EQ(list.Find(4)->countOnline, 0u);
}

// Offline times are compared as they are displayed, in whole units. 150 and 120 minutes are both 2
// hours, so the name decides and Hours2a stands before Hours2b; comparing raw minutes would turn
// them round.
TEST(GuildMemberOrder, OfflineMembersSortByUnitThenCountThenName) {
    // Minutes since the report tick, and a report 90 s before now for one of them.
    const GuildMemberRow rows[] = {
        Row(1, 3, 0, 0, u"NoTime"),               // no time known: after those with one
        Row(2, 3, 0, 3 * 60, u"Hours3"),          // 3 hours
        Row(3, 3, 0, 59, u"Minutes59"),           // 59 minutes: unit minutes before hours
        Row(4, 3, 0, 2 * 60, u"Hours2b"),         // 2 hours
        Row(5, 3, 0, 2 * 60 + 30, u"Hours2a"),    // 2 hours 30: same unit and count as Hours2b, name decides
        Row(6, 3, 0, 1, u"Minute1", NOW - 90000), // 1 minute + 90 s = 2 minutes
        Row(7, 3, 2, 0, u"Zed"),                  // online first
        Row(8, 3, 0, 2 * 24 * 60, u"Days2"),
    };
    CGuildMemberList list;
    // Rows go in by index, which is far from the expected order, so the result shows the list's
    // own sorting.
    for (const GuildMemberRow& row : rows) list.Add(row, NOW);
    EXPECT_EQ(Order(list, 3), (std::vector<uint32_t>{7, 6, 3, 5, 4, 2, 8, 1}));
}

// A status is either a fixed caption or a time. Caption 0 means that the time in units is to be
// shown; an offline member with no time known gets caption 493 instead.
TEST(GuildMemberStatus, CaptionsTimesAndColours) {
    struct Case {
        GuildMemberRow row;
        uint32_t caption, unit, count, colour;
    };
    const Case cases[] = {
        {Row(1, 3, 1, 0, u"a"), 494, 0, 0, 0xFFFFEAB8},
        {Row(1, 3, 2, 0, u"a"), 492, 0, 0, 0xFFFFEAB8},
        {Row(1, 3, 3, 0, u"a"), 491, 0, 0, 0xFFFFEAB8},
        {Row(1, 3, 0, 0, u"a"), 493, 0, 0, 0xFFA0A0A0},
        {Row(1, 3, 0, 61, u"a"), 0, TIME_UNIT_HOURS, 1, 0xFFA0A0A0},
        {Row(1, 3, 0, 1, u"a", NOW - 3 * 60000), 0, TIME_UNIT_MINUTES, 4,
         0xFFA0A0A0}, // the report's age counts
    };
    for (const Case& c : cases) {
        const GuildMemberStatus s = GuildMemberStatusOf(c.row, NOW);
        SCOPED_TRACE(testing::Message() << c.row.online << " " << c.row.minutesOffline);
        EXPECT_EQ(s.caption, c.caption);
        EXPECT_EQ(s.colour, c.colour);
        // The unit and count have a meaning only without a caption, so the zeros in the caption
        // rows are not compared.
        if (!c.caption) {
            EXPECT_EQ(s.units.unit, c.unit);
            EXPECT_EQ(s.units.count, c.count);
        }
    }
    // A report stamped after now (a clock that went back) counts no time, not 49 days.
    EXPECT_EQ(GuildMemberSecondsOffline(Row(1, 3, 0, 2, u"a", NOW + 5000), NOW), 120u);
}

TEST(GuildMemberAction, ButtonEnabledAndMenuEntries) {
    struct Case {
        const char* what;
        GuildMemberRow row;
        // In order: the player's own rank, whether the row is the player's own, whether the guild
        // leads an alliance, and the number of members of types 3 to 5.
        GuildMenuInput input;
        // An enabled button does not promise a filled menu: the own row at rank 2 is enabled and
        // has no entries.
        bool enabled;
        std::vector<uint32_t> codes;
        // Runs parallel to codes. In the rows of other members who are online, entry 19 comes
        // first and the separator stands before the next entry; when they are offline, both are
        // absent.
        std::vector<bool> separators;
    };
    const Case cases[] = {
        {"leader, own row, fewer than 2 of types 3-5",
         Row(1, 5, 1, 0, u"Me"),
         {5, true, false, 1},
         true,
         {3},
         {false}},
        {"leader, own row, leading an alliance",
         Row(1, 5, 1, 0, u"Me"),
         {5, true, true, 1},
         true,
         {3},
         {false}},
        {"leader, own row, enough officers", Row(1, 5, 1, 0, u"Me"), {5, true, false, 2}, true, {3}, {false}},
        {"officer, own row", Row(1, 4, 1, 0, u"Me"), {4, true, false, 0}, true, {15}, {false}},
        {"member of rank 2, own row", Row(1, 2, 0, 0, u"Me"), {2, true, false, 0}, true, {}, {}},
        {"leader, online type 4",
         Row(2, 4, 1, 0, u"Ann"),
         {5, false, false, 0},
         true,
         {19, 13, 2, 1},
         {false, true, false, false}},
        {"leader, offline type 3",
         Row(2, 3, 0, 0, u"Ann"),
         {5, false, false, 0},
         true,
         {16, 13, 2},
         {false, false, false}},
        {"officer, offline type 2", Row(2, 2, 0, 0, u"Ann"), {4, false, false, 0}, true, {11}, {false}},
        {"officer, offline type 4", Row(2, 4, 0, 0, u"Ann"), {4, false, false, 0}, false, {}, {}},
        {"officer, online guest",
         Row(2, 1, 1, 0, u"Ann"),
         {4, false, false, 0},
         true,
         {19, 18},
         {false, true}},
        {"rank 3, offline type 2", Row(2, 2, 0, 0, u"Ann"), {3, false, false, 0}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GuildMemberActionEnabled(c.row, c.input.ownRank, c.input.ownRow), c.enabled);
        const std::vector<GuildMenuEntry> menu = GuildMemberMenu(c.row, c.input);
        std::vector<uint32_t> codes;
        std::vector<bool> separators;
        // Both vectors are filled from the same entry, so equal positions belong together.
        for (const GuildMenuEntry& e : menu) codes.push_back(e.code), separators.push_back(e.separatorBefore);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(separators, c.separators);
    }
    // Code 3 is the same in all three situations and only its text differs. Leading an alliance
    // goes before the count: with 1 member of types 3 to 5 the text is 567, but 1852 when the
    // guild also leads an alliance. With 2 and no alliance it is 641.
    const GuildMenuInput few = {5, true, false, 1};
    ASSERT_EQ(GuildMemberMenu(Row(1, 5, 1, 0, u"Me"), few).size(), 1u);
    EXPECT_EQ(GuildMemberMenu(Row(1, 5, 1, 0, u"Me"), few)[0].text, 567u);
    EXPECT_EQ(GuildMemberMenu(Row(1, 5, 1, 0, u"Me"), {5, true, true, 1})[0].text, 1852u);
    EXPECT_EQ(GuildMemberMenu(Row(1, 5, 1, 0, u"Me"), {5, true, false, 2})[0].text, 641u);
}

// Both functions take the same inputs and must agree. Below rank 4 there is help but no invite
// edit; category 2 also needs a status of 40, so 39 gives another help text and no edit. Observers
// get neither in category 2.
TEST(GuildMemberAction, HelpTextsAndInviteEditsOfCategoriesOneAndTwo) {
    struct Case {
        uint32_t type, rank, status;
        bool observer;
        uint32_t help;
        // -1 means no edit. The numbers cross over: category 1 gives invite type 2, and category 2
        // gives type 1.
        int invite;
    };
    const Case cases[] = {
        {1, 3, 40, false, 36693, -1}, {1, 4, 0, false, 516, 2},  {2, 3, 40, false, 36694, -1},
        {2, 4, 39, false, 36695, -1}, {2, 4, 40, false, 515, 1}, {2, 5, 40, true, 0, -1},
        {3, 5, 40, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.rank << " " << c.status);
        EXPECT_EQ(GuildMemberHelpText(c.type, c.rank, c.status, c.observer), c.help);
        EXPECT_EQ(GuildMemberInviteType(c.type, c.rank, c.status, c.observer), c.invite);
    }
}

TEST(GuildMemberList, ModuleMessagesAddChangeAndRemoveAndRecordsWithoutMembersAreDropped) {
    std::vector<std::u16string> errors;
    // A static can be used in the lambda without a capture, which keeps the lambda convertible to
    // a plain function pointer. It is set on each run because the vector it points to is local.
    static std::vector<std::u16string>* s_errors;
    s_errors = &errors;
    auto log = [](unsigned severity, const wchar* text) -> unsigned {
        // Only errors whose text starts with "Guild" count, so lines from other modules cannot
        // disturb the number expected below.
        if (severity == LOG_ERROR && std::u16string(text).rfind(u"Guild", 0) == 0) s_errors->push_back(text);
        return 0;
    };
    LogAddHandler(log);
    GuildMemberEntry entry = {};
    for (unsigned i = 0; i < 3; ++i) entry.name[i] = entry.charName[i] = u"Ann"[i];
    entry.rank = 3, entry.online = 1, entry.slot = 9, entry.updateTime = NOW;
    CGuildMemberList list;
    // The record holds just a pointer to the name, yet the row gets slot 9 and rank 3. The pointer
    // must therefore lead into a whole GuildMemberEntry, not to a loose copy of the name.
    const GuildUiMemberName added = {entry.name};
    EXPECT_TRUE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_ADDED, &added, NOW));
    EXPECT_EQ(Order(list, 3), (std::vector<uint32_t>{9}));
    // The entry is changed first and announced afterwards, as the list reads the new rank from the
    // entry when the message arrives.
    entry.rank = 4, entry.online = 0;
    const GuildUiMemberUpdated updated = {entry.name, NOW, 1};
    EXPECT_TRUE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_UPDATED, &updated, NOW));
    EXPECT_EQ(Order(list, 4), (std::vector<uint32_t>{9}));
    EXPECT_EQ(list.Find(3), nullptr);
    const GuildUiMemberName missing = {nullptr};
    const GuildUiMemberUpdated missingUpdate = {nullptr, 0, 0};
    EXPECT_FALSE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_ADDED, &missing, NOW));
    EXPECT_FALSE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_UPDATED, &missingUpdate, NOW));
    EXPECT_FALSE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_ADDED, nullptr, NOW));
    // One error for each dropped record: two with a null member and one that is null itself.
    EXPECT_EQ(errors.size(), 3u);
    const GuildUiWord removed = {9};
    EXPECT_TRUE(list.OnUiMsg(UI_MSG_GUILD_MEMBER_REMOVED, &removed, NOW));
    EXPECT_TRUE(list.Categories().empty());
    // The handler writes into a local vector, so it has to be removed before the test ends. The
    // checks above are EXPECTs, which never return early; a failing ASSERT would skip this line.
    LogRemoveHandler(log);
}
