// StoreDetails.cpp: the product details panel (showing an entry by kind, re-localisation, description
// links, the skill list's button, the sliding picture of kind 1, layout) and the badge tile.
#include "Vq/Ui/Store/StoreDetails.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"
#include "Vq/Ui/Store/StoreSkillList.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include <cmath>

namespace {

// Runs the details panel, which shows one store entry at a time, and the badge tile placed on it.
// Show messages and cart changes lead to Show, which stores the entry, requests its files, fills
// the children by the entry's kind and invalidates content and layout. Layout and measure then
// read the kind again to place and size those children. Children are looked up by their child code
// at each use, so OnCreate has to make them before the other handlers run. The picture offset is
// shared between panels and advances only on the time steps of a panel whose entry is of kind 1.
constexpr uint32_t STORE_DETAILS_SKILL_TEXT = 54218;
constexpr uint32_t STORE_DETAILS_BUTTON_STYLE = 0x10301; // a check box, created hidden
constexpr uint32_t STORE_DETAILS_DIALOG_FLAGS = 1;
constexpr float STORE_DETAILS_PICTURE_SIDE = 128;
constexpr float STORE_DETAILS_TEXT_MARGIN = 30;
constexpr float STORE_DETAILS_BUTTON_GAP = 25;
// In texture widths per second: at 0.01 a full turn of the offset takes 100 seconds.
constexpr float STORE_DETAILS_SLIDE_PER_SECOND = 0.01f;
// Both ids are read together with the child code: 7 counts only from the skill button, 8 only from
// the description text.
constexpr uint32_t STORE_DETAILS_NOTIFY_CLICKED = 7;
constexpr uint32_t STORE_DETAILS_NOTIFY_LINK = 8;
constexpr uint32_t STORE_BADGE_ART = 366331;
constexpr float STORE_BADGE_SIDE = 128;
constexpr float STORE_BADGE_INSET = 5;
constexpr uint32_t STORE_BADGE_TEXTS[2] = {88096, 80522};
constexpr uint32_t STORE_BADGE_TEXT_STYLE = 0x24000;
constexpr uint32_t STORE_BADGE_TEXT_FLAGS = 8;

// The offset of kind 1 pictures, shared by every panel so that a new panel takes up where the last left.
float s_storeDetailsOffset;

// Links 2 and 3 by entry: {first entry, last entry, URL of link 2, URL of link 3 (0 none)}.
struct StoreDetailsLinkRow {
    // Both ends of the range belong to the row, so {58, 58, ...} covers exactly entry 58.
    uint32_t first, last, link2, link3;
};
// The ranges do not overlap, so the first match is the only one and the row order is free. Entries
// between them, such as 62, have no link 2 or 3. A new row has to keep the ranges apart, or the
// earlier row hides the later one.
constexpr StoreDetailsLinkRow s_storeDetailsLinks[] = {
    {58, 58, 41, 46}, {59, 59, 42, 46}, {60, 60, 43, 45}, {61, 61, 40, 0}, {63, 63, 44, 47},
    {69, 87, 50, 0},  {91, 100, 50, 0}, {88, 90, 51, 0},
};

// Holds only the entry number, a residency snapshot and the subscription flag; what is on screen
// lives in the child controls and is rebuilt by Show.
class CStoreDetails : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    void OnTimeStep(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // With no entry shown this gives UINT32_MAX, which matches no kind, so layout, measure and
    // time steps skip their kind-specific parts without a separate test.
    uint32_t Kind() const { return m_entry < STORE_ENTRIES ? ConstStoreGetEntry(m_entry)->kind : UINT32_MAX; }
    void Show(uint32_t entry);
    void Localize();
    void SetPicture(uint32_t fileId) const;

    // Either STORE_DETAILS_NONE or an index below STORE_ENTRIES. Show checks the range before it
    // writes here, so the other methods only need to rule out the first case.
    uint32_t m_entry = STORE_DETAILS_NONE;
    // Bit i stands for files[i] in Show: icon, second, shared, further. It is taken when Show runs
    // and does not change as files arrive later; with the icon and shared files resident it is 1 +
    // 4 = 5.
    uint32_t m_resident = 0;
    // Set once the time step is subscribed, so that repeated calls of Show do not subscribe again.
    bool m_ticking = false;
};

// Builds all six children up front; Show later changes only their contents and visibility. The
// skill list and its button start hidden until an entry of kind 3 needs them.
void CStoreDetails::OnCreate(uintptr_t) {
    const CtlImgDesc none = {nullptr, {1, 1}, {0, 0}, {STORE_DETAILS_PICTURE_SIDE, STORE_DETAILS_PICTURE_SIDE}};
    FrameCreate(frameId, 0x300, STORE_DETAILS_CHILD_PICTURE, CtlImgProc, (uintptr_t)&none, nullptr);
    FrameCreate(frameId, 0x300, STORE_DETAILS_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
    // The create parameter picks the tile's text: 0 gives 88096 and 1 gives 80522.
    FrameCreate(frameId, 0x300, STORE_DETAILS_CHILD_BADGE_A, StoreBadgeTileProc, 0, nullptr);
    FrameCreate(frameId, 0x300, STORE_DETAILS_CHILD_BADGE_B, StoreBadgeTileProc, 1, nullptr);
    const uint32_t list = FrameCreate(frameId, 0x300, STORE_DETAILS_CHILD_SKILL_LIST, StoreSkillListProc, 0, nullptr);
    // The dialog class gives the list its frame; its close notification comes back to OnNotify,
    // which hides the list instead of letting it go.
    FrameAddClass(list, UiCtlDlgProc, STORE_DETAILS_DIALOG_FLAGS);
    FrameSetDepthLayer(list, 1);
    FrameShow(list, 0);
    const uint32_t button =
        FrameCreate(frameId, STORE_DETAILS_BUTTON_STYLE, STORE_DETAILS_CHILD_SKILL_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(button, TextGet(STORE_DETAILS_SKILL_TEXT));
    // Cart messages can change how the shown entry must look or which entry stands for it.
    // AnswerMsg handles each of these five.
    for (unsigned msgId : {(unsigned)STORE_MSG_ADD_TO_CART, (unsigned)STORE_MSG_REMOVE_TO_CART,
                           (unsigned)STORE_MSG_CART_ITEM_REPLACED, (unsigned)STORE_MSG_CART_LOCALIZED,
                           (unsigned)STORE_MSG_UPDATE_TO_CART})
        FrameSubscribeMsg(frameId, msgId);
}

// This method owns the material it creates, so it closes its handle after handing it to the image
// control. A file id of 0 gives a null material, which HandleCloseIfValid accepts.
void CStoreDetails::SetPicture(uint32_t fileId) const {
    HGrMaterial material = StoreCreatePictureMaterial(fileId, false);
    CtlImgSetImage(Child(STORE_DETAILS_CHILD_PICTURE), material, {STORE_DETAILS_PICTURE_SIDE, STORE_DETAILS_PICTURE_SIDE},
                   {1, 1}, {0, 0});
    HandleCloseIfValid(material);
}

// Fills the panel for an entry and can be called again for the same one, which is how cart changes
// refresh it. Each call hides the badges and closes the skill list. An entry out of range leaves
// the panel as it was.
void CStoreDetails::Show(uint32_t entry) {
    // Why: the entry comes in a message from another panel; one past the store table would read beyond it.
    if (entry >= STORE_ENTRIES) {
        LogMsg(LOG_ERROR, "StoreDetailsShow: entry %u past the store table; the panel stays", entry);
        return;
    }
    m_entry = entry;
    FrameShow(Child(STORE_DETAILS_CHILD_BADGE_A), 0);
    FrameShow(Child(STORE_DETAILS_CHILD_BADGE_B), 0);
    const ConstStoreEntry& record = *ConstStoreGetEntry(entry);
    const uint32_t files[4] = {record.iconFile, record.secondFile, record.sharedFile, record.furtherFile};
    // Cleared before the loop, as the bits belong to the previous entry. An id of 0 means the
    // entry has no such file and is not requested.
    m_resident = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (files[i] && StoreFileRequest(files[i], 0)) m_resident |= 1u << i;
    const uint32_t text = Child(STORE_DETAILS_CHILD_TEXT), button = Child(STORE_DETAILS_CHILD_SKILL_BUTTON);
    const uint32_t picture = Child(STORE_DETAILS_CHILD_PICTURE);
    const wchar* name = TextGet(record.nameText);
    // Kinds 0 and 1 use the same parameters: three file ids for the description's embedded
    // pictures and the product name. They have no skill button.
    if (record.kind == 0 || record.kind == 1) {
        CtlTextMlSetText(text, TextFormat(record.thirdText, (unsigned)TEXT_PARAM_NUM1, files[0], 2u, files[1], 3u,
                                          files[2], (unsigned)TEXT_PARAM_SEGMENT1, name));
        FrameShow(button, 0);
        FrameShow(picture, 0);
    } else if (record.kind == 3) {
        StoreSkillCounts counts = {0, 0};
        // The list must be filled before the text is formatted, because it writes the skill counts
        // that go into the description. The counts start at zero, so an unanswered message still
        // gives defined numbers.
        FrameSendMsg(Child(STORE_DETAILS_CHILD_SKILL_LIST), STORE_SKILL_LIST_MSG_FILL, entry, &counts);
        CtlTextMlSetText(text, TextFormat(record.thirdText, (unsigned)TEXT_PARAM_NUM1, files[0], 2u, files[1], 3u,
                                          counts.core + counts.total, 4u, counts.core, 5u, counts.total, 6u, files[2],
                                          (unsigned)TEXT_PARAM_SEGMENT1, name));
        FrameShow(button, 1);
        // The button is a check box that mirrors whether the list is open. The list is hidden
        // below, so the check has to be cleared with it.
        CtlBtnSetChecked(button, 0);
        SetPicture(files[3]);
        FrameShow(picture, 1);
    }
    FrameShow(Child(STORE_DETAILS_CHILD_SKILL_LIST), 0);
    // The new text can have another height, so both the drawing and the layout are renewed; the
    // children's positions depend on the measured text.
    FrameContentInvalidate(frameId);
    FrameInvalidateLayout(frameId);
    if (!m_ticking) {
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        m_ticking = true;
    }
}

// Swaps the shown entry for its counterpart in the account's region. It does nothing when no entry
// is shown, when the region already fits, or when the category is past the store table.
void CStoreDetails::Localize() {
    if (m_entry >= STORE_ENTRIES) return;
    const ConstStoreEntry* shown = ConstStoreGetEntry(m_entry);
    const uint32_t region = StoreAccountRegion();
    if (shown->region == region || shown->category >= ConstStoreGetCategoryCount()) return;
    const ConstStoreCategory* category = ConstStoreGetCategory(shown->category);
    const uint32_t code = StoreShopItemCode(m_entry);
    // The category's last pointer is itself a member, hence <=. Entries of different regions that
    // sell the same thing share an item code; a match also needs the account's region or region 0,
    // and the first one in category order wins.
    for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
        const uint32_t candidate = StoreEntryOf(*at);
        if (StoreShopItemCode(candidate) == code && ((*at)->region == region || !(*at)->region)) {
            Show(candidate);
            return;
        }
    }
    for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
        if ((*at)->region == shown->region || !(*at)->region) {
            Show(StoreEntryOf(*at));
            return;
        }
    }
}

// Only a panel with a kind 1 entry moves the shared offset; others leave it where it is.
void CStoreDetails::OnTimeStep(uintptr_t record) {
    if (!record || Kind() != 1) return;
    const float seconds = ((const FrameMsgTimeStep*)record)->smoothed;
    // Why: a clock that is not a number must not poison the offset every panel shares.
    if (std::isfinite(seconds) && seconds > 0) s_storeDetailsOffset = std::fmod(s_storeDetailsOffset + STORE_DETAILS_SLIDE_PER_SECOND * seconds, 1.0f);
    // fmod keeps the offset below 1: 0.995 after one more second becomes 1.005 and wraps to 0.005.
    // The transform shifts the texture horizontally by that amount and leaves its scale alone.
    const CtlImgTexTransform shift = {0, {1, 0, 0, 0}, {0, 1, 0, 0}, {s_storeDetailsOffset, 0, 1, 0}};
    CtlImgSetTexTransforms(Child(STORE_DETAILS_CHILD_PICTURE), 1, &shift);
}

void CStoreDetails::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
    switch (n.childCode) {
    case STORE_DETAILS_CHILD_TEXT:
        // The notification's wparam is the link number in the description. A URL id of 0 means
        // that the link leads nowhere for this entry, and nothing is opened.
        if (n.notifyId == STORE_DETAILS_NOTIFY_LINK && m_entry < STORE_ENTRIES)
            if (const uint32_t url = StoreDetailsLinkUrl(m_entry, (uint32_t)n.wparam, StoreCall().territory())) UiOpenUrl(url);
        break;
    case STORE_DETAILS_CHILD_SKILL_BUTTON:
        if (n.notifyId == STORE_DETAILS_NOTIFY_CLICKED) {
            const uint32_t list = Child(STORE_DETAILS_CHILD_SKILL_LIST);
            // Toggles the list. The layout has to follow, because OnLayout gives the list a
            // rectangle only while it is shown.
            FrameShow(list, !FrameIsShown(list));
            FrameInvalidateLayout(frameId);
            StoreClickSound();
        }
        break;
    case STORE_DETAILS_CHILD_SKILL_LIST:
        if (n.notifyId == FRAME_NOTIFY_CLOSE) {
            // Hiding keeps the filled list for the next click on the button. The check is cleared
            // here because this close did not come through the button.
            FrameShow(n.childId, 0);
            CtlBtnSetChecked(Child(STORE_DETAILS_CHILD_SKILL_BUTTON), 0);
            if (n.lparam) *(uint32_t*)n.lparam = 1; // hidden, never destroyed
        }
        break;
    default: break;
    }
}

// Returns true when the message was handled here; the answer value is 0 in either case.
bool CStoreDetails::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    // A value wider than 32 bits would be cut to its low half and could look like a valid entry.
    // It becomes STORE_ENTRIES instead, which Show logs and refuses.
    case STORE_DETAILS_MSG_SHOW: Show(msg > UINT32_MAX ? STORE_ENTRIES : (uint32_t)msg); return true;
    case STORE_MSG_ADD_TO_CART:
    case STORE_MSG_REMOVE_TO_CART:
    case STORE_MSG_UPDATE_TO_CART:
        if (m_entry < STORE_ENTRIES) Show(m_entry);
        return true;
    case STORE_MSG_CART_ITEM_REPLACED:
        // Follows a replacement only when the replaced product is the one on show; either pointer
        // may be null, and then the panel stays.
        if (msg && m_entry < STORE_ENTRIES) {
            const StoreCartReplaced& replaced = *(const StoreCartReplaced*)msg;
            if (replaced.before && replaced.after && StoreEntryOf(replaced.before) == m_entry)
                Show(StoreEntryOf(replaced.after));
        }
        return true;
    case STORE_MSG_CART_LOCALIZED: Localize(); return true;
    case STORE_DETAILS_MSG_GET_VIEW:
        if (result) *(StoreDetailsView*)result = {m_entry, m_resident, s_storeDetailsOffset};
        return true;
    default: return false;
    }
}

// Rectangles are {left, bottom, right, top}; frame y grows upward, so the description starts at the top.
void CStoreDetails::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float h = FrameGetTextHeight(frameId) / 2;
    const uint32_t kind = Kind();
    MathRect r = {0, 0, layout.width, layout.height};
    r.y1 -= h;
    if (kind != 1) r.x0 += h;
    const uint32_t text = Child(STORE_DETAILS_CHILD_TEXT), picture = Child(STORE_DETAILS_CHILD_PICTURE);
    MathVec2 size = {0, 0};
    // Can be negative in a very narrow panel, so each use clamps it to 0.
    const float textWidth = r.x1 - STORE_DETAILS_TEXT_MARGIN - r.x0;
    FrameMeasure(&size, text, {textWidth > 0 ? textWidth : 0, 0});
    FrameSetRect(text, {r.x0, r.y1 - size.y}, {textWidth > 0 ? textWidth : 0, size.y});
    r.y1 -= size.y;
    if (kind == 1) {
        FrameSetRect(picture, {r.x0, r.y1 - STORE_DETAILS_PICTURE_SIDE}, {STORE_DETAILS_PICTURE_SIDE, STORE_DETAILS_PICTURE_SIDE});
    } else if (kind == 3) {
        r.y1 -= STORE_DETAILS_BUTTON_GAP;
        r.y0 += h;
        const uint32_t button = Child(STORE_DETAILS_CHILD_SKILL_BUTTON);
        MathVec2 buttonSize = {0, 0};
        FrameMeasure(&buttonSize, button, {r.x1 - r.x0, 0});
        FrameSetRect(button, {r.x0, r.y0}, buttonSize);
        // The picture stands on the button with a gap of h: for h 10 and a button 20 high, the
        // button starts at 10 and the picture at 40.
        r.y0 += buttonSize.y + h;
        FrameSetRect(picture, {r.x0, r.y0}, {STORE_DETAILS_PICTURE_SIDE, STORE_DETAILS_PICTURE_SIDE});
    }
    // Badges stand in a column at the right edge, from the bottom.
    float bottom = h;
    for (uint32_t code : {(uint32_t)STORE_DETAILS_CHILD_BADGE_A, (uint32_t)STORE_DETAILS_CHILD_BADGE_B}) {
        const uint32_t badge = Child(code);
        // A hidden badge takes no place in the column. With h 10, the first shown badge starts at
        // 10 and a second at 10 + 128 + 10 = 148.
        if (!FrameIsShown(badge)) continue;
        FrameSetRect(badge, {layout.width - h - STORE_BADGE_SIDE, bottom}, {STORE_BADGE_SIDE, STORE_BADGE_SIDE});
        bottom += STORE_BADGE_SIDE + h;
    }
    const uint32_t list = Child(STORE_DETAILS_CHILD_SKILL_LIST);
    // Centred over the panel with a tenth free on each side: a 400 x 600 panel puts it at 40, 60
    // with size 320 x 480.
    if (FrameIsShown(list))
        FrameSetRect(list, {0.1f * layout.width, 0.1f * layout.height}, {0.8f * layout.width, 0.8f * layout.height});
}

// Keeps the offered width and works out the height needed. For kind 1 with h 10 and text 100 high
// this is 110 for the text plus 138 for the picture, 248 in all; every shown badge adds another
// 128 + h.
void CStoreDetails::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float h = FrameGetTextHeight(frameId) / 2;
    MathVec2 text = {0, 0};
    const float width = measure.width - STORE_DETAILS_TEXT_MARGIN;
    FrameMeasure(&text, Child(STORE_DETAILS_CHILD_TEXT), {width > 0 ? width : 0, 0});
    float height = text.y + h;
    const uint32_t kind = Kind();
    if (kind == 1) height += STORE_DETAILS_PICTURE_SIDE + h;
    if (kind == 3) height += 2 * h + STORE_DETAILS_BUTTON_GAP;
    for (uint32_t code : {(uint32_t)STORE_DETAILS_CHILD_BADGE_A, (uint32_t)STORE_DETAILS_CHILD_BADGE_B})
        if (FrameIsShown(Child(code))) height += STORE_BADGE_SIDE + h;
    *measure.result = {measure.width, height};
}

class CStoreBadgeTile : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, not to a text; without a record the tile
        // takes the first text.
        const uintptr_t second = record ? *(const uintptr_t*)record : 0;
        m_text = FrameCreate(frameId, STORE_BADGE_TEXT_STYLE, 0, CtlTextProc, 0, nullptr);
        CtlTextSetText(m_text, TextGet(STORE_BADGE_TEXTS[second ? 1 : 0]));
        CtlTextSetTextFlags(m_text, STORE_BADGE_TEXT_FLAGS);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const MathRect& c = content.client;
        // The art keeps its fixed size from the client area's lower left corner, whatever size the
        // tile was given.
        FrameContentAddArt(frameId, {c.x0, c.y0, c.x0 + STORE_BADGE_SIDE, c.y0 + STORE_BADGE_SIDE},
                           UiArtPath(STORE_BADGE_ART).text, {128, 128}, {0, 0}, {128, 128}, 0, 0, 0, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // The inset counts on both sides, so a 128 wide tile leaves 118 for the text; a tile
        // smaller than the insets gets 0 rather than a negative size.
        const float w = layout.width - 2 * STORE_BADGE_INSET, hgt = layout.height - 2 * STORE_BADGE_INSET;
        FrameSetRect(m_text, {STORE_BADGE_INSET, STORE_BADGE_INSET}, {w > 0 ? w : 0, hgt > 0 ? hgt : 0});
    }
    void OnMeasure(uintptr_t record) override {
        *((const FrameMsgMeasure*)record)->result = {STORE_BADGE_SIDE, STORE_BADGE_SIDE};
    }

private:
    uint32_t m_text = 0;
};

} // namespace

// Link 1 does not depend on the entry, so it is settled before the table. For example, entry 58
// gives 41 for link 2 and 46 for link 3, while entry 61 has no link 3 and gives 0.
uint32_t StoreDetailsLinkUrl(uint32_t entry, uint32_t link, uint32_t territory) {
    if (link == 1) return territory == 2 ? 49 : 48;
    if (link != 2 && link != 3) return 0;
    for (const StoreDetailsLinkRow& row : s_storeDetailsLinks)
        if (entry >= row.first && entry <= row.last) return link == 2 ? row.link2 : row.link3;
    return 0;
}

int32_t StoreDetailsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreDetails>::Proc(hdr, msg, result);
}

int32_t StoreBadgeTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreBadgeTile>::Proc(hdr, msg, result);
}
