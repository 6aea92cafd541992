// DlgOptGeneralTest.cpp: the general options page in the options dialog over real frames: the native
// language names decoded in their own languages (fixture string files from Tools/Pack) enabling the language
// lists, the language choices under the interface's rules and their refusals, the check boxes, lists and
// sliders each writing its preference, and the territory's effect on the filter and the rating box.
#include "Vq/Ui/Dialog/DlgOptGeneral.h"

#include "Vq/Lang/Lang.h"
#include "Vq/Ui/Dialog/OptDlg.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Tests/OptDlgTestPages.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned GENERAL_TEST_STRINGS_PER_FILE = 2048;
constexpr unsigned GENERAL_TEST_FILES = 35; // up to text id 71,679
constexpr uint32_t GENERAL_TEST_NO_EMPTY_NAME = 99;
constexpr uint32_t GENERAL_TEST_STATE_GAME = 3;
constexpr uint32_t GENERAL_TEST_STATE_STORE = 6;
constexpr uint32_t GENERAL_TEST_FLAG_MATCH = 19;

struct GeneralTestWorld {
    uint32_t state = GENERAL_TEST_STATE_GAME;
    uint32_t territory = 0;
    unsigned chatModes = 0; // UI_MSG_CHAT_LANGUAGE_MODE broadcasts seen
    uint32_t lastChatMode = 0;
};
GeneralTestWorld s_generalWorld;

// The English names of the languages and the pairing text; every other language holds only its own name.
std::vector<std::vector<uint8_t>> GeneralTestEnglishFiles() {
    static const char16_t* const ENGLISH[] = {u"English",  u"Korean",  u"French",    u"German",
                                              u"Italian",  u"Spanish", u"Chinese T", u"Chinese S",
                                              u"Japanese", u"Polish",  u"Russian"};
    std::map<uint32_t, std::u16string> texts;
    for (uint32_t language = 0; language < DLG_OPT_GENERAL_NATIVE_NAMES; ++language)
        texts[LangGetNameTextId(language)] = ENGLISH[language];
    texts[DLG_OPT_GENERAL_TEXT_NATIVE] = u"%str1% (%str2%)";
    std::vector<std::vector<uint8_t>> files;
    for (unsigned file = 0; file < GENERAL_TEST_FILES; ++file) {
        std::vector<PackString> strings(GENERAL_TEST_STRINGS_PER_FILE);
        for (const auto& [id, text] : texts)
            if (id / GENERAL_TEST_STRINGS_PER_FILE == file)
                strings[id % GENERAL_TEST_STRINGS_PER_FILE].text = text;
        files.push_back(PackStringFile(strings));
    }
    return files;
}

// Languages 0..10 each with its native name, but emptyName's file lacks it.
void GeneralTestAddNames(CTextTestPack* pack, uint32_t emptyName) {
    static const std::vector<uint8_t> s_empty =
        PackStringFile(std::vector<PackString>(GENERAL_TEST_STRINGS_PER_FILE));
    static const std::vector<std::vector<uint8_t>> s_english = GeneralTestEnglishFiles();
    for (const std::vector<uint8_t>& file : s_english) pack->AddRawFile(LANGUAGE_ENGLISH, file);
    for (uint32_t language = 1; language < DLG_OPT_GENERAL_NATIVE_NAMES; ++language) {
        const uint32_t nameId = LangGetNameTextId(language);
        for (unsigned file = 0; file < GENERAL_TEST_FILES; ++file) {
            const bool names = file == nameId / GENERAL_TEST_STRINGS_PER_FILE && language != emptyName;
            pack->AddRawFile(language,
                             names ? PackLanguageNameFile(language, nameId, GENERAL_TEST_STRINGS_PER_FILE)
                                   : s_empty);
        }
    }
}

int32_t GeneralTestListener(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (hdr->msgId == UI_MSG_CHAT_LANGUAGE_MODE) {
        ++s_generalWorld.chatModes;
        s_generalWorld.lastChatMode = *(const uint32_t*)msg;
    }
    return 0;
}

class DlgOptGeneralTest : public UiPlacePrefTest {
protected:
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        s_generalWorld = {};
        UiLanguageResetForTest();
        UiLanguageSeams seams = {};
        seams.uiState = [] { return s_generalWorld.state; };
        seams.installTerritory = [] { return (int32_t)-1; };
        seams.accountTerritory = [] { return s_generalWorld.territory; };
        seams.isGameMaster = [] { return 0u; };
        seams.userLanguage = [] { return 0u; };
        seams.accountSetLanguage = [](uint32_t) {};
        seams.osSetLanguage = [](unsigned) {};
        seams.urlSetLanguage = [](int) {};
        seams.missionSetLanguage0 = [](uint32_t) {};
        seams.missionSetLanguage1 = [](uint32_t) {};
        m_languageSeams = seams;
        UiLanguageSetSeamsForTest(&m_languageSeams);
        InContext([] {
            UiLanguageSet(0, LANGUAGE_USE_TEXT);
            UiLanguageSet(0, LANGUAGE_USE_AUDIO);
        });
        DlgOptGeneralSetTerritoryForTest([] { return s_generalWorld.territory; });
        m_pages = std::make_unique<COptDlgTestPages>(OPT_PAGE_GENERAL, DlgOptGeneralProc);
        GmCamSetFov(75);
        GmCamSetLookSensitivity(1);
        InContext([&] {
            m_listener = FrameCreate(0, FRAME_STYLE_HIDDEN, 0, GeneralTestListener, 0, nullptr);
            FrameSubscribeMsg(m_listener, UI_MSG_CHAT_LANGUAGE_MODE);
        });
    }
    void TearDown() override {
        InContext([] { OptDlgClose(); });
        Pass();
        DropNames();
        m_pages.reset();
        DlgOptGeneralSetTerritoryForTest(nullptr);
        UiLanguageSetSeamsForTest(nullptr);
        UiLanguageResetForTest();
        UiPlacePrefTest::TearDown();
    }
    // Fixture string files with the native names (emptyName's missing), registered in the context; each file
    // becomes resident two pumps after it is asked for, so nothing has arrived when the page opens.
    void UseNames(uint32_t emptyName) {
        m_pack = std::make_unique<CTextTestPack>(GENERAL_TEST_STRINGS_PER_FILE, 2);
        GeneralTestAddNames(m_pack.get(), emptyName);
        InContext([this] {
            TextContextReset(); // the context's own text state, which the pack does not reach
            m_pack->Register();
        });
    }
    void DropNames() {
        if (!m_pack) return;
        InContext([] { TextContextReset(); });
        m_pack.reset();
    }
    // Opens the dialog on the page; with passes the toolkit has laid it out and delivered what was decoded.
    void Open(bool passes = true) {
        InContext([&] {
            OptDlgTestSetLastPage(OPT_PAGE_GENERAL);
            m_dialog = OptDlgOpen(0, 1, 0, nullptr);
            FrameSetRect(m_dialog, {50, 50}, {700, 600});
        });
        if (passes) {
            Pass();
            Pass();
        }
        const uint32_t view =
            CtlPageGetPageFrame(FrameGetChild(m_dialog, OPT_DLG_CHILD_PAGES), OPT_PAGE_GENERAL);
        m_page = FrameGetRelated(CtlViewGetPage(view), FRAME_REL_CHILD_FIRST, 0);
        ASSERT_TRUE(FrameHasClass(m_page, DlgOptGeneralProc));
    }
    void Close() {
        InContext([] { OptDlgClose(); });
        Pass();
    }
    // Every decode finished and delivered.
    void Settle() {
        for (unsigned i = 0; i < 4; ++i) {
            if (m_pack) InContext([this] { m_pack->PumpAll(); });
            Pass();
        }
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    // The player picks item index of a list, as the drop list reports it.
    void Choose(uint32_t code, int32_t index) {
        InContext([&] {
            CtlDropListSetSelection(Child(code), index);
            FrameNotify(Child(code), CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
        });
        Pass();
    }
    int32_t IndexOf(uint32_t code, uint32_t data) {
        int32_t found = -1;
        InContext([&] {
            for (uint32_t i = 0; i < CtlDropListGetCount(Child(code)); ++i)
                if (CtlDropListGetItemData(Child(code), i) == data) found = (int32_t)i;
        });
        return found;
    }
    uint32_t SelectedData(uint32_t code) {
        uint32_t data = 0xFFFFFFFF;
        InContext([&] {
            const int32_t index = CtlDropListGetSelection(Child(code));
            if (index >= 0) data = CtlDropListGetItemData(Child(code), (uint32_t)index);
        });
        return data;
    }
    std::u16string ItemText(uint32_t code, uint32_t data) {
        wchar text[64] = {};
        const int32_t index = IndexOf(code, data);
        if (index < 0) return u"(none)";
        InContext([&] { CtlDropListGetItemText(Child(code), (uint32_t)index, text, 64); });
        return text;
    }
    static uint32_t Flag(uint32_t pref) { return PrGetFlag(pref); }

    UiLanguageSeams m_languageSeams = {};
    std::unique_ptr<CTextTestPack> m_pack;
    std::unique_ptr<COptDlgTestPages> m_pages;
    uint32_t m_dialog = 0, m_page = 0, m_listener = 0;
};

} // namespace

// Both language lists wait for all eleven native names; one that decodes empty keeps them disabled.
TEST_F(DlgOptGeneralTest, TheLanguageListsWaitForEveryNativeName) {
    struct NamesCase {
        const char* name;
        uint32_t emptyName;
        bool enabled;
    };
    const NamesCase cases[] = {{"every name", GENERAL_TEST_NO_EMPTY_NAME, true}, {"Polish empty", 9, false}};
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseNames(c.emptyName);
        Open(false);
        EXPECT_FALSE(Enabled(DLG_OPT_GENERAL_CHILD_LANGUAGE)); // nothing decoded yet
        EXPECT_FALSE(Enabled(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO));
        Settle();
        EXPECT_EQ(Enabled(DLG_OPT_GENERAL_CHILD_LANGUAGE), c.enabled);
        EXPECT_EQ(Enabled(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO), c.enabled);
        InContext([] { EXPECT_EQ(TextGetLanguage(), (unsigned)LANGUAGE_ENGLISH); }); // switched back
        if (c.enabled) {
            // The current language by its name alone, the others followed by their own names.
            EXPECT_EQ(ItemText(DLG_OPT_GENERAL_CHILD_LANGUAGE, 0), u"English");
            EXPECT_EQ(ItemText(DLG_OPT_GENERAL_CHILD_LANGUAGE, 3), u"German (Deutsch)");
            EXPECT_EQ(ItemText(DLG_OPT_GENERAL_CHILD_LANGUAGE, 10),
                      u"Russian (\u0420\u0443\u0441\u0441\u043A\u0438\u0439)");
            EXPECT_EQ(ItemText(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO, 2), u"French (Fran\u00E7ais)");
        }
        Close();
        DropNames();
    }
}

TEST_F(DlgOptGeneralTest, TheListsOfferTheAllowedLanguagesAndSelectTheCurrentOnes) {
    Open();
    // Text: every language but 7 the interface may show; audio: the match item, then 0..5.
    std::vector<uint32_t> text, audio;
    InContext([&] {
        for (uint32_t i = 0; i < CtlDropListGetCount(Child(DLG_OPT_GENERAL_CHILD_LANGUAGE)); ++i)
            text.push_back(CtlDropListGetItemData(Child(DLG_OPT_GENERAL_CHILD_LANGUAGE), i));
        for (uint32_t i = 0; i < CtlDropListGetCount(Child(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO)); ++i)
            audio.push_back(CtlDropListGetItemData(Child(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO), i));
    });
    std::sort(text.begin(), text.end());
    EXPECT_EQ(text, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 17}));
    EXPECT_EQ(audio, (std::vector<uint32_t>{DLG_OPT_GENERAL_AUDIO_MATCH_TEXT, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_CHILD_LANGUAGE), 0u);
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO), DLG_OPT_GENERAL_AUDIO_MATCH_TEXT);
}

TEST_F(DlgOptGeneralTest, ChoosingTheTextLanguage) {
    Open();
    // Accepted with the audio following the text: both change.
    Choose(DLG_OPT_GENERAL_CHILD_LANGUAGE, IndexOf(DLG_OPT_GENERAL_CHILD_LANGUAGE, 3));
    InContext([] {
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 3u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 3u);
        EXPECT_EQ(PrGetValue(PREF_VALUE_LANGUAGE), 3u);
    });
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_CHILD_LANGUAGE), 3u); // the lists were refilled
    // A text language that has no spoken audio: the audio takes the fallback instead of stopping the game.
    Choose(DLG_OPT_GENERAL_CHILD_LANGUAGE, IndexOf(DLG_OPT_GENERAL_CHILD_LANGUAGE, 8));
    InContext([] {
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 8u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), LangValidate(8));
    });
    // Refused in the store (reason 3): the previous language stays selected and a box explains.
    s_generalWorld.state = GENERAL_TEST_STATE_STORE;
    const int32_t chinese = IndexOf(DLG_OPT_GENERAL_CHILD_LANGUAGE, 6);
    ASSERT_GE(chinese, 0);
    Choose(DLG_OPT_GENERAL_CHILD_LANGUAGE, chinese);
    InContext([] { EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 8u); });
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_CHILD_LANGUAGE), 8u);
    EXPECT_NE(FrameGetChild(0, DLG_OPT_GENERAL_REFUSAL_BOX), 0u);
}

TEST_F(DlgOptGeneralTest, ChoosingTheAudioLanguage) {
    Open();
    const uint32_t audio = DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO;
    // The match item while the audio already follows the text: nothing at all.
    InContext([] { ASSERT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), 1u); });
    s_saveDelays.clear();
    Choose(audio, 0);
    EXPECT_TRUE(s_saveDelays.empty());
    InContext([] { EXPECT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), 1u); });
    // A language of its own: the audio stops following the text.
    Choose(audio, IndexOf(audio, 2));
    InContext([] {
        EXPECT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), 0u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 2u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_TEXT), 0u);
    });
    // Back to the match item: the audio takes the text language.
    Choose(audio, 0);
    InContext([] {
        EXPECT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), 1u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u);
    });
}

// A refused audio language leaves the flag and the selection as they were (territory 5 allows only 0 and 7
// for audio; reason 4 is not explained).
TEST_F(DlgOptGeneralTest, ARefusedAudioLanguageLeavesTheSettingsAsTheyWere) {
    struct RefusedCase {
        const char* name;
        uint32_t followed;
        uint32_t wantSelected;
    };
    const RefusedCase cases[] = {{"following the text", 1, DLG_OPT_GENERAL_AUDIO_MATCH_TEXT},
                                 {"a language of its own", 0, 0}};
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_generalWorld.territory = 0;
        InContext([&] { PrSetFlag(GENERAL_TEST_FLAG_MATCH, c.followed); });
        Open();
        s_generalWorld.territory = 5;
        const uint32_t audio = DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO;
        Choose(audio, IndexOf(audio, 3));
        InContext([&] {
            EXPECT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), c.followed);
            EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u);
        });
        EXPECT_EQ(SelectedData(audio), c.wantSelected);
        EXPECT_EQ(FrameGetChild(0, DLG_OPT_GENERAL_REFUSAL_BOX), 0u);
        Close();
    }
    // Following the text when the text language has no audio (reason 2): the flag goes back too.
    s_generalWorld.territory = 0;
    InContext([] {
        PrSetFlag(GENERAL_TEST_FLAG_MATCH, 0);
        UiLanguageSet(8, LANGUAGE_USE_TEXT);
    });
    Open();
    Choose(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO, 0);
    InContext([] {
        EXPECT_EQ(PrGetFlag(GENERAL_TEST_FLAG_MATCH), 0u);
        EXPECT_EQ(UiLanguageGet(LANGUAGE_USE_AUDIO), 0u);
    });
    EXPECT_EQ(SelectedData(DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO), 0u);
}

TEST_F(DlgOptGeneralTest, OnlyTerritoryAndStoreRefusalsAreExplained) {
    const struct {
        uint32_t reason;
        bool shown;
    } cases[] = {{LANGUAGE_REFUSED_TERRITORY_7, true},
                 {LANGUAGE_REFUSED_UNAVAILABLE, false},
                 {LANGUAGE_REFUSED_STORE, true},
                 {LANGUAGE_REFUSED_TERRITORY_5_6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        uint32_t box = 0;
        InContext([&] { box = DlgOptGeneralShowRefusal(c.reason, 7); });
        EXPECT_EQ(box != 0, c.shown);
        if (box) InContext([&] { FrameDestroy(box); });
        Pass();
    }
}

// Each box shows its flag (inverted where the table says so) and stores what it shows.
TEST_F(DlgOptGeneralTest, CheckBoxesStoreTheirFlags) {
    struct CheckCase {
        uint32_t code;
        uint32_t flag;
        bool inverted;
    };
    const CheckCase cases[] = {
        {7, 107, false}, {8, 92, false},   {10, 23, true},   {11, 22, false}, {26, 66, false},
        {9, 21, true},   {24, 59, false},  {27, 69, false},  {17, 52, false}, {16, 51, false},
        {28, 17, false}, {22, 57, false},  {23, 58, false},  {25, 60, true},  {13, 50, false},
        {14, 85, false}, {15, 86, false},  {18, 87, false},  {19, 88, false}, {20, 89, false},
        {21, 90, false}, {29, 103, false}, {30, 105, false},
    };
    // Every box starts unchecked.
    InContext([&] {
        for (const CheckCase& c : cases) PrSetFlag(c.flag, c.inverted ? 1 : 0);
    });
    Open();
    EXPECT_EQ(Child(12), 0u); // the rating box is for territory 1 only
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NE(Child(c.code), 0u);
        EXPECT_EQ(CtlBtnIsChecked(Child(c.code)), 0u);
        InContext([&] { CtlBtnClick(Child(c.code)); });
        Pass();
        EXPECT_EQ(Flag(c.flag), c.inverted ? 0u : 1u);
        InContext([&] { CtlBtnClick(Child(c.code)); });
        Pass();
        EXPECT_EQ(Flag(c.flag), c.inverted ? 1u : 0u);
    }
}

// The header, then each label beside its control (the controls in one column as far right as the widest
// label's text plus 10, kept so when a label's text changes), then the check boxes in their order, top down.
TEST_F(DlgOptGeneralTest, LaysTheRowsThenTheCheckBoxes) {
    Open();
    const uint32_t rows[][2] = {
        {0, DLG_OPT_GENERAL_CHILD_LANGUAGE},      {1, DLG_OPT_GENERAL_CHILD_LANGUAGE_AUDIO},
        {2, DLG_OPT_GENERAL_CHILD_FILTER},        {3, DLG_OPT_GENERAL_CHILD_CLOCK},
        {5, DLG_OPT_GENERAL_CHILD_PREGAME_SCENE}, {31, DLG_OPT_GENERAL_CHILD_FLOATER_SCALE},
        {32, DLG_OPT_GENERAL_CHILD_CAMERA_FOV},   {33, DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE}};
    // A label grows (its text arrives): the column follows it.
    InContext([&] { CtlTextSetLiteral(Child(32), u"A label longer than the others"); });
    for (unsigned i = 0; i < 3; ++i) Pass();
    float widestLabel = 0;
    InContext([&] {
        for (const auto& row : rows) {
            MathVec2 size;
            FrameMeasure(&size, Child(row[0]), {0, 0});
            widestLabel = std::max(widestLabel, size.x);
        }
    });
    ASSERT_GT(widestLabel, 20.0f);
    float above = Rect(Child(DLG_OPT_GENERAL_CHILD_HEADER)).y0;
    const float column = Rect(Child(rows[0][1])).x0;
    EXPECT_NEAR(column, widestLabel + 10, 0.01f);
    for (const auto& row : rows) {
        SCOPED_TRACE(row[1]);
        const MathRect control = Rect(Child(row[1]));
        EXPECT_FLOAT_EQ(control.x0, column);
        EXPECT_GT(control.x1, control.x0);
        EXPECT_LE(control.y1, above + 0.01f);
        above = control.y0;
    }
    const uint32_t checks[] = {7,  8,  10, 11, 26, 9,  24, 27, 17, 16, 28, 22,
                               23, 25, 13, 14, 15, 18, 19, 20, 21, 29, 30};
    for (const uint32_t code : checks) {
        SCOPED_TRACE(code);
        const MathRect box = Rect(Child(code));
        EXPECT_LE(box.y1, above + 0.01f);
        above = box.y0;
    }
}

TEST_F(DlgOptGeneralTest, TheTerritoryDisablesTheFilterOrAddsTheRatingBox) {
    const struct {
        uint32_t territory;
        bool filter;
        bool ratings;
    } cases[] = {{0, true, false}, {1, true, true}, {5, false, false}, {6, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.territory);
        s_generalWorld.territory = c.territory;
        Open();
        EXPECT_EQ(Enabled(DLG_OPT_GENERAL_CHILD_FILTER), c.filter);
        EXPECT_EQ(Child(12) != 0, c.ratings);
        if (c.ratings) {
            InContext([&] { CtlBtnClick(Child(12)); });
            Pass();
            EXPECT_EQ(Flag(18), CtlBtnIsChecked(Child(12)));
        }
        Close();
    }
}

TEST_F(DlgOptGeneralTest, ListsAndSlidersWriteTheirPreferences) {
    InContext([] {
        PrSetValue(PREF_VALUE_CLOCK_MODE, 1);
        PrSetValue(PREF_VALUE_PREGAME_SCENE, 2);
        PrSetChatLanguageMode(0);
    });
    Open();
    InContext([&] {
        EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GENERAL_CHILD_CLOCK)), 1);
        EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GENERAL_CHILD_PREGAME_SCENE)), 2);
        EXPECT_EQ(CtlDropListGetSelection(Child(DLG_OPT_GENERAL_CHILD_FILTER)), 0);
        EXPECT_EQ(CtlSliderGetValue(Child(DLG_OPT_GENERAL_CHILD_CAMERA_FOV)), (int32_t)PrGetValue(35));
    });
    Choose(DLG_OPT_GENERAL_CHILD_CLOCK, 2);
    Choose(DLG_OPT_GENERAL_CHILD_PREGAME_SCENE, 0);
    Choose(DLG_OPT_GENERAL_CHILD_FILTER, 2);
    InContext([] {
        EXPECT_EQ(PrGetValue(PREF_VALUE_CLOCK_MODE), 2u);
        EXPECT_EQ(PrGetValue(PREF_VALUE_PREGAME_SCENE), 0u);
        EXPECT_EQ(PrGetChatLanguageMode(), 2u);
    });
    EXPECT_EQ(s_generalWorld.chatModes, 1u);
    EXPECT_EQ(s_generalWorld.lastChatMode, 2u);

    const struct {
        uint32_t code;
        int32_t value;
        uint32_t pref;
    } sliders[] = {{DLG_OPT_GENERAL_CHILD_FLOATER_SCALE, 20, PREF_VALUE_FLOATER_SCALE},
                   {DLG_OPT_GENERAL_CHILD_CAMERA_FOV, 90, PREF_VALUE_CAMERA_FOV},
                   {DLG_OPT_GENERAL_CHILD_CAMERA_ROTATE, 150, PREF_VALUE_CAMERA_ROTATION_SPEED}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.code);
        InContext([&] {
            CtlSliderSetValue(Child(s.code), s.value);
            FrameNotify(Child(s.code), CTL_SLIDER_NOTIFY_RELEASED, (uintptr_t)s.value, 0);
        });
        Pass();
        InContext([&] { EXPECT_EQ(PrGetValue(s.pref), (uint32_t)s.value); });
    }
    EXPECT_FLOAT_EQ(GmCamGetFov(), 90 * 3.1415927f / 180);
    EXPECT_EQ(GmCamGetLookSensitivity(), 1.5f);
}
