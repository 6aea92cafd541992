// GmCtlSkListGroup.cpp: the skill list's group and entry frames.
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <cmath>
#include <string>

namespace {

// Builds the skill list's collapsible groups and the entries inside them. A group frame holds an
// optional header and a selectable frame list whose items are the entry frames. Commands come down
// from the owner as messages, and the player's actions climb back as notifications, which the
// group turns from the entries' private numbers into its own. Copies of one skill are told apart
// by item code: the skill id in the low 16 bits, the copy index above them, without gaps. An entry
// shows nothing until it has been given a view mode.
constexpr uint32_t SKG_HEADER_TEXT = 59833, SKG_TAGGED_NAME = 31485, SKG_TAG_903 = 903, SKG_TAG_904 = 904;
constexpr float SKG_INDENT = 10, SKG_DRAG_SIZE = 56, SKG_ROW_HEIGHT = 26;
constexpr uint32_t SKG_GAMEPAD_FLAGS = 48;
constexpr uint32_t SKG_DRAG_HOTKEY_NONE = 8;

// Sent by an entry to its list. The group meets them wrapped in CTL_FRAMELIST_NOTIFY_ITEM, with
// the entry's item code as childCode, and acts on the last three.
enum : unsigned {
    SKG_ENTRY_NOTIFY_SELECT = 8,
    SKG_ENTRY_NOTIFY_DRAG_SIZE = 9,
    SKG_ENTRY_NOTIFY_DRAG_ALLOW = 10,
    SKG_ENTRY_NOTIFY_RESORT = 11,
};

// Returns 0 for no tag, which the callers test for. With both bits set (flags 0x6) the first test
// decides, giving 903.
uint32_t SkgEntryTag(uint32_t flags) {
    if (flags & SKILL_LIST_ENTRY_TAG_903) return SKG_TAG_903;
    if (flags & SKILL_LIST_ENTRY_TAG_904) return SKG_TAG_904;
    return 0;
}

// ---- Entry

class CSkListEntry : public UiCtlHandler {
public:
    // The record leads to the creation parameter, here the SkillListEntryData that Add was given.
    // Its fields are copied, so it need only last through the creation. The name is requested with
    // code 0 and reaches the entry through OnTextDecoded.
    void OnCreate(uintptr_t record) override {
        const auto* data = (const SkillListEntryData*)*(const uintptr_t*)record;
        if (!data || !data->skillId) ASSERT_TEXT("m_skillId");
        m_skillId = data->skillId;
        m_flags = data->flags;
        FrameDecodeText(frameId, 0, TextGet(ConstSkillGetData(m_skillId)->nameText));
        SetTooltip();
        FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    }
    void OnDestroy() override {
        // An entry can be removed in the middle of its own drag; the floating image then has to go
        // with it.
        if (m_dragging) FrameDestroyDragFrame();
    }
    // Code 1, unlike the 0 used at creation, refreshes the name without making OnTextDecoded ask
    // for a new sort.
    void OnUiScale(uintptr_t) override { FrameDecodeText(frameId, 1, TextGet(ConstSkillGetData(m_skillId)->nameText)); }
    // Until the first text arrives m_name is empty, so a comparison by name may have put the entry
    // in the wrong place. The code 0 decode therefore asks the group to sort this item again.
    void OnTextDecoded(uintptr_t record) override {
        const auto* decoded = (const FrameMsgTextDecoded*)record;
        if (!decoded || !decoded->text) return;
        m_name = decoded->text;
        if (m_viewMode == 2) SetRowName();
        if (decoded->code == 0) FrameNotify(frameId, SKG_ENTRY_NOTIFY_RESORT, 0, 0);
    }
    // The two tile modes have fixed sizes, a row takes the width offered, and mode 3 takes no room
    // at all.
    void OnMeasure(uintptr_t record) override {
        const auto& m = *(const FrameMsgMeasure*)record;
        switch (m_viewMode) {
            case 0: *m.result = {84, 84}; break;
            case 1: *m.result = {44, 44}; break;
            case 2: *m.result = {m.width, SKG_ROW_HEIGHT}; break;
            default: *m.result = {0, 0}; break;
        }
    }
    // Coordinates start at the bottom left, so top is the larger value. Tiles inset the image by 2
    // on each side: 84 leaves 80, 44 leaves 40. In a row 200 wide and 26 high the image is 23
    // square at x 1, y 3. The name starts at x 27 and is 166 wide; a tag 40 wide sits at x 158 and
    // cuts the name to 126.
    void OnLayout(uintptr_t record) override {
        const auto& l = *(const FrameMsgLayout*)record;
        const uint32_t image = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE);
        if (m_viewMode < 2) {
            if (image) FrameSetRect(image, {2, 2}, {std::max(l.width - 4, 0.f), std::max(l.height - 4, 0.f)});
            return;
        }
        if (m_viewMode != 2) return;
        float left = 0, bottom = 1, right = l.width, top = l.height;
        if (const uint32_t sel = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION))
            FrameSetRect(sel, {left, bottom}, {right - left, top - bottom});
        left += 1;
        const float side = std::max(l.height - 3, 0.f);
        if (image) FrameSetRect(image, {left, top - side}, {side, side});
        left += side;
        right -= 2;
        if (const uint32_t tag = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG)) {
            MathVec2 size{};
            FrameGetPreferredSize(&size, tag);
            FrameSetRect(tag, {right - size.x, top - 8 - size.y}, size);
            right -= size.x;
        }
        left += 3, right -= 5, top -= 8;
        if (const uint32_t name = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME)) {
            MathVec2 size{};
            FrameGetPreferredSize(&size, name);
            FrameSetRect(name, {left, top - size.y}, {std::max(right - left, 0.f), size.y});
        }
    }
    // In row mode the tooltip's side depends on where the row stands on the screen, so a move must
    // choose it again.
    void OnRectChanged(uintptr_t) override { PlaceTooltip(); }
    // The record is the on/off value itself, not a pointer. In view mode 3 neither child exists
    // and nothing happens.
    void OnMouseHover(uintptr_t record) override {
        const uint32_t on = (uint32_t)record;
        if (m_viewMode < 2) {
            if (const uint32_t image = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE))
                FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, on, nullptr);
        } else if (const uint32_t sel = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION)) {
            FrameSendMsg(sel, GM_CTL_SELECTION_MSG_HIGHLIGHT, on, nullptr);
        }
    }
    void OnMouseDown(uintptr_t record) override {
        const auto& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // Any handler of the notifications below may destroy this entry. The id is kept in a local
        // so that validity can be tested without reading a member of an object that may be gone.
        const uint32_t self = frameId;
        FrameNotify(self, SKG_ENTRY_NOTIFY_SELECT, 0, 0);
        if (!FrameIsValid(self)) return;
        // Dragging is off unless the parent writes a nonzero value here; the pointer travels up
        // through the group unchanged.
        uint32_t allow = 0;
        FrameNotify(self, SKG_ENTRY_NOTIFY_DRAG_ALLOW, 0, (uintptr_t)&allow);
        if (!FrameIsValid(self) || !allow) return;
        float size[2] = {SKG_DRAG_SIZE, SKG_DRAG_SIZE};
        FrameNotify(self, SKG_ENTRY_NOTIFY_DRAG_SIZE, 0, (uintptr_t)size);
        if (!FrameIsValid(self)) return;
        // A press can come while an earlier image is still up; it is removed before m_dragging is
        // taken over by the new one.
        if (m_dragging) FrameDestroyDragFrame();
        // The last pair is half the size, the middle of the image: 28, 28 for the preset 56.
        const uint32_t drag = FrameCreateDragFrame(0, Controls::SkillImage::Proc, 0, {size[0], size[1]},
                                                   {size[0] / 2, size[1] / 2});
        SetUpImage(drag);
        // Set before FrameDragBegin, so that a drag end arriving from within that call would
        // already find an image to remove.
        m_dragging = true;
        const GmCtlSkListDragData data = {m_skillId, m_agentId, SKG_DRAG_HOTKEY_NONE};
        FrameDragBegin(self, 0, 0, GM_CTL_SKILL_LIST_DRAG_OP, &data, sizeof(data));
    }
    bool AnswerMsg(const FrameMsgHdr*, uintptr_t msg, void* result, int32_t*);
    void SetViewMode(uint32_t mode);

    // View mode 3 is the state before the first SET_VIEW_MODE: no children and zero size. Agent 0
    // means none. The skill id and flags are fixed at creation.
    uint32_t m_skillId = 0, m_flags = 0, m_agentId = 0, m_viewMode = 3;
    // True while this entry has a floating drag image to destroy. GmCtlSkListEntryProc clears it
    // from outside the class.
    bool m_dragging = false;
    std::u16string m_name;

private:
    // The agent is part of the tooltip's creation data, so the tooltip is set anew whenever the
    // agent changes. Without an agent it is created with POWER_RANGE.
    void SetTooltip() {
        TipSkillMsgCreate create{};
        create.skillId = m_skillId;
        if (m_agentId) {
            create.powerType = TipSkillMsgCreate::POWER_AGENT;
            create.agentId = m_agentId;
        } else {
            create.powerType = TipSkillMsgCreate::POWER_RANGE;
        }
        FrameSetTooltip(frameId, 0, GmTipSkillProc, (uintptr_t)&create, sizeof(create));
        PlaceTooltip();
    }
    void PlaceTooltip() {
        if (m_viewMode < 2) {
            FrameSetTooltipPlacement(frameId, 12, 3, {0, 0});
            return;
        }
        // The row's centre, mapped to the root, is compared with half the root's width: on a root
        // 1000 wide a centre at 300 takes the first placement, one at 500 or more the second.
        MathVec2 size{}, root{}, centre{};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        FrameGetRootSize(&root);
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        if (centre.x < root.x / 2) FrameSetTooltipPlacement(frameId, 3, 12, {0, 0});
        else FrameSetTooltipPlacement(frameId, 5, 10, {0, 0});
    }
    // Shared by the entry's own image and the drag image, so both look alike. It only turns the
    // unavailable look on, so it expects a freshly created image.
    void SetUpImage(uint32_t image) {
        if (!GmSkillIsAvailable(m_skillId)) FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_UNAVAILABLE, 1, nullptr);
        // The flag's bit is 0x1, so the masked value is already 0 or 1.
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, m_flags & SKILL_LIST_ENTRY_DESATURATED, nullptr);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillId, nullptr);
    }
    void SetRowName() {
        const uint32_t name = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
        // Only view mode 2 creates a name child.
        if (!name) return;
        // A tag is shown in one place: inside the name text here, or, for a desaturated entry, in
        // the separate tag child made by SetViewMode.
        const uint32_t tag = SkgEntryTag(m_flags);
        // Why the second string for the tag: the name is the first, and a text shows only the first of two
        // parameters of one place.
        if (tag && !(m_flags & SKILL_LIST_ENTRY_DESATURATED))
            CtlTextSetText(name, TextFormat(SKG_TAGGED_NAME, TEXT_PARAM_STR1, m_name.c_str(), TEXT_PARAM_SEGMENT1 + 1,
                                            TextGet(tag)));
        else CtlTextSetLiteral(name, m_name.c_str());
    }
};

// Changes mode by destroying the children and building the new mode's set, even if the mode is the
// same. Mode 3 leaves the entry bare.
void CSkListEntry::SetViewMode(uint32_t mode) {
    if (mode > 3) ASSERT_TEXT("No valid case for switch variable 'm_viewMode'");
    m_viewMode = mode;
    // The loop covers codes 0 up to the tag's; a new child with a higher code would survive the
    // rebuild unless this bound grows too.
    for (uint32_t code = 0; code <= GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG; ++code)
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
    if (mode < 3) {
        const uint32_t image =
            FrameCreate(frameId, 0x300, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE, Controls::SkillImage::Proc, 0, nullptr);
        // The image takes no mouse input itself, so presses and hovering reach the entry, which
        // handles both.
        FrameSetMouseMask(image, 0, 0xFFFFFFFF);
        SetUpImage(image);
    }
    if (mode == 2) {
        const uint32_t sel =
            FrameCreate(frameId, 0x300, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr);
        // Puts the selection on a layer below the image and the texts of the row.
        FrameSetDepthLayer(sel, -1);
        const uint32_t name = FrameCreate(frameId, 0x80100, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(name, 0);
        const uint32_t skillFlags = ConstSkillGetData(m_skillId)->flags;
        // The order decides: a skill with both flags gets the barred colour. With neither, the
        // text keeps its default colour.
        if (skillFlags & SKILLFLAG_MISSION_BARRED) CtlTextSetColor(name, GM_CTL_SKILL_LIST_NAME_COLOUR_BARRED);
        else if (skillFlags & SKILLFLAG_ELITE) CtlTextSetColor(name, GM_CTL_SKILL_LIST_NAME_COLOUR_ELITE);
        const uint32_t tag = SkgEntryTag(m_flags);
        if (tag && (m_flags & SKILL_LIST_ENTRY_DESATURATED)) {
            const uint32_t tagText =
                FrameCreate(frameId, 0x88100, GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(tagText, 2);
            CtlTextSetText(tagText, TextGet(tag));
        }
        // Needs the name child made above. If the name has not been decoded yet the row stays
        // blank, and OnTextDecoded fills it later.
        SetRowName();
    }
    // The tile and row modes place the tooltip differently, and their sizes differ, so placement,
    // layout and size are all renewed.
    PlaceTooltip();
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

bool CSkListEntry::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
    switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED: {
            const uint32_t on = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED ? 1 : 0;
            // With this style the selected look is not switched on. Deselecting still goes
            // through, which does no harm to an entry that never showed it.
            if (on && FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD)) return true;
            if (m_viewMode < 2) {
                if (const uint32_t image = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE))
                    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET, on, nullptr);
            } else if (const uint32_t sel = FrameGetChild(frameId, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION)) {
                FrameSendMsg(sel, GM_CTL_SELECTION_MSG_SELECT, on, nullptr);
            }
            return true;
        }
        // The pointer leads into m_name and holds only until the next decoded text or the end of
        // the entry; a caller that needs it longer must copy it.
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME:
            if (!result) ASSERT_TEXT("decodedText");
            *(const wchar**)result = m_name.c_str();
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY:
            if (!result) ASSERT_TEXT("entry");
            *(SkillListEntryData*)result = {m_skillId, m_flags};
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT:
            m_agentId = (uint32_t)msg;
            SetTooltip();
            return true;
        case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE:
            SetViewMode((uint32_t)msg);
            return true;
        default: return false;
    }
}

// ---- Group

void SkgGridLayout(const TArray<uint32_t>& items, const FrameMsgLayout& msg) {
    if (items.Count() == 0) return;
    MathVec2 item{};
    // The first item's size stands for all, which works because the group gives its entries one
    // common view mode.
    FrameGetPreferredSize(&item, items[0]);
    float margin = 0;
    unsigned perRow = 1;
    GmCtlSkListGrid(msg.width, item.x, &margin, &perRow);
    for (unsigned n = 0; n < items.Count(); ++n) {
        // Rows fill from the top down while y grows upwards. With width 300, height 168 and items
        // of 84 there are 3 per row and a margin of 24, so item 4 lands at x 108, y 0.
        const float x = margin + (float)(n % perRow) * item.x, y = msg.height - (float)(n / perRow + 1) * item.y;
        FrameSetRect(items[n], {x, y}, item);
    }
}

// Uses the same grid calculation as SkgGridLayout; if the two differed, the last row could fall
// outside the measured height.
void SkgGridMeasure(const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
    if (items.Count() == 0) {
        *msg.result = {0, 0};
        return;
    }
    MathVec2 item{};
    FrameGetPreferredSize(&item, items[0]);
    float margin = 0;
    unsigned perRow = 1;
    GmCtlSkListGrid(msg.width, item.x, &margin, &perRow);
    // Rounds up so that a partly filled row counts: 7 entries at 3 per row make (7 + 2) / 3 = 3
    // rows. perRow is at least 1, so the division holds.
    const unsigned rows = (items.Count() + perRow - 1) / perRow;
    *msg.result = {(float)perRow * item.x, (float)rows * item.y};
}

// One group. It keeps the agent and view mode itself, besides passing them to its entries, because
// entries added later must receive them too. It reports a header click but leaves opening and
// closing to its owner.
class CSkListGroup : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const auto* create = (const GmCtlSkListGroupCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        if (create->name) m_name = create->name;
        m_sortCode = create->sortCode;
        const uint32_t noCard = FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
        // A group without a name gets no header: the player has nothing to close it with, and its
        // entries are not indented.
        if (!m_name.empty()) {
            const uint32_t header = FrameCreate(frameId, 0x300, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER,
                                                UiCtlGroupHeaderProc, (uintptr_t)m_name.c_str(), nullptr);
            FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, nullptr);
        }
        // The no-card style is handed down to the list here and to the items in Add, because an
        // entry tests its own styles when it is selected.
        m_entries = FrameCreate(frameId, 0x8300 | noCard, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES, CtlFrameListSelProc,
                                0, nullptr);
        if (create->compare) FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (uintptr_t)create->compare, nullptr);
        FrameShow(m_entries, m_expanded);
        UpdateHeaderText();
    }
    // The header takes the top and the list the rest. In a group 300 wide and 200 high with a
    // header of 24, the header lies at y 176 and the list is 290 by 176 at x 10. A closed group
    // leaves its hidden list's rectangle alone.
    void OnLayout(uintptr_t record) override {
        const auto& l = *(const FrameMsgLayout*)record;
        float top = l.height, left = 0;
        if (const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER)) {
            MathVec2 size{};
            FrameMeasure(&size, header, {l.width, 0});
            top -= size.y;
            FrameSetRect(header, {0, top}, {l.width, size.y});
            left = SKG_INDENT;
        }
        if (m_expanded) FrameSetRect(m_entries, {left, 0}, {std::max(l.width - left, 0.f), std::max(top, 0.f)});
    }
    // Must mirror OnLayout, indent included, since the width decides the number of columns: in a
    // group 425 wide, tiles of 84 would fit 5 across, but in the 415 left after the indent only 4.
    // A closed group is as high as its header.
    void OnMeasure(uintptr_t record) override {
        const auto& m = *(const FrameMsgMeasure*)record;
        float height = 0, left = 0;
        if (const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER)) {
            MathVec2 size{};
            FrameMeasure(&size, header, {m.width, 0});
            height += size.y;
            left = SKG_INDENT;
        }
        if (m_expanded) {
            MathVec2 size{};
            FrameMeasure(&size, m_entries, {std::max(m.width - left, 1.f), 0});
            height += size.y;
        }
        *m.result = {m.width, height};
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*);

private:
    // Tries copy 0, 1, 2 and so on until a code is missing, so it is right only while the copies
    // have no gaps. With skill 5 listed twice, codes 5 and 65541 are found, 131077 is not, and the
    // count is 2.
    uint32_t CopyCount(uint32_t skill) const {
        uint32_t count = 0;
        while (count < (1u << 16) && CtlFrameListGetItemFrameId(m_entries, (count << 16) + skill)) ++count;
        return count;
    }
    // The count is part of the header text, so this runs after each change of m_entryCount.
    void UpdateHeaderText() {
        const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER);
        if (!header) return;
        FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                     (uintptr_t)TextFormat(SKG_HEADER_TEXT, TEXT_PARAM_SEGMENT1, m_name.c_str(), TEXT_PARAM_NUM1,
                                           m_entryCount),
                     nullptr);
    }
    void Add(const SkillListEntryData& entry) {
        const uint32_t copy = CopyCount(entry.skillId);
        // A larger id would spill into the copy index: 65541 would be the code of the second copy
        // of skill 5.
        if (entry.skillId >= (1u << 16)) ASSERT_TEXT("skillId < (1 << 16)");
        if (copy >= (1u << 16)) ASSERT_TEXT("copyIndex < (1 << 16)");
        const uint32_t noCard = FrameTestStyles(frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
        const uint32_t item =
            CtlFrameListAddItem(m_entries, noCard, (copy << 16) + entry.skillId, GmCtlSkListEntryProc, (uintptr_t)&entry);
        // A new entry starts with no agent and in view mode 3, so the group's current values are
        // sent at once. If the group has no view mode yet, the entry stays bare until one is set.
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, m_agentId, nullptr);
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE, m_viewMode, nullptr);
        ++m_entryCount;
        UpdateHeaderText();
        FrameSetGamepadFlags(item, SKG_GAMEPAD_FLAGS, 0);
    }
    // Takes the copy with the highest index, which keeps the codes free of gaps for CopyCount: of
    // three copies of skill 5, 131077 goes. The skill must be listed; callers have to check first.
    void Remove(uint32_t skill) {
        const uint32_t copies = CopyCount(skill);
        if (!copies) ASSERT_TEXT("skillCopyCount");
        CtlFrameListRemoveItem(m_entries, skill + ((copies - 1) << 16));
        if (!m_entryCount) ASSERT_TEXT("m_entryCount");
        --m_entryCount;
        UpdateHeaderText();
    }
    // The next item is looked up from the current one's code after f returns, so f must not remove
    // the item it is given.
    template <typename F> void EachEntry(F f) const {
        uint32_t item = 0, code = 0;
        CtlFrameListGetRelatedItem(m_entries, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            f(item, code);
            CtlFrameListGetRelatedItem(m_entries, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
        }
    }
    // Both fields are 0 without a selection, which cannot be mistaken for an entry because an
    // entry's skill id is nonzero.
    SkillListSelection Selection() const {
        CtlFrameListSelection sel{};
        FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_GET_SELECTION, 0, &sel);
        SkillListSelection out = {0, 0};
        if (!sel.hasSelection) return out;
        const uint32_t item = CtlFrameListGetItemFrameId(m_entries, sel.code);
        if (!item) ASSERT_TEXT("itemFrameId");
        SkillListEntryData data{};
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, 0, &data);
        return {data.skillId, data.flags};
    }

    std::u16string m_name;
    // Backs the pointer that GET_TEXT returns, so that it stays valid after the message is
    // answered.
    TArray<wchar> m_decoded;
    // m_expanded is 0 or 1 and is handed on as a message value. m_entryCount counts copies
    // separately and must change together with the list, in Add and Remove.
    uint32_t m_entries = 0, m_agentId = 0, m_entryCount = 0, m_expanded = 1, m_sortCode = 0xFFFFFFFF, m_viewMode = 3;
};

void CSkListGroup::OnNotify(uintptr_t record) {
    const auto& n = *(const FrameNotifyRecord*)record;
    const uint32_t self = frameId;
    if (n.childCode == GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER && n.childId != m_entries) {
        if (n.notifyId == 7) {
            // m_expanded is not changed here; the owner decides and answers with SET_EXPANDED,
            // possibly before this call returns.
            FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_HEADER, 0, 0);
            // Why: the header's button turns by itself; a list that keeps no state (no agent) leaves the
            // group as it was, so the header shows the group's state again.
            if (FrameIsValid(self))
                if (const uint32_t header = FrameGetChild(self, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER))
                    FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, nullptr);
        } else if (n.notifyId == 8 && n.wparam == 0) {
            // Lets the owner sort the groups again, much as a decoded entry name does for the
            // items inside a group.
            FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_RESORT, 0, 0);
        }
        return;
    }
    if (n.childId != m_entries) return;
    switch (n.notifyId) {
        case CTL_FRAMELIST_NOTIFY_DESELECTED: FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_CLEARED, 0, 0); break;
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            // The owner first hears that this group has a selection, then which entry it is. The
            // first handler may destroy the group, hence the test. The selection is read
            // afterwards, so it reflects whatever that handler did, and the pointer to it lasts
            // only for the second notification.
            FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED, 0, 0);
            if (!FrameIsValid(self)) return;
            const SkillListSelection sel = Selection();
            FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_ENTRY, (uintptr_t)&sel, 0);
            break;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM: {
            // wparam holds the entry's own notification record. Its lparam is passed on untouched,
            // so what the parent writes as drag size or permission lands directly in the locals of
            // the entry's OnMouseDown.
            const auto& item = *(const FrameNotifyRecord*)n.wparam;
            if (item.notifyId == SKG_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, item.wparam, item.lparam);
            else if (item.notifyId == SKG_ENTRY_NOTIFY_DRAG_ALLOW)
                FrameNotify(self, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOW, item.wparam, item.lparam);
            else if (item.notifyId == SKG_ENTRY_NOTIFY_RESORT)
                CtlFrameListResortItem(m_entries, item.childCode);
            break;
        }
        default: break;
    }
}

bool CSkListGroup::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
    switch (hdr->msgId) {
        // 85 and 86 are also what the list of groups sends an item it deselects and selects.
        case GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION:
            FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_CLEAR_SELECTION, 0, nullptr);
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST: {
            CtlFrameListSelection sel{};
            FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_GET_SELECTION, 0, &sel);
            // An existing selection is kept; otherwise the list's first item is chosen, and an
            // empty group does nothing.
            if (sel.hasSelection) return true;
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedItem(m_entries, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            if (item) FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_SELECT_ITEM, code, nullptr);
            return true;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_ADD: Add(*(const SkillListEntryData*)msg); return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE: Remove((uint32_t)msg); return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY:
            if (!result) ASSERT_TEXT("isEmpty");
            *(uint32_t*)result = CtlFrameListIsEmpty(m_entries) ? 1 : 0;
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_TEXT: {
            if (!result) ASSERT_TEXT("decodedText");
            // The buffer is reused, so an earlier answer is invalid after the next GET_TEXT.
            // Without a header, or before its name is known, the terminator added below makes the
            // answer an empty string.
            m_decoded.Clear();
            if (const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER))
                FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_GET_NAME, (uintptr_t)&m_decoded, nullptr);
            if (m_decoded.Count() == 0 || m_decoded[m_decoded.Count() - 1] != 0) m_decoded.Add(0);
            *(const wchar**)result = m_decoded.Ptr();
            return true;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION:
            if (!result) ASSERT_TEXT("selection");
            *(SkillListSelection*)result = Selection();
            return true;
        // Ids of 65,536 and above answer 0 instead of being looked up, since they would match the
        // codes of other skills' copies.
        case GM_CTL_SKILL_LIST_GROUP_MSG_COPY_COUNT:
            if (!result) ASSERT_TEXT("copyCount");
            *(uint32_t*)result = (uint32_t)msg < (1u << 16) ? CopyCount((uint32_t)msg) : 0;
            return true;
        // Appends in list order without clearing the array, so one array can collect the entries
        // of several groups.
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES: {
            auto* out = (TArray<SkillListEntryData>*)msg;
            if (!out) ASSERT_TEXT("skillEntries");
            EachEntry([&](uint32_t item, uint32_t) {
                SkillListEntryData data{};
                FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, 0, &data);
                out->Add(data);
            });
            return true;
        }
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE:
            if (!result) ASSERT_TEXT("sortCode");
            *(uint32_t*)result = m_sortCode;
            return true;
        // The first copy has index 0, so its item code is the skill id itself. An id that is not
        // listed or too large is ignored.
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT:
            if ((uint32_t)msg < (1u << 16) && CtlFrameListGetItemFrameId(m_entries, (uint32_t)msg)) {
                FrameSendMsg(m_entries, CTL_FRAMELIST_MSG_SELECT_ITEM, (uint32_t)msg, nullptr);
                // Selecting may have led to the group's destruction, so the id comes from the
                // message header and is tested before use.
                if (FrameIsValid(hdr->frameId)) FrameNotify(hdr->frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTED, 0, 0);
            }
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT:
            m_agentId = (uint32_t)msg;
            EachEntry([&](uint32_t item, uint32_t) { FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, msg, nullptr); });
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW_MODE:
            // Stored for entries added later, then sent to the present ones. Modes 0 and 1 use the
            // grid functions; the others pass null, leaving the arrangement to the list.
            m_viewMode = (uint32_t)msg;
            EachEntry([&](uint32_t item, uint32_t) { FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE, msg, nullptr); });
            CtlFrameListSetLayoutFunc(m_entries, m_viewMode < 2 ? SkgGridLayout : nullptr);
            CtlFrameListSetMeasureFunc(m_entries, m_viewMode < 2 ? SkgGridMeasure : nullptr);
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED:
            // Any nonzero value opens the group. The list has to be hidden as well, because
            // OnLayout merely skips it when closed, and the size is invalidated because the
            // group's height changes.
            m_expanded = msg ? 1 : 0;
            if (const uint32_t header = FrameGetChild(frameId, GM_CTL_SKILL_LIST_GROUP_CHILD_HEADER))
                FrameSendMsg(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, m_expanded, nullptr);
            FrameShow(m_entries, m_expanded);
            FrameInvalidateLayout(frameId);
            FrameInvalidateSize(frameId);
            return true;
        default: return false;
    }
}

} // namespace

// Finds how many entries fit across and the margin that centres them. Width 300 with entries of 84
// gives 3 and a margin of 24. Width 50 still gives 1, with the margin held at 0 rather than -17. A
// width or entry width of 0 also gives 1.
void GmCtlSkListGrid(float width, float entryWidth, float* margin, unsigned* perRow) {
    unsigned n = entryWidth > 0 && width > 0 ? (unsigned)std::floor(width / entryWidth) : 1;
    if (n == 0) n = 1;
    *perRow = n;
    *margin = std::max((width - (float)n * entryWidth) / 2, 0.f);
}

int32_t GmCtlSkListGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CSkListGroup>::Proc(hdr, msg, result);
}

int32_t GmCtlSkListEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The drag this entry began has ended (dropped or cancelled): its floating image goes.
    if (hdr->msgId == FRAME_MSG_DRAG_END && hdr->param && *hdr->param) {
        CSkListEntry* entry = (CSkListEntry*)*hdr->param;
        if (entry->m_dragging) {
            // Cleared before the image is destroyed, so that a further drag end or the entry's
            // OnDestroy will not destroy it a second time.
            entry->m_dragging = false;
            FrameDestroyDragFrame();
        }
    }
    return UiCtlInstance<CSkListEntry>::Proc(hdr, msg, result);
}
