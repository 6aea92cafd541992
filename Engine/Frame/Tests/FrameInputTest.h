// FrameInputTest.h: what the frame toolkit's input tests share: a 1024 x 768 window (a root of as many frame
// units), frames placed by rectangle, input events injected at points in frame units, and the log without
// the layout and hit-test messages that every pass and every search produce.
#pragma once

#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <cstring>
#include <initializer_list>

class FrameInputTest : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
    }

    // A frame of class cls under parent (0: the root) at (x, y) with size (w, h), laid out at the next pass.
    uint32_t Box(uint32_t parent, float x, float y, float w, float h, uint32_t style = 0, unsigned cls = 0) {
        const uint32_t frameId = Create(parent, style, 0, nullptr, cls);
        FrameSetRect(frameId, {x, y}, {w, h});
        return frameId;
    }
    // One pass of 16 ms: the queued events, then a rendered frame (layout, the mouse's refresh, the cursor).
    void Pass(uint32_t ms = 16) { RunPass(ms); }

    // The events of the input layer, at points in frame units (the root is the window).
    void Mouse(unsigned id, uint32_t button, float x, float y, uint32_t buttons, uint32_t doubleClick = 0) {
        EventMouseData data;
        data.button = button;
        data.doubleClick = doubleClick;
        data.x = x / 1024.0f;
        data.y = y / 768.0f;
        data.buttons = buttons;
        data.modifiers = 0;
        Inject(id, &data, sizeof(data));
    }
    void Move(float x, float y, uint32_t buttons = 0) {
        Mouse(EVENT_MOUSE_MOVE, EVENT_NO_BUTTON, x, y, buttons);
    }
    void Down(uint32_t button, float x, float y, uint32_t buttons) {
        Mouse(EVENT_MOUSE_DOWN, button, x, y, buttons);
    }
    void Up(uint32_t button, float x, float y, uint32_t buttons) {
        Mouse(EVENT_MOUSE_UP, button, x, y, buttons);
    }
    void Key(unsigned id, uint32_t key, uint32_t repeat = 0, uint32_t modifiers = 0) {
        const EventKeyData data = {key, repeat, modifiers};
        Inject(id, &data, sizeof(data));
    }
    void Touch(unsigned id, uint32_t slot, float x, float y) {
        const EventTouchData data = {slot, x / 1024.0f, y / 768.0f, 0, 0};
        Inject(id, &data, sizeof(data));
    }

    // Log() without what layout, hit tests and content rebuilds send.
    std::string Events() {
        static const char* const NOISE[] = {" GET_INSETS", " MEASURE",     " RECT_CHANGED", " LAYOUT",
                                            " HIT_TEST",   " NOTIFY_SELF", " NOTIFY ",      " ACTIVATE",
                                            " CONTENT",    " DRAW_LAYER"};
        std::string all = Log(), kept;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find(", ", start);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(start, end - start);
            bool noise = false;
            for (const char* word : NOISE) noise = noise || entry.find(word) != std::string::npos;
            if (!noise) kept += (kept.empty() ? "" : ", ") + entry;
            start = end + 2;
        }
        return kept;
    }
};
