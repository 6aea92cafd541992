// ChatFilterTest.cpp: the chat filter over rule files in a temporary folder on a fake clock: the rules of a
// profile and how they change a line, one list applied by hand, the player's file followed by its stamp,
// and the message-of-the-day rules with their level and their single load.
#include "Vq/Chat/ChatFilter.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::vector<std::u16string> s_chatTestErrors;
unsigned ChatTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_chatTestErrors.push_back(text);
    return 0;
}

int s_chatTestPending;
int ChatTestPending() {
    return s_chatTestPending;
}

class ChatFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/ChatFilterTest.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_player = Wide("ChatFilter.ini");
        m_motd = Wide("Motd.ini");
        s_chatTestPending = 0;
        s_chatTestErrors.clear();
        LogAddHandler(ChatTestLog);
        ChatFilterTestReset();
        ChatFilterTestSetSources(m_player.c_str(), m_motd.c_str(), ChatTestPending);
    }
    void TearDown() override {
        ChatFilterTestSetSources(nullptr, nullptr, nullptr);
        ChatFilterTestReset();
        LogRemoveHandler(ChatTestLog);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::u16string Wide(const std::string& name) const {
        const std::string path = m_folder + "/" + name;
        return std::u16string(path.begin(), path.end());
    }
    std::string Native(const std::u16string& path) const { return std::string(path.begin(), path.end()); }
    // Writes a "ChatFilter" section of lines; the file's stamp is set secondsAhead from a fixed time.
    void WriteRules(const std::u16string& path, const std::string& lines, int secondsAhead = 0) {
        std::ofstream(Native(path), std::ios::binary) << "[ChatFilter]\n" << lines;
        SetStamp(path, secondsAhead);
    }
    void SetStamp(const std::u16string& path, int secondsAhead) {
        const auto base = std::filesystem::file_time_type(std::chrono::seconds(1700000000));
        std::filesystem::last_write_time(Native(path), base + std::chrono::seconds(secondsAhead));
    }
    std::u16string Apply(const std::u16string& text, uint32_t level = 0) {
        std::u16string copy = text;
        ChatFilterApply(copy.data(), level);
        return copy.c_str();
    }

    CFakeTick m_tick{30000};
    std::string m_folder;
    std::u16string m_player, m_motd;
};

struct ChatRuleCase {
    const char* rules;
    const char16_t* text;
    const char16_t* expected;
};

const ChatRuleCase s_chatRuleCases[] = {
    {"heck = Censor,Word\n", u"heck.", u"----."},
    {"heck = Censor,Word\n", u"hecking", u"hecking"},
    {"heck = Censor,Word\n", u"Heck", u"----"},
    {"heck = Censor,Word\n", u"say \"heck\", then", u"say \"----\", then"},
    {"heck = Censor,Word\n", u"<heck>;", u"<---->;"},
    // Only the first occurrence is tried: when it is not a word, later ones are not looked at.
    {"heck = Censor,Word\n", u"hecking heck", u"hecking heck"},
    {"darn = Suppress\n", u"xxDaRnyy and more", u""},
    {"darn = Suppress,Word\n", u"darned", u"darned"},
    {"bo = Censor\n", u"bobo", u"--bo"},
    {"bo = Censor\nBO = Censor\n", u"bobo", u"--bo"}, // keys match without case: one rule
    {"heck = Shout\n", u"heck", u"heck"},
    {"heck\n", u"a heck!", u"a ----!"},                    // no value: Censor anywhere
    {"heck = cEnSoR,wOrD\n", u"heck", u"----"},            // action and kind without case
    {"heck = Censor,Whole\n", u"hecking", u"----ing"},     // any other kind: anywhere
    {"ab = Censor\ncd = Censor,Word\n", u"abcd", u"----"}, // a censored word's dashes are boundaries
    {"\xC3\xA9t\xC3\xA9 = Censor\n", u"\u00C9T\u00C9 \u00E9t\u00E9",
     u"\u00C9T\u00C9 ---"},                                // ASCII folding only
    {"hi = Censor\nworld = Suppress\n", u"hi world", u""}, // suppress runs before censor
};

TEST_F(ChatFilterTest, ThePlayersRulesChangeALine) {
    for (const ChatRuleCase& c : s_chatRuleCases) {
        SCOPED_TRACE(c.rules);
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        ChatFilterTestReset();
        WriteRules(m_player, c.rules);
        EXPECT_EQ(Apply(c.text), c.expected);
    }
    EXPECT_TRUE(s_chatTestErrors.empty());
}

TEST_F(ChatFilterTest, OneListAppliedByHand) {
    TArray<wchar> list;
    const char16_t rules[] = u"wcat\0aog\0";
    list.Add(rules, sizeof(rules) / sizeof(*rules)); // both rules and the list's final 0
    std::u16string text = u"cat dog Cat";
    EXPECT_EQ(ChatFilterMatch(text.data(), list, 1), 0u);
    EXPECT_EQ(text, u"--- d-- Cat");
    text = u"the dog";
    EXPECT_EQ(ChatFilterMatch(text.data(), list, 0), 1u);
    EXPECT_EQ(text[0], 0);

    // A list of just its final 0, and an empty word, change nothing.
    TArray<wchar> empty;
    empty.Add(0);
    text = u"cat";
    EXPECT_EQ(ChatFilterMatch(text.data(), empty, 0), 0u);
    const char16_t blank[] = u"a\0\0";
    TArray<wchar> blankList;
    blankList.Add(blank, 3);
    EXPECT_EQ(ChatFilterMatch(text.data(), blankList, 0), 0u);
    EXPECT_EQ(text, u"cat");

    // A line longer than the short buffer.
    std::u16string longLine(1000, u'x');
    longLine += u" cat";
    EXPECT_EQ(ChatFilterMatch(longLine.data(), list, 1), 0u);
    EXPECT_EQ(longLine.substr(1000), u" ---");
}

TEST_F(ChatFilterTest, AnEditedFileAppliesWithinASecondOnceItsStampGrows) {
    WriteRules(m_player, "old = Censor\n");
    EXPECT_EQ(Apply(u"old new"), u"--- new");

    // A newer file is not looked at before a second has passed since the last look.
    WriteRules(m_player, "new = Censor\n", 10);
    m_tick.Advance(999);
    EXPECT_EQ(Apply(u"old new"), u"--- new");
    m_tick.Advance(1);
    EXPECT_EQ(Apply(u"old new"), u"old ---");

    // Rewritten without a newer stamp: the rules stay.
    WriteRules(m_player, "old = Censor\n", 10);
    m_tick.Advance(5000);
    EXPECT_EQ(Apply(u"old new"), u"old ---");

    // Deleted: the last rules stay.
    std::filesystem::remove(Native(m_player));
    m_tick.Advance(5000);
    EXPECT_EQ(Apply(u"old new"), u"old ---");
    EXPECT_TRUE(s_chatTestErrors.empty());
}

TEST_F(ChatFilterTest, WithoutThePlayersFileThereAreNoRulesAndNoMessage) {
    EXPECT_EQ(Apply(u"heck"), u"heck");
    EXPECT_EQ(Apply(u"heck"), u"heck");
    EXPECT_TRUE(s_chatTestErrors.empty());
    // Never loaded: the file is looked for on every line, not once a second.
    WriteRules(m_player, "heck = Censor\n");
    EXPECT_EQ(Apply(u"heck"), u"----");
}

TEST_F(ChatFilterTest, TheMessageOfTheDayRulesNeedALevelAndTheData) {
    WriteRules(m_motd, "darn = Suppress\nheck = Censor,Word\n");
    WriteRules(m_player, "heck = Censor,Word\n"); // the player's rule first: the word is gone then
    EXPECT_EQ(Apply(u"darn", 0), u"darn");

    // Pending: nothing is loaded, and the load is tried again on the next call.
    s_chatTestPending = 1;
    EXPECT_EQ(Apply(u"darn", 1), u"darn");
    s_chatTestPending = 0;
    EXPECT_EQ(Apply(u"darn", 1), u"");
    EXPECT_EQ(Apply(u"heck darn", 0), u"---- darn");

    // Loaded once: a changed file is not read again.
    WriteRules(m_motd, "other = Suppress\n", 100);
    EXPECT_EQ(Apply(u"other", 2), u"other");
    EXPECT_EQ(Apply(u"darn", 2), u"");
}

TEST_F(ChatFilterTest, AMissingMessageOfTheDayFileLogsOnceAndIsNotRetried) {
    EXPECT_EQ(Apply(u"darn", 1), u"darn");
    const auto failures = [] {
        return std::count(s_chatTestErrors.begin(), s_chatTestErrors.end(),
                          u"Failed to load message of the day file.");
    };
    EXPECT_EQ(failures(), 1);
    // Not retried: the file that appears later is not read, and nothing more is logged.
    const size_t errors = s_chatTestErrors.size();
    WriteRules(m_motd, "darn = Suppress\n");
    m_tick.Advance(60000);
    EXPECT_EQ(Apply(u"darn", 1), u"darn");
    EXPECT_EQ(s_chatTestErrors.size(), errors);
}

} // namespace
