// UiChSelectListTest.cpp: the character select list: saved slot orders applied (kept, corrected and written
// back), the name order by code unit with empty slots last, the summary order, more characters than slots,
// deleted and unnamed entries, and the 254-slot bound.
#include "Vq/Ui/Char/UiChSelectList.h"

#include "Vq/Ui/Char/UiChSummary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds character lists from made-up entries and compares the resulting names, slots and
// rewritten order with expected ones. The helpers turn names and summary bytes into entries, pack
// a saved order into wide text, run the list builder, and unpack what it wrote back. In a saved
// order, byte i belongs to the i-th character by name and holds its slot counted from 1. Since 0
// ends the text, no character can be stored with slot byte 0.
GcCharacterEntry UiChListEntry(const std::u16string& name, const std::vector<uint8_t>& summary = {}) {
    GcCharacterEntry entry = {};
    // The entry starts zeroed and at most 19 characters are copied, so shorter names end in a
    // zero.
    for (size_t i = 0; i < name.size() && i < 19; ++i) entry.name[i] = name[i];
    // The full size is recorded even if the copy below stops at 64 bytes.
    entry.summaryBytes = (uint32_t)summary.size();
    for (size_t i = 0; i < summary.size() && i < 64; ++i) entry.summary[i] = summary[i];
    return entry;
}

// The saved order's wide text from its bytes, as the list writes it.
std::u16string UiChListOrder(const std::vector<uint8_t>& bytes) {
    std::u16string text;
    // Two bytes go into each character, the low one first: {3, 1, 2} becomes 0x0103 and 0x0002. An
    // odd count leaves the last high byte 0.
    for (size_t i = 0; i < bytes.size(); i += 2)
        text += (char16_t)(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
    return text;
}

// The reverse of UiChListOrder. It stops at the terminator and skips a zero high byte, which is
// only the padding of an odd count: 0x0102, 0x0003 gives {2, 1, 3}.
std::vector<uint8_t> UiChListOrderBytes(const wchar* order) {
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < UI_CH_SELECT_ORDER_CHARS && order[i]; ++i) {
        bytes.push_back((uint8_t)(order[i] & 0xFF));
        if (order[i] >> 8) bytes.push_back((uint8_t)(order[i] >> 8));
    }
    return bytes;
}

// The names in list order; "-" for an empty slot.
std::vector<std::u16string> UiChListNames(const UiChSelectList& list) {
    std::vector<std::u16string> names;
    for (unsigned i = 0; i < list.count; ++i)
        names.push_back(list.items[i].entry.name[0] ? std::u16string(list.items[i].entry.name) : u"-");
    return names;
}

// Owns the list, so a result can be returned by value; rewrite stays empty unless the builder
// reported a corrected order.
struct UiChListResult {
    std::unique_ptr<UiChSelectList> list = std::make_unique<UiChSelectList>();
    bool rewritten = false;
    std::vector<uint8_t> rewrite;
};

UiChListResult UiChListBuild(const std::vector<GcCharacterEntry>& entries, unsigned slots, int32_t mode,
                             const std::vector<uint8_t>& order) {
    UiChListResult result;
    const std::u16string text = UiChListOrder(order);
    wchar rewrite[UI_CH_SELECT_ORDER_CHARS];
    // Filled with a nonzero value so that a missing terminator shows up as extra bytes in the
    // order read back.
    for (wchar& ch : rewrite) ch = 0xEEEE;
    result.rewritten = UiChSelectListBuild(result.list.get(), entries.data(), (unsigned)entries.size(), slots,
                                           mode, text.c_str(), rewrite);
    if (result.rewritten) result.rewrite = UiChListOrderBytes(rewrite);
    return result;
}

// Deliberately not in name order, so a test can tell sorting by name from keeping the order of
// arrival.
const std::vector<GcCharacterEntry> UI_CH_LIST_THREE = {UiChListEntry(u"Cid"), UiChListEntry(u"Ann"),
                                                        UiChListEntry(u"Bob")};

} // namespace

TEST(UiChSelectList, SavedSlotOrders) {
    struct Case {
        const char* what;
        std::vector<uint8_t> order;
        std::vector<std::u16string> names;
        std::vector<uint8_t> rewrite; // empty: nothing written back
    };
    // With Ann, Bob and Cid as characters 1 to 3, {3, 1, 2} puts Ann third, Bob first and Cid
    // second. Usable bytes are honoured first, then the remaining characters take the lowest free
    // slots: in {255, 1} Bob gets slot 1 and Ann falls to 2. Only a refused byte, repeated or out
    // of range, causes a rewrite; a short order does not.
    const Case cases[] = {
        {"a full order", {3, 1, 2}, {u"Bob", u"Cid", u"Ann", u"-"}, {}},
        {"a repeated slot", {2, 2}, {u"Bob", u"Ann", u"Cid", u"-"}, {2, 1, 3}},
        {"nothing saved", {}, {u"Ann", u"Bob", u"Cid", u"-"}, {}},
        {"a slot past the list", {5}, {u"Ann", u"Bob", u"Cid", u"-"}, {1, 2, 3}},
        {"a shorter order leaves the lowest free slots", {4, 1}, {u"Bob", u"Cid", u"-", u"Ann"}, {}},
        {"an empty slot first", {2, 3, 4}, {u"-", u"Ann", u"Bob", u"Cid"}, {}},
        {"bytes beyond the characters place the empty slots",
         {1, 2, 3, 4},
         {u"Ann", u"Bob", u"Cid", u"-"},
         {}},
        {"a byte of 255", {255, 1}, {u"Bob", u"Ann", u"Cid", u"-"}, {2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UiChListResult result = UiChListBuild(UI_CH_LIST_THREE, 4, UI_CH_SELECT_SORT_SLOTS, c.order);
        EXPECT_EQ(UiChListNames(*result.list), c.names);
        EXPECT_EQ(result.rewritten, !c.rewrite.empty());
        EXPECT_EQ(result.rewrite, c.rewrite);
        // Empty slots carry their index too, so a slot number can be used for any item in the
        // list.
        for (unsigned i = 0; i < result.list->count; ++i) EXPECT_EQ(result.list->items[i].slot, (int32_t)i);
    }
}

TEST(UiChSelectList, SlotsPastOneHundredAndTwentySevenAreKept) {
    // Slot 199 is saved as byte 200: read as a signed byte it would be refused and rewritten every time.
    const UiChListResult result = UiChListBuild(UI_CH_LIST_THREE, UI_CH_SELECT_MAX_SLOTS, 0, {200, 1, 2});
    EXPECT_FALSE(result.rewritten);
    ASSERT_EQ(result.list->count, UI_CH_SELECT_MAX_SLOTS);
    // Ann is first by name and owns byte 200, which is index 199; Bob and Cid take the first two
    // slots.
    EXPECT_EQ(std::u16string(result.list->items[199].entry.name), u"Ann");
    EXPECT_EQ(std::u16string(result.list->items[0].entry.name), u"Bob");
    EXPECT_EQ(std::u16string(result.list->items[1].entry.name), u"Cid");
}

TEST(UiChSelectList, WrittenOrderReadsBackToTheSameSlots) {
    // Five characters: an odd count, so the last wide character holds one byte and a zero.
    std::vector<GcCharacterEntry> entries;
    for (const char16_t* name : {u"E", u"D", u"C", u"B", u"A"}) entries.push_back(UiChListEntry(name));
    // A takes 7, B takes 3, C repeats 3 and is refused, D takes 1, and E has no byte. C then gets
    // the lowest free slot, 2, and E gets 4, which makes the order {7, 3, 2, 1, 4}.
    const UiChListResult first = UiChListBuild(entries, 7, 0, {7, 3, 3, 1});
    ASSERT_TRUE(first.rewritten);
    EXPECT_EQ(first.rewrite, std::vector<uint8_t>({7, 3, 2, 1, 4}));
    const UiChListResult again = UiChListBuild(entries, 7, 0, first.rewrite);
    // A corrected order must be accepted as it stands, or the preference would be written again on
    // each build.
    EXPECT_FALSE(again.rewritten);
    EXPECT_EQ(UiChListNames(*again.list), UiChListNames(*first.list));
    EXPECT_EQ(UiChListNames(*again.list),
              std::vector<std::u16string>({u"D", u"C", u"B", u"E", u"-", u"-", u"A"}));
}

TEST(UiChSelectList, NameOrderByCodeUnitWithEmptySlotsLast) {
    const std::vector<GcCharacterEntry> entries = {UiChListEntry(u"zed"), UiChListEntry(u"\u00e9mile"),
                                                   UiChListEntry(u"\uff21lpha"), UiChListEntry(u"Zed"),
                                                   UiChListEntry(u"ann")};
    const UiChListResult result = UiChListBuild(entries, 7, UI_CH_SELECT_SORT_NAME, {});
    // Plain code unit order: Z is 0x5A, a is 0x61, z is 0x7A, then 0xE9 and 0xFF21. Capitals
    // therefore come before all small letters, and accented or full-width letters after them.
    EXPECT_EQ(UiChListNames(*result.list), std::vector<std::u16string>({u"Zed", u"ann", u"zed", u"\u00e9mile",
                                                                        u"\uff21lpha", u"-", u"-"}));
    EXPECT_EQ(result.list->charCount, 5u);
}

TEST(UiChSelectList, SummaryOrderPutsPlayableFirstPvpLeadingAndOutdatedLast) {
    UiChSummary summary;
    TArray<uint8_t> bytes;
    summary.Write(&bytes);
    const std::vector<uint8_t> campaign(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    summary.pvp = 1;
    // Emptied so that the second summary's bytes are not mixed with the first's.
    bytes.Clear();
    summary.Write(&bytes);
    const std::vector<uint8_t> pvp(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    std::vector<uint8_t> outdated = campaign;
    outdated[0] = 7; // an older version: read through the converter and reported as outdated
    const std::vector<uint8_t> unreadable = {9, 0};
    const std::vector<GcCharacterEntry> entries = {
        UiChListEntry(u"Ann", outdated),   UiChListEntry(u"Bob", campaign), UiChListEntry(u"Cid", pvp),
        UiChListEntry(u"Dan", unreadable), UiChListEntry(u"Eve", campaign), UiChListEntry(u"Fay", pvp),
        UiChListEntry(u"Gil", {0})}; // one zero byte: an empty summary, readable
    const UiChListResult result = UiChListBuild(entries, 9, UI_CH_SELECT_SORT_SUMMARY, {});
    // Cid and Fay are pvp, then come Bob, Eve and the empty summary of Gil; outdated Ann and
    // unreadable Dan follow, and the two spare slots close the list.
    EXPECT_EQ(UiChListNames(*result.list), std::vector<std::u16string>({u"Cid", u"Fay", u"Bob", u"Eve",
                                                                        u"Gil", u"Ann", u"Dan", u"-", u"-"}));
    EXPECT_FALSE(result.rewritten);
}

TEST(UiChSelectList, MoreCharactersThanSlotsShowsThemAllAndNoEmptySlot) {
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // Three characters for two slots: the list grows to three items in each mode, so no
        // character is hidden by a slot count that is too low.
        const UiChListResult result = UiChListBuild(UI_CH_LIST_THREE, 2, mode, {});
        EXPECT_EQ(UiChListNames(*result.list), std::vector<std::u16string>({u"Ann", u"Bob", u"Cid"}));
        EXPECT_EQ(result.list->charCount, 3u);
    }
}

TEST(UiChSelectList, DeletedAndUnnamedEntriesAreLeftOut) {
    std::vector<GcCharacterEntry> entries = UI_CH_LIST_THREE;
    // A nonzero status is enough to leave the entry out.
    entries[0].status = 3600; // Cid was deleted
    entries.push_back(UiChListEntry(u""));
    GcCharacterEntry unterminated = UiChListEntry(u"");
    // Fills the whole array and leaves no terminator, so the builder must bound the name itself;
    // it keeps 19 characters.
    for (wchar& ch : unterminated.name) ch = u'x';
    entries.push_back(unterminated);
    const UiChListResult result = UiChListBuild(entries, 2, 1, {});
    ASSERT_EQ(result.list->charCount, 3u);
    EXPECT_EQ(UiChListNames(*result.list),
              std::vector<std::u16string>({u"Ann", u"Bob", std::u16string(19, u'x')}));
}

TEST(UiChSelectList, AtMost254CharactersAndSlots) {
    std::vector<GcCharacterEntry> entries;
    for (unsigned i = 0; i < 300; ++i) {
        // The names 1000 to 1299 all have four digits, so their text order is also their number
        // order and index 253 holds 1253.
        const std::string digits = std::to_string(1000 + i);
        entries.push_back(UiChListEntry(std::u16string(digits.begin(), digits.end())));
    }
    const UiChListResult result = UiChListBuild(entries, 1000, 0, {});
    EXPECT_EQ(result.list->count, UI_CH_SELECT_MAX_SLOTS);
    EXPECT_EQ(result.list->charCount, UI_CH_SELECT_MAX_SLOTS);
    EXPECT_EQ(std::u16string(result.list->items[253].entry.name), u"1253");
    // 300 characters less the 254 kept leaves 46 counted as dropped.
    EXPECT_EQ(result.list->dropped, 300u - UI_CH_SELECT_MAX_SLOTS);
    // The largest order fits the string preference with its terminator.
    wchar order[UI_CH_SELECT_ORDER_CHARS];
    // 254 slot bytes pack into 127 characters, and the last place in the buffer must still hold
    // the terminator.
    UiChSelectListWriteOrder(result.list.get(), order);
    EXPECT_EQ(UiChListOrderBytes(order).size(), UI_CH_SELECT_MAX_SLOTS);
    EXPECT_EQ(order[UI_CH_SELECT_ORDER_CHARS - 1], 0);
}
