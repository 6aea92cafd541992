// Dx9TestSupport.h: what the Direct3D 9 back end's tests share: records built as structs, the lines logged,
// a core that keeps the metrics the back end reads and reports, a scripted machine, and a fixture with one
// context whose device a settings update makes.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Dx9/Dx9Local.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Platform/D3d9/PlatD3d9Fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

template <typename T> T MakeDxCmd(uint32_t type) {
    T cmd = {};
    cmd.bytes = sizeof(T);
    cmd.type = type;
    return cmd;
}

template <typename T> uint32_t SendDx(uint32_t contextIndex, const T& cmd) {
    return DdiDx9Entry(contextIndex, sizeof(T), &cmd);
}

// A texture as the core describes it to a back end: its type, size, levels, flags and format candidates.
struct DxFakeTexture {
    uint32_t type = DDI_TEXTURE_2D;
    GrImageDims dims = {4, 4};
    uint32_t levels = 1;
    uint32_t flags = 0;
    std::vector<uint32_t> formats = {0};
};

// The core's side as the back end sees it: one set of metrics (what the back end reports is kept too), the
// mode it is told, the counters it adds, the textures, and how often a reset was announced. `textures` are
// one-level ARGB render targets of the given sizes; textures in `described` answer with their whole
// description, their level uploads write the level number + 1 into the first byte and are logged as
// "blt id face level".
struct DxFakeCore {
    std::map<uint32_t, int32_t> metrics;
    std::map<uint32_t, GrImageDims> textures;
    std::map<uint32_t, DxFakeTexture> described;
    std::vector<std::string> uploads;
    std::vector<uint32_t> marked; // ids marked created
    unsigned bitsReleased = 0;
    std::map<uint32_t, uint64_t> counters;
    uint32_t mode = 2;
    unsigned resets = 0;
    std::vector<uint32_t> modesTold;
};
inline DxFakeCore g_dxCore;

inline DdiServiceTable DxFakeServices() {
    DdiServiceTable table = {};
    table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
        auto it = g_dxCore.metrics.find(metric);
        if (it == g_dxCore.metrics.end()) return 0;
        *value = it->second;
        return 1;
    };
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = g_dxCore.mode;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "Tarnholm test"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t mode, uint32_t metric, int32_t value, uint32_t) {
        if (mode == g_dxCore.mode || metric == 8) g_dxCore.metrics[metric] = value;
    };
    table.deviceSetMode = [](uint32_t, uint32_t mode, uint32_t) {
        g_dxCore.mode = mode;
        g_dxCore.modesTold.push_back(mode);
    };
    table.deviceNotifyReset = [](uint32_t) { ++g_dxCore.resets; };
    table.perfAddCounter = [](uint32_t counter, uint32_t value) { g_dxCore.counters[counter] += value; };
    table.textureGetDesc = [](uint32_t id, GrImageDims* size, uint32_t* levels, uint32_t* flags) {
        if (auto it = g_dxCore.described.find(id); it != g_dxCore.described.end()) {
            *size = it->second.dims;
            *levels = it->second.levels;
            *flags = it->second.flags;
            return;
        }
        *size = g_dxCore.textures[id];
        *levels = 1;
        *flags = DDI_TEXTURE_RENDER_TARGET;
    };
    table.textureGetType = [](uint32_t id) -> uint32_t {
        auto it = g_dxCore.described.find(id);
        return it == g_dxCore.described.end() ? DDI_TEXTURE_2D : it->second.type;
    };
    table.textureGetFormat = [](uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits) -> uint32_t {
        auto it = g_dxCore.described.find(id);
        const std::vector<uint32_t> formats =
            it == g_dxCore.described.end() ? std::vector<uint32_t>{0} : it->second.formats;
        *format = attempt < formats.size() ? formats[attempt] : GR_FORMATS;
        *bits = *format < GR_FORMATS ? ImgFmtGetBitCount(*format) : 0;
        return *format < GR_FORMATS;
    };
    table.textureBlt = [](uint32_t id, void* dest, uint32_t, uint32_t, uint32_t level) {
        if (!g_dxCore.described.count(id)) return;
        *(uint8_t*)dest = (uint8_t)(level + 1);
        g_dxCore.uploads.push_back("blt " + std::to_string(id) + " 0 " + std::to_string(level));
    };
    table.textureCubeBlt = [](uint32_t id, uint32_t face, void* dest, uint32_t, uint32_t, uint32_t level) {
        *(uint8_t*)dest = (uint8_t)(level + 1);
        g_dxCore.uploads.push_back("blt " + std::to_string(id) + " " + std::to_string(face) + " " +
                                   std::to_string(level));
    };
    table.textureReleaseBits = [](uint32_t) { ++g_dxCore.bitsReleased; };
    table.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
        if (type == DDI_TEXTURE) g_dxCore.marked.push_back(id);
    };
    return table;
}

// A machine with one ordinary adapter (vendor 0x10DE, a device of no class, a current driver).
inline PlatD3d9FakeMachine DxOneAdapterMachine() {
    PlatD3d9FakeMachine machine;
    machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(6, 14, 11, 9000)));
    return machine;
}

// One context on adapter 0 of the machine SetUp installs, under index CONTEXT; its window 800 x 600.
class DxFixture : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override { Start(DxOneAdapterMachine()); }
    void Start(const PlatD3d9FakeMachine& machine) {
        PlatD3d9FakeInstall(machine);
        g_dxCore = DxFakeCore{};
        g_dxCore.metrics = {{10, 800}, {11, 600}, {6, 0}, {7, 0}};
        m_services = DxFakeServices();
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_services);
        ASSERT_EQ(SendDx(CONTEXT, create), DDI_STATUS_OK);
        m_context = IDx9::IDxDdiGetContext(CONTEXT);
        ASSERT_TRUE(m_context);
    }
    void TearDown() override {
        if (IDx9::IDxDdiGetContext(CONTEXT)) {
            EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        }
        PlatD3d9FakeUninstall();
    }
    uint32_t Update(uint32_t changeMask) {
        DdiCmdValue cmd = MakeDxCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        cmd.value = changeMask;
        return SendDx(CONTEXT, cmd);
    }
    // The status of the one record itself: the entry turns 2 and 3 into 0.
    template <typename T> uint32_t Run(const T& cmd) { return RunRecord((const DdiCmd&)cmd); }
    uint32_t RunRecord(const DdiCmd& cmd) { return IDx9::DdiDx9Dispatch(CONTEXT, cmd); }
    uint32_t Clear(uint32_t flags) {
        DdiCmdClear cmd = MakeDxCmd<DdiCmdClear>(DDI_CMD_CLEAR);
        cmd.flags = flags;
        return Run(cmd);
    }
    uint32_t Present(uint32_t noPresent = 0) {
        DdiCmdValue cmd = MakeDxCmd<DdiCmdValue>(DDI_CMD_PRESENT);
        cmd.value = noPresent;
        return Run(cmd);
    }
    uint32_t SetTarget(uint32_t colourId, uint32_t depthId, uint32_t useDepth) {
        DdiCmdSetRenderTarget cmd = MakeDxCmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
        cmd.colourId = colourId;
        cmd.depthId = depthId;
        cmd.useDepthBuffer = useDepth;
        return Run(cmd);
    }
    DdiServiceTable m_services;
    IDx9::CContext* m_context = nullptr;
};

// A context with its device made, and the texture records built through the core's description.
class DxTextureFixture : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    }
    // Sends one touch record naming ids.
    uint32_t Touch(std::initializer_list<uint32_t> ids) {
        uint32_t words[8] = {};
        for (uint32_t id : ids) words[id / 32] |= 1u << (id % 32);
        uint32_t record[3 + 8] = {sizeof(record), DDI_CMD_TOUCH_TEXTURES, 8};
        memcpy(record + 3, words, sizeof(words));
        return RunRecord((const DdiCmd&)record);
    }
    IDx9::DxTexture* Make(uint32_t id, const DxFakeTexture& description) {
        g_dxCore.described[id] = description;
        EXPECT_EQ(Touch({id}), DDI_STATUS_OK);
        return m_context->texArray[id];
    }
    uint32_t Release(uint32_t id) {
        DdiCmdRelease cmd = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.objectType = DDI_TEXTURE;
        cmd.id = id;
        return Run(cmd);
    }
};
