// CreditsTest.cpp: the credits over real frames, the test's own credits table and the fake clock: a
// category's names texts split into entries (second names alternating left and right of the centre line,
// surplus entries destroyed, a names-less category's second names led by an empty piece as the single
// column, decoded again on a language broadcast); a chapter's rows as the list's items, chosen by message or
// by the drop list; rolling credits closing once the list has left through the top.
#include "Vq/Ui/Game/Credits/Credits.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/Tests/ConstCreditsTestRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t N = CONST_NO_TEXT;

// The names texts: ids 16 onward in English, the same ids in German.
enum : uint32_t {
    CREDITS_TEST_THREE = 16,  // "Ann Lee;Bo;Cyrus Delacroix"
    CREDITS_TEST_GAP,         // "A;;C"
    CREDITS_TEST_EMPTY,       // ""
    CREDITS_TEST_LED,         // ";X;Y"
    CREDITS_TEST_SHRINKS,     // "A;B;C;D", in German "E;F"
};

class CreditsTest : public FrameTest {
protected:
    static void SetUpTestSuite() {
        // Chapter 3 in rows 1 to 3; the table's filler (chapter 9) after row 5.
        ASSERT_TRUE(ConstCreditsTestLoad({{1, N, N, N, N},
                                          {3, N, N, N, N},
                                          {3, N, N, N, N},
                                          {3, N, N, N, N},
                                          {4, N, N, N, N},
                                          {5, N, N, N, N}}));
    }
    static void TearDownTestSuite() {
        TArray<uint8_t> image;
        ConstImageWritePlaceholder(&image);
        EXPECT_TRUE(ConstLoadTables(image.Count(), image.Ptr()));
    }
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        m_pack.AddStandard();
        m_pack.AddFile(LANGUAGE_ENGLISH, {{u"Ann Lee;Bo;Cyrus Delacroix"}, {u"A;;C"}, {u""}, {u";X;Y"}, {u"A;B;C;D"}});
        m_pack.AddFile(LANGUAGE_GERMAN, {{u"Ann Lee;Bo;Cyrus Delacroix"}, {u"A;;C"}, {u""}, {u";X;Y"}, {u"E;F"}});
        InContext([this] {
            m_pack.Register();
            TextSetLanguage(LANGUAGE_ENGLISH);
        });
    }

    // A category of the row, 400 units wide, its names decoded.
    uint32_t Category(const ConstCreditsRow& row) {
        uint32_t category = 0;
        InContext([&] {
            category = FrameCreate(0, 0, 50, CreditsCategoryProc, (uintptr_t)&row, nullptr);
            FrameSetRect(category, {0, 0}, {400, 600});
        });
        Settle();
        return category;
    }
    void Settle() {
        for (int i = 0; i < 6; ++i) RunPass(16);
    }
    // The entries' texts from code on, up to the first missing one, stepping by step.
    static std::vector<std::u16string> Entries(uint32_t category, uint32_t code, uint32_t step = 1) {
        std::vector<std::u16string> texts;
        for (; const uint32_t entry = FrameGetChild(category, code); code += step) {
            TArray<wchar> text;
            CtlTextGetDecodedText(entry, &text);
            texts.emplace_back(text.Count() ? text.Ptr() : u"");
        }
        return texts;
    }
    static std::vector<uint32_t> Items(uint32_t list) {
        std::vector<uint32_t> codes;
        uint32_t code = 0;
        CtlFrameListRelated first = {CTL_FRAMELIST_REL_FIRST, 0, nullptr, &code};
        FrameSendMsg(list, CTL_FRAMELIST_MSG_GET_RELATED_ITEM, (uintptr_t)&first, nullptr);
        for (uint32_t frame = FrameGetChild(list, code); frame && codes.size() < 300; frame = FrameGetChild(list, code)) {
            codes.push_back(code);
            CtlFrameListRelated next = {CTL_FRAMELIST_REL_NEXT, code, nullptr, &code};
            code = 0;
            FrameSendMsg(list, CTL_FRAMELIST_MSG_GET_RELATED_ITEM, (uintptr_t)&next, nullptr);
            if (!code) break;
        }
        return codes;
    }

    CTextTestPack m_pack{16, 0};
};

} // namespace

TEST_F(CreditsTest, SecondNamesAlternateLeftAndRightOfTheCentreLine) {
    const uint32_t category = Category({3, N, N, N, CREDITS_TEST_THREE});
    EXPECT_EQ(Entries(category, CREDITS_CHILD_SECOND_FIRST, 2),
              (std::vector<std::u16string>{u"Ann Lee", u"Cyrus Delacroix"}));
    EXPECT_EQ(Entries(category, CREDITS_CHILD_SECOND_FIRST + 1, 2), std::vector<std::u16string>{u"Bo"});
    EXPECT_EQ(FrameGetChild(category, CREDITS_CHILD_NAMES_FIRST), 0u);
    struct Placed {
        MathVec2 position, size;
    };
    auto placed = [&](uint32_t code) {
        Placed p = {};
        FrameGetGeometry(FrameGetChild(category, code), &p.position, &p.size, nullptr, nullptr);
        return p;
    };
    const Placed ann = placed(CREDITS_CHILD_SECOND_FIRST), bo = placed(CREDITS_CHILD_SECOND_FIRST + 1),
                 cyrus = placed(CREDITS_CHILD_SECOND_FIRST + 2);
    // The left column ends at the centre line, the right one starts there; both start at the same height.
    EXPECT_GT(ann.size.x, 0);
    EXPECT_FLOAT_EQ(ann.position.x + ann.size.x, 200);
    EXPECT_FLOAT_EQ(cyrus.position.x + cyrus.size.x, 200);
    EXPECT_FLOAT_EQ(bo.position.x, 200);
    EXPECT_FLOAT_EQ(ann.position.y + ann.size.y, bo.position.y + bo.size.y);
    EXPECT_LT(cyrus.position.y, ann.position.y); // stacked downward
    // The category measures as the taller column and both columns side by side.
    MathVec2 size = {0, 0};
    InContext([&] { FrameMeasure(&size, category, {400, 0}); });
    EXPECT_FLOAT_EQ(size.y, ann.size.y + cyrus.size.y);
    EXPECT_FLOAT_EQ(size.x, std::max(ann.size.x, cyrus.size.x) + bo.size.x);
}

TEST_F(CreditsTest, NamesFillTheSingleColumnAndSurplusEntriesGo) {
    struct Case {
        ConstCreditsRow row;
        std::vector<std::u16string> single;  // codes 2 onward
        std::vector<std::u16string> columns; // codes 0x1000003 onward
    };
    const Case cases[] = {
        {{2, N, N, CREDITS_TEST_GAP, N}, {u"A", u"", u"C"}, {}},
        {{2, N, N, CREDITS_TEST_EMPTY, N}, {u""}, {}},
        // Without a names text, an empty first piece sends the second names to the single column.
        {{2, N, N, N, CREDITS_TEST_LED}, {u"X", u"Y"}, {}},
        {{2, N, N, CREDITS_TEST_GAP, CREDITS_TEST_LED}, {u"A", u"", u"C"}, {u"", u"X", u"Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.names);
        const uint32_t category = Category(c.row);
        EXPECT_EQ(Entries(category, CREDITS_CHILD_NAMES_FIRST), c.single);
        EXPECT_EQ(Entries(category, CREDITS_CHILD_SECOND_FIRST), c.columns);
        InContext([&] { FrameDestroy(category); });
    }
    // The language changes: the names are decoded again, and the shorter text destroys the surplus.
    const uint32_t category = Category({2, N, N, CREDITS_TEST_SHRINKS, N});
    EXPECT_EQ(Entries(category, CREDITS_CHILD_NAMES_FIRST), (std::vector<std::u16string>{u"A", u"B", u"C", u"D"}));
    InContext([] {
        TextSetLanguage(LANGUAGE_GERMAN);
        FrameSetLanguage(LANGUAGE_GERMAN, 1);
    });
    Settle();
    EXPECT_EQ(Entries(category, CREDITS_CHILD_NAMES_FIRST), (std::vector<std::u16string>{u"E", u"F"}));
    EXPECT_EQ(FrameGetChild(category, CREDITS_CHILD_NAMES_FIRST + 2), 0u);
}

TEST_F(CreditsTest, AChapterListsExactlyItsRowsByMessageOrDropList) {
    uint32_t window = 0;
    InContext([&] {
        window = FrameCreate(0, CREDITS_STYLE_BROWSE, 60, CreditsProc, 0, nullptr);
        FrameSetRect(window, {0, 0}, {300, 300});
        FrameSendMsg(window, CREDITS_MSG_SHOW_CHAPTER, 1, nullptr);
    });
    const uint32_t chapters = FrameGetChild(window, CREDITS_CHILD_CHAPTERS);
    const uint32_t list = CtlViewGetPage(FrameGetChild(window, CREDITS_CHILD_VIEW));
    ASSERT_NE(chapters, 0u);
    ASSERT_NE(list, 0u);
    uint32_t count = 0;
    FrameSendMsg(chapters, CTL_DROPLIST_MSG_GET_COUNT, 0, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(Items(list), std::vector<uint32_t>{0});
    // The user picks the third entry: chapter 3's rows, in table order.
    InContext([&] { FrameNotify(chapters, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0); });
    EXPECT_EQ(Items(list), (std::vector<uint32_t>{1, 2, 3}));
    // By message, the drop list follows; a chapter without rows empties the list.
    for (uint32_t chapter : {4u, 2u}) {
        InContext([&] { FrameSendMsg(window, CREDITS_MSG_SHOW_CHAPTER, chapter, nullptr); });
        int32_t selection = -2;
        FrameSendMsg(chapters, CTL_DROPLIST_MSG_GET_SELECTION, 0, &selection);
        EXPECT_EQ(selection, (int32_t)chapter - 1);
    }
    EXPECT_TRUE(Items(list).empty());
    RunPass(0);
}

TEST_F(CreditsTest, RollingCreditsCloseOnceTheListHasLeftThroughTheTop) {
    uint32_t window = 0;
    InContext([&] {
        window = FrameCreate(0, 0, 61, CreditsProc, 0, nullptr);
        FrameSetRect(window, {0, 0}, {500, 600});
        FrameSendMsg(window, CREDITS_MSG_SHOW_CHAPTER, 3, nullptr);
        // The list measures 480 units, whatever the fonts.
        const CtlFrameListMeasureFunc measure = [](const TArray<uint32_t>&, const FrameMsgMeasure& msg) {
            *msg.result = {msg.width, 480};
        };
        FrameSendMsg(FrameGetChild(window, CREDITS_CHILD_LIST), CTL_FRAMELIST_MSG_SET_MEASURE_FUNC,
                     (uintptr_t)measure, nullptr);
    });
    EXPECT_EQ(Items(FrameGetChild(window, CREDITS_CHILD_LIST)), (std::vector<uint32_t>{1, 2, 3}));
    // (600 + 480) / 16 = 67.5 s.
    for (int i = 0; i < 134; ++i) RunPass(500);
    for (int i = 0; i < 4; ++i) RunPass(100);
    ASSERT_TRUE(FrameIsValid(window)); // 67.4 s
    RunPass(200);
    EXPECT_FALSE(FrameIsValid(window)); // 67.6 s
}
