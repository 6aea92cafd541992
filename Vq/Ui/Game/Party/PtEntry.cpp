// PtEntry.cpp: the party entry of the invitation lists, and the small controls of the player entry: the
// assist button, the add-hero list and the profession icons.
#include "Vq/Ui/Game/Party/PtEntry.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMember.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <vector>

namespace {

// Implements one row of the invitation lists and three small controls: a two-bit image button, a
// profession icon and a drop list of heroes who can be added. Each control is a UiCtlHandler class
// reached through its Proc function at the end; it builds itself in OnCreate, then follows
// messages in AnswerMsg and redraws when its state changes. Party, agent and hero data is read
// through PtCallsGet and not kept, apart from a few ids and the list of heroes shown. The image
// lists are shared by all instances of a control and counted by users. Selection goes in a loop:
// the row only notifies its parent, and lights up when a selection message comes back.
constexpr uint32_t PT_TEXT_COUNT = 1221, PT_TEXT_MEMBER = 1222, PT_TEXT_HERO = 50540;
constexpr uint32_t PT_TEXT_TIP_FIRST = 1, PT_TEXT_TIP_JOIN = 2;
constexpr uint32_t PT_TEXT_ADD_HERO = 50539;
constexpr uint32_t PT_NAME_STYLE = 0x8000, PT_COUNT_STYLE = 0x88000;
constexpr uint32_t PT_CLICK_WITH_FLAG = 3, PT_CLICK_PLAIN = 6;
constexpr unsigned PT_PROFESSIONS = 11;
// Indexed by profession, giving the image in the picture: profession 1 uses image 9, and 0, for no
// profession, uses image 10. Each of the 11 images appears once.
constexpr uint32_t s_pt_professionIcons[PT_PROFESSIONS] = {10, 9, 7, 4, 5, 3, 2, 0, 8, 6, 1};
// Art: the assist button's 4 images of 32 x 16 on a 64 x 32 picture; the profession icons, 11 of 32 x 32.
constexpr uint32_t PT_ART_ASSIST = 301091, PT_ART_PROFESSIONS = 301092;
constexpr float PT_ADD_HERO_LIST_HEIGHT = 150;
constexpr unsigned PT_ADD_HERO_MSG_GET_ITEMS = 120; // msg: PtAddHeroItem*; result: unsigned* in max, out count
constexpr uint32_t PT_PARTY_ENTRY_FORM_TIP_RIGHT = 10, PT_PARTY_ENTRY_FORM_TIP_LEFT = 12;

// The image lists live as long as their user counts are above 0: the first control created loads
// the list and the last one destroyed closes it.
HFrameImageList s_pt_iconImageList, s_pt_professionImages;
unsigned s_pt_iconUsers, s_pt_professionUsers;

// ---- Party entry

class PtPartyEntry : public UiCtlHandler {
public:
    // The create parameter points to a word that holds the party index. Index 0 is logged as an
    // error; the child frames are still made, but the row subscribes to nothing and ignores
    // clicks.
    void OnCreate(uintptr_t record) override {
        m_party = (uint32_t)*(const uintptr_t*)record;
        if (!m_party) LogMsg(LOG_ERROR, "PtPartyEntryProc: an entry without its party index stays empty");
        const uint32_t highlight = FrameCreate(frameId, 0x300, PT_PARTY_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, u"Selection");
        if (highlight) FrameSetDepthLayer(highlight, -1);
        FrameCreate(frameId, PT_NAME_STYLE | 0x300, PT_PARTY_ENTRY_CHILD_NAME, GmAgentNameProc, 0, u"NameProf");
        if (const uint32_t count = FrameCreate(frameId, PT_COUNT_STYLE | 0x300, PT_PARTY_ENTRY_CHILD_COUNT, CtlTextProc, 0, u"TxtCount"))
            CtlTextSetColor(count, PT_COLOUR_TEXT);
        if (!m_party) return;
        // The children must exist by now, since the update methods find them by child id.
        UpdateCount();
        ShowLeader();
        // The target message only tells of later changes, so a target chosen before this row
        // existed is checked here once.
        if (TargetIsOurs(PtCallsGet().currentTarget())) Select();
        FrameSubscribeMsg(frameId, PT_UI_TARGET_CHANGED);
        PtUtilSubscribePartyMessages(frameId);
    }
    // Only button 0 counts. The click is broadcast before the row asks to be selected, and a party
    // that has no players is still selected but broadcasts nothing.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!m_party || !mouse || mouse->button != 0) return;
        const PtCalls& calls = PtCallsGet();
        if (calls.playerCount(m_party)) {
            const PartyPlayer* leader = calls.player(m_party, 0);
            // The first word is 3 when bit 0 of the mouse flags is set and 6 otherwise, so flags 5
            // give 3 and flags 4 give 6. The second is the id of player 0, taken as the leader, or
            // 0.
            const uint32_t words[2] = {(mouse->flags & 1) ? PT_CLICK_WITH_FLAG : PT_CLICK_PLAIN, leader ? leader->playerId : 0};
            FrameBroadcastMsg(PT_UI_PARTY_ENTRY_CLICK, (uintptr_t)words, nullptr);
        }
        Select();
    }
    // The side on which the tooltip opens depends on where the row lies on the screen, so it is
    // chosen again when the rectangle changes.
    void OnRectChanged(uintptr_t) override { PlaceTooltip(); }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == PT_ENTRY_MSG_SELECTION) {
            const PartySelection* selection = (const PartySelection*)msg;
            // Selections of other rows are ignored, not taken as a loss of this one. The highlight
            // goes off only when a message names this type and party with valid 0, so whoever
            // moves the selection must also tell the old row.
            if (selection && selection->memberType == Type() && selection->id == m_party) Highlight(selection->valid != 0);
            return true;
        }
        if (hdr->msgId == PT_UI_TARGET_CHANGED) {
            // A target in this party selects the row; a target elsewhere does not deselect it.
            if (msg && TargetIsOurs(*(const uint32_t*)msg)) Select();
            return true;
        }
        if (!PtUtilIsPartyMessage(hdr->msgId)) return false;
        // The first word of a party message is the party index. Messages about other parties are
        // answered as handled, with nothing done.
        if (!msg || *(const uint32_t*)msg != m_party || !m_party) return true;
        UpdateCount();
        // The row is named after player 0, and a removal can put someone else in that place.
        if (hdr->msgId == UI_MSG_PARTY_PLAYER_REMOVED) ShowLeader();
        return true;
    }

private:
    // Style and party index together identify the row, so the type sent in Select and the one
    // compared in AnswerMsg must both come from here.
    uint32_t Type() const { return FrameTestStyles(frameId, PT_PARTY_ENTRY_STYLE_INCOMING) ? PT_MEMBER_INVITE_IN : PT_MEMBER_INVITE_OUT; }
    // An agent that is no player gives player id 0 and never matches, so targeting a henchman of
    // the party does not select the row.
    bool TargetIsOurs(uint32_t agent) const {
        const PtCalls& calls = PtCallsGet();
        const uint32_t player = agent ? calls.avPlayerId(agent) : 0;
        return player && calls.findPlayer(m_party, player);
    }
    // Only notifies the parent; the highlight is left to the PT_ENTRY_MSG_SELECTION message.
    void Select() {
        const PartySelection selection = {Type(), 1, m_party};
        FrameNotify(frameId, PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&selection, 0);
    }
    void Highlight(bool on) {
        const uint32_t colour = on ? PT_COLOUR_SELECTED : PT_COLOUR_TEXT;
        if (const uint32_t highlight = FrameGetChild(frameId, PT_PARTY_ENTRY_CHILD_SELECTION))
            FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_SELECT, on ? 1 : 0, nullptr);
        if (const uint32_t name = FrameGetChild(frameId, PT_PARTY_ENTRY_CHILD_NAME))
            FrameSendMsg(name, AGENT_NAME_MSG_COLOR, (uintptr_t)&colour, nullptr);
        if (const uint32_t count = FrameGetChild(frameId, PT_PARTY_ENTRY_CHILD_COUNT)) CtlTextSetColor(count, colour);
    }
    // A party without players sends id 0, which replaces the name shown before.
    void ShowLeader() {
        const PtCalls& calls = PtCallsGet();
        const PartyPlayer* leader = calls.playerCount(m_party) ? calls.player(m_party, 0) : nullptr;
        if (const uint32_t name = FrameGetChild(frameId, PT_PARTY_ENTRY_CHILD_NAME))
            FrameSendMsg(name, AGENT_NAME_MSG_SET_PLAYER, leader ? leader->playerId : 0, nullptr);
    }
    void UpdateCount() {
        const uint32_t count = FrameGetChild(frameId, PT_PARTY_ENTRY_CHILD_COUNT);
        const unsigned size = PtUtilGetPartySize(m_party);
        // A party of one has no further members to tell of: the number is hidden, the tooltip
        // removed and the form without a count applied. From two on, all three are restored, so a
        // row can switch both ways as members come and go.
        if (size < 2) {
            FrameClearTooltip(frameId);
            if (count) FrameShow(count, 0);
            FrameApplyForm(frameId, u"PartyEntry-NoCount");
            return;
        }
        BuildTooltip();
        if (count) {
            CtlTextSetText(count, TextFormat(PT_TEXT_COUNT, TEXT_PARAM_NUM1, size));
            FrameShow(count, 1);
        }
        FrameApplyForm(frameId, u"PartyEntry");
    }
    // Every player with the heroes he owns, then the henchmen, one line each.
    void BuildTooltip() {
        const PtCalls& calls = PtCallsGet();
        TArray<wchar> text;
        TextGetInto(&text, PT_TEXT_TIP_FIRST);
        bool first = true;
        // Puts the joining text before each line but the first. The professions are formatted into
        // their own array and go in as the first segment, the name as the second; a null name is
        // replaced by the PT_TEXT_NAMELESS text.
        auto line = [&](uint32_t textId, uint32_t agent, const wchar* name) {
            if (!first) TextAppend(&text, PT_TEXT_TIP_JOIN);
            first = false;
            TArray<wchar> professions;
            TextFormatInto(&professions, 1, TEXT_PARAM_SEGMENT1, GmDescribeAgentProfessions(agent, true));
            TextAppendFormat(&text, textId, TEXT_PARAM_SEGMENT1, (const wchar*)professions.Ptr(), TEXT_PARAM_SEGMENT1 + 1,
                             name ? name : TextGet(PT_TEXT_NAMELESS));
        };
        for (unsigned i = 0, n = calls.playerCount(m_party); i < n; ++i) {
            const PartyPlayer* player = calls.player(m_party, i);
            if (!player) continue;
            line(PT_TEXT_MEMBER, calls.playerAgent(player->playerId), calls.playerName(player->playerId));
            // The list of owned heroes covers the whole party, so it is scanned once per player
            // and filtered by owner. With players A and B and heroes listed as b1, a1, the lines
            // come out as A, a1, B, b1.
            for (unsigned h = 0, m = calls.ownedCount(m_party); h < m; ++h) {
                const PartyOwnedMember* hero = calls.owned(m_party, h);
                if (hero && hero->ownerId == player->playerId) line(PT_TEXT_HERO, hero->agentId, calls.agentName(hero->agentId));
            }
        }
        for (unsigned i = 0, n = calls.npcCount(m_party); i < n; ++i)
            if (const PartyNpcMember* npc = calls.npc(m_party, i))
                line(PT_TEXT_MEMBER, npc->agentId, calls.agentName(npc->agentId));
        // The size is in bytes, hence the count times the size of a character.
        FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text.Ptr(), (unsigned)(text.Count() * sizeof(wchar)));
        PlaceTooltip();
    }
    void PlaceTooltip() {
        MathVec2 position, size, parent, root;
        FrameGetGeometry(frameId, &position, &size, &parent, nullptr);
        FrameGetRootSize(&root);
        MathVec2 centre;
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        // The row's centre in root coordinates decides which form is tried first. With a root 1000
        // wide, a centre at 700 gives 10 then 12, while one at 500 is not beyond the middle and
        // gives 12 then 10.
        const bool right = centre.x > root.x / 2;
        FrameSetTooltipPlacement(frameId, right ? PT_PARTY_ENTRY_FORM_TIP_RIGHT : PT_PARTY_ENTRY_FORM_TIP_LEFT,
                                 right ? PT_PARTY_ENTRY_FORM_TIP_LEFT : PT_PARTY_ENTRY_FORM_TIP_RIGHT, {0, 0});
    }

    uint32_t m_party = 0;
};

// ---- Assist button

class PtAssistButton : public UiCtlHandler {
public:
    // The push button is the base class, which is why Redraw can set a button image on this very
    // frame.
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlBtnProc; }
    void OnCreate(uintptr_t) override {
        // The count is tested before it is raised, so only the first button loads the picture: 64
        // x 32 cut into 32 x 16 gives the 4 images. If that load fails, later buttons do not try
        // again until the count has been back at 0.
        if (!s_pt_iconUsers++)
            s_pt_iconImageList = FrameImageListCreate(17, 7, 0, {32, 16}, {64, 32}, UiArtPath(PT_ART_ASSIST).text, 4);
        // Needed even though both bits are 0, because Set skips a value that has not changed and
        // would never show the first image.
        Redraw();
    }
    void OnDestroy() override {
        // Each destroy must match one create. The pointer is cleared after closing so that nothing
        // uses the closed list before the next load.
        if (--s_pt_iconUsers) return;
        HandleCloseIfValid(s_pt_iconImageList);
        s_pt_iconImageList = nullptr;
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {32, 16};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_ASSIST_MSG_IS_RIGHT:
            if (!result) {
                LogMsg(LOG_ERROR, "PtAssistButtonProc: the right-side question came without its answer slot");
                return true;
            }
            *(uint32_t*)result = m_right;
            return true;
        case PT_ASSIST_MSG_SET_RIGHT: Set(m_right, msg != 0); return true;
        case PT_ASSIST_MSG_SET_LATEST: Set(m_latest, msg != 0); return true;
        case PT_SMALL_MSG_GET_STATE:
            // Here the latest bit has weight 1 and the right bit weight 2, the reverse of the
            // image index in Redraw: latest 1 and right 0 is state 1 but image 2.
            if (result) *(uint32_t*)result = m_latest | m_right << 1;
            return true;
        default: return false;
        }
    }

private:
    // Takes the field by reference so that both bits share one path, and redraws only on a real
    // change.
    void Set(uint32_t& bit, bool on) {
        if (bit == (on ? 1u : 0u)) return;
        bit = on ? 1 : 0;
        Redraw();
    }
    void Redraw() { CtlBtnSetImage(frameId, s_pt_iconImageList, 2 * m_latest + m_right); }

    uint32_t m_latest = 0, m_right = 0;
};

// ---- Profession icons

class PtProfessionIcons : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // Shared in the same way as the assist images; 128 x 96 holds 12 cells of 32 x 32, of
        // which 11 are used.
        if (!s_pt_professionUsers++)
            s_pt_professionImages = FrameImageListCreate(17, 7, 0, {32, 32}, {128, 96}, UiArtPath(PT_ART_PROFESSIONS).text, PT_PROFESSIONS);
        SetAgent((uint32_t)*(const uintptr_t*)record);
    }
    void OnDestroy() override {
        if (--s_pt_professionUsers) return;
        HandleCloseIfValid(s_pt_professionImages);
        s_pt_professionImages = nullptr;
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {32, 32};
    }
    void OnContent(uintptr_t) override {
        // Without the image list the icon stays blank.
        if (!s_pt_professionImages) return;
        MathVec2 position, size;
        FrameGetGeometry(frameId, &position, &size, nullptr, nullptr);
        // The image is stretched over the whole frame. Only the primary profession chooses it; the
        // secondary is stored but not drawn.
        FrameContentAddImage(frameId, {0, 0, size.x, size.y}, s_pt_professionImages, PtProfessionIconIndex(m_primary), 0, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == PT_ICONS_MSG_SET_AGENT) {
            SetAgent((uint32_t)msg);
            return true;
        }
        if (hdr->msgId == PT_ICONS_MSG_SET_PROFESSIONS) {
            if (msg) Set(((const uint32_t*)msg)[0], ((const uint32_t*)msg)[1]);
            return true;
        }
        // The primary profession is returned as the answer itself, not through the result pointer.
        if (hdr->msgId == PT_SMALL_MSG_GET_STATE) {
            *answer = (int32_t)m_primary;
            return true;
        }
        return false;
    }

private:
    // Agent 0 clears the icon to professions 0 and 0, which shows image 10.
    void SetAgent(uint32_t agent) {
        uint32_t primary = 0, secondary = 0;
        if (agent) PtCallsGet().professions(agent, &primary, &secondary);
        Set(primary, secondary);
    }
    // Invalidating the content makes the frame ask for it again through OnContent, so setting the
    // same pair twice costs no redraw.
    void Set(uint32_t primary, uint32_t secondary) {
        if (primary == m_primary && secondary == m_secondary) return;
        m_primary = primary, m_secondary = secondary;
        FrameContentInvalidate(frameId);
    }

    // Starts at a value that is no profession, so that the first Set counts as a change even for 0
    // and 0.
    uint32_t m_primary = 0xFFFFFFFF, m_secondary = 0xFFFFFFFF;
};

// ---- Add-hero list

class PtAddHero : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = UiCtlDropListSkinProc; }
    void OnCreate(uintptr_t) override {
        CtlDropListSetMaxListHeight(frameId, PT_ADD_HERO_LIST_HEIGHT);
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_ACTIVATED);
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_ADDED);
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_DEACTIVATED);
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_DISABLED);
        FrameSubscribeMsg(frameId, CHAR_UI_HERO_ENABLED);
        PtUtilSubscribePartyMessages(frameId);
        // The list is filled before its visibility is settled, and both must run here because the
        // messages only report later changes.
        Fill();
        UpdateVisibility();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_ADD_HERO_MSG_PICKED: Picked((int32_t)msg); return true;
        case CHAR_UI_HERO_ACTIVATED:
        case CHAR_UI_HERO_ADDED:
        case CHAR_UI_HERO_DEACTIVATED:
            // These messages can change both who is still to be added and how many heroes are
            // active, so rows and visibility are redone. Disabling or enabling a hero only changes
            // how its row is listed.
            Fill();
            UpdateVisibility();
            return true;
        case CHAR_UI_HERO_DISABLED:
        case CHAR_UI_HERO_ENABLED: Fill(); return true;
        case PT_ADD_HERO_MSG_GET_ITEMS: {
            unsigned* count = (unsigned*)result;
            PtAddHeroItem* items = (PtAddHeroItem*)msg;
            if (!count) return true;
            // The count comes in as the room in the array and goes out as the full number of
            // heroes. With room for 4 and 6 heroes, 4 are copied and 6 is reported; a null array
            // asks for the number alone.
            const unsigned n = std::min(*count, (unsigned)m_items.size());
            for (unsigned i = 0; i < n && items; ++i) items[i] = m_items[i];
            *count = (unsigned)m_items.size();
            *answer = 1;
            return true;
        }
        default:
            if (!PtUtilIsPartyMessage(hdr->msgId)) return false;
            // Only party 0 matters, since its size decides whether there is room for a hero.
            if (msg && *(const uint32_t*)msg == 0) UpdateVisibility();
            return true;
        }
    }

private:
    // The player picked an item: its hero joins.
    void Picked(int32_t index) {
        // Row 0 is the heading and a negative index is no row, so neither adds anyone.
        if (index <= 0) return;
        const uint32_t hero = CtlDropListGetItemData(frameId, (uint32_t)index);
        if (hero) PtCallsGet().heroAdd(hero);
        // Puts the list back on its heading, so it works as a menu and not as a lasting choice.
        CtlDropListSetSelection(frameId, 0);
    }
    void Fill() {
        const PtCalls& calls = PtCallsGet();
        CtlDropListClear(frameId);
        m_items.clear();
        // The heading must go in first and with data 0: Picked relies on both its place and its
        // value. It is not in m_items.
        CtlDropListAddItem(frameId, TextGet(PT_TEXT_ADD_HERO), 0);
        CtlDropListSetSelection(frameId, 0);
        // Ten passes over the pool sort the rows by primary profession, with pool order kept
        // inside each. Heroes with primaries 3, 1, 3 are listed as second, first, third. A hero
        // whose primary is outside 1 to 10 gets no row.
        for (uint32_t profession = 1; profession <= 10; ++profession) {
            PtHeroInfo hero;
            for (unsigned i = 0; calls.heroAt(i, &hero); ++i) {
                // A hero that already has an agent is out in the world and cannot be added again.
                if (hero.agent || hero.primary != profession) continue;
                TArray<wchar> name;
                if (hero.customName)
                    TextFormatInto(&name, 1, TEXT_PARAM_SEGMENT1, GmAgentNameQuote(hero.customName));
                else
                    TextGetInto(&name, hero.nameText);
                TArray<wchar> professions;
                TextFormatInto(&professions, 1, TEXT_PARAM_SEGMENT1, GmDescribeProfessions(hero.primary, hero.secondary, (int32_t)hero.level));
                const wchar* text = TextFormat(PT_TEXT_MEMBER, TEXT_PARAM_SEGMENT1, (const wchar*)professions.Ptr(),
                                               TEXT_PARAM_SEGMENT1 + 1, (const wchar*)name.Ptr());
                // An unavailable hero is added as a label instead of an item, still with its id,
                // and is marked in m_items as well.
                if (hero.unavailable)
                    CtlDropListAddLabel(frameId, text, hero.hero);
                else
                    CtlDropListAddItem(frameId, text, hero.hero);
                m_items.push_back({hero.hero, hero.unavailable});
            }
        }
    }
    void UpdateVisibility() {
        const PtCalls& calls = PtCallsGet();
        // The smaller of the two limits counts, because the player entry has only PT_PLAYER_HEROES
        // places.
        const uint32_t limit = std::min<uint32_t>(calls.heroMaxInParty(), PT_PLAYER_HEROES);
        // There must be room in the party and a hero place left. With 4 of 8 in the party but 7
        // heroes, the list stays hidden, as the default limit is at most 7.
        const bool show = PtUtilGetPartySize(0) < PtUtilGetMaxPartySize() && calls.heroCount() < limit;
        // Stops here when nothing changes, so that the parent is not measured again for each party
        // message.
        if ((FrameIsShown(frameId) != 0) == show) return;
        FrameShow(frameId, show ? 1 : 0);
        if (const uint32_t parent = FrameGetParent(frameId)) FrameInvalidateSize(parent);
    }

    // Copy of the hero rows in the order Fill added them, kept to answer
    // PT_ADD_HERO_MSG_GET_ITEMS.
    std::vector<PtAddHeroItem> m_items;
};

} // namespace

// Values of 11 and above, including the 0xFFFFFFFF that the icon starts with, fall back to image
// 10; profession 2 gives image 7.
unsigned PtProfessionIconIndex(uint32_t primary) {
    return primary < PT_PROFESSIONS ? s_pt_professionIcons[primary] : s_pt_professionIcons[0];
}

int32_t PtPartyEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtPartyEntry>::Proc(hdr, msg, result);
}
int32_t PtAssistButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtAssistButton>::Proc(hdr, msg, result);
}
int32_t PtProfessionIconsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtProfessionIcons>::Proc(hdr, msg, result);
}
int32_t PtAddHeroProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtAddHero>::Proc(hdr, msg, result);
}

// Returns the number of heroes listed, which can be more than max, so a caller must stop at the
// smaller of the two when reading items. An invalid frame, or one that does not answer 1, gives 0.
unsigned PtAddHeroGetItems(uint32_t frameId, PtAddHeroItem* items, unsigned max) {
    unsigned count = max;
    if (!FrameIsValid(frameId) || FrameSendMsg(frameId, PT_ADD_HERO_MSG_GET_ITEMS, (uintptr_t)items, &count) != 1) return 0;
    return count;
}
