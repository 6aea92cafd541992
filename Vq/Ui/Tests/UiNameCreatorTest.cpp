// UiNameCreatorTest.cpp: the name creator over real frames and the real name rules: the chooser of a
// single-mode territory, the lines of each mode in their order, the marks, lines and validity as the player
// types and deletes, the marks past the rules' copy, and a mode change that keeps the name.
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Controls/UiNameCreatorLocal.h"

#include "Vq/Ui/Tests/UiArtTest.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Net/Msg/MsgRules.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t UI_NAME_TEST_KEY_BACKSPACE = 18;
constexpr unsigned UI_NAME_TEST_TERRITORY_LATIN = 0;  // one name mode: 2
constexpr unsigned UI_NAME_TEST_TERRITORY_KOREAN = 1; // name modes 4 and 2

uint32_t s_territory = UI_NAME_TEST_TERRITORY_LATIN;
std::vector<std::vector<uint32_t>> s_marks; // every list of marks the edit received

// The real rules but for the account's territory.
const UiNameRules UI_NAME_TEST_RULES = {
    [] { return s_territory; }, GmNameGetModes, GmNameGetRuleFlags, GmNameGetTagRules, GmNameGetLimits,
    GmNameApplyRules,
};

// On top of the edit: records the marks the creator sends.
int32_t UiNameTestMarksProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_MARKS) {
        const CtlEditMarks& marks = *(const CtlEditMarks*)msg;
        s_marks.emplace_back(marks.entries, marks.entries + marks.count);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

struct UiNameLine {
    uint32_t rulesCheck;
    bool passed;
};

class UiNameCreatorTest : public UiArtTest {
protected:
    UiNameCreatorTest() : UiArtTest({}) {}
    void SetUp() override {
        UiArtTest::SetUp();
        s_territory = UI_NAME_TEST_TERRITORY_LATIN;
        s_marks.clear();
        UiNameCreatorSetRules(&UI_NAME_TEST_RULES);
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {600, 700});
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
            if (note.notifyId >= FRAME_NOTIFY_EX) m_notifies.push_back(note.notifyId); // not the toolkit's
            return 0;
        });
    }
    void TearDown() override {
        UiNameCreatorSetRules(nullptr);
        UiArtTest::TearDown();
    }

    uint32_t Creator(unsigned creatorType) {
        uint32_t frameId = 0;
        InContext([&] {
            frameId = FrameCreate(m_parent, 0, 0, UiNameCreatorProc, creatorType, nullptr);
            FrameAddClass(Child(frameId, UI_NAME_CREATOR_CHILD_EDIT), UiNameTestMarksProc, 0);
        });
        FrameSetRect(frameId, {0, 0}, {600, 700});
        Pass();
        return frameId;
    }
    static uint32_t Child(uint32_t frameId, uint32_t code) { return FrameGetChild(frameId, code); }

    void Type(uint32_t creator, const std::u16string& text) {
        InContext([&] {
            for (char16_t ch : text) {
                const FrameMsgChar msg = {ch, 0, 0};
                FrameMsgSend(FrameFromId(Child(creator, UI_NAME_CREATOR_CHILD_EDIT)), FRAME_MSG_CHAR, (uintptr_t)&msg,
                             nullptr);
            }
        });
        Pass();
    }
    void Backspace(uint32_t creator) {
        InContext([&] {
            const FrameMsgKey key = {UI_NAME_TEST_KEY_BACKSPACE, 0, 0};
            FrameMsgSend(FrameFromId(Child(creator, UI_NAME_CREATOR_CHILD_EDIT)), FRAME_MSG_KEY_DOWN, (uintptr_t)&key,
                         nullptr);
        });
        Pass();
    }
    static uint32_t IsValid(uint32_t creator) {
        uint32_t valid = 7;
        FrameSendMsg(creator, UI_NAME_CREATOR_MSG_IS_VALID, 0, &valid);
        return valid;
    }
    static std::u16string Name(uint32_t creator) {
        wchar text[64] = {};
        FrameSendMsg(creator, UI_NAME_CREATOR_MSG_GET_TEXT, 64, text);
        return text;
    }
    // The rule lines shown, in child order, and whether each shows passed (image 1) or failed (image 3).
    std::vector<UiNameLine> Lines(uint32_t creator) {
        std::vector<UiNameLine> lines;
        for (uint32_t child = FrameGetRelated(creator, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(creator, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            if (code < UI_NAME_CREATOR_CHILD_RULES_FIRST || code >= CHILD_RULES_CHECK_TERM) continue;
            if (!FrameIsShown(child)) continue;
            const int32_t image = CtlImageListGetIndex(FrameGetChild(child, UI_NAME_RULE_CHILD_IMAGE));
            EXPECT_TRUE(image == 1 || image == 3) << image;
            lines.push_back({code - UI_NAME_CREATOR_CHILD_RULES_FIRST, image == 1});
        }
        return lines;
    }
    static std::vector<uint32_t> Checks(const std::vector<UiNameLine>& lines) {
        std::vector<uint32_t> checks;
        for (const UiNameLine& line : lines) checks.push_back(line.rulesCheck);
        return checks;
    }
    // The coded text a line shows.
    std::u16string LineText(uint32_t creator, uint32_t rulesCheck) {
        const uint32_t line = Child(creator, UI_NAME_CREATOR_CHILD_RULES_FIRST + rulesCheck);
        TArray<wchar> coded;
        CtlTextGetCodedText(FrameGetChild(line, UI_NAME_RULE_CHILD_TEXT), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    std::u16string Format(uint32_t textId, int number = -1) {
        std::u16string text;
        InContext([&] {
            text = number < 0 ? TextFormat(textId) : TextFormat(textId, TEXT_PARAM_NUM1, (uint32_t)number);
        });
        return text;
    }
    // The failures the rules report for a name in a mode.
    static unsigned Failed(unsigned creatorType, const std::u16string& name, unsigned mode) {
        wchar copy[33];
        unsigned failed = 0, vacant = 0;
        GmNameApplyRules(creatorType, copy, name.c_str(), 33, mode, &failed, &vacant);
        return failed;
    }
    static uint32_t RowFlags(uint32_t rulesCheck) {
        for (const UiNameRuleRow& row : UI_NAME_RULE_TABLE)
            if (row.rulesCheck == rulesCheck) return row.flags;
        return 0;
    }
    // Every shown line passes exactly when none of its rules failed.
    void ExpectLinesMatch(uint32_t creator, unsigned failed) {
        for (const UiNameLine& line : Lines(creator)) {
            SCOPED_TRACE(line.rulesCheck);
            EXPECT_EQ(line.passed, !(failed & RowFlags(line.rulesCheck)));
        }
    }
    static MathVec2 Position(uint32_t frameId) {
        MathVec2 position = {0, 0};
        FrameGetGeometry(frameId, &position, nullptr, nullptr, nullptr);
        return position;
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notifies;
};

} // namespace

TEST_F(UiNameCreatorTest, ASingleModeHidesTheChooserAndTheEditMovesUp) {
    const uint32_t single = Creator(NAME_CREATOR_CHARACTER);
    s_territory = UI_NAME_TEST_TERRITORY_KOREAN;
    const uint32_t two = Creator(NAME_CREATOR_CHARACTER);

    EXPECT_FALSE(FrameIsShown(Child(single, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(Child(single, UI_NAME_CREATOR_CHILD_MODES_LABEL)));
    EXPECT_TRUE(FrameIsShown(Child(two, UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_TRUE(FrameIsShown(Child(two, UI_NAME_CREATOR_CHILD_MODES_LABEL)));
    EXPECT_EQ(CtlDropListGetCount(Child(two, UI_NAME_CREATOR_CHILD_MODES)), 2u);
    EXPECT_EQ(CtlDropListGetItemData(Child(two, UI_NAME_CREATOR_CHILD_MODES), 0), 4u);

    // y grows upward: the edit of the single-mode creator sits at the top, above the other's.
    const MathVec2 singleEdit = Position(Child(single, UI_NAME_CREATOR_CHILD_EDIT));
    const MathVec2 twoEdit = Position(Child(two, UI_NAME_CREATOR_CHILD_EDIT));
    MathVec2 size = {0, 0};
    FrameGetGeometry(Child(single, UI_NAME_CREATOR_CHILD_EDIT), nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(singleEdit.y + size.y, 700);
    EXPECT_FLOAT_EQ(size.x, 250);
    EXPECT_GT(singleEdit.y, twoEdit.y);
    // The label, then the chooser, come first where they show.
    EXPECT_GT(Position(Child(two, UI_NAME_CREATOR_CHILD_MODES_LABEL)).y,
              Position(Child(two, UI_NAME_CREATOR_CHILD_MODES)).y);
    EXPECT_GT(Position(Child(two, UI_NAME_CREATOR_CHILD_MODES)).y, twoEdit.y);
}

TEST_F(UiNameCreatorTest, EachKindShowsTheLinesOfItsRulesInOrder) {
    struct Case {
        const char* name;
        unsigned territory, creatorType;
        std::vector<uint32_t> checks;
    };
    const Case cases[] = {
        {"guild tag", UI_NAME_TEST_TERRITORY_LATIN, NAME_CREATOR_GUILD_TAG, {0, 1, 5, 2}}, // flags 0x73
        {"latin name", UI_NAME_TEST_TERRITORY_LATIN, NAME_CREATOR_CHARACTER, {0, 1, 4, 2}}, // 0x3B
        {"korean name", UI_NAME_TEST_TERRITORY_KOREAN, NAME_CREATOR_GUILD, {0, 1, 3, 2}},  // 0x17
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_territory = c.territory;
        const uint32_t creator = Creator(c.creatorType);
        EXPECT_EQ(Checks(Lines(creator)), c.checks);
        // Lines stack below one another in that order.
        float previous = 1e9f;
        for (uint32_t check : c.checks) {
            const float y = Position(Child(creator, UI_NAME_CREATOR_CHILD_RULES_FIRST + check)).y;
            EXPECT_LT(y, previous) << check;
            previous = y;
        }
        // Guild tags have no hint; the first mode of the other two is 2 (hint shown) and 4 (shown).
        EXPECT_EQ(FrameIsShown(Child(creator, UI_NAME_CREATOR_CHILD_HINT)) != 0,
                  c.creatorType != NAME_CREATOR_GUILD_TAG);
        InContext([&] { FrameDestroy(creator); });
    }
}

TEST_F(UiNameCreatorTest, AnEmptyNameFailsTheLinesTheRulesReport) {
    const uint32_t creator = Creator(NAME_CREATOR_CHARACTER);
    const unsigned failed = Failed(NAME_CREATOR_CHARACTER, u"", NAME_MODE_ENGLISH);
    ASSERT_NE(failed, 0u);
    ExpectLinesMatch(creator, failed);
    EXPECT_EQ(IsValid(creator), 0u);

    // Typed and deleted again: the empty text sends an empty list of marks.
    Type(creator, u"a");
    Backspace(creator);
    ASSERT_FALSE(s_marks.empty());
    EXPECT_TRUE(s_marks.back().empty());
    ExpectLinesMatch(creator, failed);

    // The line texts: the limits of the mode for the length lines, the failed or passed text of the pair.
    unsigned cchMin = 0, cchMax = 0;
    GmNameGetLimits(NAME_CREATOR_CHARACTER, NAME_MODE_ENGLISH, &cchMin, &cchMax);
    EXPECT_EQ(LineText(creator, 0), Format((failed & 0x1) ? 1179 : 1180, (int)cchMax));
    EXPECT_EQ(LineText(creator, 1), Format((failed & 0x2) ? 1181 : 1182, (int)cchMin));
    EXPECT_EQ(LineText(creator, 2), Format((failed & 0x30) ? 1197 : 1198));
}

TEST_F(UiNameCreatorTest, AForbiddenCharacterIsMarkedAloneAndDeletingItRestoresAll) {
    const uint32_t creator = Creator(NAME_CREATOR_CHARACTER);
    Type(creator, u"abc def");
    EXPECT_EQ(Name(creator), u"Abc Def"); // the edit capitalises the words
    ASSERT_EQ(Failed(NAME_CREATOR_CHARACTER, u"Abc Def", NAME_MODE_ENGLISH), 0u);
    EXPECT_EQ(IsValid(creator), 1u);
    EXPECT_EQ(s_marks.back(), std::vector<uint32_t>(7, 0));
    ExpectLinesMatch(creator, 0);

    Type(creator, u"1"); // a digit, which Latin names forbid
    EXPECT_EQ(s_marks.back(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(IsValid(creator), 0u);
    const unsigned failed = Failed(NAME_CREATOR_CHARACTER, u"Abc Def1", NAME_MODE_ENGLISH);
    EXPECT_TRUE(failed & NAME_RULE_FLAG_NO_DIGITS);
    ExpectLinesMatch(creator, failed);
    EXPECT_EQ(LineText(creator, 2), Format(1197));

    Backspace(creator);
    EXPECT_EQ(s_marks.back(), std::vector<uint32_t>(7, 0));
    EXPECT_EQ(IsValid(creator), 1u);
    ExpectLinesMatch(creator, 0);
    EXPECT_EQ(LineText(creator, 2), Format(1198));
    // Every change was passed on to the parent.
    EXPECT_EQ(m_notifies.size(), 9u);
    for (uint32_t notify : m_notifies) EXPECT_EQ(notify, UI_NAME_CREATOR_NOTIFY_CHANGED);
}

TEST_F(UiNameCreatorTest, CharactersPastTheRulesCopyAreAllMarked) {
    // Rules that return a copy of the first three characters, or none at all.
    static unsigned s_copyChars;
    static const UiNameRules s_shortCopy = {
        [] { return 0u; }, GmNameGetModes, GmNameGetRuleFlags, GmNameGetTagRules, GmNameGetLimits,
        [](unsigned, wchar* dst, const wchar* src, unsigned, unsigned, unsigned* failed, unsigned* vacant) {
            unsigned i = 0;
            for (; i < s_copyChars && src[i]; ++i) dst[i] = src[i];
            dst[i] = 0;
            *failed = 0;
            *vacant = 0;
        }};
    UiNameCreatorSetRules(&s_shortCopy);
    s_copyChars = 3;
    const uint32_t creator = Creator(NAME_CREATOR_CHARACTER);
    Type(creator, u"abcdef");
    EXPECT_EQ(s_marks.back(), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
    s_copyChars = 0;
    Type(creator, u"g");
    EXPECT_EQ(s_marks.back(), std::vector<uint32_t>(7, 1));

    // A text longer than the 32 characters the creator reads: the rest is past any copy.
    UiNameCreatorSetRules(&UI_NAME_TEST_RULES);
    const uint32_t guild = Creator(NAME_CREATOR_GUILD);
    Type(guild, u"abcdefghij abcdefghij abcdefghij abcdef");
    const std::vector<uint32_t>& marks = s_marks.back();
    ASSERT_EQ(marks.size(), 39u);
    for (unsigned i = 31; i < marks.size(); ++i) EXPECT_EQ(marks[i], 1u) << i; // guild names: 31 at most
    EXPECT_EQ(IsValid(guild), 0u);
}

TEST_F(UiNameCreatorTest, AModeChangeKeepsTheNameAndChecksItAgain) {
    s_territory = UI_NAME_TEST_TERRITORY_KOREAN;
    const uint32_t creator = Creator(NAME_CREATOR_CHARACTER);
    Type(creator, u"abc def");
    const unsigned koreanFailed = Failed(NAME_CREATOR_CHARACTER, u"Abc Def", NAME_MODE_KOR);
    ASSERT_NE(koreanFailed, 0u);
    EXPECT_EQ(IsValid(creator), 0u);
    ExpectLinesMatch(creator, koreanFailed);
    EXPECT_EQ(LineText(creator, 3), Format((koreanFailed & 0x4) ? 1189 : 1190));
    const size_t notifies = m_notifies.size();

    // The player picks the second mode (Latin).
    InContext([&] {
        const uint32_t modes = Child(creator, UI_NAME_CREATOR_CHILD_MODES);
        CtlDropListSetSelection(modes, 1);
        FrameNotify(modes, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    });
    Pass();
    EXPECT_EQ(Name(creator), u"Abc Def");
    EXPECT_EQ(IsValid(creator), 1u);
    EXPECT_EQ(Checks(Lines(creator)), (std::vector<uint32_t>{0, 1, 4, 2}));
    ExpectLinesMatch(creator, 0);
    EXPECT_FALSE(FrameIsShown(Child(creator, UI_NAME_CREATOR_CHILD_RULES_FIRST + 3))); // kept, hidden
    EXPECT_EQ(m_notifies.size(), notifies + 1);
    unsigned cchMin = 0, cchMax = 0;
    GmNameGetLimits(NAME_CREATOR_CHARACTER, NAME_MODE_ENGLISH, &cchMin, &cchMax);
    EXPECT_EQ(LineText(creator, 0), Format(1180, (int)cchMax));
}
