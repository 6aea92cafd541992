// TemplatesListFrame.cpp: the templates list control over its browsing state: the entry frames of the
// current folder, the path label, the selection and folder notifications, the template tooltip and the
// waiting panel; and the template windows' table of calls.
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Templates/TemplatesSummary.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t TL_VIEW_STYLE = 0x20200, TL_PAGE_STYLE = 0, TL_PATH_STYLE = 768, TL_WAIT_STYLE = 128;
constexpr int32_t TL_PATH_TEXT_STYLE = 3;
constexpr uint32_t TL_TEXT_LITERAL = 8;
constexpr uint32_t TL_TIP_SUMMARY_STYLE = 0x2280;
constexpr uint32_t TL_ART_ICONS = 283991;
constexpr unsigned TL_ICON_FOLDER = 0, TL_ICON_PARENT = 1, TL_ICON_TEMPLATE = 2, TL_ICONS = 3;
constexpr unsigned TL_LAYER_ICON = 5, TL_LAYER_NAME = 6;
constexpr float TL_ICON = 16, TL_ICON_GAP = 4, TL_ICON_TOP = 4, TL_MIN_HEIGHT = 20, TL_TIP_WIDE = 250;
constexpr uint32_t TL_COMM_SYSTEM = 10;

// Entries and tooltips read this table at each use, while a TlList copies the store and the list
// calls when it is constructed. A table replaced later therefore does not reach the browsing state
// of lists that already exist.
TemplatesWindowCalls s_windowCalls = TemplatesWindowDefaultCalls();

// Shared by all entries and counted by s_tlIconUsers: the first OnCreate makes the list and the
// last OnDestroy closes it. It is tested for null before use, so entries are drawn without an icon
// when it could not be made.
HFrameImageList s_tlIcons = nullptr;
unsigned s_tlIconUsers = 0;

// ---- Entry

// One folder, parent-folder or template entry; the create parameter is its entry code. A template entry
// keeps its own agent and error mark and tells the list (notification 10) when the mark changes.
class TlEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record's first word is the create parameter, the entry code: 11 makes template 5, 10
        // makes folder 5 and 0 the parent-folder entry.
        const uint32_t code = (uint32_t)*(const uintptr_t*)record;
        m_folder = !(code & 1);
        m_id = code / 2;
        // Why: a type read again drops its folders before the list refills; the entry keeps the names it
        // was made with rather than asking the store for a folder that may be gone.
        if (AcctCliTemplateStore* store = s_windowCalls.store()) {
            if (!m_folder) {
                m_name = AcctCliTemplateGetName(store, m_id);
                // m_name is what is drawn, m_copyName what the order compares and what is handed
                // out. They are the same for a template.
                m_copyName = m_name;
            } else if (m_id) {
                m_copyName = AcctCliTemplateGetDirPath(store, m_id);
                // A folder with the path "A\B" is drawn as "B" and keeps "A\B" as its copy name;
                // one without a backslash is drawn whole.
                const size_t slash = m_copyName.rfind(u'\\');
                m_name = slash == std::u16string::npos ? m_copyName : m_copyName.substr(slash + 1);
            }
        }
        // This stands outside the store test, so the parent-folder entry gets its name even
        // without a store.
        if (m_folder && !m_id) m_name = m_copyName = u"..";
        // Why: the art is shared by every entry; the list goes with the last entry.
        if (!s_tlIconUsers++)
            s_tlIcons = FrameImageListCreate(17, 7, 384, {16, 16}, {64, 16}, UiArtPath(TL_ART_ICONS).text, TL_ICONS);
        // Folders have no tooltip and no error mark, so they need none of the messages that could
        // change the mark.
        if (m_folder) return;
        AttachTip();
        FrameSubscribeMsg(frameId, UI_MSG_TEMPLATE_REPLACED);
        FrameSubscribeMsg(frameId, CHAR_UI_PROFESSION_BITS);
    }
    void OnDestroy() override {
        // The decrement has to run for every entry, folders included, since OnCreate counted them
        // all before its early return.
        if (!--s_tlIconUsers && s_tlIcons) {
            HandleClose(s_tlIcons);
            s_tlIcons = nullptr;
        }
    }
    // Returns true when the message is one the entry handles. The queries write through result
    // only when it is given, so a caller may pass null.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
            m_selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            FrameContentInvalidate(frameId);
            return true;
        case TEMPLATES_ENTRY_MSG_IS_FOLDER:
            if (result) *(uint32_t*)result = m_folder ? 1 : 0;
            return true;
        case TEMPLATES_ENTRY_MSG_COPY_NAME:
            // The terminator is copied too, so the array holds at least one character even when
            // the name is empty.
            if (result) ((TArray<wchar>*)result)->Assign(m_copyName.c_str(), (unsigned)m_copyName.size() + 1);
            return true;
        case TEMPLATES_ENTRY_MSG_ERROR:
            if (result) *(uint32_t*)result = m_error ? 1 : 0;
            return true;
        case TEMPLATES_ENTRY_MSG_SET_AGENT:
            // The same agent again is ignored, which saves loading and testing the template once
            // more. A new one can change the mark, and it is also part of the tooltip's parameter,
            // so both are renewed.
            if (!m_folder && (uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                Remark();
                AttachTip();
            }
            return true;
        case TEMPLATES_ENTRY_MSG_COLOUR:
            if (result) *(uint32_t*)result = Colour();
            return true;
        case UI_MSG_TEMPLATE_REPLACED:
            // Replaced data may be refused where the old was accepted, or the other way round, so
            // the mark is computed again.
            if (msg && !m_folder && *(const uint32_t*)msg == m_id) Remark();
            return true;
        case CHAR_UI_PROFESSION_BITS:
            // Professions opened to another character cannot change this entry's mark; without an
            // agent there is no mark to change.
            if (msg && m_agent && ((const CharUiProfessionBits*)msg)->agent == m_agent) Remark();
            return true;
        default: return false;
        }
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0) return;
        // The id is kept in a local because the owner's reaction to the selection may destroy this
        // entry, and reading the member afterwards would touch freed memory. The validity check
        // before the second notification guards the same case.
        const uint32_t self = frameId;
        FrameNotify(self, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        if ((mouse->flags & FRAME_MOUSE_DOUBLE_CLICK) && FrameIsValid(self))
            FrameNotify(self, TEMPLATES_LIST_NOTIFY_SELECTED, 1, 0);
    }
    // The toolkit's hover word is 1 entering and 0 leaving.
    void OnMouseHover(uintptr_t hover) override {
        m_over = hover != 0;
        FrameContentInvalidate(frameId);
    }
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {1, 0, 1, 2};
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const MathRect& c = content.client;
        // The name starts 20 to the right of the client's edge, past icon and gap. In a client
        // only 10 wide the right edge is raised to 20 as well, giving an empty box rather than one
        // of negative width.
        const MathRect box = {c.x0 + TL_ICON + TL_ICON_GAP, c.y0, std::max(c.x1, c.x0 + TL_ICON + TL_ICON_GAP), c.y1};
        FrameContentAddText(frameId, m_name.c_str(), (unsigned)m_name.size(), box, 0, FRAME_TEXT_STYLE_DEFAULT, 0,
                            Colour(), nullptr, nullptr, TL_LAYER_NAME);
        if (s_tlIcons) {
            // A folder with id 0 is the parent-folder entry and gets its own icon.
            const unsigned icon = !m_folder ? TL_ICON_TEMPLATE : m_id ? TL_ICON_FOLDER : TL_ICON_PARENT;
            const MathRect rect = {c.x0, c.y1 - TL_ICON_TOP - TL_ICON, c.x0 + TL_ICON, c.y1 - TL_ICON_TOP};
            FrameContentAddImage(frameId, rect, s_tlIcons, icon, TL_LAYER_ICON, nullptr);
        }
        UiArtDrawHighlight(frameId, c, m_selected ? 1 : 0, m_over ? 1 : 0, TL_LAYER_ICON, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        MathVec2 text = {};
        // Measured against a very wide box, so the answer is the name's natural width and not one
        // cut to the room at hand.
        FrameMeasureText(&text, frameId, m_name.c_str(), (unsigned)m_name.size(), {0, 0, 10000, 1000}, 0,
                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        // The width adds icon and gap to the text and the height never falls below 20, which is
        // the icon's 16 plus its margin of 4. Text of 100 by 14 asks for 120 by 20.
        if (m.result) *m.result = {text.x + TL_ICON + TL_ICON_GAP, std::max(text.y, TL_MIN_HEIGHT)};
    }
    void OnLayout(uintptr_t record) override {
        if (m_folder) return;
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        // The choice depends on the width, so it is made again at every layout: at 249 the tooltip
        // gets the first placement without an offset, at 250 the second with an offset of 250.
        if (l.width < TL_TIP_WIDE)
            FrameSetTooltipPlacement(frameId, 5, 10, {0, 0});
        else
            FrameSetTooltipPlacement(frameId, 3, 10, {TL_TIP_WIDE, 0});
    }

private:
    // The parameter names both the template and the agent. OnCreate attaches it with agent 0, and
    // TEMPLATES_ENTRY_MSG_SET_AGENT attaches it again with the real one.
    void AttachTip() {
        const TemplatesTipParam tip = {m_id, m_agent};
        FrameSetTooltip(frameId, 0, TemplatesTipProc, (uintptr_t)&tip, sizeof(tip));
    }
    void Remark() {
        AcctCliTemplateStore* store = s_windowCalls.store();
        const bool error = store && TemplatesListTemplateRefused(store, s_windowCalls.list, m_agent, m_id);
        // An unchanged mark ends here, without a redraw or a move in the list.
        if (error == m_error) return;
        // The mark must be stored before the notification: the list answers by sorting this entry
        // again, and the sort asks the entry for its mark through TEMPLATES_ENTRY_MSG_ERROR.
        m_error = error;
        FrameContentInvalidate(frameId);
        FrameNotify(frameId, TEMPLATES_ENTRY_NOTIFY_MARKED, 0, 0);
    }
    uint32_t Colour() const {
        if (m_error) return m_selected ? TEMPLATES_ENTRY_COLOUR_ERROR_SELECTED : TEMPLATES_ENTRY_COLOUR_ERROR;
        return m_selected ? TEMPLATES_ENTRY_COLOUR_SELECTED : TEMPLATES_ENTRY_COLOUR;
    }

    uint32_t m_id = 0, m_agent = 0; // m_id: the template or folder; 0 for the parent-folder entry
    bool m_folder = false, m_error = false, m_selected = false, m_over = false;
    std::u16string m_name, m_copyName;
};

// ---- Tooltip and waiting panel

class TlTip : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlTipProc;
        record->baseCreateParam = 0;
    }
    void OnCreate(uintptr_t record) override {
        const TemplatesTipParam* param = (const TemplatesTipParam*)*(const uintptr_t*)record;
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        // Why: a tooltip without a template shows nothing rather than stopping the game.
        if (!param || !param->templateId) {
            LogMsg(LOG_ERROR, "TemplatesTipProc: a tooltip without a template; shown empty");
            return;
        }
        const uint32_t summary = FrameCreate(frameId, TL_TIP_SUMMARY_STYLE, 0, s_windowCalls.summaryProc, 0, nullptr);
        // The agent goes first, so the summary already knows the character when the template
        // arrives.
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_AGENT, param->agent, nullptr);
        FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_SET_TEMPLATE, param->templateId, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        // The size stays zero when no summary was created, which is how a tooltip without a
        // template takes up no room.
        if (!m.result) return;
        *m.result = {0, 0};
        if (const uint32_t summary = FrameGetChild(frameId, 0)) FrameMeasure(m.result, summary, {m.width, m.height});
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        if (const uint32_t summary = FrameGetChild(frameId, 0)) FrameSetRect(summary, {0, 0}, {l.width, l.height});
    }
};

// The waiting panel adds nothing to its base; TlList creates it, lays it over the entries and
// removes it.
class TlWait : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlTipProc;
        record->baseCreateParam = 0;
    }
};

// ---- The list

TemplatesListSortKey TlKey(uint32_t entry, TArray<wchar>* copyName) {
    // Both stay 0 if the entry does not answer, which reads as an unmarked template. The returned
    // key points into copyName, so the caller must keep that array alive and unchanged while it
    // uses the key.
    uint32_t folder = 0, error = 0;
    FrameSendMsg(entry, TEMPLATES_ENTRY_MSG_IS_FOLDER, 0, &folder);
    FrameSendMsg(entry, TEMPLATES_ENTRY_MSG_COPY_NAME, 0, copyName);
    FrameSendMsg(entry, TEMPLATES_ENTRY_MSG_ERROR, 0, &error);
    // An array left empty gets a terminator, so the key's name is a valid empty string for the
    // comparison.
    if (!copyName->Count()) copyName->Add(0);
    // The child code is the entry code, so a folder with child code 0 is the parent-folder entry.
    return {folder != 0, folder && FrameGetChildCode(entry) == 0, error != 0, copyName->Ptr()};
}

// The entry list's order, asked of the entries themselves.
uint32_t TlEntryAfter(uint32_t a, uint32_t b) {
    // Two separate arrays, because both keys must stay valid until the comparison is done.
    TArray<wchar> nameA, nameB;
    const TemplatesListSortKey keyA = TlKey(a, &nameA), keyB = TlKey(b, &nameB);
    return TemplatesListEntryAfter(keyA, keyB) ? 1 : 0;
}

class TlList : public UiCtlHandler {
public:
    TlList() : m_state(s_windowCalls.store(), s_windowCalls.list) {}

    void OnCreate(uintptr_t) override {
        // The entries do not sit in the view itself but in its page, a frame list made from this
        // description; Entries() fetches that page.
        const CtlViewPageDesc page = {TL_PAGE_STYLE, CtlFrameListSelProc, 0};
        if (const uint32_t view = FrameCreate(frameId, TL_VIEW_STYLE, TEMPLATES_LIST_CHILD_ENTRIES, UiCtlViewSkinProc,
                                              (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiFrameBorderProc, 0);
        const uint32_t path = FrameCreate(frameId, TL_PATH_STYLE, TEMPLATES_LIST_CHILD_PATH, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(path, TL_PATH_TEXT_STYLE);
        // The order is set while the list is still empty, so a single entry added later is placed
        // by it.
        if (const uint32_t list = Entries()) CtlFrameListSetSortHandler(list, TlEntryAfter);
        for (uint32_t id : {UI_MSG_TEMPLATE_ADDED, UI_MSG_TEMPLATE_REMOVED, UI_MSG_TEMPLATES_LISTED})
            FrameSubscribeMsg(frameId, id);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case TEMPLATES_LIST_MSG_GET_PATH: {
            if (!result) return true;
            wchar* out = (wchar*)result;
            // The answer buffer is taken to hold ACCOUNT_TEMPLATE_NAME_CHARS characters. At most
            // one fewer is copied, which keeps the last place for the terminator.
            const size_t chars = std::min<size_t>(std::char_traits<wchar>::length(m_state.Path()), ACCOUNT_TEMPLATE_NAME_CHARS - 1);
            std::memcpy(out, m_state.Path(), chars * sizeof(wchar));
            out[chars] = 0;
            return true;
        }
        case TEMPLATES_LIST_MSG_GET_SELECTION:
            if (!result) {
                LogMsg(LOG_ERROR, "TemplatesListProc: the selection asked for without an answer record; nothing written");
                return true;
            }
            *(TemplatesListSelection*)result = m_state.Selection();
            return true;
        case TEMPLATES_LIST_MSG_ENTER:
            // When nothing was entered the entry frames are still right and are left alone.
            if (m_state.EnterSelected()) Show();
            return true;
        case TEMPLATES_LIST_MSG_RELOAD:
            Reload();
            return true;
        case TEMPLATES_LIST_MSG_SELECT:
            if (msg) {
                m_state.Select(*(const TemplatesListSelection*)msg);
                // Only the highlight follows the state; the entries stay as they are. The owner
                // asked for this selection, and m_showing keeps it from being reported back.
                ShowSelection();
            }
            return true;
        case TEMPLATES_LIST_MSG_SET_AGENT:
            if ((uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                HandAgent();
            }
            return true;
        case TEMPLATES_LIST_MSG_SET_TYPE: SetType((uint32_t)msg); return true;
        case UI_MSG_TEMPLATE_ADDED:
            // The state answers true only for a template newly listed in the current folder, so a
            // single frame is added for it, with the template's odd code.
            if (msg && m_state.OnTemplateAdded(*(const uint32_t*)msg)) AddEntry(2 * *(const uint32_t*)msg + 1);
            return true;
        case UI_MSG_TEMPLATE_REMOVED:
            if (msg) Removed(*(const uint32_t*)msg);
            return true;
        case UI_MSG_TEMPLATES_LISTED:
            // Why: another list of the type reads it again under new ids; every list refills.
            if (msg && *(const uint32_t*)msg == m_state.Type()) {
                // The panel fades out and destroys itself at the end, so it can still be there
                // when the next load starts.
                if (const uint32_t wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
                    FrameFadeOpacity(wait, 1, 0, TEMPLATES_LIST_FADE_SECONDS, FRAME_FADE_DESTROY);
                Changed([&] { m_state.OnTypeListed(*(const uint32_t*)msg); });
            }
            return true;
        default: return false;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != TEMPLATES_LIST_CHILD_ENTRIES) return;
        // An item's notification arrives wrapped: the outer record comes from the entry list and
        // its wparam points to the entry's own record. For other notifications wparam is something
        // else and must not be read as a record.
        const FrameNotifyRecord* item = n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? (const FrameNotifyRecord*)n.wparam : nullptr;
        // Why: an entry handed the agent while the list fills marks itself then; it moves at once.
        if (item && item->notifyId == TEMPLATES_ENTRY_NOTIFY_MARKED) {
            if (const uint32_t list = Entries()) CtlFrameListResortItem(list, item->childCode);
            return;
        }
        // While the list changes the control itself, the control's notifications merely echo the
        // state. Acting on them would write a half-built selection back into m_state.
        if (m_showing) return;
        switch (n.notifyId) {
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            const uint32_t code = (uint32_t)n.wparam;
            m_state.Select({code / 2, code & 1});
            // Read back from the state instead of reusing the code, since Select drops an entry
            // that is not listed. The owner gets a pointer to this local, which is valid only
            // during the notification.
            const TemplatesListSelection selection = m_state.Selection();
            FrameNotify(frameId, TEMPLATES_LIST_NOTIFY_SELECTED, (uintptr_t)&selection, 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_DESELECTED:
            // Each press deselects before it selects; a selection that really goes (its template removed,
            // the folder left) is told from the state's side.
            return;
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // TlEntry sends this on a double click. For a template the owner is told the entry
            // code, not the id; a folder is entered here.
            if (!item || item->notifyId != TEMPLATES_LIST_NOTIFY_SELECTED) return;
            const uint32_t code = item->childCode;
            if (code & 1) {
                FrameNotify(frameId, TEMPLATES_LIST_NOTIFY_ACTIVATED, code, 0);
                return;
            }
            // The entry is selected explicitly because EnterSelected works on the state's
            // selection. Show then clears the entry frames, including the one that sent this, so
            // item must not be read after it.
            m_state.Select({code / 2, 0});
            if (!m_state.EnterSelected()) return;
            Show();
            FrameNotify(frameId, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
            return;
        }
        default: return;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        // Worked example: with a height of 200 and a line of 12 the gap is 6. The path label takes
        // 182 to 194 and the entries 0 to 176, which leaves one gap between them and one beyond
        // the label.
        const float line = FrameGetTextHeight(frameId), gap = line / 2;
        float top = l.height - gap;
        if (const uint32_t path = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_PATH)) {
            MathVec2 size = {};
            FrameMeasure(&size, path, {l.width, l.height});
            const float h = std::max(size.y, line);
            FrameSetRect(path, {0, top - h}, {l.width, h});
            top -= h + gap;
        }
        // In a frame too low for the label the remainder would be negative; the entries then get a
        // height of 0.
        top = std::max(top, 0.0f);
        if (const uint32_t view = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_ENTRIES))
            FrameSetRect(view, {0, 0}, {l.width, top});
        // The panel covers exactly the entries' area and leaves the path label visible.
        if (const uint32_t wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT))
            FrameSetRect(wait, {0, 0}, {l.width, top});
    }

private:
    // Answers 0 when the view does not exist, so callers test the result before they use the list.
    uint32_t Entries() const {
        const uint32_t view = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_ENTRIES);
        return view ? CtlViewGetPage(view) : 0;
    }

    void SetType(uint32_t type) {
        // Why: without an account context there is no store to browse; the list stays empty.
        if (!m_hasStore && type != TEMPLATES_LIST_TYPE_NONE) {
            LogMsg(LOG_ERROR, "TemplatesListProc: no template store; type %u not shown", type);
            return;
        }
        // Choosing the type already shown does not read it again; Reload does that. A type the
        // state refuses leaves the frames alone too.
        if (type == m_state.Type() || !m_state.SetType(type)) return;
        // A panel left from the former type says nothing about the new one; AfterLoad makes
        // another if the new type has to be waited for.
        if (const uint32_t wait = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT)) FrameDestroy(wait);
        AfterLoad();
    }

    void Reload() {
        if (m_state.Type() == TEMPLATES_LIST_TYPE_NONE) return;
        m_state.Reload();
        AfterLoad();
    }

    void AfterLoad() {
        if (m_state.Waiting()) {
            // Why: a panel still fading from the last load would go in the middle of this one.
            if (const uint32_t old = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_WAIT)) FrameDestroy(old);
            const uint32_t wait = FrameCreate(frameId, TL_WAIT_STYLE, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, 0, nullptr);
            FrameSetDepthLayer(wait, 1);
            // The new panel has no rectangle yet; OnLayout gives it one.
            FrameInvalidateLayout(frameId);
        }
        // Runs while waiting as well: the frames then follow whatever entries the state still
        // holds, and the path label is brought up to date.
        Show();
    }

    // Runs a change of the state; the owner hears when it took the selection away.
    template <class F> void Changed(F change) {
        // Taken before the change for comparison. Going from {5, 1} to {0, 1} tells the owner;
        // having nothing selected both before and after does not.
        const TemplatesListSelection before = m_state.Selection();
        change();
        Show();
        const TemplatesListSelection after = m_state.Selection();
        if (after != before && after == TemplatesListSelection{0, 1}) FrameNotify(frameId, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
    }

    // Why: reading a type again removes its templates one message each; rebuilding every entry per message
    // would cost the square of the folder's size, so only the entry removed goes.
    void Removed(uint32_t templateId) {
        const TemplatesListSelection before = m_state.Selection();
        // A template that was not listed in this folder has no frame, and the selection cannot
        // have changed.
        if (!m_state.OnTemplateRemoved(templateId)) return;
        const uint32_t list = Entries();
        const uint32_t code = 2 * templateId + 1;
        if (list && CtlFrameListGetItemFrameId(list, code)) {
            // Removing the selected entry can make the control report a selection change; the flag
            // keeps that from reaching m_state, which is already up to date.
            m_showing = true;
            CtlFrameListRemoveItem(list, code);
            m_showing = false;
        }
        const TemplatesListSelection after = m_state.Selection();
        if (after != before && after == TemplatesListSelection{0, 1}) FrameNotify(frameId, TEMPLATES_LIST_NOTIFY_CLEARED, 0, 0);
    }

    // Rebuilds the entry frames of the state's entries (each goes to its sorted place) and the path label.
    void Show() {
        const uint32_t list = Entries();
        if (!list) return;
        // Covers both the clearing and the refilling, since either can make the control report
        // selections.
        m_showing = true;
        CtlFrameListClear(list);
        SortAfter(list, [&] {
            for (const TemplatesListEntry& entry : m_state.Entries()) AddEntry(entry.code);
        });
        m_showing = false;
        // Comes after the flag is dropped because ShowSelection raises and drops it itself. It is
        // needed because clearing the list also lost the control's selection.
        ShowSelection();
        ShowPath();
    }

    // Creates the entry of code in its sorted place; a template entry is handed the list's agent.
    void AddEntry(uint32_t code) {
        const uint32_t list = Entries();
        if (!list) return;
        // The code is passed twice: as the item's child code, by which the list finds it and TlKey
        // knows the parent-folder entry, and as the create parameter that TlEntry decodes.
        const uint32_t entry = CtlFrameListAddItem(list, 0, code, TemplatesListEntryProc, code);
        // A new entry starts with agent 0 and without a mark. Receiving the agent makes it test
        // its template, and it may report a changed mark before this call returns.
        if (entry && (code & 1)) FrameSendMsg(entry, TEMPLATES_ENTRY_MSG_SET_AGENT, m_agent, nullptr);
    }

    // Hands every template entry the list's agent; each recomputes its mark.
    void HandAgent() {
        const uint32_t list = Entries();
        if (!list) return;
        // A new agent can change many marks at once. If entries moved to their new places during
        // the walk, it could skip some or visit them twice.
        SortAfter(list, [&] {
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            while (item) {
                if (code & 1) FrameSendMsg(item, TEMPLATES_ENTRY_MSG_SET_AGENT, m_agent, nullptr);
                // The step goes on from the current code and writes the next item and code over
                // the old ones; the loop ends when item comes back as 0.
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
    }

    // Why: entries placed one by one as they come or change cost the square of the folder's size; the
    // order is switched off for a change of many entries and the whole list sorted once after it.
    template <class F> static void SortAfter(uint32_t list, F change) {
        CtlFrameListSetSortHandler(list, nullptr);
        change();
        CtlFrameListSetSortHandler(list, TlEntryAfter);
    }

    void ShowSelection() {
        const uint32_t list = Entries();
        if (!list) return;
        m_showing = true;
        const TemplatesListSelection s = m_state.Selection();
        const uint32_t code = s.isTemplate ? 2 * s.id + 1 : 2 * s.id;
        // "Nothing selected" is tested by itself because {0, 1} would turn into code 1. A
        // selection without a frame clears the highlight as well.
        if (s == TemplatesListSelection{0, 1} || !CtlFrameListGetItemFrameId(list, code))
            CtlFrameListClearSelection(list);
        else
            CtlFrameListSelectItem(list, code);
        m_showing = false;
    }

    void ShowPath() {
        const uint32_t label = FrameGetChild(frameId, TEMPLATES_LIST_CHILD_PATH);
        if (!label) return;
        std::u16string text;
        // Without a type the text stays empty, which also wipes the path of a type shown earlier.
        if (m_state.Type() != TEMPLATES_LIST_TYPE_NONE) {
            wchar root[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
            if (AcctCliTemplateGetTypePath(m_state.Type(), root, ACCOUNT_TEMPLATE_NAME_CHARS)) text = root;
            // The root path ends without a separator; the current path starts with one.
            while (!text.empty() && (text.back() == u'\\' || text.back() == u'/')) text.pop_back();
            text += m_state.Path();
        }
        CtlTextSetText(label, TextFormat(TL_TEXT_LITERAL, TEXT_PARAM_STR1, text.c_str()));
    }

    TemplatesList m_state;
    uint32_t m_agent = 0; // the character the templates are tested against; 0 none
    // Taken once at construction, like the store pointer in m_state, so the two agree for the
    // list's whole life.
    bool m_hasStore = s_windowCalls.store() != nullptr;
    // Raised while this class itself changes the entry list. It is a plain flag, not a counter: a
    // nested use would drop it too early, so the sections that raise it follow one another.
    bool m_showing = false;
};

} // namespace

int32_t TemplatesListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TlList>::Proc(hdr, msg, result);
}
int32_t TemplatesListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TlEntry>::Proc(hdr, msg, result);
}
int32_t TemplatesTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TlTip>::Proc(hdr, msg, result);
}
int32_t TemplatesWaitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TlWait>::Proc(hdr, msg, result);
}

// Takes an entry code, not an id: template 5 is asked for as 11. Answers 0 when the view or its
// page is missing.
uint32_t TemplatesListEntryFrame(uint32_t listFrameId, uint32_t code) {
    const uint32_t view = FrameGetChild(listFrameId, TEMPLATES_LIST_CHILD_ENTRIES);
    const uint32_t page = view ? CtlViewGetPage(view) : 0;
    return page ? CtlFrameListGetItemFrameId(page, code) : 0;
}

void TemplatesListEntryCodes(uint32_t listFrameId, TArray<uint32_t>* codes) {
    // Cleared before anything can fail, so the caller never keeps codes from an earlier call.
    codes->Clear();
    const uint32_t view = FrameGetChild(listFrameId, TEMPLATES_LIST_CHILD_ENTRIES);
    const uint32_t page = view ? CtlViewGetPage(view) : 0;
    if (!page) return;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
    while (item) {
        codes->Add(code);
        // Copied because the call writes the next code into the variable it would otherwise start
        // from.
        const uint32_t at = code;
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, at, &item, &code);
    }
}

TemplatesWindowCalls TemplatesWindowDefaultCalls() {
    TemplatesWindowCalls calls = {};
    calls.store = AccountCliGetTemplates;
    calls.list = TemplatesListDefaultCalls();
    calls.buttonProc = UiCtlBtnProc;
    calls.editProc = UiCtlGameEditProc;
    calls.summaryProc = TemplatesSummaryProc;
    calls.dialogProc = UiCtlDlgProc;
    // Wrapped in a lambda because the table's function takes the text alone; the channel is fixed
    // here.
    calls.chatLog = [](const wchar* text) { CommCliDisplayCodedText(TL_COMM_SYSTEM, text); };
    calls.requestPvpEquipment = [](uint32_t inventory) { ItemCliRequestEquipSpec(inventory); };
    calls.getPvpEquipment = ItemCliGetEquipSpec;
    return calls;
}

void TemplatesWindowSetCallsForTest(const TemplatesWindowCalls* calls) {
    // The table is copied, so the caller's own need not outlive the call.
    s_windowCalls = calls ? *calls : TemplatesWindowDefaultCalls();
}

const TemplatesWindowCalls& TemplatesWindowGetCalls() {
    // A reference to the live table: a caller that keeps it sees later replacements, one that
    // copies it does not.
    return s_windowCalls;
}
