// GmSelectMission.cpp: the mission selection dialog, its mission entries and its foe panel.
#include "Vq/Ui/Game/GmSelectMission.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Lets a player pick a mission and a foe option, with 0 standing for random in both lists. The
// dialog and the foe panel each copy their part of the offered choices at creation. A press on an
// entry selects it in the list, the list tells the dialog, and the dialog sends the mission id on
// to the panel, which shows its name. Accepting turns random picks into real ones, asks the panel
// for its foe value by message, notifies the owner and then destroys the dialog.
// GmSelectMissionCanOpen applies the same mission filter as the dialog, so the two must stay in
// step.
constexpr uint32_t SM_TEXT_ACCEPT = 31436, SM_TEXT_RANDOM_FOE = 838, SM_TEXT_RANDOM_FOE_DESC = 839;
constexpr uint32_t SM_TEXT_RANDOM_DESC = 840, SM_TEXT_RANDOM_NAME = 841, SM_TEXT_CAPTION = 837;
constexpr uint32_t SM_BUTTON_STYLE = 0x40100, SM_VIEW_STYLE = 0x20000, SM_PAGE_STYLE = 0x18000, SM_FOE_STYLE = 0x100;
constexpr uint32_t SM_ENTRY_VIEW_STYLE = 0x20100, SM_TEXT_STYLE = 0x80100, SM_IMAGE_STYLE = 0x100, SM_DROP_STYLE = 0x100;
constexpr int32_t SM_NAME_TEXT_STYLE = 8;
constexpr float SM_BUTTON_MIN = 100, SM_ENTRY_HEIGHT = 100, SM_FOE_HEIGHT = 160;
constexpr unsigned SM_FOE_WORDS = 3;
constexpr unsigned SM_FOE_MSG_VALUE = 85, SM_FOE_MSG_MISSION = 86;
constexpr unsigned SM_MISSION_GROW = 64, SM_FOE_GROW = 21;
// Entry children.
enum : uint32_t { SM_ENTRY_HIGHLIGHT = 0, SM_ENTRY_DESCRIPTION = 1, SM_ENTRY_NAME = 2, SM_ENTRY_IMAGE = 3 };

// Gives 0 and ids beyond the mission table the random name, so the table is read only with a valid
// index.
uint32_t SmNameText(uint32_t mission) {
    if (!mission) return SM_TEXT_RANDOM_NAME;
    return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : SM_TEXT_RANDOM_NAME;
}

// A missing frame measures as {0, 0}, so layout code can pass the result of FrameGetChild straight
// in and fall back to a text height with max. Width is the room offered to the frame, and 0 is
// passed when the caller has no width to impose.
MathVec2 SmMeasure(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// Returns the view and not its page; callers that fill in content fetch the page with
// CtlViewGetPage. The page description is a local, so its address is good only until this function
// returns.
uint32_t SmCreateView(uint32_t parent, uint32_t style, uint32_t code, FrameProc pageProc, uint32_t pageStyle) {
    const CtlViewPageDesc page = {pageStyle, pageProc, 0};
    return FrameCreate(parent, style, code, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
}

// ---- Mission entry

class SmEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The create parameter is the mission id itself, not a pointer to it; 0 makes this the
        // random entry.
        m_mission = (uint32_t)*(const uintptr_t*)record;
        uint32_t name = SM_TEXT_RANDOM_NAME, description = SM_TEXT_RANDOM_DESC;
        // The random texts set above stay in place both for 0 and for an id outside the table.
        if (m_mission && m_mission < MISSIONS) {
            const ConstMissionClientData& data = ConstMissionGetClientData(m_mission);
            name = data.nameText, description = data.descText;
        }
        const uint32_t highlight = FrameCreate(frameId, 0x300, SM_ENTRY_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
        // OnLayout stretches the highlight over the whole entry, so it gets a depth layer below
        // its siblings, which stay readable on top of it.
        if (highlight) FrameSetDepthLayer(highlight, -1);
        const uint32_t view = SmCreateView(frameId, SM_ENTRY_VIEW_STYLE, SM_ENTRY_DESCRIPTION, CtlTextMlProc, 0);
        const uint32_t page = view ? CtlViewGetPage(view) : 0;
        if (page) CtlTextMlSetText(page, TextGet(description));
        const uint32_t text = FrameCreate(frameId, SM_TEXT_STYLE, SM_ENTRY_NAME, CtlTextProc, 0, nullptr);
        if (text) {
            FrameSetTextStyle(text, SM_NAME_TEXT_STYLE);
            CtlTextSetText(text, TextGet(name));
        }
        FrameCreate(frameId, SM_IMAGE_STYLE, SM_ENTRY_IMAGE, UiCtlMissionImageProc, m_mission, nullptr);
        // Presses and hovering reach the entry itself.
        for (uint32_t child : {highlight, view, page, text, FrameGetChild(frameId, SM_ENTRY_IMAGE)})
            if (child) FrameSetMouseMask(child, 0, 0xFFFFFFFF);
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        // The select notice can end in this entry being destroyed, and the handler object with it.
        // The id is therefore kept in a local, and the second notice is sent only if the frame
        // still exists.
        const uint32_t self = frameId;
        // Selecting has to come before the double-click notice: the dialog answers that one by
        // clicking Accept, which reads the list's current selection.
        FrameNotify(self, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        // Notice 9 is the entry's own code for a double click; the dialog receives it wrapped in
        // the list's item notification and compares the same number.
        if ((mouse->flags & FRAME_MOUSE_DOUBLE_CLICK) && FrameIsValid(self)) FrameNotify(self, 9, m_mission, 0);
    }
    void OnMouseHover(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // A null record counts as the mouse having left, so the highlight goes out.
        if (const uint32_t highlight = FrameGetChild(frameId, SM_ENTRY_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_HIGHLIGHT, mouse && mouse->over ? 1 : 0, nullptr);
    }
    // Rects are placed from the bottom left corner with y growing upwards. For an entry of 400 by
    // 100 and a text height of 16, m is 8 and the image takes a square of 100, so the texts start
    // at x 108. The name lies at y 76 to 92, and the description fills y 16 to 76 with a width of
    // 292.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId), m = std::ceil(h / 2);
        if (const uint32_t highlight = FrameGetChild(frameId, SM_ENTRY_HIGHLIGHT)) FrameSetRect(highlight, {0, 0}, {layout.width, layout.height});
        float left = 0;
        if (const uint32_t image = FrameGetChild(frameId, SM_ENTRY_IMAGE)) {
            // The image is as wide as the entry is high, but never wider than the entry itself.
            const float w = std::min(layout.height, layout.width);
            FrameSetRect(image, {0, 0}, {w, layout.height});
            left = w;
        }
        left += m;
        float top = layout.height - m;
        const float bottom = h;
        if (const uint32_t name = FrameGetChild(frameId, SM_ENTRY_NAME)) {
            FrameSetRect(name, {left, top - h}, {std::max(0.0f, layout.width - left), h});
        }
        top -= h;
        if (const uint32_t view = FrameGetChild(frameId, SM_ENTRY_DESCRIPTION))
            FrameSetRect(view, {left, bottom}, {std::max(0.0f, layout.width - left), std::max(0.0f, top - bottom)});
    }
    // Takes whatever width is offered and asks for a fixed height, so the entries in the list are
    // equally tall whatever the length of their description, which has a view of its own.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, SM_ENTRY_HEIGHT};
    }
    // Takes only the list's selected and deselected messages and turns them into the highlight's
    // select state. For other messages it returns false and leaves answer untouched.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != CTL_FRAMELIST_ITEM_MSG_DESELECTED && hdr->msgId != CTL_FRAMELIST_ITEM_MSG_SELECTED) return false;
        *answer = 0;
        if (const uint32_t highlight = FrameGetChild(frameId, SM_ENTRY_HIGHLIGHT))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED ? 1 : 0, nullptr);
        return true;
    }

private:
    uint32_t m_mission = 0;
};

// ---- Foe panel

class SmFoe : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const TArray<uint32_t>* options = (const TArray<uint32_t>*)*(const uintptr_t*)record;
        m_foeOptions.SetChunk(SM_FOE_GROW);
        // Only whole triples are copied: with 7 words the loop takes those at 0 and 3 and stops,
        // because 6 + 3 exceeds 7. The other methods can then index any word of an option below
        // Count() without a further check.
        if (options)
            for (unsigned i = 0; i + SM_FOE_WORDS <= options->Count(); i += SM_FOE_WORDS)
                for (unsigned w = 0; w < SM_FOE_WORDS; ++w) m_foeOptions.Add((*options)[i + w]);
        const uint32_t drop = FrameCreate(frameId, SM_DROP_STYLE, SELECT_MISSION_FOE_CHILD_DROP, UiCtlDropListSkinProc, 0, nullptr);
        if (drop) {
            // Row 0 is the random choice, so option i sits at i + 1. Value and ShowDescription
            // both subtract that 1 again.
            CtlDropListAddItem(drop, TextGet(SM_TEXT_RANDOM_FOE), 0);
            for (unsigned i = 0; i < Count(); ++i) CtlDropListAddItem(drop, TextGet(m_foeOptions[i * SM_FOE_WORDS + 1]), i + 1);
            CtlDropListSetSelection(drop, 0);
        }
        SmCreateView(frameId, SM_ENTRY_VIEW_STYLE, SELECT_MISSION_FOE_CHILD_DESCRIPTION, CtlTextMlProc, 0);
        if (const uint32_t caption = FrameCreate(frameId, SM_TEXT_STYLE, SELECT_MISSION_FOE_CHILD_CAPTION, CtlTextProc, 0, nullptr))
            CtlTextSetText(caption, TextGet(SM_TEXT_CAPTION));
        if (const uint32_t name = FrameCreate(frameId, SM_TEXT_STYLE, SELECT_MISSION_FOE_CHILD_NAME, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(name, SM_NAME_TEXT_STYLE);
        // Both calls look their child up by code, so they must follow the creation of the
        // children. The description view did not exist yet when the drop list's selection was set
        // above, so the random text is put in here.
        ShowDescription(0);
        ShowMission(0);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The notice's wparam is used as the row in the drop list, 0 for random, and not as the
        // foe value.
        if (notify.childCode == SELECT_MISSION_FOE_CHILD_DROP && notify.notifyId == CTL_DROPLIST_NOTIFY_SELECTED)
            ShowDescription((int32_t)notify.wparam);
    }
    // Works downwards from the top: name, then caption and drop list on one row, then the
    // description in what is left. For 400 by 160 with text height 16, a one-line name takes y 128
    // to 144. With a caption of 60 by 16 and a drop list 20 high, the row lies at y 100 to 120,
    // the caption at x 16 and the drop list from x 84. The description then starts at x 92 and
    // fills y 8 to 92.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId), m = std::ceil(h / 2);
        float left = m, top = layout.height - h, right = layout.width;
        const float bottom = m;
        if (const uint32_t name = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_NAME)) {
            // The name is measured at the width it will get, so a wrapped name pushes everything
            // below it down; a single text height is the least it takes.
            const float nh = std::max(SmMeasure(name, right - left).y, h);
            FrameSetRect(name, {left, top - nh}, {std::max(0.0f, right - left), nh});
            top -= nh;
        }
        left += m, top -= m;
        const uint32_t drop = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_DROP);
        // If the drop list is missing it measures 0, and the row still keeps one text height for
        // the caption.
        const float row = std::max(SmMeasure(drop).y, h);
        float x = left;
        if (const uint32_t caption = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_CAPTION)) {
            const MathVec2 size = SmMeasure(caption);
            // The caption is centred on the row: 16 high in a row of 20, it is raised by 2.
            FrameSetRect(caption, {x, top - row + (row - size.y) / 2}, size);
            x += size.x + m;
        }
        if (drop) FrameSetRect(drop, {x, top - row}, {std::max(0.0f, right - x), row});
        top -= row + m;
        const float dx = x + m;
        if (const uint32_t view = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_DESCRIPTION))
            FrameSetRect(view, {dx, bottom}, {std::max(0.0f, right - m - dx), std::max(0.0f, top - bottom)});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, SM_FOE_HEIGHT};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        // Answers the dialog's request for the foe value while it is accepting. Without a result
        // pointer the request still counts as handled, but no value is worked out.
        if (hdr->msgId == SM_FOE_MSG_VALUE) {
            if (result) *(uint32_t*)result = Value();
            return true;
        }
        if (hdr->msgId == SM_FOE_MSG_MISSION) {
            ShowMission((uint32_t)msg);
            return true;
        }
        return false;
    }

private:
    unsigned Count() const { return m_foeOptions.Count() / SM_FOE_WORDS; }
    // Yields word 0 of the chosen option, or 0xFFFFFFFF when there are no options, a test that
    // also keeps the modulo below from dividing by zero. Row 2 gives index 1 and so word 3. A
    // random pick is drawn anew on each call, so a caller that needs one stable answer must ask
    // once and keep it.
    uint32_t Value() const {
        if (!Count()) return 0xFFFFFFFF;
        const uint32_t drop = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_DROP);
        const int32_t selection = drop ? CtlDropListGetSelection(drop) : 0;
        // A selection of 0, a negative one and one beyond the last option all fall back to a
        // random pick.
        const unsigned index = selection <= 0 || (unsigned)selection > Count() ? RandomUnsigned() % Count() : (unsigned)selection - 1;
        return m_foeOptions[index * SM_FOE_WORDS];
    }
    // Shows word 2 of the option in the given row, so row 2 reads word 5. Row 0 and rows out of
    // range show the random description, and nothing happens while the view or its page does not
    // exist.
    void ShowDescription(int32_t index) {
        const uint32_t view = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_DESCRIPTION);
        const uint32_t page = view ? CtlViewGetPage(view) : 0;
        if (!page) return;
        const uint32_t text = index <= 0 || (unsigned)index > Count() ? SM_TEXT_RANDOM_FOE_DESC : m_foeOptions[(index - 1) * SM_FOE_WORDS + 2];
        CtlTextMlSetText(page, TextGet(text));
    }
    void ShowMission(uint32_t mission) {
        if (const uint32_t name = FrameGetChild(frameId, SELECT_MISSION_FOE_CHILD_NAME)) CtlTextSetText(name, TextGet(SmNameText(mission)));
    }

    TArray<uint32_t> m_foeOptions;
};

// ---- Dialog

class SmDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const PartyMissionChoices* choices = (const PartyMissionChoices*)*(const uintptr_t*)record;
        m_missionList.SetChunk(SM_MISSION_GROW);
        if (choices && choices->missions)
            for (unsigned i = 0; i < choices->missions->Count(); ++i)
                if ((*choices->missions)[i] < MISSIONS && (*choices->missions)[i]) m_missionList.Add((*choices->missions)[i]);
        const CtlBtnCreateParam accept = {TextGet(SM_TEXT_ACCEPT)};
        FrameCreate(frameId, SM_BUTTON_STYLE, SELECT_MISSION_CHILD_ACCEPT, UiCtlBtnProc, (uintptr_t)&accept, nullptr);
        const CtlBtnCreateParam cancel = {TextGet(TEXT_ID_CANCEL)};
        FrameCreate(frameId, SM_BUTTON_STYLE, SELECT_MISSION_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)&cancel, nullptr);
        const uint32_t view = SmCreateView(frameId, SM_VIEW_STYLE, SELECT_MISSION_CHILD_LIST, CtlFrameListSelProc, SM_PAGE_STYLE);
        // The panel is created before the early return below, so it exists even when the list
        // could not be made. It receives the caller's array and copies the words while it is being
        // created.
        FrameCreate(frameId, SM_FOE_STYLE, SELECT_MISSION_CHILD_FOE, SelectMissionFoeProc,
                    choices ? (uintptr_t)choices->triples : 0, nullptr);
        const uint32_t list = view ? CtlViewGetPage(view) : 0;
        if (!list) return;
        // The random entry comes first under code 0. Each entry gets its mission id twice, as its
        // code in the list and as its create parameter, so the code of the selection can be used
        // directly as a mission.
        CtlFrameListAddItem(list, 0, 0, SelectMissionEntryProc, 0);
        for (unsigned i = 0; i < m_missionList.Count(); ++i)
            CtlFrameListAddItem(list, 0, m_missionList[i], SelectMissionEntryProc, m_missionList[i]);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        switch (notify.childCode) {
        case SELECT_MISSION_CHILD_LIST:
            if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                if (const uint32_t foe = FrameGetChild(frameId, SELECT_MISSION_CHILD_FOE)) FrameSendMsg(foe, SM_FOE_MSG_MISSION, notify.wparam, nullptr);
            } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.wparam &&
                       ((const FrameNotifyRecord*)notify.wparam)->notifyId == 9) {
                // Clicking the button instead of calling Accept sends a double click down the same
                // path as a press on the button.
                if (const uint32_t accept = FrameGetChild(frameId, SELECT_MISSION_CHILD_ACCEPT)) CtlBtnClick(accept);
            }
            break;
        case SELECT_MISSION_CHILD_ACCEPT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) Accept();
            break;
        case SELECT_MISSION_CHILD_CANCEL:
            // Cancelling only destroys the dialog; no result is sent to the owner.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            break;
        default: break;
        }
    }
    // Stacks from the bottom: the button row, the foe panel, then the list in the height that
    // remains. The buttons are placed from right to left, so Cancel is outermost. At a width of
    // 500, a Cancel button measuring 80 is widened to 100 and placed at x 400, and an Accept
    // button of 120 goes to x 280. With buttons 24 high the panel covers y 24 to 184 and the list
    // starts at 184.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float right = layout.width, row = 0;
        for (uint32_t code : {SELECT_MISSION_CHILD_CANCEL, SELECT_MISSION_CHILD_ACCEPT}) {
            const uint32_t button = FrameGetChild(frameId, code);
            if (!button) continue;
            const MathVec2 size = SmMeasure(button);
            const float w = std::max(size.x, SM_BUTTON_MIN);
            right -= w;
            FrameSetRect(button, {right, 0}, {w, size.y});
            row = std::max(row, size.y);
        }
        float bottom = row;
        if (const uint32_t foe = FrameGetChild(frameId, SELECT_MISSION_CHILD_FOE)) {
            const float h = SmMeasure(foe, layout.width).y;
            FrameSetRect(foe, {0, bottom}, {layout.width, h});
            bottom += h;
        }
        if (const uint32_t view = FrameGetChild(frameId, SELECT_MISSION_CHILD_LIST))
            FrameSetRect(view, {0, bottom}, {layout.width, std::max(0.0f, layout.height - bottom)});
    }

private:
    void Accept() {
        // With no missions there is nothing to draw from, and the modulo below would divide by
        // zero; the dialog then stays open.
        if (!m_missionList.Count()) return;
        const uint32_t view = FrameGetChild(frameId, SELECT_MISSION_CHILD_LIST);
        const uint32_t list = view ? CtlViewGetPage(view) : 0;
        // Stays 0 if the list is missing, which leads to a random mission just as selecting the
        // random entry does.
        uint32_t code = 0;
        if (list) CtlFrameListGetSelection(list, &code);
        // The foe starts at the value the panel itself gives when it has no options, so the owner
        // sees the same number if the panel is missing.
        SelectMissionResult chosen = {code, 0xFFFFFFFF};
        // The random pick is settled here, so the owner gets the id of an offered mission and not
        // 0.
        if (!code) chosen.mission = m_missionList[RandomUnsigned() % m_missionList.Count()];
        if (const uint32_t foe = FrameGetChild(frameId, SELECT_MISSION_CHILD_FOE)) FrameSendMsg(foe, SM_FOE_MSG_VALUE, 0, &chosen.foe);
        // The owner may destroy the dialog while handling the notice, so the id is kept in a local
        // and checked before the destroy. The result lives on this stack frame, and the owner must
        // copy what it needs before returning.
        const uint32_t self = frameId;
        FrameNotify(self, SELECT_MISSION_NOTIFY_CHOSEN, (uintptr_t)&chosen, 0);
        if (FrameIsValid(self)) FrameDestroy(self);
    }

    TArray<uint32_t> m_missionList;
};

} // namespace

// Only counts and logs; the choices are left as they are, and the dialog filters them again when
// it is created. Null choices, or a null array in them, count as zero.
bool GmSelectMissionCanOpen(const PartyMissionChoices* choices) {
    unsigned missions = 0;
    if (choices && choices->missions)
        for (unsigned i = 0; i < choices->missions->Count(); ++i) {
            const uint32_t mission = (*choices->missions)[i];
            // Why: the ids come from the server; one the mission table does not hold cannot be shown or sent.
            if (mission >= MISSIONS || !mission)
                LogMsg(LOG_ERROR, "GmSelectMissionCanOpen: mission %u cannot be offered (none of the mission table, or the random entry's 0); dropped", mission);
            else
                ++missions;
        }
    // Leftover words do not make an option: 5 words give 1, and 2 words give none, which keeps the
    // dialog from opening.
    const unsigned foes = choices && choices->triples ? choices->triples->Count() / SM_FOE_WORDS : 0;
    if (missions && foes) return true;
    LogMsg(LOG_ERROR, "GmSelectMissionCanOpen: %u missions and %u foe options left to choose from; no selection opened", missions,
           foes);
    return false;
}

// Each of these three procedures binds a frame to its own handler class; creation, layout and
// notices then reach that class's methods.
int32_t SelectMission(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SmDialog>::Proc(hdr, msg, result);
}
int32_t SelectMissionEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SmEntry>::Proc(hdr, msg, result);
}
int32_t SelectMissionFoeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SmFoe>::Proc(hdr, msg, result);
}
