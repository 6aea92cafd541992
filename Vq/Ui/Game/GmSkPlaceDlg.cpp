// GmSkPlaceDlg.cpp: the skill placement dialog (the new skill's card, the eight bar slots, a floating copy
// of the skill over the chosen slot, equip or later) and the skill tome dialog (the account's unlocked skills
// of the tome's profession in a skill list; learning one uses the tome).
#include "Vq/Ui/Game/GmSkDlg.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSkCard.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmSkDlgLocal.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// ---- Placement

constexpr uint32_t PLACE_SLOTS = 8;
// The equip button starts disabled because no slot is chosen yet; Choose enables it with the first
// pick, and nothing disables it again.
constexpr uint32_t PLACE_BTN_EQUIP_STYLE = 0x44000 | FRAME_STYLE_DISABLED, PLACE_BTN_CANCEL_STYLE = 0x40000;
constexpr int32_t PLACE_TITLE_TEXT_STYLE = 8;
constexpr uint32_t PLACE_TEXT_TITLE = 870, PLACE_TEXT_LATER = 873;
constexpr float PLACE_FLOAT_GAP = 2;

// The bar slot's picture: the skill image with its skill's tooltip.
class SkPlaceSlot : public UiCtlHandler {
public:
    // With the skill image as base procedure, the messages this class leaves unanswered still
    // reach the picture.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = Controls::SkillImage::Proc; }
    void OnCreate(uintptr_t) override { FrameSetTooltipPlacement(frameId, 12, 3, {-4, 0}); }
    // The toolkit's hover word is 1 entering and 0 leaving.
    void OnMouseHover(uintptr_t hover) override { FrameSetDepthLayer(frameId, hover ? 1 : 0); }
    // Listens in on the skill on its way to the image, so picture and tooltip follow from one
    // message and RefreshSlots needs no second call. Skill 0 or one past the table takes the
    // tooltip away, so an emptied slot does not keep the tooltip of the skill it had.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) return false;
        const uint32_t skill = (uint32_t)msg;
        if (skill && skill < SKILLS) {
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_AGENT,
                                           GmSkDlgCallsGet().controlledAgent(), 0};
            FrameSetTooltip(frameId, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
        } else {
            FrameClearTooltip(frameId);
        }
        return false; // the image shows the skill too
    }
};

int32_t SkPlaceSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SkPlaceSlot>::Proc(hdr, msg, result);
}

// Sends one answer for the offered skill: the chosen slot from the equip button, or
// GM_SK_PLACE_LATER from the close query. m_answered keeps the second path quiet once the first
// has run. The bar itself is never changed here; the slots only mirror it through RefreshSlots,
// and the choice lives in m_slot until equip is pressed.
class SkPlace : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }

    void OnCreate(uintptr_t record) override {
        // The create message points at a word that in turn holds the pointer to the caller's
        // record, hence the two dereferences. A null record is refused together with a bad skill.
        const GmSkPlaceCreate* create = (const GmSkPlaceCreate*)*(const uintptr_t*)record;
        if (!create || create->skillId == 0 || create->skillId >= SKILLS) {
            // Why: the skill comes from the server; a dialog for no skill would place nothing.
            LogMsg(LOG_ERROR, "GmSkPlaceProc: no skill of the table to place (%u); no dialog", create ? create->skillId : 0);
            // The frame is not destroyed inside its own create message; the zero timer brings
            // OnTimer, which does it. m_skill is still 0 at this point, so a close query in
            // between sends no answer.
            FrameSetTimer(frameId, 0, 0);
            return;
        }
        m_skill = create->skillId;
        // This flag picks between two sets of texts and children and, at the end, the matching
        // form. The later text and the icon border exist only in the learned set, so code that
        // looks them up must expect no child in the other.
        const bool learned = create->learned != 0;
        const GmSkDlgCalls& calls = GmSkDlgCallsGet();
        const uint32_t agent = calls.controlledAgent();
        const uint32_t title = Text(GM_SK_PLACE_CHILD_TITLE, u"TxtTitle", PLACE_TEXT_TITLE);
        FrameSetTextStyle(title, PLACE_TITLE_TEXT_STYLE);
        Text(GM_SK_PLACE_CHILD_LEARNED, u"TxtLearned", learned ? 871 : 56176);
        const uint32_t card = FrameCreate(frameId, 0, GM_SK_PLACE_CHILD_CARD, GmCtlSkCardProc, 0, u"SkillInfo");
        FrameAddClass(card, UiCtlListSkinProc, 0);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_AGENT, agent, nullptr);
        FrameSendMsg(card, GM_CTL_SK_CARD_MSG_SET_SKILL, m_skill, nullptr);
        Text(GM_SK_PLACE_CHILD_NO_ROOM, u"TxtNoRoom", learned ? 872 : 56177);
        // Child codes count from 0 and form names from 1: slot 0 is SkillIcon1 and slot 7 is
        // SkillIcon8. OnNotify and Choose turn codes back into slots by subtracting
        // GM_SK_PLACE_CHILD_SLOT_FIRST, so the eight codes must stay consecutive.
        for (uint32_t slot = 0; slot < PLACE_SLOTS; ++slot) {
            wchar name[16];
            StrPrintf(name, 16, u"SkillIcon%u", slot + 1);
            FrameCreate(frameId, 0, GM_SK_PLACE_CHILD_SLOT_FIRST + slot, SkPlaceSlotProc, 0, name);
        }
        // Created hidden because it has no place until a slot is chosen; Choose then moves it to
        // that slot and shows it. Its skill is set once here, as the dialog offers the same skill
        // for its whole life.
        const uint32_t floating = FrameCreate(frameId, FRAME_STYLE_HIDDEN, GM_SK_PLACE_CHILD_FLOATING,
                                              Controls::SkillImage::Proc, 0, nullptr);
        FrameSendMsg(floating, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill, nullptr);
        FrameSetMouseMask(floating, 0, 0xFFFFFFFF);
        if (learned) {
            Text(GM_SK_PLACE_CHILD_LATER, u"TxtLater", PLACE_TEXT_LATER);
            Button(GM_SK_PLACE_CHILD_EQUIP, PLACE_BTN_EQUIP_STYLE, u"BtnEquip", 874);
            Button(GM_SK_PLACE_CHILD_CANCEL, PLACE_BTN_CANCEL_STYLE, u"BtnCancel", 875);
            const uint32_t border = FrameCreate(frameId, 0, GM_SK_PLACE_CHILD_BORDER, UiCtlListSkinProc, 0, u"IconBorder");
            FrameSetMouseMask(border, 0, 0xFFFFFFFF);
        } else {
            Button(GM_SK_PLACE_CHILD_EQUIP, PLACE_BTN_EQUIP_STYLE, u"BtnEquip", 56175);
            Button(GM_SK_PLACE_CHILD_CANCEL, PLACE_BTN_CANCEL_STYLE, u"BtnCancel", TEXT_ID_CANCEL);
        }
        // Applied after the children have been created under their names, and the form must match
        // the set of children made above.
        FrameApplyForm(frameId, learned ? u"GmSkillPlace" : u"GmSkillPlace-NotOwned");
        // The first fill is done by hand, since the subscription below only brings later changes
        // of the bar.
        RefreshSlots();
        FrameSubscribeMsg(frameId, CHAR_UI_SKILL_BAR);
    }
    void OnTimer(uintptr_t) override { FrameDestroy(frameId); }
    void OnCloseQuery(uint32_t*) override {
        // Without a valid skill there was no offer to answer, and after equip the answer has
        // already gone out; in both cases closing stays silent.
        if (m_answered || !m_skill) return;
        m_answered = true;
        GmSkDlgCallsGet().skillPlace(GM_SK_PLACE_LATER);
    }
    // Slots react to the press of the mouse, the two buttons to a completed click. Cancel sends no
    // answer of its own: it closes the frame and leaves the reply to OnCloseQuery, while equip
    // replies here and destroys the frame directly.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const uint32_t code = notify.childCode;
        if (notify.notifyId == FRAME_NOTIFY_MOUSE_DOWN && code >= GM_SK_PLACE_CHILD_SLOT_FIRST &&
            code < GM_SK_PLACE_CHILD_SLOT_FIRST + PLACE_SLOTS)
            return Choose((int32_t)(code - GM_SK_PLACE_CHILD_SLOT_FIRST));
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (code == GM_SK_PLACE_CHILD_EQUIP && m_slot >= 0) {
            // Set before the call and the destroy, so that a close query raised by either cannot
            // send a second answer.
            m_answered = true;
            GmSkDlgCallsGet().skillPlace((uint32_t)m_slot);
            FrameDestroy(frameId);
        } else if (code == GM_SK_PLACE_CHILD_CANCEL) {
            FrameClose(frameId);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // The first word of the bar message is the agent. Bars of other agents, such as heroes,
        // are passed over, and false lets the message travel on.
        if (hdr->msgId == CHAR_UI_SKILL_BAR && msg && *(const uint32_t*)msg == GmSkDlgCallsGet().controlledAgent())
            RefreshSlots();
        return false;
    }

private:
    uint32_t Text(uint32_t code, const wchar* name, uint32_t text) {
        const uint32_t child = FrameCreate(frameId, 0, code, CtlTextProc, 0, name);
        CtlTextSetText(child, TextGet(text));
        return child;
    }
    void Button(uint32_t code, uint32_t style, const wchar* name, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, name);
        CtlBtnSetText(button, TextGet(text));
    }
    // Reads all eight slots afresh instead of working out what changed. With no controlled agent
    // each slot is sent skill 0, which also clears its tooltip in SkPlaceSlot. The chosen slot and
    // its overlay are left as they are.
    void RefreshSlots() {
        const GmSkDlgCalls& calls = GmSkDlgCallsGet();
        const uint32_t agent = calls.controlledAgent();
        for (uint32_t slot = 0; slot < PLACE_SLOTS; ++slot)
            FrameSendMsg(FrameGetChild(frameId, GM_SK_PLACE_CHILD_SLOT_FIRST + slot), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         agent ? calls.barSkill(agent, slot) : 0, nullptr);
    }
    // Moves the mark from the old slot to the new one. The checks come before any change, so a
    // missing child leaves the earlier choice whole. m_slot must be written last, because until
    // then it names the slot whose overlay has to be taken off.
    void Choose(int32_t slot) {
        if (slot == m_slot) return;
        const uint32_t icon = FrameGetChild(frameId, GM_SK_PLACE_CHILD_SLOT_FIRST + (uint32_t)slot);
        const uint32_t floating = FrameGetChild(frameId, GM_SK_PLACE_CHILD_FLOATING);
        if (!icon || !floating) return;
        FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_5, 1, nullptr);
        MathVec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(icon, &position, &size, nullptr, nullptr);
        // Heights grow upwards here, so the copy sits above the icon: an icon at y 40 and 56 high
        // puts it at 40 + 56 + 2 = 98. It takes the icon's own size, whatever the form gave it.
        FrameSetRect(floating, {position.x, position.y + size.y + PLACE_FLOAT_GAP}, size);
        FrameShow(floating, 1);
        if (m_slot >= 0)
            FrameSendMsg(FrameGetChild(frameId, GM_SK_PLACE_CHILD_SLOT_FIRST + (uint32_t)m_slot),
                         GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_5, 0, nullptr);
        FrameEnable(FrameGetChild(frameId, GM_SK_PLACE_CHILD_EQUIP), 1);
        m_slot = slot;
    }

    uint32_t m_skill = 0;
    // -1 while no slot is chosen. OnNotify tests for it before equipping, and Choose before taking
    // off an old overlay.
    int32_t m_slot = -1;
    bool m_answered = false;
};

// ---- Tome

constexpr uint32_t TOME_BTN_STYLE = 0x40100, TOME_LIST_FLAGS = 0xFFFFFFFD, TOME_TEXT_STYLE = 0x300;
constexpr uint32_t TOME_TEXT_LEARN = 58763, TOME_TEXT_PROMPT = 58764;
constexpr uint32_t TOME_TEXT_HEADER_ELITE = 58898, TOME_TEXT_HEADER = 58899;
constexpr float TOME_BTN_WIDTH = 100;

// Keeps only the offer; the selection lives in the list child and is asked for whenever it is
// needed. Changes to the known or unlocked skills rebuild the list through Fill, and the dialog
// goes away when its tome is removed or the player's professions no longer include the tome's.
class SkTome : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmSkTomeCreate* create = (const GmSkTomeCreate*)*(const uintptr_t*)record;
        if (!create || !create->itemId || create->profession >= CHAR_PROFESSIONS) {
            // Why: the tome's item and profession come from the server; such an offer opens nothing.
            LogMsg(LOG_ERROR, "GmSkTomeProc: a tome offer without an item or with profession %u; no dialog",
                   create ? create->profession : 0);
            // As in the placement dialog, the destroy waits for the timer message. m_create stays
            // zeroed meanwhile, which AnswerMsg takes as the sign of a refused offer.
            FrameSetTimer(frameId, 0, 0);
            return;
        }
        // Kept by value because the handlers need the offer long after the create message. It has
        // to be set before the header text and Fill, which both read it.
        m_create = *create;
        Button(GM_SK_TOME_CHILD_LEARN, TOME_TEXT_LEARN);
        Button(GM_SK_TOME_CHILD_CANCEL, TEXT_ID_CANCEL);
        const uint32_t list = FrameCreate(frameId, TOME_TEXT_STYLE, GM_SK_TOME_CHILD_LIST, GmSkDlgCallsGet().skillListProc, 0, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, TOME_LIST_FLAGS, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, GmSkDlgCallsGet().controlledAgent(), nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TYPE_TOME, nullptr);
        const wchar* header = TextFormat(m_create.elite ? TOME_TEXT_HEADER_ELITE : TOME_TEXT_HEADER, TEXT_PARAM_SEGMENT1,
                                         TextGet(ConstCharGetProfessionName(m_create.profession)));
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (uintptr_t)header, nullptr);
        const uint32_t prompt = FrameCreate(frameId, TOME_TEXT_STYLE, GM_SK_TOME_CHILD_PROMPT, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(prompt, TextGet(TOME_TEXT_PROMPT));
        // Needs the list and the learn button to exist, since it ends by enabling or disabling
        // that button.
        Fill();
        // The first four and the two unlock messages refresh the list or test the profession; the
        // last two can end the dialog. A message added here needs its case in AnswerMsg as well.
        for (uint32_t msgId : {(uint32_t)CHAR_UI_PROFESSION, (uint32_t)CHAR_UI_SKILL_KNOWN, (uint32_t)CHAR_UI_SKILL_COPY_LOST, (uint32_t)CHAR_UI_SKILL_KNOWN_BITS,
                               UI_MSG_SKILL_UNLOCK_SET, UI_MSG_SKILL_UNLOCKS_REPLACED, (uint32_t)ITEM_UI_REMOVED, UI_MSG_ITEM_0F1})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnTimer(uintptr_t) override { FrameDestroy(frameId); }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_SK_TOME_CHILD_LIST && notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            return UpdateButton();
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (notify.childCode == GM_SK_TOME_CHILD_LEARN) {
            // The selection is asked for again at the click rather than remembered from the last
            // notification, so a list rebuilt in between cannot leave an old skill here.
            const SkillListSelection selection = Selection();
            if (!selection.skillId) {
                LogMsg(LOG_ERROR, "GmSkTomeProc: the learn button was pressed without a selected skill");
                return;
            }
            const GmSkDlgCalls& calls = GmSkDlgCallsGet();
            // The item can vanish between the offer and the click. The dialog closes either way,
            // because without the tome there is nothing left to learn from.
            if (calls.itemExists(m_create.itemId))
                calls.useTome(m_create.itemId, selection.skillId);
            else
                LogMsg(LOG_ERROR, "GmSkTomeProc: tome item %u is gone; nothing learned", m_create.itemId);
            FrameDestroy(frameId);
        } else if (notify.childCode == GM_SK_TOME_CHILD_CANCEL) {
            FrameDestroy(frameId);
        }
    }
    // Measures the buttons and the prompt first and gives the list what is left between them.
    // Heights count from the bottom edge: the buttons stand at 0 and the prompt ends at the top.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId);
        float buttonHeight = 0;
        for (uint32_t code : {GM_SK_TOME_CHILD_CANCEL, GM_SK_TOME_CHILD_LEARN}) {
            const uint32_t button = FrameGetChild(frameId, code);
            MathVec2 size = {0, 0};
            FrameMeasure(&size, button, {TOME_BTN_WIDTH, 0});
            buttonHeight = size.y;
            // The buttons are set from the right edge: in a width of 400, cancel starts at 300 and
            // learn at 200.
            const float right = code == GM_SK_TOME_CHILD_CANCEL ? layout.width : layout.width - TOME_BTN_WIDTH;
            FrameSetRect(button, {right - TOME_BTN_WIDTH, 0}, {TOME_BTN_WIDTH, size.y});
        }
        const uint32_t prompt = FrameGetChild(frameId, GM_SK_TOME_CHILD_PROMPT);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, prompt, {layout.width, 0});
        FrameSetRect(prompt, {0, layout.height - size.y}, {layout.width, size.y});
        // Half a text line is kept free on both sides of the list. With height 300, buttons 20,
        // prompt 30 and a text height of 12, bottom is 26, top is 264 and the list is 238 high. A
        // dialog too low for all three gives the list height 0, not a negative one.
        const float bottom = buttonHeight + h / 2, top = layout.height - size.y - h / 2;
        FrameSetRect(FrameGetChild(frameId, GM_SK_TOME_CHILD_LIST), {0, bottom}, {layout.width, top > bottom ? top - bottom : 0});
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // A refused offer leaves the item id at 0; its frame may still get messages before the
        // timer destroys it.
        if (!m_create.itemId) return false;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case CHAR_UI_PROFESSION: {
            const CharUiProfession& p = *(const CharUiProfession*)msg;
            // Either profession is enough to keep the dialog open, so changing the secondary
            // matters only when the primary is not the tome's.
            if (msg && p.agent == GmSkDlgCallsGet().controlledAgent() && p.primary != m_create.profession &&
                p.secondary != m_create.profession)
                FrameDestroy(frameId);
            return true;
        }
        case ITEM_UI_REMOVED:
            if (words && words[0] == m_create.itemId) FrameDestroy(frameId);
            return true;
        case UI_MSG_ITEM_0F1:
            // This message carries the item in its second word, unlike ITEM_UI_REMOVED, which has
            // it in the first.
            if (words && words[1] == m_create.itemId) FrameDestroy(frameId);
            return true;
        case CHAR_UI_SKILL_KNOWN:
        case CHAR_UI_SKILL_COPY_LOST:
        case CHAR_UI_SKILL_KNOWN_BITS:
        case UI_MSG_SKILL_UNLOCK_SET:
        case UI_MSG_SKILL_UNLOCKS_REPLACED:
            Fill();
            return true;
        default:
            return false;
        }
    }

private:
    void Button(uint32_t code, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, TOME_BTN_STYLE, code, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextGet(text));
    }
    // Starts from zero, so a list that writes no answer reads as nothing selected.
    SkillListSelection Selection() const {
        SkillListSelection selection = {0, 0};
        FrameSendMsg(FrameGetChild(frameId, GM_SK_TOME_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        return selection;
    }
    // Rebuilds the list from the account's unlocks. The selection is read before the clear and
    // offered back after the last add, so a refresh from the server does not lose the player's
    // choice.
    void Fill() {
        const uint32_t list = FrameGetChild(frameId, GM_SK_TOME_CHILD_LIST);
        const SkillListSelection remembered = Selection();
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr);
        const GmSkDlgCalls& calls = GmSkDlgCallsGet();
        const TBitArray* unlocked = calls.accountUnlockedSkills();
        if (!unlocked) {
            LogMsg(LOG_ERROR, "GmSkTomeProc: the account's unlocked skills have not come; the list stays empty");
        } else {
            const uint32_t chapters = calls.chapterMaskPvm();
            // Starts at 1 because 0 stands for no skill throughout the dialogs.
            for (uint32_t skill = 1; skill < SKILLS; ++skill) {
                if (!unlocked->IsSet(skill)) continue;
                const ConstSkillData& row = *ConstSkillGetData(skill);
                const bool elite = (row.flags & SKILLFLAG_ELITE) != 0;
                // The elite test works both ways: an elite tome lists only elite skills and a
                // plain one only the others.
                if (row.profession != m_create.profession || elite != (m_create.elite != 0)) continue;
                // The range test comes first, since shifting a 32-bit mask by 32 or more is
                // undefined. With chapters 5 (binary 101), chapters 0 and 2 pass and chapter 1
                // does not.
                if (row.chapter >= 32 || !(chapters >> row.chapter & 1)) continue;
                // Skills the character already knows stay in the list but carry two marks.
                // SKILL_LIST_ENTRY_TAG_903 is the one UpdateButton reads to refuse them.
                const SkillListEntryData entry = {
                    skill, calls.skillKnown(skill) ? SKILL_LIST_ENTRY_DESATURATED | SKILL_LIST_ENTRY_TAG_903 : 0u};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
            }
        }
        if (remembered.skillId) FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, remembered.skillId, nullptr);
        UpdateButton();
    }
    // Learn is open only for a selected skill that the character does not know yet. Fill calls
    // this too, because a skill can become known while it stays selected.
    void UpdateButton() {
        const SkillListSelection selection = Selection();
        FrameEnable(FrameGetChild(frameId, GM_SK_TOME_CHILD_LEARN),
                    selection.skillId && !(selection.flags & SKILL_LIST_ENTRY_TAG_903));
    }

    // Item id 0 means that no offer has been accepted.
    GmSkTomeCreate m_create = {0, 0, 0};
};

} // namespace

int32_t GmSkPlaceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SkPlace>::Proc(hdr, msg, result);
}

int32_t GmSkTomeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SkTome>::Proc(hdr, msg, result);
}
