// MapCamera.h: the camera of a map window: which part of the map is visible at which zoom, how the visible
// part glides after the player, and how points convert between world coordinates, map units (96 world
// units each, y down) and the window's normalised points (-1..1 from the centre, y up). The floating map
// window zooms (1 to 3.5, kept across windows); the embedded one is fixed at 1 and keeps its on-screen part
// centred. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Vq/Const/ConstMission.h"

#include <cstdint>

constexpr float MAP_CAMERA_ZOOM_MIN = 1, MAP_CAMERA_ZOOM_MAX = 3.5f;

class MapCamera {
public:
    virtual ~MapCamera() = default;
    // Slot 1: may adjust the view's size and centre before drawing.
    virtual void AdjustView(float* vw, float* vh, float* cx, float* cy) const;
    // Slot 2 and 3.
    virtual float Zoom() const = 0;
    virtual bool IsZoomable() const = 0;
    // Slot 4: a new centre, at once with jump.
    virtual void SetCentre(MathVec2 point, bool jump) = 0;

    // The point the view should show, per axis kept inside the bounds (centred when the view is wider).
    MathVec2 ClampCentre(MathVec2 wanted) const;
    // Window-normalised point to map units; map units to world coordinates on the world rectangle map.
    MathVec2 WindowToMap(MathVec2 normalised) const;
    MathVec2 MapToWorld(MathVec2 point, const MathRect& map) const;
    // The focus agent's position, else the active marker's, in map units; else the home point. A point
    // found becomes the home point.
    MathVec2 GetFollowPoint();
    // The visible rectangle in map units {x0, y0, x1, y1} after the slot-1 adjustment.
    MathRect VisibleRect() const;
    // Sets the graphics core's view and projection for drawing through this camera.
    void Apply() const;
    // Advances the glide by dt seconds.
    void Step(float dt) { spring.Update(dt); }

    MathVec2 home = {0, 0};
    uint32_t frame = 0;
    float width = 1, height = 1;
    MathSpring2 spring = {1.0f, 0, 0, 0, 0, 0, 0};
    ConstMissionRect bounds = {};
    uint32_t world = 0;
    ConstMissionRect rect = {};
};

class MapCameraZoom : public MapCamera {
public:
    float Zoom() const override;
    bool IsZoomable() const override { return true; }
    void SetCentre(MathVec2 point, bool jump) override;
};

class MapCameraFixed : public MapCamera {
public:
    void AdjustView(float* vw, float* vh, float* cx, float* cy) const override;
    float Zoom() const override { return 1; }
    bool IsZoomable() const override { return false; }
    void SetCentre(MathVec2 point, bool jump) override;
};

// A camera for the window frame: fixed (frame style 0x1000) or zooming; its rectangles from the current
// mission (own-map mode: the map's own space from 0; else its map rectangle, or its world-map position as a
// point, bounded by its world's extents when it overlaps them).
MapCamera* MapCameraCreate(uint32_t frame, bool fixed);
// The zoom kept for zooming cameras: stores it within 1..3.5 and re-centres the camera at once.
void MapCameraSetZoom(MapCamera* camera, float zoom);
float MapCameraGetStoredZoom();
// The zooming camera's centre moved by offset (map units), at once.
void MapWindowPan(MapCamera* camera, MathVec2 offset);
