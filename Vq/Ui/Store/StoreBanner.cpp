// StoreBanner.cpp: the start page's promotion banners (picture by kind, edge pictures, title, subtitle and
// buy button placed by the kind's text block) and the banner's buy button.
#include "Vq/Ui/Store/StoreBanner.h"

#include "Vq/Ui/Store/StoreControls.h"

#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

// Draws a start page banner for a given kind and turns presses on it, or on its buy button, into
// one click notification carrying that kind. On creation the banner asks StoreBannerGetLook which
// picture, texts and button the kind has and builds them as child frames; on layout it measures
// them and places the texts by StoreBannerGetBlock's shares of the picture's width and height. The
// buy button is a control of its own that reports to the banner, not to the page. Children are
// found by code, so a part that was not created is simply absent at layout.
constexpr uint32_t STORE_BANNER_EDGE_ART = 296965;
constexpr float STORE_BANNER_EDGE_SIDE = 64;
constexpr MathVec2 STORE_BANNER_PICTURE_SIZE = {1024, 256};
constexpr int32_t STORE_BANNER_TITLE_STYLE = 9;
constexpr uint32_t STORE_BANNER_TEXT_FLAGS = 16;
constexpr uint32_t STORE_BANNER_TEXT_STYLE = 0x4300;
constexpr uint32_t STORE_BANNER_BUY_TEXT = 80950;
constexpr uint32_t STORE_BANNER_BUY_ART_HOVER = 341296;
constexpr uint32_t STORE_BANNER_BUY_ART = 341298;
constexpr unsigned STORE_BANNER_BUY_LAYER = 5;
constexpr float STORE_BANNER_BUY_MIN_WIDTH = 120;
constexpr uint32_t STORE_BANNER_MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t STORE_BANNER_MOUSE_BUTTON_0 = 1;

// {art, title, subtitle, gold} by kind 0..22; 0 = none.
struct StoreBannerRow {
    uint32_t art, title, subtitle;
    bool gold;
};
// The kind is the index, so the order of rows matters and a new kind goes at the end. Gold marks
// kinds 14 to 19, the same kinds that StoreBannerGetBlock gives the 0.4 text width.
constexpr StoreBannerRow s_storeBannerRows[STORE_BANNER_KINDS] = {
    {337049, 0, 0, false},         {387420, 0, 0, false},         {347722, 78769, 78771, false},
    {341300, 80948, 80949, false}, {0, 78770, 78772, false},      {352364, 0, 88095, false},
    {353690, 0, 88928, false},     {354847, 0, 89037, false},     {357498, 0, 90035, false},
    {361133, 0, 92286, false},     {368340, 0, 92295, false},     {353690, 93367, 92304, false},
    {365004, 0, 93056, false},     {369093, 0, 94066, false},     {369569, 0, 94706, true},
    {369567, 0, 94706, true},      {369559, 0, 94706, true},      {369565, 94703, 94699, true},
    {369563, 94704, 94699, true},  {369561, 94705, 94699, true},  {371688, 0, 96305, false},
    {373561, 0, 97690, false},     {375812, 0, 97841, false},
};

class CStoreBanner : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnMouseDown(uintptr_t record) override {
        if (record && ((const FrameMsgMouse*)record)->button == 0) Click();
    }
    // The buy button takes its own presses: they are the banner's click too.
    void OnNotify(uintptr_t record) override {
        // The child code is checked as well as the notification id; the kind is then added by
        // Click, since the button itself sends 0.
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == STORE_BANNER_CHILD_BUY && n.notifyId == STORE_BANNER_NOTIFY_CLICK) Click();
    }
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 root = {0, 0}, picture = {0, 0};
        FrameGetRootSize(&root);
        // The banner asks for the full root width and the picture's height; the edge pictures fill
        // what the picture leaves, and the texts add no height.
        FrameMeasure(&picture, Child(STORE_BANNER_CHILD_PICTURE), {root.x, 0});
        *measure.result = {root.x, picture.y};
    }

private:
    void Click() {
        // The sound comes after the notification and uses no member, so nothing of the banner is
        // read once the receiver has run.
        FrameNotify(frameId, STORE_BANNER_NOTIFY_CLICK, m_kind, 0);
        StoreClickSound();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t CreateImage(uint32_t code, uint32_t art, const MathVec2& size, int32_t layer) {
        const CtlImgDesc desc = {StoreCreatePictureMaterial(art, false), {1, 1}, {0, 0}, size};
        const uint32_t image = FrameCreate(frameId, 0x300, code, CtlImgProc, (uintptr_t)&desc, nullptr);
        // The material made for this image is released here, after FrameCreate has been given the
        // descriptor that holds it; closing it earlier would hand over a dead handle.
        HandleCloseIfValid(desc.material);
        FrameSetDepthLayer(image, layer);
        FrameSetMouseMask(image, 0, STORE_BANNER_MOUSE_ALL);
        return image;
    }
    uint32_t CreateText(uint32_t code, uint32_t textId, uint32_t colour, int32_t style) {
        const uint32_t text = FrameCreate(frameId, STORE_BANNER_TEXT_STYLE, code, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, style);
        // With id 0 the frame is still created, just without text. Kind 5, for example, has no
        // title, yet OnLayout needs both text frames to be there before it places either.
        if (textId) CtlTextSetText(text, TextGet(textId));
        CtlTextSetColor(text, colour);
        if (code == STORE_BANNER_CHILD_TITLE) CtlTextSetTextFlags(text, STORE_BANNER_TEXT_FLAGS);
        FrameSetDepthLayer(text, 1);
        FrameSetMouseMask(text, 0, STORE_BANNER_MOUSE_ALL);
        return text;
    }

    uint32_t m_kind = 0;
};

void CStoreBanner::OnCreate(uintptr_t record) {
    const uintptr_t kind = record ? *(const uintptr_t*)record : 0;
    // Why: kinds past 32 bits are no different from any kind above 22; keep the word the notification carries.
    m_kind = kind > UINT32_MAX ? UINT32_MAX : (uint32_t)kind;
    const StoreBannerLook look = StoreBannerGetLook(m_kind);
    // Why: a kind without art keeps the picture's place, so its texts sit where the picture would be.
    CreateImage(STORE_BANNER_CHILD_PICTURE, look.art, STORE_BANNER_PICTURE_SIZE, 0);
    CreateImage(STORE_BANNER_CHILD_LEFT, STORE_BANNER_EDGE_ART, {STORE_BANNER_EDGE_SIDE, STORE_BANNER_EDGE_SIDE}, -1);
    CreateImage(STORE_BANNER_CHILD_RIGHT, STORE_BANNER_EDGE_ART, {STORE_BANNER_EDGE_SIDE, STORE_BANNER_EDGE_SIDE}, -1);
    // Kinds 0 and 1 stop here with their pictures alone, and OnLayout then finds no text children
    // and stops early too.
    if (!look.texts) return;
    CreateText(STORE_BANNER_CHILD_TITLE, look.title, STORE_BANNER_TITLE_COLOUR, STORE_BANNER_TITLE_STYLE);
    CreateText(STORE_BANNER_CHILD_SUBTITLE, look.subtitle, look.subtitleColour, look.subtitleStyle);
    if (look.buy) {
        const uint32_t buy = FrameCreate(frameId, 0x300, STORE_BANNER_CHILD_BUY, StoreBannerBuyProc, 0, nullptr);
        FrameSetDepthLayer(buy, 1);
        // The mask arguments are the reverse of those for pictures and texts: the button takes
        // button 0 itself and reports it through OnNotify.
        FrameSetMouseMask(buy, STORE_BANNER_MOUSE_BUTTON_0, 0);
    }
}

void CStoreBanner::OnLayout(uintptr_t record) {
    (void)record;
    MathVec2 root = {0, 0}, size = {0, 0};
    FrameGetRootSize(&root);
    const uint32_t picture = Child(STORE_BANNER_CHILD_PICTURE);
    FrameMeasure(&size, picture, {root.x, 0});
    // The picture is centred: with a root 1920 wide and a picture 1024 wide, x0 is 448, and the
    // edges cover 0 to 448 and 1472 to 1920. A picture wider than the root gives a negative x0 and
    // overhangs equally on both sides.
    const float w = size.x, h = size.y, x0 = (root.x - w) / 2;
    FrameSetRect(picture, {x0, 0}, {w, h});
    // Clamped so that an overhanging picture gives edges of width 0, not a negative width.
    const float edge = x0 > 0 ? x0 : 0;
    FrameSetRect(Child(STORE_BANNER_CHILD_LEFT), {0, 0}, {edge, h});
    FrameSetRect(Child(STORE_BANNER_CHILD_RIGHT), {x0 + w, 0}, {edge, h});
    const uint32_t subtitle = Child(STORE_BANNER_CHILD_SUBTITLE), title = Child(STORE_BANNER_CHILD_TITLE);
    if (!subtitle || !title) return;
    const StoreBannerBlock block = StoreBannerGetBlock(m_kind, w);
    const float textHeight = FrameGetTextHeight(frameId);
    MathVec2 sub = {0, 0}, top = {0, 0};
    FrameMeasure(&sub, subtitle, {block.g, 0});
    // In the block, g is the text width, e the gap to the picture's right side and f a share of
    // its height. Since subY + sub.y equals f * h, that side of the subtitle stays put however
    // many lines it wraps to, and its growth goes toward smaller y.
    const float x = x0 + w - block.g - block.e, subY = block.f * h - sub.y;
    FrameSetRect(subtitle, {x, subY}, {block.g, sub.y});
    FrameMeasure(&top, title, {block.g, 0});
    // The title follows the subtitle toward smaller y, with a gap of the text height less 10; a
    // text height of 16 leaves 6.
    const float titleY = subY - top.y - textHeight + 10;
    FrameSetRect(title, {x, titleY}, {block.g, top.y});
    if (const uint32_t buy = Child(STORE_BANNER_CHILD_BUY)) {
        MathVec2 button = {0, 0};
        FrameMeasure(&button, buy, {0, 0});
        // The text block's centre is at x0 + w - e - g / 2, and taking off half the button's width
        // centres the button on it.
        FrameSetRect(buy, {x0 + w - block.e - (button.x + block.g) / 2, titleY - 2 * textHeight}, button);
    }
}

class CStoreBannerBuy : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The label is the button's one child, and its mask leaves presses and hovering to the
        // button, whose handlers send the click and change the art.
        m_text = FrameCreate(frameId, 0x300, 0, CtlTextProc, 0, nullptr);
        CtlTextSetText(m_text, TextGet(STORE_BANNER_BUY_TEXT));
        FrameSetMouseMask(m_text, 0, STORE_BANNER_MOUSE_ALL);
    }
    void OnMouseDown(uintptr_t record) override {
        if (record && ((const FrameMsgMouse*)record)->button == 0) FrameNotify(frameId, STORE_BANNER_NOTIFY_CLICK, 0, 0);
    }
    void OnMouseHover(uintptr_t record) override {
        // A nonzero record means the pointer is over the button. The content must be invalidated
        // because OnContent picks the art from m_hover when it draws.
        m_hover = record != 0;
        FrameContentInvalidate(frameId);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const MathRect& c = content.client;
        // The art reaches past the content: 9 left, 22 up, 25 right, 12 down (y grows upward).
        const MathRect rect = {c.x0 - 9, c.y0 - 12, c.x1 + 25, c.y1 + 22};
        const MathRect corners = {16.6667f, 12, 34.3333f, 12};
        const uint32_t art = m_hover ? STORE_BANNER_BUY_ART_HOVER : STORE_BANNER_BUY_ART;
        FrameContentAddArtGridEx(frameId, rect, corners, UiArtPath(art).text, {64, 64}, 0, 0, STORE_BANNER_BUY_LAYER,
                                 nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathVec2 text = {0, 0};
        FrameMeasure(&text, m_text, {layout.width, layout.height});
        FrameSetRect(m_text, {(layout.width - text.x) / 2, (layout.height - text.y) / 2}, text);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 text = {0, 0};
        FrameMeasure(&text, m_text, {measure.width, measure.height});
        const float margin = FrameGetTextHeight(frameId); // half the text height on each side
        // The minimum applies before the margin: a label 80 wide with a text height of 14 makes a
        // button 134 wide, and one 150 wide makes 164.
        const float width = text.x > STORE_BANNER_BUY_MIN_WIDTH ? text.x : STORE_BANNER_BUY_MIN_WIDTH;
        *measure.result = {width + margin, text.y + margin};
    }

private:
    uint32_t m_text = 0;
    bool m_hover = false;
};

} // namespace

StoreBannerLook StoreBannerGetLook(uint32_t kind) {
    // These defaults are what an unknown kind gets; for a known one the lines below overwrite the
    // picture, text ids and flags, and the colour and style where the kind differs.
    StoreBannerLook look = {0, 0, 0, STORE_BANNER_TITLE_COLOUR, 7, true, true};
    if (kind >= STORE_BANNER_KINDS) return look; // empty texts, no picture, a buy button
    const StoreBannerRow& row = s_storeBannerRows[kind];
    look.art = row.art;
    look.title = row.title;
    look.subtitle = row.subtitle;
    if (row.gold) look.subtitleColour = STORE_BANNER_GOLD_COLOUR;
    // Kinds 5 and 11 have the subtitle in style 9, the banner title's style, in place of 7.
    if (kind == 5 || kind == 11) look.subtitleStyle = 9;
    look.texts = kind > 1;
    look.buy = kind == 3 || kind == 4;
    return look;
}

// The second value is mostly written as a distance from the right side less g, which fixes the
// text's left side: for kind 6 and w = 1000, g is 350 and e is 25, so the text starts at 625 and
// ends at 975.
StoreBannerBlock StoreBannerGetBlock(uint32_t kind, float w) {
    float g = 0.35f * w;
    switch (kind) {
    case 2: g = 0.375f * w; return {g, 0.95f * w - g, 0.85f};
    case 3:
    // The same rule with the width derived instead: the left side is a third of the width from the
    // right, less a 0.05 margin. For w = 1000 the text runs from about 667 to 950.
    case 4: return {0.33333f * w - 0.05f * w, 0.05f * w, 0.6f};
    case 5: return {0.6f * w, 0.4f * w, 0.6f};
    case 6: return {g, 0.375f * w - g, 0.37f};
    case 7: return {g, 0.375f * w - g, 0.47f};
    case 11: g = 0.75f * w; return {g, 0.59f * w - g, 0.45f};
    case 14: case 15: case 16: case 17: case 18: case 19: g = 0.4f * w; return {g, 0.425f * w - g, 0.47f};
    case 8: case 9: case 10: case 12: case 13: case 20: case 21: case 22: return {g, 0.375f * w - g, 0.5f};
    // Kinds 0 and 1 also come here, but they have no texts, so OnLayout returns before asking for
    // their block.
    default: return {0, 0, 0};
    }
}

int32_t StoreBannerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreBanner>::Proc(hdr, msg, result);
}

int32_t StoreBannerBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreBannerBuy>::Proc(hdr, msg, result);
}
