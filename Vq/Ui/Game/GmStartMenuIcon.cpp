// GmStartMenuIcon.cpp: the start-menu icon (its image by state, the drag out of the menu and its model, the
// tooltip's side, the hover notifications).
#include "Vq/Ui/Game/GmStartMenuIcon.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDragModel.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Runs one start-menu item as an image button on top of UiCtlBtnProc. GmStartMenuIconProc sees a
// message first: it answers measuring, the draw layer and the insets itself, gives drag messages
// to Drag, and sends the rest, drag messages included, on to the UiCtlInstance dispatcher. A drag
// runs from OnMouseDown, which records the press, through OnMouseMove, which starts it past a
// threshold, to Drag, which turns its end into a notification to the parent. The icons share one
// image list that the first instance creates and the last one closes.
constexpr uint32_t SM_ICON_ART = 143781;
constexpr unsigned SM_ICON_IMAGES = 72;
// Indexed by item; each value is a group of four consecutive images. Items 13 and 14 share group
// 13. The highest group, 17, ends at image 71, the last of the 72 in the list, so a higher group
// needs a larger SM_ICON_IMAGES.
constexpr unsigned SM_ICON_GROUPS[START_MENU_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13, 5, 10};
constexpr uint32_t SM_ICON_BASE_STYLE = 0x40000;
constexpr uint32_t SM_ICON_MOUSE_BIT = FRAME_MOUSE_DRAG; // a drop target
// Compared with the squared distance from the press, so a drag starts 8 units away.
constexpr float SM_ICON_DRAG_SQUARED = 64;
constexpr int32_t SM_ICON_RESULT_DROPPED = 10, SM_ICON_RESULT_REFUSED = 9;
// Half of the 24-unit icon on both axes, so the pointer holds the dragged model at its centre.
constexpr float SM_ICON_GRAB = 12;
constexpr uint32_t SM_ICON_PREF_DRAG_OUT = 105;
constexpr uint32_t SM_ICON_HOVER_CURSOR = 134684, SM_ICON_DRAG_CURSOR = 9075, SM_ICON_NO_DROP_IMAGE = 89820;

HFrameImageList s_icons;
// Live icons. It decides when s_icons is created and closed, so OnCreate and OnDestroy must stay
// balanced.
unsigned s_instanceCount;

class StartMenuIcon : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlBtnProc;
        record->baseCreateParam = 0; // the create parameter is this class's, not a caption
        *record->style |= SM_ICON_BASE_STYLE;
    }
    void OnCreate(uintptr_t record) override {
        const uintptr_t item = *(const uintptr_t*)record;
        if (item >= START_MENU_ITEMS) ASSERT_TEXT("m_item < START_MENU_ITEMS");
        // The count is tested before it is raised, so only the first live icon loads the art.
        if (s_instanceCount++ == 0) {
            if (s_icons) ASSERT_TEXT("!s_icons");
            s_icons = FrameImageListCreate(3, 1, 0, {24, 24}, {256, 256}, UiArtPath(SM_ICON_ART).text, SM_ICON_IMAGES);
        }
        m_item = (unsigned)item;
        FrameSetMouseMask(frameId, SM_ICON_MOUSE_BIT, 0);
        if (!FrameTestStyles(frameId, START_MENU_ICON_STYLE_NO_TOOLTIP)) {
            const wchar* tip = GmStartMenuItemGetText(m_item);
            // The size is in bytes and includes the terminator: a four-letter text passes five
            // wchars.
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar));
        }
        // Brings preference changes to AnswerMsg, which watches for dragging out being turned off.
        FrameSubscribeMsg(frameId, PREF_MSG_FLAG);
    }
    void OnDestroy() override {
        // The drag frame is created separately from the icon, so an icon destroyed in mid-drag has
        // to take it down here.
        if (m_dragging) FrameDestroyDragFrame();
        if (!s_instanceCount) ASSERT_TEXT("s_instanceCount");
        if (--s_instanceCount == 0) {
            HandleCloseIfValid(s_icons);
            // Cleared because OnCreate asserts an empty handle when the next first icon appears.
            s_icons = nullptr;
        }
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 0x20) || !s_icons) return;
        uint32_t pushed = 0;
        // The base button holds the pushed state. The variable starts at 0, so without an answer
        // the icon draws unpressed.
        FrameSendMsg(frameId, CTL_BTN_MSG_IS_PUSHED, 0, &pushed);
        const bool hot = FrameGetMouseFocus() == frameId || FrameGetKeyFocus() == frameId || m_active;
        // The art's icons stand 3 units lower and reach past the right edge of the 21-unit cell they fill.
        const MathRect rect = {0, -3, content.width * 24 / 21, content.height};
        FrameContentAddImage(frameId, rect, s_icons, GmStartMenuIconImage(m_item, hot, pushed != 0), 5, nullptr);
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        m_press = {mouse.x, mouse.y};
        // A new press rearms the drag that OnMouseMove allows once per press.
        m_dragging = false;
        FrameContentInvalidate(frameId);
    }
    void OnMouseUp(uintptr_t) override { FrameContentInvalidate(frameId); }
    void OnMouseMove(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // Bit 0 is the button OnMouseDown accepts as button 0. Once m_dragging is set, further
        // movement starts no second drag.
        if (!(mouse.buttonState & 1) || m_dragging) return;
        const float dx = mouse.x - m_press.x, dy = mouse.y - m_press.y;
        // A move of (5, 6) gives 61 and is still a click; (6, 6) gives 72 and starts the drag.
        if (dx * dx + dy * dy < SM_ICON_DRAG_SQUARED) return;
        const float request[4] = {START_MENU_ICON_SIZE, START_MENU_ICON_SIZE, SM_ICON_GRAB, SM_ICON_GRAB};
        HGrModel model = DragModel(request);
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&model, {START_MENU_ICON_SIZE, START_MENU_ICON_SIZE},
                             {SM_ICON_GRAB, SM_ICON_GRAB});
        // DragModel hands its model to the caller, so this handle is released once the drag frame
        // has been created. It may be null when there is no image.
        HandleCloseIfValid((HHandle)model);
        m_dragging = true;
        // The item number itself travels in the pointer argument; it is not an address to read
        // from.
        FrameDragBegin(frameId, 0, 0, START_MENU_ICON_DRAG_KIND, (const void*)(uintptr_t)m_item, 0);
    }
    void OnMouseHover(uintptr_t record) override {
        // Any nonzero record means the pointer came in, zero that it left; the record is not read.
        const bool entered = record != 0;
        if (FrameTestStyles(frameId, START_MENU_ICON_STYLE_OWN_CURSOR)) {
            if (entered) FrameSetCursorArt(frameId, UiArtPath(SM_ICON_HOVER_CURSOR).text, {7, 14});
            else FrameClearCursor(frameId);
        }
        FrameContentInvalidate(frameId);
        FrameNotify(frameId, START_MENU_ICON_NOTIFY_HOVER, entered ? 1 : 0, 0);
    }
    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        uint32_t anchor = 0, align = 0;
        // The side depends on which half of the parent the icon is in, so it is worked out again
        // whenever the rectangle changes.
        GmStartMenuIconTipPlacement(rect.position, rect.parentSize, &anchor, &align);
        FrameSetTooltipPlacement(frameId, anchor, align, {0, 0});
    }

    void Drag(unsigned msgId, const FrameMsgDrag& drag) {
        switch (msgId) {
        case FRAME_MSG_DRAG_QUERY:
            // Makes an icon a valid target for another icon's drag. Other kinds leave the answer
            // word untouched.
            if (drag.value == START_MENU_ICON_DRAG_KIND && drag.acceptWord) *drag.acceptWord = SM_ICON_RESULT_DROPPED;
            break;
        case FRAME_MSG_DRAG_END: {
            // The visuals and the flag are cleared before the result is looked at, so they go away
            // on every outcome, including those that notify nobody.
            FrameDestroyDragFrame();
            FrameClearCursor(frameId);
            m_dragging = false;
            if (drag.accept == SM_ICON_RESULT_DROPPED) {
                MathVec2 point = {0, 0};
                // Taking off the grab offset turns the pointer position into the icon's corner: a
                // drop at (30, 20) becomes (18, 8), which is then mapped into the parent's units.
                FrameMapPoint(&point, frameId, {drag.x - SM_ICON_GRAB, drag.y - SM_ICON_GRAB}, FrameGetParent(frameId));
                FrameNotify(frameId, START_MENU_ICON_NOTIFY_DROPPED, (uintptr_t)&point, 0);
            } else if (drag.accept == SM_ICON_RESULT_REFUSED) {
                FrameNotify(frameId, START_MENU_ICON_NOTIFY_NO_DROP, 0, 0);
            }
            break;
        }
        case FRAME_MSG_DRAG_MOVE:
            // Both answers that lead to a notification at the end show the drag cursor; any other
            // shows the no-drop image.
            if (drag.accept == SM_ICON_RESULT_REFUSED || drag.accept == SM_ICON_RESULT_DROPPED) {
                FrameSetCursorArt(frameId, UiArtPath(SM_ICON_DRAG_CURSOR).text, {0, 0});
            } else {
                FrameClearCursor(frameId);
                FrameSetCursorImage(frameId, UiArtPath(SM_ICON_NO_DROP_IMAGE).text);
            }
            break;
        default: break;
        }
    }

    // True means the message was one of the icon's own and is finished; the answer is 0 in either
    // case.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case START_MENU_ICON_MSG_DRAG_MODEL:
            // The receiver owns the model and must close it. Without a request the result is set
            // to null.
            if (result) *(HGrModel*)result = msg ? DragModel((const float*)msg) : nullptr;
            return true;
        case START_MENU_ICON_MSG_ACTIVE:
            m_active = (uint32_t)msg;
            FrameContentInvalidate(frameId);
            return true;
        case PREF_MSG_FLAG: {
            const PrefMsg* pref = (const PrefMsg*)msg;
            // Turning the preference off sends the parent the same notification as a refused drag.
            if (pref && pref->pref == SM_ICON_PREF_DRAG_OUT && !pref->payload)
                FrameNotify(frameId, START_MENU_ICON_NOTIFY_NO_DROP, 0, 0);
            return true;
        }
        default: return false;
        }
    }

private:
    // A one-quad model of the item's normal image (7/8 of its cell: the art leaves a margin), size request[0..1],
    // moved by minus the offset request[2..3]; the caller owns it. Null without the image.
    HGrModel DragModel(const float* request) const {
        if (!s_icons) return nullptr;
        MathVec2 size = {}, origin = {};
        HGrMaterial material = FrameImageListGetImage(s_icons, GmStartMenuIconImage(m_item, false, false), &size, &origin);
        if (!material) return nullptr;
        // An image 0.125 wide at 0.5 is sampled from 0.5 to 0.609375, which leaves out the margin
        // on the far sides.
        const MathRect uv = {origin.x, origin.y, origin.x + size.x * 7 / 8, origin.y + size.y * 7 / 8};
        HGrModel model = Controls::SkillImage::BuildSolidQuadModel(uv, material, {-request[2], -request[3]},
                                                                   {request[0], request[1]});
        // The material handle from the image list belongs to this method; only the model goes to
        // the caller.
        HandleClose(material);
        return model;
    }

    // Starts out of range, so asking for an image before OnCreate has set the item asserts.
    unsigned m_item = START_MENU_ITEMS;
    uint32_t m_active = 0;
    MathVec2 m_press = {0, 0};
    bool m_dragging = false;
};

} // namespace

int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_LAYER:
    case FRAME_MSG_GET_INSETS: return 0;
    case FRAME_MSG_MEASURE:
        if (msg) *((const FrameMsgMeasure*)msg)->result = {START_MENU_ICON_SIZE, START_MENU_ICON_SIZE};
        return 0;
    case FRAME_MSG_DRAG_QUERY:
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DROP:
        // Drag needs an instance, which exists only while the frame's param slot is filled.
        if (msg && hdr->param && *hdr->param)
            UiCtlInstance<StartMenuIcon>::Get(hdr)->Drag(hdr->msgId, *(const FrameMsgDrag*)msg);
        break;
    default: break;
    }
    return UiCtlInstance<StartMenuIcon>::Proc(hdr, msg, result);
}

unsigned GmStartMenuIconImage(unsigned item, bool hot, bool pressed) {
    if (item >= START_MENU_ITEMS) ASSERT_TEXT("m_item < START_MENU_ITEMS");
    // Item 6 is in group 17, so hot and pressed give 68 + 2 + 1 = 71.
    return SM_ICON_GROUPS[item] * 4 + (pressed ? 2 : 0) + (hot ? 1 : 0);
}

void GmStartMenuIconTipPlacement(const MathVec2& position, const MathVec2& parentSize, uint32_t* anchor,
                                 uint32_t* align) {
    // An icon at (10, 10) in a 200 x 100 parent gets k = 3, anchor 10 and align 3; one at (150,
    // 80) gets k = 5, anchor 5 and align 12. An icon exactly on the middle counts as left or
    // lower.
    const uint32_t k = position.x <= parentSize.x * 0.5f ? 3 : 5;
    // Frame y grows upward: in the lower half the tooltip goes above the icon.
    const bool lower = position.y <= parentSize.y * 0.5f;
    *anchor = lower ? k + 7 : k;
    *align = lower ? k : k + 7;
}
