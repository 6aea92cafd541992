// GlTestSupport.h: what the GL ES 3 back end's tests share: records built as structs, the lines logged, a
// service table that keeps the metrics the back end reads and reports, and a fixture with one context.
#pragma once

#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

template <typename T> T MakeCmd(uint32_t type) {
    T cmd = {};
    cmd.bytes = sizeof(T);
    cmd.type = type;
    return cmd;
}

template <typename T> uint32_t SendCmd(uint32_t contextIndex, const T& cmd) {
    return DdiGlEntry(contextIndex, sizeof(T), &cmd);
}

// The core's side as the back end sees it: metrics of mode 2 by number, the reports it made.
struct FakeCore {
    struct Report {
        uint32_t mode, metric;
        int32_t value;
        uint32_t notify;
    };
    std::map<uint32_t, int32_t> metrics;
    std::vector<Report> reports;
    void (*onGetMode)() = nullptr; // runs inside the back end's settings update

    // The last value reported for metric in mode, or -1.
    int64_t Reported(uint32_t mode, uint32_t metric) const {
        int64_t value = -1;
        for (const Report& report : reports)
            if (report.mode == mode && report.metric == metric) value = report.value;
        return value;
    }
};
inline FakeCore g_core;

inline DdiServiceTable FakeServices() {
    DdiServiceTable table = {};
    table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
        auto it = g_core.metrics.find(metric);
        if (it == g_core.metrics.end()) return 0;
        *value = it->second;
        return 1;
    };
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        if (g_core.onGetMode) g_core.onGetMode();
        *mode = 2;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "Tarnholm test"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t mode, uint32_t metric, int32_t value, uint32_t notify) {
        g_core.reports.push_back({mode, metric, value, notify});
    };
    table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    return table;
}

// One context on adapter 0 under index CONTEXT, its window 640 x 480; no surface until Update.
class GlDeviceFixture : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override {
        g_core = FakeCore{};
        g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        m_services = FakeServices();
        DdiCmdCreateContext create = MakeCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_services);
        ASSERT_EQ(SendCmd(CONTEXT, create), DDI_STATUS_OK);
        m_context = IGles3::IGlDdiGetContext(CONTEXT);
        ASSERT_TRUE(m_context);
        m_api = g_glApi;
    }
    void TearDown() override {
        g_glApi = m_api;
        if (IGles3::IGlDdiGetContext(CONTEXT)) {
            EXPECT_EQ(SendCmd(CONTEXT, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        }
    }
    uint32_t Update(uint32_t changeMask) {
        DdiCmdValue cmd = MakeCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        cmd.value = changeMask;
        return SendCmd(CONTEXT, cmd);
    }
    uint32_t Clear(uint32_t colour) {
        DdiCmdClear cmd = MakeCmd<DdiCmdClear>(DDI_CMD_CLEAR);
        cmd.flags = 1;
        cmd.colour = colour;
        return SendCmd(CONTEXT, cmd);
    }
    uint32_t Present(uint32_t noPresent) {
        DdiCmdValue cmd = MakeCmd<DdiCmdValue>(DDI_CMD_PRESENT);
        cmd.value = noPresent;
        return SendCmd(CONTEXT, cmd);
    }
    DdiServiceTable m_services;
    IGles3::CContext* m_context = nullptr;
    GlApi m_api; // the table as loaded, put back after each test
};
