// AccountCliUnlockTest.cpp: the account's unlocks through wire bytes from a server end in memory: the item
// unlock lists with their data words (immediate adds, the pending list and its commit, removal, the
// compaction of unreferenced words), the unlock text, the skill and flag bits, and the server data the
// client drops.
#include "Vq/Account/Cli/Tests/AccountCliTestContext.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds wire bytes to the client's account handlers and compares what they leave behind: the live
// and pending unlock lists, the skill and flag bits, the recorded UI messages and the Error lines.
// ServerSends runs a message through to its handler and expects the answer 1, so the state can be
// read right after it. Posted hands over the UI records and empties them, so each check covers
// just the messages since the previous Posted, and moving one changes what the next sees. Errors
// does not empty its lines. Entries, Words and ExpectSound turn the module's containers into
// comparable values.
class AccountCliUnlockTest : public AccountCliTestContext {
protected:
    // Each entry's index and its words, in list order.
    static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Entries(const AccountUnlockList& list) {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> entries;
        for (unsigned i = 0; i < list.list.Count(); ++i) {
            const AccountUnlock& e = list.list[i];
            // The words are copied out through the entry's own offset and count, so two lists
            // compare equal wherever their words lie in data, before or after a compaction.
            entries.push_back(
                {e.unlockIndex, std::vector<uint32_t>(list.data.Ptr() + e.dataOffset,
                                                      list.data.Ptr() + e.dataOffset + e.dataCount)});
        }
        return entries;
    }
    static std::vector<uint32_t> Words(const TBitArray& bits) {
        // Trailing zero words are copied too, so a comparison also checks how many words the array
        // keeps.
        return std::vector<uint32_t>(bits.Ptr(), bits.Ptr() + bits.Count());
    }
    // The list's invariant: a bit exactly for each entry, entries ascending, words inside the data, the live
    // count their sum, and no more unreferenced words than referenced ones.
    static void ExpectSound(const AccountUnlockList& list) {
        uint32_t live = 0;
        for (unsigned i = 0; i < list.list.Count(); ++i) {
            const AccountUnlock& e = list.list[i];
            EXPECT_TRUE(list.bits.IsSet(e.unlockIndex));
            if (i) {
                // Strictly less, so a second entry for the same index fails here as well as a
                // wrong order.
                EXPECT_LT(list.list[i - 1].unlockIndex, e.unlockIndex);
            }
            EXPECT_LE(e.dataOffset + e.dataCount, list.data.Count());
            live += e.dataCount;
        }
        unsigned bits = 0;
        // The loop above shows that each entry has its bit; counting the set bits shows the
        // reverse, since a bit left behind by a removed entry makes the count exceed the list's.
        for (unsigned b = 0; b < 32 * list.bits.Count(); ++b) bits += list.bits.IsSet(b);
        EXPECT_EQ(bits, list.list.Count());
        EXPECT_EQ(list.liveWords, live);
        // The left side is the number of unreferenced words. Equality passes: 2 live words beside
        // 2 dead ones are allowed, 3 dead ones are not. With no live words data must be empty.
        EXPECT_LE(list.data.Count() - live, live);
    }
};

using Entry = std::pair<uint32_t, std::vector<uint32_t>>;

// ---- Immediate adds and removal

TEST_F(AccountCliUnlockTest, AnAddWithTheSameCountOverwritesAndAnotherCountPointsAtNewWords) {
    ServerSends(AccountWireUnlockAdd(9, 1, {1, 2}));
    ServerSends(AccountWireUnlockAdd(9, 1, {3, 4}));
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{9, {3, 4}}}));
    EXPECT_EQ(m_context->m_items.data.Count(), 2u); // one copy

    ServerSends(AccountWireUnlockAdd(9, 1, {5, 6, 7}));
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{9, {5, 6, 7}}}));
    // The data is now 3, 4, 5, 6, 7: two unreferenced words against three live ones, within the
    // limit, so nothing is compacted and the entry starts at offset 2.
    EXPECT_EQ(m_context->m_items.list[0].dataOffset, 2u); // the appended words; the old ones stay
    EXPECT_EQ(m_context->m_items.data.Count(), 5u);

    ServerSends(AccountWireUnlockAdd(9, 1, {8})); // 5 unreferenced words against 1: compacted
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{9, {8}}}));
    EXPECT_EQ(m_context->m_items.data.Count(), 1u);
    EXPECT_TRUE(AccountCliGetUnlockedItems()->IsSet(9));
    EXPECT_TRUE(Posted().empty()); // all silent
    ExpectSound(m_context->m_items);
}

TEST_F(AccountCliUnlockTest, RepeatedAddsWithNewCountsKeepTheWordsBounded) {
    // A fixed seed makes the run repeat the same sequence, so a failure can be reproduced.
    std::mt19937 random(7);
    for (unsigned step = 0; step < 2000; ++step) {
        const uint32_t index = random() % 40;
        // Counts run from 0 to the maximum inclusive, so entries without words occur too. The
        // value is the step number, which marks the message the words came from.
        std::vector<uint32_t> words(random() % (ACCOUNT_UNLOCK_WORDS_MAX + 1), step);
        // About one message in five is a removal, often of an index that is not in the list; the
        // others add or overwrite.
        ServerSends(random() % 5 ? AccountWireUnlockAdd(index, 1, words)
                                 : MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(index));
        // No commit is sent, so the pending list takes all 2000 messages and has to reuse or
        // compact the words of its repeated indexes.
        ServerSends(AccountWireUnlockPending(index, words));
    }
    ExpectSound(m_context->m_items);
    ExpectSound(m_context->m_pending);
    // At most 40 entries of the maximum size are live, and the unreferenced words may at most
    // equal the live ones, hence the factor 2.
    EXPECT_LE(m_context->m_items.data.Count(), 2 * 40 * ACCOUNT_UNLOCK_WORDS_MAX);
}

// Property words of the unlock texts: armor +value (a line of its own).
uint32_t AccountTestArmorWord(uint32_t value) {
    // The value shares the word with the fixed bits: 10 gives 0x2108000A. It must stay below
    // 0x80000, or it runs into them.
    return 528u << 20 | value | 0x80000;
}
// The description the item module builds for unlock index from words, copied.
std::u16string AccountTestUnlockDescription(uint32_t index, uint32_t flags, std::vector<uint32_t> words) {
    const wchar* description = nullptr;
    ItemCliGetUnlockText(index, flags, (unsigned)words.size(), words.data(), nullptr, &description);
    // A null description becomes a visible marker, so a missing text and an empty one do not
    // compare equal.
    return description ? std::u16string(description) : u"<null>";
}

TEST_F(AccountCliUnlockTest, AnnouncedAddsCarryTheTextBuiltFromTheDefaultWords) {
    // The record's default word says 10 while the message below carries 20, so the text in the UI
    // message tells which of the two it was built from.
    ASSERT_NO_FATAL_FAILURE(LoadUnlockRecord(12, 801, {AccountTestArmorWord(10)}));
    const std::u16string fromDefaults = AccountTestUnlockDescription(12, 1, {AccountTestArmorWord(10)});
    // If both values gave the same text, the comparison at the end would pass whichever words were
    // used.
    ASSERT_NE(fromDefaults, AccountTestUnlockDescription(12, 1, {AccountTestArmorWord(20)}));
    ServerSends(AccountWireUnlockAdd(12, 0, {AccountTestArmorWord(20)}));
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ITEM_UNLOCK_SET, {12, 801}, fromDefaults)}));
}

TEST_F(AccountCliUnlockTest, RemovingAnUnlockDropsItsEntryAndAClearBitChangesNothing) {
    ServerSends(AccountWireUnlockAdd(3, 1, {30}));
    ServerSends(AccountWireUnlockAdd(8, 1, {80, 81}));
    ServerSends(AccountWireUnlockAdd(5, 1, {50}));
    // Index 4 lies between entries that exist, so a removal that took a neighbour instead would
    // show in the count.
    ServerSends(MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(4)); // bit clear
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(Entries(m_context->m_items).size(), 3u);

    ServerSends(MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(5));
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ITEM_UNLOCK_REMOVED, {5})}));
    // Index 5 was added last but belongs between 3 and 8; both neighbours must still find their
    // own words once it is gone.
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{3, {30}}, {8, {80, 81}}}));
    EXPECT_FALSE(AccountCliGetUnlockedItems()->IsSet(5));
    ExpectSound(m_context->m_items);
}

// ---- The pending list

TEST_F(AccountCliUnlockTest, ACommitMakesThePendingListLive) {
    ServerSends(AccountWireUnlockAdd(1, 1, {10}));
    ServerSends(AccountWireUnlockPending(20, {200, 201}));
    ServerSends(AccountWireUnlockPending(4, {40}));
    ServerSends(AccountWireUnlockPending(20, {202, 203})); // a repeat replaces its entry
    EXPECT_TRUE(Posted().empty());
    // The immediate add of index 1 does not count as loading; the commit does.
    EXPECT_FALSE(AccountCliUnlocksAreLoaded());
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{1, {10}}})); // the live list until the commit

    ServerSends(MsgTestWire(ACCOUNT_SRV_UNLOCK_COMMIT));
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ITEM_UNLOCKS_REPLACED)}));
    EXPECT_TRUE(AccountCliUnlocksAreLoaded());
    // Index 20 was sent first, yet the list is ascending. Entry 1 is gone because a commit
    // replaces the live list and does not merge into it.
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{4, {40}}, {20, {202, 203}}}));
    EXPECT_FALSE(AccountCliGetUnlockedItems()->IsSet(1));
    // The pending list must end up empty in all three parts, or the next batch would start with
    // entries of this one.
    EXPECT_EQ(m_context->m_pending.list.Count(), 0u);
    EXPECT_EQ(m_context->m_pending.data.Count(), 0u);
    EXPECT_EQ(m_context->m_pending.bits.Count(), 0u);
    ExpectSound(m_context->m_items);

    // Entries sent out of order are still found.
    ServerSends(MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(4));
    EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{20, {202, 203}}}));
}

TEST_F(AccountCliUnlockTest, ACommitAloneEmptiesTheLiveListAndSetsTheLoadedBit) {
    ServerSends(AccountWireUnlockAdd(7, 1, {1}));
    ServerSends(MsgTestWire(ACCOUNT_SRV_UNLOCK_COMMIT));
    EXPECT_TRUE(AccountCliUnlocksAreLoaded());
    EXPECT_EQ(m_context->m_items.list.Count(), 0u);
    // Count is in words, so zero means that no bit words are kept at all, not that they are all
    // clear.
    EXPECT_EQ(AccountCliGetUnlockedItems()->Count(), 0u);
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ITEM_UNLOCKS_REPLACED)}));
}

// ---- The unlock text

TEST_F(AccountCliUnlockTest, TheTextUsesTheAccountsWordsOrTheDefaultOnes) {
    ASSERT_NO_FATAL_FAILURE(LoadUnlockRecord(30, 0, {AccountTestArmorWord(11)}));
    ServerSends(AccountWireUnlockAdd(31, 1, {AccountTestArmorWord(5)}));
    // Owned with an empty word list: this separates choosing by ownership from choosing by whether
    // there are words.
    ServerSends(AccountWireUnlockAdd(32, 1, {}));
    struct Case {
        uint32_t index;
        std::vector<uint32_t> words; // the words the text must be built from
    };
    const Case cases[] = {
        {30, {AccountTestArmorWord(11)}}, // not owned: the record's default words
        {31, {AccountTestArmorWord(5)}},  // owned: the account's words
        {32, {}},                         // owned without words: no description
    };
    for (const Case& c : cases) {
        // The description starts out non-null, so the null expected for index 32 has to be written
        // by the call.
        const wchar *name = nullptr, *description = u"x";
        const std::u16string expected = AccountTestUnlockDescription(c.index, 0, c.words);
        // EXPECT_EQ takes name by reference, so the returned pointer is compared with the value
        // the call stored in it.
        EXPECT_EQ(AccountCliGetUnlockText(c.index, 0, &name, &description), name) << c.index;
        EXPECT_NE(name, nullptr) << c.index;
        EXPECT_EQ(description ? std::u16string(description) : u"<null>", expected) << c.index;
    }
    EXPECT_EQ(AccountTestUnlockDescription(32, 0, {}), u"<null>");
    const wchar *name = u"x", *description = u"x";
    // The count is the first index past the table. Both outputs start non-null to show that a
    // refused call clears them.
    EXPECT_EQ(AccountCliGetUnlockText(ITEM_PVP_UNLOCK_COUNT, 0, &name, &description), nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(description, nullptr);
    // The error lines were last cleared in SetUp, so a count of one also shows that the three
    // valid indexes logged nothing under this name.
    EXPECT_EQ(Errors("AccountCliGetUnlockText"), 1u);
}

// ---- Skill and flag bits

TEST_F(AccountCliUnlockTest, SkillBitsSetClearAndReplace) {
    ServerSends(MsgTestWire(ACCOUNT_SRV_SKILL_SET).U16(70).U8(0));
    ServerSends(MsgTestWire(ACCOUNT_SRV_SKILL_SET).U16(3).U8(1)); // silent
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_SKILL_UNLOCK_SET, {70})}));
    // Skill 70 is bit 6 of word 2 (2 * 32 + 6), giving 0x40; skill 3 is bit 3 of word 0, giving
    // 0x8. Word 1 exists just to fill the gap.
    EXPECT_EQ(Words(*AccountCliGetUnlockedSkills()), (std::vector<uint32_t>{0x8, 0, 0x40}));

    ServerSends(MsgTestWire(ACCOUNT_SRV_SKILL_CLEAR).U16(70)); // the last set bit: trailing words go
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_SKILL_UNLOCK_CLEARED, {70})}));
    EXPECT_EQ(Words(*AccountCliGetUnlockedSkills()), (std::vector<uint32_t>{0x8}));
    ServerSends(MsgTestWire(ACCOUNT_SRV_SKILL_CLEAR).U16(3000)); // beyond the words: ignored
    EXPECT_EQ(Words(*AccountCliGetUnlockedSkills()), (std::vector<uint32_t>{0x8}));

    std::vector<uint32_t> words(100, 0xFFFFFFFF);
    // A zero word in the middle must survive, unlike the one at the end. Its first bit is skill
    // 64, checked below.
    words[2] = 0;
    words.push_back(0); // a trailing zero word is not kept
    ServerSends(AccountWireWords(ACCOUNT_SRV_SKILLS, words));
    words.pop_back();
    EXPECT_EQ(Words(*AccountCliGetUnlockedSkills()), words);
    EXPECT_FALSE(AccountCliGetUnlockedSkills()->IsSet(64));
    EXPECT_EQ(Posted().back(), AccountTestUi(UI_MSG_SKILL_UNLOCKS_REPLACED));
}

TEST_F(AccountCliUnlockTest, FlagBitsSetClearAndReplace) {
    ServerSends(MsgTestWire(ACCOUNT_SRV_FLAG_SET).U8(40).U8(2).U32(1000).U32(2000).U8(0));
    ServerSends(MsgTestWire(ACCOUNT_SRV_FLAG_SET).U8(1).U8(0).U32(0).U32(0).U8(1)); // silent
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_FLAG_SET, {40, 2, 1000, 2000})}));
    // Flag 40 is bit 8 of word 1 (32 + 8), giving 0x100; flag 1 is 0x2 in word 0. The silent flag
    // is set like the other and just goes unannounced.
    EXPECT_EQ(Words(m_context->m_flagBits), (std::vector<uint32_t>{0x2, 0x100}));
    ServerSends(MsgTestWire(ACCOUNT_SRV_FLAG_CLEAR).U8(40));
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_FLAG_CLEARED, {40})}));
    EXPECT_EQ(Words(m_context->m_flagBits), (std::vector<uint32_t>{0x2}));
    // Eight words are still accepted; the last test shows nine being refused.
    ServerSends(AccountWireWords(ACCOUNT_SRV_FLAGS, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Words(m_context->m_flagBits), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    ServerSends(AccountWireWords(ACCOUNT_SRV_FLAGS, {}));
    EXPECT_EQ(m_context->m_flagBits.Count(), 0u);
    // One message for each of the two replacements, the empty one included.
    EXPECT_EQ(Posted().size(), 2u);
}

// ---- Server data the client drops

TEST_F(AccountCliUnlockTest, OutOfRangeIndexesAndSkillsAreLoggedAndDropped) {
    // Each container gets known contents first, so that a dropped message which changed something
    // would show.
    ServerSends(AccountWireUnlockAdd(2, 1, {20}));
    ServerSends(AccountWireUnlockPending(2, {21}));
    std::vector<uint32_t> skills(100, 0xFFFFFFFF);
    ServerSends(AccountWireWords(ACCOUNT_SRV_SKILLS, skills));
    // Discards the message of the skill replacement, which would otherwise fail the first case's
    // check for no UI messages.
    Posted();

    // The label gives the message number and the index sent; error is the handler name looked for
    // in the Error line.
    struct DropCase {
        const char* what;
        MsgTestWire wire;
        const char* error;
    };
    // The cases take the first index past each range and values further out. The adds and sets
    // that can be announced are sent with silent 0, so accepting one would also show as a UI
    // message.
    const DropCase cases[] = {
        {"17 at 390", MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(ITEM_PVP_UNLOCK_COUNT),
         "AcctCliRecvUnlockRemove"},
        {"17 at 65535", MsgTestWire(ACCOUNT_SRV_UNLOCK_REMOVE).U16(0xFFFF), "AcctCliRecvUnlockRemove"},
        {"25 at 390", AccountWireUnlockAdd(ITEM_PVP_UNLOCK_COUNT, 0, {1}), "AcctCliRecvUnlockAdd"},
        {"26 at 1000", AccountWireUnlockPending(1000, {1}), "AcctCliRecvUnlockPending"},
        {"18 at 3436", MsgTestWire(ACCOUNT_SRV_SKILL_CLEAR).U16(SKILLS), "AcctCliRecvSkillClear"},
        {"18 at 4000", MsgTestWire(ACCOUNT_SRV_SKILL_CLEAR).U16(4000), "AcctCliRecvSkillClear"},
        {"28 at 3436", MsgTestWire(ACCOUNT_SRV_SKILL_SET).U16(SKILLS).U8(0), "AcctCliRecvSkillSet"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Some handlers appear in two cases, so without clearing the lines the second would count
        // two errors instead of one.
        g_accountTestErrors.clear();
        ServerSends(c.wire);
        EXPECT_EQ(Errors(c.error), 1u);
        EXPECT_TRUE(Posted().empty());
        EXPECT_TRUE(StandIns().empty());
        EXPECT_EQ(Entries(m_context->m_items), (std::vector<Entry>{{2, {20}}}));
        EXPECT_EQ(Entries(m_context->m_pending), (std::vector<Entry>{{2, {21}}}));
        EXPECT_EQ(Words(*AccountCliGetUnlockedSkills()), skills);
    }
}

TEST_F(AccountCliUnlockTest, CountsAboveTheirMaximumEndTheStreamInTheMessageLayer) {
    // The layer refuses them before a handler runs; the state is untouched.
    MsgConn* server = PeerServerConn(m_pair->server);
    // Nine words, one more than the eight that the flag test sends successfully.
    const MsgTestWire wire = AccountWireWords(ACCOUNT_SRV_FLAGS, std::vector<uint32_t>(9, 1));
    // Written to the connection directly, because ServerSends expects the answer 1 and this
    // message must not get it.
    MsgConnWrite(server, (unsigned)wire.Str().size(), wire.Str().data());
    MsgConnFlush(server);
    EXPECT_NE(m_pair->ToClient(), 1);
    EXPECT_EQ(m_context->m_flagBits.Count(), 0u);
    EXPECT_TRUE(Posted().empty());
}

} // namespace
