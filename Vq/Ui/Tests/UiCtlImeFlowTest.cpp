// UiCtlImeFlowTest.cpp: a game edit's candidate window driven by a scripted input method: the input layer
// turns the fake's candidate list into its record, the record reaches the focused edit as the event loop
// hands it on, and the window that opens wears the game's skins and lists the fake's candidates.
// (Built outside the unity batches: the input layer's header and the preferences' both define the key count.)
#include "Vq/Ui/Controls/UiCtlEditBox.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImeCand.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Platform/Ime/PlatImeFake.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const HPlatWindow UI_IME_TEST_WINDOW{7};
constexpr uint32_t UI_IME_TEST_LAYOUT_CHS = 0x08040804;

constexpr UiArtTestFile UI_IME_TEST_ARTS[] = {{134716, 128, 32}, {134717, 128, 32}, {134697, 128, 32}};

class UiCtlImeFlowTest : public UiArtTest {
protected:
    UiCtlImeFlowTest() : UiArtTest(UI_IME_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        PlatImeSetFake(&m_ime);
        m_ime.layout = UI_IME_TEST_LAYOUT_CHS;
        ImeInit();
        ImeAttach(UI_IME_TEST_WINDOW);
        m_edit = FrameCreate(0, CTL_EDIT_STYLE_ENABLE_IME, 0, UiCtlGameEditProc, 0, nullptr);
        FrameSetRect(m_edit, {100, 100}, {300, 30});
        FrameSetKeyFocus(m_edit);
        Pass();
    }
    void TearDown() override {
        ImeShutdown(UI_IME_TEST_WINDOW);
        PlatImeSetFake(nullptr);
        UiArtTest::TearDown();
    }

    // One notification of the input method through the input layer into the frames, as the event loop
    // hands the layer's records on.
    void Notify(uint32_t command) {
        OsWinMsg record = {UI_IME_TEST_WINDOW, WM_IME_NOTIFY, command, 1, nullptr};
        ImeWindowFilter(&record);
        OsMsg msg = {};
        ASSERT_TRUE(ImeTranslate(record, &msg));
        if (msg.type == OS_MSG_IME_CAND_OPEN || msg.type == OS_MSG_IME_CAND_CHANGE) {
            ASSERT_NE(msg.data, nullptr);
            Inject(msg.type == OS_MSG_IME_CAND_OPEN ? EVENT_IME_CAND_OPEN : EVENT_IME_CAND_CHANGE, msg.data,
                   sizeof(ImeCandidateRecord));
        } else {
            ASSERT_EQ(msg.type, (uint32_t)OS_MSG_IME_CAND_CLOSE);
            Inject(EVENT_IME_CAND_CLOSE, nullptr, 0);
        }
        if (msg.data) MemFree(msg.data);
        Pass();
    }
    static std::u16string SlotText(uint32_t slot) {
        TArray<wchar> text;
        CtlTextSelectableGetText(slot, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }

    CPlatImeFake m_ime;
    uint32_t m_edit = 0;
};

TEST_F(UiCtlImeFlowTest, TheCandidateWindowWearsTheGameSkinsAndListsTheCandidates) {
    m_ime.candidatesOpen = true;
    m_ime.candidateInfo = PlatImeCandInfo{3, 1, 0, 9};
    m_ime.candidates = {u"韓", u"漢", u"汗"};
    Notify(IMN_OPENCANDIDATE);

    const uint32_t window = FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(FrameHasClass(window, UiCtlImeCandProc));
    EXPECT_TRUE(FrameHasClass(window, UiCtlPanelProc));
    const std::vector<uint32_t> body = LayerArts(window, 0);
    EXPECT_NE(std::find(body.begin(), body.end(), 134697u), body.end());
    struct Part {
        uint32_t code;
        FrameProc proc;
    };
    const Part parts[] = {
        {CTL_IME_CAND_CHILD_NEXT, UiCtlImeNextBtnProc},   {CTL_IME_CAND_CHILD_PREV, UiCtlImePrevBtnProc},
        {CTL_IME_CAND_CHILD_SCROLL, UiCtlScrollSkinProc}, {CTL_IME_CAND_CHILD_INDICATOR, UiCtlImeNumberProc},
        {CHILD_CANDIDATE_FIRST, UiCtlImeCandTextProc},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.code);
        const uint32_t child = FrameGetChild(window, part.code);
        ASSERT_NE(child, 0u);
        EXPECT_TRUE(FrameHasClass(child, part.proc));
    }
    const std::u16string expected[] = {u"韓", u"漢", u"汗"};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(SlotText(FrameGetChild(window, CHILD_CANDIDATE_FIRST + i)), expected[i]);

    m_ime.candidatesOpen = false;
    Notify(IMN_CLOSECANDIDATE);
    EXPECT_EQ(FrameGetChild(m_edit, CTL_EDIT_CHILD_CANDIDATES), 0u);
}

} // namespace
