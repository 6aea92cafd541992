// CompassCanvas.h: the compass piece that holds what players draw on the disc: the player's own strokes (sent
// to the server as knots and shown for five seconds, fading), other players' strokes redrawn knot by knot,
// a path stroke a caller shows, the pings (a pulsing ring and dot for three seconds, on a point or following
// an agent) and the icons of the eight hero command flags where the server says they stand. Strokes live in
// world coordinates, so they stay on the ground while the player moves and the compass turns. Owned by the
// compass frame; draws into its content. The game thread (an interactive context: models are made here).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Fifo.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Map/Map.h"
#include "Vq/Ui/Game/Compass/Compass.h"
#include "Vq/Ui/Game/Compass/CompassTarget.h"

#include <cstdint>

constexpr unsigned COMPASS_PINGS_MAX = 8;
constexpr unsigned COMPASS_MSG_KNOTS = 16;         // knots one drawing message carries
constexpr uint32_t COMPASS_KNOT_FLUSH_MS = 250;
constexpr uint32_t COMPASS_KNOT_STEP_MS = 25;      // a remote stroke's knots appear this far apart
constexpr float COMPASS_STROKE_SECONDS = 5.0f;
constexpr float COMPASS_PING_SECONDS = 3.0f;
constexpr uint32_t COMPASS_PING_RED = 0xFFFF0000;
constexpr uint32_t COMPASS_STROKE_WHITE = 0xFFFFFFFF;
constexpr uint32_t COMPASS_PATH_COLOUR = 0xFFFFFF20;
constexpr uint32_t COMPASS_SENDER_PATH = 0xFFFFFFFF; // sender and stroke id of the path stroke
// Why bounds: a stroke's points and the strokes of other players grow by what the server sends.
constexpr unsigned COMPASS_STROKE_POINTS_MAX = 1024;
constexpr unsigned COMPASS_STROKES_MAX = 128;
constexpr unsigned COMPASS_VERTICES_MAX = 65535;   // one frame's stroke geometry (16-bit indices)

// A point of a stroke: when it appears (ms; remote strokes), its age (s) and the world point.
struct CompassStrokePoint {
    uint32_t appearTime;
    float age;
    float x, y;
};

// A stroke keyed by (sender id, stroke id): sender 0 the player's own, COMPASS_SENDER_PATH the path.
struct CompassStroke {
    uint32_t senderId;
    uint32_t strokeId; // the first 8 bytes are the key (THashTable::FindKey64)
    uint32_t colour;
    TArray<CompassStrokePoint> points;
    CHashLink link;
};

// A ping: a point (or an agent followed) marked for three seconds.
struct CompassPing {
    float age;
    uint32_t agent;  // 0 for a positional ping
    uint32_t colour; // ARGB
    HGrModel dot;
    HGrModel ring;
    float x, y;
    void* sound;     // the ping sound, closed with the ping; null when none played
    uint32_t followsAgent;
    // What the last update set (tests read it).
    uint32_t ringColour, dotColour;
    float growth;
    MathVec2 dotPoint; // with y0
};

struct CompassFlagIcon {
    HGrModel model;   // null while the flag is not planted (or no image list was given)
    bool planted;
    unsigned image;   // the image index chosen when it was planted
    float x, y;
    MathVec2 point;   // where the last update placed it, with y0
};

class CompassMarker;

class CompassCanvas {
public:
    // frameId: the compass frame; rect: the compass square; flagImages: the compass's flag icon image list (a
    // duplicate is kept; null: icons are tracked but not drawn). The icons of flags already planted are made.
    CompassCanvas(uint32_t frameId, const MathRect& rect, HFrameImageList flagImages);
    ~CompassCanvas();
    CompassCanvas(const CompassCanvas&) = delete;
    CompassCanvas& operator=(const CompassCanvas&) = delete;

    void SetRect(const MathRect& rect); // the stroke model's translation stays the one made at creation
    // The stroke model on content layer 4; each ping's ring and dot and each flag icon on layer 8.
    void AddContent();
    // Point in frame units: inside the disc's radius.
    bool IsInside(MathVec2 point) const;
    // The world point under a compass point, for the centre and direction of the last update.
    MathVec2 ToWorld(MathVec2 point) const;

    // ---- Strokes
    // Mouse down inside the disc: starts the player's stroke, unless knots of the last one wait to be sent.
    void BeginStroke(MathVec2 point);
    void OnMouseMove(MathVec2 point);
    void OnMouseUp(MathVec2 point);
    // UI_MSG_MINIMAP_DRAW: count knots (world / 96) of another player's stroke; more than 16, or a stroke
    // past the bounds above, is dropped with an Error line. A lone knot of a new stroke is a ping.
    void AddRemoteKnots(uint32_t senderId, uint32_t strokeId, unsigned count, const int32_t* knotXY);
    // COMPASS_MSG_SHOW_PATH: count world points replace the path stroke (at most COMPASS_STROKE_POINTS_MAX).
    void SetPath(unsigned count, const MathVec2* points);
    // Every frame: ages and expires points, sends waiting knots every 250 ms, updates the pings and flag
    // icons, and rebuilds the stroke geometry for the centre and direction r.
    void BuildStrokes(MathVec2 centre, MathVec2 r);

    // ---- Pings and flag icons
    void AddPing(MathVec2 world, uint32_t colour); // nothing when 8 pings live
    void AddAgentPing(uint32_t agent);             // a red ping following the agent; nothing for 0
    // UI_MSG_HERO_FLAG_MOVED / UI_MSG_PARTY_FLAG_MOVED: agent 0 the party flag, else a hero's agent (ignored
    // when none of the first seven heroes has it); (+inf, +inf) on plane 0 clears the flag.
    void OnFlagMoved(uint32_t agent, const MapPoint& position, bool onMarker);
    // The broadcasts the canvas follows, with their records: 0x1000009E a drawing, 0x1000009F a ping,
    // 0x100000A0 / 0x100000A1 a hero's / the party's flag (markers, when given, tells whether it stands on a
    // map marker), 0x10000115 a target a party member called. False for another message.
    bool OnUiMsg(uint32_t msgId, const void* record, const CompassMarker* markers);

    // ---- State (tests, benchmarks and the fuzz program read it)
    unsigned StrokeCount() const;
    const CompassStroke* FindStroke(uint32_t senderId, uint32_t strokeId) const;
    uint32_t LocalStrokeId() const { return m_localStrokeId; }
    bool Drawing() const { return m_drawing; }
    unsigned WaitingKnots() const { return m_outgoing.Count(); }
    uint32_t FlushCountdown() const { return m_flushCountdown; }
    unsigned FramePointCount() const { return m_framePoints.Count(); }
    MathVec2 FramePoint(unsigned i) const { return m_framePoints[i]; }
    float Intensity(unsigned i) const { return m_intensities[i]; }
    unsigned DrawnStrokes() const { return m_knotCounts.Count(); }
    unsigned VertexCount() const { return m_vertices.Count(); }
    unsigned IndexCount() const { return m_indices.Count(); }
    const CompassVertex* Vertices() const { return m_vertices.Ptr(); }
    const uint16_t* Indices() const { return m_indices.Ptr(); }
    unsigned PingCount() const { return m_pings.Count(); }
    const CompassPing& Ping(unsigned i) const { return m_pings[i]; }
    const CompassFlagIcon& FlagIcon(unsigned flag) const { return m_flags[flag]; }

private:
    CompassStroke* Find(uint32_t senderId, uint32_t strokeId) const;
    CompassStroke* NewStroke(uint32_t senderId, uint32_t strokeId, uint32_t colour);
    void DeleteStroke(CompassStroke* stroke);
    void QueueKnot(float x, float y);
    void FlushKnots(uint32_t elapsed);
    void CollectPoints(float dt, uint32_t now);
    void BuildGeometry();
    void UpdatePings(float dt);
    void PlaceFlagIcons();
    void RemovePing(unsigned index);
    HGrModel CreateFlagIcon(unsigned flag, bool onMarker, unsigned* image);
    void ClearFlagIcon(unsigned flag);
    bool ProjectStrokePoint(MathVec2 world, MathVec2* out) const;

    CompassFlagIcon m_flags[COMPASS_FLAGS] = {};
    HGrDynaset m_dynaset = nullptr;
    uint32_t m_frameId;
    TFifo<uint32_t> m_freeIds;
    HFrameImageList m_flagImages = nullptr;
    uint32_t m_lastPointTime = 0;
    uint32_t m_lastBuildTime = 0;
    HGrModel m_strokeModel = nullptr;
    bool m_drawing = false;
    uint32_t m_nextStrokeId = 8;
    TArray<CompassPing> m_pings;
    MathRect m_rect;
    uint32_t m_localStrokeId = 0;
    THashTable<CompassStroke> m_strokes;
    TArray<uint32_t> m_outgoing; // knots waiting to be sent, each (y << 16) | (x & 0xFFFF)
    uint32_t m_flushCountdown = COMPASS_KNOT_FLUSH_MS;
    TArray<MathVec2> m_framePoints;
    TArray<float> m_intensities;
    TArray<uint32_t> m_colours;
    TArray<uint32_t> m_knotCounts;
    TArray<CompassVertex> m_vertices;
    TArray<uint16_t> m_indices;
    MathVec2 m_centre = {0, 0};
    MathVec2 m_direction = {1, 0};
    bool m_remoteDropLogged = false;
};
