// UiPregameQuiet.h: a pregame-scene call table for tests of the frames around the scene: its screens are
// empty frames and its account, chat, sound and download calls do nothing.
#pragma once

#include "Vq/Ui/Pregame/UiPregameLocal.h"

inline int32_t UiPregameQuietScreenProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

// A set without content: it clears to one colour, stands the characters at the origin facing +y, and asks
// for the texture mode the engine starts in (texMode), so building it rebuilds nothing.
class UiPregameQuietSet final : public PreEnvironment {
public:
    explicit UiPregameQuietSet(uint32_t texMode) : m_texMode(texMode) {}
    HGrLightZone GetLightZone() override { return nullptr; }
    void GetPlacement(MathVec3* position, MathVec3* facing) override {
        if (position) *position = {0, 0, 0};
        if (facing) *facing = {0, 1, 0};
    }
    uint32_t GetTexMode() override { return m_texMode; }

private:
    void OnLoad() override {}
    void OnUnload() override {}
    void OnActivate() override {}
    void OnRender(float, const MathVec3&, const MathVec3&) override {
        const uint32_t colour = 0xFF1C2638;
        GrDeviceClear(nullptr, 3, &colour);
    }
    uint32_t m_texMode;
};

inline UiPregameCalls UiPregameQuietCalls() {
    UiPregameCalls calls = UiPregameRealCalls();
    for (FrameProc& proc : calls.children) proc = UiPregameQuietScreenProc;
    calls.gcLogout = [] {};
    calls.chatDestroy = [] {};
    calls.playSound = [](uint32_t, uint32_t) {};
    calls.queueFiles = [](uint32_t, const uint32_t*, uint32_t) {};
    calls.fileReady = [](uint32_t) { return false; };
    calls.modelGetTexMode = [] { return 0u; };
    calls.modelSetTexMode = [](uint32_t) {};
    calls.createEnvironment = [](uint32_t) -> PreEnvironment* { return new UiPregameQuietSet(0); };
    return calls;
}
