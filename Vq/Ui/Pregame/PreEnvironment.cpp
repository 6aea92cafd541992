// PreEnvironment.cpp: the pregame environment's shared behaviour and the stand-in set every scene value
// builds until the chapter sets exist.
#include "Vq/Ui/Pregame/PreEnvironment.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Services/PostProc/PostProc.h"

void PreEnvironment::Release() {
    if (m_loaded) {
        OnUnload();
        m_loaded = 0;
    }
    delete this;
}

void PreEnvironment::Load() {
    ModelSetView(0, 0, 0, 0, 1, 0);
    PostProcClearEffects();
    OnLoad();
    m_loaded = 1;
}

void PreEnvironment::Activate() {
    ASSERT(m_loaded);
    OnActivate();
}

void PreEnvironment::Render(float elapsed, const MathVec3& eye, const MathVec3& lookAt) {
    OnRender(elapsed, eye, lookAt);
}

void PreEnvironment::SetFocus(void* model) {
    m_focused = model;
    OnFocus(model);
}

uint32_t PreEnvironment::GetLoginCamera(float time, MathVec3* eye, MathVec3* lookAt, float* fov) {
    return OnLoginCamera(time, eye, lookAt, fov);
}

uint32_t PreEnvironment::OnLoginCamera(float, MathVec3*, MathVec3*, float*) {
    return 0;
}

namespace {

// Clears to one colour and stands the characters at the origin facing the camera's start (+y); it has no
// models, lights, haze or login flight, and asks for the texture mode the engine starts in, so building it
// never rebuilds the characters' textures.
class PreStandIn final : public PreEnvironment {
public:
    void* GetLightZone() override { return nullptr; }
    void GetPlacement(MathVec3* position, MathVec3* facing) override {
        if (position) *position = {0, 0, 0};
        if (facing) *facing = {0, 1, 0};
    }
    uint32_t GetTexMode() override { return 0; }

private:
    void OnLoad() override {}
    void OnUnload() override {}
    void OnActivate() override {}
    void OnRender(float, const MathVec3&, const MathVec3&) override {
        const uint32_t colour = PRE_STAND_IN_CLEAR_COLOUR;
        GrDeviceClear(nullptr, PRE_STAND_IN_CLEAR_FLAGS, &colour);
    }

    static constexpr uint32_t PRE_STAND_IN_CLEAR_FLAGS = 3; // colour and depth
};

} // namespace

PreEnvironment* PreEnvironmentCreate(uint32_t scene) {
    (void)scene;
    return new PreStandIn();
}
