// PvpItemListFrame.cpp: the PvP item creation window's list frames over their PvpItemList state: the title,
// the scrolling view of rows, the rows' pictures, texts, colours, highlight and click sound, their order,
// and the timer that scrolls the selection into view once every row's texts are decoded.
#include "Vq/Ui/Game/PvpItem/PvpItemListFrame.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/PvpItem/PvpItemCalls.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Sent within this file: PvpItemListGetState asks a list frame for its state with this id, and
// PvpEntryRank asks a row with the next one. Both answers are written through the result pointer.
constexpr unsigned PVP_ITEM_LIST_MSG_GET_STATE = 90; // result: const PvpItemList**
constexpr unsigned PVP_ITEM_ENTRY_MSG_RANK = 88;     // result: uint32_t*, the row's sort class
constexpr uint32_t PVP_ITEM_LIST_VIEW_STYLE = 0x20000, PVP_ITEM_LIST_TITLE_STYLE = 8;
constexpr uint32_t PVP_ITEM_ENTRY_TITLE_STYLE = 0x20300, PVP_ITEM_ENTRY_BODY_STYLE = 0x40300;
constexpr uint32_t PVP_ITEM_SCROLL_TIMER = 0;
// When upgradeSlotText returns this id there is no upgrade name to show, and SetTitle hides the
// title instead of formatting it.
constexpr uint32_t PVP_ITEM_NO_TEXT = 100298;
constexpr uint32_t PVP_ITEM_TEXT_DECODED_ALL = 6; // bits 1 (title) and 2 (body)
constexpr unsigned PVP_ITEM_ENTRY_LAYER = 0;      // the highlight: content layer 0 (layer mask bit 0)
constexpr uint32_t PVP_ITEM_PLACE_TOP = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
constexpr uint32_t PVP_ITEM_PLACE_IMAGE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X;
constexpr uint32_t PVP_ITEM_PLACE_FILL = FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y;
constexpr uint32_t PVP_ITEM_INPUT_SIZE = FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT;
constexpr MathVec2 PVP_ITEM_UNLOCK_IMAGE = {26, 32}, PVP_ITEM_ITEM_IMAGE = {52, 64};

constexpr uint32_t PVP_UI_ATTRIB_CHANGED = CHAR_UI_ATTRIB_RECORD;
constexpr uint32_t PVP_UI_UNLOCK_CHANGED = UI_MSG_ITEM_UNLOCK_SET;

// Sort classes: row 0 and met requirements (items) or unlocks held (unlocks) come first.
enum : uint32_t { PVP_RANK_ROW0 = 0, PVP_RANK_FIRST = 1, PVP_RANK_REST = 2 };

// A frame that does not answer leaves the starting value, so it sorts as index 0.
uint32_t PvpEntryIndex(uint32_t entry) {
    uint32_t index = 0;
    FrameSendMsg(entry, PVP_ITEM_ENTRY_MSG_GET_INDEX, 0, &index);
    return index;
}
// The starting value is the last class, so a frame that does not answer sorts behind the rows that
// rank higher.
uint32_t PvpEntryRank(uint32_t entry) {
    uint32_t rank = PVP_RANK_REST;
    FrameSendMsg(entry, PVP_ITEM_ENTRY_MSG_RANK, 0, &rank);
    return rank;
}

// Nonzero puts a after b: row 0 first, then met requirements, then by index.
uint32_t PvpItemCompare(uint32_t a, uint32_t b) {
    // Ranks are asked from the row frames at each comparison, not stored, so a sort uses the
    // requirements as they stand then. Example: row 5 unmet (2) against row 9 met (1) gives 2 > 1,
    // so row 5 goes after row 9 despite its lower index.
    const uint32_t ra = PvpEntryRank(a), rb = PvpEntryRank(b);
    if (ra != rb) return ra > rb;
    // The strict comparison returns 0 for equal rows, so neither is said to come after the other.
    return PvpEntryIndex(a) > PvpEntryIndex(b);
}
// Held unlocks (row 0 counts as held) first, then by the unlock's sort key.
uint32_t PvpUnlockCompare(uint32_t a, uint32_t b) {
    const uint32_t ra = PvpEntryRank(a), rb = PvpEntryRank(b);
    if (ra != rb) return ra > rb;
    const uint32_t ia = PvpEntryIndex(a), ib = PvpEntryIndex(b);
    // An index at or past the table size gets key 0, which keeps the lookup inside the table.
    const uint32_t ka = ia < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(ia)->unlockKey : 0;
    const uint32_t kb = ib < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(ib)->unlockKey : 0;
    return ka > kb;
}

// ---- Rows

class PvpEntry : public UiCtlHandler {
public:
    // One class serves both row kinds. The flag picks the table that m_index refers to, the
    // picture size and kind, the text source and the messages the row listens to.
    explicit PvpEntry(bool isUnlock) : m_isUnlock(isUnlock) {}

    // The message record holds a pointer to the caller's create record, hence the double read. Its
    // fields are copied into members here. Without one the row keeps its member defaults: index 0,
    // no item, no agent and no slot.
    void OnCreate(uintptr_t record) override {
        const PvpItemEntryCreate* create =
            record ? (const PvpItemEntryCreate*)*(const uintptr_t*)record : nullptr;
        if (create) {
            m_agent = create->agent;
            m_index = create->index;
            m_itemId = create->itemId;
            m_slot = create->slot;
        }
        // Why: an index past the tables (a caller's record) shows an empty row rather than reading past them.
        if (m_index >= (m_isUnlock ? ITEM_PVP_UNLOCK_COUNT : ITEM_PVP_ITEM_COUNT)) {
            LogMsg(LOG_ERROR, "PvpItemListEntryProc: row index %u past the table; shown as row 0", m_index);
            m_index = 0;
        }
        // The three children must exist before SetTexts runs, because Text finds them by child
        // code and does nothing for one that is missing.
        const uint32_t title = FrameCreate(frameId, PVP_ITEM_ENTRY_TITLE_STYLE, PVP_ITEM_ENTRY_CHILD_TITLE,
                                           CtlTextProc, 0, nullptr);
        const uint32_t body = FrameCreate(frameId, PVP_ITEM_ENTRY_BODY_STYLE, PVP_ITEM_ENTRY_CHILD_BODY,
                                          CtlTextProc, 0, nullptr);
        (void)title;
        (void)body;
        // The picture's flags, id and kind all depend on m_index, so this comes after the range
        // check above has settled it.
        const GmCtlItemImageCreate image = {ImageFlags(), 0, ImageId(), ImageKind()};
        if (const uint32_t picture = FrameCreate(frameId, 0, PVP_ITEM_ENTRY_CHILD_IMAGE, GmCtlItemImageProc,
                                                 (uintptr_t)&image, nullptr))
            FrameSetMouseMask(picture, 0, 0xFFFFFFFF);
        // Look reads m_unmet, so it has to be set before SetTexts. Row 0 has no requirement and
        // counts as not unmet. This first check uses the agent from the create record; Refresh
        // later asks the list for it.
        if (!m_isUnlock) m_unmet = m_index && PvpItemRequirementUnmet(m_agent, m_index);
        SetTexts();
        FrameSubscribeMsg(frameId, PVP_UI_UNLOCK_CHANGED);
        // Row 0 of an item list can show the item currently in the slot, so item rows follow
        // equipment changes. Unlock rows have nothing to update from them.
        if (!m_isUnlock)
            for (uint32_t id : {(uint32_t)ITEM_UI_ITEM_EQUIPPED, (uint32_t)ITEM_UI_ITEM_TAKEN,
                                (uint32_t)ITEM_UI_ITEM_UNEQUIPPED})
                FrameSubscribeMsg(frameId, id);
    }

    // Returns true for the ids it handles, even when a null pointer means nothing was done, and
    // false for the rest. The answer value is 0 in both cases.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PVP_ITEM_ENTRY_MSG_GET_INDEX:
            if (result) *(uint32_t*)result = m_index;
            return true;
        case PVP_ITEM_ENTRY_MSG_SET_SELECTED:
            // A locked unlock row ignores both selecting and deselecting, so m_selected keeps its
            // value. Row 0 is exempt from the lock test.
            if (m_isUnlock && m_index && PvpItemUnlockIsLocked(m_index)) return true;
            m_selected = msg != 0;
            // Mask 1 is bit 0, the highlight's layer, which is the layer OnContent draws.
            FrameContentInvalidateLayers(frameId, 1);
            return true;
        case PVP_ITEM_ENTRY_MSG_REFRESH:
            Refresh();
            return true;
        case PVP_ITEM_ENTRY_MSG_RANK:
            if (result) *(uint32_t*)result = Rank();
            return true;
        case PVP_UI_UNLOCK_CHANGED:
            // A changed unlock can alter the text colours, the enabled state and the picture's
            // placeholder flag. SetTexts covers the first two and Refresh the third. For an item
            // row, Refresh sets the texts a second time if its requirement result changed too.
            SetTexts();
            Refresh();
            return true;
        case ITEM_UI_ITEM_EQUIPPED:
            if (msg) Equipped(*(const ItemUiEquipped*)msg);
            return true;
        case ITEM_UI_ITEM_TAKEN:
            if (msg) Gone(((const ItemUiBagItem*)msg)->item);
            return true;
        case ITEM_UI_ITEM_UNEQUIPPED:
            if (msg) Gone(((const ItemUiUnequipped*)msg)->item);
            return true;
        default:
            return false;
        }
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Drawing requests that leave out layer 0 have nothing to paint here.
        if (!(content.layerMask & 1)) return;
        UiArtDrawHighlight(frameId, content.client, m_selected ? 1 : 0, m_over ? 1 : 0, PVP_ITEM_ENTRY_LAYER,
                           nullptr);
    }

    // Reacts to button 0 going down and ignores other buttons. The row does not select itself: it
    // reports its index, the list updates its state, and the highlight comes back as a
    // SET_SELECTED message.
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || mouse->button != 0 || !mouse->buttonState) return;
        PvpItemGetCalls().playSound(PVP_ITEM_ENTRY_SOUND);
        // A press flagged as a double click sends the double-click notice in place of the click
        // notice, not in addition to it.
        const bool twice = (mouse->flags & FRAME_MOUSE_DOUBLE_CLICK) != 0;
        FrameNotify(frameId, twice ? PVP_ITEM_ENTRY_NOTIFY_DOUBLE_CLICKED : PVP_ITEM_ENTRY_NOTIFY_CLICKED,
                    m_index, 0);
    }

    void OnMouseHover(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // A missing record counts as the pointer having left.
        m_over = mouse && mouse->over;
        FrameContentInvalidate(frameId);
    }

    // Collects one bit per decoded child text and tells the list once both are in. Example: code 1
    // makes m_decoded 2, then code 2 makes it 6, and READY is sent. A repeat of either code
    // changes no bit and sends nothing more.
    void OnTextDecoded(uintptr_t record) override {
        const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)record;
        // Codes from 32 up would shift past the width of the 32-bit mask, which is undefined in
        // C++.
        if (!decoded || decoded->code >= 32) return;
        const uint32_t before = m_decoded;
        m_decoded |= 1u << decoded->code;
        if (m_decoded == PVP_ITEM_TEXT_DECODED_ALL && before != m_decoded)
            FrameNotify(frameId, PVP_ITEM_ENTRY_NOTIFY_READY, 0, 0);
    }

    // Placement and measuring go through the same Arrange, so the size a row asks for matches how
    // it is laid out. Negative sizes are clamped to 0 first.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, std::max(0.0f, layout.width), std::max(0.0f, layout.height)};
        Arrange(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        MathRect margins = {0, 0, std::max(0.0f, measure.width), std::max(0.0f, measure.height)};
        MathVec2 size = {0, 0};
        Arrange(&margins, &size);
        *measure.result = size;
    }

private:
    // Places (size null) or measures the picture at the left and the title and body beside it.
    void Arrange(MathRect* margins, MathVec2* size) {
        // The spacing unit is half the text height. With a text height of 16, m is 8: 4 is taken
        // off the top and 4 off the bottom, and 8 separates the picture from the texts.
        const float m = FrameGetTextHeight(frameId) / 2;
        FrameMarginsShrink(m / 2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, margins);
        const MathVec2 picture = m_isUnlock ? PVP_ITEM_UNLOCK_IMAGE : PVP_ITEM_ITEM_IMAGE;
        // The picture gets a fixed size from the row kind through the input width and height
        // flags.
        FrameMarginsParams params = {PVP_ITEM_INPUT_SIZE, picture.x, picture.y, {}, {}};
        MathVec2 imageSize = {0, 0}, textSize = {0, 0};
        // Placing the picture uses up its width in margins, so the texts that follow start to its
        // right. The order of the steps matters for that reason.
        if (const uint32_t image = FrameGetChild(frameId, PVP_ITEM_ENTRY_CHILD_IMAGE)) {
            if (size)
                FrameMarginsMeasure(image, PVP_ITEM_PLACE_IMAGE, margins, &imageSize, &params);
            else
                FrameMarginsPlace(image, PVP_ITEM_PLACE_IMAGE, margins, &params);
        }
        FrameMarginsShrink(m, FRAME_MARGINS_LEFT, margins);
        // The title is handled before the body, and each text uses up its height, which puts the
        // body below the title.
        for (uint32_t code : {PVP_ITEM_ENTRY_CHILD_TITLE, PVP_ITEM_ENTRY_CHILD_BODY}) {
            const uint32_t text = FrameGetChild(frameId, code);
            if (!text) continue;
            if (size)
                FrameMarginsMeasure(text, PVP_ITEM_PLACE_TOP, margins, &textSize, nullptr);
            else
                FrameMarginsPlace(text, PVP_ITEM_PLACE_TOP, margins, nullptr);
        }
        // Adds back the spacing taken above. For an item row with m = 8 and texts lower than the
        // picture, the height is 64 + 8 = 72 and the width is 52 + 8 + the text width.
        if (size) *size = {imageSize.x + m + textSize.x, std::max(imageSize.y, textSize.y) + m};
    }

    uint32_t ImageFlags() const {
        uint32_t flags = PVP_ITEM_IMAGE_NO_BACKGROUND;
        // A locked unlock is drawn with the placeholder flag. The lock is looked up on each call,
        // so Refresh picks up a change by asking again.
        if (m_isUnlock && m_index && PvpItemUnlockIsLocked(m_index)) flags |= PVP_ITEM_IMAGE_PLACEHOLDER;
        return flags;
    }
    // Must agree with ImageKind, since the id is read according to the kind. An item row with item
    // 1234 gives 1234 as an item; one at index 7 without an item gives 7 as a PvP item.
    uint32_t ImageId() const { return !m_isUnlock && m_itemId ? m_itemId : m_index; }
    uint32_t ImageKind() const {
        if (m_isUnlock) return GM_CTL_ITEM_TYPE_PVP_UNLOCK;
        return m_itemId ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPE_PVP_ITEM;
    }

    uint32_t Rank() const {
        // Row 0 of an unlock list shares the class of the held unlocks, so its place among them
        // follows from the sort key. Row 0 of an item list has a class of its own ahead of the
        // others.
        if (m_isUnlock) return !m_index || !PvpItemUnlockIsLocked(m_index) ? PVP_RANK_FIRST : PVP_RANK_REST;
        if (!m_index) return PVP_RANK_ROW0;
        return PvpItemRequirementMet(ListAgent(), m_index) ? PVP_RANK_FIRST : PVP_RANK_REST;
    }

    // The list's agent, asked through the view; the row's own when no list answers.
    uint32_t ListAgent() const {
        // The address of this local travels up in the notice, and the list's OnNotify writes its
        // agent through it before FrameNotify returns. If nobody writes, the row's own agent
        // stays.
        uint32_t agent = m_agent;
        FrameNotify(frameId, PVP_ITEM_ENTRY_NOTIFY_AGENT, (uintptr_t)&agent, 0);
        return agent;
    }

    // Row 0 passes chapter 0, because it has no table entry whose value applies.
    PvpItemRowLook Look() const {
        const uint32_t chapters = PvpItemListGetCalls().chapterMaskPvp();
        uint32_t chapter = 0;
        if (m_index)
            chapter =
                m_isUnlock ? ConstItemPvpGetUnlock(m_index)->value : ConstItemPvpGetItem(m_index)->value;
        const bool locked = m_isUnlock && m_index && PvpItemUnlockIsLocked(m_index);
        return PvpItemRowLookFor(m_isUnlock, m_index, locked, m_unmet, chapter, chapters);
    }

    // Rewrites everything that depends on the row's content: both texts, their colours, the
    // enabled state and the chapter tip. It runs at creation and again when the item, the unlocks
    // or the requirement result change.
    void SetTexts() {
        const PvpItemCalls& calls = PvpItemGetCalls();
        const wchar* title = nullptr;
        const wchar* body = nullptr;
        // The index takes priority over the item id, so an item's own text is used just for row 0
        // of an item list. Row 0 without an item, and row 0 of an unlock list, get the fixed title
        // and an empty body.
        if (m_isUnlock && m_index)
            calls.unlockText(m_index, &title, &body);
        else if (!m_isUnlock && m_index)
            calls.pvpItemText(m_index, &title, &body);
        else if (!m_isUnlock && m_itemId)
            calls.itemText(m_itemId, &title, &body);
        else
            title = TextGet(PVP_ITEM_ENTRY_ROW0_TITLE);
        const PvpItemRowLook look = Look();
        // Cleared before the new decode requests, so that READY is sent again when the new texts
        // are in.
        m_decoded = 0;
        Text(PVP_ITEM_ENTRY_CHILD_TITLE, title, look.titleColor);
        Text(PVP_ITEM_ENTRY_CHILD_BODY, body, look.bodyColor);
        FrameEnable(frameId, look.enabled ? 1 : 0);
        // A negative chapter means no tip is set in this pass; a tip set earlier is not cleared
        // here.
        if (look.tipChapter >= 0) {
            TArray<wchar> chapterText, tip;
            TextGetInto(&chapterText, calls.chapterText3((uint32_t)look.tipChapter));
            TextFormatInto(&tip, PVP_ITEM_TEXT_CHAPTER_TIP, TEXT_PARAM_SEGMENT1, chapterText.Ptr());
            // The tip's length is passed in bytes, so the character count is multiplied by the
            // character size.
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)tip.Ptr(),
                            tip.Count() * (unsigned)sizeof(wchar));
        }
    }

    void Text(uint32_t code, const wchar* coded, uint32_t colour) {
        const uint32_t text = FrameGetChild(frameId, code);
        if (!text) return;
        CtlTextSetText(text, coded ? coded : u"");
        CtlTextSetColor(text, colour);
        // The decode request carries the child's code, which comes back in OnTextDecoded and
        // becomes the bit for that text. Null or empty text makes no request.
        if (coded && *coded) FrameDecodeText(frameId, code, coded);
    }

    // Updates the picture's flags for both row kinds, then for item rows checks the requirement
    // again. The texts are rewritten, and so decoded again, only when that result differs from the
    // stored one.
    void Refresh() {
        if (const uint32_t image = FrameGetChild(frameId, PVP_ITEM_ENTRY_CHILD_IMAGE)) {
            FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, ImageFlags(), nullptr);
            FrameContentInvalidate(image);
        }
        if (m_isUnlock) return;
        const bool unmet = m_index && PvpItemRequirementUnmet(ListAgent(), m_index);
        if (unmet == m_unmet) return;
        m_unmet = unmet;
        SetTexts();
    }

    bool HasImage() const { return FrameGetChild(frameId, PVP_ITEM_ENTRY_CHILD_IMAGE) != 0; }

    void Equipped(const ItemUiEquipped& equipped) {
        // Only row 0 stands for the item in the slot; the other rows keep their fixed content.
        if (m_index || !HasImage()) return;
        const uint32_t agent = ListAgent();
        // Equipment messages can concern other inventories or slots, so both must match before the
        // row takes over the item.
        if (equipped.inventory != PvpItemListGetCalls().agentInventory(agent) || equipped.slot != m_slot)
            return;
        // Set before SetTexts, which chooses the item's text by this id.
        m_itemId = equipped.item;
        const GmCtlItemImageItem item = {0, m_itemId, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMsg(FrameGetChild(frameId, PVP_ITEM_ENTRY_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                     (uintptr_t)&item, nullptr);
        SetTexts();
        Refresh();
    }

    void Gone(uint32_t item) {
        // The zero test is needed because a row without an item has m_itemId 0, and a message with
        // item 0 would otherwise match it.
        if (!item || item != m_itemId || !HasImage()) return;
        const GmCtlItemImageItem none = {0, 0, 0};
        FrameSendMsg(FrameGetChild(frameId, PVP_ITEM_ENTRY_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_SET_ITEM,
                     (uintptr_t)&none, nullptr);
    }

    // The result of the last requirement check. Refresh compares against it, and Look turns it
    // into colours and the enabled state.
    bool m_unmet = false;
    uint32_t m_index = 0;
    uint32_t m_itemId = 0;
    // One bit per child code decoded since the last SetTexts.
    uint32_t m_decoded = 0;
    bool m_selected = false;
    uint32_t m_slot = PVP_ITEM_SLOT_NONE;
    bool m_isUnlock;
    bool m_over = false;
    // Taken from the create record; after creation it serves as the fallback in ListAgent.
    uint32_t m_agent = 0;
};

// UiCtlInstance is given just a type, so these two classes fix the constructor flag for each row
// kind.
class PvpItemEntry : public PvpEntry {
public:
    PvpItemEntry() : PvpEntry(false) {}
};
class PvpUnlockEntry : public PvpEntry {
public:
    PvpUnlockEntry() : PvpEntry(true) {}
};

// ---- The list

class PvpListFrame : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlPanelProc;
        record->baseCreateParam = 0;
    }

    void OnCreate(uintptr_t record) override {
        const PvpItemListCreate* create =
            record ? (const PvpItemListCreate*)*(const uintptr_t*)record : nullptr;
        // Why: the window always gives one; a list without it is an empty item list instead of a stop.
        if (!create) LogMsg(LOG_ERROR, "PvpItemListProc: created without its record; an empty item list");
        const PvpItemListCreate none = {0, 0, 0};
        const PvpItemListCreate& c = create ? *create : none;
        // The state is built in memory from MEM_ALLOC, so OnDestroy has to run the destructor by
        // hand and then free it. Told receives this frame as its owner, which ties the state's
        // life to the frame's.
        m_state =
            new (MEM_ALLOC(sizeof(PvpItemList))) PvpItemList(c.agent, c.mask, c.isUnlock != 0, Told, this);
        const uint32_t title = FrameCreate(frameId, 0, PVP_ITEM_LIST_CHILD_TITLE, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(title, PVP_ITEM_LIST_TITLE_STYLE);
        // The view creates a frame list as its page. Rows fetches that page, and the rows are its
        // items.
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        // The sort handler is chosen once, because a list does not change between items and
        // unlocks after creation.
        if (FrameCreate(frameId, PVP_ITEM_LIST_VIEW_STYLE, PVP_ITEM_LIST_CHILD_VIEW, UiCtlViewSkinProc,
                        (uintptr_t)&page, nullptr))
            if (const uint32_t rows = Rows())
                CtlFrameListSetSortHandler(rows, c.isUnlock ? PvpUnlockCompare : PvpItemCompare);
        FrameSubscribeMsg(frameId, PVP_UI_ATTRIB_CHANGED);
        FrameSubscribeMsg(frameId, PVP_UI_UNLOCK_CHANGED);
        if (!c.isUnlock)
            for (uint32_t id : {(uint32_t)ITEM_UI_ITEM_EQUIPPED, (uint32_t)ITEM_UI_ITEM_TAKEN,
                                (uint32_t)ITEM_UI_ITEM_UNEQUIPPED})
                FrameSubscribeMsg(frameId, id);
    }

    // Clearing the pointer matters: the message, notice and timer handlers test it and do nothing
    // once the state is gone.
    void OnDestroy() override {
        if (!m_state) return;
        m_state->~PvpItemList();
        MemFree(m_state);
        m_state = nullptr;
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (!m_state) return false;
        switch (hdr->msgId) {
        case PVP_ITEM_LIST_MSG_GET_SELECTION:
            if (result) *(int32_t*)result = m_state->Selection();
            return true;
        case PVP_ITEM_LIST_MSG_HAS_ROWS:
            if (result) *(uint32_t*)result = m_state->HasRows() ? 1 : 0;
            return true;
        case PVP_ITEM_LIST_MSG_SELECT:
            // The cast keeps the code's sign, since a negative selection means that none is
            // selected. The quiet call is followed by ShowSelection so the rows match the state.
            m_state->SelectQuiet((int32_t)msg);
            ShowSelection();
            return true;
        case PVP_ITEM_LIST_MSG_FILTER:
            if (msg) Filter(*(const PvpItemListFilter*)msg);
            return true;
        case PVP_ITEM_LIST_MSG_REFRESH:
            RefreshRows();
            return true;
        case PVP_ITEM_LIST_MSG_GET_STATE:
            // The pointer stays owned by the list and is valid until OnDestroy.
            if (result) *(const PvpItemList**)result = m_state;
            return true;
        case PVP_UI_ATTRIB_CHANGED:
            // Unlock lists do not act on attribute changes, though they still report the message
            // as handled.
            if (!m_state->IsUnlock()) {
                m_state->OnAttribChanged();
                RefreshRows();
            }
            return true;
        case PVP_UI_UNLOCK_CHANGED:
            // The rows subscribe to this message themselves and update their own texts and
            // pictures. The list brings its state up to date and then sorts, since a newly held
            // unlock changes class.
            m_state->OnUnlockChanged();
            Resort();
            return true;
        case ITEM_UI_ITEM_EQUIPPED:
            if (msg) {
                const ItemUiEquipped& e = *(const ItemUiEquipped*)msg;
                // The state goes first, because ShowRow0 reads row 0's visibility and the
                // selection from it. The row frame updates its picture and text through its own
                // subscription.
                m_state->OnItemEquipped(e.inventory, e.item, e.slot);
                ShowRow0();
            }
            return true;
        case ITEM_UI_ITEM_TAKEN:
            if (msg) {
                const ItemUiBagItem& e = *(const ItemUiBagItem*)msg;
                m_state->OnItemRemoved(e.inventory, e.item);
                ShowRow0();
            }
            return true;
        case ITEM_UI_ITEM_UNEQUIPPED:
            if (msg) {
                const ItemUiUnequipped& e = *(const ItemUiUnequipped*)msg;
                m_state->OnItemUnequipped(e.inventory, e.item, e.slot);
                ShowRow0();
            }
            return true;
        default:
            return false;
        }
    }

    // Row notices arrive wrapped: the row notifies the frame list, which passes the row's record
    // on in wparam, and the view hands that up to here. The outer record is checked before the
    // inner one is read.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (!m_state || n.childCode != PVP_ITEM_LIST_CHILD_VIEW || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !n.wparam)
            return;
        const FrameNotifyRecord& row = *(const FrameNotifyRecord*)n.wparam;
        switch (row.notifyId) {
        case PVP_ITEM_ENTRY_NOTIFY_CLICKED:
            m_state->Click((uint32_t)row.wparam);
            ShowSelection();
            return;
        case PVP_ITEM_ENTRY_NOTIFY_READY:
            // Counts notices, also during a fill, when m_expectedRows is still 0 and CheckReady
            // returns at once.
            ++m_readyRows;
            CheckReady();
            return;
        case PVP_ITEM_ENTRY_NOTIFY_AGENT:
            // Completes the request made by a row's ListAgent by writing through the address it
            // sent.
            if (row.wparam) *(uint32_t*)row.wparam = m_state->Agent();
            return;
        default:
            return;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, std::max(0.0f, layout.width), std::max(0.0f, layout.height)};
        const uint32_t title = FrameGetChild(frameId, PVP_ITEM_LIST_CHILD_TITLE);
        // A hidden title takes no space, so the view then gets the full height.
        if (title && FrameIsShown(title)) {
            FrameMarginsPlace(title, PVP_ITEM_PLACE_TOP, &margins, nullptr);
            FrameMarginsShrink(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        }
        if (const uint32_t view = FrameGetChild(frameId, PVP_ITEM_LIST_CHILD_VIEW))
            FrameMarginsPlace(view, PVP_ITEM_PLACE_FILL, &margins, nullptr);
        // Rows can finish decoding before Filter has set the expected count. Filter invalidates
        // the layout at its end, so this check catches that case.
        CheckReady();
    }

    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer* timer = (const FrameMsgTimer*)record;
        if (!timer || timer->code != PVP_ITEM_SCROLL_TIMER || !m_state) return;
        // Stopping the timer first makes it fire once per start.
        FrameKillTimer(frameId, PVP_ITEM_SCROLL_TIMER);
        const int32_t selection = m_state->Selection();
        const uint32_t rows = Rows(), view = FrameGetChild(frameId, PVP_ITEM_LIST_CHILD_VIEW);
        // Nothing is scrolled when there is no selection or the selected code has no row frame.
        if (selection < 0 || !rows || !view || !CtlFrameListGetItemFrameId(rows, (uint32_t)selection)) return;
        CtlViewScrollData scroll = {};
        CtlViewGetScrollV(view, &scroll);
        const MathRect rect = CtlFrameListGetItemRect(rows, (uint32_t)selection);
        MathVec2 corner = {0, 0};
        FrameMapPoint(&corner, 0, {rect.x0, rect.y0}, view);
        // Moves the scroll position by the distance of the row's top corner from the view's. With
        // position 100 and a mapped y of -40, the new position is 100 + 40 = 140.
        CtlViewSetScrollV(view, scroll.pos - (int32_t)corner.y);
    }

    // The callback given to the state at creation. Outside a filter it passes the code to the
    // owner at once. During one it keeps the latest code, and Filter sends it at the end.
    static void Told(void* owner, int32_t code) {
        PvpListFrame* self = (PvpListFrame*)owner;
        // Why: the state tells during a filter, before the rows exist; the owner hears once they do.
        if (self->m_building) {
            self->m_toldDuringBuild = true;
            self->m_toldCode = code;
            return;
        }
        FrameNotify(self->frameId, PVP_ITEM_LIST_NOTIFY_SELECTED, (uintptr_t)code, 0);
    }

    uint32_t Rows() const {
        const uint32_t view = FrameGetChild(frameId, PVP_ITEM_LIST_CHILD_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }

private:
    // Applies the filter to the state, then rebuilds the row frames from it. The generation is
    // read beforehand so that a filter that leaves it unchanged keeps the existing rows, with
    // their scroll position and decoded texts.
    void Filter(const PvpItemListFilter& filter) {
        const uint32_t generation = m_state->Generation();
        m_building = true;
        m_toldDuringBuild = false;
        const bool taken = m_state->Filter(filter);
        m_building = false;
        if (!taken || generation == m_state->Generation()) return;
        SetTitle();
        // Both counts are cleared before rows are added, so notices that come during the fill
        // count towards this fill and cannot start the timer early.
        m_expectedRows = 0;
        m_readyRows = 0;
        const uint32_t rows = Rows();
        if (rows) {
            CtlFrameListClear(rows);
            const FrameProc proc = m_state->IsUnlock() ? PvpItemUnlockEntryProc : PvpItemListEntryProc;
            for (const PvpItemListRow& row : m_state->Rows()) {
                // The create record is a local of this loop pass; the row copies its fields in
                // OnCreate.
                const PvpItemEntryCreate create = {m_state->Agent(), row.code, row.itemId, m_state->Slot()};
                // The row's code is also its item code in the frame list, which is how later
                // lookups find its frame.
                CtlFrameListAddItem(rows, 0, row.code, proc, (uintptr_t)&create);
                // Hidden rows are still added, so ShowRow0 can reveal row 0 later without a
                // rebuild.
                if (!row.shown) CtlFrameListShowItem(rows, row.code, 0);
            }
        }
        // The rows the fill left; an unlock list's row 0 comes after the fill and is not waited for.
        m_expectedRows = (uint32_t)m_state->Rows().size() - (m_state->IsUnlock() && m_state->Row(0) ? 1 : 0);
        ShowSelection();
        FrameInvalidateLayout(frameId);
        // Sent last, when the rows exist and show the selection, so an owner that queries the list
        // in response sees the finished state.
        if (m_toldDuringBuild) FrameNotify(frameId, PVP_ITEM_LIST_NOTIFY_SELECTED, (uintptr_t)m_toldCode, 0);
    }

    // Item lists have a fixed title. Unlock lists build theirs from the item type and mask, and
    // show the title again in case an earlier filter hid it.
    void SetTitle() {
        const uint32_t title = FrameGetChild(frameId, PVP_ITEM_LIST_CHILD_TITLE);
        if (!title) return;
        if (!m_state->IsUnlock()) {
            CtlTextSetText(title, TextGet(PVP_ITEM_LIST_TITLE_TEXT));
            FrameShow(title, 1);
            return;
        }
        const uint32_t kind = PvpItemGetCalls().upgradeSlotText(m_state->ItemType(), m_state->Mask());
        if (kind == PVP_ITEM_NO_TEXT) {
            FrameShow(title, 0);
            return;
        }
        TArray<wchar> kindText;
        TextGetInto(&kindText, kind);
        CtlTextSetText(title, TextFormat(PVP_ITEM_LIST_UPGRADE_TITLE, TEXT_PARAM_SEGMENT1, kindText.Ptr()));
        FrameShow(title, 1);
    }

    // Each row shows the state's selection.
    void ShowSelection() {
        const uint32_t rows = Rows();
        if (!rows) return;
        // Rows that are not selected are told so as well, which clears the previous highlight.
        for (const PvpItemListRow& row : m_state->Rows())
            if (const uint32_t entry = CtlFrameListGetItemFrameId(rows, row.code))
                FrameSendMsg(entry, PVP_ITEM_ENTRY_MSG_SET_SELECTED, row.selected ? 1 : 0, nullptr);
    }

    void ShowRow0() {
        if (const uint32_t rows = Rows(); rows && CtlFrameListGetItemFrameId(rows, 0))
            if (const PvpItemListRow* row0 = m_state->Row(0))
                CtlFrameListShowItem(rows, 0, row0->shown ? 1 : 0);
        ShowSelection();
    }

    // Rows refresh their own look first, then the state, and the sort comes last because it asks
    // the rows for their current class.
    void RefreshRows() {
        if (const uint32_t rows = Rows())
            for (const PvpItemListRow& row : m_state->Rows())
                if (const uint32_t entry = CtlFrameListGetItemFrameId(rows, row.code))
                    FrameSendMsg(entry, PVP_ITEM_ENTRY_MSG_REFRESH, 0, nullptr);
        m_state->Refresh();
        Resort();
    }

    void Resort() {
        if (const uint32_t rows = Rows()) CtlFrameListSort(rows);
        ShowSelection();
    }

    void CheckReady() {
        // Waits until the notices reach the expected count. An unlock list of 12 rows including
        // row 0 expects 11. The test allows more, since a row can report again after its texts are
        // reset.
        if (!m_expectedRows || m_readyRows < m_expectedRows) return;
        FrameSetTimer(frameId, PVP_ITEM_SCROLL_TIMER, PVP_ITEM_LIST_SCROLL_SECONDS);
        // Zero marks the fill as handled, so later layouts and notices do not start the timer
        // again.
        m_expectedRows = 0;
    }

    PvpItemList* m_state = nullptr;
    uint32_t m_expectedRows = 0, m_readyRows = 0;
    bool m_building = false, m_toldDuringBuild = false;
    // Holds meaning only while m_toldDuringBuild is set.
    int32_t m_toldCode = -1;
};

} // namespace

int32_t PvpItemListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PvpListFrame>::Proc(hdr, msg, result);
}

int32_t PvpItemListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PvpItemEntry>::Proc(hdr, msg, result);
}

int32_t PvpItemUnlockEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PvpUnlockEntry>::Proc(hdr, msg, result);
}

// Returns null for frame 0 or when the frame does not answer. The caller must not free the state
// or keep it past the list's life.
const PvpItemList* PvpItemListGetState(uint32_t listFrameId) {
    const PvpItemList* state = nullptr;
    if (listFrameId) FrameSendMsg(listFrameId, PVP_ITEM_LIST_MSG_GET_STATE, 0, &state);
    return state;
}

// Follows the same path as the list's Rows, from outside: list, view, page, item. A missing step
// gives 0.
uint32_t PvpItemListRowFrame(uint32_t listFrameId, uint32_t code) {
    const uint32_t view = listFrameId ? FrameGetChild(listFrameId, PVP_ITEM_LIST_CHILD_VIEW) : 0;
    const uint32_t rows = view ? CtlViewGetPage(view) : 0;
    return rows ? CtlFrameListGetItemFrameId(rows, code) : 0;
}
