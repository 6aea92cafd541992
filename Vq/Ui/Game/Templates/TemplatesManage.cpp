// TemplatesManage.cpp: the template manage window: its two pages (skills, equipment), each page's buttons'
// rules, deleting the selected template and renaming it through the rename dialog, with the results in the
// chat log.
#include "Vq/Ui/Game/Templates/TemplatesManage.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

namespace {

// Builds a tabbed window with one page per template type, where each page drives a list of stored
// templates and a rename dialog can open inside a page. Requests go down as frame messages to the
// list, and results come back up as notifications from child to parent. The list owns the
// selection: pages ask it afresh before each action and keep only their own type. Delete and
// rename go to the account template store by template id, then report the outcome in the chat log.
// The dialog knows only its template id, so it asks its page for the folder path and type while it
// renames.
constexpr uint32_t TMG_PAGES_STYLE = 128, TMG_BUTTON_STYLE = 0x40100, TMG_DIALOG_STYLE = 48;
constexpr uint32_t TMG_DIALOG_BUTTON_STYLE = 0x40300, TMG_DIALOG_EDIT_STYLE = 0x20300, TMG_PROMPT_STYLE = 0x300;
constexpr uint32_t TMG_DIALOG_FLAGS = 65;
constexpr float TMG_BUTTON_WIDTH = 100, TMG_DIALOG_WIDTH = 300;
// The result texts take the old and new names in the parameters after TEXT_PARAM_STR1. The dialog
// title uses TEXT_PARAM_STR1 itself for the name.
constexpr unsigned TMG_PARAM_OLD = TEXT_PARAM_STR1 + 1, TMG_PARAM_NEW = TEXT_PARAM_STR1 + 2;

// ---- The window

class TemplatesManage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // Two steps of indirection: record points at the create parameter, and that parameter is
        // itself a pointer to the open request, whose first field is the type. A null at either
        // step leaves type at ACCOUNT_TEMPLATE_TYPES, which is also the value for "none".
        const uint32_t* open = record ? (const uint32_t*)*(const uintptr_t*)record : nullptr;
        uint32_t type = open ? *open : ACCOUNT_TEMPLATE_TYPES;
        // Why: the request comes through a UI broadcast any module may send; "none" opens the skill page,
        // and so does a missing or unknown type, with an Error line.
        if (!open || type > ACCOUNT_TEMPLATE_TYPES) {
            LogMsg(LOG_ERROR, "TemplatesManage: opened without a usable type (%u); the skill page shown", type);
            type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        }
        // A plain "none" passes the check above without an Error line and becomes the skill page
        // here. After this, type is a real page index.
        if (type == ACCOUNT_TEMPLATE_TYPES) type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        const uint32_t pages = FrameCreate(frameId, TMG_PAGES_STYLE, TEMPLATES_MANAGE_CHILD_PAGES, CtlPageProc, 0, nullptr);
        const uint32_t captions[ACCOUNT_TEMPLATE_TYPES] = {TEMPLATES_TEXT_PAGE_SKILLS, TEMPLATES_TEXT_PAGE_EQUIPMENT};
        // The page number, its caption index and its create parameter are all the template type,
        // so selecting page number type below shows the page for that type.
        for (uint32_t page = 0; page < ACCOUNT_TEMPLATE_TYPES; ++page)
            CtlPageAddPage(pages, {TextGet(captions[page]), 0, (int32_t)page, TemplatesManagePageProc, page});
        CtlPageSelectPage(pages, (int32_t)type);
        FrameSetMinSize(frameId, {TEMPLATES_MANAGE_MIN_WIDTH, TEMPLATES_MANAGE_MIN_HEIGHT});
    }
    // A page's Close button reaches the window in two hops: the page notifies its parent with
    // CTL_BTN_NOTIFY_CLICKED, and the page control passes that on wrapped in a CtlPageNotify. The
    // inner id therefore has to be read from wparam, and only after the outer id shows that wparam
    // holds such a record.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != TEMPLATES_MANAGE_CHILD_PAGES || n.notifyId != CTL_PAGE_NOTIFY_PAGE_NOTIFY || !n.wparam) return;
        if (((const CtlPageNotify*)n.wparam)->notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        FrameSetRect(FrameGetChild(frameId, TEMPLATES_MANAGE_CHILD_PAGES), {0, 0}, {l.width, l.height});
    }
};

// ---- A page

class TemplatesManagePage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // Here the create parameter is the type value itself, not a pointer to a request as it is
        // for the window.
        const uint32_t type = (uint32_t)*(const uintptr_t*)record;
        // A refused type leaves m_type at its skill default, so the rest of the setup still runs
        // with a valid type.
        if (type >= ACCOUNT_TEMPLATE_TYPES)
            LogMsg(LOG_ERROR, "TemplatesManagePage: type %u refused; the page shows skills", type);
        else
            m_type = type;
        const TemplatesWindowCalls& calls = TemplatesWindowGetCalls();
        struct Button {
            uint32_t code, textId;
        };
        for (const Button& b : {Button{TEMPLATES_PAGE_CHILD_CLOSE, TEMPLATES_TEXT_MANAGE_CLOSE},
                                Button{TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_TEXT_DELETE},
                                Button{TEMPLATES_PAGE_CHILD_OPEN, TEMPLATES_TEXT_OPEN_FOLDER},
                                Button{TEMPLATES_PAGE_CHILD_REFRESH, TEMPLATES_TEXT_REFRESH},
                                Button{TEMPLATES_PAGE_CHILD_RENAME, TEMPLATES_TEXT_RENAME}}) {
            // The caption lives for one pass of the loop, so the pointer handed to FrameCreate is
            // good only during that call.
            const CtlBtnCreateParam caption = {TextGet(b.textId)};
            FrameCreate(frameId, TMG_BUTTON_STYLE, b.code, calls.buttonProc, (uintptr_t)&caption, nullptr);
        }
        FrameCreate(frameId, 0, TEMPLATES_PAGE_CHILD_LIST, TemplatesListProc, 0, nullptr);
        // The list is created without a type and gets it by message, so the frame has to exist
        // first. The m_type sent here has already been checked.
        FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_SET_TYPE, m_type, nullptr);
        // Comes last because it asks the list for its selection and then shows, hides and enables
        // buttons created above.
        UpdateButtons();
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        const bool clicked = n.notifyId == CTL_BTN_NOTIFY_CLICKED;
        switch (n.childCode) {
        case TEMPLATES_PAGE_CHILD_CLOSE:
            // The page doesn't destroy anything itself; it raises the click as its own
            // notification and the window closes.
            if (clicked) FrameNotify(frameId, CTL_BTN_NOTIFY_CLICKED, 0, 0);
            return;
        case TEMPLATES_PAGE_CHILD_DELETE:
            if (clicked) Delete();
            return;
        case TEMPLATES_PAGE_CHILD_OPEN:
            if (!clicked) return;
            // The list decides what to enter from its own selection, a folder or the parent. The
            // selection may differ afterwards, so the buttons are set again at once.
            FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_ENTER, 0, nullptr);
            UpdateButtons();
            return;
        case TEMPLATES_PAGE_CHILD_REFRESH:
            if (clicked) FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_RELOAD, 0, nullptr);
            return;
        case TEMPLATES_PAGE_CHILD_RENAME:
            if (clicked) OpenRename();
            return;
        case TEMPLATES_PAGE_CHILD_LIST:
            // Refresh doesn't update the buttons itself, so after a reload they change through
            // these two notifications.
            if (n.notifyId == TEMPLATES_LIST_NOTIFY_CLEARED || n.notifyId == TEMPLATES_LIST_NOTIFY_SELECTED) UpdateButtons();
            return;
        case TEMPLATES_PAGE_CHILD_DIALOG:
            // The dialog passes addresses of its own local variables and reads them as soon as
            // FrameNotify returns, so both answers must be written during this call. The path
            // buffer goes straight on to the list, which fills it.
            if (n.notifyId == TEMPLATES_RENAME_NOTIFY_PATH && n.wparam)
                FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_PATH, 0, (void*)n.wparam);
            else if (n.notifyId == TEMPLATES_RENAME_NOTIFY_TYPE && n.wparam)
                *(uint32_t*)n.wparam = m_type;
            return;
        default: return;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        // With a text height of 20, row is 30 and gap is 10, so the list starts at 40.
        const float row = FrameGetTextHeight(frameId) * 1.5f, gap = FrameGetTextHeight(frameId) / 2;
        // Delete and open folder share the second place: whichever is shown.
        const uint32_t places[5] = {0, 1, 1, 2, 3};
        // The loop and the places table rely on the five button codes running from 0 to 4 in this
        // order. A new button code needs an entry in the table as well.
        for (uint32_t code = TEMPLATES_PAGE_CHILD_CLOSE; code <= TEMPLATES_PAGE_CHILD_RENAME; ++code)
            FrameSetRect(Child(code), {places[code] * TMG_BUTTON_WIDTH, 0}, {TMG_BUTTON_WIDTH, row});
        // A page shorter than the button row gives the list zero height instead of a negative one.
        FrameSetRect(Child(TEMPLATES_PAGE_CHILD_LIST), {0, row + gap}, {l.width, std::max(l.height - row - gap, 0.0f)});
        // The dialog is there only during a rename. Its measured size is capped to the page and
        // then centred: 300 by 130 in a page of 400 by 300 lands at (50, 85).
        if (const uint32_t dialog = Child(TEMPLATES_PAGE_CHILD_DIALOG)) {
            MathVec2 size = {};
            FrameMeasure(&size, dialog, {l.width, l.height});
            size = {std::min(size.x, l.width), std::min(size.y, l.height)};
            FrameSetRect(dialog, {(l.width - size.x) / 2, (l.height - size.y) / 2}, size);
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    TemplatesListSelection Selection() const {
        // Starts as "nothing selected", a template with id 0, so if the list writes no answer,
        // callers see no usable template.
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(Child(TEMPLATES_PAGE_CHILD_LIST), TEMPLATES_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }

    // Turns the selection into button states. A folder shows Open, captioned "open folder" when it
    // has an id and "parent folder" when the id is 0. A template, or no selection, shows Delete in
    // the same place, enabled only when there is an id.
    void UpdateButtons() {
        const TemplatesListSelection selection = Selection();
        const uint32_t remove = Child(TEMPLATES_PAGE_CHILD_DELETE), open = Child(TEMPLATES_PAGE_CHILD_OPEN);
        if (!selection.isTemplate) {
            FrameShow(open, 1);
            CtlBtnSetText(open, TextGet(selection.id ? TEMPLATES_TEXT_OPEN_FOLDER : TEMPLATES_TEXT_PARENT_FOLDER));
            FrameShow(remove, 0);
        } else {
            FrameShow(remove, 1);
            FrameShow(open, 0);
            FrameEnable(remove, selection.id ? 1 : 0);
        }
        // Why: nothing selected reads as a template without an id; renaming needs an id.
        FrameEnable(Child(TEMPLATES_PAGE_CHILD_RENAME), selection.isTemplate && selection.id ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }

    void Delete() {
        const TemplatesListSelection selection = Selection();
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        // Checked again at the click, because the selection and the store are read now and not
        // when the button was last enabled.
        if (!selection.isTemplate || !selection.id || !store) {
            LogMsg(LOG_ERROR, "TemplatesManagePage: delete pressed without a template; nothing deleted");
            return;
        }
        // Name, store and type are read before the delete because the chat line needs them and the
        // id may no longer resolve afterwards. The name is held in a string of its own for the
        // same reason.
        const std::u16string name = AcctCliTemplateGetName(store, selection.id);
        const uint32_t storeId = AcctCliTemplateGetStore(store, selection.id);
        const uint32_t type = AcctCliTemplateGetType(store, selection.id);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const unsigned deleted = AcctCliTemplateDelete(store, selection.id, &error);
        // A file error gets its own text; other failures share the general one.
        const uint32_t textId = deleted ? TEMPLATES_TEXT_DELETED
                                : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_DELETE_FAILED_FILE
                                                                       : TEMPLATES_TEXT_DELETE_FAILED;
        const std::u16string kind = TemplatesGetKindName(storeId, type);
        TemplatesWindowGetCalls().chatLog(TextFormat(textId, TEXT_PARAM_SEGMENT1, kind.c_str(), TMG_PARAM_OLD, name.c_str()));
    }

    void OpenRename() {
        const TemplatesListSelection selection = Selection();
        if (!selection.isTemplate || !selection.id) return;
        // The dialog is found by its child code, so an earlier one is removed before another takes
        // the code. Pressing Rename again therefore starts afresh with the template selected now.
        if (const uint32_t old = Child(TEMPLATES_PAGE_CHILD_DIALOG)) FrameDestroy(old);
        FrameCreate(frameId, TMG_DIALOG_STYLE, TEMPLATES_PAGE_CHILD_DIALOG, TemplatesRenameProc, selection.id, nullptr);
        // The dialog gets its size and position in the page's OnLayout, so a new layout is needed
        // once it exists.
        FrameInvalidateLayout(frameId);
    }

    // Set at most once, in OnCreate, and always below ACCOUNT_TEMPLATE_TYPES. It also answers the
    // rename dialog's type question.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPE_SKILL;
};

// ---- The rename dialog

class TemplatesRename : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        m_templateId = (uint32_t)*(const uintptr_t*)record;
        const TemplatesWindowCalls& calls = TemplatesWindowGetCalls();
        // The dialog class is optional; without one the frame still works as a plain dialog with
        // the same children.
        if (calls.dialogProc) FrameAddClass(frameId, calls.dialogProc, TMG_DIALOG_FLAGS);
        AcctCliTemplateStore* store = calls.store();
        // Without a store or an id the title shows an empty name, and Rename() later refuses to
        // act.
        const wchar* name = store && m_templateId ? AcctCliTemplateGetName(store, m_templateId) : u"";
        FrameSetTitle(frameId, TextFormat(TEMPLATES_TEXT_RENAME_TITLE, TEXT_PARAM_STR1, name));
        struct Button {
            uint32_t code, textId;
        };
        for (const Button& b : {Button{TEMPLATES_RENAME_CHILD_CANCEL, TEXT_ID_CANCEL},
                                Button{TEMPLATES_RENAME_CHILD_RENAME, TEMPLATES_TEXT_RENAME}}) {
            const CtlBtnCreateParam caption = {TextGet(b.textId)};
            FrameCreate(frameId, TMG_DIALOG_BUTTON_STYLE, b.code, calls.buttonProc, (uintptr_t)&caption, nullptr);
        }
        // The edit is created without text, so Rename starts disabled; the edit's change
        // notification turns it on and off from then on.
        FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME), 0);
        const uint32_t edit = FrameCreate(frameId, TMG_DIALOG_EDIT_STYLE, TEMPLATES_RENAME_CHILD_NAME, calls.editProc, 0, u"Name");
        CtlEditSetMaxChars(edit, ACCOUNT_TEMPLATE_NAME_CHARS);
        FrameCreate(frameId, TMG_PROMPT_STYLE, TEMPLATES_RENAME_CHILD_PROMPT, CtlTextProc,
                    (uintptr_t)TextGet(TEMPLATES_TEXT_RENAME_PROMPT), nullptr);
        FrameSetKeyFocus(edit);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case TEMPLATES_RENAME_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            return;
        case TEMPLATES_RENAME_CHILD_NAME:
            if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(TEMPLATES_RENAME_CHILD_RENAME), CtlEditGetTextLength(Child(TEMPLATES_RENAME_CHILD_NAME)) ? 1 : 0);
            return;
        case TEMPLATES_RENAME_CHILD_RENAME:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Rename();
            return;
        default: return;
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        // Must agree with the rows placed in OnLayout: three rows with a gap before, between and
        // after them. With a text height of 20 that is 3 * 30 + 4 * 10 = 130.
        if (m.result) *m.result = {TMG_DIALOG_WIDTH, Row() * 3 + Gap() * 4};
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        const float row = Row(), gap = Gap();
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_CANCEL), {gap, gap}, {TMG_BUTTON_WIDTH, row});
        // Keeps the button one gap from the right edge: at width 300 and gap 10 it starts at 190.
        // A narrow dialog clamps it to 0.
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_RENAME), {std::max(l.width - gap - TMG_BUTTON_WIDTH, 0.0f), gap},
                     {TMG_BUTTON_WIDTH, row});
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_NAME), {gap, row + 2 * gap}, {std::max(l.width - 2 * gap, 0.0f), row});
        FrameSetRect(Child(TEMPLATES_RENAME_CHILD_PROMPT), {gap, 2 * row + 3 * gap}, {std::max(l.width - 2 * gap, 0.0f), row});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    float Row() const { return FrameGetTextHeight(frameId) * 1.5f; }
    float Gap() const { return FrameGetTextHeight(frameId) / 2; }

    // Collects the new name and the folder path, renames in the store, reports in chat and closes
    // the dialog, whether or not the store accepted the name. The early returns before the store
    // call change nothing.
    void Rename() {
        AcctCliTemplateStore* store = TemplatesWindowGetCalls().store();
        const uint32_t edit = Child(TEMPLATES_RENAME_CHILD_NAME);
        // One more than the text length, for the terminator: "Fire" needs 5.
        const unsigned chars = CtlEditGetTextLength(edit) + 1;
        std::u16string name(chars, u'\0');
        CtlEditGetText(edit, chars, name.data());
        // Cuts the string at its terminator. Without this an empty edit would leave a string of
        // length 1 and pass the name.empty() check.
        name.resize(std::char_traits<wchar>::length(name.c_str()));
        // Why: the button is off while the edit is empty, but a click may still arrive.
        if (name.empty() || !store || !m_templateId) {
            LogMsg(LOG_ERROR, "TemplatesRename: rename pressed without a name or template; nothing renamed");
            return;
        }
        // Starts zeroed, so if nobody answers, the path is empty and the new name stands alone.
        // Path and name are joined directly, so any separator between them has to come with the
        // path.
        wchar path[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        // The notifications run other handlers, which may destroy this dialog. The local copy lets
        // the frame be tested afterwards without reading a member.
        const uint32_t self = frameId;
        FrameNotify(self, TEMPLATES_RENAME_NOTIFY_PATH, (uintptr_t)path, 0);
        if (!FrameIsValid(self)) return;
        // Ends the buffer whatever the answer wrote, since it is read as a terminated string next.
        path[ACCOUNT_TEMPLATE_NAME_CHARS - 1] = 0;
        // The store cleans the name (no leading separator, no "."), which keeps it under the type's folder.
        const std::u16string newName = std::u16string(path) + name;
        // Copied before the rename, because the chat line shows the old name next to the new one.
        const std::u16string oldName = AcctCliTemplateGetName(store, m_templateId);
        const uint32_t storeId = AcctCliTemplateGetStore(store, m_templateId);
        uint32_t type = AcctCliTemplateGetType(store, m_templateId);
        unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const unsigned renamed = AcctCliTemplateRename(store, m_templateId, newName.c_str(), &error);
        // The out-of-range start value means "no answer". The type read from the store then stays
        // in use; otherwise the page's type replaces it.
        uint32_t pageType = ACCOUNT_TEMPLATE_TYPES;
        FrameNotify(self, TEMPLATES_RENAME_NOTIFY_TYPE, (uintptr_t)&pageType, 0);
        if (!FrameIsValid(self)) return;
        if (pageType < ACCOUNT_TEMPLATE_TYPES) type = pageType;
        const std::u16string kind = TemplatesGetKindName(storeId, type);
        const wchar* text = renamed
                                ? TextFormat(TEMPLATES_TEXT_RENAMED, TEXT_PARAM_SEGMENT1, kind.c_str(), TMG_PARAM_OLD,
                                             oldName.c_str(), TMG_PARAM_NEW, newName.c_str())
                                : TextFormat(TEMPLATES_TEXT_RENAME_FAILED, TEXT_PARAM_SEGMENT1, kind.c_str(), TMG_PARAM_OLD,
                                             oldName.c_str());
        TemplatesWindowGetCalls().chatLog(text);
        // Done last, after the final use of the handler's state and of the strings behind the chat
        // text.
        FrameDestroy(self);
    }

    // The template is kept by id and looked up in the store at each use, so no store pointer is
    // held while the dialog is open. 0 means no template.
    uint32_t m_templateId = 0;
};

} // namespace

// The handler classes are local to this file, so other code reaches them through these three
// procedures. Each one hands its messages to the matching handler through UiCtlInstance.
int32_t TemplatesManageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesManage>::Proc(hdr, msg, result);
}
int32_t TemplatesManagePageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesManagePage>::Proc(hdr, msg, result);
}
int32_t TemplatesRenameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesRename>::Proc(hdr, msg, result);
}
