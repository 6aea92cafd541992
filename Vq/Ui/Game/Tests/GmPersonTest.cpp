// GmPersonTest.cpp: the person notifications: notices merged per type and character while their timer runs,
// dispatched once it reaches zero, dropped by a reset, and notices without a name refused.
#include "Vq/Ui/Game/GmPerson.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_personErrors;

unsigned GmPersonTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    if (line.rfind("GmPerson", 0) == 0) s_personErrors.push_back(line);
    return 0;
}

class GmPersonTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_personErrors.clear();
        LogAddHandler(GmPersonTestLog);
        GmPersonCreate();
    }
    void TearDown() override {
        GmPersonDestroy();
        LogRemoveHandler(GmPersonTestLog);
    }
    static std::vector<GmPersonInfo> All() {
        std::vector<GmPersonInfo> all;
        GmPersonInfo info;
        for (unsigned i = 0; GmPersonGet(i, &info); ++i) all.push_back(info);
        return all;
    }
};

TEST_F(GmPersonTest, NoticesForOneCharacterAndTypeWithinTwoSecondsMakeOneNotification) {
    GmPersonNoteFriendType0(u"Ann Friend", u"Bo Hero");
    GmPersonUpdate(1.5f);
    // A guild member's notice for the same character (another case) joins it and keeps its timer.
    GmPersonNoteGuildMemberType0(u"Ann Guild", u"BO HERO");
    GmPersonNoteFriendType1(u"Ann Friend", u"Bo Hero"); // the other type: a second notification
    std::vector<GmPersonInfo> all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].type, 0u);
    EXPECT_EQ(all[0].characterName, u"Bo Hero");
    EXPECT_EQ(all[0].friendName, u"Ann Friend");
    EXPECT_EQ(all[0].guildMemberName, u"Ann Guild");
    EXPECT_FLOAT_EQ(all[0].secondsUntilDispatch, 0.5f);
    EXPECT_EQ(all[1].type, 1u);
    EXPECT_EQ(all[1].guildMemberName, u"");
    EXPECT_FLOAT_EQ(all[1].secondsUntilDispatch, GM_PERSON_DISPATCH_SECONDS);

    // The first reaches exactly zero and goes; the second stays until its own two seconds are over.
    GmPersonUpdate(0.5f);
    all = All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, 1u);
    EXPECT_EQ(GmPersonDispatched(), 1u);
    GmPersonUpdate(1.49f);
    EXPECT_EQ(GmPersonCount(), 1u);
    GmPersonUpdate(0.02f);
    EXPECT_EQ(GmPersonCount(), 0u);
    EXPECT_EQ(GmPersonDispatched(), 2u);

    // After a dispatch the same character starts a fresh notification.
    GmPersonNoteGuildMemberType0(u"Ann Guild", u"Bo Hero");
    all = All();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].friendName, u"");
    EXPECT_FLOAT_EQ(all[0].secondsUntilDispatch, GM_PERSON_DISPATCH_SECONDS);
    EXPECT_TRUE(s_personErrors.empty());
}

TEST_F(GmPersonTest, AResetDropsEveryPendingNotificationAndKeepsTheContext) {
    GmPersonNoteFriendType0(u"Ann", u"Bo");
    GmPersonNoteGuildMemberType1(u"Cy", u"Di");
    ASSERT_EQ(GmPersonCount(), 2u);
    GmPersonReset();
    EXPECT_EQ(GmPersonCount(), 0u);
    EXPECT_TRUE(GmPersonExists());
    GmPersonUpdate(5.0f);
    EXPECT_EQ(GmPersonDispatched(), 0u) << "nothing left to dispatch";
    GmPersonNoteFriendType0(u"Ann", u"Bo");
    EXPECT_EQ(GmPersonCount(), 1u);
}

TEST_F(GmPersonTest, NoticesWithoutANameAreDroppedWithAnErrorLine) {
    using FNote = void (*)(const wchar*, const wchar*);
    struct Case {
        const char* what;
        FNote note;
        const wchar *name, *character;
    };
    const Case cases[] = {
        {"friend without a name", GmPersonNoteFriendType0, nullptr, u"Bo"},
        {"friend with an empty name", GmPersonNoteFriendType1, u"", u"Bo"},
        {"guild member without a character", GmPersonNoteGuildMemberType0, u"Ann", nullptr},
        {"guild member with an empty character", GmPersonNoteGuildMemberType1, u"Ann", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_personErrors.clear();
        c.note(c.name, c.character);
        EXPECT_EQ(GmPersonCount(), 0u);
        EXPECT_EQ(s_personErrors.size(), 1u);
    }
}

TEST_F(GmPersonTest, TheGameViewsNoticesBecomeNotificationsByKindAndDirection) {
    const GmUiMsgCalls calls = GmUiMsgDefaultCalls();
    calls.personNotify(1, true, u"Ann", u"Ann Char");    // a friend online: type 0
    calls.personNotify(1, false, u"Ann", u"Ann Char");   // offline: type 1
    calls.personNotify(100, true, u"Guildy", u"Ann Char"); // a guild member online joins the first
    const std::vector<GmPersonInfo> all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].type, 0u);
    EXPECT_EQ(all[0].friendName, u"Ann");
    EXPECT_EQ(all[0].guildMemberName, u"Guildy");
    EXPECT_EQ(all[1].type, 1u);
    EXPECT_EQ(all[1].friendName, u"Ann");
    GmPersonDestroy();
    calls.personNotify(1, true, u"Ann", u"Ann Char"); // without the context: nothing
    GmPersonCreate();
    EXPECT_EQ(GmPersonCount(), 0u);
}

TEST_F(GmPersonTest, MisuseIsFatal) {
    EXPECT_DEATH(GmPersonCreate(), "s_gmPerson");
    GmPersonDestroy();
    EXPECT_FALSE(GmPersonExists());
    EXPECT_DEATH(GmPersonNoteFriendType0(u"Ann", u"Bo"), "s_gmPerson");
    EXPECT_DEATH(GmPersonUpdate(1.0f), "s_gmPerson");
    GmPersonCreate();
}

} // namespace
