// InvSalvage.cpp: the salvage dialog and its entries: the candidates and the materials as a selectable list,
// the chance text of the choice, Cancel and Salvage, the confirmation of a materials salvage that throws the
// candidates away, and the tool's leaving.
#include "Vq/Ui/Game/Inventory/InvSalvage.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSalvageLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

constexpr uint32_t SV_STYLE_CANCEL = 0x40000, SV_STYLE_BUTTON = 0x40300, SV_STYLE_TEXT = 0x300;
constexpr uint32_t SV_STYLE_LIST = 0x18300, SV_STYLE_ENTRY = 512, SV_STYLE_CONFIRM = 0x254030;
constexpr uint32_t SV_NAME_FLAGS_DESCRIPTION = 255, SV_NAME_FLAGS_TARGET = 1, SV_ITEM_TEXT_FLAGS = 1;
// Item-data flags: 0x1100 items yield no materials; 0x80000 items show as materials.
constexpr uint32_t SV_ITEM_NO_MATERIALS = 0x1100, SV_ITEM_AS_MATERIALS = 0x80000;
constexpr uint32_t SV_FORMULA_NONE = 1498;
constexpr uint32_t SV_TITLE_A = 45, SV_TITLE_B = 46;
// The candidate chance is 50 minus 3 for each rank of the two titles together, so ranks lower it;
// InvSalvagePercentage does the sum and its clamp.
constexpr int32_t SV_CHANCE_BASE = 50, SV_CHANCE_PER_RANK = 3;
constexpr float SV_BUTTON_MIN_WIDTH = 100, SV_PICTURE_SIDE = 32, SV_ENTRY_PICTURE_W = 39,
                SV_ENTRY_PICTURE_H = 48;
constexpr float SV_CHANCE_MIN_LINES = 7; // in half text heights
constexpr int32_t SV_TEXT_STYLE_TITLE = 7;
constexpr uint32_t SV_MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t SV_TIP_STYLE = 8, SV_TIP_ANCHOR = 12, SV_TIP_ALIGN = 3, SV_TIP_NAME_FLAGS = 255;
// Placements of the margins calls.
constexpr uint32_t SV_PLACE_TOP = 0x114, SV_PLACE_CANCEL = 0x89, SV_PLACE_BESIDE = 0x109,
                   SV_PLACE_LIST = 0x130, SV_PLACE_PICTURE = 0x94, SV_PLACE_MEASURE_BUTTON = 0x118,
                   SV_PLACE_CENTRED_LEFT = 0x6;

// The class-wide image lists, made with the first dialog and let go with the last.
struct SvImageList {
    unsigned format;
    uint32_t flags;
    GrImageDims cell, art;
    unsigned count;
};
// Only the first three of the art's four 64 x 64 cells are used, since the last field counts
// images and not cells.
constexpr SvImageList SV_LIST_DIALOG = {17, 0, {64, 64}, {256, 64}, 3};
constexpr SvImageList SV_LIST_SILHOUETTES = {19, 0, {52, 64}, {256, 256}, 20};
constexpr SvImageList SV_LIST_PICTURES = {17, 18, {64, 64}, {256, 256}, 11};
constexpr uint32_t SV_ART_DIALOG = 144535, SV_ART_SILHOUETTES = 157726, SV_ART_SILHOUETTES_ALT = 157728,
                   SV_ART_PICTURES = 175137;
constexpr uint32_t SV_TEXTURE_OP = 7;
constexpr unsigned SV_IMAGE_MATERIALS = 0, SV_IMAGE_ENTRY_MATERIALS = 3, SV_IMAGE_SILHOUETTE = 13;

// Dialogs and entries both count here: each takes one reference in OnCreate and gives it back in
// OnDestroy, so a dialog with three entries holds four. The handles below are valid exactly while
// the count is above zero, except where a list could not be made.
unsigned s_svUsers = 0;
HFrameImageList s_svDialogList = nullptr, s_svSilhouettes = nullptr, s_svPictures = nullptr;

HFrameImageList SvMakeList(const SvImageList& list, uint32_t art) {
    return FrameImageListCreate(list.format, SV_TEXTURE_OP, list.flags, list.cell, list.art,
                                UiArtPath(art).text, list.count);
}
void SvAcquireLists() {
    // Only the step from 0 to 1 builds the lists. The silhouette art is therefore picked once and
    // stays until the last user has gone, even if altSilhouettes would answer differently in
    // between.
    if (s_svUsers++) return;
    s_svDialogList = SvMakeList(SV_LIST_DIALOG, SV_ART_DIALOG);
    // Why: the silhouettes follow the controlled character's sex; without a summary the second art is used.
    s_svSilhouettes = SvMakeList(
        SV_LIST_SILHOUETTES, InvCallsGet().altSilhouettes() ? SV_ART_SILHOUETTES : SV_ART_SILHOUETTES_ALT);
    s_svPictures = SvMakeList(SV_LIST_PICTURES, SV_ART_PICTURES);
}
void SvReleaseLists() {
    // A release at count zero is ignored, because the unsigned count would otherwise wrap; only
    // the step from 1 to 0 closes the lists. Each handle is nulled as well, so that a later
    // acquire starts afresh.
    if (!s_svUsers || --s_svUsers) return;
    for (HFrameImageList* list : {&s_svDialogList, &s_svSilhouettes, &s_svPictures}) {
        HandleCloseIfValid(*list);
        *list = nullptr;
    }
}

// Returns false for item 0 and for an item without info, and then leaves *flags untouched, so
// callers preset it to 0.
bool SvItemFlags(uint32_t item, uint32_t* flags) {
    InvItemInfo info = {};
    if (!item || !InvCallsGet().itemInfo(item, &info)) return false;
    *flags = info.flags;
    return true;
}

// textId with the item's name as its segment; an unknown item's name is empty.
const wchar* SvFormatWithName(TArray<wchar>* out, uint32_t textId, uint32_t item, uint32_t nameFlags) {
    // The returned text is built with out, so callers declare that array outside the call and keep
    // it until the text has been handed to its control.
    const wchar* name = item ? InvCallsGet().itemName(item, nameFlags) : nullptr;
    if (name && *name) return TextFormatInto(out, textId, (unsigned)TEXT_PARAM_SEGMENT1, name);
    return TextFormatInto(out, textId, (unsigned)TEXT_PARAM_STR1, (const wchar*)u"");
}

// One row of the dialog's list. Item 0 is the plain materials row; another item is a candidate or,
// when flagged 0x80000, a target shown under the materials title. The list owns the selection: a
// press only notifies it, and the row's look changes when the list sends the selected or
// deselected message back. OnMeasure and Arrange must keep the same gaps, or texts get cut off.
class SalvageEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the creation parameter, which is the last argument of
        // CtlFrameListAddItem in AddEntries: an item id, or 0 for plain materials.
        m_item = record ? (uint32_t) * (const uintptr_t*)record : 0;
        SvAcquireLists();
        const uint32_t title = FrameCreate(frameId, SV_STYLE_TEXT, CHILD_TITLE, CtlTextMlProc, 0, nullptr);
        FrameSetTextStyle(title, SV_TEXT_STYLE_TITLE);
        // The title and the body give up all their mouse bits, because pressing the row is handled
        // by the entry's own OnMouseDown.
        FrameSetMouseMask(title, 0, SV_MOUSE_ALL);
        // The picture depends on the item alone and not on AsMaterials: a target flagged 0x80000
        // keeps its own item image although its title is the materials text.
        if (m_item) {
            const GmCtlItemImageCreate image = {0, 0, m_item, 0};
            FrameCreate(frameId, 0, CHILD_PICTURE, GmCtlItemImageProc, (uintptr_t)&image, nullptr);
        } else {
            const CtlImageListDesc image = {s_svPictures, (int32_t)SV_IMAGE_ENTRY_MATERIALS};
            FrameCreate(frameId, 0, CHILD_PICTURE, CtlImageListProc, (uintptr_t)&image, nullptr);
        }
        if (HasBody())
            FrameSetMouseMask(FrameCreate(frameId, SV_STYLE_TEXT, CHILD_BODY, CtlTextMlProc, 0, nullptr), 0,
                              SV_MOUSE_ALL);
        // SetTexts finds the title and body through FrameGetChild, so it has to come after both
        // are created.
        SetTexts();
        SetTooltip();
    }
    void OnDestroy() override { SvReleaseLists(); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED:
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
            // Both messages share this case, and the comparison turns the message id into the new
            // state: true for selected, false for deselected.
            m_selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            // Only an item image understands the flags message; the plain materials row has an
            // image list control as its picture and is left alone.
            if (m_item)
                if (const uint32_t picture = FrameGetChild(frameId, CHILD_PICTURE))
                    FrameSendMsg(picture, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, m_selected, nullptr);
            FrameContentInvalidate(frameId);
            return true;
        case INV_SALVAGE_ENTRY_MSG_SET_ITEM:
            // The children stay as they were created; only the item, its tooltip and the look follow.
            m_item = (uint32_t)msg;
            SetTooltip();
            FrameContentInvalidate(frameId);
            return true;
        default:
            return false;
        }
    }

    // m_selected is not set here. The list decides, and answers the row through
    // CTL_FRAMELIST_ITEM_MSG_SELECTED, which keeps the old and the new row in step.
    void OnMouseDown(uintptr_t) override { FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0); }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!content) return;
        // The silhouette must cover the spot where Arrange puts the picture: half a text height
        // below the top edge, 39 wide and 48 high. With text height 16 and entry height 64, b is
        // 56 and the image spans y 8 to 56.
        const float b = content->height - FrameGetTextHeight(frameId) / 2;
        if (m_selected && s_svSilhouettes)
            FrameContentAddImage(frameId, {0, b - SV_ENTRY_PICTURE_H, SV_ENTRY_PICTURE_W, b}, s_svSilhouettes,
                                 SV_IMAGE_SILHOUETTE, 0, nullptr);
        UiArtDrawHighlight(frameId, content->client, m_selected, FrameHasMouseFocus(frameId) != 0, 0,
                           nullptr);
    }

    void OnLayout(uintptr_t record) override { Arrange((const FrameMsgLayout*)record, nullptr); }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (!measure || !measure->result) return;
        const float f = FrameGetTextHeight(frameId) / 2;
        MathVec2 used = {0, 0};
        // A width of zero or less counts as 0, and 100000 stands for unlimited height, so the
        // texts report the height they need at this width.
        MathRect margins = {0, 0, measure->width > 0 ? measure->width : 0, 100000};
        // The picture column and its gap are taken off first, because the texts wrap in what
        // remains; the result adds the same amount back to the width.
        FrameMarginsShrink(SV_ENTRY_PICTURE_W + f, FRAME_MARGINS_LEFT, &margins);
        // Texts are stacked, so the widest one sets the width while the heights add up. A child
        // that does not exist adds nothing.
        auto add = [&](uint32_t code) {
            if (const uint32_t child = FrameGetChild(frameId, code)) {
                MathVec2 part = {0, 0};
                FrameMarginsMeasure(child, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                                    &margins, &part, nullptr);
                used.x = std::max(used.x, part.x);
                used.y += part.y;
            }
        };
        add(CHILD_TITLE);
        if (HasBody()) {
            used.y += f;
            add(CHILD_BODY);
        }
        // Padding above and below. With text height 16, a 16 high title and a 32 high body give 16
        // + 8 + 32 + 16 = 72; a lone title gives 32 and is raised to the picture's minimum of 2 *
        // 8 + 48 = 64.
        used.y += 2 * f;
        *measure->result = {SV_ENTRY_PICTURE_W + f + used.x, std::max(used.y, 2 * f + SV_ENTRY_PICTURE_H)};
    }

private:
    enum : uint32_t { CHILD_PICTURE = 0, CHILD_BODY = 1, CHILD_TITLE = 2 };

    bool AsMaterials() const {
        uint32_t flags = 0;
        // An item whose info cannot be had is not treated as materials, so it still gets a body
        // text.
        return !m_item || (SvItemFlags(m_item, &flags) && (flags & SV_ITEM_AS_MATERIALS));
    }
    bool HasBody() const { return m_item && !AsMaterials(); }

    void SetTexts() {
        const uint32_t title = FrameGetChild(frameId, CHILD_TITLE);
        if (AsMaterials()) {
            CtlTextMlSetText(title, TextGet(INV_SALVAGE_TEXT_MATERIALS));
            return;
        }
        // Both pointers start null, and a text still null after the call is shown as an empty
        // string.
        const wchar *name = nullptr, *body = nullptr;
        InvSalvageCallsGet().itemTexts(m_item, SV_ITEM_TEXT_FLAGS, &name, &body);
        CtlTextMlSetText(title, name ? name : (const wchar*)u"");
        if (const uint32_t bodyText = FrameGetChild(frameId, CHILD_BODY))
            CtlTextMlSetText(bodyText, body ? body : (const wchar*)u"");
    }

    void SetTooltip() {
        // An entry can be switched to item 0 by INV_SALVAGE_ENTRY_MSG_SET_ITEM, so the tooltip of
        // the former item has to be cleared and not just left unset.
        if (!m_item) {
            FrameClearTooltip(frameId);
            return;
        }
        const GmTipItemCreate tip = {m_item, SV_TIP_NAME_FLAGS};
        FrameSetTooltip(frameId, SV_TIP_STYLE, GmTipItemProc, (uintptr_t)&tip, sizeof tip);
        FrameSetTooltipPlacement(frameId, SV_TIP_ANCHOR, SV_TIP_ALIGN, {0, 0});
    }

    // Places the children from one shrinking rectangle, so the order matters: top padding, the
    // picture at the left, a gap, then the texts in the space that is left. The padding f is half
    // a text height, as in OnMeasure.
    void Arrange(const FrameMsgLayout* layout, MathVec2*) {
        if (!layout) return;
        const float f = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, layout->width, layout->height};
        FrameMarginsShrink(f, FRAME_MARGINS_TOP, &margins);
        if (const uint32_t picture = FrameGetChild(frameId, CHILD_PICTURE)) {
            FrameMarginsParams fixed = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT,
                                        SV_ENTRY_PICTURE_W,
                                        SV_ENTRY_PICTURE_H,
                                        {},
                                        {}};
            FrameMarginsPlace(picture, SV_PLACE_PICTURE, &margins, &fixed);
        }
        FrameMarginsShrink(f, FRAME_MARGINS_LEFT, &margins);
        const uint32_t title = FrameGetChild(frameId, CHILD_TITLE);
        if (HasBody()) {
            if (title) FrameMarginsPlace(title, SV_PLACE_TOP, &margins, nullptr);
            FrameMarginsShrink(f, FRAME_MARGINS_TOP, &margins);
            if (const uint32_t body = FrameGetChild(frameId, CHILD_BODY))
                FrameMarginsPlace(body, SV_PLACE_TOP, &margins, nullptr);
            FrameMarginsShrink(f, FRAME_MARGINS_TOP, &margins);
        } else {
            // The top was already padded by f, so padding the bottom equally keeps the title
            // centred on the whole row: a height of 64 with f 8 leaves 8 to 56, whose middle is
            // 32.
            FrameMarginsShrink(f, FRAME_MARGINS_BOTTOM, &margins);
            if (title) FrameMarginsPlace(title, SV_PLACE_CENTRED_LEFT, &margins, nullptr);
            FrameMarginsShrink(f, FRAME_MARGINS_TOP, &margins);
        }
    }

    // 0 means the plain materials row.
    uint32_t m_item = 0;
    bool m_selected = false;
};

// The salvage window. OnCreate copies the request, builds the children and ends the list set-up
// with Choose, which keeps m_selected, the chance text and the materials picture in agreement;
// later choices arrive through OnNotify. The Salvage button leads to Salvage, which either sends
// the choice or asks for confirmation first. The window ends by Cancel, by a choice that was sent,
// or when its tool is removed from the inventory.
class SalvageDialog : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const InvSalvageCreate* create =
            record ? (const InvSalvageCreate*)*(const uintptr_t*)record : nullptr;
        // The request is copied because its items are needed long after creation. Without a record
        // all fields stay 0: no tool, no target and no candidates.
        if (create) m_record = *create;
        SvAcquireLists();
        const InvCalls& calls = InvCallsGet();
        // Read once at opening and kept, so OnDestroy still knows that the dialog began with a
        // stack even if only one item is left by then.
        m_multiple = calls.itemQuantity(m_record.target) > 1;
        // Why: the game view always names the tool; a dialog without one cannot tell its tool's leaving, so
        // it stays open for Cancel or a choice instead of closing at any item's removal.
        if (!m_record.tool)
            LogMsg(LOG_ERROR, "Salvage: opened without a tool (target %u); item removals are ignored",
                   m_record.target);

        const uint32_t slot = calls.itemEquipSlot(m_record.target);
        // The chance text is left out only for a target in some other equip slot than 0, 1 or
        // ITEM_EQUIP_SLOTS whose inventory is not the player's. Code that uses this child must
        // therefore cope with its absence, as Choose, Place and OnMeasure do.
        const bool wornElsewhere = slot != 0 && slot != 1 && slot != ITEM_EQUIP_SLOTS &&
                                   calls.itemInventory(m_record.target) != calls.playerInventory();
        if (!wornElsewhere)
            FrameCreate(frameId, SV_STYLE_TEXT, INV_SALVAGE_CHILD_CHANCE, CtlTextMlProc, 0, nullptr);
        const CtlBtnCreateParam cancel = {TextGet(TEXT_ID_CANCEL)};
        FrameCreate(frameId, SV_STYLE_CANCEL, INV_SALVAGE_CHILD_CANCEL, UiCtlBtnProc, (uintptr_t)&cancel,
                    nullptr);
        const CtlBtnCreateParam salvage = {TextGet(INV_SALVAGE_TEXT_TITLE)};
        FrameCreate(frameId, SV_STYLE_BUTTON, INV_SALVAGE_CHILD_SALVAGE, UiCtlBtnProc, (uintptr_t)&salvage,
                    nullptr);
        // The picture starts hidden; Choose shows it for the materials entry and hides it for a
        // candidate.
        const CtlImageListDesc picture = {s_svDialogList, (int32_t)SV_IMAGE_MATERIALS};
        FrameShow(FrameCreate(frameId, SV_STYLE_TEXT, INV_SALVAGE_CHILD_MATERIALS, CtlImageListProc,
                              (uintptr_t)&picture, nullptr),
                  0);
        // This must follow the creation of the chance text and the picture: AddEntries ends in
        // Choose, which looks both up and would silently skip them if they did not exist yet.
        AddEntries();

        const uint32_t description =
            FrameCreate(frameId, SV_STYLE_TEXT, INV_SALVAGE_CHILD_DESCRIPTION, CtlTextMlProc, 0, nullptr);
        // A stack takes precedence over candidates: with a quantity of 5 the stack text is used
        // whether or not there are candidates.
        const uint32_t text = m_multiple       ? INV_SALVAGE_TEXT_STACK
                              : HasCandidate() ? INV_SALVAGE_TEXT_CANDIDATES
                                               : INV_SALVAGE_TEXT_NO_CANDIDATE;
        TArray<wchar> coded;
        CtlTextMlSetText(description,
                         SvFormatWithName(&coded, text, m_record.item, SV_NAME_FLAGS_DESCRIPTION));
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_REMOVED);
    }

    void OnDestroy() override {
        SvReleaseLists();
        // Why: a stack salvaged for materials keeps the remembered pair, so the server's next offer for the
        // rest of the stack still finds its target and tool.
        if (m_multiple) return;
        // The pair is {target, tool}. Zeroing both makes the followers forget this salvage; the
        // array lives only for the duration of the broadcast.
        const uint32_t pending[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_SALVAGE_PENDING, (uintptr_t)pending, nullptr);
    }

    void OnCloseQuery(uint32_t* refuse) override {
        // The close itself is refused and Cancel is clicked instead, so that closing the window
        // takes the same path as the button: salvageCancel first, then the frame is destroyed.
        if (refuse) *refuse = 1;
        if (const uint32_t cancel = FrameGetChild(frameId, INV_SALVAGE_CHILD_CANCEL)) CtlBtnClick(cancel);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!notify) return;
        const InvSalvageCalls& calls = InvSalvageCallsGet();
        switch (notify->childCode) {
        case INV_SALVAGE_CHILD_CANCEL:
            if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            calls.salvageCancel();
            FrameDestroy(frameId);
            return;
        case INV_SALVAGE_CHILD_SALVAGE:
            if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) Salvage();
            return;
        case INV_SALVAGE_CHILD_CONFIRM:
            // Salvage left the dialog disabled while the question was open. Yes sends the request
            // and closes the dialog; No has to enable it again so that another choice can be made.
            if (notify->notifyId == DLG_MSG_RESULT_YES) {
                calls.salvageMaterials();
                FrameDestroy(frameId);
            } else if (notify->notifyId == DLG_MSG_RESULT_NO) {
                FrameEnable(frameId, 1);
            }
            return;
        case INV_SALVAGE_CHILD_ENTRIES:
            // The first selection also reaches Choose directly from AddEntries. A repeated call
            // with the same entry only sets the same state again, so the order of the two does not
            // matter.
            if (notify->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) Choose((uint32_t)notify->wparam);
            return;
        default:
            return;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_REMOVED: {
            const ItemUiBagItem* removed = (const ItemUiBagItem*)msg;
            // The broadcast comes for every removed item, so only the tool's own id closes the
            // dialog. The test for a nonzero tool keeps a dialog opened without one from matching
            // item 0.
            if (removed && m_record.tool && removed->item == m_record.tool) FrameDestroy(frameId);
            return true;
        }
        case INV_SALVAGE_MSG_GET_STATE:
            if (result) *(InvSalvageState*)result = {m_selected, m_multiple, m_record.tool};
            return true;
        default:
            return false;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        const float g = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, layout->width, layout->height};
        Place(INV_SALVAGE_CHILD_DESCRIPTION, SV_PLACE_TOP, &margins, {});
        FrameMarginsShrink(g, FRAME_MARGINS_TOP, &margins);
        // The two buttons stand side by side and use up width. The left and right edges are
        // restored afterwards, while the height they took stays used, so the list gets the full
        // width clear of the button row.
        const MathRect saved = margins;
        const FrameMarginsParams button = {FRAME_MARGINS_INPUT_MIN_WIDTH, SV_BUTTON_MIN_WIDTH, 0, {}, {}};
        Place(INV_SALVAGE_CHILD_CANCEL, SV_PLACE_CANCEL, &margins, button);
        Place(INV_SALVAGE_CHILD_SALVAGE, SV_PLACE_BESIDE, &margins, button);
        margins.x0 = saved.x0;
        margins.x1 = saved.x1;
        FrameMarginsShrink(g, FRAME_MARGINS_BOTTOM, &margins);
        Place(INV_SALVAGE_CHILD_ENTRIES, SV_PLACE_LIST, &margins, {});
        FrameMarginsShrink(g, FRAME_MARGINS_TOP, &margins);
        const uint32_t picture = FrameGetChild(frameId, INV_SALVAGE_CHILD_MATERIALS);
        // Only a visible picture takes room. For a candidate the chance text starts at the left
        // edge instead, which is why Choose invalidates the layout after showing or hiding the
        // picture.
        if (picture && FrameIsShown(picture)) {
            FrameMarginsShrink(g, FRAME_MARGINS_LEFT, &margins);
            Place(INV_SALVAGE_CHILD_MATERIALS, SV_PLACE_PICTURE, &margins,
                  {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT,
                   SV_PICTURE_SIDE,
                   SV_PICTURE_SIDE,
                   {},
                   {}});
            FrameMarginsShrink(g, FRAME_MARGINS_LEFT, &margins);
        }
        // The minimum is 7 half text heights, 56 for text height 16. It keeps the space steady
        // when the choice changes between shorter and longer texts.
        Place(INV_SALVAGE_CHILD_CHANCE, SV_PLACE_TOP, &margins,
              {FRAME_MARGINS_INPUT_MIN_HEIGHT, 0, SV_CHANCE_MIN_LINES * g, {}, {}});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        if (!measure || !measure->result) return;
        const float g = FrameGetTextHeight(frameId) / 2;
        MathRect margins = {0, 0, measure->width > 0 ? measure->width : 0, 100000};
        MathVec2 size = {0, 0};
        // Measures one child and stacks it: the widest part sets the width and the heights add up.
        // A missing child adds neither.
        auto add = [&](uint32_t code, uint32_t flags, FrameMarginsParams params) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) return;
            MathVec2 part = {0, 0};
            FrameMarginsMeasure(child, flags, &margins, &part, &params);
            size.x = std::max(size.x, part.x);
            size.y += part.y;
        };
        add(INV_SALVAGE_CHILD_DESCRIPTION, SV_PLACE_TOP, {});
        size.y += g;
        // Cancel stands for the whole button row, since Salvage sits beside it and adds no height.
        add(INV_SALVAGE_CHILD_CANCEL, SV_PLACE_MEASURE_BUTTON,
            {FRAME_MARGINS_INPUT_MIN_WIDTH, SV_BUTTON_MIN_WIDTH, 0, {}, {}});
        size.y += g;
        // The chance text brings its own gap, so both are dropped together. With text height 16, a
        // description of 32, buttons of 24, a chance text of 56 and entries of 128 the height is
        // 32 + 8 + 24 + 8 + 56 + 8 + 128 = 264.
        if (FrameGetChild(frameId, INV_SALVAGE_CHILD_CHANCE)) {
            add(INV_SALVAGE_CHILD_CHANCE, SV_PLACE_TOP,
                {FRAME_MARGINS_INPUT_MIN_HEIGHT, 0, SV_CHANCE_MIN_LINES * g, {}, {}});
            size.y += g;
        }
        add(INV_SALVAGE_CHILD_ENTRIES, SV_PLACE_LIST, {});
        *measure->result = size;
    }

private:
    bool HasCandidate() const {
        return m_record.candidates[0] || m_record.candidates[1] || m_record.candidates[2];
    }

    void Place(uint32_t code, uint32_t flags, MathRect* margins, FrameMarginsParams params) {
        // Children that were not created are skipped and leave the margins untouched for the next
        // one.
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameMarginsPlace(child, flags, margins, &params);
    }

    void AddEntries() {
        const uint32_t list =
            FrameCreate(frameId, SV_STYLE_LIST, INV_SALVAGE_CHILD_ENTRIES, CtlFrameListSelProc, 0, nullptr);
        if (!list) return;
        // Without a candidate the materials entry is the one to select, so it is the starting
        // value.
        uint32_t first = INV_SALVAGE_ENTRY_MATERIALS;
        bool any = false;
        for (uint32_t i = 0; i < 3; ++i) {
            // Empty candidates are skipped but the entry code remains the candidate's index,
            // because Choose and salvageChoose use it as such. Candidates {0, 70, 90} give entries
            // 1 and 2, with 1 selected first.
            if (!m_record.candidates[i]) continue;
            CtlFrameListAddItem(list, SV_STYLE_ENTRY, i, SalvageEntryProc, m_record.candidates[i]);
            if (!any) first = i;
            any = true;
        }
        const InvCalls& calls = InvCallsGet();
        uint32_t itemFlags = 0;
        SvItemFlags(m_record.item, &itemFlags);
        // Materials are offered only if all three tests pass: neither of the 0x1100 bits is set,
        // the formula is not SV_FORMULA_NONE and the tool is not of the plain kind. An item
        // without info has flags 0 here and passes the first test.
        if (!(itemFlags & SV_ITEM_NO_MATERIALS) && calls.itemFormula(m_record.item) != SV_FORMULA_NONE &&
            calls.itemToolKind(m_record.tool) != INV_SALVAGE_TOOL_KIND_PLAIN) {
            uint32_t targetFlags = 0;
            // The tests above look at the salvaged item, while the row's look follows the target:
            // a target flagged 0x80000 is shown with its own picture and tooltip, any other as
            // plain materials.
            const bool asMaterials =
                SvItemFlags(m_record.target, &targetFlags) && (targetFlags & SV_ITEM_AS_MATERIALS);
            CtlFrameListAddItem(list, SV_STYLE_ENTRY, INV_SALVAGE_ENTRY_MATERIALS, SalvageEntryProc,
                                asMaterials ? m_record.target : 0);
            any = true;
        }
        if (!any) return;
        // Why: the list selects its first item itself; the dialog's choice and texts follow it here so that
        // they never depend on when the list's notification arrives.
        CtlFrameListSelectItem(list, first);
        Choose(first);
    }

    // The list reports a choice.
    void Choose(uint32_t entry) {
        // The entry comes from the list's notification and indexes candidates, so the range is
        // checked before the array is read. Both refusals come before m_selected changes, which
        // keeps it from ever naming an empty candidate.
        if (entry > INV_SALVAGE_ENTRY_MATERIALS) return;
        if (entry != INV_SALVAGE_ENTRY_MATERIALS && !m_record.candidates[entry]) return;
        m_selected = entry;
        const uint32_t chance = FrameGetChild(frameId, INV_SALVAGE_CHILD_CHANCE);
        const uint32_t picture = FrameGetChild(frameId, INV_SALVAGE_CHILD_MATERIALS);
        // Declared out here because the formatted chance text has to last until the control has
        // been given it.
        TArray<wchar> coded;
        if (entry == INV_SALVAGE_ENTRY_MATERIALS) {
            if (picture) FrameShow(picture, 1);
            if (chance) CtlTextMlSetText(chance, TextGet(INV_SALVAGE_TEXT_MATERIALS_CHANCE));
        } else {
            const wchar* name = InvCallsGet().itemName(m_record.target, SV_NAME_FLAGS_TARGET);
            const uint32_t percent = InvSalvagePercentage(m_record.tool);
            if (chance)
                CtlTextMlSetText(
                    chance, name && *name
                                ? TextFormatInto(&coded, INV_SALVAGE_TEXT_CHANCE, (unsigned)TEXT_PARAM_NUM1,
                                                 percent, (unsigned)TEXT_PARAM_SEGMENT1, name)
                                : TextFormatInto(&coded, INV_SALVAGE_TEXT_CHANCE, (unsigned)TEXT_PARAM_NUM1,
                                                 percent, (unsigned)TEXT_PARAM_STR1, (const wchar*)u""));
            if (picture) FrameShow(picture, 0);
        }
        FrameInvalidateLayout(frameId);
    }

    void Salvage() {
        // Disabled first, so a second press cannot send the request twice. Each path below then
        // destroys the dialog, enables it again, or leaves it disabled to wait for the
        // confirmation or the next offer.
        FrameEnable(frameId, 0);
        const InvSalvageCalls& calls = InvSalvageCallsGet();
        if (m_selected == INV_SALVAGE_ENTRY_MATERIALS && HasCandidate()) {
            // A new question reuses the child code, so an earlier box has to go first for
            // FrameGetChild to find the right one.
            if (const uint32_t old = FrameGetChild(frameId, INV_SALVAGE_CHILD_CONFIRM)) FrameDestroy(old);
            TArray<wchar> question;
            const uint32_t box =
                FrameCreate(frameId, SV_STYLE_CONFIRM, INV_SALVAGE_CHILD_CONFIRM, UiCtlMsgBoxProc,
                            (uintptr_t)TextGetInto(&question, INV_SALVAGE_TEXT_CONFIRM), nullptr);
            // Without a box no answer could ever arrive, and the dialog would stay disabled for
            // good.
            if (!box) {
                FrameEnable(frameId, 1);
                return;
            }
            FrameAddClass(box, UiCtlDlgProc, 0);
            FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
            FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
            return;
        }
        if (m_selected == INV_SALVAGE_ENTRY_MATERIALS) {
            calls.salvageMaterials();
            // Why: the rest of a stack is salvaged by the server's next offer; the dialog waits for it,
            // disabled.
            if (InvCallsGet().itemQuantity(m_record.target) > 1) return;
            FrameDestroy(frameId);
            return;
        }
        // m_selected is a candidate index here, 0 to 2, not an item id.
        calls.salvageChoose(m_selected);
        FrameDestroy(frameId);
    }

    InvSalvageCreate m_record = {};
    // Starts at the materials entry and is changed only by Choose.
    uint32_t m_selected = INV_SALVAGE_ENTRY_MATERIALS;
    bool m_multiple = false;
};

} // namespace

// The chance shown for a candidate, in percent; Choose puts it into the text. A tool of the plain
// kind gives 0 before any title is looked at.
uint32_t InvSalvagePercentage(uint32_t tool) {
    if (InvCallsGet().itemToolKind(tool) == INV_SALVAGE_TOOL_KIND_PLAIN) return 0;
    const InvSalvageCalls& calls = InvSalvageCallsGet();
    // Added in 64 bits so that two large ranks cannot wrap round to a small sum and a false
    // chance.
    const uint64_t ranks = (uint64_t)calls.titleRank(SV_TITLE_A) + calls.titleRank(SV_TITLE_B);
    // Why: ranks come from the server; past 16 the chance would go below zero, shown as 0 instead.
    if (ranks * SV_CHANCE_PER_RANK >= (uint64_t)SV_CHANCE_BASE) return 0;
    // At most 16 ranks get this far, so the cast loses nothing. Ranks 4 and 5 give 50 - 27 = 23,
    // 16 ranks give 2, and 17 would be 51 against 50 and has already returned 0.
    return (uint32_t)(SV_CHANCE_BASE - (int32_t)ranks * SV_CHANCE_PER_RANK);
}

int32_t Salvage(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SalvageDialog>::Proc(hdr, msg, result);
}

int32_t SalvageEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SalvageEntry>::Proc(hdr, msg, result);
}
