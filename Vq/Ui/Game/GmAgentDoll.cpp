// GmAgentDoll.cpp: the agent doll (an agent's figure, equipment, cape and display flags through the doll
// control, item and gold drops, two highlight frames) and its highlight overlay.
#include "Vq/Ui/Game/GmAgentDoll.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>

namespace {

// Shows one agent in a child doll control and keeps that figure current. The owner's messages
// arrive in AgentDoll::AnswerMsg, which turns them into doll messages; subscribed game broadcasts
// fall through to Broadcast, which resends only the part that changed. Both depend on m_agent,
// where 0 means nobody is shown, and everything outside the frame system that describes the agent
// is fetched through the GmAgentDollCallsGet table. Drag messages take a separate path, from
// GmAgentDollProc to Drag and Accept. The highlights live in a second frame class, which receives
// on/off messages and draws its art around the doll.
constexpr unsigned AGENT_DOLL_SLOTS = 9, AGENT_DOLL_CHAR_SLOTS = 2, AGENT_DOLL_FIGURE_SLOTS = 5;
// The second value is the first plus 0x1000, the same bit as this control's own background style.
constexpr uint32_t AGENT_DOLL_CHILD_STYLE = 0x4080, AGENT_DOLL_CHILD_STYLE_BACKGROUND = 0x5080;
constexpr uint32_t AGENT_DOLL_OVERLAY_STYLE = 128;
constexpr uint32_t AGENT_DOLL_MOUSE_BIT = FRAME_MOUSE_DRAG; // a drop target
constexpr uint32_t AGENT_DOLL_NARROW_HERO = 16;
constexpr uint32_t AGENT_DOLL_HIDE_VIEW = 0xff70;
constexpr unsigned AGENT_DOLL_VIEW_HIDE_KIND = 3;
constexpr uint32_t AGENT_DOLL_CAPE_SLOT = 7;
constexpr uint32_t AGENT_DOLL_MISSION_CAPES = 0x40000, AGENT_DOLL_MISSION_CAPES_OFF = 0x40000000;
constexpr uint32_t AGENT_DOLL_OVERLAY_B_ART = 257163, AGENT_DOLL_OVERLAY_A_ART = 265544;
constexpr float AGENT_DOLL_OVERLAY_GROW = 4;
// These go only to the overlay child. The agent name control uses 85 and 86 for other things.
constexpr uint32_t AGENT_DOLL_OVERLAY_MSG_A = 85, AGENT_DOLL_OVERLAY_MSG_B = 86;
constexpr uint32_t AGENT_DOLL_TIP_ANCHOR = 4, AGENT_DOLL_TIP_ALIGN = 2;

// The display-flag record of doll message 96: the doll control reads its first two words as GmDollOptions.
struct AgentDollOptions {
    // capeSlot follows the two words shared with GmDollOptions, so those two must stay first and
    // in this order.
    uint32_t clear, set, capeSlot;
};
static_assert(offsetof(AgentDollOptions, set) == offsetof(GmDollOptions, set));

class AgentDoll : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate*) {}

    // Builds the permanent children from the style bits. The doll sits on depth layer 0 and the
    // border on 1, which leaves 2 for the overlay that Overlay creates on demand.
    void OnCreate(uintptr_t) override {
        const uint32_t style = FrameTestStyles(frameId, 0xFFFFFFFF);
        if (style & AGENT_DOLL_STYLE_BORDER) {
            const uint32_t border = FrameCreate(frameId, 1, AGENT_DOLL_CHILD_BORDER, UiFrameBorderProc, 0, nullptr);
            FrameSetDepthLayer(border, 1);
            FrameSetMouseMask(border, 0, 0xFFFFFFFF);
        }
        const uint32_t dollStyle = (style & AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? AGENT_DOLL_CHILD_STYLE_BACKGROUND
                                                                                : AGENT_DOLL_CHILD_STYLE;
        const uint32_t doll =
            FrameCreate(frameId, dollStyle, AGENT_DOLL_CHILD_DOLL, GmAgentDollCallsGet().dollProc, 0, nullptr);
        FrameSetDepthLayer(doll, 0);
        // Hidden until SetAgent gets a nonzero agent, because m_agent starts at 0.
        FrameShow(doll, 0);
        FrameSetMouseMask(frameId, AGENT_DOLL_MOUSE_BIT, 0);
        for (uint32_t id : {UI_MSG_AGENT_007, UI_MSG_CHAR_03E, UI_MSG_CHAR_06C, UI_MSG_GUILD_OWN, UI_MSG_GUILD_RESET,
                            UI_MSG_GUILD_CAPE_CHANGED, UI_MSG_ITEM_0EF, UI_MSG_ITEM_0F2})
            FrameSubscribeMsg(frameId, id);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != AGENT_DOLL_CHILD_DOLL) return;
        if (n.notifyId == DOLL_NOTIFY_MOUSE_DOWN) FrameNotify(frameId, AGENT_DOLL_NOTIFY_MOUSE_DOWN, n.wparam, n.lparam);
        else if (n.notifyId == DOLL_NOTIFY_HOVER) FrameNotify(frameId, AGENT_DOLL_NOTIFY_HOVER, n.wparam, n.lparam);
    }

    // A query only reports whether a drop would be taken, while a drop acts on it. Accept runs
    // again on the drop, so the answer reflects the state at that moment and not at the last
    // query.
    void Drag(unsigned msgId, const FrameMsgDrag& drag) {
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        if (msgId == FRAME_MSG_DRAG_QUERY) {
            const int32_t accept = Accept(drag);
            // The accept word is written only for a positive answer; on refusal it keeps the value
            // it came with.
            if (accept && drag.acceptWord) *drag.acceptWord = accept;
            return;
        }
        if (drag.value != AGENT_DOLL_DROP_ITEM || Accept(drag) != AGENT_DOLL_ACCEPT_ITEM) return;
        // The broadcast carries {item, agent}. The item cannot be 0 here, since Accept refuses
        // that. The record lives on the stack, so it is valid only during the call.
        const uint32_t record[2] = {DropItem(drag), m_agent};
        (void)calls;
        FrameBroadcastMsg(UI_MSG_GADGET_0A4, (uintptr_t)record, nullptr);
    }

    // Returns true for a message dealt with here and false for one left to the caller.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t id = hdr->msgId;
        // Ids below 99 belong to the doll control and must go to the child, not to this frame.
        if (id >= FRAME_MSG_EX && id < DOLL_MSG_EX)
            ASSERT_TEXT("!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
        switch (id) {
        case AGENT_DOLL_MSG_SET_AGENT: SetAgent((uint32_t)msg); return true;
        case AGENT_DOLL_MSG_BACKGROUND: Background(hdr->styles, (const uint8_t*)msg); return true;
        case AGENT_DOLL_MSG_HIGHLIGHT_A: Overlay(AGENT_DOLL_OVERLAY_MSG_A, msg); return true;
        case AGENT_DOLL_MSG_HIGHLIGHT_B: Overlay(AGENT_DOLL_OVERLAY_MSG_B, msg); return true;
        case AGENT_DOLL_MSG_MOUSE: ToDoll(DOLL_MSG_MOUSE, (const void*)msg); return true;
        case AGENT_DOLL_MSG_CAPE:
            // The record is copied, so the sender need not keep it. Null drops the override, and
            // Cape then falls back to the guild cape for the controlled agent. DisplayFlags must
            // follow because its result also depends on m_hasCape.
            m_hasCape = msg != 0;
            if (msg) m_cape = *(const GmDollDyeRecord*)msg;
            Cape();
            DisplayFlags();
            return true;
        case AGENT_DOLL_MSG_VIEW: View((const GmAgentDollView*)msg); return true;
        default: return Broadcast(id, msg);
        }
    }

private:
    uint32_t Doll() const { return FrameGetChild(frameId, AGENT_DOLL_CHILD_DOLL); }
    void ToDoll(unsigned msgId, const void* arg) { FrameSendMsg(Doll(), msgId, (uintptr_t)arg, nullptr); }
    void Slot(uint32_t item, uint32_t slot) {
        const GmDollSlot record = {item, slot, 0};
        ToDoll(DOLL_MSG_SLOT, &record);
    }

    // Setting the same agent again does nothing, so it cannot be used to force a refresh. m_agent
    // is stored first because Figure, Cape and DisplayFlags read it.
    void SetAgent(uint32_t agent) {
        if (agent == m_agent) return;
        m_agent = agent;
        const uint32_t doll = Doll();
        if (!agent) {
            FrameShow(doll, 0);
            FrameClearTooltip(doll);
            return;
        }
        FrameShow(doll, 1);
        // Empties all nine slots first, so nothing worn by the previous agent stays when the new
        // one has no inventory or fills fewer slots.
        for (uint32_t slot = 0; slot < AGENT_DOLL_SLOTS; ++slot) Slot(0, slot);
        Figure();
        Cape();
        DisplayFlags();
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        if (const uint32_t inventory = calls.inventory(agent)) {
            // An agent with a character record takes only slots 0 and 1 from the inventory; Figure
            // sends its other pieces from the record's slot values.
            const unsigned slots = calls.charRecord(agent) ? AGENT_DOLL_CHAR_SLOTS : AGENT_DOLL_SLOTS;
            for (uint32_t slot = 0; slot < slots; ++slot) {
                uint32_t out = 0;
                const uint32_t item = calls.equipped(inventory, slot, &out);
                // An out word of 0 counts as an empty slot, whatever item the call returned.
                Slot(out ? item : 0, slot);
            }
        }
        if (FrameTestStyles(frameId, AGENT_DOLL_STYLE_NAME_TIP)) {
            const wchar* name = calls.agentName(agent);
            if (name) {
                // The size is in bytes and includes the terminator: a name of 5 characters passes
                // 6 * sizeof(wchar).
                FrameSetTooltip(doll, 0, UiTipTextProc, (uintptr_t)name, (StrLen(name) + 1) * (unsigned)sizeof(wchar));
                FrameSetTooltipPlacement(doll, AGENT_DOLL_TIP_ANCHOR, AGENT_DOLL_TIP_ALIGN, {0, 0});
            }
        }
    }

    // Picks the first source that fits: the controlled agent's appearance summary, a character
    // record, then a composite from the hero, pet or view call. The order matters, as each branch
    // returns before the later ones are asked.
    void Figure() {
        if (!m_agent) return;
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        if (m_agent == calls.controlled()) {
            ToDoll(DOLL_MSG_SHOW, nullptr);
            const uint32_t appearance = calls.controlledAppearance();
            ToDoll(DOLL_MSG_APPEARANCE, &appearance);
            return;
        }
        if (const uint32_t record = calls.charRecord(m_agent)) {
            ToDoll(DOLL_MSG_SHOW, nullptr);
            ToDoll(DOLL_MSG_APPEARANCE, &record);
            for (unsigned slot = 0; slot < AGENT_DOLL_FIGURE_SLOTS; ++slot) {
                // The low half is the item and the high half its second value: 0x00030012 gives
                // item 0x12 and second value 3. A low half of 0 means the slot has nothing to
                // send.
                const uint32_t value = calls.slotValue(m_agent, slot);
                if (!(value & 0xFFFF)) continue;
                const GmDollItem item = {value & 0xFFFF, value >> 16, calls.slotExtra(m_agent, slot)};
                ToDoll(DOLL_MSG_ITEM, &item);
            }
            return;
        }
        uint32_t hero = 0;
        unsigned msgId = DOLL_MSG_SHOW;
        HComposite model = calls.heroModel(m_agent, &hero);
        if (hero) {
            if (hero == AGENT_DOLL_NARROW_HERO) msgId = DOLL_MSG_SHOW_NARROW;
        } else {
            // No hero id, so a composite that came back anyway is closed before the variable is
            // reused; otherwise its handle would leak. A hero without a model does not try the pet
            // or view calls.
            if (model) calls.closeComposite(model);
            model = calls.petModel(m_agent);
            if (!model) model = calls.viewModel(m_agent);
        }
        if (!model) return;
        ToDoll(msgId, &model);
        // The composite is owned here, and the doll gets only a pointer to a local, so the close
        // has to come after the send.
        calls.closeComposite(model);
    }

    // An explicit cape wins over the guild's. Any other agent gets null, which is sent too, so
    // that a change of agent does not leave the old cape in place.
    void Cape() {
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        const GmDollDyeRecord* cape = nullptr;
        if (m_hasCape) cape = &m_cape;
        else if (m_agent && m_agent == calls.controlled()) cape = calls.ownGuildCape();
        ToDoll(DOLL_MSG_DYE, cape);
    }

    // Recomputes the whole option word from current state on each call. Agents other than the
    // controlled one start from 0.
    void DisplayFlags() {
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        uint32_t flags = 0;
        if (m_agent && m_agent == calls.controlled()) {
            const uint32_t w = calls.displayFlags();
            // Each display bit says "hidden"; the doll's option bits hide when set, one pair per map kind.
            const uint32_t kind = calls.mapKind();
            if (kind == MISSION_MAP_OUTPOST || kind == MISSION_MAP_GAME) {
                const unsigned shift = kind == MISSION_MAP_OUTPOST ? 1 : 0;
                // Outposts read the odd bits of w and game maps the even ones, and a clear bit
                // sets the option. With w = 2, an outpost finds bit 1 set and gives 0xE, while a
                // game map finds bits 0, 2, 4 and 6 clear and gives 0xF.
                for (unsigned bit = 0; bit < 4; ++bit)
                    if (!(w & (1u << (bit * 2 + shift)))) flags |= 1u << bit;
                const uint32_t mission = calls.missionFlags();
                if (kind == MISSION_MAP_GAME && (mission & AGENT_DOLL_MISSION_CAPES) &&
                    !(mission & AGENT_DOLL_MISSION_CAPES_OFF))
                    flags |= 0xC;
            }
        }
        // An explicit cape overrides the player's settings: option bit 0 is cleared and bits 2 and
        // 3 are set, so 0x3 becomes 0xE.
        if (m_hasCape) flags = (flags & ~1u) | 0xC;
        uint32_t capeSlot = 0;
        if (const uint32_t inventory = m_agent ? calls.inventory(m_agent) : 0)
            calls.equipped(inventory, AGENT_DOLL_CAPE_SLOT, &capeSlot);
        const AgentDollOptions options = {0xFFFFFFFF, flags, capeSlot};
        ToDoll(DOLL_MSG_OPTIONS, &options);
    }

    void Background(uint32_t styles, const uint8_t* rgba) {
        if (!(styles & AGENT_DOLL_STYLE_ENABLE_BACKGROUND)) ASSERT_TEXT("AGENT_DOLL_STYLE_ENABLE_BACKGROUND");
        if (!rgba) ASSERT_TEXT("msg");
        const GmDollBackgroundColour colour = {{rgba[0], rgba[1], rgba[2], rgba[3]}, 0};
        ToDoll(DOLL_MSG_BACKGROUND, &colour);
        // With an agent set, only the colour changes. Without one, a fixed appearance is sent with
        // a full hide mask.
        if (m_agent) return;
        const uint32_t appearance = CharCliAppearancePack(3, 1);
        ToDoll(DOLL_MSG_APPEARANCE, &appearance);
        const uint32_t hide = 0xFFFFFFFF;
        ToDoll(DOLL_MSG_HIDE, &hide);
    }

    // Creates the overlay on the first highlight message, even one that switches off, and reuses
    // it afterwards. Its mouse mask is set like the border's.
    void Overlay(uint32_t overlayMsg, uintptr_t on) {
        uint32_t overlay = FrameGetChild(frameId, AGENT_DOLL_CHILD_OVERLAY);
        if (!overlay) {
            overlay = FrameCreate(frameId, AGENT_DOLL_OVERLAY_STYLE, AGENT_DOLL_CHILD_OVERLAY, GmAgentDollOverlayProc, 0,
                                  nullptr);
            FrameSetDepthLayer(overlay, 2);
            FrameSetMouseMask(overlay, 0, 0xFFFFFFFF);
        }
        FrameSendMsg(overlay, overlayMsg, on ? 1 : 0, nullptr);
    }

    void View(const GmAgentDollView* view) {
        if (!view) ASSERT_TEXT("msg");
        const GmDollView record = {view->kind, view->value};
        ToDoll(DOLL_MSG_VIEW, &record);
        // Kind 3 with value 5 sends the mask, while kind 3 with value 0, or another kind, sends 0.
        const uint32_t hide = (view->value && view->kind == AGENT_DOLL_VIEW_HIDE_KIND) ? AGENT_DOLL_HIDE_VIEW : 0;
        ToDoll(DOLL_MSG_HIDE, &hide);
    }

    // Filters broadcasts by agent or inventory, since they also arrive for agents not shown here.
    // A known id returns true even when it changes nothing.
    bool Broadcast(uint32_t id, uintptr_t msg) {
        const uint32_t* words = (const uint32_t*)msg;
        switch (id) {
        case UI_MSG_AGENT_007:
            if (words && words[0] == m_agent) Figure();
            return true;
        case UI_MSG_CHAR_03E:
            if (words && words[1] == m_agent) Figure();
            return true;
        case UI_MSG_CHAR_06C:
            if (m_agent && m_agent == GmAgentDollCallsGet().controlled()) DisplayFlags();
            return true;
        case UI_MSG_GUILD_OWN:
        case UI_MSG_GUILD_RESET:
        case UI_MSG_GUILD_CAPE_CHANGED:
            Cape();
            return true;
        case UI_MSG_ITEM_0EF:
        case UI_MSG_ITEM_0F2: {
            if (!words || !m_agent) return true;
            const uint32_t inventory = GmAgentDollCallsGet().inventory(m_agent);
            if (!inventory || words[0] != inventory) return true;
            // Why: the slot comes with a server's change; a doll has nine slots and takes no other.
            if (words[2] >= AGENT_DOLL_SLOTS) return true;
            // The words are {inventory, item, slot, flag}. The flag is read only for
            // UI_MSG_ITEM_0EF; UI_MSG_ITEM_0F2 empties the slot without looking at it.
            Slot(id == UI_MSG_ITEM_0EF && words[3] ? words[1] : 0, words[2]);
            return true;
        }
        default: return false;
        }
    }

    static uint32_t DropItem(const FrameMsgDrag& drag) {
        const uint32_t* source = (const uint32_t*)drag.data;
        return source ? source[1] : 0; // GmDragSource {kind, value, word2}
    }

    // Returns 0 to refuse, or the accept code for the drop kind. Gold needs the controlled agent
    // and a nonzero withdrawable amount; an item needs an agent with an inventory and an
    // equippable item.
    int32_t Accept(const FrameMsgDrag& drag) const {
        if (!m_agent) return 0;
        const GmAgentDollCalls& calls = GmAgentDollCallsGet();
        if (drag.value == AGENT_DOLL_DROP_GOLD)
            return m_agent == calls.controlled() && calls.goldWithdrawable() ? AGENT_DOLL_ACCEPT_GOLD : 0;
        if (drag.value != AGENT_DOLL_DROP_ITEM) return 0;
        const uint32_t item = DropItem(drag);
        if (!item || !calls.inventory(m_agent) || !calls.equippable(item)) return 0;
        // Why: the mask comes from the item's data; bits past the nine slots would assert in the helper.
        const uint32_t mask = calls.equipMask(item) & EQUIP_MASK_ALL;
        if (GmItemEquipMaskHasSlots2To8(mask) && calls.isHero(m_agent)) return 0;
        return AGENT_DOLL_ACCEPT_ITEM;
    }

    uint32_t m_agent = 0;
    bool m_hasCape = false;
    GmDollDyeRecord m_cape = {};
};

// Holds two independent highlight bits, 1 for message A and 2 for message B. Messages only change
// the bits and invalidate; drawing waits for OnContent.
class AgentDollOverlay : public UiCtlHandler {
public:
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const float g = AGENT_DOLL_OVERLAY_GROW;
        // Grows the client area by 4 on each side, so the art surrounds it: (0, 0)-(100, 200)
        // becomes (-4, -4)-(104, 204).
        const MathRect rect = {content.client.x0 - g, content.client.y0 - g, content.client.x1 + g,
                               content.client.y1 + g};
        if ((m_bits & 2) && (content.layerMask & 0x1))
            FrameContentAddArtGrid(frameId, rect, UiArtPath(AGENT_DOLL_OVERLAY_B_ART).text, {32, 32}, 0, 0, 0, nullptr);
        // Highlight A belongs to another layer than B: 0x20 is 1 << 5, matching the 5 passed
        // below.
        if ((m_bits & 1) && (content.layerMask & 0x20))
            FrameContentAddArt(frameId, rect, UiArtPath(AGENT_DOLL_OVERLAY_A_ART).text, {32, 32}, {0, 0}, {32, 32}, 0,
                               0, 5, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != AGENT_DOLL_OVERLAY_MSG_A && hdr->msgId != AGENT_DOLL_OVERLAY_MSG_B) return false;
        const uint32_t bit = hdr->msgId == AGENT_DOLL_OVERLAY_MSG_A ? 1 : 2;
        const uint32_t bits = msg ? (m_bits | bit) : (m_bits & ~bit);
        // Repeating the current state causes no redraw. From bits 1, B on gives 3, and A off then
        // gives 2.
        if (bits != m_bits) {
            m_bits = bits;
            FrameContentInvalidate(frameId);
        }
        return true;
    }

private:
    uint32_t m_bits = 0;
};

} // namespace

int32_t GmAgentDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The instance is used only once the frame's param slot is filled. Proc still receives the
    // same message afterwards.
    if ((hdr->msgId == FRAME_MSG_DRAG_QUERY || hdr->msgId == FRAME_MSG_DROP) && msg && hdr->param && *hdr->param)
        UiCtlInstance<AgentDoll>::Get(hdr)->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
    return UiCtlInstance<AgentDoll>::Proc(hdr, msg, result);
}

int32_t GmAgentDollOverlayProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AgentDollOverlay>::Proc(hdr, msg, result);
}
