// GmMobileActionCluster.cpp: the mobile HUD's action cluster with its targeting buttons and weapon button,
// the weapon cluster and its bar, the action image strip and the mobile menu with its pages.
#include "Vq/Ui/Game/GmMobileActionCluster.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/Game/GmWeaponBar.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <string_view>
#include <vector>

namespace {

// Builds touch HUD widgets as frame procedures: the exported functions mostly hand messages to a
// per-frame handler class, and two handle theirs directly without state of their own. Handlers
// create their children under fixed child codes, then look them up by code at layout, so a child
// that failed to be created is passed over. Clicks travel upward: a button notifies its parent,
// and the parent turns the child code into a value or action and notifies its own parent. The
// agent travels downward from the cluster to its slots. Sizes are shares of the space given, not
// fixed pixels.
constexpr uint32_t GM_CLUSTER_ROWS = 10, GM_CLUSTER_COLS = 12;
constexpr unsigned GM_CLUSTER_SLOTS = 8;
// The slot number serves as child code and as creation parameter. SendAgent walks codes 0 to
// GM_CLUSTER_SLOTS - 1, so the table's slot values must cover exactly that range.
struct GmClusterSlotCell {
    uint32_t column, row, slot;
};
// The lower-left cell of each slot's 2 x 2 block.
constexpr GmClusterSlotCell MOBILE_SLOT_CELLS[GM_CLUSTER_SLOTS] = {
    {1, 3, 0}, {3, 3, 1}, {1, 1, 2}, {3, 1, 3}, {7, 8, 4}, {9, 8, 5}, {7, 6, 6}, {9, 6, 7},
};
// The targeting buttons' key actions: next or previous agent, nearest agent, previous or next agent.
constexpr uint32_t GM_CLUSTER_BUTTON_ACTIONS[3] = {158, 147, 149};
constexpr uint32_t GM_CLUSTER_ART_FILE = 382154;
constexpr unsigned GM_CLUSTER_IMAGES = 4;
constexpr unsigned GM_CLUSTER_IMAGE_FORMAT = 17;
constexpr uint32_t GM_CLUSTER_IMAGE_OPERATION = 7;
constexpr uint32_t GM_CLUSTER_SLOT_STYLE = 0x8000;
constexpr uint32_t GM_CLUSTER_MAP_OUTPOST = 0;
constexpr float GM_CLUSTER_BUTTON_OVERHANG = -8.0f;
// The first reports a plain click, also the one received from child buttons; the second carries a
// targeting key action as its value.
constexpr unsigned GM_NOTIFY_CLICKED = 7, GM_NOTIFY_TARGET = 8;
FrameProc s_clusterSlotProc = nullptr; // tests: the slots' procedure in place of the skill-bar slot's

constexpr uint32_t GM_WEAPON_BAR_STYLE = 0x80;
constexpr float GM_IMAGES_ENTRY_SHARE = 0.9f;

constexpr uint32_t GM_MENU_BASE_FLAGS = 0x41;
constexpr uint32_t GM_MENU_TEXT_LITERAL = 8;
constexpr uint32_t GM_MENU_PAGE_STYLE = 0x80;
constexpr float GM_MENU_WIDE_ASPECT = 1.618f;
struct GmMenuInsets {
    float left, bottom, right, top;
};
// Shares of the screen's width and height. Row 0 serves shapes narrower than GM_MENU_WIDE_ASPECT,
// row 1 those at or above it.
constexpr GmMenuInsets MOBILE_MENU_INSETS[2] = {{0.005f, 0.0f, 0.005f, 0.01f}, {0.0625f, 0.0f, 0.0625f, 0.015f}};
// The pages' windows by their floating-dialog names; page 10 is the options page, 4 and 15 the attributes.
constexpr const char16_t* GM_MENU_PAGES[GM_MOBILE_MENU_NO_PAGE] = {
    nullptr,      u"Friends",       u"Guild",     u"HelpGuide",     u"Attributes",  u"Inventory",
    u"InvAccount", u"InvAuxiliary", u"MapWindow", u"ObserveSelect", u"OptionsPage", u"PartySearch",
    u"PvpItemCreate", u"Quest",     u"ScoreChart", u"Attributes",   u"DlgTrade",
};

// ---- Action cluster

class GmActionCluster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmMobileActionClusterCreate* create = *(const GmMobileActionClusterCreate* const*)record;
        // The record holds a pointer that may be null, in which case the defaults apply. The copy
        // lets the rest of the method read the parameters without checking again.
        const GmMobileActionClusterCreate params = create ? *create : GmMobileActionClusterCreate{};
        FrameSetMouseMask(frameId, 0, ~0u);
        // Paired with the release in OnDestroy, one for each cluster; a change to either must keep
        // the two balanced.
        GmWeaponSlotAcquireArt();
        // Just the usable and outpost flags are passed on to the slots; other bits of the record's
        // flags stop here.
        uint32_t slotStyle = (params.flags & GM_MOBILE_CLUSTER_USABLE) | GM_CLUSTER_SLOT_STYLE;
        if (params.flags & GM_MOBILE_CLUSTER_OUTPOST) slotStyle |= GM_MOBILE_CLUSTER_OUTPOST;
        // The mode's second field follows the map currently loaded, while the outpost style bit
        // above follows the creator's flags, so the two come from separate sources. The mode is a
        // local sent by address, valid only until this method returns.
        const GmSkSlotMode mode = {0, MissionCliGetMap() == GM_CLUSTER_MAP_OUTPOST ? 1u : 0u};
        for (const GmClusterSlotCell& cell : MOBILE_SLOT_CELLS) {
            const uint32_t slot = FrameCreate(frameId, slotStyle, cell.slot, s_clusterSlotProc ? s_clusterSlotProc : GmSkillSlotProc,
                                              cell.slot, nullptr);
            if (slot) FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_MODE, (uintptr_t)&mode, nullptr);
        }
        // Has to come after the slots exist, since SendAgent finds them as children. An agent of 0
        // sends nothing here, whereas the agent message forwards 0 as well.
        if (params.agent) SendAgent(params.agent);
        FrameCreate(frameId, 0, GM_MOBILE_CLUSTER_CHILD_WEAPON, GmMobileWeaponSlotButtonProc, 0, nullptr);
        wchar art[8];
        FileIdToPath(GM_CLUSTER_ART_FILE, art);
        const HFrameImageList images = FrameImageListCreate(GM_CLUSTER_IMAGE_FORMAT, GM_CLUSTER_IMAGE_OPERATION, 0,
                                                            {64, 64}, {256, 64}, art, GM_CLUSTER_IMAGES);
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t button =
                FrameCreate(frameId, 0, GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST + i, CtlBtnProc, 0, nullptr);
            // A button that could not be created is skipped and the others are still made; image i
            // belongs to button i either way.
            if (!button) continue;
            FrameAddClass(button, GmMobileClusterBtnProc, 0);
            CtlBtnSetImage(button, images, i);
        }
        // Closed only after the loop, because every button is given its image from this one list.
        if (images) HandleClose(images);
    }
    void OnDestroy() override { GmWeaponSlotReleaseArt(); }

    // Returns true when the message was dealt with here and false for any other id. A null msg
    // still counts as answered but leaves the slots' agent as it was.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_MOBILE_CLUSTER_MSG_AGENT) return false;
        if (msg) SendAgent(*(const uint32_t*)msg);
        *answer = 0;
        return true;
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        // Everything is placed on a grid of 12 columns by 10 rows. At 1200 x 1000 a cell is 100 x
        // 100, so slot 4 at column 7, row 8 gets position (700, 800) and size 200 x 200.
        const float cw = layout->width / GM_CLUSTER_COLS, ch = layout->height / GM_CLUSTER_ROWS;
        for (const GmClusterSlotCell& cell : MOBILE_SLOT_CELLS) {
            // The size below is the far edge minus the near edge, not twice the cell: the far edge
            // of a block at column 1 is then computed as 3 * cw, the same product as the near edge
            // of its neighbour at column 3, so rounding opens no visible seam.
            const float x = (float)cell.column * cw, y = (float)cell.row * ch;
            if (const uint32_t slot = FrameGetChild(frameId, cell.slot))
                FrameSetRect(slot, {x, y}, {(float)(cell.column + 2) * cw - x, (float)(cell.row + 2) * ch - y});
        }
        // The weapon button takes columns 6 to 11 of the lowest six rows, directly beneath the
        // blocks of slots 6 and 7, which start at row 6.
        if (const uint32_t weapon = FrameGetChild(frameId, GM_MOBILE_CLUSTER_CHILD_WEAPON))
            FrameSetRect(weapon, {6 * cw, 0}, {12 * cw - 6 * cw, 6 * ch});
        // The targeting buttons share columns 0 to 5 of rows 7 and 8, each a third of that width:
        // 200 when a cell is 100 wide. The margins must live outside the loop, since each
        // placement consumes its width from them and so moves the next button along.
        MathRect margins = {0, 7 * ch, 6 * cw, 9 * ch};
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH, (6 * cw - 0) / 3, 0, {}, {}};
        for (uint32_t i = 0; i < 3; ++i)
            if (const uint32_t button = FrameGetChild(frameId, GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST + i))
                FrameMarginsPlace(button, FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_CONSUME_X,
                                  &margins, &params);
    }

    // The weapon button's click is passed on as the cluster's own click with value 0, while a
    // targeting button's becomes GM_NOTIFY_TARGET with its key action. Notifications with other
    // ids or from other children are not forwarded.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->notifyId != GM_NOTIFY_CLICKED) return;
        if (notify->childCode == GM_MOBILE_CLUSTER_CHILD_WEAPON) {
            FrameNotify(frameId, GM_NOTIFY_CLICKED, 0, 0);
        } else if (notify->childCode >= GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST &&
                   notify->childCode < GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST + 3) {
            // The range test above keeps the index within 0 to 2; the middle button, for example,
            // sends action 147.
            const uint32_t action = GM_CLUSTER_BUTTON_ACTIONS[notify->childCode - GM_MOBILE_CLUSTER_CHILD_BUTTON_FIRST];
            FrameNotify(frameId, GM_NOTIFY_TARGET, action, 0);
        }
    }

private:
    void SendAgent(uint32_t agent) {
        for (uint32_t s = 0; s < GM_CLUSTER_SLOTS; ++s)
            if (const uint32_t slot = FrameGetChild(frameId, s))
                FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
    }
};

// ---- Weapon button

class GmWeaponSlotButton : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { FrameCreate(frameId, 0, 0, GmWeaponSetDisplayProc, 0, nullptr); }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        // Only the first button pressed is remembered. With button 0 held, pressing and releasing
        // button 1 does nothing, and the release of button 0 then makes the click.
        if (mouse && m_pressed < 0) m_pressed = (int32_t)mouse->button;
    }
    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
        if (!mouse || m_pressed < 0 || (uint32_t)m_pressed != mouse->button) return;
        // Reset before notifying, so no member is written after the parent's handler has run.
        m_pressed = -1;
        FrameNotify(frameId, GM_NOTIFY_CLICKED, 0, 0);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (const uint32_t slot = FrameGetChild(frameId, 0); slot && layout)
            FrameSetRect(slot, {0, 0}, {layout->width, layout->height});
    }
    void OnMeasure(uintptr_t record) override { MeasureAvailable(record); }
    // Asks for the whole space offered. Static because GmMobileWeaponBarProc uses it too and has
    // no instance of this class.
    static void MeasureAvailable(uintptr_t record) {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (measure && measure->result) *measure->result = {measure->width, measure->height};
    }

private:
    // The mouse button being held, or -1 for none.
    int32_t m_pressed = -1;
};

// ---- Weapon cluster and its bar

class GmWeaponCluster : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameCreate(frameId, GM_WEAPON_BAR_STYLE, 0, GmMobileWeaponBarProc, 0, nullptr);
    }
};

// ---- Action image strip

class GmActionImages : public UiCtlHandler {
public:
    // Child 0 is the toggle and entry i becomes child i + 1. A null record creates no children,
    // and the strip stays without entries.
    void OnCreate(uintptr_t record) override {
        const GmMobileActionImages* create = *(const GmMobileActionImages* const*)record;
        if (!create) return;
        MakeButton(0, create->toggleImageList, create->toggleImageIndex);
        m_values.reserve(m_values.size() + create->count);
        for (unsigned i = 0; i < create->count; ++i) {
            const GmMobileActionImageEntry& entry = create->entries[i];
            if (!entry.imageList) ASSERT_TEXT("button.imageList");
            // Stored before the button is made and whether or not that succeeds, so that the value
            // for child code c is at index c - 1 even if a button is missing.
            m_values.push_back(entry.value);
            // Entries start hidden to agree with m_expanded, which starts false.
            if (const uint32_t button = MakeButton(i + 1, entry.imageList, entry.imageIndex)) FrameShow(button, 0);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify || notify->notifyId != GM_NOTIFY_CLICKED) return;
        if (notify->childCode == 0) {
            m_expanded = !m_expanded;
            for (unsigned i = 1; i <= m_values.size(); ++i)
                if (const uint32_t button = FrameGetChild(frameId, i)) FrameShow(button, m_expanded ? 1 : 0);
            // The measured width depends on m_expanded, so the size has to be asked for again
            // after each toggle.
            FrameInvalidateSize(frameId);
        } else if (notify->childCode <= m_values.size()) {
            // Code 0 was handled above, so the index cannot go below 0: child 3 reports
            // m_values[2].
            FrameNotify(frameId, GM_NOTIFY_CLICKED, m_values[notify->childCode - 1], 0);
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        // The toggle is a square of the full height, and the entries are smaller squares centred
        // vertically beside it. At height 100 an entry is 90 wide, at y 5, and the first three
        // start at x 100, 190 and 280.
        const float h = layout->height, e = GM_IMAGES_ENTRY_SHARE * h;
        if (const uint32_t toggle = FrameGetChild(frameId, 0)) FrameSetRect(toggle, {0, 0}, {h, h});
        for (unsigned i = 1; i <= m_values.size(); ++i)
            if (const uint32_t button = FrameGetChild(frameId, i))
                FrameSetRect(button, {h + (float)(i - 1) * e, (h - e) * 0.5f}, {e, e});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (!measure || !measure->result) return;
        // Width follows from height: collapsed, the strip is one square; expanded, it asks for one
        // full square per entry besides. Three entries at height 100 ask for 400.
        const float h = measure->height;
        *measure->result = {m_expanded ? h * (1 + (float)m_values.size()) : h, h};
    }

private:
    // Returns 0 when the frame cannot be created. A null image list still gives a working button,
    // just with no image set.
    uint32_t MakeButton(uint32_t code, HFrameImageList list, unsigned index) {
        const uint32_t button = FrameCreate(frameId, 0, code, CtlBtnProc, 0, nullptr);
        if (!button) return 0;
        FrameAddClass(button, GmMobileClusterBtnProc, 0);
        if (list) CtlBtnSetImage(button, list, index);
        return button;
    }
    std::vector<uint32_t> m_values;
    bool m_expanded = false;
};

// ---- Mobile menu

class GmMobileMenu : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlDlgProc;
        record->baseFlags = GM_MENU_BASE_FLAGS;
    }
    void OnCreate(uintptr_t record) override {
        // Here the record holds the page number itself, not a pointer to a creation record as in
        // the cluster and the image strip.
        const uint32_t page = (uint32_t)*(const uintptr_t*)record;
        // Why here too: a dialog whose client is still empty is never laid out, so it would keep no size.
        Place();
        FrameSetTitle(frameId, TextFormat(GM_MENU_TEXT_LITERAL, TEXT_PARAM_STR1, u"Test Title for Combined Status"));
        if (page == 0) return;
        m_page = page;
        // The page it shows, for the start menu's commands that close and reopen it.
        FrameSetUserData(frameId, page);
        // Keeps the index into GM_MENU_PAGES in range. Such a page number is still kept as user
        // data, but the dialog gets no page window.
        if (page >= GM_MOBILE_MENU_NO_PAGE) return;
        FrameCreate(frameId, GM_MENU_PAGE_STYLE, page, PageProc(page), 0, GM_MENU_PAGES[page]);
    }
    void OnLayout(uintptr_t) override { Place(); }

private:
    // The screen less the insets of its shape's row.
    void Place() {
        MathVec2 root = {};
        FrameGetGeometry(0, nullptr, &root, nullptr, nullptr);
        // Until the root has a size there is nothing to take shares of. Written as a negated test,
        // it also turns away a NaN and keeps the division below from a zero height.
        if (!(root.x > 0) || !(root.y > 0)) return;
        // At 1920 x 1080 the ratio is about 1.78, so row 1 applies: left edge 120, width 1680,
        // bottom 0 and height 1063.8. At 1024 x 768 the ratio is about 1.33 and row 0 applies.
        const GmMenuInsets& in = MOBILE_MENU_INSETS[root.x / root.y >= GM_MENU_WIDE_ASPECT ? 1 : 0];
        const MathVec2 position = {root.x * in.left, root.y * in.bottom};
        const MathVec2 size = {root.x * (1 - in.left - in.right), root.y * (1 - in.bottom - in.top)};
        MathVec2 now = {}, nowSize = {};
        FrameGetGeometry(frameId, &now, &nowSize, nullptr, nullptr);
        // Why the comparison: setting the same rectangle again would ask for another layout pass.
        if (now.x != position.x || now.y != position.y || nowSize.x != size.x || nowSize.y != size.y)
            FrameSetRect(frameId, position, size);
    }

    uint32_t m_page = GM_MOBILE_MENU_NO_PAGE;

    // The floating dialog's own window of that name; an empty frame until its module is built.
    static FrameProc PageProc(uint32_t page) {
        // Names are compared by content and the first match wins, so pages 4 and 15 get the same
        // procedure. The page must be from 1 to GM_MOBILE_MENU_NO_PAGE - 1: entry 0 is null and
        // cannot be compared, which OnCreate ensures by returning early.
        for (unsigned d = 0; d < GM_DIALOGS; ++d) {
            const GmDialogRow& row = GmDialogGetRow(d);
            if (row.name && std::u16string_view(row.name) == GM_MENU_PAGES[page]) return row.frameProc;
        }
        return nullptr;
    }
};

} // namespace

int32_t GmMobileActionClusterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmActionCluster>::Proc(hdr, msg, result);
}

void GmMobileActionClusterGetGrid(uint32_t* rows, uint32_t* cols) {
    if (!rows || !cols) ASSERT_TEXT("rows && cols");
    *rows = GM_CLUSTER_ROWS;
    *cols = GM_CLUSTER_COLS;
}

// Read when a cluster creates its slots, so it must be set before that and does not alter existing
// clusters. Null brings back GmSkillSlotProc.
void GmMobileActionClusterSetSlotProcForTest(FrameProc proc) {
    s_clusterSlotProc = proc;
}

// Ignores its first argument. The outputs come in the opposite order to
// GmMobileActionClusterGetGrid, hence the swapped arguments in the call.
void GmMobileClusterGrid(uint32_t, uint32_t* columns, uint32_t* rows) {
    GmMobileActionClusterGetGrid(rows, columns);
}

int32_t GmMobileClusterBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Swallows the drawing of layer 0, so the base button never paints it; other layers go to the
    // base procedure.
    if (hdr->msgId == FRAME_MSG_DRAW_LAYER && msg && *(const uint32_t*)msg == 0) return 0;
    if (hdr->msgId == CTL_BTN_MSG_GET_METRICS && result) {
        // Answered without asking the base, so just the image mode and the four edges are written,
        // and any other field keeps what the caller put there.
        CtlBtnMetrics* metrics = (CtlBtnMetrics*)result;
        metrics->imageMode = CTL_BTN_IMAGE_FIT;
        metrics->left = metrics->bottom = metrics->right = metrics->top = GM_CLUSTER_BUTTON_OVERHANG;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmMobileWeaponSlotButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmWeaponSlotButton>::Proc(hdr, msg, result);
}

int32_t GmMobileWeaponClusterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmWeaponCluster>::Proc(hdr, msg, result);
}

// A thin layer over GmWeaponBarProc, which it names as its base when the class is created. Layout
// and measure are answered here without reaching the base; the remaining messages go through to
// it.
int32_t GmMobileWeaponBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: ((FrameClassCreate*)msg)->baseProc = GmWeaponBarProc; return 0;
    case FRAME_MSG_LAYOUT: {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)msg;
        if (!layout) return 0;
        // The sets stand side by side in equal columns of full height, set s starting at s * w. A
        // set without a child frame leaves its column empty, and the others do not move up.
        const float w = layout->width / GM_WEAPON_BAR_SETS;
        for (uint32_t set = 0; set < GM_WEAPON_BAR_SETS; ++set)
            if (const uint32_t child = FrameGetChild(hdr->frameId, GmWeaponBarSlotCode(set)))
                FrameSetRect(child, {(float)set * w, 0}, {w, layout->height});
        return 0;
    }
    case FRAME_MSG_MEASURE: GmWeaponSlotButton::MeasureAvailable(msg); return 0;
    default: return FrameCallBaseProc(hdr, msg, result);
    }
}

int32_t GmMobileActionImagesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmActionImages>::Proc(hdr, msg, result);
}

int32_t GmMobileMenuProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMobileMenu>::Proc(hdr, msg, result);
}
