// CrItemColor.cpp: the equipment colour pane: its five rows (preview item, dye swatches, the head row's
// "ShowHead" box), the dye asked of the context on a pick, and the rows' emphasis by profession and focus.
#include "Vq/Ui/Game/CharCreate/CrItemColor.h"

#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlColorPick.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

namespace {

struct CrColorRowName {
    const wchar* row;
    const wchar* label;
    uint32_t text;
};
constexpr CrColorRowName CR_COLOR_ROW_NAMES[CR_ITEM_COLOR_ROWS] = {
    {u"Head", u"HeadLabel", 385},   {u"Torso", u"TorsoLabel", 386}, {u"Legs", u"LegsLabel", 387},
    {u"Hands", u"HandsLabel", 388}, {u"Feet", u"FeetLabel", 389},
};
constexpr uint32_t CR_COLOR_LABEL_COLOUR = 0xffffeab8;
constexpr int32_t CR_COLOR_LABEL_TEXT_STYLE = 8;
constexpr uint32_t CR_COLOR_SHOW_HEAD_TEXT = 409;
constexpr uint32_t CR_COLOR_SOUND = 175330;
constexpr unsigned CR_COLOR_STEP = 4;
constexpr unsigned CR_COLOR_PICK_ROWS = 2;
constexpr float CR_COLOR_DIM = 0.1f, CR_COLOR_FADE_SECONDS = 0.25f;
constexpr unsigned CR_COLOR_HEAD_SLOT = 0, CR_COLOR_TORSO_SLOT = 1;
// The pane's own row message beyond the listed ones: apply the row's form again.
constexpr unsigned CR_COLOR_ROW_MSG_FORM = 88;
constexpr const wchar* CR_COLOR_FORM_ROW_HEAD = u"CharCreate-ItemColorPickHead";
constexpr const wchar* CR_COLOR_FORM_ROW = u"CharCreate-ItemColorPick";
constexpr const wchar* CR_COLOR_FORM_ROW_NO_HELM = u"CharCreate-ItemColorNoHelmColor";
constexpr const wchar* CR_COLOR_FORM_PANE = u"CharCreate-ItemColorGroup";
constexpr const wchar* CR_COLOR_FORM_PANE_NO_HELM = u"CharCreate-ItemColorGroupNoHelmColor";

// A row's label: its text over the underline art, which runs across the label's width below the text.
class CrColorLabel : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlTextProc; }
    void OnGetInsets(void* result) override {
        if (result) ((MathRect*)result)->y0 += CR_ITEM_COLOR_UNDERLINE_HEIGHT;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        const MathRect& window = content.window;
        FrameContentAddArt(frameId, {window.x0, window.y0, window.x1, window.y0 + CR_ITEM_COLOR_UNDERLINE_HEIGHT},
                           UiArtPath(CR_ITEM_COLOR_UNDERLINE_ART).text, CR_ITEM_COLOR_UNDERLINE_DIMS, {0, 0},
                           CR_ITEM_COLOR_UNDERLINE_DIMS, 0, 0, 0, nullptr);
    }
};
int32_t CrColorLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrColorLabel>::Proc(hdr, msg, result);
}

unsigned CrDefaultItemProfession(uint32_t item) {
    // Why: a preview item the item module has no details of yet has no profession to ask for.
    if (!item || !ItemCliValidate(item) || !ItemCliHasDetails(item)) return 11;
    return ItemCliGetProfession(item);
}
FCrItemProfession s_itemProfession = nullptr;
unsigned CrItemProfession(uint32_t item) {
    return (s_itemProfession ? s_itemProfession : CrDefaultItemProfession)(item);
}

// Professions whose head items take no dye.
bool CrNoHelmColor(unsigned profession) {
    return profession == 6 || profession == 9;
}

class CrColorRow : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlTipProc; }

    void OnCreate(uintptr_t record) override {
        m_slot = record ? (unsigned)*(const uintptr_t*)record : 0;
        if (m_slot >= EQUIPMENT_SLOTS) {
            LogMsg(LOG_ERROR, "CrColorRow: colour slot %u does not exist; shown as the head row", m_slot);
            m_slot = CR_COLOR_HEAD_SLOT;
        }
        if (m_slot == CR_COLOR_HEAD_SLOT) {
            const CtlBtnCreateParam caption = {TextGet(CR_COLOR_SHOW_HEAD_TEXT)};
            FrameCreate(frameId, CTL_BTN_STYLE_CHECKBOX, CR_ITEM_COLOR_CHILD_SHOW_HEAD, UiCtlBtnProc,
                        (uintptr_t)&caption, u"ShowHead");
        }
        const GmCtlItemImageCreate image = {};
        const uint32_t icon =
            FrameCreate(frameId, 0, CR_ITEM_COLOR_CHILD_ICON, GmCtlItemImageProc, (uintptr_t)&image, u"ItemIcon");
        FrameSetMouseMask(icon, 0, ~0u);
        uint32_t dyes[CR_DYE_COLORS];
        for (unsigned i = 0; i < CR_DYE_COLORS; ++i) dyes[i] = CR_DYE_COLOR_IDS[i];
        const GmCtlColorPickCreate pick = {dyes, 0, 0, CR_DYE_COLORS, CR_COLOR_PICK_ROWS, -1};
        FrameCreate(frameId, 0, CR_ITEM_COLOR_CHILD_COLORS, GmCtlColorPickProc, (uintptr_t)&pick, u"Colors");
        FrameSubscribeMsg(frameId, UI_MSG_GAME_DISCONNECTED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CR_ITEM_COLOR_ROW_MSG_COLOR:
            for (unsigned i = 0; i < CR_DYE_COLORS; ++i)
                if (CR_DYE_COLOR_IDS[i] == (uint32_t)msg)
                    FrameSendMsg(Child(CR_ITEM_COLOR_CHILD_COLORS), GM_CTL_COLOR_PICK_MSG_SELECT, i, nullptr);
            return true;
        case CR_ITEM_COLOR_ROW_MSG_ITEM: SetItem((uint32_t)msg); return true;
        case CR_ITEM_COLOR_ROW_MSG_REDRAW: FrameContentInvalidate(Child(CR_ITEM_COLOR_CHILD_ICON)); return true;
        case CR_COLOR_ROW_MSG_FORM: ApplyForm(); return true;
        case UI_MSG_GAME_DISCONNECTED: SetItem(0); return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (notify->childCode == CR_ITEM_COLOR_CHILD_COLORS && notify->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
            FrameNotify(frameId, CR_ITEM_COLOR_NOTIFY_COLOR, m_slot, notify->wparam);
            if (m_slot != CR_COLOR_HEAD_SLOT) return;
            // Why: a dyed head item would be dyed unseen; the pick shows it.
            CtlBtnSetChecked(Child(CR_ITEM_COLOR_CHILD_SHOW_HEAD), 1);
            FrameNotify(frameId, CR_ITEM_COLOR_NOTIFY_SHOW_HEAD, 1, 0);
            return;
        }
        if (notify->childCode == CR_ITEM_COLOR_CHILD_SHOW_HEAD &&
            (notify->notifyId == CTL_BTN_NOTIFY_CHECKED || notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            CharCreateCallsGet().playSound(CR_COLOR_SOUND);
            FrameNotify(frameId, CR_ITEM_COLOR_NOTIFY_SHOW_HEAD, notify->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0,
                        0);
        }
    }

private:
    // The row's form by its slot and whether its head item takes colours.
    void ApplyForm() {
        const bool noColors = m_slot == CR_COLOR_HEAD_SLOT && CrNoHelmColor(CrItemProfession(m_item)) && m_item;
        FrameShow(Child(CR_ITEM_COLOR_CHILD_COLORS), noColors ? 0 : 1);
        FrameApplyForm(frameId, noColors                        ? CR_COLOR_FORM_ROW_NO_HELM
                                : m_slot == CR_COLOR_HEAD_SLOT ? CR_COLOR_FORM_ROW_HEAD
                                                                : CR_COLOR_FORM_ROW);
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void SetItem(uint32_t item) {
        m_item = item;
        const GmCtlItemImageItem image = {0, item, 0};
        FrameSendMsg(Child(CR_ITEM_COLOR_CHILD_ICON), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (uintptr_t)&image, nullptr);
        ApplyForm();
        FrameInvalidateSize(frameId);
    }

    unsigned m_slot = 0;
    uint32_t m_item = 0;
};

int32_t CrColorRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrColorRow>::Proc(hdr, msg, result);
}

class CrItemColorPane : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_context = record ? (CrContext*)*(const uintptr_t*)record : nullptr;
        if (!m_context) {
            LogMsg(LOG_ERROR, "CrItemColorPane::OnCreate: no creation context; the pane stays empty");
            return;
        }
        for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) {
            const CrColorRowName& name = CR_COLOR_ROW_NAMES[slot];
            const uint32_t row = FrameCreate(frameId, 0, slot, CrColorRowProc, slot, name.row);
            const uint32_t label = FrameCreate(frameId, 0, slot + CR_ITEM_COLOR_LABEL_CODE, CrColorLabelProc,
                                               (uintptr_t)TextGet(name.text), name.label);
            FrameSetTextStyle(label, CR_COLOR_LABEL_TEXT_STYLE);
            CtlTextSetColor(label, CR_COLOR_LABEL_COLOUR);
            FrameSetMouseMask(label, 0, ~0u);
            FrameSendMsg(row, CR_ITEM_COLOR_ROW_MSG_COLOR, m_context->GetSlotColour(slot), nullptr);
            FrameSendMsg(row, CR_ITEM_COLOR_ROW_MSG_ITEM, m_context->GetSlotItem(slot), nullptr);
        }
        Emphasis();
        FrameSubscribeMsg(frameId, CR_MSG_SEX_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_SLOT_ITEM_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_MOUSE_FOCUS);
        ApplyForm();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (!m_context) return false;
        switch (hdr->msgId) {
        case CR_MSG_SEX_CHANGED:
            for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) Send(slot, CR_ITEM_COLOR_ROW_MSG_REDRAW, 0);
            return true;
        case CR_MSG_SLOT_ITEM_CHANGED: {
            const unsigned slot = (unsigned)msg;
            if (slot >= CR_ITEM_COLOR_ROWS) return true;
            Send(slot, CR_ITEM_COLOR_ROW_MSG_ITEM, m_context->GetSlotItem(slot));
            Send(slot, CR_ITEM_COLOR_ROW_MSG_COLOR, m_context->GetSlotColour(slot));
            Send(slot, CR_ITEM_COLOR_ROW_MSG_REDRAW, 0);
            return true;
        }
        case CR_MSG_PROFESSION_CHANGED:
            for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) {
                if (const uint32_t item = m_context->GetSlotItem(slot)) {
                    Send(slot, CR_ITEM_COLOR_ROW_MSG_ITEM, item);
                    Send(slot, CR_ITEM_COLOR_ROW_MSG_COLOR, m_context->GetSlotColour(slot));
                }
            }
            Emphasis();
            for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot) {
                Send(slot, CR_COLOR_ROW_MSG_FORM, 0);
                Send(slot, CR_ITEM_COLOR_ROW_MSG_REDRAW, 0);
            }
            ApplyForm();
            return true;
        default: return false;
        }
    }

    // FRAME_MSG_MOUSE_FOCUS arrives through the procedure below (a toolkit broadcast).
    void MouseFocus(const FrameMsgMouseFocus* change) {
        if (!m_context || !change || !change->focus) return;
        unsigned focused = CR_ITEM_COLOR_ROWS;
        for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
            if (FrameIsAncestor(FrameGetChild(frameId, slot), change->focus)) focused = slot;
        // Why: the mouse outside every row leaves the emphasis as it stands.
        if (focused == CR_ITEM_COLOR_ROWS || focused == m_focused) return;
        m_focused = focused;
        for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
            if (const uint32_t row = FrameGetChild(frameId, slot))
                FrameFadeOpacity(row, 0, slot == focused ? 1.0f : CR_COLOR_DIM, CR_COLOR_FADE_SECONDS, 0);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || notify->childCode >= CR_ITEM_COLOR_ROWS) return;
        if (notify->notifyId != CR_ITEM_COLOR_NOTIFY_SHOW_HEAD && notify->notifyId != CR_ITEM_COLOR_NOTIFY_COLOR) return;
        if (m_context->GetState() == CR_COLOR_STEP) CharCreateCallsGet().playSound(CR_COLOR_SOUND);
        if (notify->notifyId == CR_ITEM_COLOR_NOTIFY_SHOW_HEAD) {
            if (notify->wparam)
                m_context->SetFlags(CR_FLAG_SHOW_HELM);
            else
                m_context->ClearFlags(CR_FLAG_SHOW_HELM);
            return;
        }
        const unsigned slot = (unsigned)notify->wparam;
        const uintptr_t swatch = notify->lparam;
        if (slot >= CR_ITEM_COLOR_ROWS || swatch >= CR_DYE_COLORS) return;
        m_context->SetSlotColour(slot, CR_DYE_COLOR_IDS[swatch]);
    }

private:
    void Send(unsigned slot, unsigned msgId, uintptr_t msg) {
        if (const uint32_t row = FrameGetChild(frameId, slot)) FrameSendMsg(row, msgId, msg, nullptr);
    }
    // The row that starts at full opacity: the torso for profession 6, else the head.
    void Emphasis() {
        const unsigned full = m_context->GetProfession() == 6 ? CR_COLOR_TORSO_SLOT : CR_COLOR_HEAD_SLOT;
        m_focused = full;
        for (unsigned slot = 0; slot < CR_ITEM_COLOR_ROWS; ++slot)
            if (const uint32_t row = FrameGetChild(frameId, slot))
                FrameSetOpacity(row, slot == full ? 1.0f : CR_COLOR_DIM);
    }
    void ApplyForm() {
        FrameApplyForm(frameId, CrNoHelmColor(m_context->GetProfession()) ? CR_COLOR_FORM_PANE_NO_HELM
                                                                          : CR_COLOR_FORM_PANE);
    }

    CrContext* m_context = nullptr;
    unsigned m_focused = CR_ITEM_COLOR_ROWS;
};

} // namespace

int32_t CrItemColorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MOUSE_FOCUS && hdr->param && *hdr->param)
        UiCtlInstance<CrItemColorPane>::Get(hdr)->MouseFocus((const FrameMsgMouseFocus*)msg);
    return UiCtlInstance<CrItemColorPane>::Proc(hdr, msg, result);
}

void CrItemColorSetProfessionForTest(FCrItemProfession profession) {
    s_itemProfession = profession;
}
