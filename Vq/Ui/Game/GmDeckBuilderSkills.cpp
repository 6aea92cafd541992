// GmDeckBuilderSkills.cpp: the deck builder's skills pane: the skills its agent may put on the bar (the
// character's inventory or sealed deck, a hero's own and unlocked skills, the bar itself in chapter-5
// missions) in a grouped list above the agent's bar, or a summary of the eight bar skills; the selection
// remembered per user; the no-skills text and the notice that skills stay put outside outposts.
#include "Vq/Ui/Game/GmDeckBuilder.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Turns an agent and the sealed settings into an ordered list of skill ids (GmDeckSkillsCollect),
// which the pane's Fill sends entry by entry to its list child, again whenever a broadcast changes
// the source. Edit or summary mode lives in a flag preference: a click merely writes it, and the
// preference broadcast makes the pane show, hide and lay out its children. The list's selection is
// kept in slots outside the pane, so it has to be stored before the agent changes or the list
// goes. Children are created first, since setting the agent sends messages to them.
constexpr uint32_t DECK_PROFESSION_NONE = 11;
constexpr uint32_t DECK_MISSION_FLAG_RELATED = 0x40000, DECK_MISSION_TYPE_RELATED = 4;
// Two bits, 0x2000000 and 0x80000; a skill with either one is skipped.
constexpr uint32_t DECK_SKILL_NOT_LISTED = 0x2080000; // never offered to a hero from the unlocked set
// Decides which unlocked set a hero draws on: the character's own when set, the account's when
// clear.
constexpr uint32_t DECK_PLAYER_FLAG_OWN_UNLOCKS = 0x2;
// Inclusive: a deal of 1,000 skills can still be listed whole, one of 1,001 is filtered by
// profession.
constexpr size_t DECK_SEALED_SCOPE_LIMIT = 1000;
constexpr unsigned DECK_USER_SLOTS = 8;
constexpr uint32_t DECK_SLOT_NONE = 0xFFFFFFFF;

constexpr uint32_t DECK_TEXT_NONE = 3, DECK_TEXT_HEADER = 44160, DECK_TEXT_NO_SKILLS = 43670,
                   DECK_TEXT_NOTICE = 43669, DECK_TEXT_NOTICE_CH5 = 78941, DECK_TEXT_SEALED_NOTE = 82871,
                   DECK_TEXT_ROW = 58889, DECK_TEXT_ROW_EMPTY = 58888, DECK_TEXT_ROW_EMPTY_CH5 = 78940,
                   DECK_TEXT_LITERAL = 8;
constexpr uint32_t DECK_CHAT_TYPE_NOTE = 10;
// The sealed flag is the first of five in a row: weight i is read from flag 73 + i, so 73 to 77.
constexpr uint32_t DECK_PREF_FLAG_FULL_DESCRIPTIONS = 50, DECK_PREF_FLAG_SEALED_C0 = 73;

constexpr uint32_t DECK_STYLE_SUMMARY = 0x20000, DECK_STYLE_BAR = 0x11100, DECK_STYLE_LIST = 0x1100,
                   DECK_STYLE_TEXT = 0x24100, DECK_STYLE_TOGGLE = 0x30000, DECK_STYLE_ROW = 0x300;
constexpr float DECK_TOGGLE_WIDTH = 64, DECK_TOGGLE_HEIGHT = 12, DECK_LIST_GAP = 2, DECK_SUMMARY_GAP = 4,
                DECK_TOGGLE_RAISE = 2;

// Null for id 0 and for ids from SKILLS up, so a null row serves as the test for no usable skill
// and the table is not asked for an id outside it.
const ConstSkillData* DeckRow(uint32_t skill) {
    return skill && skill < SKILLS ? ConstSkillGetData(skill) : nullptr;
}

// In missions that list related skills, a skill stands for its related skill unless it uses that itself.
uint32_t DeckMapSkill(uint32_t skill, bool related) {
    // With related set, skill 100 whose relatedSkill is 200 becomes 200, or stays 100 if its row
    // has SKILLFLAG_USE_RELATED. A relatedSkill of 0 or past the table leaves the id alone, so a
    // valid id maps to a valid id and callers may index by the result.
    const ConstSkillData* row = DeckRow(skill);
    if (!related || !row || row->relatedSkill >= SKILLS || row->relatedSkill == 0) return skill;
    return (row->flags & SKILLFLAG_USE_RELATED) ? skill : row->relatedSkill;
}

bool DeckListsRelated() {
    // Either sign is enough, the mission's flag or its type. Entries are added and removed under
    // ids mapped by this answer, so both sides have to ask it the same way.
    const GmDeckCalls& calls = GmDeckCallsGet();
    return (calls.missionFlags() & DECK_MISSION_FLAG_RELATED) ||
           calls.missionType() == DECK_MISSION_TYPE_RELATED;
}

bool DeckOwnProfession(const ConstSkillData& row, uint32_t primary, uint32_t secondary) {
    // Rows of profession 0 pass for everyone, so a secondary of 0 lets in nothing further.
    return row.profession == 0 || row.profession == primary || row.profession == secondary;
}

// Why a check: every id here is the server's; one outside the skill table is no entry of any list.
bool DeckValid(uint32_t skill, const char* where) {
    // Id 0 fails as well and is logged, so callers for whom 0 means an empty place, such as the
    // bar slots, test for it first.
    if (DeckRow(skill)) return true;
    LogMsg(LOG_ERROR, "GmDeckSkills: %s names skill %u, outside the skill table; left out", where, skill);
    return false;
}

// Lists the hero's own skills first, in record order, unmapped and without a profession check,
// then the unlocked skills by rising id, mapped and filtered. Each failure is logged and returns
// early, keeping what was already added.
void DeckCollectHero(uint32_t agent, uint32_t primary, uint32_t secondary, bool related,
                     std::vector<uint32_t>* skills) {
    const GmDeckCalls& calls = GmDeckCallsGet();
    bool found = false;
    std::vector<uint32_t> own;
    if (!calls.heroSkills(agent, &found, &own)) {
        LogMsg(LOG_ERROR, "GmDeckSkills: agent %u is neither the controlled character nor a hero; no skills",
               agent);
        return;
    }
    if (!found) {
        LogMsg(LOG_ERROR, "GmDeckSkills: hero agent %u has no hero record; no skills", agent);
        return;
    }
    // Indexed by skill id and set for the hero's own skills, so that the unlocked pass does not
    // list them a second time.
    std::vector<bool> marked(SKILLS, false);
    for (uint32_t skill : own) {
        if (!DeckValid(skill, "a hero's own list")) continue;
        skills->push_back(skill);
        marked[skill] = true;
    }
    const TBitArray* unlocked = (calls.playerFlags() & DECK_PLAYER_FLAG_OWN_UNLOCKS)
                                    ? calls.characterUnlocked()
                                    : calls.accountUnlocked();
    // The own skills are already in the output here, so a set that has not arrived shortens the
    // list instead of emptying it.
    if (!unlocked) {
        LogMsg(LOG_ERROR,
               "GmDeckSkills: no unlocked-skill set has arrived; hero agent %u lists its own skills", agent);
        return;
    }
    // The first mask, ~1u, skips bit 0, which is no skill. Each later search resumes just past the
    // last hit: after bit 37 it is word 1 with the mask shifted by 6, so from bit 38; after bit 63
    // it is word 2 with a full mask. The bound on SKILLS keeps the table lookup below in range.
    for (int bit = unlocked->FindFirstSet(0, ~1u); bit >= 0 && (unsigned)bit < SKILLS;
         bit = unlocked->FindFirstSet((unsigned)(bit + 1) / 32, ~0u << ((bit + 1) % 32))) {
        // Profession, title and flags are judged on the unlocked skill's own row; the mapped id
        // serves for the duplicate check and the entry.
        const ConstSkillData& row = *ConstSkillGetData((unsigned)bit);
        const uint32_t mapped = DeckMapSkill((uint32_t)bit, related);
        // A row whose title is below CONST_TITLES is left out, whatever its profession.
        if (!DeckOwnProfession(row, primary, secondary) || row.title < CONST_TITLES ||
            (row.flags & DECK_SKILL_NOT_LISTED) || marked[mapped])
            continue;
        skills->push_back(mapped);
    }
}

// The user slot of agent: 0 the controlled character, 1..7 the first seven heroes; DECK_SLOT_NONE else.
uint32_t DeckUserSlot(uint32_t agent) {
    // Tested first because controlledAgent also answers 0 when there is none, and agent 0 would
    // then take slot 0.
    if (!agent) return DECK_SLOT_NONE;
    const GmDeckCalls& calls = GmDeckCallsGet();
    if (agent == calls.controlledAgent()) return 0;
    const int index = calls.heroIndex(agent);
    // Hero index 0 takes slot 1 and index 6 takes slot 7; index 7 would need slot 8, past the
    // last, so it gets none.
    return index >= 0 && index < (int)DECK_USER_SLOTS - 1 ? (uint32_t)index + 1 : DECK_SLOT_NONE;
}

// ---- The summary of the eight bar skills

class DeckSummary : public UiCtlHandler {
public:
    // All eight rows are made once, whatever the bar holds; Refresh then changes their contents
    // and never their number.
    void OnCreate(uintptr_t) override {
        const GmDeckCalls& calls = GmDeckCallsGet();
        for (uint32_t n = 0; n < SKILL_BAR_SLOTS; ++n) {
            FrameCreate(frameId, DECK_STYLE_ROW, GM_DECK_SUMMARY_CHILD_IMAGE + n, calls.skillImageProc, 0,
                        nullptr);
            FrameCreate(frameId, DECK_STYLE_ROW, GM_DECK_SUMMARY_CHILD_TEXT + n, CtlTextMlProc, 0, nullptr);
        }
        for (unsigned msgId : {UI_MSG_ATTRIB_CHANGED_ID, (unsigned)CHAR_UI_SKILL_BAR, UI_MSG_TITLE_CHANGED_ID,
                               (unsigned)PREF_MSG_FLAG})
            FrameSubscribeMsg(frameId, msgId);
        Refresh();
    }
    // Writes the preference and nothing more. The pane, not this summary, switches the view when
    // PREF_MSG_FLAG comes round. Codes below the text rows are the images, whose notifications are
    // ignored.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode >= GM_DECK_SUMMARY_CHILD_TEXT && notify.notifyId == 8 && notify.wparam == 1)
            GmDeckCallsGet().prefSetFlag(GM_DECK_PREF_FLAG_EDIT, 1);
    }
    // Stacks the rows downward from the top edge, with y growing upward. For a text height of 12
    // the icon is 3 * 12 + 4 = 40 and the gap 3. In a frame 200 high, a first text 52 high makes a
    // row from 148 to 200, its icon from 160 to 200 and its text from 148; the next row starts at
    // 136, one text height lower.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId), icon = 3 * h + 4, gap = h / 4;
        float top = layout.height;
        for (uint32_t n = 0; n < SKILL_BAR_SLOTS; ++n) {
            const uint32_t image = FrameGetChild(frameId, GM_DECK_SUMMARY_CHILD_IMAGE + n);
            const uint32_t text = FrameGetChild(frameId, GM_DECK_SUMMARY_CHILD_TEXT + n);
            // Held at 0 so that a frame narrower than the icon and gap does not measure or place
            // text with a negative width.
            const float textWidth = std::max(layout.width - icon - gap, 0.f);
            MathVec2 size = {0, 0};
            if (text) FrameMeasure(&size, text, {textWidth, 0});
            // A row is at least as high as its icon, so a short or missing text cannot make the
            // images overlap.
            const float rowHeight = std::max(icon, size.y);
            top -= rowHeight;
            if (image) FrameSetRect(image, {0, top + rowHeight - icon}, {icon, icon});
            if (text) FrameSetRect(text, {icon + gap, top + rowHeight - size.y}, {textWidth, size.y});
            top -= h;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_DECK_SKILLS_MSG_SET_AGENT:
            m_agent = (uint32_t)msg;
            Refresh();
            return true;
        case UI_MSG_ATTRIB_CHANGED_ID:
        case CHAR_UI_SKILL_BAR:
            // The record's first word is the agent; changes of other agents leave these rows
            // alone.
            if (msg && *(const uint32_t*)msg == m_agent) Refresh();
            return false;
        // No agent is compared here: any title change rewrites the rows.
        case UI_MSG_TITLE_CHANGED_ID:
            Refresh();
            return false;
        case PREF_MSG_FLAG:
            if (msg && ((const PrefMsg*)msg)->pref == DECK_PREF_FLAG_FULL_DESCRIPTIONS) Refresh();
            return false;
        default:
            return false;
        }
    }

private:
    static constexpr unsigned UI_MSG_ATTRIB_CHANGED_ID = 0x10000030, UI_MSG_TITLE_CHANGED_ID = 0x10000065;

    // Rewrites all eight rows from the bar as it is now, so it can be called on any change without
    // knowing which slot it touched.
    void Refresh() {
        const GmDeckCalls& calls = GmDeckCallsGet();
        for (uint32_t n = 0; n < SKILL_BAR_SLOTS; ++n) {
            // Without an agent every slot counts as 0, which gives eight empty rows.
            const uint32_t skill = m_agent ? calls.barSkill(m_agent, n) : 0;
            // An id outside the skill table is shown like an empty slot: the image gets 0 and the
            // text is the empty-row one.
            const bool known = DeckRow(skill) != nullptr;
            if (const uint32_t image = FrameGetChild(frameId, GM_DECK_SUMMARY_CHILD_IMAGE + n)) {
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, m_agent, nullptr);
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, known ? skill : 0, nullptr);
            }
            const uint32_t text = FrameGetChild(frameId, GM_DECK_SUMMARY_CHILD_TEXT + n);
            if (!text) continue;
            TArray<wchar> line;
            // The grey opened here is closed after both branches, so every path through the row
            // has to reach that closing tag.
            TextAppendFormat(&line, DECK_TEXT_LITERAL, TEXT_PARAM_STR1, u"<c=#B0B0B0>");
            if (!known) {
                TextAppendCoded(&line,
                                TextGet(calls.chapter5() ? DECK_TEXT_ROW_EMPTY_CH5 : DECK_TEXT_ROW_EMPTY));
            } else {
                // The row text takes these two by pointer, so both buffers have to live until it
                // has been formatted. The name carries its own colour tags inside the grey ones.
                TArray<wchar> name, description;
                TextAppendFormat(&name, DECK_TEXT_LITERAL, TEXT_PARAM_STR1, u"<c=@Label>");
                TextAppendCoded(&name, TextGet(ConstSkillGetData(skill)->nameText));
                TextAppendFormat(&name, DECK_TEXT_LITERAL, TEXT_PARAM_STR1, u"</c>");
                const bool full = calls.prefFlag(DECK_PREF_FLAG_FULL_DESCRIPTIONS) != 0;
                if (m_agent) {
                    const unsigned level = GmSkillGetPowerLevel(skill, m_agent);
                    TextAppendCoded(&description, GmSkillGetDescription(skill, level, level, full));
                } else {
                    TextAppendCoded(&description, GmSkillGetDescriptionRange(skill));
                }
                TextAppendCoded(&line,
                                TextFormat(DECK_TEXT_ROW, TEXT_PARAM_SEGMENT1, (const wchar*)name.Ptr(),
                                           TEXT_PARAM_SEGMENT1 + 1, (const wchar*)description.Ptr()));
            }
            TextAppendFormat(&line, DECK_TEXT_LITERAL, TEXT_PARAM_STR1, u"</c>");
            CtlTextMlSetText(text, line.Ptr());
        }
        // New texts may wrap to other heights, and OnLayout measures them to stack the rows.
        FrameInvalidateLayout(frameId);
    }

    uint32_t m_agent = 0;
};

int32_t DeckSummaryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<DeckSummary>::Proc(hdr, msg, result);
}

// ---- The pane

class DeckSkills : public UiCtlHandler {
public:
    // The order matters: the children exist before SetAgent sends to them, and the sealed settings
    // are read before its Fill uses them. SetAgent also leads to the first ApplyEditMode, because
    // the list is empty for agent 0 and UpdateEmpty then creates its text.
    void OnCreate(uintptr_t) override {
        const GmDeckCalls& calls = GmDeckCallsGet();
        const uint32_t toggle =
            FrameCreate(frameId, DECK_STYLE_TOGGLE, GM_DECK_SKILLS_CHILD_TOGGLE, GmDeckBuilderToggleProc, 0, nullptr);
        // OnLayout puts the toggle across the bar's upper edge, so the overlapping frames need an
        // explicit depth order.
        FrameSetDepthLayer(toggle, 1);
        FrameCreate(frameId, DECK_STYLE_SUMMARY, GM_DECK_SKILLS_CHILD_SUMMARY, DeckSummaryProc, 0, nullptr);
        FrameCreate(frameId, DECK_STYLE_BAR, GM_DECK_SKILLS_CHILD_BAR, calls.skillBarProc, 0, nullptr);
        const uint32_t list =
            FrameCreate(frameId, DECK_STYLE_LIST, GM_DECK_SKILLS_CHILD_LIST, calls.skillListProc, 0, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TYPE_DECK, nullptr);
        // In other missions the settings stay all zero, and seed 0 sends GmDeckSkillsCollect to
        // the inventory. The scope is not read from the preferences and starts at 0.
        if (calls.sealedMission()) {
            m_sealed.seed = calls.prefValue(PREF_VALUE_SEALED_SEED);
            m_sealed.count = calls.prefValue(PREF_VALUE_SEALED_COUNT);
            for (uint32_t i = 0; i < 5; ++i)
                m_sealed.weights[i] = calls.prefFlag(DECK_PREF_FLAG_SEALED_C0 + i);
            if (m_sealed.seed) calls.chatCoded(DECK_CHAT_TYPE_NOTE, TextGet(DECK_TEXT_SEALED_NOTE));
        }
        // Comes before SetAgent so that a notice made here gets its visibility from the first
        // ApplyEditMode.
        UpdateNotice();
        for (unsigned msgId :
             {(unsigned)CHAR_UI_PROFESSION, (unsigned)CHAR_UI_SKILL_KNOWN, (unsigned)CHAR_UI_SKILL_COPY_LOST,
              (unsigned)CHAR_UI_SKILL_KNOWN_BITS, (unsigned)CHAR_UI_SKILL_BAR, UI_MSG_SKILL_UNLOCK_SET,
              UI_MSG_SKILL_UNLOCKS_REPLACED, (unsigned)CHAR_UI_TEMPLATE_MODE,
              (unsigned)GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS,
              (unsigned)PREF_MSG_FLAG})
            FrameSubscribeMsg(frameId, msgId);
        // The true is needed because m_agent is already 0, which would otherwise count as no
        // change; it also skips storing a selection that does not exist yet.
        SetAgent(0, true);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const GmDeckCalls& calls = GmDeckCallsGet();
        if (notify.childCode == GM_DECK_SKILLS_CHILD_TOGGLE && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // Flips the preference without touching the children; AnswerMsg applies the change, so
            // a flip made elsewhere is handled the same way.
            calls.prefSetFlag(GM_DECK_PREF_FLAG_EDIT, !calls.prefFlag(GM_DECK_PREF_FLAG_EDIT));
            return;
        }
        if (notify.childCode != GM_DECK_SKILLS_CHILD_LIST) return;
        if (notify.notifyId == FRAME_NOTIFY_DESTROYING) {
            // Taken while the list can still answer. If the list is gone by the time OnDestroy
            // runs, StoreSelection there finds no child and returns, leaving this value in place.
            StoreSelection();
        } else if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE) {
            if (!notify.lparam) return;
            // The list asks how large a dragged icon should be and gets the bar's icon size as two
            // floats, x then y; without an answer from the bar both are 0.
            MathVec2 dims = {0, 0};
            FrameSendMsg(FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_BAR), GM_SKILL_BAR_MSG_GET_ICON_DIMS, 0,
                         &dims);
            float* size = (float*)notify.lparam;
            size[0] = dims.x, size[1] = dims.y;
        } else if (notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW) {
            // Dragging is allowed where the map kind is 0, an outpost, and refused elsewhere.
            if (notify.lparam) *(uint32_t*)notify.lparam = calls.mapKind() == 0;
        }
    }
    // Places the children from the bottom up. In edit mode, with a pane of 400 x 300 and a bar
    // measured at 320 x 50, the bar stands at x 40, the toggle at x 168 from y 44 to 56, and the
    // list runs from y 52 for a height of 248.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t toggle = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_TOGGLE);
        if (EditMode()) {
            const uint32_t bar = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_BAR);
            MathVec2 barSize = {0, 0};
            if (bar) FrameMeasure(&barSize, bar, {layout.width, 0});
            // Clamped before centring; a bar wider than the pane would otherwise start at a
            // negative x.
            barSize.x = std::min(barSize.x, layout.width);
            const MathVec2 barAt = {(layout.width - barSize.x) / 2, 0};
            if (bar) FrameSetRect(bar, barAt, barSize);
            if (const uint32_t notice = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_NOTICE))
                FrameSetRect(notice, barAt, barSize);
            if (toggle)
                FrameSetRect(toggle,
                             {(layout.width - DECK_TOGGLE_WIDTH) / 2, barSize.y - DECK_TOGGLE_HEIGHT / 2},
                             {DECK_TOGGLE_WIDTH, DECK_TOGGLE_HEIGHT});
            const float listBottom = barSize.y + DECK_LIST_GAP;
            const MathVec2 listSize = {layout.width, std::max(layout.height - listBottom, 0.f)};
            // The list and the no-skills text share one rectangle; ApplyEditMode sees to it that
            // they are not shown together.
            for (uint32_t code : {GM_DECK_SKILLS_CHILD_LIST, GM_DECK_SKILLS_CHILD_EMPTY})
                if (const uint32_t child = FrameGetChild(frameId, code))
                    FrameSetRect(child, {0, listBottom}, listSize);
        } else {
            // For a pane 300 high the toggle runs from y 290 to 302, two units above the pane's
            // top edge. The summary below is 300 + 2 - 12 - 4 = 286 high, which leaves the gap of
            // 4 under the toggle.
            if (toggle)
                FrameSetRect(toggle,
                             {(layout.width - DECK_TOGGLE_WIDTH) / 2,
                              layout.height + DECK_TOGGLE_RAISE - DECK_TOGGLE_HEIGHT},
                             {DECK_TOGGLE_WIDTH, DECK_TOGGLE_HEIGHT});
            const float height =
                std::max(layout.height + DECK_TOGGLE_RAISE - DECK_TOGGLE_HEIGHT - DECK_SUMMARY_GAP, 0.f);
            if (const uint32_t summary = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_SUMMARY))
                FrameSetRect(summary, {0, 0}, {layout.width, height});
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const GmDeckCalls& calls = GmDeckCallsGet();
        // False for agent 0, even while the controlled agent is also 0.
        const bool controlled = m_agent && m_agent == calls.controlledAgent();
        if (hdr->msgId == GM_DECK_SKILLS_MSG_SET_AGENT) {
            SetAgent((uint32_t)msg, false);
            return true;
        }
        // The rest carry a record whose first word is an agent, a skill or a seed.
        const uint32_t word = msg ? *(const uint32_t*)msg : 0;
        switch (hdr->msgId) {
        case CHAR_UI_TEMPLATE_MODE:
            // Why the preference is asked: the tournament stage shares the id ({tournament, stage}); the
            // module stores a new seed before it tells the windows.
            if (!msg || word != calls.prefValue(PREF_VALUE_SEALED_SEED)) return false;
            // The size and weights go back to fixed values with the new seed, while the scope
            // keeps whatever the settings last gave it.
            m_sealed.seed = word;
            m_sealed.count = CONST_SEALED_RESET_COUNT;
            for (uint32_t& weight : m_sealed.weights) weight = 1;
            Fill();
            return false;
        case CHAR_UI_PROFESSION:
            // This refills the list of an agent other than the controlled character, whose
            // professions decide which unlocked skills pass.
            if (msg && word == m_agent && m_agent && !controlled) Fill();
            return false;
        case CHAR_UI_SKILL_KNOWN:
            if (msg && controlled && DeckValid(word, "an inventory addition")) {
                // One copy gained is one more entry, in line with the entry per copy that
                // GmDeckSkillsCollect produces, and it is mapped by the same rule.
                const SkillListEntryData entry = {DeckMapSkill(word, DeckListsRelated()), 0};
                FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
                UpdateEmpty();
            }
            return false;
        case CHAR_UI_SKILL_COPY_LOST:
            // The entry went in mapped, so it leaves mapped.
            if (msg && controlled && DeckValid(word, "an inventory removal")) {
                FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, DeckMapSkill(word, DeckListsRelated()),
                             nullptr);
                UpdateEmpty();
            }
            return false;
        case CHAR_UI_SKILL_KNOWN_BITS:
            // The whole known set has changed, so single additions or removals would not do and
            // the list is rebuilt.
            if (controlled) Fill();
            return false;
        case CHAR_UI_SKILL_BAR:
            // In chapter-5 missions the list is made from the bar itself, so a change of the bar
            // changes the list; elsewhere the bar does not feed it.
            if (msg && word == m_agent && calls.chapter5()) Fill();
            return false;
        case UI_MSG_SKILL_UNLOCK_SET:
        case UI_MSG_SKILL_UNLOCKS_REPLACED:
            // A hero's list is filled again so that a new unlock passes the same checks as the others.
            if (m_agent && !controlled) Fill();
            return false;
        case GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS:
            if (!msg) return false;
            // Copied whole, so the sender's record is not needed after this message.
            m_sealed = *(const GmDeckSealed*)msg;
            Fill();
            return false;
        case PREF_MSG_FLAG:
            if (msg && ((const PrefMsg*)msg)->pref == GM_DECK_PREF_FLAG_EDIT) {
                // Visibility first, then a new layout, because the two modes place the toggle
                // differently and OnLayout sets rectangles for the current mode's children alone.
                ApplyEditMode();
                FrameInvalidateLayout(frameId);
            }
            return false;
        default:
            return false;
        }
    }
    void OnDestroy() override { StoreSelection(); }

private:
    static constexpr uint32_t CONST_SEALED_RESET_COUNT = 20;

    uint32_t List() const { return FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_LIST); }
    bool EditMode() const { return GmDeckCallsGet().prefFlag(GM_DECK_PREF_FLAG_EDIT) != 0; }

    // Saves the list's selected skill in the slot of m_agent, so it has to run while m_agent is
    // still the agent the list was filled for. Agents without a slot, a missing game context and a
    // missing list are passed over.
    void StoreSelection() {
        const uint32_t slot = DeckUserSlot(m_agent);
        uint32_t* slots = GmDeckCallsGet().selectionSlots();
        const uint32_t list = List();
        if (slot == DECK_SLOT_NONE || !slots || !list) return;
        // Starts at 0, so an unanswered request stores 0, which Fill takes as nothing to select.
        SkillListSelection selection = {0, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &selection);
        slots[slot] = selection.skillId;
    }

    void SetAgent(uint32_t agent, bool first) {
        if (agent == m_agent && !first) return;
        // Has to come before m_agent changes, or the old agent's selection would land in the new
        // agent's slot.
        if (!first) StoreSelection();
        m_agent = agent;
        const GmDeckCalls& calls = GmDeckCallsGet();
        if (const uint32_t summary = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_SUMMARY))
            FrameSendMsg(summary, GM_DECK_SKILLS_MSG_SET_AGENT, agent, nullptr);
        // The bar takes a pointer to the agent id, whereas the summary and the list take the id
        // itself as the message word.
        if (const uint32_t bar = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_BAR))
            FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        const uint32_t list = List();
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, agent, nullptr);
        // The header needs a name in any case: with no agent, or one whose name is unknown, the
        // DECK_TEXT_NONE text fills the place.
        const wchar* name = agent ? calls.agentName(agent) : nullptr;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER,
                     (uintptr_t)TextFormat(DECK_TEXT_HEADER, TEXT_PARAM_SEGMENT1,
                                           name ? name : TextGet(DECK_TEXT_NONE)),
                     nullptr);
        Fill();
    }

    // Rebuilds the list from nothing: clear, collect, add, settle the no-skills text, then select
    // the remembered skill. The selection comes last because the entry it names has to be in the
    // list by then.
    void Fill() {
        const uint32_t list = List();
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr);
        std::vector<uint32_t> skills;
        GmDeckSkillsCollect(m_agent, m_sealed, &skills);
        for (uint32_t skill : skills) {
            const SkillListEntryData entry = {skill, 0};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
        }
        UpdateEmpty();
        const uint32_t slot = DeckUserSlot(m_agent);
        const uint32_t* slots = GmDeckCallsGet().selectionSlots();
        if (slot != DECK_SLOT_NONE && slots && slots[slot])
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, slots[slot], nullptr);
    }

    void UpdateEmpty() {
        // Starts at 1, so a list that does not answer is treated as empty.
        uint32_t empty = 1;
        FrameSendMsg(List(), GM_CTL_SKILL_LIST_MSG_IS_EMPTY, 0, &empty);
        const uint32_t text = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        // The text exists exactly while the list is empty. If that already holds, the method
        // returns without another layout.
        if (empty && !text) {
            const uint32_t made =
                FrameCreate(frameId, DECK_STYLE_TEXT, GM_DECK_SKILLS_CHILD_EMPTY, CtlTextMlProc, 0, nullptr);
            FrameAddClass(made, UiCtlTipProc, 0);
            FrameSetDepthLayer(made, 1);
            CtlTextMlSetText(made, TextGet(DECK_TEXT_NO_SKILLS));
        } else if (!empty && text) {
            FrameDestroy(text);
        } else {
            return;
        }
        // Whether the list is shown depends on whether the empty text exists, so this runs after
        // the text has been made or destroyed.
        ApplyEditMode();
        FrameInvalidateLayout(frameId);
    }

    void UpdateNotice() {
        const GmDeckCalls& calls = GmDeckCallsGet();
        const uint32_t notice = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_NOTICE);
        // Map kind 0 is an outpost, where the bar can be changed and no notice is wanted.
        if (calls.mapKind() == 0) {
            if (notice) FrameDestroy(notice);
            return;
        }
        if (notice) return;
        // Over the bar, it fades while the mouse is over the bar.
        const uint32_t made =
            FrameCreate(frameId, DECK_STYLE_TEXT, GM_DECK_SKILLS_CHILD_NOTICE, UiCtlTextShyProc, 0, nullptr);
        FrameAddClass(made, UiCtlTipProc, 0);
        FrameSetDepthLayer(made, 1);
        // The watched frame is named by its child code within this pane, not by its frame id.
        FrameSendMsg(made, UI_CTL_TEXT_SHY_MSG_WATCH, GM_DECK_SKILLS_CHILD_BAR, nullptr);
        CtlTextSetText(made, TextGet(calls.chapter5() ? DECK_TEXT_NOTICE_CH5 : DECK_TEXT_NOTICE));
    }

    // Sets every child's visibility from the preference and the presence of the empty text. Edit
    // mode shows the bar, the notice if there is one, and either the list or the empty text; the
    // other mode shows the summary. The toggle stays visible in both, as the way back.
    void ApplyEditMode() {
        const bool edit = EditMode();
        const uint32_t empty = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_EMPTY);
        if (const uint32_t toggle = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_TOGGLE)) {
            FrameShow(toggle, 1);
            // Checked stands for the summary, so the pressed pictures appear while the edit view
            // is hidden.
            CtlBtnSetChecked(toggle, !edit);
        }
        if (const uint32_t summary = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_SUMMARY))
            FrameShow(summary, !edit);
        if (const uint32_t bar = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_BAR)) FrameShow(bar, edit);
        if (const uint32_t list = List()) FrameShow(list, edit && !empty);
        if (empty) FrameShowAlt(empty, edit);
        if (const uint32_t notice = FrameGetChild(frameId, GM_DECK_SKILLS_CHILD_NOTICE))
            FrameShowAlt(notice, edit);
    }

    uint32_t m_agent = 0;
    // All zero until a sealed mission, a new seed or the skill lists' settings fill it; seed 0
    // means no sealed deck.
    GmDeckSealed m_sealed = {};
};

} // namespace

int32_t GmDeckSkillsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<DeckSkills>::Proc(hdr, msg, result);
}

// Tries the sources in a fixed order and uses the first that applies: the bar in chapter-5
// missions, a hero's skills for an agent other than the controlled one, the sealed deck when there
// is a seed, and the inventory otherwise. Results are appended, so the caller passes an empty
// vector for a fresh list.
void GmDeckSkillsCollect(uint32_t agent, const GmDeckSealed& sealed, std::vector<uint32_t>* skills) {
    if (!agent) return;
    const GmDeckCalls& calls = GmDeckCallsGet();
    const bool related = DeckListsRelated();
    uint32_t primary = 0, secondary = 0;
    calls.professions(agent, &primary, &secondary);
    // Values of 11 and above all become 11, while 0 to 10 pass unchanged.
    if (primary > DECK_PROFESSION_NONE) primary = DECK_PROFESSION_NONE;
    if (secondary > DECK_PROFESSION_NONE) secondary = DECK_PROFESSION_NONE;
    // Asked before the hero check, so heroes too list just their bar here, with no mapping and no
    // profession filter.
    if (calls.chapter5()) {
        // Runs from the last slot down to slot 0, so the last slot's skill is added first. The
        // decrement inside the test lets an unsigned counter stop after 0.
        for (uint32_t slot = SKILL_BAR_SLOTS; slot-- > 0;) {
            const uint32_t skill = calls.barSkill(agent, slot);
            if (skill && DeckValid(skill, "a bar slot")) skills->push_back(skill);
        }
        return;
    }
    if (agent != calls.controlledAgent()) return DeckCollectHero(agent, primary, secondary, related, skills);
    if (sealed.seed) {
        std::vector<uint32_t> dealt;
        calls.sealedDeal(sealed.seed, sealed.count, sealed.weights, &dealt);
        // The whole deal is listed when the scope is nonzero and the deal is within the limit;
        // otherwise the profession filter below applies.
        const bool all = sealed.scope && dealt.size() <= DECK_SEALED_SCOPE_LIMIT;
        for (uint32_t skill : dealt) {
            if (!skill || !DeckValid(skill, "the sealed deck")) continue;
            const ConstSkillData& row = *ConstSkillGetData(skill);
            // With primary 1 and secondary 3, a plain skill of profession 3 stays, an elite one of
            // 3 goes, an elite one of 1 stays, and anything of 5 goes. The dealt skill's own row
            // is judged, before mapping.
            if (!all && (!DeckOwnProfession(row, primary, secondary) ||
                         ((row.flags & SKILLFLAG_ELITE) && row.profession == secondary)))
                continue;
            skills->push_back(DeckMapSkill(skill, related));
        }
        return;
    }
    unsigned iterator = 0;
    uint32_t skill = 0, copies = 0;
    while (calls.inventoryNext(&iterator, &skill, &copies)) {
        if (!DeckValid(skill, "the skill inventory")) continue;
        const uint32_t mapped = DeckMapSkill(skill, related);
        // Here the mapped skill's row is judged, not the original's. With no secondary the test is
        // skipped and skills of every profession are listed.
        if (secondary && !DeckOwnProfession(*ConstSkillGetData(mapped), primary, secondary)) continue;
        // The count comes from outside and sets how many entries are inserted below, so it is
        // capped to keep a wild value from flooding the list.
        if (copies > CHAR_SKILL_COPIES_MAX) {
            LogMsg(LOG_ERROR, "GmDeckSkills: skill %u has %u copies, past %u; listed %u times", skill, copies,
                   CHAR_SKILL_COPIES_MAX, CHAR_SKILL_COPIES_MAX);
            copies = CHAR_SKILL_COPIES_MAX;
        }
        // One entry per copy: three copies give three equal entries, and none give no entry.
        skills->insert(skills->end(), copies, mapped);
    }
}

namespace {

// The toggle's art: four pictures of 64 x 16 on a 64 x 64 page (plain, hovered, pressed, pressed and hovered),
// shared by every toggle.
constexpr uint32_t DECK_TOGGLE_ART = 277152;
// Four pictures, each 16 high, fill the page's height of 64.
constexpr unsigned DECK_TOGGLE_PICTURES = 4, DECK_TOGGLE_LAYER = 5;
constexpr unsigned DECK_TOGGLE_FORMAT = 19, DECK_TOGGLE_OPERATION = 7, DECK_TOGGLE_FLAGS = 26;
constexpr float DECK_TOGGLE_DROP = 5;
// Lives from the class's registration to its unregistration, not with a single toggle; drawing is
// skipped while it is null.
HFrameImageList s_deckToggleImages;

// One per toggle frame, allocated on create, held in the frame's parameter word and deleted on
// destroy.
struct DeckToggle {
    bool hover = false;
};

DeckToggle* DeckToggleOf(const FrameMsgHdr* hdr) {
    // Null before the create message and after destroy has cleared the word, so the handlers test
    // the result before using it.
    return hdr->param && *hdr->param ? (DeckToggle*)*hdr->param : nullptr;
}

} // namespace

// Adds art, a fixed size and hover tracking to the shell's button, which keeps the clicking and
// the checked state. Cases that break go on to the base procedure at the end; those that return 0
// answer in its place.
int32_t GmDeckBuilderToggleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlBtnProc;
        ((FrameClassCreate*)msg)->baseCreateParam = 0;
        return 0;
    case FRAME_MSG_CLASS_REGISTER:
        // The image list has to be empty here and present at unregistration, so registrations and
        // unregistrations must alternate.
        if (s_deckToggleImages) ASSERT_TEXT("!s_imageList");
        s_deckToggleImages = FrameImageListCreate(DECK_TOGGLE_FORMAT, DECK_TOGGLE_OPERATION, DECK_TOGGLE_FLAGS, {64, 16},
                                                  {64, 64}, UiArtPath(DECK_TOGGLE_ART).text, DECK_TOGGLE_PICTURES);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (!s_deckToggleImages) ASSERT_TEXT("s_imageList");
        HandleClose(s_deckToggleImages);
        s_deckToggleImages = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = (uintptr_t) new DeckToggle;
        break;
    case FRAME_MSG_DESTROY:
        // The base procedure still gets the destroy message afterwards, so the word is cleared at
        // once and cannot lead back to the deleted object.
        delete DeckToggleOf(hdr);
        *hdr->param = 0;
        break;
    case FRAME_MSG_MOUSE_HOVER:
        if (DeckToggle* toggle = DeckToggleOf(hdr)) toggle->hover = msg != 0;
        // Redraws the art's own layer and leaves the frame's other layers as they are.
        FrameContentInvalidateLayers(hdr->frameId, 1u << DECK_TOGGLE_LAYER);
        break;
    case FRAME_MSG_CONTENT: {
        const DeckToggle* toggle = DeckToggleOf(hdr);
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (!toggle || !content || !s_deckToggleImages || !(content->layerMask & (1u << DECK_TOGGLE_LAYER))) break;
        // Checked adds 2 and hover adds 1: plain is 0, hovered 1, checked 2, checked and hovered
        // 3, the order of the pictures on the page.
        const unsigned index = (CtlBtnIsChecked(hdr->frameId) ? 2 : 0) + (toggle->hover ? 1 : 0);
        // The picture is moved down by 5: in a frame 12 high it is drawn from -5 to 7.
        FrameContentAddImage(hdr->frameId, {0, -DECK_TOGGLE_DROP, content->width, content->height - DECK_TOGGLE_DROP},
                             s_deckToggleImages, index, DECK_TOGGLE_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {DECK_TOGGLE_WIDTH, DECK_TOGGLE_HEIGHT};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
