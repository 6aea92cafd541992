// CtlDialogTest.cpp: a small dialog built as a game window builds one: three buttons in a layout row above a
// scrolling view whose page is a selection list of texts. A script of Tab presses, a wheel turn and clicks
// checks that the controls work together: the focus, the scroll position, the selection and what each frame
// draws, in the order the user caused them.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Engine/Event/Event.h"

#include <string>

using Ui::CLayout;

namespace {

constexpr uint32_t VIEW_CODE = 4;
constexpr unsigned ITEMS = 10;

class CtlDialogTest : public FrameInputTest {
protected:
    void SetUp() override {
        FrameInputTest::SetUp();
        // The dialog: the default dialog procedure under a recording class that lays the buttons out with a
        // layout and writes down what its children tell it.
        dialog = FrameCreate(0, 0, 0, CtlDefDlgProc, 0, nullptr);
        FrameAddClass(dialog, FrameTestProc(1), 0);
        FrameSetRect(dialog, {100, 100}, {300, 200});
        On(
            dialog, FRAME_MSG_LAYOUT,
            [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
                m_layout.Arrange({0, 0, layout->width, layout->height});
                return 0;
            },
            1);
        On(
            dialog, FRAME_MSG_NOTIFY,
            [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
                if (record->notifyId < FRAME_NOTIFY_EX || record->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
                    return 0;
                std::string note = "notify " + std::to_string(record->childCode) + ":" +
                                   std::to_string(record->notifyId) + ":";
                if (record->childCode == VIEW_CODE && record->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                    const FrameNotifyRecord* item = (const FrameNotifyRecord*)record->wparam;
                    note += "item " + std::to_string(item->childCode) + ":" + std::to_string(item->notifyId);
                } else {
                    note += std::to_string(record->wparam);
                }
                Note(note);
                return 0;
            },
            1);
        static const wchar* const CAPTIONS[] = {u"One", u"Two", u"Three"};
        for (uint32_t code = 1; code <= 3; ++code) {
            const uint32_t button = FrameCreate(dialog, CTL_STYLE_TAB_STOP, code, CtlBtnProc, 0, nullptr);
            CtlBtnSetLiteral(button, CAPTIONS[code - 1]);
            buttons[code - 1] = button;
        }
        m_layout.SetFrame(dialog);
        m_layout.BeginRow(0, 0, 1);
        for (uint32_t code = 1; code <= 3; ++code)
            m_layout.AddFrameNode(code, CLayout::LEFT | CLayout::TOP | CLayout::PLACE_H, {80, 20}, 2);
        m_layout.End();

        // The view below the buttons, 100 high, holds the list of ITEMS texts of 20 each.
        const CtlViewPageDesc page = {0, CtlFrameListSelProc, 0};
        view = FrameCreate(dialog, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, VIEW_CODE, CtlViewProc, (uintptr_t)&page,
                           nullptr);
        FrameSetRect(view, {0, 0}, {200, 100});
        list = CtlViewGetPage(view);
        for (uint32_t code = 1; code <= ITEMS; ++code) {
            const uint32_t item = CtlFrameListAddItem(list, 0, code, CtlTextSelectableProc, 0);
            CtlTextSelectableSetLiteral(item,
                                        (u"Item " + std::u16string(1, u'0' + (char16_t)(code % 10))).c_str());
            FrameSetSize(item, {0, 20});
            // What each item draws: the selected one draws its highlight.
            FrameAddClass(item, FrameTestProc(2), 0);
            On(
                item, CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT,
                [this, code, item](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                    if (CtlTextSelectableIsSelected(item)) Note("drawn selected " + std::to_string(code));
                    return FrameCallBaseProc(hdr, msg, result);
                },
                2);
        }
        Pass();
    }
    void Note(const std::string& note) { script += (script.empty() ? "" : ", ") + note; }
    std::string Script() {
        std::string all;
        all.swap(script);
        return all;
    }
    void Tab() {
        Key(EVENT_KEY_DOWN, 22, 0, 0);
        Key(EVENT_KEY_UP, 22, 1, 0);
        Pass();
        Note("focus " + std::to_string(FrameGetChildCode(FrameGetKeyFocus())));
    }
    void Wheel(float x, float y, float delta) {
        Move(x, y);
        EventMouseData data = {};
        data.wheel = delta;
        data.x = x / 1024.0f;
        data.y = y / 768.0f;
        Inject(EVENT_MOUSE_WHEEL, &data, sizeof(data));
        for (int i = 0; i < 40; ++i) Pass(); // the glide ends
        CtlViewScrollData scroll;
        CtlViewGetScrollV(view, &scroll);
        Note("scroll " + std::to_string(scroll.pos));
    }
    void Click(float x, float y) {
        Move(x, y);
        Down(0, x, y, 1);
        Pass();
        Up(0, x, y, 0);
        Pass();
    }

    uint32_t dialog = 0, view = 0, list = 0;
    uint32_t buttons[3] = {};
    CLayout m_layout;
    std::string script;
};

} // namespace

TEST_F(CtlDialogTest, TabWheelAndClickActInTheOrderTheUserGaveThem) {
    // The layout row puts the buttons side by side along the dialog's top edge.
    for (uint32_t code = 1; code <= 3; ++code) {
        MathVec2 position, size;
        FrameGetGeometry(buttons[code - 1], &position, &size, nullptr, nullptr);
        EXPECT_EQ(position.x, 80.0f * (float)(code - 1)) << code;
        EXPECT_EQ(position.y + size.y, 200.0f) << code;
    }
    FrameSetKeyFocus(dialog);
    Note("focus " + std::to_string(FrameGetChildCode(FrameGetKeyFocus())));
    Tab();
    Tab();
    Tab(); // the view and its items are no tab stops: back to the first button
    Wheel(150, 150, -120);
    // The page moved up: the point clicked now lies on the sixth item.
    const MathRect sixth = CtlFrameListGetItemRect(list, 6);
    ASSERT_TRUE(sixth.x0 <= 150 && 150 < sixth.x1 && sixth.y0 <= 150 && 150 < sixth.y1);
    Click(150, 150);
    Click(150, 150); // already selected: only the activation
    EXPECT_EQ(Script(), "focus 1, focus 2, focus 3, focus 1, scroll 32, notify 4:9:6, notify 4:7:item 6:9, "
                        "drawn selected 6, notify 4:7:item 6:9");
    EXPECT_EQ(FrameGetKeyFocus(), buttons[0]); // clicking an item that is no tab stop leaves the focus
}
