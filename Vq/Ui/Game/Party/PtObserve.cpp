// PtObserve.cpp: the observe panel with its party switch and party buttons, and the observed-parties panel.
#include "Vq/Ui/Game/Party/PtObserve.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/PtUtil.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t PT_OBSERVE_STYLE = 0x300, PT_OBSERVE_VIEW_STYLE = 0x20300;
// Menu() tests the menu style's bit to tell the two kinds of button apart, so the style for party
// buttons must not contain it.
constexpr uint32_t PT_OBSERVE_BUTTON_STYLE = 0x10a0000, PT_OBSERVE_MENU_STYLE = 0x2000000;
constexpr uint32_t PT_TEXT_OBSERVE_MENU = 1234;
// Notice id from the view child. The panel answers it by asking the roster inside whether it
// changed.
constexpr unsigned PT_OBSERVE_NOTIFY_VIEW_SIZE = 0x7fffffff;
constexpr float PT_SWITCH_GAP = 1, PT_SWITCH_MENU_GAP = 8, PT_OBSERVE_BUTTON_SIDE = 32;
// Art: the party buttons' 6 images of 32 x 32 on 128 x 64; the highlight over a hovered party button, one
// image of 32 x 32.
constexpr uint32_t PT_ART_OBSERVE_BUTTONS = 301097, PT_ART_OBSERVE_HIGHLIGHT = 301098;
constexpr unsigned PT_OBSERVE_IMAGES = 6;
// Indexes into the image list. They must stay below PT_OBSERVE_IMAGES and follow the order of the
// cells in the art.
enum : unsigned {
    PT_IMAGE_PLAIN = 0,
    PT_IMAGE_CHECKED = 1,
    PT_IMAGE_PUSHED = 2,
    PT_IMAGE_HOVER = 3,
    PT_IMAGE_MENU = 4,
    PT_IMAGE_MENU_PUSHED = 5,
};
// The team look: a red texel tinted by the team's colour; an emblem tinted lighter.
constexpr uint32_t PT_TEAM_BACKGROUND = 0xFFFF0000, PT_TEAM_NO_VALUE = 7;
constexpr float PT_TEAM_BACKGROUND_SHIFT = -0.3f, PT_TEAM_EMBLEM_SHIFT = 0.6f;
constexpr uint32_t PT_TEAM_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION, PT_TEAM_OP = 7;
constexpr uint32_t PT_CAPE_EMBLEM = 5; // the emblem's place among a guild cape's values
constexpr uint32_t PT_COLUMNS_STYLE = 0x300, PT_COLUMNS_ROSTER_STYLE = 0x27300;
constexpr uint32_t PT_COLUMNS_BACKDROP_LOOK = 36; // the panel backdrop at half strength
// Bit 0 of a roster frame's user data. PtColumns::Arrange sets it on its children, clears it on
// those it places and hides the rest.
constexpr uint32_t PT_ROSTER_UNUSED = 1;

// A missing or hidden frame measures as zero. The panels rely on this to add up their children
// without testing each one first.
MathVec2 PtObSize(uint32_t frameId, float width = 0) {
    MathVec2 size = {0, 0};
    if (frameId && FrameIsShown(frameId)) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// Shared by the live buttons, menu button included. The first button created makes both lists and
// the last one destroyed closes them.
HFrameImageList s_ptObserveImages, s_ptObserveHighlight;
unsigned s_ptObserveUsers;

// ---- Party button

class PtObserveButton : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = CtlBtnProc;
        // Why: the create parameter is not a caption record for the button below.
        record->baseCreateParam = 0;
    }
    void OnCreate(uintptr_t) override {
        // The count goes up even when a list could not be created, so that it stays in step with
        // OnDestroy. OnContent tests each list before drawing it.
        if (!s_ptObserveUsers++) {
            s_ptObserveImages = FrameImageListCreate(17, 7, 0, {32, 32}, {128, 64}, UiArtPath(PT_ART_OBSERVE_BUTTONS).text,
                                                     PT_OBSERVE_IMAGES);
            s_ptObserveHighlight = FrameImageListCreate(17, 7, 0, {32, 32}, {32, 32},
                                                        UiArtPath(PT_ART_OBSERVE_HIGHLIGHT).text, 1);
        }
        // Why the copy: TextGet answers a scratch string that the next text formatted replaces.
        if (const wchar* text = Menu() ? TextGet(PT_TEXT_OBSERVE_MENU) : nullptr)
            FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
    }
    // The material belongs to this one button and goes first. The early return below then leaves
    // the shared lists alone while other buttons still use them.
    void OnDestroy() override {
        HandleCloseIfValid(m_material);
        m_material = nullptr;
        if (--s_ptObserveUsers) return;
        HandleCloseIfValid(s_ptObserveImages);
        HandleCloseIfValid(s_ptObserveHighlight);
        s_ptObserveImages = s_ptObserveHighlight = nullptr;
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {PT_OBSERVE_BUTTON_SIDE, PT_OBSERVE_BUTTON_SIDE};
    }
    // Drawn from back to front: team colour with emblem, then the button image, then the hover
    // highlight. A button that was never sent a party has no material, which is the case for the
    // menu button.
    void OnContent(uintptr_t) override {
        MathVec2 size;
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        const MathRect rect = {0, 0, size.x, size.y};
        if (m_material) FrameContentAddMaterial(frameId, rect, m_material, {0, 0}, {1, 1}, 0, nullptr);
        if (s_ptObserveImages) FrameContentAddImage(frameId, rect, s_ptObserveImages, Image(), 0, nullptr);
        if (Highlighted() && s_ptObserveHighlight) FrameContentAddImage(frameId, rect, s_ptObserveHighlight, 0, 0, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_OBSERVE_BUTTON_MSG_PARTY: SetParty((uint32_t)msg); return true;
        // Reports the computed look, with the image index and highlight worked out at the time of
        // the call instead of read from a stored state.
        case PT_OBSERVE_BUTTON_MSG_GET_LOOK:
            if (result)
                *(PtObserveButtonLook*)result = {m_party,   m_teamValue, m_emblem, m_emblemFile, m_material != nullptr,
                                                 Image(),   Highlighted()};
            *answer = 1;
            return true;
        default: return false;
        }
    }
    // Insets: none for the menu; 2 on each side, and 2, 1, 2, 3 (left, top, right, bottom) pushed or checked.
    MathRect Insets() const {
        if (Menu()) return {0, 0, 0, 0};
        // The two vertical insets still add up to 4, as in the plain state, so the content keeps
        // its size and just shifts by 1.
        if (CtlBtnIsPushed(frameId) || CtlBtnIsChecked(frameId)) return {2, 3, 2, 1};
        return {2, 2, 2, 2};
    }

private:
    bool Menu() const { return FrameTestStyles(frameId, PT_OBSERVE_MENU_STYLE) != 0; }
    // The highlight lies over a party button while the mouse is over it.
    bool Highlighted() const { return !Menu() && FrameHasMouseFocus(frameId) != 0; }
    // The order of the tests sets the priority: menu, checked, pushed, hover, plain. A checked
    // button under the mouse therefore keeps image 1, while Highlighted() still lays the highlight
    // over it.
    unsigned Image() const {
        const bool pushed = CtlBtnIsPushed(frameId) != 0;
        if (Menu()) return pushed ? PT_IMAGE_MENU_PUSHED : PT_IMAGE_MENU;
        if (CtlBtnIsChecked(frameId)) return PT_IMAGE_CHECKED;
        const bool hover = FrameHasMouseFocus(frameId) != 0;
        // A button with the click-on-press style skips the pushed image and shows hover or plain
        // while it is held down.
        if (!FrameTestStyles(frameId, CTL_BTN_STYLE_CLICK_ON_PRESS) && pushed) return PT_IMAGE_PUSHED;
        return hover ? PT_IMAGE_HOVER : PT_IMAGE_PLAIN;
    }
    // Rebuilds the whole look for a party: the team value picks the tint, the cape picks the
    // emblem, and both become layers of one new material. Party 0 is accepted and gives the look
    // of a team without a value.
    void SetParty(uint32_t party) {
        const PtCalls& calls = PtCallsGet();
        m_party = party;
        m_teamValue = party ? calls.teamValue(party) : 0;
        // Both party 0 and a team whose value is 0 end up with 7, so the tint lookup below is not
        // given 0.
        if (!m_teamValue) m_teamValue = PT_TEAM_NO_VALUE;
        const uint32_t* cape = party ? calls.teamCape(party) : nullptr;
        // Records that the team has a cape, even if the emblem's file id turns out to be 0 and no
        // emblem is drawn.
        m_emblem = cape != nullptr;
        m_emblemFile = cape ? *ConstGuildGetEmblemFileId(cape[PT_CAPE_EMBLEM]) : 0;
        const ConstColorTint tint = ConstColorGetTint(m_teamValue);
        // Zeroed, so that the closing loop at the end can run over both entries whichever of them
        // were created.
        HGrTexture textures[2] = {};
        textures[0] = GrTextureCreateColorEx(&PT_TEAM_BACKGROUND, PT_TEAM_TEXTURE_FLAGS);
        if (textures[0])
            GrTextureAdjustColor(textures[0], tint.brightness + PT_TEAM_BACKGROUND_SHIFT, tint.contrast, tint.hue,
                                 tint.saturation, tint.lightness);
        // The emblem is loaded only on top of a background. The result is 0 layers (no material),
        // 1 (colour alone) or 2 (colour and emblem).
        unsigned layers = textures[0] ? 1 : 0;
        if (layers && m_emblemFile) {
            textures[1] = GrTextureCreateFromFile(UiArtPath(m_emblemFile).text, PT_TEAM_TEXTURE_FLAGS);
            if (textures[1]) {
                // Both calls name level 0, because after the first one the next level has taken
                // that place: the two largest levels go. This comes before the unpacking and
                // tinting, which then work on the smaller image.
                GrTextureRemoveLevel(textures[1], 0);
                GrTextureRemoveLevel(textures[1], 0);
                GrTextureUnpack(textures[1], 0);
                GrTextureAdjustColor(textures[1], tint.brightness + PT_TEAM_EMBLEM_SHIFT, tint.contrast, tint.hue,
                                     tint.saturation, tint.lightness);
                layers = 2;
            }
        }
        // The old material is given up before it is known whether a new one can be made. If that
        // fails the handle stays null and OnContent leaves the layer out.
        HandleCloseIfValid(m_material);
        m_material = nullptr;
        if (layers) {
            const uint32_t ops[2] = {PT_TEAM_OP, PT_TEAM_OP};
            m_material = GrMaterialCreate(layers, textures, ops, nullptr, nullptr, nullptr, 0, 0);
        }
        // The local texture handles are closed whether or not a material was made. The code counts
        // on the material keeping its textures alive by itself.
        for (HGrTexture texture : textures) HandleCloseIfValid(texture);
        FrameContentInvalidate(frameId);
    }

    // The team value is 0 only until the first SetParty. After that it is the team's value or 7.
    uint32_t m_party = 0, m_teamValue = 0, m_emblemFile = 0;
    bool m_emblem = false;
    // Owned by the button: replaced in SetParty and closed in OnDestroy.
    HGrMaterial m_material = nullptr;
};

// ---- Party switch

class PtObserveSwitch : public UiCtlHandler {
public:
    // Makes one button per party that the team tokens lead to, selects the first, then adds the
    // menu button. The child code of a party button is the party id plus 1, and OnNotify subtracts
    // the 1 again.
    void OnCreate(uintptr_t) override {
        const PtCalls& calls = PtCallsGet();
        TArray<uint32_t> tokens;
        calls.teamTokens(&tokens);
        for (unsigned i = 0; i < tokens.Count(); ++i) {
            const uint32_t party = calls.findTeam(tokens[i]);
            // Why not asserted: the tokens and their parties come from the server's team messages.
            if (!party || party + 1 == PT_SWITCH_CHILD_MENU) {
                LogMsg(LOG_ERROR, "PtObserveSwitchProc: team token %u has no party; no button", tokens[i]);
                continue;
            }
            // Two tokens can lead to the same party. The first makes the button and later ones are
            // skipped, so m_parties holds no duplicates.
            if (FrameGetChild(frameId, party + 1)) continue;
            const uint32_t button = FrameCreate(frameId, PT_OBSERVE_BUTTON_STYLE, party + 1, PtObserveButtonProc, 0, nullptr);
            if (!button) continue;
            // The party travels in a message because the create parameter is not passed on to the
            // button's base. This call builds the tinted material.
            FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_PARTY, party, nullptr);
            const wchar* name = PtUtilGetPartyName(party);
            FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)name, (StrLen(name) + 1) * sizeof(wchar));
            FrameSetTooltipPlacement(button, 8, 1, {0, 0});
            // Reached only when the button exists, so a party whose button failed takes up no
            // place in the rows.
            m_parties.push_back(party);
        }
        // Select sends no notice of its own. The panel learns the first party by asking with
        // PT_SWITCH_MSG_GET_PARTY once the switch has been created.
        if (!m_parties.empty()) Select(m_parties.front());
        FrameCreate(frameId, PT_OBSERVE_MENU_STYLE, PT_SWITCH_CHILD_MENU, PtObserveButtonProc, 0, nullptr);
    }
    // Turns button notices into the switch's own: 8 for a click on the menu button, with a record
    // of its rectangle and the selected party, and 7 when another party's button becomes checked.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_SWITCH_CHILD_MENU) {
            if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
            MathVec2 position, size;
            FrameGetGeometry(notify.childId, &position, &size, nullptr, nullptr);
            MathVec2 low = {0, 0};
            const uint32_t parent = FrameGetParent(frameId);
            // Maps the button's origin into the parent's coordinates, since the parent receives
            // the record. Without a parent the origin stays at 0, 0.
            if (parent) FrameMapPoint(&low, notify.childId, {0, 0}, parent);
            // Kept in a member because the notice carries pointers into it. The party is 0 when
            // nothing is selected.
            m_record = {{low.x, low.y, low.x + size.x, low.y + size.y}, m_selected};
            FrameNotify(frameId, 8, (uintptr_t)&m_record, (uintptr_t)&m_record.rect);
        } else if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED) {
            const uint32_t party = notify.childCode - 1;
            // A notice for the party already selected stops here, so the parent does not rebuild
            // its view for nothing.
            if (party == m_selected) return;
            // The selection changes before the notice goes out, so a parent that asks for the
            // party while handling it gets the new one.
            Select(party);
            FrameNotify(frameId, 7, party, 0);
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        Place(layout.width, true);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Runs the same row logic as OnLayout without moving the buttons, so the measured height
        // matches the rows that are laid out for that width.
        if (measure.result) *measure.result = {measure.width, Place(measure.width, false)};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_SWITCH_MSG_GET_PARTY:
            if (result) *(uint32_t*)result = m_selected;
            return true;
        case PT_SWITCH_MSG_SELECT:
            // Only the record's party is used, not its rectangle. No notice 7 follows, so the
            // sender has to refresh what depends on the selection.
            if (msg) Select(((const PtObserveRecord*)msg)->party);
            return true;
        default: return false;
        }
    }

private:
    // Places the buttons in rows (when place) and answers the rows' height.
    float Place(float width, bool place) const {
        std::vector<uint32_t> codes;
        for (uint32_t party : m_parties) codes.push_back(party + 1);
        if (FrameGetChild(frameId, PT_SWITCH_CHILD_MENU)) codes.push_back(PT_SWITCH_CHILD_MENU);
        float x = 0, y = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            if (place)
                if (const uint32_t button = FrameGetChild(frameId, codes[i]))
                    FrameSetRect(button, {x, y}, {PT_SWITCH_BUTTON, PT_SWITCH_BUTTON});
            // Leaves before the step to a next button, so the last button cannot open an empty row
            // and add to the height.
            if (i + 1 == codes.size()) break;
            x += PT_SWITCH_BUTTON + (codes[i + 1] == PT_SWITCH_CHILD_MENU ? PT_SWITCH_MENU_GAP : PT_SWITCH_GAP);
            // The test comes after the step, so the first button always stands at 0, 0, even in a
            // width smaller than one button. Later buttons then get a row each.
            if (x > width - PT_SWITCH_BUTTON) {
                x = 0;
                y += PT_SWITCH_ROW;
            }
        }
        return codes.empty() ? 0 : y + PT_SWITCH_BUTTON;
    }
    // Moves the check mark and depth layer 1 from the old button to the new one. Party 0 and
    // unknown parties are ignored, so a selection once made can change but is not cleared.
    void Select(uint32_t party) {
        if (party == m_selected) return;
        // A party the switch has no button for (a record from outside) changes nothing.
        const uint32_t button = party ? FrameGetChild(frameId, party + 1) : 0;
        // The second test keeps out a party id whose child code would be that of the menu button.
        if (!button || party + 1 == PT_SWITCH_CHILD_MENU) return;
        if (const uint32_t old = m_selected ? FrameGetChild(frameId, m_selected + 1) : 0) {
            FrameSendMsg(old, CTL_BTN_MSG_SET_CHECKED, 0, nullptr);
            FrameSetDepthLayer(old, 0);
            FrameContentInvalidate(old);
        }
        FrameSendMsg(button, CTL_BTN_MSG_SET_CHECKED, 1, nullptr);
        FrameSetDepthLayer(button, 1);
        FrameContentInvalidate(button);
        m_selected = party;
    }

    std::vector<uint32_t> m_parties;
    uint32_t m_selected = 0;
    PtObserveRecord m_record = {};
};

// ---- Observe panel

class PtObservePanel : public UiCtlHandler {
public:
    // The switch has to come first: it picks its party while it is created, and Selected() then
    // reads that party to build the first view.
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, PT_OBSERVE_STYLE, PT_OBSERVE_CHILD_SWITCH, PtObserveSwitchProc, 0, nullptr);
        Show(Selected());
    }
    // Passes the switch's notices upwards: 7 goes through Show, which rebuilds the view and sends
    // its own 7, and 8 is sent on with a converted rectangle. Notice 9 is the panel's own and
    // tells the parent that the roster changed.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == PT_OBSERVE_CHILD_SWITCH) {
            if (notify.notifyId == 7) {
                Show((uint32_t)notify.wparam);
            } else if (notify.notifyId == 8 && notify.wparam) {
                // The rectangle goes up in the parent's coordinates, as the switch gave it in the panel's.
                m_record = *(const PtObserveRecord*)notify.wparam;
                if (const uint32_t parent = FrameGetParent(frameId)) {
                    MathVec2 low, high;
                    FrameMapPoint(&low, frameId, {m_record.rect.x0, m_record.rect.y0}, parent);
                    FrameMapPoint(&high, frameId, {m_record.rect.x1, m_record.rect.y1}, parent);
                    m_record.rect = {low.x, low.y, high.x, high.y};
                }
                FrameNotify(frameId, 8, (uintptr_t)&m_record, (uintptr_t)&m_record.rect);
            }
        } else if (notify.childCode == PT_OBSERVE_CHILD_VIEW && notify.notifyId == PT_OBSERVE_NOTIFY_VIEW_SIZE) {
            // Starts at 0, so a missing page or a roster that does not answer counts as unchanged
            // and sends no notice.
            uint32_t changed = 0;
            if (const uint32_t roster = CtlViewGetPage(notify.childId)) FrameSendMsg(roster, PT_ROSTER_MSG_GET_CHANGED, 0, &changed);
            if (changed) FrameNotify(frameId, 9, 0, 0);
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = 0;
        if (const uint32_t strip = FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH)) {
            // The strip's height depends on how many rows the width allows, so it is measured at
            // the layout width first. The view gets what remains: of a height of 100 with a strip
            // of 33, it gets 67.
            top = PtObSize(strip, layout.width).y;
            FrameSetRect(strip, {0, 0}, {layout.width, top});
        }
        if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_CHILD_VIEW))
            FrameSetRect(view, {0, top}, {layout.width, std::max(0.0f, layout.height - top)});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const MathVec2 strip = PtObSize(FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH), measure.width);
        const MathVec2 view = PtObSize(FrameGetChild(frameId, PT_OBSERVE_CHILD_VIEW), measure.width);
        *measure.result = {std::max(measure.width, std::max(strip.x, view.x)), strip.y + view.y};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case PT_OBSERVE_MSG_ROSTER_HEIGHT:
            // Measured without a width, and 0 while there is no view.
            if (result) *(float*)result = PtObSize(FrameGetChild(frameId, PT_OBSERVE_CHILD_VIEW)).y;
            return true;
        case PT_OBSERVE_MSG_SELECT:
            // The switch may refuse the record's party. The panel therefore shows what the switch
            // reports afterwards, and it rebuilds the view even if the selection stayed the same.
            if (const uint32_t strip = FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH))
                FrameSendMsg(strip, PT_SWITCH_MSG_SELECT, msg, nullptr);
            Show(Selected());
            return true;
        default: return false;
        }
    }

private:
    // Answers 0 both without a switch and with a switch that has no selection. Show treats the two
    // alike.
    uint32_t Selected() const {
        uint32_t party = 0;
        if (const uint32_t strip = FrameGetChild(frameId, PT_OBSERVE_CHILD_SWITCH))
            FrameSendMsg(strip, PT_SWITCH_MSG_GET_PARTY, 0, &party);
        return party;
    }
    // Replaces the view with a new one whose page is the given party's roster, then tells the
    // parent with notice 7. Party 0 returns before the old view is destroyed, so a view already
    // there stays.
    void Show(uint32_t party) {
        // Why not asserted: a match whose teams have no party leaves the switch without a selection.
        if (!party) {
            LogMsg(LOG_ERROR, "PtObserveProc: the match has no party to show; the roster stays empty");
            return;
        }
        // The new view takes the same child code, so the old one must be gone before it is
        // created.
        if (const uint32_t view = FrameGetChild(frameId, PT_OBSERVE_CHILD_VIEW)) FrameDestroy(view);
        // The descriptor lives on the stack and its address is the create parameter, so the view
        // has to read it during creation.
        const CtlViewPageDesc page = {PT_OBSERVE_STYLE, PtRosterProc, party};
        FrameCreate(frameId, PT_OBSERVE_VIEW_STYLE, PT_OBSERVE_CHILD_VIEW, UiCtlViewSkinProc, (uintptr_t)&page, nullptr);
        FrameInvalidateLayout(frameId);
        FrameNotify(frameId, 7, party, 0);
    }

    // The panel's own copy, converted to its parent's coordinates. The switch's record is left
    // untouched.
    PtObserveRecord m_record = {};
};

// ---- Observed-parties panel

class PtObservedParties : public UiCtlHandler {
public:
    // The panel stays empty until this message arrives. AnswerMsg then creates the columns.
    void OnCreate(uintptr_t) override { FrameSubscribeMsg(frameId, UI_MSG_PARTY_MARKED); }
    // Finds the quarter of the screen that holds the panel's centre, so that OnLayout can push the
    // columns towards the nearest corner. With a root of 1000 x 800, a centre at 700, 300 gives
    // right and top.
    void OnRectChanged(uintptr_t record) override {
        if (!record) return;
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        MathVec2 centre = {rect.size.x * 0.5f, rect.size.y * 0.5f};
        FrameMapPoint(&centre, frameId, centre, 0);
        // A centre exactly in the middle counts as right or bottom, since both comparisons are
        // strict.
        const bool left = centre.x < root.x * 0.5f, top = centre.y < root.y * 0.5f;
        if (left == m_left && top == m_top) return;
        m_left = left, m_top = top;
        FrameInvalidateLayout(frameId);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t columns = FrameGetChild(frameId, PT_OBSERVED_CHILD_COLUMNS);
        if (!columns) return;
        MathVec2 size = {0, 0};
        FrameMeasure(&size, columns, {layout.width, 0});
        // Limits the columns to the panel's width, so the right-hand position below cannot become
        // negative. In a panel 600 wide, columns of 400 start at 0 on the left side or at 200 on
        // the right.
        size.x = std::min(size.x, layout.width);
        const MathVec2 position = {m_left ? 0 : layout.width - size.x, m_top ? 0 : layout.height - size.y};
        FrameSetRect(columns, position, size);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != UI_MSG_PARTY_MARKED) return false;
        *answer = 0;
        // The first message creates the columns and later ones find them there. They begin hidden
        // and show themselves once they have a party.
        if (!FrameGetChild(frameId, PT_OBSERVED_CHILD_COLUMNS)) {
            if (const uint32_t columns =
                    FrameCreate(frameId, PT_COLUMNS_STYLE, PT_OBSERVED_CHILD_COLUMNS, PtObservedPartiesColumnsProc, 0, nullptr))
                FrameAddClass(columns, UiCtlBackdropProc, PT_COLUMNS_BACKDROP_LOOK);
            FrameInvalidateLayout(frameId);
        }
        return true;
    }

private:
    // The corner used by a layout that runs before the first change of rectangle.
    bool m_left = true, m_top = true;
};

class PtColumns : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Hidden until SetParties has at least one party to show.
        FrameShow(frameId, 0);
        FrameSubscribeMsg(frameId, FRAME_MSG_MOUSE_FOCUS);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_10E);
        // Asked for after the subscriptions, so that a team list sent straight away would already
        // reach SetParties.
        PtCallsGet().observerUpdateParties();
    }
    void MouseFocus(const FrameMsgMouseFocus* focus) {
        // The list holds still while the mouse is over the panel, so that its rosters can be clicked.
        const uint32_t outer = FrameGetParent(frameId);
        // The outer panel is the area tested, with this frame as the fallback. A null message or
        // no focused frame clears the flag.
        m_active = focus && focus->focus && FrameIsAncestor(outer ? outer : frameId, focus->focus);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const std::vector<uint32_t> shown = Arrange(layout.width);
        if (shown.empty()) return;
        // Shares the width among the rosters that exist, not the columns planned, so a roster that
        // could not be created leaves no hole. Three rosters each get a third of the width less
        // two gaps.
        const float width = std::max(0.0f, (layout.width - PT_COLUMNS_GAP * (float)(shown.size() - 1)) / (float)shown.size());
        float x = 0;
        for (uint32_t roster : shown) {
            FrameSetRect(roster, {x, 0}, {width, layout.height});
            x += width + PT_COLUMNS_GAP;
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float full = PT_COLUMNS_MAX_WIDTH * (float)m_parties.size();
        // With no width offered the columns ask for their full width, PT_COLUMNS_MAX_WIDTH for
        // each party. A smaller offer is taken as it is.
        const float width = measure.width > 0 ? std::min(measure.width, full) : full;
        const unsigned columns = Columns(width);
        const float share = columns ? std::max(0.0f, (width - PT_COLUMNS_GAP * (float)(columns - 1)) / (float)columns) : 0;
        float height = 0;
        // Measures only rosters that are already there and shown. New ones are made in Arrange
        // during layout, so until then they add no height. The tallest roster sets the result.
        for (unsigned i = 0; i < columns; ++i) {
            const uint32_t roster = FrameGetChild(frameId, m_parties[i] + PT_COLUMNS_CODE_BASE);
            if (roster && FrameIsShown(roster)) height = std::max(height, PtObSize(roster, share).y);
        }
        *measure.result = {width, height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_CHAR_10E: SetParties(msg); return true;
        case PT_COLUMNS_MSG_GET_PARTIES:
            // Hands out a pointer into m_parties, good only until SetParties next replaces the
            // list.
            if (result) *(PtColumnsParties*)result = {m_parties.data(), (unsigned)m_parties.size(), m_active};
            *answer = 1;
            return true;
        default: return false;
        }
    }

private:
    // Rounds up: 2.5 times PT_COLUMNS_WIDTH gives 3 columns, each narrower than that constant. The
    // number of parties is the upper limit, which also keeps the callers' index into m_parties in
    // range.
    unsigned Columns(float width) const {
        const unsigned columns = width > 0 ? (unsigned)std::ceil(width / PT_COLUMNS_WIDTH) : 0;
        return std::min(columns, (unsigned)m_parties.size());
    }
    // Turns the team tokens into a list of distinct parties in token order and lays the columns
    // out again if the list differs.
    void SetParties(uintptr_t msg) {
        // A list that arrives while the mouse is over the panel is dropped, not stored. The
        // columns catch up with the next message after the mouse has left.
        if (m_active) return;
        const CharUiObserverTeams* teams = (const CharUiObserverTeams*)msg;
        if (!teams) return;
        // Why not asserted: the count and tokens are the character module's reading of the server's data.
        if (teams->count && !teams->tokens) {
            LogMsg(LOG_ERROR, "PtObservedPartiesColumnsProc: %u team tokens without a list; the list is kept", teams->count);
            return;
        }
        const PtCalls& calls = PtCallsGet();
        std::vector<uint32_t> parties;
        for (uint32_t i = 0; i < teams->count; ++i) {
            const uint32_t party = calls.findTeam(teams->tokens[i]);
            if (!party) continue;
            // Why: a party id this large would wrap the rosters' child codes.
            if (party > UINT32_MAX - PT_COLUMNS_CODE_BASE) {
                LogMsg(LOG_ERROR, "PtObservedPartiesColumnsProc: party id 0x%x is out of range; skipped", party);
                continue;
            }
            // Each party has one roster, found by its child code. A duplicate would take two
            // columns for the same frame.
            if (std::find(parties.begin(), parties.end(), party) == parties.end()) parties.push_back(party);
        }
        // Comes before the comparison, so the visibility is set even when the list is unchanged.
        // An empty list hides the columns.
        FrameShow(frameId, parties.empty() ? 0 : 1);
        // The comparison includes the order, so the same parties in another order are laid out
        // again.
        if (parties == m_parties) return;
        m_parties = std::move(parties);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        // The parent measures and places this frame, so a new number of columns needs its layout
        // too.
        if (const uint32_t outer = FrameGetParent(frameId)) FrameInvalidateLayout(outer);
    }
    // Marks every roster unused, makes or reuses one per shown party in list order; answers those shown.
    std::vector<uint32_t> Arrange(float width) {
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            FrameSetUserData(child, FrameGetUserData(child) | PT_ROSTER_UNUSED);
        std::vector<uint32_t> shown;
        // Only the parties at the front of the list that fit the width get a column.
        const unsigned columns = Columns(width);
        uint32_t previous = 0;
        for (unsigned i = 0; i < columns; ++i) {
            const uint32_t code = m_parties[i] + PT_COLUMNS_CODE_BASE;
            // Rosters that drop out are hidden, not destroyed, so a party that comes back finds
            // its old frame here.
            uint32_t roster = FrameGetChild(frameId, code);
            if (!roster) roster = FrameCreate(frameId, PT_COLUMNS_ROSTER_STYLE, code, PtRosterProc, m_parties[i], nullptr);
            if (!roster) continue;
            // Clears just the one bit and keeps the rest of the frame's user data.
            FrameSetUserData(roster, FrameGetUserData(roster) & ~PT_ROSTER_UNUSED);
            FrameReorder(roster, 0, previous); // right after the one before it, the first at the front
            // Moves on only for rosters that exist, so after a failed creation the next one still
            // lines up behind the last good one.
            previous = roster;
            shown.push_back(roster);
        }
        // A second pass, because only now is it known which children kept the mark. Those still
        // marked are hidden and the others shown.
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            FrameShow(child, FrameGetUserData(child) & PT_ROSTER_UNUSED ? 0 : 1);
        return shown;
    }

    // Distinct, never 0, and small enough that adding PT_COLUMNS_CODE_BASE does not wrap.
    std::vector<uint32_t> m_parties;
    // True while the mouse is over the outer panel. SetParties ignores new lists during that time.
    bool m_active = false;
};

} // namespace

int32_t PtObserveButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const int32_t answer = UiCtlInstance<PtObserveButton>::Proc(hdr, msg, result);
    // Why here: the button below answers the insets itself, after the handler's turn.
    if (hdr->msgId == FRAME_MSG_GET_INSETS && result && hdr->param && *hdr->param)
        *(MathRect*)result = UiCtlInstance<PtObserveButton>::Get(hdr)->Insets();
    return answer;
}
int32_t PtObserveSwitchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtObserveSwitch>::Proc(hdr, msg, result);
}
int32_t PtObserveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtObservePanel>::Proc(hdr, msg, result);
}
int32_t PtObservedPartiesHudProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<PtObservedParties>::Proc(hdr, msg, result);
}
int32_t PtObservedPartiesColumnsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled here, ahead of the handler, because AnswerMsg has no case for it. The tests on the
    // parameter make sure there is an instance to call.
    if (hdr->msgId == FRAME_MSG_MOUSE_FOCUS && hdr->param && *hdr->param)
        UiCtlInstance<PtColumns>::Get(hdr)->MouseFocus((const FrameMsgMouseFocus*)msg);
    return UiCtlInstance<PtColumns>::Proc(hdr, msg, result);
}
