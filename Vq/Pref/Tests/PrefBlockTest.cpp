// PrefBlockTest.cpp: the blocks' bytes, their round trip, older account versions, and malformed blocks.
#include "Vq/Pref/Tests/PrefTestSupport.h"

#include "Base/Services/Tests/ServicesTestSupport.h"
#include "Vq/Const/ConstKey.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

using Bytes = std::vector<uint8_t>;

// PrBuildBlock returns the number of bytes it used, so the buffer starts at the maximum size and
// is then cut to the block's real length. Tests that compare whole blocks depend on that cut.
Bytes Build(uint32_t location) {
    Bytes block(PREF_BLOCK_MAX_BYTES);
    block.resize(PrBuildBlock(location, block.data(), (unsigned)block.size()));
    return block;
}

// The body of the section with that letter, or empty.
Bytes Section(const Bytes& block, char letter) {
    // Sections start after the two version bytes: a letter, a little-endian 16-bit length, then
    // the body. A section that is absent and one of length 0 both come back empty.
    for (size_t at = 2; at + 3 <= block.size();) {
        const size_t length = block[at + 1] | block[at + 2] << 8;
        if (block[at] == (uint8_t)letter)
            return Bytes(block.begin() + at + 3, block.begin() + at + 3 + length);
        at += 3 + length;
    }
    return {};
}

// The presence bits checked by the window test are exact, so every account window is first brought
// to the same visible state; the windows then left alone must not appear in the section.
void ShowAllAccountWindows() {
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        if (s_windowInfo[pref].location == PREF_LOCATION_ACCT) PrSetWindowVisible(pref, 1);
}

TEST_F(PrefTest, TheBlocksStartWithTheirVersionAndSectionsInOrder) {
    Initialize();
    const Bytes account = Build(PREF_LOCATION_ACCT);
    ASSERT_GE(account.size(), 2u);
    EXPECT_EQ(account[0] | account[1] << 8, 8);
    std::string letters;
    // Each step is the 3 header bytes plus the body length, so a wrong length in one section
    // garbles the letters after it.
    for (size_t at = 2; at + 3 <= account.size(); at += 3 + (account[at + 1] | account[at + 2] << 8))
        letters += (char)account[at];
    EXPECT_EQ(letters, "fKsvw");
    const Bytes character = Build(PREF_LOCATION_CHAR);
    EXPECT_EQ(character[0] | character[1] << 8, 5);
    EXPECT_TRUE(Section(character, 'K').empty());
    EXPECT_LE(account.size(), PREF_BLOCK_MAX_BYTES);
}

TEST_F(PrefTest, ValuesArePackedBySizeCode) {
    Initialize();
    const Bytes head = {0x08, 0x00, 0x00, 0x00, 0xEF, 0x03, 0x01, 0x00, 0x00, // n, presence by key
                        0x00, 0x00, 0x00, 0x49, 0x70, 0x49, 0x70};            // keys 24..32
    struct Case {
        uint32_t vote;
        Bytes tail;
    };
    // Read little-endian, a tail starts with the vote times 4 plus a size code from 0 to 3 that
    // grows with the value: 7 gives 0x1C, 8 gives 0x21, 200 gives 0x0322 and 40000 gives 0x27103.
    // The cases 7 and 8 sit on either side of the first change of code.
    const Case cases[] = {{7, {0x1C, 0x00}},
                          {8, {0x21, 0x00}},
                          {200, {0x22, 0x03, 0x00}},
                          {40000, {0x03, 0x71, 0x02, 0x00, 0x00}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vote);
        PrSetValue(PREF_VALUE_VOTE, c.vote);
        Bytes expected = head;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Section(Build(PREF_LOCATION_ACCT), 'v'), expected);
    }
}

TEST_F(PrefTest, WindowsArePackedShortOrLong) {
    Initialize();
    ShowAllAccountWindows();
    const PrWindow shortPair = {0x05, 10, 20, 110, 70};
    PrSetWindow(0, &shortPair); // key 49
    const PrWindow longPair = {0x11, 300, -200, 1000, 0};
    PrSetWindow(1, &longPair); // key 50
    const PrWindow hidden = {0x03, 5, 5, 5, 5};
    PrSetWindow(2, &hidden); // flags 3: counts as default, whatever its coordinates
    // Presence byte 6 covers keys 48 to 55, so 0x06 means keys 49 and 50, and window 2 is left
    // out. The short record holds 10, 110 - 10 = 100, 20 and 20 + 70 = 90. The long one holds the
    // 16-bit words 1000, 0, -200 and 0, which bytes could not carry; its first coordinate, 300, is
    // not stored.
    const Bytes expected = {
        0x08, 0,    0,    0,    0,    0,    0,    0x06, 0,     // n, presence of keys 49 and 50
        0x63, 0x0A, 0x64, 0x14, 0x5A,                          // short pairs
        0x09, 0xE8, 0x03, 0x00, 0x00, 0x38, 0xFF, 0x00, 0x00}; // long pairs
    EXPECT_EQ(Section(Build(PREF_LOCATION_ACCT), 'w'), expected);
}

TEST_F(PrefTest, AWindowWithoutItsVisibleBitLosesTheDefaultBit) {
    Initialize();
    const PrWindow record = {0x02, 1, 2, 3, 4};
    PrSetWindow(3, &record);
    const Bytes block = Build(PREF_LOCATION_ACCT);
    // Without this reset, the record read back below could be the one set above and not the one
    // from the block.
    PrResetAccount();
    PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)block.size(), block.data());
    PrWindow back;
    PrGetWindow(3, &back);
    EXPECT_EQ(back.flags, 0u);
    EXPECT_EQ(back.a, 1);
    EXPECT_EQ(back.c, 3);
}

// Sets every row of location to a value other than its default, in range.
void ChangeEveryRow(uint32_t location) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref)
        if (s_flagInfo[pref].location == location) PrSetFlag(pref, !PrGetFlag(pref));
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref)
        if (s_stringInfo[pref].location == location) PrSetString(pref, u"Slot order \u00E9\u4E2D");
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location != location) continue;
        // 40000 + pref differs from row to row, so a value read into the wrong row changes the
        // rebuilt block.
        PrSetValue(pref, s_valueInfo[pref].mapped ? 2 : pref == PREF_VALUE_CLOCK_MODE ? 1 : 40000 + pref);
    }
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].location != location) continue;
        // Anchored low (bit 3) or high (bit 5) vertically; both pairs keep a non-negative extent.
        const bool low = pref % 2;
        // Bit 1, the default bit, stays clear so that the record is stored. Window 7 gets {0x4D,
        // 7, -7, 21, 700}, and window 4 gets {0x65, 4, 704, 12, 700}, where 704 - 700 leaves a
        // height of 4.
        const PrWindow record = {0x45u | (low ? 0x08u : 0x20u), (float)pref,
                                 low ? -(float)pref : 700.0f + pref, pref * 3.0f, 700};
        PrSetWindow(pref, &record);
    }
    uint32_t keys[PREF_KEYS];
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    // Only every third key leaves its default (key 3 becomes 1003), so the block mixes stored keys
    // with keys that must fall back to the built-in map.
    for (uint32_t i = 0; i < PREF_KEYS; ++i) keys[i] = i % 3 ? defaults[i] : 1000 + i;
    if (location == PREF_LOCATION_ACCT) PrSetKeys(PREF_KEYS, keys);
}

TEST_F(PrefTest, EveryRowOfBothBlocksRoundTrips) {
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        SCOPED_TRACE(location);
        PrefResetForTest();
        Initialize();
        ChangeEveryRow(location);
        const Bytes block = Build(location);
        const Bytes again = Build(location);
        EXPECT_EQ(block, again);
        PrResetAccount();
        // The reset has to change the block for the character location too; otherwise the read
        // below would prove nothing.
        EXPECT_NE(Build(location), block);
        EXPECT_EQ(PrReadBlock(location, (uint32_t)block.size(), block.data()), 1u);
        EXPECT_EQ(Build(location), block);
    }
}

TEST_F(PrefTest, AVersion4AccountBlockIsConvertedAndResetsTwoWindows) {
    Initialize();
    // Flags 7 still contain the default bit, 0x02, yet such a window must not count as default, as
    // window 7 shows at the end; flags of exactly 3 do count.
    const PrWindow moved = {0x07, 1, 2, 3, 4};
    for (uint32_t pref : {19u, 59u, 7u}) PrSetWindow(pref, &moved);
    const Bytes v4 = {0x04, 0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x08}; // n = 1: key 3 (flag 23) cleared -> set
    PrSetFlag(23, 0);
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)v4.size(), v4.data()), 1u);
    EXPECT_EQ(PrGetFlag(23), 1u);
    EXPECT_TRUE(PrIsWindowDefault(19));
    EXPECT_TRUE(PrIsWindowDefault(59));
    EXPECT_FALSE(PrIsWindowDefault(7)); // version 5's reset, not 4's
}

TEST_F(PrefTest, AVersion1AccountBlockConvertsItsFlagWord) {
    Initialize();
    PrSetFlag(23, 0);
    PrSetFlag(47, 1);
    // No length follows the letter in this version: 'f' is followed by the word 0x0008, whose bit
    // 3 sets flag 23 and whose clear bits 4 and 5 leave flag 47 off. 'k' has a count of 1 and a
    // byte pair, key 5 to 0x63. Both flags start out the opposite way, so the read must change
    // them.
    const Bytes v1 = {0x01, 0x00, 'f', 0x08, 0x00, 'k', 0x01, 0x05, 0x63}; // keys 3 set, 4 and 5 clear
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)v1.size(), v1.data()), 1u);
    EXPECT_EQ(PrGetFlag(23), 1u);
    EXPECT_EQ(PrGetFlag(47), 0u);
    EXPECT_EQ(PrGetKeys()[5], 0x63u);
}

TEST_F(PrefTest, AVersion3WindowSectionHidesWindows44To72) {
    Initialize();
    // 'w': n = 12 (keys up to 95), window 44 (key 90) and window 0 (key 49), short visible records.
    Bytes v3 = {0x03, 0x00, 'w', 12, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0x04};
    // Records follow in key order, so key 49 (window 0) takes the first and key 90 (window 44) the
    // second: presence byte 11 with bit 2 is 11 * 8 + 2 = 90. Hiding window 44 must not lose its
    // coordinates, hence the 5 expected below.
    const Bytes records = {0x61, 1, 2, 3, 4, 0x61, 5, 6, 7, 8};
    v3.insert(v3.end(), records.begin(), records.end());
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)v3.size(), v3.data()), 1u);
    EXPECT_TRUE(PrIsWindowVisible(0));
    EXPECT_FALSE(PrIsWindowVisible(44));
    PrWindow w;
    PrGetWindow(44, &w);
    EXPECT_EQ(w.a, 5);
}

struct BadCase {
    const char* what;
    uint32_t location;
    Bytes block;
};

// A refused block returns 0, leaves the flag alone and logs one error. Versions are judged per
// location: 4 is converted for the account but refused for the character.
TEST_F(PrefTest, MalformedBlocksAreIgnoredOrReadUpToTheirBadSection) {
    const BadCase cases[] = {
        {"version 9", PREF_LOCATION_ACCT, {0x09, 0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x00}},
        {"version 0", PREF_LOCATION_ACCT, {0x00, 0x00}},
        {"character version 4", PREF_LOCATION_CHAR, {0x04, 0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x00}},
        {"one byte", PREF_LOCATION_ACCT, {0x08}},
        {"length past the end", PREF_LOCATION_ACCT, {0x08, 0x00, 'f', 0x40, 0x00, 0x01, 0x08, 0x00}},
        {"flag bits past the length", PREF_LOCATION_ACCT, {0x08, 0x00, 'f', 0x01, 0x00, 0x01, 0x08, 0x00}},
        {"version 2 with a string", PREF_LOCATION_ACCT, {0x02, 0x00, 's', 0x01, 0x41, 0x00}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrefResetForTest();
        Initialize();
        PrSetFlag(23, 0);
        // Created after Initialize, so that only errors from the read itself are counted.
        CServicesLogRecorder log;
        EXPECT_EQ(PrReadBlock(c.location, (uint32_t)c.block.size(), c.block.data()), 0u);
        EXPECT_EQ(PrGetFlag(23), 0u);
        EXPECT_EQ(log.At(LOG_ERROR).size(), 1u);
    }
}

TEST_F(PrefTest, AKeyIndexOf117StopsBeforeTheLaterSections) {
    Initialize();
    PrSetFlag(23, 0);
    // Index 117 is one past key 116, which other tests use. The K length is 6: a 2-byte count and
    // one 4-byte entry. Sections are applied as they are reached and are not rolled back, so a
    // result of 0 can still leave earlier settings changed.
    const Bytes block = {0x08, 0x00, 'f',  0x03, 0x00, 0x01, 0x08, 0x08,       // flag 23 set
                         'K',  0x06, 0x00, 0x01, 0x00, 0x75, 0x00, 0x09, 0x00, // index 117
                         's',  0x05, 0x00, 0x02, 0x41, 0x00, 0x00, 0x00,       // SlotOrder "A"
                         'v',  0x00, 0x00, 'w',  0x00, 0x00};
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)block.size(), block.data()), 0u);
    EXPECT_EQ(PrGetFlag(23), 1u); // applied before the bad section
    EXPECT_EQ(PrGetString(PREF_STRING_SLOT_ORDER)[0], 0);
}

TEST_F(PrefTest, KeysStoredAgainstTheEarlierIdentityDefaultsStillLoad) {
    // Blocks written while the built-in map was the identity hold every key not bound to itself, and
    // nothing for a key that was: such a key now takes the built-in binding, which the format cannot tell.
    Initialize();
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    // The length 0x0E is 2 bytes of count plus 3 entries of 4. Entries may come in any order here
    // (65, 0, 21), while writing puts them in ascending key order.
    const Bytes block = {0x08, 0x00, 'K',  0x0E, 0x00, 0x03, 0x00, // three entries
                         0x41, 0x00, 0xC8, 0x00,                   // key 65 -> control key 200
                         0x00, 0x00, 0x89, 0x00,                   // key 0 -> 137, now its default
                         0x15, 0x00, 0x74, 0x00};                  // key 21 (space) -> 116
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)block.size(), block.data()), 1u);
    const uint32_t* keys = PrGetKeys();
    EXPECT_EQ(keys[65], 200u);
    EXPECT_EQ(keys[0], 137u);
    EXPECT_EQ(keys[21], 116u);
    // Untouched keys keep the built-in binding; key 116 does too, although key 21 is now bound to
    // 116, because no swap takes place.
    for (uint32_t key : {1u, 20u, 48u, 66u, 116u}) EXPECT_EQ(keys[key], defaults[key]) << key;
    // Written again, only the keys that differ from the built-in map remain.
    const Bytes written = {0x02, 0x00, 0x15, 0x00, 0x74, 0x00, 0x41, 0x00, 0xC8, 0x00};
    EXPECT_EQ(Section(Build(PREF_LOCATION_ACCT), 'K'), written);
}

TEST_F(PrefTest, AFreshAccountHoldsTheBuiltInMapAndStoresNoKeys) {
    Initialize();
    // The section is still written, with a count of 0, when no key differs from the built-in map.
    EXPECT_EQ(Section(Build(PREF_LOCATION_ACCT), 'K'), Bytes({0x00, 0x00}));
    EXPECT_EQ(memcmp(PrGetKeys(), ConstKeyGetDefaultBindings(), PREF_KEYS * sizeof(uint32_t)), 0);
}

TEST_F(PrefTest, UnknownSectionsAreSkippedByTheirLength) {
    Initialize();
    PrSetFlag(23, 0);
    // The body of 'z' is itself 'f', 0x00, so a reader that searched for letters instead of
    // stepping over the 2 bytes would start a flag section in the wrong place.
    const Bytes block = {0x08, 0x00, 'z', 0x02, 0x00, 'f', 0x00, 'f', 0x03, 0x00, 0x01, 0x08, 0x08};
    EXPECT_EQ(PrReadBlock(PREF_LOCATION_ACCT, (uint32_t)block.size(), block.data()), 1u);
    EXPECT_EQ(PrGetFlag(23), 1u);
}

TEST_F(PrefTest, ASentBlockGoesToItsLocationsSender) {
    Initialize();
    PrWriteBlock(PREF_LOCATION_CHAR);
    PrWriteBlock(PREF_LOCATION_ACCT);
    ASSERT_EQ(m_sends.size(), 2u);
    // The recorded location comes from whichever sender was called, so this checks the routing and
    // not just the order.
    EXPECT_EQ(m_sends[0].location, (uint32_t)PREF_LOCATION_CHAR);
    EXPECT_EQ(m_sends[1].location, (uint32_t)PREF_LOCATION_ACCT);
    EXPECT_EQ(m_sends[1].block, Build(PREF_LOCATION_ACCT));
}

} // namespace
