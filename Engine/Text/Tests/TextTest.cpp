// TextTest.cpp: the stand-in text service: delivery on the pump, cancellation, re-entry from a result.
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SSink {
    std::vector<std::u16string> got;
    // Optional action taken from inside the result procedure.
    void (*onResult)(SSink* sink) = nullptr;
    SSink* other = nullptr;
};

void Collect(void* param, const wchar* text) {
    SSink* sink = (SSink*)param;
    sink->got.push_back(text);
    if (sink->onResult) sink->onResult(sink);
}

} // namespace

TEST(TextDecode, DeliversIdentityOnTheNextUpdateInOrder) {
    SSink sink;
    unsigned a = TextDecode(u"first", Collect, &sink);
    unsigned b = TextDecode(u"second", Collect, &sink);
    unsigned c = TextDecode(nullptr, Collect, &sink);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_TRUE(sink.got.empty()); // never synchronously
    TextUpdate();
    ASSERT_EQ(sink.got.size(), 3u);
    EXPECT_EQ(sink.got[0], u"first");
    EXPECT_EQ(sink.got[1], u"second");
    EXPECT_EQ(sink.got[2], u"");
    TextUpdate();
    EXPECT_EQ(sink.got.size(), 3u); // each request once
}

TEST(TextDecode, CancelDropsOnlyThatProcedureAndParameter) {
    SSink mine, theirs;
    TextDecode(u"a", Collect, &mine);
    TextDecode(u"b", Collect, &theirs);
    TextDecode(u"c", Collect, &mine);
    TextDecodeCancel(Collect, &mine);
    TextDecodeCancel(Collect, &mine); // nothing pending: nothing happens
    TextUpdate();
    EXPECT_TRUE(mine.got.empty());
    ASSERT_EQ(theirs.got.size(), 1u);
    EXPECT_EQ(theirs.got[0], u"b");
}

TEST(TextDecode, ResultProcedureMayStartAndCancelDecodes) {
    // A result that starts a new decode: the new one waits for the next update.
    SSink restart;
    restart.onResult = [](SSink* s) {
        if (s->got.size() == 1) TextDecode(u"again", Collect, s);
    };
    // A result that cancels another caller's pending request, which must then never arrive.
    SSink victim;
    SSink killer;
    killer.other = &victim;
    killer.onResult = [](SSink* s) { TextDecodeCancel(Collect, s->other); };

    TextDecode(u"once", Collect, &restart);
    TextDecode(u"k", Collect, &killer);
    TextDecode(u"v1", Collect, &victim);
    TextDecode(u"v2", Collect, &victim);
    TextUpdate();
    EXPECT_EQ(restart.got, std::vector<std::u16string>{u"once"});
    EXPECT_EQ(killer.got, std::vector<std::u16string>{u"k"});
    EXPECT_TRUE(victim.got.empty());
    TextUpdate();
    EXPECT_EQ(restart.got, (std::vector<std::u16string>{u"once", u"again"}));
    TextUpdate();
    EXPECT_EQ(restart.got.size(), 2u);
    EXPECT_TRUE(victim.got.empty());
}

TEST(TextDecode, ResultProcedureMayCancelItsOwnLaterRequests) {
    SSink sink;
    sink.onResult = [](SSink* s) { TextDecodeCancel(Collect, s); };
    TextDecode(u"x", Collect, &sink);
    TextDecode(u"y", Collect, &sink);
    TextUpdate();
    EXPECT_EQ(sink.got, std::vector<std::u16string>{u"x"});
}
