// FrameGamepadTest.h: what the gamepad tests share: gamepad support switched on over the input fixture,
// gamepad events injected as the input layer queues them, and a record of the gamepad messages' payloads.
#pragma once

#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <cstdio>
#include <string>

// Drives gamepad input through the event path and turns the messages that come out into text a
// test can compare. Button and Stick inject raw events, and the tests then run Pass before looking
// at the outcome. Handlers installed by Watch append to one shared string, so messages to
// different frames appear in the order they were handled. Seen hands that string over and empties
// it, which makes each check cover only what arrived since the previous one.
class FrameGamepadFixture : public FrameInputTest {
public:
    void SetUp() override {
        FrameInputTest::SetUp();
        FrameEnableGamepadSupport();
    }
    void TearDown() override {
        FrameInputTest::TearDown();
        FrameGamepadTestReset();
    }

    // The pad index comes first in the payload although it is the last argument: Button(true,
    // BUTTON_A, 3) injects {3, 1}.
    void Button(bool down, uint32_t button, uint32_t pad = 0) {
        const uint32_t data[2] = {pad, button};
        Inject(down ? EVENT_GAMEPAD_BUTTON_DOWN : EVENT_GAMEPAD_BUTTON_UP, data, sizeof(data));
    }
    void Stick(uint32_t axis, float x, float y, uint32_t pad = 0) {
        const EventGamepadAxisData data = {pad, axis, x, y};
        Inject(EVENT_GAMEPAD_AXIS, &data, sizeof(data));
    }

    // The frame logs the payload of msgId into Seen() as "<id>:<payload>" and answers take into the result
    // word of the messages that have one.
    void Watch(uint32_t frameId, unsigned msgId, uint32_t take = 0) {
        On(frameId, msgId, [this, take](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            char text[96];
            switch (hdr->msgId) {
            case FRAME_MSG_GAMEPAD_BUTTON: {
                const FrameMsgGamepadButton* r = (const FrameMsgGamepadButton*)msg;
                snprintf(text, sizeof(text), "%u:button %u %u", hdr->frameId, r->gamepad, r->action);
                break;
            }
            case FRAME_MSG_GAMEPAD_AXIS: {
                const FrameMsgGamepadAxis* r = (const FrameMsgGamepadAxis*)msg;
                // %g drops trailing zeros, so a stick at 0.5, 0 bound to 77 reads "2:axis 77 0.5
                // 0" for frame 2.
                snprintf(text, sizeof(text), "%u:axis %u %g %g", hdr->frameId, r->binding, r->x, r->y);
                break;
            }
            case FRAME_MSG_GAMEPAD_DOWN:
            case FRAME_MSG_GAMEPAD_UP: {
                const FrameMsgGamepadPress* r = (const FrameMsgGamepadPress*)msg;
                snprintf(text, sizeof(text), "%u:%s %u", hdr->frameId,
                         hdr->msgId == FRAME_MSG_GAMEPAD_DOWN ? "down" : "up", r->button);
                break;
            }
            case FRAME_MSG_GAMEPAD_MODIFIER: {
                const FrameMsgGamepadModifier* r = (const FrameMsgGamepadModifier*)msg;
                snprintf(text, sizeof(text), "%u:modifier %u %u", hdr->frameId, r->modifier, r->pressed);
                break;
            }
            case FRAME_MSG_INPUT_DEVICE: {
                const FrameMsgInputDevice* r = (const FrameMsgInputDevice*)msg;
                snprintf(text, sizeof(text), "%u:device %d %u", hdr->frameId, r->gamepad, r->inUse);
                break;
            }
            // Other messages are logged by name with the raw msg value as a number, as in
            // "3:GAMEPAD_CONNECTED 1", so this suits messages that carry a plain value rather than
            // a pointer.
            default:
                snprintf(text, sizeof(text), "%u:%s %zu", hdr->frameId, FrameTestMsgName(hdr->msgId).c_str(),
                         (size_t)msg);
                break;
            }
            m_seen += (m_seen.empty() ? "" : ", ") + std::string(text);
            // A nonzero take needs a result word to land in; messages sent without one are still
            // logged.
            if (take && result) *(uint32_t*)result = take;
            // With take set, the base procedure is skipped; otherwise the message goes on to it as
            // if unwatched.
            return take ? 0 : FrameCallBaseProc(hdr, msg, result);
        });
    }
    std::string Seen() {
        std::string text = m_seen;
        m_seen.clear();
        return text;
    }

    std::string m_seen;
};
