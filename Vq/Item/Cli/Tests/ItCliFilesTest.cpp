// ItCliFilesTest.cpp: the file table with its completion notice, the book pages and the market lists.
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include "Base/Rtl/Time.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliFiles.h"

#include <string>
#include <vector>

namespace {

class ItCliFilesTest : public ItCliTestContext {
protected:
    static std::vector<ItCliTestMsg> Ready() { return Messages(ITEM_UI_FILES_READY); }
    static ItCliTestMsg ReadyMsg(uint32_t item) { return {ITEM_UI_FILES_READY, {item}}; }
};

TEST_F(ItCliFilesTest, FilesAreAskedForOnceAndWaitingItemsHearInOrder) {
    const uint32_t first[] = {10, 11}, second[] = {11, 12}, known[] = {10, 12};
    ItemCliFileTableAdd(1, 2, first); // before notify mode: asked for, nobody waits
    ItemCliEnableFileNotify();
    ItemCliFileTableAdd(2, 2, second); // one new id: every id goes to the downloader
    ItemCliFileTableAdd(3, 2, known);  // nothing new: nothing asked, nothing to hear
    ItemCliFileTableAdd(4, 1, &second[1]);
    const uint32_t third = 13;
    ItemCliFileTableAdd(5, 1, &third);
    EXPECT_EQ(g_itCliTestDownloads, (std::vector<std::string>{"[10 11] 20", "[11 12] 20", "[13] 20"}));
    EXPECT_EQ(g_itCliTestIdleRegistrations, 1u) << "one completion for the items waiting";
    EXPECT_TRUE(Ready().empty());
    EXPECT_EQ(ItemCliFileTableIsDone(13), 0u);

    ItCliTestDownloaderIdle();
    EXPECT_EQ(Ready(), (std::vector<ItCliTestMsg>{ReadyMsg(2), ReadyMsg(5)}));
    EXPECT_EQ(ItemCliFileTableIsDone(13), 1u);
    // A later request registers again.
    const uint32_t fourth = 14;
    ItemCliFileTableAdd(6, 1, &fourth);
    EXPECT_EQ(g_itCliTestIdleRegistrations, 2u);
}

TEST_F(ItCliFilesTest, AnIdleDownloaderAnswersAtOnceAndTheItemStillHears) {
    // The real downloader runs an idle procedure inside the call when nothing is under way.
    g_itCliFileDownload.whenIdle = [](void (*proc)(), uint32_t) { proc(); };
    ItemCliEnableFileNotify();
    const uint32_t files[] = {20, 21};
    ItemCliFileTableAdd(7, 1, &files[0]);
    ItemCliFileTableAdd(8, 1, &files[1]);
    EXPECT_EQ(Ready(), (std::vector<ItCliTestMsg>{ReadyMsg(7), ReadyMsg(8)}));
}

TEST_F(ItCliFilesTest, ResetForgetsFilesNotifyModeAndTheWaitingProcedure) {
    ItemCliEnableFileNotify();
    const uint32_t file = 30;
    ItemCliFileTableAdd(1, 1, &file);
    ASSERT_NE(g_itCliTestIdleProc, nullptr);
    ItemCliReset();
    EXPECT_EQ(g_itCliTestIdleProc, nullptr) << "the procedure is removed from the downloader";
    ItemCliFileTableAdd(1, 1, &file);
    EXPECT_EQ(g_itCliTestDownloads.size(), 2u) << "the file is asked for again";
    EXPECT_EQ(g_itCliTestIdleProc, nullptr) << "notify mode ended with the reset";
}

TEST_F(ItCliFilesTest, BookPagesByTheItemsBook) {
    const uint32_t book = 4;
    MakeItem(5, ITEM_TYPE_BOOK, 0, {Word(ITEM_PROP_BOOK, book)});
    MakeItem(6, 2);
    const wchar* texts[ITEM_BOOK_PAGE_TEXTS] = {u"one", u"twelve chars", nullptr, u""};
    ItemCliBookPageSet(book, 2, texts);
    const wchar* entry[ITEM_BOOK_PAGE_TEXTS] = {};
    ASSERT_EQ(ItemCliGetBookPage(5, 2, entry), 1u);
    EXPECT_EQ(std::u16string(entry[0]), u"one");
    EXPECT_EQ(std::u16string(entry[1]), u"twelve ") << "a page text holds 7 characters";
    EXPECT_EQ(std::u16string(entry[2]), u"");
    // A page that never came, and an item that is no book (book ITEM_BOOKS).
    for (auto [item, page] : {std::pair{5u, 1u}, std::pair{5u, 3u}, std::pair{6u, 2u}}) {
        entry[0] = u"x";
        EXPECT_EQ(ItemCliGetBookPage(item, page, entry), 0u);
        EXPECT_EQ(entry[0], nullptr);
    }
    // A second 312 replaces the texts.
    const wchar* again[ITEM_BOOK_PAGE_TEXTS] = {u"a", u"b", u"c", u"d"};
    ItemCliBookPageSet(book, 2, again);
    ItemCliGetBookPage(5, 2, entry);
    EXPECT_EQ(std::u16string(entry[3]), u"d");
    // Indexes past the books and pages that exist are dropped, logged.
    ItemCliBookPageSet(ITEM_BOOKS, 0, again);
    ItemCliBookPageSet(0, 0xFFFFFFFF, again);
    EXPECT_EQ(ItCliTestErrorCount("ItemCliBookPageSet"), 2u);
    // The pages belong to the books, not to the items: they outlive a reset of the module.
    ItemCliReset();
    MakeItem(7, ITEM_TYPE_BOOK, 0, {Word(ITEM_PROP_BOOK, book)});
    EXPECT_EQ(ItemCliGetBookPage(7, 2, entry), 1u);
}

TEST_F(ItCliFilesTest, MarketListsTakeTheStagedEntries) {
    ItemCliMarketCommit(3, 7); // nothing staged: an empty list, still announced
    EXPECT_EQ(Messages(0x100000F5), (std::vector<ItCliTestMsg>{{0x100000F5, {3}}}));
    uint32_t value = 0;
    const ItemCliMarketEntry* entries = nullptr;
    EXPECT_EQ(ItemCliMarketGetList(3, &value, &entries), 0u);
    EXPECT_EQ(value, 7u);

    // The context's own clock: an entry's time is the time of its arrival less its age.
    const uint32_t start = TimeGetSeconds();
    ItemCliMarketAppend(1, 2, 3, 0);
    TimeAdvance(5000);
    ItemCliMarketAppend(4, 5, 6, 60);
    ItemCliMarketCommit(3, 8);
    ASSERT_EQ(ItemCliMarketGetList(3, &value, &entries), 2u);
    EXPECT_EQ(entries[0].time, start);
    EXPECT_EQ(entries[1].a, 4u);
    EXPECT_EQ(entries[1].time, start + 5 - 60);
    ItemCliMarketCommit(0, 0);
    EXPECT_EQ(ItemCliMarketGetList(0, &value, &entries), 0u) << "the staging went to list 3";

    ItemCliMarketCommit(6, 0);
    EXPECT_EQ(ItCliTestErrorCount("ItemCliMarketCommit"), 1u);
    ClearMessages();
    ItemCliReset();
    EXPECT_EQ(Messages(0x100000F5), (std::vector<ItCliTestMsg>{{0x100000F5, {0}}, {0x100000F5, {3}}}));
}

} // namespace
