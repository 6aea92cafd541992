// UiChPlayStyle.cpp: the play-style page: its children and two cards (greyed when no chapter is open for
// their kind), the choice handed to the pregame scene, Back, and the restriction texts faded in and out as a
// greyed card gains and loses the focus.
#include "Vq/Ui/Char/UiChPlayStyle.h"

#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

namespace {

// Builds a page with a carousel of two cards, PvM and PvP, and reports the chosen card or Back
// through frame notifications. A chapter mask for each card is read once at creation; it decides
// whether the card is greyed, which card is selected first and whether a restriction text may
// appear. After that, notifications from the children drive the page: Next and the carousel's own
// select both end in Choose, while highlight changes fade the restriction texts.
constexpr uint32_t UI_CH_PLAY_STYLE_STYLE_TITLE = 0x24000, UI_CH_PLAY_STYLE_STYLE_CARDS = 0x80;
constexpr uint32_t UI_CH_PLAY_STYLE_STYLE_BACK = 0x42000, UI_CH_PLAY_STYLE_STYLE_NEXT = 0x44000;
constexpr uint32_t UI_CH_PLAY_STYLE_STYLE_RESTRICT = 0x24000;
constexpr unsigned UI_CH_PLAY_STYLE_TEXT_TITLE = 379, UI_CH_PLAY_STYLE_TEXT_BACK = 27,
                   UI_CH_PLAY_STYLE_TEXT_NEXT = 28;
constexpr int32_t UI_CH_PLAY_STYLE_CARDS_TEXT_STYLE = 9;
constexpr const wchar* UI_CH_PLAY_STYLE_FORM = u"CharCreate-PvpPvm";
constexpr uint32_t UI_CH_PLAY_STYLE_CLICK_SOUND = 175328;
constexpr uint32_t UI_CH_PLAY_STYLE_TEXTURE_FLAGS = 0x40; // GR_TEXTURE_ENABLE_MODIFICATION: may be greyed
constexpr unsigned UI_CH_PLAY_STYLE_BANNER_LAYER = 0;
constexpr UiCardSelectParams UI_CH_PLAY_STYLE_CARD_PARAMS = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4};

// What one card needs: its picture and caption, and the child code, frame name and text of the
// restriction shown while the card is greyed.
struct UiChPlayStyleCard {
    uint32_t imageFile;
    unsigned textId;
    uint32_t restrictChild;
    const wchar* restrictName;
    unsigned restrictText;
};
// Rows are looked up by UI_CH_PLAY_STYLE_CARD_PVM and UI_CH_PLAY_STYLE_CARD_PVP, and m_masks uses
// the same indexes. Row order therefore has to agree with those constants.
constexpr UiChPlayStyleCard UI_CH_PLAY_STYLE_CARDS[2] = {
    {164471, 380, UI_CH_PLAY_STYLE_CHILD_PVM_RESTRICT, u"TxtPvmRestrict", 384},
    {164473, 382, UI_CH_PLAY_STYLE_CHILD_PVP_RESTRICT, u"TxtPvpRestrict", 85988},
};

// Null means the real calls. Single entries may be null too, and each of them falls back on its
// own.
const UiChPlayStyleCalls* s_chPlayStyleCalls = nullptr;

// A card value other than UI_CH_PLAY_STYLE_CARD_PVM gets the PvP mask.
uint32_t UiChPlayStyleMask(uint32_t card) {
    const UiChPlayStyleCalls* calls = s_chPlayStyleCalls;
    if (card == UI_CH_PLAY_STYLE_CARD_PVM)
        return calls && calls->chapterMaskPvm ? calls->chapterMaskPvm() : MissionCliGetChapterMaskPvm();
    return calls && calls->chapterMaskPvp ? calls->chapterMaskPvp() : MissionCliGetChapterMaskPvp();
}

void UiChPlayStyleClick() {
    if (s_chPlayStyleCalls && s_chPlayStyleCalls->playSound)
        return s_chPlayStyleCalls->playSound(UI_CH_PLAY_STYLE_CLICK_SOUND);
    UiPlaySound(UiArtPath(UI_CH_PLAY_STYLE_CLICK_SOUND).text, 0);
}

// Keeps only the masks as state of its own. The selection lives in the carousel and is asked for
// when needed, and restriction texts are found again by their child code.
class UiChPlayStyle : public UiCtlHandler {
public:
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Bit 0 of the mask stands for the banner's layer 0, so the banner is added only when that
        // layer's content is asked for.
        if (content.layerMask & 1) UiArtAddBanner(frameId, content.width, UI_CH_PLAY_STYLE_BANNER_LAYER);
    }
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnShow(uintptr_t record) override {
        // The record is used as a flag here, not as a pointer: nonzero restarts the carousel's
        // intro, zero does nothing.
        if (record)
            FrameSendMsg(Child(UI_CH_PLAY_STYLE_CHILD_CARDS), CARD_SELECT_MSG_RESTART_INTRO, 0, nullptr);
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void AddCard(uint32_t cards, uint32_t index);
    void Choose();
    void Restriction(uint32_t card, bool shown);

    // Indexed by card and written only in OnCreate, so a chapter opened later does not change a
    // page that already exists. Zero greys the card.
    uint32_t m_masks[2] = {};
};

void UiChPlayStyle::OnCreate(uintptr_t) {
    // The masks have to be in place before AddCard and the first selection, which both read them.
    m_masks[UI_CH_PLAY_STYLE_CARD_PVM] = UiChPlayStyleMask(UI_CH_PLAY_STYLE_CARD_PVM);
    m_masks[UI_CH_PLAY_STYLE_CARD_PVP] = UiChPlayStyleMask(UI_CH_PLAY_STYLE_CARD_PVP);
    const uint32_t back = FrameCreate(frameId, UI_CH_PLAY_STYLE_STYLE_BACK, UI_CH_PLAY_STYLE_CHILD_BACK,
                                      UiCtlBtnProc, 0, u"Back");
    CtlBtnSetText(back, TextGet(UI_CH_PLAY_STYLE_TEXT_BACK));
    const uint32_t next = FrameCreate(frameId, UI_CH_PLAY_STYLE_STYLE_NEXT, UI_CH_PLAY_STYLE_CHILD_NEXT,
                                      UiCtlBtnProc, 0, u"Next");
    CtlBtnSetText(next, TextGet(UI_CH_PLAY_STYLE_TEXT_NEXT));
    const uint32_t title =
        FrameCreate(frameId, UI_CH_PLAY_STYLE_STYLE_TITLE, UI_CH_PLAY_STYLE_CHILD_TITLE, CtlTextProc,
                    (uintptr_t)TextGet(UI_CH_PLAY_STYLE_TEXT_TITLE), u"Title");
    FrameSetDepthLayer(title, 1);
    const uint32_t cards = FrameCreate(frameId, UI_CH_PLAY_STYLE_STYLE_CARDS, UI_CH_PLAY_STYLE_CHILD_CARDS,
                                       UiCardSelectProc, (uintptr_t)&UI_CH_PLAY_STYLE_CARD_PARAMS, nullptr);
    FrameSetDepthLayer(cards, -1);
    FrameSetTextStyle(cards, UI_CH_PLAY_STYLE_CARDS_TEXT_STYLE);
    // Cards are added in table order, because captions, highlights and the reported choice
    // identify a card by this index.
    for (uint32_t index = 0; index < 2; ++index) AddCard(cards, index);
    // PvM comes first when both are open. Masks of 0 and 6 select PvP; two zeros give -1, no
    // selection.
    const int32_t selected = m_masks[UI_CH_PLAY_STYLE_CARD_PVM]   ? (int32_t)UI_CH_PLAY_STYLE_CARD_PVM
                             : m_masks[UI_CH_PLAY_STYLE_CARD_PVP] ? (int32_t)UI_CH_PLAY_STYLE_CARD_PVP
                                                                  : -1;
    FrameSendMsg(cards, CARD_SELECT_MSG_SELECT, (uintptr_t)selected, nullptr);
    // Applied once the named children exist. Restriction applies the form again for a text it
    // creates later.
    FrameApplyForm(frameId, UI_CH_PLAY_STYLE_FORM);
    FrameGamepadEnable(frameId);
}

void UiChPlayStyle::AddCard(uint32_t cards, uint32_t index) {
    const UiChPlayStyleCard& card = UI_CH_PLAY_STYLE_CARDS[index];
    const bool available = m_masks[index] != 0;
    HGrTexture texture =
        GrTextureCreateFromFile(UiArtPath(card.imageFile).text, UI_CH_PLAY_STYLE_TEXTURE_FLAGS);
    HGrMaterial material = nullptr;
    // Without a texture the material stays null, and the card is still added so that the indexes
    // keep matching the table.
    if (texture) {
        // The colour is changed before the material is made from the texture. This needs the
        // modification flag given when the texture was created.
        if (!available) GrTextureAdjustColor(texture, 0.0f, 1.0f, 0.0f, 0.3f, 0.8f);
        const uint32_t operation = 0, layerFlags = 0;
        material = GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, 0, 0);
        // Ends this function's own texture reference; from here on only the material is passed
        // along.
        HandleClose(texture);
    }
    const UiCardSelectAdd add = {available ? 1u : 0u, material, {0, 0, 1, 1}};
    FrameSendMsg(cards, CARD_SELECT_MSG_ADD, (uintptr_t)&add, nullptr);
    // The carousel keeps a reference of its own.
    if (material) HandleClose(material);
    const UiCardSelectCaption caption = {index, 0, cards, TextGet(card.textId)};
    FrameSendMsg(cards, CARD_SELECT_MSG_SET_CAPTION, (uintptr_t)&caption, nullptr);
}

void UiChPlayStyle::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    // Notifications below FRAME_NOTIFY_EX are dropped before the child code is looked at.
    if (note.notifyId < FRAME_NOTIFY_EX) return;
    switch (note.childCode) {
    case UI_CH_PLAY_STYLE_CHILD_NEXT:
        if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        UiChPlayStyleClick();
        return Choose();
    case UI_CH_PLAY_STYLE_CHILD_BACK:
        if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // The page is disabled before the notification goes out, so that another press is not
        // taken while the receiver deals with Back.
        FrameEnable(frameId, 0);
        FrameNotify(frameId, UI_CH_PLAY_STYLE_NOTIFY_BACK, 0, 0);
        // A free function that uses no member, so nothing of this object is touched after the
        // notification, even if its receiver closes the page.
        UiChPlayStyleClick();
        return;
    case UI_CH_PLAY_STYLE_CHILD_CARDS:
        // Counts as a choice only when wparam is nonzero. This route goes straight to Choose,
        // without the click sound that Next plays.
        if (note.notifyId == CARD_SELECT_NOTIFY_SELECT && note.wparam) return Choose();
        if (note.notifyId == CARD_SELECT_NOTIFY_HIGHLIGHT)
            return Restriction((uint32_t)note.lparam, note.wparam != 0);
        return;
    default:
        return;
    }
}

void UiChPlayStyle::Choose() {
    // Starts at -1, so a message that is left unanswered also counts as no selection.
    int32_t selected = -1;
    FrameSendMsg(Child(UI_CH_PLAY_STYLE_CHILD_CARDS), CARD_SELECT_MSG_GET_SELECTED, 0, &selected);
    // Why: with no chapter open for either kind nothing is selected, and -1 is no play style to create.
    if (selected < 0) return;
    FrameNotify(frameId, UI_CH_PLAY_STYLE_NOTIFY_CHOSEN, (uintptr_t)selected, 0);
}

// Creates a text the first time its greyed card gains the focus and afterwards finds it by child
// code, so a card has at most one. The first focus creates it and fades it in, losing the focus
// fades it out, and the next focus fades the same frame in again.
void UiChPlayStyle::Restriction(uint32_t card, bool shown) {
    // Available cards, and indexes the page never added, show no restriction text.
    if (card >= 2 || m_masks[card]) return;
    const UiChPlayStyleCard& info = UI_CH_PLAY_STYLE_CARDS[card];
    uint32_t text = Child(info.restrictChild);
    if (!shown) {
        // A card that loses the focus before its text was ever created has nothing to fade.
        if (text) FrameFadeOpacity(text, 1, 0, UI_CH_PLAY_STYLE_FADE_SECONDS, 0);
        return;
    }
    const bool created = !text;
    if (created) {
        text = FrameCreate(frameId, UI_CH_PLAY_STYLE_STYLE_RESTRICT, info.restrictChild, CtlTextProc,
                           (uintptr_t)TextGet(info.restrictText), info.restrictName);
        FrameAddClass(text, UiCtlTipProc, 0);
        // The form was applied in OnCreate, before this frame existed, so it is applied again to
        // reach the new child.
        FrameApplyForm(frameId, UI_CH_PLAY_STYLE_FORM);
    }
    FrameFadeOpacity(text, 0, 1, UI_CH_PLAY_STYLE_FADE_SECONDS,
                     created ? (uint32_t)FRAME_FADE_FROM_SOURCE : 0u);
}

} // namespace

// Keeps the pointer without copying the table, which must therefore outlive its use. Null brings
// back the real calls.
void UiChPlayStyleSetCallsForTest(const UiChPlayStyleCalls* calls) {
    s_chPlayStyleCalls = calls;
}

int32_t UiChPlayStyleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChPlayStyle>::Proc(hdr, msg, result);
}
