// GmMapCtlLocationIcon.cpp: a location tag's icon frame: the shared image lists, the image children kept in
// step with the image set, the clicks, the layout by the images' anchors and the pulse (GmMapCtlLocation.h).
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps one image child per token of a location's image set. Registering the frame class builds
// the shared image lists, which must exist before an icon is created. Creation, hover, a zoom
// change and the subscribed messages lead to Refresh, which reads the mission's input, has the set
// built and hands it to Apply. Apply compares it with m_images and passes the differences to
// SetToken, which makes a material and sends it to the child. Throughout, m_images[i] describes
// the child numbered LOCATION_CHILD_IMAGE_FIRST + i; layout, measuring and the pulse timer rely on
// that match.
constexpr uint32_t LI_TRAVEL_CURSOR = 0x1;
constexpr uint32_t LI_CURSOR_ART = 36880;
constexpr uint32_t LI_GAMEPAD_FLAGS = 0x30;
constexpr uint32_t LI_LIST_FLAGS = 18;
// The mask is LOCATION_FLAG_SPECIAL and LOCATION_FLAG_STATE together; either one is enough.
constexpr uint32_t LI_FLAG_HITTABLE = 0x8010000;
// Each id needs its case in AnswerMsg: the first rebuilds the children, the others only refresh
// them.
constexpr uint32_t LI_SUBSCRIPTIONS[] = {0x100000cd, 0x1000011a, 0x10000152, 0x10000157, 0x10000158};
constexpr uint32_t LI_PLACEHOLDER_HOVER = 0xFFFF00FF, LI_PLACEHOLDER = 0xFFB000B0;
constexpr uint32_t LI_TIMER_UP = 0, LI_TIMER_DOWN = 1;

// The faction plate's material: one layer of the tinted copy.
constexpr uint32_t LI_PLATE_OP = 7, LI_PLATE_MATERIAL = 18;
// The holder's emblem: a modifiable texture (0x50) dimmed by hover, one layer, the image turned a quarter turn.
constexpr uint32_t LI_EMBLEM_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL;
constexpr uint32_t LI_EMBLEM_MATERIAL = 2066;
constexpr float LI_EMBLEM_BRIGHTNESS = 0.7f, LI_EMBLEM_BRIGHTNESS_HOVER = 0.9f;
constexpr CtlImgTexTransform LI_EMBLEM_TURN = {0, {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};

// Shared by all icons, filled at class registration and emptied at unregistration; entry 0 serves
// OnCreate as the sign that they are built.
HFrameImageList s_locationImageLists[LOCATION_IMAGE_LISTS];
const GmMapCtlLocationCalls* s_locationCalls;

// The scripted table is used through its pointer, not copied, so it must stay alive until it is
// replaced or reset to null.
const GmMapCtlLocationCalls& LiCalls() {
    static const GmMapCtlLocationCalls real = GmMapCtlLocationDefaultCalls();
    return s_locationCalls ? *s_locationCalls : real;
}

void LiBuildLists() {
    for (unsigned n = 0; n < LOCATION_IMAGE_LISTS; ++n) {
        const LocationImageListRow& row = GmMapCtlLocationListRow(n);
        const LocationImageLayout& layout = GmMapCtlLocationLayoutRow(row.layout);
        const GrImageDims image = {layout.imageWidth, layout.imageHeight};
        // A single image fills its art: list 8 takes 128x128 from layout 0, not that layout's
        // 256x128.
        const GrImageDims art = row.singleImage ? image : GrImageDims{layout.artWidth, layout.artHeight};
        s_locationImageLists[n] = FrameImageListCreate(row.format, row.secondCode, LI_LIST_FLAGS, image, art,
                                                       UiArtPath(row.artFile).text, GmMapCtlLocationImageCount(n));
    }
}

void LiCloseLists() {
    for (unsigned n = LOCATION_IMAGE_LISTS; n-- > 0;) {
        HandleCloseIfValid(s_locationImageLists[n]);
        s_locationImageLists[n] = nullptr;
    }
}

// A token's metrics: the image's size, margins and anchor.
struct LiMetrics {
    float width, height, left, top, right, bottom, anchorX, anchorY;
};
// Measure, OnLayout and SetToken all take their sizes from here, so a token type changed here
// stays consistent in the three.
LiMetrics LiMetricsOf(const ImageToken& t) {
    if (t.imageTokenType == IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM) return {24, 24, 0, 0, 0, 0, 12, 12};
    if (t.imageTokenType == IMAGE_TOKEN_TYPE_PLACEHOLDER) return {64, 64, 0, 0, 0, 0, 32, 32};
    // A background token carries an index past the last list, so list 14, the source of its
    // picture, stands in: 64x64 with the anchor at 32, 32.
    const unsigned list =
        t.imageTokenType == IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND ? 14 : t.imageListIndex;
    const LocationImageLayout& l = GmMapCtlLocationLayoutRow(GmMapCtlLocationListRow(list).layout);
    return {(float)l.imageWidth, (float)l.imageHeight, (float)l.marginLeft, (float)l.marginTop,
            (float)l.marginRight, (float)l.marginBottom, (float)l.anchorX, (float)l.anchorY};
}

class LocationIcon;
// The pointers do not own; OnCreate adds and OnDestroy removes, so no entry outlives its icon.
std::vector<LocationIcon*> s_locationIcons; // the live icons

class LocationIcon : public UiCtlHandler {
public:
    void OnDestroy() override { std::erase(s_locationIcons, this); }
    void OnCreate(uintptr_t record) override {
        s_locationIcons.push_back(this);
        m_mission = (uint32_t)*(const uintptr_t*)record;
        if (m_mission >= MISSIONS) ASSERT_TEXT("mission < MISSIONS");
        if (!s_locationImageLists[0]) ASSERT_TEXT("sm_locationImageLists");
        if (LiCalls().travelFlags(m_mission) & LI_TRAVEL_CURSOR)
            FrameSetCursorArt(frameId, UiArtPath(LI_CURSOR_ART).text, GrPixel{0, 0});
        Refresh();
        FrameSetGamepadFlags(frameId, LI_GAMEPAD_FLAGS, 0);
        for (uint32_t id : LI_SUBSCRIPTIONS) FrameSubscribeMsg(frameId, id);
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        FrameNotify(frameId, mouse.modifiers & EVENT_MOD_ALT ? LOCATION_NOTIFY_CLICK_MODIFIED : LOCATION_NOTIFY_CLICK,
                    0, 0);
    }
    // Hover is part of the token's image index, so a refresh swaps the pictures and leaves tokens
    // without a hover image alone.
    void OnMouseHover(uintptr_t) override { Refresh(); }

    // Puts every image's anchor on the frame's centre, whatever its size. In a 100x100 frame, list
    // 0 with anchor 30, 40 goes to 20, 10 and the 24x24 emblem to 38, 38.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (size_t i = m_images.size(); i-- > 0;) {
            const LiMetrics m = LiMetricsOf(m_images[i]);
            FrameSetRect(FrameGetChild(frameId, LOCATION_CHILD_IMAGE_FIRST + (uint32_t)i),
                         {layout.width / 2 - m.anchorX, layout.height / 2 - m.anchorY}, {m.width, m.height});
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = Measure();
    }
    // Two timer codes alternate: the up leg raises pulsing children from 0.2 to 0.5 and waits 0.2,
    // the down leg returns them and waits 1.1. Each leg arms the other without a condition, so the
    // pulse ends only when Apply kills the timers.
    void OnTimer(uintptr_t record) override {
        const uint32_t code = ((const FrameMsgTimer*)record)->code;
        const bool up = code == LI_TIMER_UP;
        for (size_t i = 0; i < m_images.size(); ++i)
            if (m_images[i].pulse)
                FrameFadeOpacity(Child(i), up ? 0.2f : 0.5f, up ? 0.5f : 0.2f, up ? 0.2f : 1.1f, FRAME_FADE_FROM_SOURCE);
        FrameSetTimer(frameId, up ? LI_TIMER_DOWN : LI_TIMER_UP, up ? 0.2f : 1.1f);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case LOCATION_MSG_MISSION:
            if (result) *(uint32_t*)result = m_mission;
            *answer = (int32_t)m_mission;
            return true;
        case LOCATION_MSG_STATE: {
            const uint32_t state = (uint32_t)msg;
            if (state != m_state) {
                m_state = state;
                Refresh();
                // Asked for even if the measured size stays the same, because the new images may
                // have other anchors.
                FrameInvalidateLayout(frameId);
            }
            return true;
        }
        case 0x100000cd: {
            // The holders changed: a holdable place's images are made again, its faction plate with them.
            const ConstMissionClientData* data = GmMapCallsGet().missionData(m_mission);
            if (!data || !data->guildMap) return false;
            // The holder is not part of a token, so Apply would find the plate's tokens equal and
            // keep the old tint and emblem. Emptying m_images forces new children; they are
            // destroyed first because the loop counts by m_images.
            for (size_t i = m_images.size(); i-- > 0;) FrameDestroy(Child(i));
            m_images.clear();
            Refresh();
            return false;
        }
        case 0x1000011a:
        case 0x10000152:
        case 0x10000157:
        case 0x10000158: Refresh(); return false;
        default: return false;
        }
    }

    // No hit on a kind of place that is never visited, nor zoomed out on one not marked to be.
    void HitTest(const FrameMsgHitTest& hit) {
        LocationTagInput in = {};
        if (!hit.result || !LiCalls().input(m_mission, &in)) return;
        if (in.tagType == 2 || (m_state == 1 && !(in.flags & LI_FLAG_HITTABLE))) *hit.result = 0;
    }

    std::vector<ImageToken> m_images;
    // Counts SetToken calls, for new and changed children alike, and is never reset.
    unsigned m_setCount = 0;

private:
    uint32_t Child(size_t index) const { return FrameGetChild(frameId, LOCATION_CHILD_IMAGE_FIRST + (uint32_t)index); }
    // Takes the largest extent per axis, not a sum, because the images lie over each other. List
    // 15 leaves 128 - 28 - 28 = 72 by 128 - 22 - 22 = 84, which covers the plate's 32x38 and the
    // emblem's 24x24. An empty set measures 0 by 0.
    MathVec2 Measure() const {
        MathVec2 size = {0, 0};
        for (const ImageToken& t : m_images) {
            const LiMetrics m = LiMetricsOf(t);
            size.x = std::max(size.x, m.width - m.left - m.right);
            size.y = std::max(size.y, m.height - m.top - m.bottom);
        }
        return size;
    }

    void Refresh() {
        LocationTagInput in = {};
        std::vector<ImageToken> set;
        if (LiCalls().input(m_mission, &in)) {
            // Set after the call, since the real input call clears the whole structure first.
            in.zoomedOut = m_state == 1;
            in.hover = FrameHasMouseFocus(frameId) != 0;
            GmMapCtlLocationBuildImageSet(in, &set);
        } else {
            LogMsg(LOG_ERROR, "GmMapCtlLocationIconProc: mission %u has no data; the icon shows nothing", m_mission);
        }
        // Without data the set is still empty here, so Apply removes whatever images were showing.
        Apply(set);
    }

    // Compares by position and touches only what differs: hovering a pending world 4 place turns
    // list 30 from image 0 to 1 and leaves the pulsing list 24 token, and its running fade, alone.
    void Apply(const std::vector<ImageToken>& set) {
        bool pulsedBefore = false, pulsesNow = false;
        for (const ImageToken& t : m_images) pulsedBefore |= t.pulse != 0;
        // Has to be taken before m_images changes, or the size comparison at the end would never
        // see a difference.
        const MathVec2 measured = Measure();
        const size_t kept = std::min(set.size(), m_images.size());
        for (size_t i = 0; i < kept; ++i)
            if (!(set[i] == m_images[i])) {
                SetToken(Child(i), set[i]);
                m_images[i] = set[i];
            }
        for (size_t i = m_images.size(); i < set.size(); ++i) {
            const uint32_t child =
                FrameCreate(frameId, 0, LOCATION_CHILD_IMAGE_FIRST + (uint32_t)i, CtlImgProc, 0, nullptr);
            // The layer is the token's position, which keeps the stack in the order the rules
            // pushed it.
            FrameSetDepthLayer(child, (int32_t)i);
            SetToken(child, set[i]);
            m_images.push_back(set[i]);
        }
        // Runs from the end down to the new size: going from 5 tokens to 3 destroys children 4 and
        // 3. The resize must follow, as the old count comes from m_images.
        for (size_t i = m_images.size(); i-- > set.size();) FrameDestroy(Child(i));
        m_images.resize(set.size());
        for (const ImageToken& t : m_images) pulsesNow |= t.pulse != 0;
        // Timers change only when pulsing starts or stops, so a refresh in between does not
        // restart the rhythm. Both codes are killed because either leg may be the one waiting.
        if (pulsedBefore && !pulsesNow) {
            FrameKillTimer(frameId, LI_TIMER_UP);
            FrameKillTimer(frameId, LI_TIMER_DOWN);
        } else if (pulsesNow && !pulsedBefore) {
            // 1.3 is one full cycle, 0.2 + 1.1; the random start keeps icons made together from
            // pulsing in step.
            FrameSetTimer(frameId, LI_TIMER_UP, RandomFloat() * 1.3f);
        }
        const MathVec2 now = Measure();
        if (std::fabs(now.x - measured.x) > 0.01f || std::fabs(now.y - measured.y) > 0.01f)
            FrameInvalidateSize(frameId);
    }

    // Works for new and reused children alike, so it sends image, turn and opacity each time
    // instead of relying on what the child had before.
    void SetToken(uint32_t child, const ImageToken& t) {
        ++m_setCount;
        const LiMetrics m = LiMetricsOf(t);
        CtlImgDesc desc = {nullptr, {1, 1}, {0, 0}, {m.width, m.height}};
        CtlImgTexTransforms turn = {0, nullptr};
        switch (t.imageTokenType) {
        case IMAGE_TOKEN_TYPE_IMAGE_LIST:
            if (t.imageListIndex >= LOCATION_IMAGE_LISTS || t.imageIndex >= GmMapCtlLocationImageCount(t.imageListIndex))
                ASSERT_TEXT("token within its list");
            desc.material = FrameImageListGetImage(s_locationImageLists[t.imageListIndex], t.imageIndex, &desc.extent,
                                                   &desc.origin);
            break;
        case IMAGE_TOKEN_TYPE_PLACEHOLDER: {
            const uint32_t colour = t.imageIndex == 1 ? LI_PLACEHOLDER_HOVER : LI_PLACEHOLDER;
            desc.material = GrMaterialCreateColorEx(&colour, 0x20003e0, 0);
            break;
        }
        case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND: {
            // The plate's background: a copy of the faction plate image of list 14 in the controlling
            // faction's tint, drawn whole.
            MathVec2 dims = {0, 0}, position = {0, 0};
            // The tint below alters the texture, so it needs a copy: the list's own image is
            // shared by all icons. The index is held to 1 because list 14 has two images.
            HGrTexture plate =
                FrameImageListNewImage(s_locationImageLists[14], std::min(t.imageIndex, 1u), &dims, &position);
            // The material stays null, and the child is still sent the description, which replaces
            // its former picture.
            if (!plate) break;
            GmMapCallsGet().tintTexture(plate, GmMapFactionToTint(GmMapGetMissionFaction(m_mission)));
            const uint32_t op = LI_PLATE_OP;
            desc.material = GrMaterialCreate(1, &plate, &op, nullptr, nullptr, nullptr, LI_PLATE_MATERIAL, 0);
            HandleClose(plate);
            break;
        }
        case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM:
            desc.material = EmblemMaterial(t.imageIndex);
            if (desc.material) {
                turn = {1, &LI_EMBLEM_TURN};
            } else {
                desc.extent = {0, 0}; // no holder guild: nothing shows
            }
            break;
        default: break;
        }
        FrameSendMsg(child, CTL_IMG_MSG_SET_IMAGE, (uintptr_t)&desc, nullptr);
        // Why every time: a child that showed the emblem keeps its turn until told otherwise.
        FrameSendMsg(child, CTL_IMG_MSG_SET_TEX_TRANSFORMS, (uintptr_t)&turn, nullptr);
        // The icon gives up its own handle only after the child has received the material.
        if (desc.material) HandleClose(desc.material);
        // 0.2 is the level from which the up leg starts. The other branch brings a reused child
        // back to full opacity, even if it was caught in the middle of a fade.
        if (t.pulse)
            FrameSetOpacity(child, 0.2f);
        else
            FrameFadeOpacity(child, 1.0f, 1.0f, 0, FRAME_FADE_FROM_SOURCE);
    }

    // The emblem of the guild holding the place, brighter while hovered; null without a holder.
    HGrMaterial EmblemMaterial(uint32_t hover) const {
        const GuildListEntry* holder = GmMapCallsGet().locationHolder(m_mission);
        const uint32_t file = holder ? GmMapCallsGet().emblemFile(holder->cape.values[GUILD_CAPE_EMBLEM]) : 0;
        // No holder, an emblem file of 0 and a texture that cannot be made all end in null, which
        // SetToken shows as an empty extent.
        if (!file) return nullptr;
        HGrTexture emblem = GrTextureCreateFromFile(UiArtPath(file).text, LI_EMBLEM_TEXTURE_FLAGS);
        if (!emblem) return nullptr;
        GrTextureRemoveLevel(emblem, 0);
        GrTextureUnpack(emblem, 1);
        GrTextureAdjustColor(emblem, hover ? LI_EMBLEM_BRIGHTNESS_HOVER : LI_EMBLEM_BRIGHTNESS, 1, 0, 0, 1);
        const uint32_t op = LI_PLATE_OP;
        HGrMaterial material = GrMaterialCreate(1, &emblem, &op, nullptr, nullptr, nullptr, LI_EMBLEM_MATERIAL, 0);
        HandleClose(emblem);
        return material;
    }

    // MISSIONS is one past the last id, a value the real input call refuses, so it stands for no
    // mission until OnCreate.
    uint32_t m_mission = MISSIONS;
    // Only the value 1 counts as zoomed out.
    uint32_t m_state = 0;
};

} // namespace

int32_t GmMapCtlLocationIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Class messages are handled before any instance is involved, because the lists belong to the
    // class and not to one icon.
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        LiBuildLists();
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        LiCloseLists();
        return 0;
    }
    // The instance slot may still be empty, so it is checked before the cast; the message then
    // goes on to the shared handler as well.
    if (hdr->msgId == FRAME_MSG_HIT_TEST && hdr->param && *hdr->param && msg)
        ((LocationIcon*)*hdr->param)->HitTest(*(const FrameMsgHitTest*)msg);
    return UiCtlInstance<LocationIcon>::Proc(hdr, msg, result);
}

// The returned pointer refers to the live icon's own vector: it changes with each refresh and ends
// with the icon. For an unknown frame setCount is left unwritten.
const std::vector<ImageToken>* GmMapCtlLocationIconImages(uint32_t frame, unsigned* setCount) {
    const LocationIcon* icon = nullptr;
    for (const LocationIcon* each : s_locationIcons)
        if (each->frameId == frame) icon = each;
    if (!icon) return nullptr;
    if (setCount) *setCount = icon->m_setCount;
    return &icon->m_images;
}

GmMapCtlLocationCalls GmMapCtlLocationDefaultCalls() {
    GmMapCtlLocationCalls calls = {};
    calls.input = [](uint32_t mission, LocationTagInput* in) {
        const GmMapCalls& map = GmMapCallsGet();
        // Checked before missionData, which is asked only for ids within the table.
        if (mission >= MISSIONS) return false;
        const ConstMissionClientData* data = map.missionData(mission);
        if (!data) return false;
        *in = {};
        in->mission = mission;
        in->world = data->world;
        in->tagType = map.tagType(mission);
        in->flags = data->flags;
        in->partyMode = PartyCliTestFlag10();
        in->faction = GmMapGetMissionFaction(mission);
        // The order here must match the set numbers of GmMapCalls::locationTags, 0 for sa up to 4
        // for se. Mission 374 is looked up in each as word 11, bit 22.
        bool* const sets[5] = {&in->sa, &in->sb, &in->sc, &in->sd, &in->se};
        for (unsigned set = 0; set < 5; ++set) *sets[set] = GmMapTestBit(map.locationTags(set), mission);
        return true;
    };
    calls.travelFlags = GmMapGetTravelFlags;
    return calls;
}

const GmMapCtlLocationCalls& GmMapCtlLocationCallsGet() {
    return LiCalls();
}

void GmMapCtlLocationSetCallsForTest(const GmMapCtlLocationCalls* calls) {
    s_locationCalls = calls;
}
