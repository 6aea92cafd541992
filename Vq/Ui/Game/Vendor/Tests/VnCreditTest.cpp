// VnCreditTest.cpp: the reward-points control and the account features summary: which credit kind a
// purchase uses, the summary's lines and joins, the price and points texts with their colours, and the
// depleted answer the pages lay out by.
#include "Vq/Ui/Game/Vendor/VnCredit.h"

#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"

namespace {

class VnCreditTest : public VnUnlockTest {
protected:
    uint32_t Make(FrameProc proc, uint32_t style) {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(m_parent, style, 1 + m_made++, proc, 0, nullptr); });
        return frame;
    }
    void Send(uint32_t frame, unsigned msgId, uintptr_t value) {
        InContext([&] { FrameSendMsg(frame, msgId, value, nullptr); });
    }
    uint32_t Ask(uint32_t frame, unsigned msgId) {
        uint32_t answer = 7;
        InContext([&] { FrameSendMsg(frame, msgId, 0, &answer); });
        return answer;
    }
    // The summary's line of kind with count credits, wrapped when the selection uses it.
    static std::u16string Line(uint32_t count, uint32_t name, bool used) {
        TArray<wchar> line, nameText;
        TextGetInto(&nameText, name);
        TextFormatInto(&line, 1065, TEXT_PARAM_NUM1, count, TEXT_PARAM_SEGMENT1, nameText.Ptr());
        if (!used) return line.Ptr();
        TArray<wchar> wrapped;
        TextFormatInto(&wrapped, 8, TEXT_PARAM_STR1, u"<c=@Quest>");
        TextAppendCoded(&wrapped, line.Ptr());
        TextAppendFormat(&wrapped, 8, TEXT_PARAM_STR1, u"</c>");
        return wrapped.Ptr();
    }
    unsigned m_made = 0;
};

} // namespace

TEST_F(VnCreditTest, KindsAndAffordability) {
    struct Case {
        uint32_t credits[5];
        uint32_t points, type, price;
        uint32_t kind;
        bool affordable;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0}, 0, 0, 3000, 0, true},    // kind 0 pays an item
        {{0, 0, 0, 0, 0}, 2999, 0, 3000, 1, false}, // without it kind 1, and the points fall short
        {{0, 0, 0, 0, 0}, 3000, 0, 3000, 1, true},
        {{0, 0, 1, 0, 0}, 0, 1, 500, 2, true},     // an upgrade by kind 2
        {{0, 1, 0, 0, 0}, 0, 1, 500, 1, true},     // else by kind 1
        {{0, 0, 0, 1, 0}, 0, 2, 1000, 3, true},
        {{0, 0, 0, 0, 1}, 0, 3, 3000, 4, true},
        {{1, 1, 1, 1, 1}, 99999, 4, 0, VN_CREDIT_KIND_NONE, false}, // nothing selected is never paid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::copy(std::begin(c.credits), std::end(c.credits), m_unlock.credits);
        m_unlock.stats[11] = c.points;
        EXPECT_EQ(VnCreditKindOf(c.type), c.kind);
        EXPECT_EQ(VnCreditCanAfford(c.type, c.price), c.affordable);
    }
}

TEST_F(VnCreditTest, SummaryListsKindsFromTheHighestAndJoinsThem) {
    struct Case {
        uint32_t credits[5];
        uint32_t type;
    };
    const Case cases[] = {{{0, 0, 0, 0, 0}, 4}, {{2, 0, 0, 0, 0}, 0}, {{0, 0, 0, 3, 1}, 4}, {{5, 0, 2, 0, 1}, 1}};
    std::vector<std::u16string> expected;
    std::vector<std::u16string> built;
    for (const Case& c : cases) {
        std::copy(std::begin(c.credits), std::end(c.credits), m_unlock.credits);
        built.push_back(Coded([&] {
            TArray<wchar> text;
            VnCreditSummaryText(c.type, &text);
            return std::u16string(text.Ptr());
        }));
    }
    // No credits: text 3 in 1066.
    expected.push_back(Coded([] { return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, TextGet(3))); }));
    // One kind, used by the item selection: its line alone, wrapped.
    expected.push_back(Coded([] {
        const std::u16string line = Line(2, 2076, true);
        return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, line.c_str()));
    }));
    // Two kinds: 1067 {the higher, the lower}.
    expected.push_back(Coded([] {
        const std::u16string four = Line(1, 2075, false), three = Line(3, 2074, false);
        TArray<wchar> joined;
        TextFormatInto(&joined, 1067, TEXT_PARAM_SEGMENT1, four.c_str(), TEXT_PARAM_SEGMENT1 + 1, three.c_str());
        return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, joined.Ptr()));
    }));
    // Kinds 4, 2 and 0: 1068 {line 4, 1069 {line 2, line 0}}; the upgrade uses kind 2.
    expected.push_back(Coded([] {
        const std::u16string four = Line(1, 2075, false), two = Line(2, 2077, true), zero = Line(5, 2076, false);
        TArray<wchar> inner, outer;
        TextFormatInto(&inner, 1069, TEXT_PARAM_SEGMENT1, two.c_str(), TEXT_PARAM_SEGMENT1 + 1, zero.c_str());
        TextFormatInto(&outer, 1068, TEXT_PARAM_SEGMENT1, four.c_str(), TEXT_PARAM_SEGMENT1 + 1, inner.Ptr());
        return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, outer.Ptr()));
    }));
    EXPECT_EQ(built, expected);
    // A kind named by no text shows text 3 as its name.
    m_unlock.credits[0] = 0;
    m_unlock.credits[2] = 0;
    m_unlock.credits[4] = 0;
    m_unlock.credits[1] = 4;
    m_unlock.names[1] = VN_TEXT_NONE;
    EXPECT_EQ(Coded([] {
                  TArray<wchar> text;
                  VnCreditSummaryText(4, &text);
                  return std::u16string(text.Ptr());
              }),
              Coded([] {
                  const std::u16string line = Line(4, 3, false);
                  return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, line.c_str()));
              }));
}

TEST_F(VnCreditTest, PriceUsesACreditUntilTheKindRunsOut) {
    m_unlock.credits[0] = 1;
    const uint32_t price = Make(VnRewardPointsProc, 0x1100);
    const uint32_t summary = Make(VnAccountFeaturesSummaryProc, 0x1100);
    const uint32_t priceText = FrameGetChild(price, VN_REWARD_POINTS_CHILD_TEXT);
    EXPECT_EQ(TextOf(priceText), Coded([] { return std::u16string(TextGet(3)); }));
    EXPECT_EQ(ColourOf(priceText), VN_CREDIT_COLOR_UNAFFORDABLE); // nothing selected
    Send(price, VN_REWARD_POINTS_MSG_SET_PRICE, 3000);
    Send(price, VN_REWARD_POINTS_MSG_SET_TYPE, VN_PURCHASE_TYPE_ITEM);
    Send(summary, VN_SUMMARY_MSG_SET_TYPE, VN_PURCHASE_TYPE_ITEM);
    EXPECT_EQ(TextOf(priceText), Coded([] {
                  TArray<wchar> name;
                  TextGetInto(&name, 2076);
                  return std::u16string(TextFormat(1074, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_SEGMENT1, name.Ptr()));
              }));
    EXPECT_EQ(ColourOf(priceText), VN_CREDIT_COLOR_NORMAL);
    EXPECT_EQ(Ask(price, VN_REWARD_POINTS_MSG_CAN_AFFORD), 1u);
    EXPECT_EQ(Ask(summary, VN_SUMMARY_MSG_IS_DEPLETED), 0u);
    const std::u16string withKind = MarkupOf(FrameGetChild(summary, VN_SUMMARY_CHILD_TEXT));
    // The credit is used up: the summary drops the kind at once and answers depleted.
    m_unlock.credits[0] = 0;
    Broadcast(UI_MSG_ACCOUNT_COUNTER, {5, 1, 1});
    const std::u16string without = MarkupOf(FrameGetChild(summary, VN_SUMMARY_CHILD_TEXT));
    EXPECT_NE(without, withKind);
    EXPECT_EQ(without, Coded([] { return std::u16string(TextFormat(1066, TEXT_PARAM_SEGMENT1, TextGet(3))); }));
    EXPECT_EQ(Ask(summary, VN_SUMMARY_MSG_IS_DEPLETED), 1u);
    EXPECT_EQ(Ask(price, VN_REWARD_POINTS_MSG_CAN_AFFORD), 0u);
    // The price text follows the next time the page sets the selection, the same price included.
    Send(price, VN_REWARD_POINTS_MSG_SET_PRICE, 3000);
    EXPECT_EQ(TextOf(priceText), Coded([] { return std::u16string(TextFormat(1075, TEXT_PARAM_NUM1, 3000u)); }));
    EXPECT_EQ(ColourOf(priceText), VN_CREDIT_COLOR_UNAFFORDABLE);
    // Points arriving turn the price white without the page.
    SetPoints(3000);
    EXPECT_EQ(ColourOf(priceText), VN_CREDIT_COLOR_NORMAL);
    EXPECT_EQ(Ask(price, VN_REWARD_POINTS_MSG_CAN_AFFORD), 1u);
    // Skills and elites name their count in 1081 / 1080.
    Send(price, VN_REWARD_POINTS_MSG_SET_TYPE, VN_PURCHASE_TYPE_ELITE);
    EXPECT_EQ(TextOf(priceText), Coded([] { return std::u16string(TextFormat(1081, TEXT_PARAM_NUM1, 3000u)); }));
}

TEST_F(VnCreditTest, PointsStyleShowsTheStatAndTurnsRedAtZeroOnlyWhenColoured) {
    m_unlock.stats[11] = 5;
    const uint32_t coloured = Make(VnRewardPointsProc, 0x3100);
    const uint32_t plain = Make(VnRewardPointsProc, 0x2100);
    const uint32_t colouredText = FrameGetChild(coloured, 0), plainText = FrameGetChild(plain, 0);
    EXPECT_EQ(TextOf(colouredText), Coded([] { return std::u16string(TextFormat(1070, TEXT_PARAM_NUM1, 5u)); }));
    EXPECT_EQ(ColourOf(colouredText), VN_CREDIT_COLOR_NORMAL);
    SetPoints(0);
    EXPECT_EQ(TextOf(colouredText), Coded([] { return std::u16string(TextFormat(1070, TEXT_PARAM_NUM1, 0u)); }));
    EXPECT_EQ(ColourOf(colouredText), VN_CREDIT_COLOR_UNAFFORDABLE);
    EXPECT_EQ(ColourOf(plainText), VN_CREDIT_COLOR_NORMAL);
    // Other stats leave the text alone.
    m_unlock.stats[11] = 8;
    Broadcast(UI_MSG_CHAR_066, {13});
    EXPECT_EQ(TextOf(plainText), Coded([] { return std::u16string(TextFormat(1070, TEXT_PARAM_NUM1, 0u)); }));
}
