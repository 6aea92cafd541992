// GmGold.cpp: the gold display (platinum and gold numbers with their icons, live gold, affordability colour,
// measure and layout), the gold icon (a drag source of carried or storage gold) and the gold edit (two
// numeric fields and two spinners bounded by a minimum and a maximum that may follow the player's gold).
#include "Vq/Ui/Game/GmGold.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlDragModel.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

constexpr uint32_t GOLD_ART = 122674;
constexpr uint32_t GOLD_TEXT_STYLE = 0xA8300, GOLD_TEXT_FLAGS = 16;
constexpr unsigned GOLD_TIP_GOLD = 765, GOLD_TIP_PLAT = 766, GOLD_LABEL_TEXT = 31685;
constexpr unsigned GOLD_NUMBER_TEXT = 4;
constexpr float GOLD_ICON_MAX = 32, GOLD_GAP = 4, GOLD_NUMBER_LIFT = -1;
constexpr uint32_t GOLD_HAND_CURSOR = 134684, GOLD_ACCEPT_CURSOR = 9075, GOLD_REFUSE_CURSOR = 8957;
constexpr uint32_t GOLD_REFUSE_IMAGE = 89820;
constexpr uint32_t GOLD_ICON_IMAGE_GOLD = 1, GOLD_ICON_IMAGE_PLAT = 0;
constexpr uint32_t GOLD_EDIT_ICON_MOUSE_MASK = 16;
constexpr uint32_t GOLD_EDIT_FIELD_STYLE = CTL_EDIT_STYLE_NUMERIC;
constexpr unsigned GOLD_EDIT_GOLD_CHARS = 4, GOLD_EDIT_PLAT_CHARS = 5;
constexpr uint32_t GOLD_EDIT_SPIN_STYLE = 0x8000;
constexpr uint32_t GOLD_FIELD_UNWRITTEN = 0xFFFFFFFF;

// ---- The icon list, shared by the display and the edit (use-counted) ----

HFrameImageList s_goldIcons;
unsigned s_goldIconUsers;

HFrameImageList GoldIconsAcquire() {
    if (s_goldIconUsers++ == 0) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GOLD_ART, path);
        s_goldIcons = FrameImageListCreate(17, 7, 0, {32, 32}, {64, 32}, path, 2);
    }
    return s_goldIcons;
}

void GoldIconsRelease() {
    if (!s_goldIconUsers) ASSERT_TEXT("s_goldIconUsers");
    if (--s_goldIconUsers == 0) {
        HandleCloseIfValid(s_goldIcons);
        s_goldIcons = nullptr;
    }
}

void GoldSetTextTip(uint32_t frame, unsigned textId) {
    const wchar* coded = TextGet(textId);
    FrameSetTooltip(frame, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * (unsigned)sizeof(wchar));
}

const uint32_t* GoldWords(uintptr_t msg) {
    return (const uint32_t*)msg;
}

// ---- Gold icon ----

class GoldIcon : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmGoldIconCreate* create = (const GmGoldIconCreate*)*(const uintptr_t*)record;
        if (!create) ASSERT_TEXT("msg.createParam");
        m_imageIndex = create->imageIndex;
        m_imageList = create->imageList ? HandleCast<HFrameImageList>(HandleDuplicate(create->imageList)) : nullptr;
        if (Kind()) {
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_0ED);
            RefreshCursor();
        }
    }
    void OnDestroy() override {
        if (m_dragModel) {
            FrameDestroyDragFrame();
            HandleClose(m_dragModel);
            m_dragModel = nullptr;
        }
        HandleCloseIfValid(m_imageList);
        m_imageList = nullptr;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if ((content->layerMask & 1u) && m_imageList)
            FrameContentAddImage(frameId, content->client, m_imageList, m_imageIndex, 0, nullptr);
    }
    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0 || !Kind() || !Gold() || !m_imageList) return;
        if (m_dragModel) ASSERT_TEXT("!m_dragModel");
        MathVec2 size = {}, origin = {};
        HGrMaterial material = FrameImageListGetImage(m_imageList, m_imageIndex, &size, &origin);
        if (!material) return;
        const MathRect uv = {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
        m_dragModel = Controls::SkillImage::BuildSolidQuadModel(uv, material, {0, 0}, {32, 32});
        HandleClose(material);
        FrameCreateDragFrame(0, CtlDragModelProc, (uintptr_t)&m_dragModel, {32, 32}, {mouse.x, mouse.y});
        FrameDragBegin(frameId, 0, 0, Kind(), nullptr, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != UI_MSG_ITEM_0EC && hdr->msgId != UI_MSG_ITEM_0ED) return false;
        (void)msg;
        if (!m_dragModel) RefreshCursor();
        return true;
    }
    void OnDragMove(uintptr_t msg) {
        const FrameMsgDrag* drag = (const FrameMsgDrag*)msg;
        wchar path[FILE_ID_PATH_CHARS];
        if (drag && drag->accept) {
            FileIdToPath(GOLD_ACCEPT_CURSOR, path);
            FrameSetCursorArt(frameId, path, {0, 0});
        } else {
            FileIdToPath(GOLD_REFUSE_CURSOR, path);
            FrameSetCursorArt(frameId, path, {0, 0});
            FileIdToPath(GOLD_REFUSE_IMAGE, path);
            FrameSetCursorImage(frameId, path);
        }
    }
    void OnDragEnd(uintptr_t msg) {
        RefreshCursor();
        FrameDestroyDragFrame();
        if (!m_dragModel) ASSERT_TEXT("m_dragModel");
        HandleClose(m_dragModel);
        m_dragModel = nullptr;
        FrameNotify(frameId, GM_GOLD_NOTIFY_DRAG_END, msg, 0);
    }

private:
    uint32_t Kind() const {
        if (FrameTestStyles(frameId, GM_GOLD_ICON_STYLE_CARRIED)) return GM_GOLD_DRAG_KIND_CARRIED;
        if (FrameTestStyles(frameId, GM_GOLD_ICON_STYLE_STORAGE)) return GM_GOLD_DRAG_KIND_STORAGE;
        return 0;
    }
    uint32_t Gold() const {
        const GmGoldCalls& calls = GmGoldCallsGet();
        return Kind() == GM_GOLD_DRAG_KIND_CARRIED ? calls.gold() : calls.storageGold();
    }
    void RefreshCursor() {
        if (Kind() && Gold()) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(GOLD_HAND_CURSOR, path);
            FrameSetCursorArt(frameId, path, {7, 14});
        } else {
            FrameClearCursor(frameId);
        }
    }

    HGrModel m_dragModel = nullptr;
    uint32_t m_imageIndex = 0;
    HFrameImageList m_imageList = nullptr;
};

// ---- Gold display ----

class GoldDisplay : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        if (Style(GM_GOLD_STYLE_AFFORD_CARRIED) && Style(GM_GOLD_STYLE_AFFORD_ACCOUNT))
            ASSERT_TEXT("!(showAffordability && showAffordabilityWithAccount)");
        m_icons = GoldIconsAcquire();
        uint32_t iconStyle = 0;
        if (!Style(GM_GOLD_STYLE_NO_DRAG)) {
            if (Style(GM_GOLD_STYLE_FOLLOW_CARRIED))
                iconStyle = GM_GOLD_ICON_STYLE_CARRIED;
            else if (Style(GM_GOLD_STYLE_FOLLOW_STORAGE))
                iconStyle = GM_GOLD_ICON_STYLE_STORAGE;
        }
        const GmGoldIconCreate gold = {GOLD_ICON_IMAGE_GOLD, m_icons}, plat = {GOLD_ICON_IMAGE_PLAT, m_icons};
        GoldSetTextTip(FrameCreate(frameId, iconStyle, GM_GOLD_CHILD_GOLD_ICON, GmGoldIconProc, (uintptr_t)&gold,
                                   nullptr),
                       GOLD_TIP_GOLD);
        GoldSetTextTip(FrameCreate(frameId, iconStyle, GM_GOLD_CHILD_PLAT_ICON, GmGoldIconProc, (uintptr_t)&plat,
                                   nullptr),
                       GOLD_TIP_PLAT);
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_NUMBER, GM_GOLD_CHILD_PLAT_NUMBER}) MakeText(code);
        if (Style(GM_GOLD_STYLE_SINGLE_NUMBER)) CtlTextSetText(MakeText(GM_GOLD_CHILD_LABEL), TextGet(GOLD_LABEL_TEXT));
        const GmGoldCalls& calls = GmGoldCallsGet();
        if (Style(GM_GOLD_STYLE_FOLLOW_CARRIED | GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ACCOUNT))
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
        if (Style(GM_GOLD_STYLE_FOLLOW_STORAGE | GM_GOLD_STYLE_AFFORD_ACCOUNT))
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_0ED);
        if (Style(GM_GOLD_STYLE_FOLLOW_CARRIED))
            m_amount = calls.gold();
        else if (Style(GM_GOLD_STYLE_FOLLOW_STORAGE))
            m_amount = calls.storageGold();
        Show(m_amount);
    }
    void OnDestroy() override {
        if (m_icons) GoldIconsRelease();
        m_icons = nullptr;
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId == GM_GOLD_NOTIFY_DRAG_END &&
            (notify.childCode == GM_GOLD_CHILD_GOLD_ICON || notify.childCode == GM_GOLD_CHILD_PLAT_ICON))
            FrameNotify(frameId, GM_GOLD_NOTIFY_DRAG_END, notify.wparam, 0);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float i = std::min(measure.height > 0 ? measure.height : GOLD_ICON_MAX, GOLD_ICON_MAX);
        MathVec2 size = {0, i};
        auto add = [&](uint32_t code, float extra) {
            MathVec2 child = {};
            FrameMeasure(&child, Child(code), {0, 0});
            size.x += std::max(child.x, 0.0f) + extra;
            size.y = std::max(size.y, child.y);
        };
        if (FrameIsShown(Child(GM_GOLD_CHILD_GOLD_NUMBER))) add(GM_GOLD_CHILD_GOLD_NUMBER, i);
        if (const uint32_t label = Child(GM_GOLD_CHILD_LABEL)) {
            MathVec2 child = {};
            FrameMeasure(&child, label, {0, 0});
            size.x += child.x;
            size.y = std::max(size.y, child.y);
        }
        if (FrameIsShown(Child(GM_GOLD_CHILD_PLAT_NUMBER))) add(GM_GOLD_CHILD_PLAT_NUMBER, i + GOLD_GAP);
        if (measure.result) *measure.result = size;
    }
    void OnLayout(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    bool Style(uint32_t bits) const { return FrameTestStyles(frameId, bits) != 0; }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t MakeText(uint32_t code) {
        const uint32_t text = FrameCreate(frameId, GOLD_TEXT_STYLE, code, CtlTextProc, 0, nullptr);
        CtlTextSetTextFlags(text, GOLD_TEXT_FLAGS);
        CtlTextSetColor(text, GM_GOLD_COLOUR);
        return text;
    }
    static void SetNumber(uint32_t text, uint32_t value) {
        CtlTextSetText(text, TextFormat(GOLD_NUMBER_TEXT, TEXT_PARAM_NUM1, value));
    }

    void Show(uint32_t amount) {
        m_amount = amount;
        const uint32_t goldNumber = Child(GM_GOLD_CHILD_GOLD_NUMBER), platNumber = Child(GM_GOLD_CHILD_PLAT_NUMBER);
        const uint32_t goldIcon = Child(GM_GOLD_CHILD_GOLD_ICON), platIcon = Child(GM_GOLD_CHILD_PLAT_ICON);
        if (Style(GM_GOLD_STYLE_SINGLE_NUMBER)) {
            FrameShow(platNumber, 0);
            FrameShow(platIcon, 0);
            FrameShow(goldNumber, 1);
            FrameShow(goldIcon, 1);
            SetNumber(goldNumber, amount);
        } else {
            const unsigned platinum = amount >= GM_GOLD_PLATINUM || Style(GM_GOLD_STYLE_ALWAYS_PLATINUM);
            FrameShow(platNumber, platinum);
            FrameShow(platIcon, platinum);
            SetNumber(goldNumber, amount % GM_GOLD_PLATINUM);
            SetNumber(platNumber, amount / GM_GOLD_PLATINUM);
        }
        Recolour();
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    void Recolour() {
        if (!Style(GM_GOLD_STYLE_AFFORD_CARRIED | GM_GOLD_STYLE_AFFORD_ACCOUNT)) return;
        const GmGoldCalls& calls = GmGoldCallsGet();
        // Why: carried plus storage can pass 2^32 - 1 only with server data beyond the limits; add in 64 bits.
        uint64_t available = calls.gold();
        if (Style(GM_GOLD_STYLE_AFFORD_ACCOUNT)) available += calls.storageGold();
        const uint32_t colour = available < m_amount ? GM_GOLD_COLOUR_UNAFFORDABLE : GM_GOLD_COLOUR;
        CtlTextSetColor(Child(GM_GOLD_CHILD_GOLD_NUMBER), colour);
        CtlTextSetColor(Child(GM_GOLD_CHILD_PLAT_NUMBER), colour);
    }

    uint32_t m_amount = 0;
    HFrameImageList m_icons = nullptr;
};

void GoldDisplay::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float i = std::min(layout.height, GOLD_ICON_MAX);
    const bool leftToRight = Style(GM_GOLD_STYLE_LEFT_TO_RIGHT);
    // The pieces in their left-to-right order; right-aligned runs the same list from the right edge.
    struct Piece {
        uint32_t code;
        bool icon;
        float gapBefore;
    };
    const Piece pieces[] = {
        {GM_GOLD_CHILD_PLAT_NUMBER, false, 0}, {GM_GOLD_CHILD_PLAT_ICON, true, 0},
        {GM_GOLD_CHILD_GOLD_NUMBER, false, GOLD_GAP}, {GM_GOLD_CHILD_GOLD_ICON, true, 0},
        {GM_GOLD_CHILD_LABEL, false, 0},
    };
    float widths[5] = {};
    float total = 0;
    bool platinum = false;
    for (unsigned k = 0; k < 5; ++k) {
        const uint32_t child = Child(pieces[k].code);
        if (!child || !FrameIsShown(child)) continue;
        if (pieces[k].code == GM_GOLD_CHILD_PLAT_NUMBER) platinum = true;
        MathVec2 size = {};
        if (!pieces[k].icon) FrameMeasure(&size, child, {0, 0});
        widths[k] = pieces[k].icon ? i : std::max(size.x, 0.0f);
        total += widths[k] + (pieces[k].gapBefore && platinum ? pieces[k].gapBefore : 0);
    }
    float x = leftToRight ? 0 : layout.width - total;
    for (unsigned k = 0; k < 5; ++k) {
        const uint32_t child = Child(pieces[k].code);
        if (!child || !FrameIsShown(child)) continue;
        if (pieces[k].gapBefore && platinum) x += pieces[k].gapBefore;
        FrameSetRect(child, {x, pieces[k].icon ? 0 : GOLD_NUMBER_LIFT}, {widths[k], i});
        x += widths[k];
    }
}

bool GoldDisplay::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case GM_GOLD_MSG_SET_AMOUNT:
        Show((uint32_t)msg);
        return true;
    case UI_MSG_ITEM_0EC:
    case UI_MSG_ITEM_0ED: {
        const uint32_t* words = GoldWords(msg);
        const bool follows = hdr->msgId == UI_MSG_ITEM_0EC ? Style(GM_GOLD_STYLE_FOLLOW_CARRIED)
                                                           : Style(GM_GOLD_STYLE_FOLLOW_STORAGE);
        if (follows && words)
            Show(words[1]);
        else
            Recolour();
        return true;
    }
    default:
        return false;
    }
}

// ---- Gold edit ----

class GoldEdit : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        m_icons = GoldIconsAcquire();
        MakeField(GM_GOLD_EDIT_CHILD_EDIT_GOLD, u"EditGold", GOLD_EDIT_GOLD_CHARS);
        MakeField(GM_GOLD_EDIT_CHILD_EDIT_PLAT, u"EditPlat", GOLD_EDIT_PLAT_CHARS);
        const GmGoldIconCreate gold = {GOLD_ICON_IMAGE_GOLD, m_icons}, plat = {GOLD_ICON_IMAGE_PLAT, m_icons};
        const uint32_t iconGold =
            FrameCreate(frameId, 0, GM_GOLD_EDIT_CHILD_ICON_GOLD, GmGoldIconProc, (uintptr_t)&gold, u"IconGold");
        const uint32_t iconPlat =
            FrameCreate(frameId, 0, GM_GOLD_EDIT_CHILD_ICON_PLAT, GmGoldIconProc, (uintptr_t)&plat, u"IconPlat");
        FrameSetMouseMask(iconGold, GOLD_EDIT_ICON_MOUSE_MASK, 0);
        FrameSetMouseMask(iconPlat, GOLD_EDIT_ICON_MOUSE_MASK, 0);
        for (uint32_t code : {GM_GOLD_EDIT_CHILD_SPIN_GOLD, GM_GOLD_EDIT_CHILD_SPIN_PLAT}) {
            const uint32_t spinner = FrameCreate(frameId, GOLD_EDIT_SPIN_STYLE, code, UiCtlSpinnerProc, 0,
                                                 code == GM_GOLD_EDIT_CHILD_SPIN_GOLD ? u"SpinGold" : u"SpinPlat");
            const UiCtlSpinnerRange range = {0, 1};
            FrameSendMsg(spinner, UI_CTL_SPINNER_MSG_SET_RANGE, (uintptr_t)&range, nullptr);
        }
        FrameApplyForm(frameId, u"GmGoldEdit");
        GoldSetTextTip(iconGold, GOLD_TIP_GOLD);
        GoldSetTextTip(iconPlat, GOLD_TIP_PLAT);
        if (Follows()) {
            Subscribe(true);
            m_maximum = FollowedMaximum();
        }
        Rewrite(false);
    }
    void OnDestroy() override {
        if (m_icons) GoldIconsRelease();
        m_icons = nullptr;
    }
    void OnEnable(uintptr_t record) override {
        if (record) return;
        const uint32_t focus = FrameGetKeyFocus();
        if (focus && (focus == Child(GM_GOLD_EDIT_CHILD_EDIT_GOLD) || focus == Child(GM_GOLD_EDIT_CHILD_EDIT_PLAT)))
            FrameSetKeyFocus(0);
    }
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool Follows() const { return FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_FOLLOW) != 0; }
    uint32_t FollowedMaximum() const {
        if (FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_STORABLE)) return GmGoldStorableAmount();
        if (FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_WITHDRAWABLE)) return GmGoldWithdrawableAmount();
        return GmGoldCallsGet().gold();
    }
    void Subscribe(bool on) {
        const bool storage = FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_STORABLE | GM_GOLD_EDIT_STYLE_WITHDRAWABLE);
        if (on) {
            FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
            if (storage) FrameSubscribeMsg(frameId, UI_MSG_ITEM_0ED);
        } else {
            FrameUnsubscribeMsg(frameId, UI_MSG_ITEM_0EC);
            if (storage) FrameUnsubscribeMsg(frameId, UI_MSG_ITEM_0ED);
        }
    }
    void MakeField(uint32_t code, const wchar* name, unsigned chars) {
        const uint32_t field = FrameCreate(frameId, GOLD_EDIT_FIELD_STYLE, code, UiCtlGameEditProc, 0, name);
        // The edit's capacity counts the terminator.
        FrameSendMsg(field, CTL_EDIT_MSG_SET_MAX_CHARS, chars + 1, nullptr);
        FrameSetUserData(field, GOLD_FIELD_UNWRITTEN);
    }
    static void WriteField(uint32_t field, uint32_t number, bool force) {
        if (!field || (!force && FrameGetUserData(field) == number)) return;
        wchar text[16];
        StrPrintf(text, 16, u"%u", number);
        FrameSetUserData(field, number);
        CtlEditSetText(field, text);
    }
    void Rewrite(bool force) {
        WriteField(Child(GM_GOLD_EDIT_CHILD_EDIT_PLAT), m_value / GM_GOLD_PLATINUM, force);
        WriteField(Child(GM_GOLD_EDIT_CHILD_EDIT_GOLD), m_value % GM_GOLD_PLATINUM, force);
    }
    uint32_t Clamp(uint32_t v) const { return std::max(std::min(v, m_maximum), m_minimum); }
    void Changed(uint32_t before) {
        Rewrite(false);
        if (m_value != before) FrameNotify(frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
    }
    void Typed(uint32_t code, uint32_t field);
    void OnGold() {
        const uint32_t maximum = FollowedMaximum();
        if (maximum == m_maximum) return;
        m_maximum = maximum;
        const uint32_t before = m_value;
        m_value = Clamp(m_value);
        Changed(before);
        FrameNotify(frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, m_maximum, 0);
        if (m_maximum < m_minimum) FrameNotify(frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MIN, 0, 0);
    }

    uint32_t m_value = 0, m_maximum = 0, m_minimum = 0;
    HFrameImageList m_icons = nullptr;
};

void GoldEdit::Typed(uint32_t code, uint32_t field) {
    wchar text[16];
    CtlEditGetText(field, 16, text);
    // Why: decimal only, clamped: "010" is ten, and a long run of digits never wraps.
    const uint64_t n = StrToUnsigned(text, nullptr, 10);
    const uint64_t candidate = code == GM_GOLD_EDIT_CHILD_EDIT_PLAT
                                   ? n * GM_GOLD_PLATINUM + m_value % GM_GOLD_PLATINUM
                                   : (uint64_t)(m_value / GM_GOLD_PLATINUM) * GM_GOLD_PLATINUM + n;
    const uint32_t before = m_value;
    if (candidate >= m_minimum && candidate <= m_maximum) {
        m_value = (uint32_t)candidate;
        FrameSetUserData(field, (uint32_t)n);
        Changed(before);
    } else {
        Rewrite(true);
    }
}

void GoldEdit::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
    switch (notify.childCode) {
    case GM_GOLD_EDIT_CHILD_EDIT_GOLD:
    case GM_GOLD_EDIT_CHILD_EDIT_PLAT:
        if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Typed(notify.childCode, notify.childId);
        else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER || notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
            FrameSetKeyFocus(0);
        return;
    case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
    case GM_GOLD_EDIT_CHILD_SPIN_PLAT: {
        if (notify.notifyId != UI_CTL_SPINNER_NOTIFY_DOWN && notify.notifyId != UI_CTL_SPINNER_NOTIFY_UP) return;
        const int64_t unit = notify.childCode == GM_GOLD_EDIT_CHILD_SPIN_PLAT ? GM_GOLD_PLATINUM : 1;
        const uint32_t before = m_value;
        m_value = GmGoldEditStep(m_value, notify.notifyId == UI_CTL_SPINNER_NOTIFY_UP ? unit : -unit, m_minimum,
                                 m_maximum);
        Changed(before);
        return;
    }
    default:
        return;
    }
}

bool GoldEdit::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    const uint32_t v = (uint32_t)msg;
    switch (hdr->msgId) {
    case GM_GOLD_EDIT_MSG_SUBSCRIBE:
        if (Follows()) Subscribe(msg != 0);
        return true;
    case GM_GOLD_EDIT_MSG_GET_VALUE:
        *answer = (int32_t)m_value;
        return true;
    case GM_GOLD_EDIT_MSG_GET_MAXIMUM:
        *answer = (int32_t)m_maximum;
        return true;
    case GM_GOLD_EDIT_MSG_SET_VALUE:
        m_value = Clamp(v);
        break;
    case GM_GOLD_EDIT_MSG_SET_TO_MAX:
        m_value = std::max(m_maximum, m_minimum);
        break;
    case GM_GOLD_EDIT_MSG_SET_MAXIMUM:
        m_maximum = v;
        m_value = Clamp(m_value);
        break;
    case GM_GOLD_EDIT_MSG_SET_MINIMUM:
        m_minimum = v;
        m_value = std::max(std::min(m_value, m_maximum), v);
        break;
    case UI_MSG_ITEM_0EC:
    case UI_MSG_ITEM_0ED:
        OnGold();
        return true;
    default:
        return false;
    }
    Rewrite(false);
    return true;
}

} // namespace

uint32_t GmGoldStorableAmount() {
    const GmGoldCalls& calls = GmGoldCallsGet();
    const uint32_t storage = calls.storageGold();
    if (storage >= GM_GOLD_STORAGE_MAX) return 0;
    return std::min(calls.gold(), GM_GOLD_STORAGE_MAX - storage);
}

uint32_t GmGoldWithdrawableAmount() {
    const GmGoldCalls& calls = GmGoldCallsGet();
    const uint32_t carried = calls.gold();
    if (carried >= GM_GOLD_CARRIED_MAX) return 0;
    return std::min(calls.storageGold(), GM_GOLD_CARRIED_MAX - carried);
}

uint32_t GmGoldEditStep(uint32_t value, int64_t delta, uint32_t minimum, uint32_t maximum) {
    const int64_t sum = (int64_t)value + delta;
    if (sum < 0) return value;
    // Why the minimum too: a maximum that fell below the minimum must not carry the value under it.
    if (sum > (int64_t)UINT32_MAX) return std::max(maximum, minimum);
    return std::max(std::min((uint32_t)sum, maximum), minimum);
}

int32_t GmGoldProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GoldDisplay>::Proc(hdr, msg, result);
}

int32_t GmGoldIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Why: the drag messages have no handler slot; they reach the object here.
    if ((hdr->msgId == FRAME_MSG_DRAG_MOVE || hdr->msgId == FRAME_MSG_DRAG_END) && hdr->param && *hdr->param) {
        GoldIcon* icon = UiCtlInstance<GoldIcon>::Get(hdr);
        if (hdr->msgId == FRAME_MSG_DRAG_MOVE)
            icon->OnDragMove(msg);
        else
            icon->OnDragEnd(msg);
    }
    return UiCtlInstance<GoldIcon>::Proc(hdr, msg, result);
}

int32_t GmGoldEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GoldEdit>::Proc(hdr, msg, result);
}
