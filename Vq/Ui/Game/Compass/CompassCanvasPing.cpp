// CompassCanvasPing.cpp: the compass canvas's pings (a ring that pulses and fades each second round a dot,
// three seconds long, on a point or following an agent) and the icons of the hero command flags.
#include "Vq/Ui/Game/Compass/CompassCanvas.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"
#include "Vq/Ui/Game/Compass/CompassProject.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

// Adds, animates and removes the compass's pings, and keeps one icon per command flag in step with
// the world. OnUiMsg is where broadcasts enter and become AddPing, AddAgentPing or OnFlagMoved
// calls. UpdatePings then ages the pings and sets their colours and transforms, while
// PlaceFlagIcons puts the planted flags at their compass points. Both use the same m_centre,
// m_direction and m_rect, so these must be current before either runs. Adding or removing a model
// invalidates the frame's content; animating one does not.
constexpr uint32_t COMPASS_PING_MATERIAL_FLAGS = 0x020003E0;
constexpr unsigned COMPASS_PING_CATEGORY = 6;
constexpr uint32_t COMPASS_PING_SOUND = 63533;
constexpr uint32_t COMPASS_FLAG_SOUND = 50466;
constexpr float COMPASS_PING_DOT_SIZE = 19.2f;

// The texture handle is closed once the material is made from it. The caller owns the returned
// material and closes it in turn after building a model with it.
HGrMaterial CompassPingMaterial(uint32_t fileId, uint32_t layerFlags) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(fileId).text, 0x20);
    const uint32_t op = 4;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, COMPASS_PING_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    return material;
}

// Keeps the RGB bits and scales the top byte by k, rounded down: alpha 255 with k 0.75 gives 191.
// Without the clamp, a k above 1 could push alpha past 255 and its high bits would be lost in the
// shift.
uint32_t CompassPingAlpha(uint32_t colour, float k) {
    const float alpha = (float)(colour >> 24) * std::clamp(k, 0.0f, 1.0f);
    return (colour & 0xFFFFFF) | MathFloorUnsigned(alpha) << 24;
}

struct CompassIconVertex {
    float x, y, z, u, v;
};

} // namespace

// ---- Pings

void CompassCanvas::AddPing(MathVec2 world, uint32_t colour) {
    // A full list drops the new ping and leaves the running ones alone.
    if (m_pings.Count() >= COMPASS_PINGS_MAX) return;
    // Why: a point that is not finite (a knot cannot make one, a caller might) would give a ring without a
    // place; it is not shown.
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) {
        LogMsg(LOG_ERROR, "CompassCanvas::AddPing: a point that is not finite; no ping");
        return;
    }
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    CompassPing ping = {};
    ping.colour = colour;
    ping.x = world.x;
    ping.y = world.y;
    const MathRect quad = {-0.5f, -0.5f, 0.5f, 0.5f};
    HGrMaterial dotMaterial = CompassPingMaterial(50468, 0x19A);
    ping.dot = GrBuildModelRect(&quad, 0, 1, dotMaterial);
    HandleClose(dotMaterial);
    GrModelSetCategory(ping.dot, COMPASS_PING_CATEGORY);
    // The ring's disc covers the whole compass, not just the ping's surroundings; UpdatePings
    // moves and grows the ring by shifting the texture over it. Its size and place come from
    // m_rect as it is now, and UpdatePings sets no new world transform for it.
    const float w = m_rect.x1 - m_rect.x0, h = m_rect.y1 - m_rect.y0;
    const MathVec3 middle = {w / 2, h / 2, 0};
    HGrMaterial ringMaterial = CompassPingMaterial(49225, 0x99A);
    ping.ring = GrBuildModelDisc(&middle, COMPASS_RADIUS * std::min(w, h), 16, 1, ringMaterial);
    HandleClose(ringMaterial);
    GrModelSetCategory(ping.ring, COMPASS_PING_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 lift = {0, m_rect.y0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &lift);
    GrModelSetTransform(ping.ring, 0);
    // A hidden compass still gets the ping, but silently; RemovePing therefore tests the sound
    // before closing it.
    ping.sound = FrameIsVisible(m_frameId) ? calls.playSound(COMPASS_PING_SOUND) : nullptr;
    m_pings.Add(ping);
    FrameContentInvalidate(m_frameId);
}

void CompassCanvas::AddAgentPing(uint32_t agent) {
    // The count is tested here as well as in AddPing: if AddPing dropped the ping, the last
    // element below would be an older ping, which would then start to follow this agent.
    if (!agent || m_pings.Count() >= COMPASS_PINGS_MAX) return;
    // The point is a placeholder that AddPing accepts because it is finite; UpdatePings replaces
    // it with the agent's position.
    AddPing({0, 0}, COMPASS_PING_RED);
    CompassPing& ping = m_pings[m_pings.Count() - 1];
    ping.agent = agent;
    ping.followsAgent = 1;
}

// Closes the ping's models and sound, then moves the later pings down one place, which keeps their
// order. The handles must be closed before the move, because the reference then names the next
// ping. Index must be below the count.
void CompassCanvas::RemovePing(unsigned index) {
    CompassPing& ping = m_pings[index];
    HandleClose(ping.dot);
    HandleClose(ping.ring);
    if (ping.sound) CompassCanvasCallsGet().closeSound(ping.sound);
    for (unsigned i = index; i + 1 < m_pings.Count(); ++i) m_pings[i] = m_pings[i + 1];
    m_pings.Trim(m_pings.Count() - 1);
}

void CompassCanvas::UpdatePings(float dt) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    bool removed = false;
    const float y0 = m_rect.y0;
    for (unsigned i = 0; i < m_pings.Count();) {
        CompassPing& ping = m_pings[i];
        ping.age += dt;
        // A ping that follows an agent ends early when the agent's view is gone, so the position
        // below is asked only for a valid agent.
        if (ping.age > COMPASS_PING_SECONDS || (ping.followsAgent && !calls.avValidate(ping.agent))) {
            RemovePing(i);
            removed = true;
            // The index stays put because RemovePing has moved the next ping into this place;
            // advancing would skip it.
            continue;
        }
        float zoom = 1.0f;
        if (ping.followsAgent) {
            const MathVec2 p = calls.avPosition(ping.agent);
            ping.x = p.x;
            ping.y = p.y;
            zoom = 2.0f;
        }
        // The fraction of the current second drives the pulse. At age 1.5 it is 0.5, so the ring
        // has 1 - 0.25 = 0.75 of its alpha and a growth of 0.2; at age 0.5 the growth is 0.5,
        // since the first pulse is the widest.
        const float f = std::fmod(ping.age, 1.0f);
        ping.ringColour = CompassPingAlpha(ping.colour, 1 - f * f);
        GrModelSetColor(ping.ring, &ping.ringColour);
        // The lower bound keeps the division by growth finite at the start of a pulse, where the
        // fraction is 0.
        ping.growth = std::max(ping.age > 1.0f ? f * 0.4f : f, 0.001f);
        const float dx = (ping.x - m_centre.x) / COMPASS_RANGE, dy = (ping.y - m_centre.y) / COMPASS_RANGE;
        // Turns the offset from the centre into compass axes, in units of the compass range. With
        // direction (0, 1) nothing turns: u is dx and v is dy.
        const float u = m_direction.y * dx - m_direction.x * dy, v = m_direction.y * dy + m_direction.x * dx;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 half = {0.5f, 0.5f, 0}, back = {-0.5f, -0.5f, 0}, shift = {-u / 2, v / 2, 0};
        // Texture coordinates are shifted first, so that the ping's point lands on the texture's
        // middle, and then scaled about that middle. Scaling coordinates up shrinks the picture:
        // growth 0.5 doubles them and halves the ring, and the zoom of 2 halves an agent's ring
        // again.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 1.0f / ping.growth * zoom);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
        GrModelSetTextureTransform(ping.ring, 0);
        MathVec2 at;
        CompassToCompass({ping.x, ping.y}, m_centre, m_direction, COMPASS_STROKE_RADIUS, m_rect, &at);
        ping.dotPoint = {at.x, at.y + y0};
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 place = {ping.dotPoint.x, ping.dotPoint.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &place);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, COMPASS_PING_DOT_SIZE);
        GrModelSetTransform(ping.dot, 0);
        // The dot keeps its full alpha for two seconds and fades in the third; at age 2.5 it has
        // 0.75 of it.
        ping.dotColour = CompassPingAlpha(ping.colour, ping.age <= 2.0f ? 1.0f : 1 - f * f);
        GrModelSetColor(ping.dot, &ping.dotColour);
        ++i;
    }
    if (removed) FrameContentInvalidate(m_frameId);
}

// ---- Flag icons

HGrModel CompassCanvas::CreateFlagIcon(unsigned flag, bool onMarker, unsigned* image) {
    ASSERT(flag < COMPASS_FLAGS);
    *image = (flag < 4 ? flag : 1) + (onMarker ? 4 : 0);
    if (!m_flagImages) return nullptr;
    MathVec2 dims = {0, 0}, pos = {0, 0};
    HGrMaterial material = FrameImageListGetImage(m_flagImages, *image, &dims, &pos);
    if (!material) return nullptr;
    // A unit square round the origin, so PlaceFlagIcons can scale it to the icon's size and move
    // it by its middle.
    const CompassIconVertex vertices[4] = {{-0.5f, 0.5f, 0, pos.x, pos.y},
                                           {0.5f, 0.5f, 0, pos.x + dims.x, pos.y},
                                           {-0.5f, -0.5f, 0, pos.x, pos.y + dims.y},
                                           {0.5f, -0.5f, 0, pos.x + dims.x, pos.y + dims.y}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, 0x101, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    GrModelSetCategory(model, COMPASS_PING_CATEGORY);
    return model;
}

void CompassCanvas::ClearFlagIcon(unsigned flag) {
    CompassFlagIcon& icon = m_flags[flag];
    HandleCloseIfValid(icon.model);
    icon = {};
}

void CompassCanvas::OnFlagMoved(uint32_t agent, const MapPoint& position, bool onMarker) {
    const CompassCanvasCalls& calls = CompassCanvasCallsGet();
    unsigned flag = 0;
    // Agent 0 means the party's flag, number 0. A hero's flag is its place among the activated
    // heroes plus one, so the second hero has flag 2; an agent not found there is ignored.
    if (agent) {
        for (flag = 1; flag < COMPASS_FLAGS; ++flag) {
            const uint32_t hero = calls.heroAgent(flag - 1, nullptr);
            if (!hero) return;
            if (hero == agent) break;
        }
        if (flag == COMPASS_FLAGS) return;
    }
    // The cleared mark is recognised before the finite test, so it passes even if its coordinates
    // are not finite.
    const bool cleared = position.x == COMPASS_QUEST_NONE && position.y == COMPASS_QUEST_NONE && position.plane == 0;
    if (!cleared && (!std::isfinite(position.x) || !std::isfinite(position.y))) {
        LogMsg(LOG_ERROR, "CompassCanvas::OnFlagMoved: flag %u moved to a point that is not finite; ignored", flag);
        return;
    }
    if (cleared) {
        calls.avClearFlagGhost(flag);
        ClearFlagIcon(flag);
    } else {
        CompassFlagIcon& icon = m_flags[flag];
        // The model is made once per planting. Later moves change just the position and keep the
        // image chosen first, until the flag is cleared.
        if (!icon.planted) {
            icon.model = CreateFlagIcon(flag, onMarker, &icon.image);
            icon.planted = true;
        }
        calls.uiPlaySound(COMPASS_FLAG_SOUND);
        icon.x = position.x;
        icon.y = position.y;
        calls.avSetFlagGhost(flag, position);
    }
    FrameContentInvalidate(m_frameId);
}

void CompassCanvas::PlaceFlagIcons() {
    // An icon takes 32/256 of the shorter side: 25 units on a compass 200 units wide.
    const float size = std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0) / 256 * 32;
    for (CompassFlagIcon& icon : m_flags) {
        if (!icon.planted) continue;
        MathVec2 at;
        CompassToCompass({icon.x, icon.y}, m_centre, m_direction, COMPASS_RADIUS, m_rect, &at);
        icon.point = {at.x, at.y + m_rect.y0};
        // The point is stored even for a flag without a model.
        if (!icon.model) continue;
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 place = {icon.point.x, icon.point.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &place);
        // The floor keeps the scale above zero when the rect has no size.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::max(size, 1e-6f));
        GrModelSetTransform(icon.model, 0);
    }
}

// ---- Broadcasts

bool CompassCanvas::OnUiMsg(uint32_t msgId, const void* record, const CompassMarker* markers) {
    // A known message returns true even when its record is null and nothing was done; false means
    // the message is not one of these.
    switch (msgId) {
    case CHAR_UI_MAP_DRAW: {
        if (!record) return true;
        const CharUiMapDraw& draw = *(const CharUiMapDraw*)record;
        int32_t knots[2 * COMPASS_MSG_KNOTS];
        for (unsigned i = 0; i < draw.count && i < COMPASS_MSG_KNOTS; ++i) {
            knots[2 * i] = draw.knots[i].x;
            knots[2 * i + 1] = draw.knots[i].y;
        }
        // A count past the message's is refused (and logged) there, the knots unread.
        AddRemoteKnots(draw.a, draw.b, draw.count, knots);
        return true;
    }
    case CHAR_UI_MAP_PING:
        if (record) {
            const CharUiMapPing& ping = *(const CharUiMapPing*)record;
            // The message carries the point in steps of 96 world units: 10 becomes 960.
            AddPing({ping.x * 96.0f, ping.y * 96.0f}, ping.value);
        }
        return true;
    case CHAR_UI_HERO_POSITION:
        if (record) {
            const CharUiHeroPosition& hero = *(const CharUiHeroPosition*)record;
            // A cleared flag may arrive with coordinates that are not finite, so the marker search
            // is asked only about real points.
            const bool onMarker = markers && std::isfinite(hero.x) && std::isfinite(hero.y) && markers->FindNear({hero.x, hero.y});
            OnFlagMoved(hero.agent, {hero.x, hero.y, hero.plane, hero.word4}, onMarker);
        }
        return true;
    case CHAR_UI_MAP_POINT:
        if (record) {
            const CharCliMapPoint& party = *(const CharCliMapPoint*)record;
            const bool onMarker = markers && std::isfinite(party.x) && std::isfinite(party.y) && markers->FindNear({party.x, party.y});
            OnFlagMoved(0, {party.x, party.y, party.plane, party.word}, onMarker);
        }
        return true;
    case UI_MSG_PARTY_NEWEST:
        if (record) AddAgentPing(((const PartyUiWords3*)record)->b);
        return true;
    default: return false;
    }
}
