// TemplatesStorageMenu.cpp: the templates menu (its entries by template type and character, enabled unless
// their window is open or, for load, the map is explorable; the broadcast each entry sends; the refresh when
// a template window of its type is asked for or closed) and the drawing of its button and entry icons.
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Text/Text.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlMenuArt.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Offers the template windows in a drop-down list and turns a picked entry into a broadcast that
// asks for the window. The drop menu asks for its contents, Fill decides which entries apply, and
// Add queries whether each one's window is open. Broadcasts about windows opening or closing reach
// AnswerMsg, which has the list rebuilt through Refresh so the enabled states stay current. The
// drawing half is separate: it creates shared images when its class is registered, picks one for
// each layer and releases them when the class goes.
constexpr uint32_t TEMPLATES_MENU_STYLE = 640;
constexpr uint32_t TEMPLATES_MENU_MAP_EXPLORABLE = 1;
constexpr float TEMPLATES_MENU_ICON_SIDE = 23;

// Each entry: its text and icon.
struct TemplatesMenuEntry {
    uint32_t textId;
    uint32_t icon;
};
// Indexed directly by the TEMPLATES_MENU_ENTRY_ ids (code 0, load 1, manage 2, save 3), so the
// rows must keep that order. The icons must stay below STORAGE_ICONS.
constexpr TemplatesMenuEntry s_templatesMenuEntries[] = {
    {59953, 4}, // code
    {54455, 1}, // load
    {54456, 3}, // manage
    {54457, 2}, // save
};

void TemplatesMenuRefreshTemplates(uint32_t type) {
    // The store lists a type once; forgetting it first makes it list the folders again.
    AcctCliTemplateUnload(AccountCliGetTemplates(), type);
    AcctCliTemplateLoad(AccountCliGetTemplates(), type);
}

// Shared by all menus and read at each use, so a replaced table also affects existing menus,
// except for menuProc, which matters only in OnCreate.
TemplatesMenuCalls s_templatesMenuCalls = TemplatesMenuDefaultCalls();

// ---- Drawing

UiCtlMenuArt s_art;

void TemplatesMenuClassRegister() {
    // The icon sheet holds two images for each icon, 2 * 5 = 10, matching the indices 0 to 9 that
    // TemplatesMenuDrawLayer can form.
    UiCtlMenuArtCreate(&s_art, {17, 7, {24, 24}, {64, 32}, TEMPLATES_MENU_ART_BACKGROUND, 2},
                       {19, 7, {24, 24}, {128, 64}, TEMPLATES_MENU_ART_ICONS, 2 * STORAGE_ICONS},
                       TEMPLATES_MENU_ART_HIGHLIGHT);
}

void TemplatesMenuDrawLayer(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    HFrameImageList list = nullptr;
    unsigned index = 0;
    // Kinds 1 and 2 choose between the two background images, 3 is the highlight, and 4 and 5 are
    // the two forms of the icon given in draw.value. Other kinds add nothing.
    switch (draw.kind) {
    case 1:
        list = s_art.background;
        index = 1;
        break;
    case 2:
        list = s_art.background;
        index = 0;
        break;
    case 3:
        list = s_art.highlight;
        index = 0;
        break;
    case 4:
    case 5:
        if (draw.value >= STORAGE_ICONS) ASSERT_TEXT("iconIndex < STORAGE_ICONS");
        list = s_art.icons;
        // Icon 3 gives image 7 for kind 4 and image 6 for kind 5. The highest, icon 4 with kind 4,
        // is 9, the last image of the sheet.
        index = 2 * draw.value + (draw.kind == 4 ? 1 : 0);
        break;
    default: return;
    }
    // Skips the layer when its image list does not exist.
    if (!list) return;
    FrameContentAddImage(frameId, draw.rect, list, index, draw.layer, draw.outModel);
}

int32_t TemplatesMenuDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: TemplatesMenuClassRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        // The images belong to the class, not to one icon, so they are released here and not when
        // a single frame goes away.
        UiCtlMenuArtRelease(&s_art);
        return 0;
    case FRAME_MSG_DRAW_LAYER:
        if (msg) TemplatesMenuDrawLayer(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        // Answers a fixed square of 23 by 23, whatever room is offered.
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {TEMPLATES_MENU_ICON_SIDE, TEMPLATES_MENU_ICON_SIDE};
        return 0;
    default: return FrameCallBaseProc(hdr, msg, result);
    }
}

// ---- Menu

class TemplatesStorageMenu : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const UiCtlDropMenuCreate create = {TemplatesStorageMenuIconProc, 0};
        // The drop menu is created as child 0, the code by which Menu() finds it and OnNotify
        // recognises it.
        FrameCreate(frameId, TEMPLATES_MENU_STYLE, 0, s_templatesMenuCalls.menuProc, (uintptr_t)&create, nullptr);
        // Each of these can change which entries should be enabled. The "is open" query is left
        // out because the menu itself sends it, from Add.
        for (uint32_t id : {UI_MSG_TEMPLATES_DIALOG_CLOSE, UI_MSG_TEMPLATES_OPEN_LOAD, UI_MSG_TEMPLATES_OPEN_MANAGE,
                            UI_MSG_TEMPLATES_OPEN_SAVE, UI_MSG_TEMPLATES_OPEN_CODE})
            FrameSubscribeMsg(frameId, id);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)record;
        if (const uint32_t menu = Menu()) FrameMeasure(m.result, menu, {m.width, m.height});
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& l = *(const FrameMsgLayout*)record;
        if (const uint32_t menu = Menu()) FrameSetRect(menu, {0, 0}, {l.width, l.height});
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // Both the code and the frame id must match, so only notices of the current drop menu are
        // acted on.
        if (n.childCode != 0 || n.childId != Menu()) return;
        if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) Fill();
        else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_PICKED) Picked((uint32_t)n.wparam);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // The broadcasts' first word; messages 85 and 86 carry their value itself.
        auto first = [msg] { return msg ? *(const uint32_t*)msg : 0u; };
        switch (hdr->msgId) {
        case TEMPLATES_MENU_MSG_SET_AGENT:
            // Setting the same agent again does nothing, which keeps an open list from being
            // rebuilt needlessly.
            if ((uint32_t)msg != m_agent) {
                m_agent = (uint32_t)msg;
                Refresh();
            }
            return true;
        case TEMPLATES_MENU_MSG_SET_TYPE:
            // The limit itself is allowed, as ACCOUNT_TEMPLATE_TYPES is the value for "no type".
            if ((uint32_t)msg > ACCOUNT_TEMPLATE_TYPES) ASSERT_TEXT("templateType <= ACCOUNT_TEMPLATE_TYPES");
            if ((uint32_t)msg != m_type) {
                m_type = (uint32_t)msg;
                Refresh();
            }
            return true;
        case UI_MSG_TEMPLATES_DIALOG_CLOSE: {
            const uint32_t dialog = first();
            if (dialog >= GM_INT_TEMPLATES_DIALOGS) ASSERT_TEXT("dialog < GM_INT_TEMPLATES_DIALOGS");
            // The manage window serves both types, so its closing refreshes every menu; closing
            // dialog 3, the skill load window, refreshes only menus set to skills.
            if (dialog == GM_INT_TEMPLATES_MANAGE || DialogType(dialog) == m_type) Refresh();
            return true;
        }
        case UI_MSG_TEMPLATES_OPEN_LOAD:
        case UI_MSG_TEMPLATES_OPEN_SAVE:
            // A null record would read as 0 and might match a type, so msg is tested as well.
            if (msg && first() == m_type) Refresh();
            return true;
        case UI_MSG_TEMPLATES_OPEN_CODE:
            // This record starts with the agent, not the type, so first() would compare the wrong
            // word.
            if (msg && ((const TemplatesOpenCode*)msg)->templateType == m_type) Refresh();
            return true;
        case UI_MSG_TEMPLATES_OPEN_MANAGE: Refresh(); return true;
        default: return false;
        }
    }

private:
    uint32_t Menu() const { return FrameGetChild(frameId, 0); }
    // Empties an open list and has it filled again; nothing while it is closed.
    void Refresh() const {
        if (const uint32_t menu = Menu()) FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_CLEAR, 0, nullptr);
    }
    static uint32_t DialogType(uint32_t dialog) {
        switch (dialog) {
        case GM_INT_TEMPLATES_CODE_EQUIP:
        case GM_INT_TEMPLATES_LOAD_EQUIP:
        case GM_INT_TEMPLATES_SAVE_EQUIP: return ACCOUNT_TEMPLATE_TYPE_EQUIP;
        case GM_INT_TEMPLATES_CODE_SKILL:
        case GM_INT_TEMPLATES_LOAD_SKILL:
        case GM_INT_TEMPLATES_SAVE_SKILL: return ACCOUNT_TEMPLATE_TYPE_SKILL;
        // Manage has no type of its own and gets the "none" value; the caller tests for it
        // separately.
        default: return ACCOUNT_TEMPLATE_TYPES;
        }
    }

    void Fill() const {
        // The store lists the folders again on each fill, so files added or removed since the last
        // one are taken into account.
        if (m_type != ACCOUNT_TEMPLATE_TYPES) s_templatesMenuCalls.refreshTemplates(m_type);
        const bool equip = m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP;
        // Load and save act on a character, so they need both a type and an agent. With a type but
        // no agent the list holds manage and code; without a type, manage alone.
        if (m_type != ACCOUNT_TEMPLATE_TYPES && m_agent) {
            Add(TEMPLATES_MENU_ENTRY_LOAD, equip ? GM_INT_TEMPLATES_LOAD_EQUIP : GM_INT_TEMPLATES_LOAD_SKILL);
            Add(TEMPLATES_MENU_ENTRY_SAVE, equip ? GM_INT_TEMPLATES_SAVE_EQUIP : GM_INT_TEMPLATES_SAVE_SKILL);
        }
        Add(TEMPLATES_MENU_ENTRY_MANAGE, GM_INT_TEMPLATES_MANAGE);
        // Whether the code window is open is asked of dialog 0 for both types.
        if (m_type != ACCOUNT_TEMPLATE_TYPES) Add(TEMPLATES_MENU_ENTRY_CODE, GM_INT_TEMPLATES_CODE_EQUIP);
    }

    void Add(uint32_t entry, uint32_t dialog) const {
        if (dialog >= GM_INT_TEMPLATES_DIALOGS) ASSERT_TEXT("dialog < GM_INT_TEMPLATES_DIALOGS");
        // Stays 0 when nobody answers the query, which counts as "not open".
        uint32_t open = 0;
        // The query points at a local, so the answer must be written during the broadcast.
        UiMsgTemplateShown query = {dialog, &open};
        FrameBroadcastMsg(UI_MSG_TEMPLATES_DIALOG_IS_OPEN, (uintptr_t)&query, nullptr);
        // The map matters only for load: in an explorable area that entry is disabled while the
        // others still depend on their window alone.
        const bool disabled =
            open || (entry == TEMPLATES_MENU_ENTRY_LOAD && s_templatesMenuCalls.mapKind() == TEMPLATES_MENU_MAP_EXPLORABLE);
        const TemplatesMenuEntry& e = s_templatesMenuEntries[entry];
        const UiCtlDropMenuEntryCreate item = {0, TemplatesStorageMenuIconProc, e.icon, TextGet(e.textId)};
        // The entry id travels as the user value, so a pick comes back to Picked as the same id.
        const UiCtlDropMenuEntrySpec added = {nullptr, (uintptr_t)&item, entry};
        if (const uint32_t menu = Menu())
            FrameSendMsg(menu, disabled ? UI_CTL_DROP_MENU_MSG_ADD_DISABLED : UI_CTL_DROP_MENU_MSG_ADD,
                         (uintptr_t)&added, nullptr);
    }

    void Picked(uint32_t entry) const {
        switch (entry) {
        case TEMPLATES_MENU_ENTRY_CODE: {
            TArray<wchar> code;
            // Adds the terminator, so the receiver gets an empty text it can read, not an array
            // without elements.
            code.Add(u'\0');
            // The record and the array live only until this case returns, so a receiver must take
            // what it needs during the broadcast.
            const TemplatesOpenCode record = {m_agent, m_type, &code, nullptr};
            FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_CODE, (uintptr_t)&record, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_LOAD: {
            const TemplatesOpenRequest record = {m_type, m_agent};
            FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_LOAD, (uintptr_t)&record, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_MANAGE: {
            // May be ACCOUNT_TEMPLATE_TYPES, since manage is offered without a type as well.
            const uint32_t type = m_type;
            FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_MANAGE, (uintptr_t)&type, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_SAVE: {
            // The short record is enough: Fill adds this entry only when there is an agent, and
            // template data follows only when the agent is 0.
            const TemplatesOpenRequest record = {m_type, m_agent};
            FrameBroadcastMsg(UI_MSG_TEMPLATES_OPEN_SAVE, (uintptr_t)&record, nullptr);
            return;
        }
        default: ASSERT_NO_CASE(entry);
        }
    }

    uint32_t m_agent = 0;
    // Starts as "none", so until a type is set the list offers manage alone.
    uint32_t m_type = ACCOUNT_TEMPLATE_TYPES;
};

} // namespace

TemplatesMenuCalls TemplatesMenuDefaultCalls() {
    TemplatesMenuCalls calls = {};
    calls.menuProc = UiCtlDropMenuProc;
    calls.refreshTemplates = TemplatesMenuRefreshTemplates;
    calls.mapKind = MissionCliGetMap;
    return calls;
}

void TemplatesMenuSetCallsForTest(const TemplatesMenuCalls* calls) {
    // The table is copied, so the caller's own may go away afterwards.
    s_templatesMenuCalls = calls ? *calls : TemplatesMenuDefaultCalls();
}

int32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<TemplatesStorageMenu>::Proc(hdr, msg, result);
}

int32_t TemplatesStorageMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) {
        // The toggle icon's own handling runs first, so that the base class set below is the one
        // that remains.
        const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
        // Why: the toggle icon asks the class below it to draw; the menu's art is that class.
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            create->baseProc = TemplatesMenuDrawProc;
            create->baseFlags = 0;
        }
        return answer;
    }
    return UiCtlToggleIconProc(hdr, msg, result);
}
