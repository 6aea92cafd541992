// GrTestSupport.h: the fixture of the device tests: the recording back end installed, a device on it, and
// helpers that read what it received.
#pragma once

#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrPerfLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every record of every buffer the back end received since the last clear, as (context, command word
// list) pairs in order.
struct RecordedCmd {
    uint32_t contextId;
    std::vector<uint32_t> words;
    uint32_t Type() const { return words.size() > 1 ? words[1] : ~0u; }
};
inline std::vector<RecordedCmd> RecordedCmds() {
    std::vector<RecordedCmd> out;
    for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
        uint32_t context = 0, bytes = 0;
        const uint32_t* words = (const uint32_t*)DdiRecordGetCall(i, &context, &bytes);
        for (uint32_t at = 0; at + 2 <= bytes / 4;) {
            const uint32_t count = words[at] / 4;
            out.push_back({context, std::vector<uint32_t>(words + at, words + at + count)});
            at += count;
        }
    }
    return out;
}
inline std::vector<uint32_t> RecordedTypes() {
    std::vector<uint32_t> types;
    for (const RecordedCmd& cmd : RecordedCmds()) types.push_back(cmd.Type());
    return types;
}
// Every buffer since the last clear as readable text.
inline std::string RecordedText() {
    std::string text;
    for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
        uint32_t bytes = 0;
        const uint8_t* buffer = DdiRecordGetCall(i, nullptr, &bytes);
        TArray<char> part;
        DdiRecordFormat(buffer, bytes, &part);
        text += "--\n";
        text += part.Ptr();
    }
    return text;
}

class GrDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DdiRecordInstall();
        DdiIdResetContexts();
        GrPerfReset();
        m_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        ASSERT_TRUE(m_device);
        DdiRecordClearCalls();
    }
    void TearDown() override {
        if (m_device) HandleClose(m_device);
        DdiRecordUninstall();
    }
    HGrDevice m_device = nullptr;
};
