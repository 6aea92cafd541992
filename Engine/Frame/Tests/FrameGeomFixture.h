// FrameGeomFixture.h: what the tests of rectangles, layout, fonts and forms share: a frame system on a
// 1024 x 768 window whose font, text style and form tables start empty, and small helpers to give a frame
// a measured size or insets and to read its rectangles.
#pragma once

#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <cstdio>
#include <string>

class FrameGeom : public FrameTest {
public:
    void SetUp() override {
        ResetTables();
        FrameTest::SetUp();
        OpenWindow();
    }
    void TearDown() override {
        FrameTest::TearDown();
        ResetTables();
    }
    static void ResetTables() {
        FrameFontTestReset();
        FrameTextStyleTestReset();
        FrameFormTestReset();
    }

    // One rendered frame: the layout pass runs.
    void Layout() { RunPass(16); }

    // The frame answers FRAME_MSG_MEASURE with size.
    void Measures(uint32_t frameId, MathVec2 size) {
        On(frameId, FRAME_MSG_MEASURE, [size](const FrameMsgHdr*, uintptr_t msg, void*) {
            *((const FrameMsgMeasure*)msg)->result = size;
            return 0;
        });
    }
    // The frame reports insets {left, bottom, right, top}.
    void Insets(uint32_t frameId, MathRect insets) {
        On(frameId, FRAME_MSG_GET_INSETS, [insets](const FrameMsgHdr*, uintptr_t, void* result) {
            *(MathRect*)result = insets;
            return 0;
        });
    }

    static const CFrameRect& Rect(uint32_t frameId) { return FrameFromId(frameId)->rect; }
    static std::string Str(const MathRect& rect) {
        char text[96];
        snprintf(text, sizeof(text), "%g,%g,%g,%g", rect.x0, rect.y0, rect.x1, rect.y1);
        return text;
    }
    static std::string Window(uint32_t frameId) { return Str(Rect(frameId).m_windowRect); }
    static std::string Client(uint32_t frameId) { return Str(Rect(frameId).m_clientRect); }
    static std::string Clip(uint32_t frameId) { return Str(Rect(frameId).m_clipRect); }
    // The log entries that contain part, joined with ", ".
    std::string LogOf(const char* part) {
        std::string all = Log(), picked;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(", ", start);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(start, end - start);
            if (entry.find(part) != std::string::npos) picked += (picked.empty() ? "" : ", ") + entry;
            start = end + 2;
        }
        return picked;
    }
};
