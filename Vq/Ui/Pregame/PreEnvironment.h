// PreEnvironment.h: the 3D set behind the pregame screens, as the pregame scene sees it: an abstract
// environment with the operations the scene calls, and the stand-in set (a clear colour, the characters at
// the origin, no light zone, no login flight) that every value of "PregameScene" builds until the chapter
// sets exist. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

class PreEnvironment {
public:
    PreEnvironment() = default;
    PreEnvironment(const PreEnvironment&) = delete;
    PreEnvironment& operator=(const PreEnvironment&) = delete;

    // Unloads when loaded, then deletes this object; the pointer is gone afterwards.
    virtual void Release();
    // Puts the model view at the origin looking along +y, returns post-processing to rest, then loads.
    virtual void Load();
    // Asserts "m_loaded".
    virtual void Activate();
    // Draws the set for elapsed seconds from eye towards lookAt.
    virtual void Render(float elapsed, const MathVec3& eye, const MathVec3& lookAt);
    // The model the set looks at (not owned; null: none).
    virtual void SetFocus(void* model);
    virtual void* GetLightZone() = 0;                                    // null: the shared character lights
    virtual void GetPlacement(MathVec3* position, MathVec3* facing) = 0; // either may be null
    virtual uint32_t HasFixedProjection() { return 0; }
    virtual uint32_t GetTexMode() { return 1; } // the model engine's texture mode the set needs
    // 1 with the login flight's eye, look-at and field of view (radians) at time seconds; 0 when none.
    virtual uint32_t GetLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov);

    void* FocusedModel() const { return m_focused; }
    bool IsLoaded() const { return m_loaded != 0; }

protected:
    virtual ~PreEnvironment() = default;
    virtual void OnLoad() = 0;
    virtual void OnUnload() = 0;
    virtual void OnActivate() = 0;
    virtual void OnRender(float elapsed, const MathVec3& eye, const MathVec3& lookAt) = 0;
    virtual void OnFocus(void* model) { (void)model; }
    virtual uint32_t OnLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov);

private:
    void* m_focused = nullptr;
    uint32_t m_loaded = 0;
};

// The stand-in set's clear colour (ARGB).
constexpr uint32_t PRE_STAND_IN_CLEAR_COLOUR = 0xFF1C2638;

// The set for a value of "PregameScene" (0 to 3 the four chapters, any other value the fourth); the caller
// releases it. Today every value gives the stand-in set.
PreEnvironment* PreEnvironmentCreate(uint32_t scene);
