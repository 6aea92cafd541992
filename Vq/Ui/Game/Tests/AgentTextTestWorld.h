// AgentTextTestWorld.h: what the agent-text tests share: scripted agents, camera and view size behind the
// texts' call table, a host frame standing for the game view, a camera that maps a world point (x, d, z) to
// the normalised view point (x / d, -z / d), and string files in which a coded text shows its parameter.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct AtTestAgent {
    MathVec3 position = {0, 10, 0};
    float height = 100;
    bool valid = true;
    uint32_t allegiance = 1;
};

struct AtTestWorld {
    std::map<uint32_t, AtTestAgent> agents;
    MathVec2 view = {1000, 700};
    MathVec3 eye = {0, 0, 0};
    uint32_t floaterPref = 50, languageMode = 0;
    std::vector<std::pair<uint32_t, uint32_t>> selects; // UI message 0x100000b3 {kind, agent}
    std::vector<uint32_t> hovers;                       // UI message 0x1000008c
    std::vector<std::string> errors;                    // Error lines of the agent texts
    std::vector<std::pair<unsigned, uint32_t>> icons;    // skill icons composed {image, icon}

    static AtTestWorld*& Current() {
        static AtTestWorld* world = nullptr;
        return world;
    }
    static AtTestWorld& W() { return *Current(); }
    static const AtTestAgent* Find(uint32_t agent) {
        auto it = W().agents.find(agent);
        return it == W().agents.end() || !it->second.valid ? nullptr : &it->second;
    }
    // The test's word filter: modes 1 and above mask "bad".
    static void Filter(wchar* text, uint32_t mode) {
        if (!mode) return;
        for (wchar* c = text; c[0] && c[1] && c[2]; ++c) {
            if (c[0] == u'b' && c[1] == u'a' && c[2] == u'd') c[0] = c[1] = c[2] = u'-';
        }
    }
    static AtCalls Calls() {
        AtCalls calls = {};
        calls.avValidate = [](uint32_t agent) { return Find(agent) != nullptr; };
        calls.avGetPosition = [](uint32_t agent) { return Find(agent) ? Find(agent)->position : MathVec3{}; };
        calls.avGetHeight = [](uint32_t agent) { return Find(agent) ? Find(agent)->height : 0.0f; };
        calls.avViewFlag1 = [](uint32_t) { return false; };
        calls.avGetAllegiance = [](uint32_t agent) { return Find(agent) ? Find(agent)->allegiance : 7u; };
        calls.camEye = [] { return W().eye; };
        calls.viewSize = [](MathVec2* out) { *out = W().view; };
        calls.floaterScalePref = [] { return W().floaterPref; };
        calls.chatLanguageMode = [] { return W().languageMode; };
        calls.chatFilter = Filter;
        calls.iconCreateList = [] { return UiIconCreateImage(1, UI_ICON_IMAGE_OPAQUE); };
        calls.iconSetImage = [](HFrameImageList, unsigned index, uint32_t icon) { W().icons.push_back({index, icon}); };
        return calls;
    }
};

class AgentTextTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        AtTestWorld::Current() = &m_world;
        m_calls = AtTestWorld::Calls();
        AtSetCallsForTest(&m_calls);
        LogAddHandler(Log);
        m_pack.AddStandard();
        InContext([this] {
            m_pack.Register();
            m_host = FrameCreate(0, 0, 0, HostProc, 0, nullptr);
            FrameSetRect(m_host, {0, 0}, m_world.view);
            FrameSubscribeMsg(m_host, UI_MSG_GAME_0B3);
            FrameSubscribeMsg(m_host, UI_MSG_MISSION_08C);
            AtInitialize();
        });
        RunPass(16); // the host's rectangle
        Pass();
    }
    void TearDown() override {
        InContext([] { AtShutdown(); });
        RunPass(16);
        LogRemoveHandler(Log);
        AtSetCallsForTest(nullptr);
        AtTestWorld::Current() = nullptr;
        FrameTest::TearDown();
    }
    static unsigned Log(unsigned severity, const wchar* text) {
        if (severity == LOG_ERROR && AtTestWorld::Current()) {
            std::string line;
            for (const wchar* c = text; *c; ++c) line += (char)*c;
            if (line.rfind("At", 0) == 0) AtTestWorld::W().errors.push_back(line);
        }
        return 0;
    }
    static int32_t HostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        if (hdr->msgId == UI_MSG_GAME_0B3 && msg) {
            const uint32_t* record = (const uint32_t*)msg;
            AtTestWorld::W().selects.push_back({record[0], record[1]});
        } else if (hdr->msgId == UI_MSG_MISSION_08C) {
            AtTestWorld::W().hovers.push_back((uint32_t)msg);
        }
        return FrameCallBaseProc(hdr, msg, result);
    }
    // The camera: view x = world x, view y = -world z, depth = world y; no projection scaling.
    static void SetCamera() {
        GrMatrix view = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}}, 0};
        GrTransformSetMatrix(GR_TRANSFORM_VIEW, &view);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    }
    // The view's per-frame pass with the camera current.
    void Pass() {
        InContext([] {
            SetCamera();
            AtUpdate();
        });
    }
    // The world point whose anchor (feet, +2 lift) lands at the host's local point.
    MathVec3 WorldAt(float localX, float localY, float depth = 1000) const {
        const float nx = localX / m_world.view.x * 2 - 1, ny = localY / m_world.view.y * 2 - 1;
        return {nx * depth, depth, -ny * depth - 2};
    }
    std::u16string Coded(const std::u16string& text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(FIXTURE_STR1, TEXT_PARAM_STR1, text.c_str()); });
        return coded;
    }
    // The text service decodes what was asked of it; the frames receive their texts.
    void Decode() {
        m_pack.CompleteDownloads();
        InContext([this] { m_pack.PumpAll(); });
        RunPass(0);
    }
    uint32_t Make(FrameProc proc, const void* record, uint32_t code) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_host, 0, code, proc, (uintptr_t)record, nullptr);
            FrameSetDepthLayer(frame, AT_DEPTH_LAYER);
        });
        return frame;
    }

    AtTestWorld m_world;
    AtCalls m_calls;
    uint32_t m_host = 0;
    CTextTestPack m_pack{16, 1000};
};
