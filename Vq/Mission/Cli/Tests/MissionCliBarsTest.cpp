// MissionCliBarsTest.cpp: the mission's progress bars: creation, change and removal with their UI messages,
// the fill moving on its own, and the messages the bars cannot take.
#include "Vq/Mission/Cli/Tests/MissionCliMatchTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds the creation message in wire order: id, two texts, style, then four 32-bit words. Rate
// and fill travel as their float bit patterns, so NaN and infinity reach the handler unchanged.
// The last two words are fixed, and CreatedChangedRemoved expects them back as value1 and value2.
std::string BarsTestCreate(uint32_t id, float rate, float fill, uint32_t style = 3,
                           const std::u16string& text1 = u"", const std::u16string& text2 = u"") {
    return MsgTestWire(MISSION_SRV_BAR_CREATE)
        .U8(id)
        .Text(text1)
        .Text(text2)
        .U8(style)
        .U32(MissionMatchTestBits(rate))
        .U32(MissionMatchTestBits(fill))
        .U32(0xC0FFEE)
        .U32(77);
}
// Carries no texts, and its last two words differ from the creation's, so a test can tell that an
// update replaced value1 and value2.
std::string BarsTestSet(uint32_t id, uint32_t style, float rate, float fill) {
    return MsgTestWire(MISSION_SRV_BAR_UPDATE)
        .U8(id)
        .U8(style)
        .U32(MissionMatchTestBits(rate))
        .U32(MissionMatchTestBits(fill))
        .U32(5)
        .U32(6);
}
std::string BarsTestTexts(uint32_t id, const std::u16string& text1, const std::u16string& text2) {
    return MsgTestWire(MISSION_SRV_BAR_TEXTS).U8(id).Text(text1).Text(text2);
}
std::string BarsTestRemove(uint32_t id) {
    return MsgTestWire(MISSION_SRV_BAR_REMOVE).U8(id);
}

// The record is filled with 0xAB first, so a field the getter leaves unwritten shows up as garbage
// instead of a plausible zero. The getter's result is dropped: a bar that doesn't exist reads as
// an all-zero record.
MissionCliProgressRecord BarsTestGet(uint32_t id) {
    MissionCliProgressRecord record;
    memset(&record, 0xAB, sizeof(record));
    MissionCliProgressGet(id, &record);
    return record;
}
// Gives a null text a visible form, so a digest can tell no text from an empty one.
std::u16string BarsTestText(const wchar* text) {
    return text ? std::u16string(text) : u"(null)";
}
// Every bar as the progress window reads it: two equal digests, one bar state.
std::u16string BarsTestDigest() {
    std::u16string digest;
    for (uint32_t id = 0; id < PROGRESS_BARS; ++id) {
        const MissionCliProgressRecord r = BarsTestGet(id);
        // Rate and fill go in as bits, which makes the comparison exact and lets even a NaN equal
        // itself.
        const uint32_t words[] = {
            r.id,     (uint32_t)r.style, MissionMatchTestBits(r.rate), MissionMatchTestBits(r.fill),
            r.value1, r.value2};
        // The six words are 24 bytes, so 12 UTF-16 units. The explicit length is needed because
        // zero units inside the words would otherwise end the string early. Texts are added by
        // content, not by pointer.
        digest += std::u16string((const char16_t*)words, sizeof(words) / 2) + BarsTestText(r.text1) + u"|" +
                  BarsTestText(r.text2) + u"|";
    }
    return digest;
}

} // namespace

using MissionBarsTest = MissionMatchTest;

TEST_F(MissionBarsTest, CreatedChangedRemoved) {
    // Id 31 is the highest one accepted; 32 is refused in RefusedMessagesLeaveTheBars. Style 0xff
    // is chosen to show the sign extension to -1.
    ASSERT_EQ(ServerSends(BarsTestCreate(31, 0.25f, 0.5f, 0xff)), 1);
    MissionCliProgressRecord bar = BarsTestGet(31);
    EXPECT_EQ(bar.id, 31u);
    EXPECT_EQ(bar.style, -1);      // a signed byte
    EXPECT_EQ(bar.text1, nullptr); // empty texts are none
    EXPECT_EQ(bar.text2, nullptr);
    EXPECT_EQ(bar.rate, 0.25f);
    EXPECT_EQ(bar.fill, 0.5f);
    EXPECT_EQ(bar.value1, 0xC0FFEEu);
    EXPECT_EQ(bar.value2, 77u);
    ASSERT_EQ(Messages(UI_MSG_PROGRESS_BAR_ADDED).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_PROGRESS_BAR_ADDED)[0].words, std::vector<uint32_t>{31});

    ASSERT_EQ(ServerSends(BarsTestSet(31, 0x7f, -1.0f, 0.75f)), 1);
    ASSERT_EQ(ServerSends(BarsTestTexts(31, u"Objective", u"")), 1);
    bar = BarsTestGet(31);
    EXPECT_EQ(bar.style, 127);
    EXPECT_EQ(bar.rate, -1.0f);
    EXPECT_EQ(bar.fill, 0.75f);
    EXPECT_EQ(std::vector<uint32_t>({bar.value1, bar.value2}), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(BarsTestText(bar.text1), u"Objective");
    EXPECT_EQ(bar.text2, nullptr);
    // One from the update and one from the texts message.
    EXPECT_EQ(Messages(UI_MSG_PROGRESS_BAR_CHANGED).size(), 2u);

    ASSERT_EQ(ServerSends(BarsTestRemove(31)), 1);
    ASSERT_EQ(Messages(UI_MSG_PROGRESS_BAR_REMOVED).size(), 1u);
    EXPECT_EQ(Messages(UI_MSG_PROGRESS_BAR_REMOVED)[0].words, std::vector<uint32_t>{31});
    MissionCliProgressRecord zero;
    memset(&zero, 0, sizeof(zero));
    // The bar just removed and the first id past the range must answer alike: result 0 and a
    // zeroed record.
    for (uint32_t id : {31u, PROGRESS_BARS}) {
        memset(&bar, 0xAB, sizeof(bar));
        EXPECT_EQ(MissionCliProgressGet(id, &bar), 0u);
        // Compares the whole struct, so any padding bytes must be cleared too, not just the
        // fields.
        EXPECT_EQ(memcmp(&bar, &zero, sizeof(bar)), 0);
    }

    // The id is free again.
    ASSERT_EQ(ServerSends(BarsTestCreate(31, 0.0f, 0.0f)), 1);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

// Rate -0.5 from a full bar: empty after 2 s and kept there; a rising bar stops at full.
TEST_F(MissionBarsTest, FillMovesOnItsOwn) {
    ASSERT_EQ(ServerSends(BarsTestCreate(0, -0.5f, 1.0f)), 1);
    ASSERT_EQ(ServerSends(BarsTestCreate(5, 0.4f, 0.5f)), 1);
    // Twelve steps of 0.25 s make 3 s, which runs past the point where each bar reaches its end.
    for (unsigned step = 1; step <= 12; ++step) {
        MissionCliProgressAdvance(0.25f);
        SCOPED_TRACE(step);
        // Each step takes 0.5 * 0.25 = 0.125, giving 0.875 after step 1 and 0 after step 8; steps
        // 9 to 12 check the stop at empty. These values are exact in binary, so plain equality
        // works.
        EXPECT_EQ(BarsTestGet(0).fill, step <= 8 ? 1.0f - 0.125f * step : 0.0f);
    }
    // Unclamped it would be 0.5 + 0.4 * 3 = 1.7. The clamp makes exact equality valid although 0.4
    // has no exact float form.
    EXPECT_EQ(BarsTestGet(5).fill, 1.0f);
    EXPECT_EQ(BarsTestGet(0).rate, -0.5f); // the rate stays
}

// Messages the bars cannot take: an Error line naming the handler, no UI message, the bars as they were.
TEST_F(MissionBarsTest, RefusedMessagesLeaveTheBars) {
    // The bar has both texts and nonzero values, so a partial overwrite by a refused message would
    // change the digest.
    ASSERT_EQ(ServerSends(BarsTestCreate(1, 0.5f, 0.25f, 2, u"one", u"uno")), 1);
    const std::u16string before = BarsTestDigest();
    const size_t uiBefore = AllMessages().size();

    struct Case {
        const char* what;
        std::string wire;
        const char* handler;
    };
    const Case cases[] = {
        {"id 32", BarsTestCreate(32, 0.0f, 0.0f), "MissionRecvBarCreate"},
        {"id 255", BarsTestCreate(255, 0.0f, 0.0f), "MissionRecvBarCreate"},
        {"a second 416 for a live bar", BarsTestCreate(1, 1.0f, 1.0f, 4, u"two"), "MissionRecvBarCreate"},
        {"417 for a missing bar", BarsTestRemove(2), "MissionRecvBarRemove"},
        {"417 past the ids", BarsTestRemove(40), "MissionRecvBarRemove"},
        {"418 for a missing bar", BarsTestSet(2, 0, 1.0f, 1.0f), "MissionRecvBarSet"},
        {"419 for a missing bar", BarsTestTexts(2, u"x", u"y"), "MissionRecvBarTexts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Several cases share a handler, so the check is on the increase, not on the total.
        const unsigned errors = Errors(c.handler);
        // The send still counts 1 for a refused message; the refusal shows only in the Error line.
        EXPECT_EQ(ServerSends(c.wire), 1);
        EXPECT_EQ(Errors(c.handler), errors + 1);
        EXPECT_EQ(BarsTestDigest(), before);
        EXPECT_EQ(AllMessages().size(), uiBefore);
    }
}

// A rate or fill that is not a finite number becomes 0, so no fill turns into it.
TEST_F(MissionBarsTest, RatesAndFillsNotFiniteAreZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ASSERT_EQ(ServerSends(BarsTestCreate(3, nan, -inf)), 1);
    // One Error line for the rate and one for the fill; the update below has only a bad rate and
    // logs one.
    EXPECT_EQ(Errors("MissionRecvBarCreate"), 2u);
    EXPECT_EQ(BarsTestGet(3).rate, 0.0f);
    EXPECT_EQ(BarsTestGet(3).fill, 0.0f);
    ASSERT_EQ(ServerSends(BarsTestSet(3, 0, inf, 0.5f)), 1);
    EXPECT_EQ(Errors("MissionRecvBarSet"), 1u);
    // With the rate stored as 0, a whole second leaves the fill at 0.5; a kept infinity would have
    // driven it to the end.
    MissionCliProgressAdvance(1.0f);
    EXPECT_EQ(BarsTestGet(3).rate, 0.0f);
    EXPECT_EQ(BarsTestGet(3).fill, 0.5f);
    EXPECT_TRUE(std::isfinite(BarsTestGet(3).fill));
}
