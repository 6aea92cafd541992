// BkPeerTest.cpp: the game-server peer's books: the bag of books it plays, the open and close messages, and
// its answers to the book requests (101, 102, 103) byte for byte as the client's descriptions carry them,
// with the requests its model refuses.
#include "Net/Peers/PeerBook.h"

#include "Net/Peers/PeerItemScript.h"
#include "Tools/Pack/PackBook.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A request's decoded record: its id, then one word per field.
std::string BpRequest(std::vector<uint32_t> words) {
    return std::string((const char*)words.data(), words.size() * 4);
}

std::string BpHex(const std::string& bytes, size_t count = std::string::npos) {
    std::string hex;
    char pair[4];
    for (size_t i = 0; i < bytes.size() && i < count; ++i) {
        snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", (unsigned char)bytes[i]);
        hex += pair;
    }
    return hex;
}

uint32_t BpWord(const std::string& bytes, size_t index) {
    uint32_t w = 0;
    if (bytes.size() >= (index + 1) * 4) memcpy(&w, bytes.data() + index * 4, 4);
    return w;
}

// 353: {id, item, file, type, four small fields, flags, word, kind key, quantity, name[64], count,
// words}.
constexpr size_t BP_TYPE = 3, BP_KIND = 10, BP_CODE_COUNT = 12 + 64 / 2, BP_CODE = BP_CODE_COUNT + 1;

class BkPeerTest : public ::testing::Test {
protected:
    void SetUp() override { PeerBookReset(); }
};

} // namespace

TEST_F(BkPeerTest, TheScriptGivesABagOfBooksAndPageItems) {
    const std::vector<PeerGameStep> steps = PeerBookScript();
    ASSERT_EQ(steps.size(), 2u + 2 * 6);
    // The bag's own bag item (type 3, no properties), then 319: inventory 1, kind 1, bag slot 3, bag 16, ten
    // slots, that bag item.
    EXPECT_EQ(BpWord(steps[0].record, 0), (uint32_t)ITEM_SRV_GENERAL_DETAILS);
    EXPECT_EQ(BpWord(steps[0].record, 1), PEER_BOOK_BAG_ITEM);
    EXPECT_EQ(BpWord(steps[0].record, BP_TYPE), 3u);
    EXPECT_EQ(BpWord(steps[0].record, BP_CODE_COUNT), 0u);
    EXPECT_EQ(BpHex(steps[1].record),
              "3F 01 00 00 01 00 00 00 01 00 00 00 03 00 00 00 10 00 00 00 0A 00 00 00 40 06 00 00");
    // The 18-page book: type 43, book 1 and mask 3 as properties 647 and 648; put into slot 0.
    const std::string& book = steps[2].record;
    EXPECT_EQ(BpWord(book, 0), (uint32_t)ITEM_SRV_GENERAL_DETAILS);
    EXPECT_EQ(BpWord(book, 1), PEER_BOOK_ITEM_PAGED);
    EXPECT_EQ(BpWord(book, BP_TYPE), 43u);
    ASSERT_EQ(BpWord(book, BP_CODE_COUNT), 2u);
    EXPECT_EQ(BpWord(book, BP_CODE), 647u << 20 | PACK_BOOK_PAGED);
    EXPECT_EQ(BpWord(book, BP_CODE + 1), 648u << 20 | PEER_BOOK_MASK_PAGED);
    EXPECT_EQ(BpHex(steps[3].record), "3E 01 00 00 01 00 00 00 41 06 00 00 10 00 00 00 00 00 00 00");
    // The carried page: its kind key is the page's kind; in slot 4.
    EXPECT_EQ(BpWord(steps[10].record, 1), PEER_BOOK_PAGE_ITEM);
    EXPECT_EQ(BpWord(steps[10].record, BP_KIND), PackBookPageKind(PACK_BOOK_PAGED, PEER_BOOK_PAGE_ITEM_PAGE));
    EXPECT_EQ(BpWord(steps[11].record, 4), 4u);
}

TEST_F(BkPeerTest, OpenCloseAndTheBookAction) {
    EXPECT_EQ(BpHex(PeerBookOpenStep(PEER_BOOK_ITEM_TRAY, 77).record), "37 01 00 00 43 06 00 00 4D 00 00 00");
    EXPECT_EQ(BpHex(PeerBookCloseStep(5).record), "36 01 00 00 05 00 00 00");
    const std::vector<PeerGameStep> action =
        PeerBookAnswer(BpRequest({ITEM_CLI_BOOK_REQUEST, PEER_BOOK_ITEM_PAGED}));
    ASSERT_EQ(action.size(), 1u);
    EXPECT_EQ(BpHex(action[0].record), "36 01 00 00 00 00 00 00");
    EXPECT_TRUE(PeerBookAnswer(BpRequest({ITEM_CLI_BOOK_REQUEST, PEER_BOOK_PAGE_ITEM})).empty());
    EXPECT_TRUE(PeerBookAnswer(BpRequest({ITEM_CLI_BOOK_REQUEST})).empty());
}

TEST_F(BkPeerTest, InsertingThenTakingOutAPageChangesTheMaskAndMovesTheItem) {
    const std::vector<PeerGameStep> insert =
        PeerBookAnswer(BpRequest({ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM,
                                  PEER_BOOK_PAGE_ITEM_PAGE}));
    ASSERT_EQ(insert.size(), 2u);
    // 333: the page item leaves its bag; 353: the book item again, with page 2's bit set.
    EXPECT_EQ(BpHex(insert[0].record), "4D 01 00 00 01 00 00 00 4B 06 00 00");
    EXPECT_EQ(BpWord(insert[1].record, 0), (uint32_t)ITEM_SRV_GENERAL_DETAILS);
    EXPECT_EQ(BpWord(insert[1].record, 1), PEER_BOOK_ITEM_PAGED);
    EXPECT_EQ(BpWord(insert[1].record, BP_CODE + 1), 648u << 20 | 0x7);
    EXPECT_EQ(PeerBookMask(PEER_BOOK_ITEM_PAGED), 0x7u);

    // Taken out where the item module chooses: a new page item of the page's kind in the first free slot (the
    // one the inserted page left), the bit cleared.
    const std::vector<PeerGameStep> out = PeerBookAnswer(
        BpRequest({ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM_PAGE, 0, 0xFF}));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(BpWord(out[0].record, 1), PEER_BOOK_NEW_ITEM_FIRST);
    EXPECT_EQ(BpWord(out[0].record, BP_KIND), PackBookPageKind(PACK_BOOK_PAGED, PEER_BOOK_PAGE_ITEM_PAGE));
    EXPECT_EQ(BpHex(out[1].record), "3E 01 00 00 01 00 00 00 55 06 00 00 10 00 00 00 04 00 00 00");
    EXPECT_EQ(BpWord(out[2].record, BP_CODE + 1), 648u << 20 | PEER_BOOK_MASK_PAGED);
    EXPECT_EQ(PeerBookMask(PEER_BOOK_ITEM_PAGED), PEER_BOOK_MASK_PAGED);

    // A tray page into a named free slot of the book bag.
    const std::vector<PeerGameStep> tray =
        PeerBookAnswer(BpRequest({ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_TRAY, 2, PEER_BOOK_BAG, 9}));
    ASSERT_EQ(tray.size(), 3u);
    EXPECT_EQ(BpWord(tray[1].record, 4), 9u);
    EXPECT_EQ(PeerBookMask(PEER_BOOK_ITEM_TRAY), PEER_BOOK_MASK_TRAY & ~0x4u);
}

TEST_F(BkPeerTest, RequestsTheModelRefusesAreAnsweredWithNothing) {
    struct Refused {
        const char* what;
        std::vector<uint32_t> words;
    };
    const Refused cases[] = {
        {"a page of another kind",
         {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, PEER_BOOK_CIPHER_PAGE_ITEM, 2}},
        {"a page already in the book",
         {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM, 0}},
        {"a page past the book",
         {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM, 18}},
        {"an item not carried", {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, 999, 2}},
        {"no book", {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_PAGE_ITEM, PEER_BOOK_PAGE_ITEM, 2}},
        {"an insert cut short", {ITEM_CLI_BOOK_REQUEST_WITH_ITEM, PEER_BOOK_ITEM_PAGED, PEER_BOOK_PAGE_ITEM}},
        {"a page that cannot be taken out", {ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_PAGED, 0, 0, 0xFF}},
        {"a missing page", {ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_TRAY, 1, 0, 0xFF}},
        {"a taken slot", {ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_TRAY, 0, PEER_BOOK_BAG, 0}},
        {"another bag", {ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_TRAY, 0, PEER_ITEM_BAG_BASIC, 24}},
        {"a take-out cut short", {ITEM_CLI_BOOK_REQUEST_PAGE, PEER_BOOK_ITEM_TRAY, 0, 0}},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(PeerBookAnswer(BpRequest(c.words)).empty());
    }
    EXPECT_EQ(PeerBookMask(PEER_BOOK_ITEM_PAGED), PEER_BOOK_MASK_PAGED);
    EXPECT_EQ(PeerBookMask(PEER_BOOK_ITEM_TRAY), PEER_BOOK_MASK_TRAY);
}
