// SmxDspTestUnits.h: a small system and test units (a constant source, a gain, a fixed-stereo unit) that
// the graph and connection tests mix.
#pragma once

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace SmxTest {

using namespace Smx;

// Each source writes its userData as the value of every sample and counts its runs in `runs`.
inline Result SourceRead(DSPState* state, float*, float* out, unsigned length, int, int outChannels) {
    DSPI* unit = state->instance;
    for (unsigned i = 0; i < length * unsigned(outChannels); ++i) out[i] = float(unit->userData);
    unit->description.owner = (void*)(intptr_t(unit->description.owner) + 1);
    return RESULT_OK;
}

inline Result GainRead(DSPState*, float* in, float* out, unsigned length, int inChannels, int outChannels) {
    for (unsigned f = 0; f < length; ++f)
        for (int c = 0; c < outChannels; ++c)
            out[f * outChannels + c] = c < inChannels ? 2.0f * in[f * inChannels + c] : 0;
    return RESULT_OK;
}

inline int RunsOf(DSPI* unit) {
    return int(intptr_t(unit->description.owner));
}

class GraphFixture : public testing::Test {
protected:
    void SetUp() override {
        system.dspBufferLength = 16;
        system.outputChannels = 2;
        system.maxInputChannels = 8;
        system.softwareChannelCount = 8;
        ASSERT_EQ(system.initDSP(), RESULT_OK);
        root = make(nullptr, 0);
        root->setLevel(0);
    }
    void TearDown() override {
        for (DSPI* unit : units) memDelete(unit, __FILE__, __LINE__);
        system.closeDSP();
    }
    DSPFilter* make(FDspRead read, int channels, int value = 0) {
        DSPFilter* unit = memNew<DSPFilter>(__FILE__, __LINE__, 0);
        unit->system = &system;
        DSPDescriptor d = {};
        strcpy(d.name, "test unit");
        d.read = read;
        d.channels = channels;
        EXPECT_EQ(unit->setDescription(&d), RESULT_OK);
        unit->setFlag(DSP_FLAG_ACTIVE);
        unit->userData = value;
        units.push_back(unit);
        return unit;
    }
    DSPFilter* source(int value) { return make(SourceRead, 0, value); }
    // Runs one block from the root as the mix entry does; returns the first float of each channel.
    std::vector<float> block(int channels = 2) {
        system.flushDSPRequests(false);
        system.mixSelect = 0;
        float* out = nullptr;
        unsigned length = system.dspBufferLength;
        int outChannels = 0;
        lastResult =
            root->execute(system.mixBuffer[0], &out, &length, channels, &outChannels, system.speakerMode);
        std::vector<float> first;
        for (int c = 0; c < outChannels; ++c) first.push_back(out ? out[c] : -99);
        root->resetExecuted();
        return first;
    }

    SystemI system;
    DSPFilter* root = nullptr;
    std::vector<DSPI*> units;
    Result lastResult = RESULT_OK;
};

} // namespace SmxTest
