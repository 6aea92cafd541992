// UiCardSelect.cpp: the card carousel: its track on an arc, the cards' models, the intro, scrolling, the
// highlight and selection by mouse, keys and wheel, and the 3D render through its own camera.
#include "Vq/Ui/UiCardSelect.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Sound/Snd.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float CARD_PI = 3.14159265f;
constexpr float CARD_TWO_PI = 6.28318531f;
// The picture covers the middle seven eighths of the card on both axes. A card 1 unit wide runs
// from -0.5 to 0.5 and its face from -0.4375 to 0.4375.
constexpr float CARD_FACE_SHARE = 0.875f;
constexpr float CARD_FADE_SMOOTH = 0.2f;
constexpr float CARD_SCROLL_SMOOTH = 0.25f;
constexpr float CARD_SCALE_SMOOTH = 0.1f;
constexpr float CARD_SCALE_HIGHLIGHT = 1.1f, CARD_SCALE_SELECTED = 1.2f;
constexpr float CARD_SPIN_RATE = 0.5f;
constexpr float CARD_EDGE = 0.75f;
// In track units, where the whole visible row spans 0 to 1. A glide closer to its target than this
// counts as finished.
constexpr float CARD_SETTLED = 0.001f;
constexpr float CARD_HIT_TOLERANCE = 0.01f;
// Track units per unit of wheel amount, divided by the visible card count before use. The sign
// makes a positive amount lower the scroll, which moves the cards left.
constexpr float CARD_WHEEL_RATE = -0.013333334f;
// Tied to CARD_FOV: 1.3032253 x tan(1.308997 / 2) is 1, so at the default angle the frame shows
// exactly 2 units of width at z = 0. Changing one without the other breaks that scale.
constexpr float CARD_CAMERA_Z = -1.3032253f;
constexpr float CARD_FAR = 100.0f;
constexpr float CARD_FOV = 1.308997f;
// Half of tan(CARD_FOV / 2), so that a view 2 units wide gives back CARD_FOV and SetUpTrack's two
// branches meet without a jump.
constexpr float CARD_FOV_FACTOR = 0.3836635f;
constexpr float CARD_NEEDED_HEIGHT = 1.2f;
// Added outside the card's rectangle on each side. Hit tests use the rectangle without it, widened
// by CARD_HIT_TOLERANCE instead.
constexpr float CARD_BORDER = 0.0234375f;
constexpr float CARD_CAPTION_HEIGHT = 0.18036f; // of the card's height
constexpr float CARD_CAPTION_DEPTH = -0.005f, CARD_CAPTION_TEXT_DEPTH = -0.01f; // towards the camera
constexpr uint32_t CARD_CAPTION_LAYOUT = FRAME_TEXT_CENTER_X | FRAME_TEXT_CENTER_Y;
constexpr uint32_t CARD_KEY_FLAGS = 4;
constexpr uint32_t CARD_GAMEPAD_FLAGS = 0xB8;
constexpr float CARD_GAMEPAD_VALUE = -40.0f;
constexpr uint32_t CARD_MOUSE_MASK = 0x40;
constexpr uint32_t CARD_OP_ALPHA_BLEND = 7;
constexpr uint32_t CARD_PRESS_ACTIVATES = 0x3; // a double click or a press from the gamepad
constexpr uint32_t CARD_MOVE_DRAG_SELECT = 0x2;
// Track places between which a card can be a gamepad target. ScrollIntoView uses the same limits,
// so a selected card beyond them is pulled back towards the reachable part of the row.
constexpr float CARD_GAMEPAD_EDGE_LOW = 0.1f, CARD_GAMEPAD_EDGE_HIGH = 0.9f;

void UiCardSelectRealSound(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    SndPlay(path, 0);
}
// Every sound of the carousel goes through this pointer, so a test can put its own function here
// and count the calls.
void (*s_cardSound)(uint32_t) = UiCardSelectRealSound;

class UiCardSelect;
// Plain pointers without ownership: OnCreate adds the carousel and OnDestroy must remove it, or a
// later lookup would read a destroyed object.
std::vector<UiCardSelect*> s_carousels; // live ones, for the tests' questions

// Live cards of every carousel; the border and caption materials live while any card does.
unsigned s_cardCount;
// Valid only while s_cardCount is above 0. BuildCard reads both, so a card must be counted before
// its first model is built.
HGrMaterial s_cardBorder, s_cardCaption;

// The caller owns the returned material and must close it. The texture handle made here is closed
// once the material has been created from it.
HGrMaterial UiCardSelectFileMaterial(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = CARD_OP_ALPHA_BLEND;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    HandleClose(texture);
    return material;
}

// The first card of any carousel loads the shared materials. Each call needs one matching
// UiCardSelectUncountCard, which ReleaseCard makes.
void UiCardSelectCountCard() {
    if (s_cardCount++ == 0) {
        s_cardBorder = UiCardSelectFileMaterial(CARD_SELECT_FILE_BORDER);
        s_cardCaption = UiCardSelectFileMaterial(CARD_SELECT_FILE_CAPTION);
    }
}

// Closes the shared materials with the last card and nulls them, so the next card to be counted
// loads them afresh.
void UiCardSelectUncountCard() {
    ASSERT(s_cardCount);
    if (--s_cardCount) return;
    HandleClose(s_cardBorder);
    HandleClose(s_cardCaption);
    s_cardBorder = s_cardCaption = nullptr;
}

MathVec3 Add(const MathVec3& a, const MathVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Mul(const MathVec3& a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Holds plain handles and has no destructor, so moving a Card inside the vector is harmless but
// dropping one leaks. Call ReleaseCard on each card before clearing m_cards.
struct Card {
    HGrModel model = nullptr; // border, face, caption background
    std::vector<HGrModel> captionLines; // the caption's text, one model a line
    HGrMaterial material = nullptr;
    // The part of the material's texture shown on the face. y0 belongs to the top edge and y1 to
    // the bottom one, see BuildCard.
    MathRect range = {0, 0, 1, 1};
    uint32_t flags = 0;
    MathSpring scale = {CARD_SCALE_SMOOTH, 1, 1, 0};
    float spin = 0;
    // The coded text is kept beside its decoded form because OnUiScale has to ask for the decoding
    // again.
    std::u16string coded, caption;
    // The card's own index while a decoded text is awaited, else -1. OnTextDecoded drops an answer
    // that does not match it.
    int32_t decodeId = -1;
    // The track place as of the last OnPrepare. OnGamepadTarget reads it, and its start value of 0
    // keeps a card that was never placed from being a target.
    float x = 0;
    // The centre and the two unit axes of the card's plane, written by OnPrepare and shared by
    // PlaceModel and HitCard, so the picture and the clickable area agree.
    MathVec3 position = {0, 0, 0}, axisX = {1, 0, 0}, axisY = {0, 1, 0};
};

// Messages change the card list, the flags and the scroll target. OnPrepare then advances the
// springs, places each card on the track, finds the one under the pointer and updates the
// highlight, and OnRender3D draws what OnPrepare left visible. Mouse presses and gamepad targeting
// work on those last placed positions.
class UiCardSelect final : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        // Adds the bit to the style already in the record, so the other style bits stay.
        if (record && record->style) *record->style |= FRAME_STYLE_3D;
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnCreate(uintptr_t record) override;
    void OnDestroy() override;
    void OnKeyDown(uintptr_t record) override;
    void OnUiScale(uintptr_t record) override;
    void OnMouseDown(uintptr_t record) override;
    void OnMouseMove(uintptr_t record) override;
    void OnMouseWheelH(uintptr_t record) override;
    void OnPrepare(uintptr_t record) override;
    void OnRender3D(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnTextDecoded(uintptr_t record) override;
    void OnGamepadTarget(uintptr_t record, void* result) override;

    UiCardSelectParams m_params = {};
    MathRect m_cardRect = {}, m_faceRect = {};
    MathVec2 m_size = {1, 1};
    // Converts between the caption layout's frame units and card units. While it is 0 no caption
    // lines are built; OnLayout sets it and rebuilds the cards that have a caption.
    float m_unitsPerPixel = 0; // card units per frame unit at the arc's centre; 0 before the first layout
    std::vector<Card> m_cards;
    // Runs parallel to m_cards, one spring a card from 0 (lying flat, hidden) to 1 (upright).
    // Adding and clearing must change both vectors together.
    std::vector<MathSpring> m_fadeIn;
    MathVec2 m_mouse = {0, 0};
    bool m_mouseOver = false, m_dragSelect = false;
    int32_t m_selected = -1;
    // The offset added to each card's track place. The value is what is drawn; a target that
    // differs from it is a glide in progress.
    MathSpring m_scroll = {CARD_SCROLL_SMOOTH, 0, 0, 0};
    std::vector<MathVec3> m_track;
    // Counts the first two OnPrepare calls, 0 to 2. The intro's clock runs from the third call on,
    // so the time of the first two is not charged to it.
    uint32_t m_introState = 0;
    float m_introTime = 0;
    float m_fov = CARD_FOV;
    // The view's width in card units at z = 0, which the track's radius is made from.
    float m_arcExtra = 2.0f;
    int32_t m_highlighted = -1;

    float X(unsigned i) const {
        return UiCardSelectTrackX(i, (unsigned)m_cards.size(), m_params.visibleCards, m_scroll.value);
    }
    void SetUpTrack(float aspect);
    void TrackAt(float x, MathVec3* position, MathVec3* tangent) const;
    void SetCamera() const;
    void MouseRay(MathVec3* origin, MathVec3* direction) const;
    bool HitCard(const Card& card, const MathVec3& origin, const MathVec3& direction) const;
    void BuildCard(unsigned index);
    void BuildCaption(Card* card);
    MathRect CaptionRect() const;
    void PlaceModel(const Card& card);
    void ReleaseCard(Card* card);
    void Select(int32_t index, bool activated, bool byPlayer);
    void ScrollIntoView();
    void SetScroll(float value);
    // The wheel and edge scrolling wait for this, since both write the scroll directly and would
    // cut off a running glide.
    bool Settled() const { return std::fabs(m_scroll.value - m_scroll.target) < CARD_SETTLED; }
    void Step(int direction);
    void ClampScroll();
};

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

// The track place of card i of n, with v - 1 spacings between 0 and 1 and the row centred at
// scroll 0. With n = 3 and v = 5 the cards stand at 0.25, 0.5 and 0.75. Places below 0 or above 1
// are off the track. v must be at least 2, or the spacing divides by zero.
float UiCardSelectTrackX(unsigned i, unsigned n, unsigned v, float scroll) {
    const float gaps = (float)(v - 1);
    return 0.5f - (float)(n ? n - 1 : 0) * 0.5f / gaps + scroll + (float)i / gaps;
}

// How far the scroll may go to either side of 0. At the limit the outermost card stands one and a
// half spacings inside the track's end: n = 10 and v = 7 give (4.5 - 1.5) / 6 = 0.5, which puts
// card 0 at 0.25 and, at -0.5, card 9 at 0.75.
float UiCardSelectScrollLimit(unsigned n, unsigned v) {
    // A row at least two cards shorter than the track fits with room to spare and stays centred.
    if (n + 2 <= v) return 0;
    const float limit = ((float)(n ? n - 1 : 0) * 0.5f - ((float)v * 0.5f - 2.0f)) / (float)(v - 1);
    return limit < 0 ? 0 : limit;
}

namespace {

// Fits the view and the arc to the frame's aspect (width / height). OnLayout must call it before
// it uses m_fov.
void UiCardSelect::SetUpTrack(float aspect) {
    const float needed = m_params.cardHeight * CARD_NEEDED_HEIGHT;
    // At the default angle the frame shows 2 / aspect units of height at z = 0. When that is too
    // little for the card with its margin, the angle widens until it fits: card height 1 and
    // aspect 2 show 1 unit but need 1.2, so the view becomes 2.4 units wide and again 1.2 high.
    if (aspect > 0 && 2.0f / aspect <= needed) {
        m_arcExtra = needed * aspect;
        m_fov = 2.0f * std::atan(needed * aspect * CARD_FOV_FACTOR);
    } else {
        m_arcExtra = 2.0f;
        m_fov = CARD_FOV;
    }
    // Half the view's width plus half a card, so a card at the track's end has its centre half a
    // card beyond the view's edge as measured at z = 0.
    const float r = (m_arcExtra + m_params.cardWidth) * 0.5f;
    const unsigned v = m_params.visibleCards;
    m_track.clear();
    for (unsigned k = 0; k + 1 < v; ++k) {
        // Why the guard: two visible cards give one control point, and no angle between points.
        const float angle = v > 2 ? CARD_PI * (float)k / (float)(v - 2) : 0.0f;
        // x runs from -r to r by the cosine, while the sine blends the depth from endDepth at both
        // ends to centreDepth in the middle. y stays 0, so the whole row lies at one height.
        m_track.push_back({-std::cos(angle) * r, 0,
                           std::sin(angle) * r * (m_params.centreDepth - m_params.endDepth) + m_params.endDepth});
    }
}

// A cubic through the control points around x (the ends repeat their point), its value and tangent.
void UiCardSelect::TrackAt(float x, MathVec3* position, MathVec3* tangent) const {
    ASSERT(x >= 0 && x <= 1);
    const unsigned m = (unsigned)m_track.size();
    // A curve needs two points. Without this exit m - 2 below would wrap around, as m is unsigned.
    if (m < 2) {
        *position = m ? m_track[0] : MathVec3{0, 0, 0};
        *tangent = {1, 0, 0};
        return;
    }
    const float u = (float)(m - 1) * x;
    // The clamp keeps x = 1 in the last segment. With 6 points, x = 0.5 gives u = 2.5, segment 2
    // and t = 0.5; x = 1 gives u = 5, segment 4 and t = 1 instead of a segment past the end.
    const unsigned i0 = std::min((unsigned)std::floor(u), m - 2), i1 = i0 + 1;
    const float t = u - (float)i0;
    const MathVec3& p0 = m_track[i0 ? i0 - 1 : i0];
    const MathVec3& p1 = m_track[i0];
    const MathVec3& p2 = m_track[i1];
    const MathVec3& p3 = m_track[i1 + 1 < m ? i1 + 1 : i1];
    const float t2 = t * t, t3 = t2 * t;
    // Catmull-Rom: 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3).
    const MathVec3 a = Sub(p2, p0);
    const MathVec3 b = Add(Sub(Mul(p0, 2), Mul(p1, 5)), Sub(Mul(p2, 4), p3));
    const MathVec3 c = Add(Sub(Mul(p1, 3), p0), Sub(p3, Mul(p2, 3)));
    *position = Mul(Add(Add(Mul(p1, 2), Mul(a, t)), Add(Mul(b, t2), Mul(c, t3))), 0.5f);
    // The derivative of the same cubic. Its length does not matter, since only the direction is
    // kept as the card's horizontal axis.
    MathVec3 d = Mul(Add(a, Add(Mul(b, 2 * t), Mul(c, 3 * t2))), 0.5f);
    // A vector of almost no length has no direction to normalise, so the card faces straight ahead
    // instead.
    if (Dot(d, d) < 1e-12f) d = {1, 0, 0};
    MathNormalize(tangent, d);
}

// Overwrites the current view and projection without saving them. Callers that project or
// unproject a point run it first, as the transforms may have been left by something else.
void UiCardSelect::SetCamera() const {
    const MathVec3 eye = {0, 0, CARD_CAMERA_Z}, at = {0, 0, 0}, up = {0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
    const float aspect = m_size.y > 0 ? m_size.x / m_size.y : 1.0f;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    // Why horizontal: the angle is made so that the row's width at the ends' depth fills the frame's width
    // (tan(fov / 2) x the camera's distance = half the arc), which holds only for the horizontal angle; the
    // diagonal one shrank the cards of a wide band to a few pixels.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, m_fov, CARD_FAR, aspect, GR_PERSPECTIVE_HORIZONTAL);
}

// A ray from the camera's eye through the last known mouse position. It replaces the view and
// projection transforms as a side effect.
void UiCardSelect::MouseRay(MathVec3* origin, MathVec3* direction) const {
    SetCamera();
    *origin = {0, 0, CARD_CAMERA_Z};
    GrTransformScreenRay(direction, m_mouse.x, m_mouse.y);
}

// Meets the ray with the card's plane, then measures the meeting point along the card's two axes.
// Dividing by the scale brings an enlarged card back to its plain rectangle: at scale 1.2 a point
// 0.54 from the centre counts as 0.45.
bool UiCardSelect::HitCard(const Card& card, const MathVec3& origin, const MathVec3& direction) const {
    MathVec3 normal;
    MathVec3Cross(&normal, card.axisX, card.axisY);
    const float facing = Dot(direction, normal);
    // The ray runs along the plane, as it can with a card seen edge-on, and the division below
    // would blow up.
    if (std::fabs(facing) < 1e-6f) return false;
    const float s = Dot(Sub(card.position, origin), normal) / facing;
    // The plane is met at or behind the eye. Written as a negation so that a NaN is refused too.
    if (!(s > 0)) return false;
    const MathVec3 offset = Sub(Add(origin, Mul(direction, s)), card.position);
    const float scale = card.scale.value > 0 ? card.scale.value : 1.0f;
    const float u = Dot(offset, card.axisX) / scale, v = Dot(offset, card.axisY) / scale;
    // The rectangle is centred on 0, so its upper corner serves as the half width and half height.
    return std::fabs(u) <= m_cardRect.x1 + CARD_HIT_TOLERANCE && std::fabs(v) <= m_cardRect.y1 + CARD_HIT_TOLERANCE;
}

// Makes the card's model anew from its current material, flags and caption. Visibility and colour
// are given at creation, so a change to any of these needs another call.
void UiCardSelect::BuildCard(unsigned index) {
    if (!(index < m_cards.size())) ASSERT_TEXT("cardIndex < m_cards.Count()");
    Card& card = m_cards[index];
    if (card.model) HandleClose(card.model);
    struct Vertex {
        float x, y, z, u, v;
    };
    const MathRect& c = m_cardRect;
    const MathRect& f = m_faceRect;
    const MathRect& r = card.range;
    const float b = CARD_BORDER;
    const MathRect strip = CaptionRect();
    // Four corners a quad, in the order bottom left, bottom right, top left, top right. The camera
    // sits at negative z, so the border at 0.005 lies behind the face at 0 and the caption strip
    // at -0.005 in front of it.
    const Vertex vertices[12] = {
        {c.x0 - b, c.y0 - b, 0.005f, 0, 1}, {c.x1 + b, c.y0 - b, 0.005f, 1, 1},
        {c.x0 - b, c.y1 + b, 0.005f, 0, 0}, {c.x1 + b, c.y1 + b, 0.005f, 1, 0},
        {f.x0, f.y0, 0, r.x0, r.y1},        {f.x1, f.y0, 0, r.x1, r.y1},
        {f.x0, f.y1, 0, r.x0, r.y0},        {f.x1, f.y1, 0, r.x1, r.y0},
        {strip.x0, strip.y0, CARD_CAPTION_DEPTH, 0, 1}, {strip.x1, strip.y0, CARD_CAPTION_DEPTH, 1, 1},
        {strip.x0, strip.y1, CARD_CAPTION_DEPTH, 0, 0}, {strip.x1, strip.y1, CARD_CAPTION_DEPTH, 1, 0},
    };
    HGrGeoset geosets[3];
    for (unsigned q = 0; q < 3; ++q) {
        // Why this winding: the camera looks at the cards' fronts from -z, and a device that culls back faces
        // drew nothing with the other one.
        const uint16_t indices[6] = {0, 2, 1, 2, 3, 1};
        geosets[q] = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertices + 4 * q, 6, indices, 0);
    }
    const HGrMaterial materials[3] = {s_cardBorder, card.material, s_cardCaption};
    // The strip is part of each model but shows only when there is a caption to put on it.
    const unsigned visible[3] = {1, 1, !card.caption.empty()};
    // Why the colour: a card the player cannot choose shows greyed.
    const uint32_t grey = (card.flags & CARD_FLAG_ENABLED) ? 0xFFFFFFFFu : 0xFF808080u;
    const uint32_t colours[3] = {0xFFFFFFFFu, grey, 0xFFFFFFFFu};
    card.model = GrModelCreate(3, geosets, materials, visible, colours);
    // The model has been created from the geosets, and the handles made here would leak if they
    // were not closed.
    for (HGrGeoset geoset : geosets) HandleClose(geoset);
    BuildCaption(&card);
    // Why: an owner may replace the picture after this frame's update placed the cards (the character
    // selector renders its portraits then), and a new model stands nowhere until it is placed.
    PlaceModel(card);
}

// The caption's strip across the bottom of the face, in card units.
MathRect UiCardSelect::CaptionRect() const {
    const MathRect& f = m_faceRect;
    return {f.x0, f.y0, f.x1, f.y0 + CARD_CAPTION_HEIGHT * (m_cardRect.y1 - m_cardRect.y0)};
}

// The caption's lines laid out in the carousel's text style at the size they have on screen at the arc's
// centre, centred in the strip.
void UiCardSelect::BuildCaption(Card* card) {
    // The card owns its line models, so the old ones are closed before the new layout replaces
    // them.
    for (HGrModel line : card->captionLines) HandleClose(line);
    card->captionLines.clear();
    if (card->caption.empty() || !(m_unitsPerPixel > 0)) return;
    const MathRect strip = CaptionRect();
    // The strip's size in frame units. In a frame 800 wide at the default angle one frame unit is
    // 2 / 800 = 0.0025 card units, so a strip 0.7 wide gives the layout 280 units.
    const MathRect box = {0, 0, (strip.x1 - strip.x0) / m_unitsPerPixel, (strip.y1 - strip.y0) / m_unitsPerPixel};
    TArray<HGrModel> lines;
    FrameTextLayout(frameId, card->caption.c_str(), (unsigned)card->caption.size(), box, CARD_CAPTION_LAYOUT,
                    FRAME_TEXT_STYLE_DEFAULT, 0, 0, nullptr, &lines);
    card->captionLines.assign(lines.Ptr(), lines.Ptr() + lines.Count());
}

// Builds the card's world transform and stores it in the card's models; the world transform in use
// before is restored at the end. Must run again whenever the position, axes, scale or models
// change.
void UiCardSelect::PlaceModel(const Card& card) {
    if (!card.model) return;
    const float s = card.scale.value > 0 ? card.scale.value : 1.0f;
    MathVec3 z;
    MathVec3Cross(&z, card.axisX, card.axisY);
    const float rows[3][4] = {{card.axisX.x, card.axisY.x, z.x, card.position.x},
                              {card.axisX.y, card.axisY.y, z.y, card.position.y},
                              {card.axisX.z, card.axisY.z, z.z, card.position.z}};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    const MathVec3 scale = {s, s, s};
    // Applied inside the card's own axes, so the card grows around its centre and its position on
    // the track does not move.
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(card.model, 0);
    if (!card.captionLines.empty()) {
        // Frame units (from the strip's bottom-left) into card units in front of the strip.
        const MathRect strip = CaptionRect();
        const float u = m_unitsPerPixel;
        const float text[3][4] = {{u, 0, 0, strip.x0}, {0, u, 0, strip.y0}, {0, 0, u, CARD_CAPTION_TEXT_DEPTH}};
        // Multiplied on top of the card's scaled transform, so the text tilts, moves and grows
        // together with its card.
        GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, text[0], text[1], text[2]);
        for (HGrModel line : card.captionLines) GrModelSetTransform(line, 0);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Closes the card's handles and gives up its share of the border and caption materials. The entry
// stays in m_cards; the caller must clear the vector, since a second release would uncount twice.
void UiCardSelect::ReleaseCard(Card* card) {
    if (card->model) HandleClose(card->model);
    for (HGrModel line : card->captionLines) HandleClose(line);
    card->captionLines.clear();
    if (card->material) HandleClose(card->material);
    card->model = nullptr;
    card->material = nullptr;
    UiCardSelectUncountCard();
}

// Moves value and target together, so the change shows at once and starts no glide.
void UiCardSelect::SetScroll(float value) {
    m_scroll.value = m_scroll.target = value;
}

// Limits both ends of the spring. Limiting the target alone would let the drawn value stay outside
// when the card count shrinks.
void UiCardSelect::ClampScroll() {
    const unsigned n = (unsigned)m_cards.size(), v = m_params.visibleCards;
    const float limit = UiCardSelectScrollLimit(n, v);
    m_scroll.value = std::clamp(m_scroll.value, -limit, limit);
    m_scroll.target = std::clamp(m_scroll.target, -limit, limit);
}

// Starts a glide when the selected card stands near or beyond an end of the track; a card between
// the two edges leaves the scroll alone.
void UiCardSelect::ScrollIntoView() {
    if (m_selected < 0 || (unsigned)m_selected >= m_cards.size()) return;
    const unsigned n = (unsigned)m_cards.size(), v = m_params.visibleCards;
    unsigned first = 0;
    while (first < n && !(X(first) >= 0 && X(first) <= 1)) ++first;
    if (first == n) return;
    const float xs = X((unsigned)m_selected);
    // Places past the last card count on: the track's spacing is the same there.
    const auto at = [&](unsigned i) { return UiCardSelectTrackX(i, n, v, m_scroll.value); };
    // The card moves to the place of another one further inside. With n = 10, v = 7 and scroll 0,
    // card 2 is the first shown at 0.083. Selecting card 7 at 0.917 aims it at card 6's place,
    // 0.75, so the target becomes -0.167. On the left, card 2 would take card 3's place, 0.25.
    if (xs > CARD_GAMEPAD_EDGE_HIGH)
        m_scroll.target = m_scroll.value - (xs - at(first + v - 3));
    else if (xs < CARD_GAMEPAD_EDGE_LOW)
        m_scroll.target = m_scroll.value - (xs - at(first + 1));
    ClampScroll();
}

// A choice by the player plays the sound and notifies the owner; one made by a message does
// neither, so an owner does not hear back its own selection. An index of -1 clears the selection.
void UiCardSelect::Select(int32_t index, bool activated, bool byPlayer) {
    if (byPlayer) {
        s_cardSound(CARD_SELECT_SOUND_SELECT);
        m_selected = index;
        FrameNotify(frameId, CARD_SELECT_NOTIFY_SELECT, activated ? 1 : 0, (uintptr_t)index);
        // An activating press ends with the notification: the selected flags and the scroll stay
        // as they were.
        if (activated) return;
    } else {
        m_selected = index;
    }
    for (Card& card : m_cards) card.flags &= ~CARD_FLAG_SELECTED;
    if (index >= 0 && (unsigned)index < m_cards.size()) m_cards[(unsigned)index].flags |= CARD_FLAG_SELECTED;
    ScrollIntoView();
}

// One enabled card further in direction (-1 left, +1 right), wrapping, at most once around the row.
void UiCardSelect::Step(int direction) {
    const int32_t n = (int32_t)m_cards.size();
    if (!n) return;
    // With no selection the walk starts just outside the row, so the first step right reaches card
    // 0 and the first step left the last card.
    int32_t at = m_selected >= 0 && m_selected < n ? m_selected : (direction > 0 ? -1 : n);
    for (int32_t step = 0; step < n; ++step) {
        // Adding n before the second remainder handles the negative result of the first: from card
        // 0 of 5 a step left gives -1, then 4.
        at = ((at + direction) % n + n) % n;
        if (m_cards[(unsigned)at].flags & CARD_FLAG_ENABLED) {
            Select(at, false, true);
            return;
        }
    }
}

bool UiCardSelect::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 1;
    switch (hdr->msgId) {
    case CARD_SELECT_MSG_ADD: {
        const UiCardSelectAdd* add = (const UiCardSelectAdd*)msg;
        ASSERT(add);
        // Must come before BuildCard, which puts the shared border and caption materials into the
        // model.
        UiCardSelectCountCard();
        m_cards.emplace_back();
        Card& card = m_cards.back();
        // The card takes a reference of its own, so the sender keeps and closes its handle as it
        // likes.
        card.material = add->material ? HandleCast<HGrMaterial>(HandleDuplicate(add->material)) : nullptr;
        card.range = add->textureRange;
        card.flags = add->enabled ? uint32_t(CARD_FLAG_ENABLED) : 0u;
        BuildCard((unsigned)m_cards.size() - 1);
        m_fadeIn.push_back({CARD_FADE_SMOOTH, 0, 1, 0});
        return true;
    }
    case CARD_SELECT_MSG_CLEAR:
        for (Card& card : m_cards) ReleaseCard(&card);
        // The intro's state and clock are left alone, so cards added after a finished intro all
        // start fading in at the next OnPrepare unless the intro is restarted.
        m_cards.clear();
        m_fadeIn.clear();
        m_selected = m_highlighted = -1;
        return true;
    case CARD_SELECT_MSG_DISABLE: {
        const unsigned index = (unsigned)msg;
        if (index >= m_cards.size()) return true;
        m_cards[index].flags &= ~CARD_FLAG_ENABLED;
        BuildCard(index);
        // A disabled card does not keep the selection if another can take it: the next enabled one
        // to the right, wrapping, is selected without sound or notification. When none is enabled
        // the selection stays.
        if (m_selected == (int32_t)index) {
            const unsigned n = (unsigned)m_cards.size();
            for (unsigned step = 1; step < n; ++step) {
                const unsigned next = (index + step) % n;
                if (m_cards[next].flags & CARD_FLAG_ENABLED) {
                    Select((int32_t)next, false, false);
                    break;
                }
            }
        }
        return true;
    }
    case CARD_SELECT_MSG_ENABLE: {
        const unsigned index = (unsigned)msg;
        if (index >= m_cards.size()) return true;
        m_cards[index].flags |= CARD_FLAG_ENABLED;
        BuildCard(index);
        return true;
    }
    case CARD_SELECT_MSG_GET_SELECTED:
        if (result) *(int32_t*)result = m_selected;
        return true;
    case CARD_SELECT_MSG_IS_SHOWN: {
        const unsigned index = (unsigned)msg;
        // An index out of range gets a place off the track and so answers 0.
        const float x = index < m_cards.size() ? X(index) : -1.0f;
        if (result) *(uint32_t*)result = x >= 0 && x <= 1 ? 1 : 0;
        return true;
    }
    case CARD_SELECT_MSG_RESTART_INTRO:
        if (m_fadeIn.size() != m_cards.size()) ASSERT_TEXT("m_fadeIn.Count() == m_cards.Count()");
        m_introState = 0;
        m_introTime = 0;
        for (MathSpring& fade : m_fadeIn) fade = {CARD_FADE_SMOOTH, 0, 1, 0};
        // Clearing this flag lets each card play its appearing sound again.
        for (Card& card : m_cards) card.flags &= ~CARD_FLAG_APPEARED;
        return true;
    case CARD_SELECT_MSG_SELECT: {
        const int32_t index = (int32_t)msg;
        Select(index >= 0 && (unsigned)index < m_cards.size() ? index : -1, false, false);
        return true;
    }
    case CARD_SELECT_MSG_SET_MATERIAL: {
        const UiCardSelectMaterial* set = (const UiCardSelectMaterial*)msg;
        ASSERT(set);
        if (!(set->index < m_cards.size())) ASSERT_TEXT("msg.index < m_cards.Count()");
        Card& card = m_cards[set->index];
        // The new reference is taken before the old one is closed, so passing the material the
        // card already has does not destroy it.
        HGrMaterial material = set->material ? HandleCast<HGrMaterial>(HandleDuplicate(set->material)) : nullptr;
        if (card.material) HandleClose(card.material);
        card.material = material;
        BuildCard(set->index);
        return true;
    }
    case CARD_SELECT_MSG_SET_CAPTION: {
        const UiCardSelectCaption* set = (const UiCardSelectCaption*)msg;
        ASSERT(set);
        if (!(set->index < m_cards.size())) ASSERT_TEXT("msg.index < m_cards.Count()");
        Card& card = m_cards[set->index];
        card.coded = set->codedText ? set->codedText : u"";
        card.caption.clear();
        card.flags = (card.flags & ~CARD_FLAG_CAPTION_STYLE) | ((set->flags & 1) ? uint32_t(CARD_FLAG_CAPTION_STYLE) : 0u);
        // Set before the decoding is asked for, since OnTextDecoded accepts an answer only for a
        // card that awaits one. The model gets the new caption when that answer arrives.
        card.decodeId = (int32_t)set->index;
        if (!card.coded.empty()) FrameDecodeText(frameId, set->index, card.coded.c_str());
        return true;
    }
    default:
        return false;
    }
}

void UiCardSelect::OnCreate(uintptr_t record) {
    const UiCardSelectParams* params = record ? *(const UiCardSelectParams* const*)record : nullptr;
    ASSERT(params);
    m_params = *params;
    if (m_params.visibleCards < 2) ASSERT_TEXT("m_params.visibleCards >= 2");
    m_cardRect = {-m_params.cardWidth * 0.5f, -m_params.cardHeight * 0.5f, m_params.cardWidth * 0.5f,
                  m_params.cardHeight * 0.5f};
    m_faceRect = {m_cardRect.x0 * CARD_FACE_SHARE, m_cardRect.y0 * CARD_FACE_SHARE, m_cardRect.x1 * CARD_FACE_SHARE,
                  m_cardRect.y1 * CARD_FACE_SHARE};
    // Gives a usable track before the first layout, which replaces it with one for the real
    // aspect.
    SetUpTrack(1.0f);
    s_carousels.push_back(this);
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
    for (uint32_t key : CARD_SELECT_KEYS) FrameRegisterKey(frameId, key, CARD_KEY_FLAGS);
    FrameSetGamepadFlags(frameId, CARD_GAMEPAD_FLAGS, 0);
    FrameGamepadSetValue(frameId, CARD_GAMEPAD_VALUE);
    FrameSetMouseMask(frameId, CARD_MOUSE_MASK, 0);
}

void UiCardSelect::OnDestroy() {
    s_carousels.erase(std::remove(s_carousels.begin(), s_carousels.end(), this), s_carousels.end());
    for (Card& card : m_cards) ReleaseCard(&card);
    m_cards.clear();
    m_fadeIn.clear();
}

void UiCardSelect::OnKeyDown(uintptr_t record) {
    const FrameMsgKey* key = (const FrameMsgKey*)record;
    if (!key) return;
    if (key->key == CARD_SELECT_KEYS[0] || key->key == CARD_SELECT_KEYS[1]) Step(-1);
    if (key->key == CARD_SELECT_KEYS[2] || key->key == CARD_SELECT_KEYS[3]) Step(+1);
}

// Asks for each caption again instead of rescaling its lines, and OnTextDecoded then rebuilds the
// card. The cleared caption matters because the decoded text is appended to it.
void UiCardSelect::OnUiScale(uintptr_t) {
    for (unsigned i = 0; i < m_cards.size(); ++i) {
        Card& card = m_cards[i];
        if (card.coded.empty()) continue;
        card.caption.clear();
        card.decodeId = (int32_t)i;
        FrameDecodeText(frameId, i, card.coded.c_str());
    }
}

void UiCardSelect::OnMouseDown(uintptr_t record) {
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
    if (!mouse) return;
    m_mouse = {mouse->x, mouse->y};
    MathVec3 origin, direction;
    MouseRay(&origin, &direction);
    for (unsigned i = 0; i < m_cards.size(); ++i) {
        const float x = X(i);
        // A card off the track keeps its old position and axes, so without this test it could be
        // hit where it last stood.
        if (!(x >= 0 && x <= 1) || !(m_cards[i].flags & CARD_FLAG_VISIBLE)) continue;
        if (!HitCard(m_cards[i], origin, direction)) continue;
        if (!(m_cards[i].flags & CARD_FLAG_ENABLED))
            FrameNotify(frameId, CARD_SELECT_NOTIFY_DISABLED, i, 0);
        else
            Select((int32_t)i, (mouse->flags & CARD_PRESS_ACTIVATES) != 0, true);
        return;
    }
}

void UiCardSelect::OnMouseMove(uintptr_t record) {
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
    if (!mouse) return;
    m_mouse = {mouse->x, mouse->y};
    m_mouseOver = mouse->over != 0;
    m_dragSelect = (mouse->flags & CARD_MOVE_DRAG_SELECT) != 0;
}

void UiCardSelect::OnMouseWheelH(uintptr_t record) {
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
    if (!mouse || !m_mouseOver || !Settled()) return;
    // With 5 visible cards an amount of 75 moves the scroll by -0.2.
    SetScroll(m_scroll.value + CARD_WHEEL_RATE / (float)m_params.visibleCards * mouse->amount);
    ClampScroll();
}

// The carousel's step for one frame; the record holds the elapsed seconds. The order matters: the
// scroll must be final before the cards are placed, and all cards must be tested for a hit before
// the highlight is settled.
void UiCardSelect::OnPrepare(uintptr_t record) {
    const float t = record ? *(const float*)record : 0;
    const unsigned n = (unsigned)m_cards.size(), v = m_params.visibleCards;
    // 1. The intro: the cards come in one after another over half a second.
    if (m_introState < 2)
        ++m_introState;
    else
        m_introTime += t;
    for (unsigned i = 0; i < n && i < m_fadeIn.size(); ++i) {
        // Why the guard: a single card has no spacing; it comes in at once.
        const float delay = n > 1 ? (float)i / (float)(n - 1) * CARD_SELECT_INTRO_SECONDS : 0.0f;
        if (!(m_introState == 2 && m_introTime - delay > 0)) continue;
        m_fadeIn[i].Update(t);
        if (!(m_cards[i].flags & CARD_FLAG_APPEARED)) {
            m_cards[i].flags |= CARD_FLAG_APPEARED;
            s_cardSound(CARD_SELECT_SOUND_APPEAR);
        }
    }
    // 2. The pointer's ray, the scroll's glide.
    MathVec3 origin, direction;
    MouseRay(&origin, &direction);
    m_scroll.Update(t);
    // 3. Edge scrolling, faster nearer the edge, while no glide runs.
    if (m_mouseOver && Settled()) {
        // The speed grows with the square of the distance past the edge. With v = 8 the pointer at
        // 1 scrolls one track width a second and at 0.875 a quarter of that. Multiplying by t
        // keeps it independent of the frame rate.
        const float rate = 8.0f / (float)v * t;
        if (m_mouse.x < -CARD_EDGE) SetScroll(m_scroll.value + rate * ((-CARD_EDGE - m_mouse.x) * 4) * ((-CARD_EDGE - m_mouse.x) * 4));
        if (m_mouse.x > CARD_EDGE) SetScroll(m_scroll.value - rate * ((m_mouse.x - CARD_EDGE) * 4) * ((m_mouse.x - CARD_EDGE) * 4));
    }
    // 4. The scroll's limits.
    ClampScroll();
    // 5. Each card's place, scale and hit.
    int32_t hit = -1;
    for (unsigned i = 0; i < n; ++i) {
        Card& card = m_cards[i];
        card.x = X(i);
        if (!(card.x >= 0 && card.x <= 1)) {
            // Off the track the card is neither drawn nor hit, and its position, axes and scale
            // stay frozen until it returns.
            card.flags &= ~CARD_FLAG_VISIBLE;
            continue;
        }
        const float fade = i < m_fadeIn.size() ? m_fadeIn[i].value : 1.0f;
        card.flags = fade > 0 ? card.flags | CARD_FLAG_VISIBLE : card.flags & ~CARD_FLAG_VISIBLE;
        // The flags read here are from the previous frame, as step 6 sets the highlight later, so
        // a card starts to grow one frame after it lights up. Selection outranks the highlight.
        card.scale.target = (card.flags & CARD_FLAG_SELECTED)      ? CARD_SCALE_SELECTED
                            : (card.flags & CARD_FLAG_HIGHLIGHTED) ? CARD_SCALE_HIGHLIGHT
                                                                   : 1.0f;
        card.scale.Update(t);
        card.spin = std::fmod(card.spin + CARD_SPIN_RATE * t, CARD_TWO_PI);
        MathVec3 tangent;
        TrackAt(Clamp01(card.x), &card.position, &tangent);
        // The card flips up about its horizontal axis as it fades in.
        const float angle = std::clamp(fade, 0.0f, 1.0f) * CARD_PI * 0.5f - CARD_PI * 0.5f;
        MathVec3 normal;
        MathVec3Cross(&normal, tangent, MathVec3{0, 1, 0});
        card.axisX = tangent;
        card.axisY = Add(Mul(MathVec3{0, 1, 0}, std::cos(angle)), Mul(normal, std::sin(angle)));
        PlaceModel(card);
        // The first hit in index order wins, as in OnMouseDown, so the lit card is the one a press
        // would choose.
        if (hit < 0 && (card.flags & CARD_FLAG_VISIBLE) && HitCard(card, origin, direction)) hit = (int32_t)i;
    }
    // 6. The highlight follows the pointer; the selected card keeps it.
    const int32_t highlight = m_mouseOver ? hit : -1;
    for (unsigned i = 0; i < n; ++i) {
        Card& card = m_cards[i];
        const bool lit = (int32_t)i == highlight || (card.flags & CARD_FLAG_SELECTED);
        const bool was = (card.flags & CARD_FLAG_HIGHLIGHTED) != 0;
        // Only changes go further, so the owner gets one notification when a card lights up and
        // one when it goes dark.
        if (lit == was) continue;
        card.flags ^= CARD_FLAG_HIGHLIGHTED;
        FrameNotify(frameId, CARD_SELECT_NOTIFY_HIGHLIGHT, lit ? 1 : 0, i);
        // Silent in the first frame of an intro, when a card that was selected beforehand lights
        // up without the player doing anything.
        if (lit && m_introState != 1) s_cardSound(CARD_SELECT_SOUND_HIGHLIGHT);
        // Moving with the drag flag set selects the cards passed over. Disabled ones light up but
        // are not selected.
        if (lit && m_dragSelect && !(card.flags & CARD_FLAG_SELECTED) && (card.flags & CARD_FLAG_ENABLED))
            Select((int32_t)i, false, true);
    }
    m_highlighted = highlight;
}

void UiCardSelect::OnRender3D(uintptr_t) {
    TArray<HGrModel> cards, captions;
    for (const Card& card : m_cards) {
        if (!(card.flags & CARD_FLAG_VISIBLE) || !card.model) continue;
        cards.Add(card.model);
        for (HGrModel line : card.captionLines) captions.Add(line);
    }
    SetCamera();
    const uint32_t none = 0;
    // The colours already drawn stay as the background, while their depth can no longer hide the
    // cards.
    GrDeviceClear(nullptr, 2, &none); // depth only
    // Why two draws: the caption's text and its translucent strip lie a hair apart, and the strip sorted
    // after the text darkened it; the text goes over the drawn cards.
    for (TArray<HGrModel>* list : {&cards, &captions}) {
        if (!list->Count()) continue;
        GrModelsSetCamera(list->Count(), list->Ptr());
        GrDeviceDrawModels(nullptr, list->Count(), list->Ptr(), 0);
    }
}

// Takes over the frame's new size. The track is set up first, because the unit size below depends
// on the angle it chooses.
void UiCardSelect::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    if (!layout) return;
    m_size = {layout->width, layout->height};
    SetUpTrack(m_size.y > 0 ? m_size.x / m_size.y : 1.0f);
    // Why the horizontal angle: it spans the frame's width at the camera's distance from the arc's centre.
    m_unitsPerPixel = m_size.x > 0 ? std::tan(m_fov * 0.5f) * std::fabs(CARD_CAMERA_Z) / (m_size.x * 0.5f) : 0;
    // Caption lines are laid out for one particular unit size, so they are made again; cards
    // without a caption need no new model.
    for (unsigned i = 0; i < m_cards.size(); ++i)
        if (!m_cards[i].caption.empty()) BuildCard(i);
}

void UiCardSelect::OnTextDecoded(uintptr_t record) {
    const FrameMsgTextDecoded* decoded = (const FrameMsgTextDecoded*)record;
    // The code is the card's index at the time of the request, and the cards may have been cleared
    // since.
    if (!decoded || decoded->code >= m_cards.size()) return;
    Card& card = m_cards[decoded->code];
    if (card.decodeId != (int32_t)decoded->code) return;
    card.decodeId = -1;
    if (decoded->text) card.caption += decoded->text;
    BuildCard(decoded->code);
}

// Offers the centre of the card nearest to the cursor horizontally. The vertical distance is
// ignored because the row lies at one height. The target stays untouched when no card stands
// between the two edges.
void UiCardSelect::OnGamepadTarget(uintptr_t record, void* result) {
    const MathVec2* cursor = (const MathVec2*)record;
    FrameGamepadTarget* target = (FrameGamepadTarget*)result;
    if (!cursor || !target) return;
    // The projection below needs the carousel's own camera.
    SetCamera();
    float best = 0;
    bool found = false;
    for (const Card& card : m_cards) {
        if (!(card.x >= CARD_GAMEPAD_EDGE_LOW && card.x <= CARD_GAMEPAD_EDGE_HIGH)) continue;
        float screen[2];
        GrTransformProjectPoint(screen, &card.position);
        MathVec2 local;
        FrameNormalizedToLocal(&local, frameId, {screen[0], screen[1]});
        const float distance = std::fabs(local.x - cursor->x);
        if (!found || distance < best) {
            best = distance;
            target->x = local.x;
            target->y = local.y;
            found = true;
        }
    }
}

} // namespace

int32_t UiCardSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiCardSelect>::Proc(hdr, msg, result);
}

// Null puts the real sound back. The pointer is shared, so this affects every carousel.
void UiCardSelectSetSoundForTest(void (*play)(uint32_t fileId)) {
    s_cardSound = play ? play : UiCardSelectRealSound;
}

namespace {

UiCardSelect* UiCardSelectOf(uint32_t frame) {
    for (UiCardSelect* select : s_carousels)
        if (select->frameId == frame) return select;
    return nullptr;
}

} // namespace

// Returns false and leaves info untouched when no live carousel belongs to the frame.
bool UiCardSelectGetInfoForTest(uint32_t frame, UiCardSelectInfo* info) {
    const UiCardSelect* select = UiCardSelectOf(frame);
    if (!select) return false;
    *info = {(unsigned)select->m_cards.size(), select->m_selected, select->m_scroll.value, select->m_scroll.target,
             select->m_introState, select->m_introTime};
    return true;
}

// The place is worked out from the current scroll, while scale, flags and position are those of
// the last OnPrepare or message. The model handle is lent without a reference of its own, so the
// caller must not close it.
bool UiCardSelectGetCardForTest(uint32_t frame, unsigned index, UiCardSelectCardInfo* card) {
    const UiCardSelect* select = UiCardSelectOf(frame);
    if (!select || index >= select->m_cards.size()) return false;
    const Card& c = select->m_cards[index];
    const float fade = index < select->m_fadeIn.size() ? select->m_fadeIn[index].value : 0;
    *card = {select->X(index), fade, c.scale.value, c.flags, c.position, c.model};
    return true;
}
