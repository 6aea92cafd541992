// SmxEffectsFuzz.cpp: every built-in effect, built by type on a system with a quiet test output, fed
// parameters chosen by the input (through the unit's clamps, and straight to the effect with extremes,
// infinities and NaN) and blocks of 1 to 8 channels with extreme samples, channel masks and resets.
//
// Input: byte 0: the effect; byte 1: output rate; byte 2: output channels (1 to 8); then operations of a
// byte each, with their arguments in the bytes after it.
#include "Smx/SmxApi.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxOutput.h"
#include "Smx/src/SmxPluginFactory.h"
#include "Smx/src/SmxSystem.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Smx;

namespace {

void Quiet(const char*) {}

Result QuietInit(OutputState*, int, unsigned, int*, int, int*, int, int, void*) {
    return RESULT_OK;
}

const int EFFECTS[] = {DSPTYPE_OSCILLATOR, DSPTYPE_ECHO,      DSPTYPE_ITECHO,     DSPTYPE_FLANGE,
                       DSPTYPE_CHORUS,     DSPTYPE_REVERB,    DSPTYPE_COMPRESSOR, DSPTYPE_NORMALIZE,
                       DSPTYPE_DISTORTION, DSPTYPE_PITCHSHIFT};
const int RATES[] = {8000, 22050, 44100, 48000, 96000};

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float value() {
        static const float table[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.5f,
                                      2.0f,
                                      0.01f,
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      1e9f,
                                      5000.0f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
        const uint8_t pick = byte();
        if (pick < 240) return table[pick % (sizeof table / sizeof table[0])];
        uint32_t bits = 0; // any float at all
        for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
        float v;
        memcpy(&v, &bits, sizeof v);
        return v;
    }
};

} // namespace

int SmxEffectsFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    logSetHandler(Quiet);
    Input in{data, size};
    const int type = EFFECTS[in.byte() % (sizeof EFFECTS / sizeof EFFECTS[0])];
    const int rate = RATES[in.byte() % (sizeof RATES / sizeof RATES[0])];
    const int outputChannels = 1 + in.byte() % 8;

    HSmxSystem system = nullptr;
    if (SmxSystemCreate(&system) != RESULT_OK) return 0;
    system->createPluginFactory();
    OutputDescriptor d = {};
    d.name = "fuzz output";
    d.outputType = OUTPUT_WINMM;
    d.init = QuietInit;
    system->pluginFactory->registerOutput(&d, nullptr);
    SmxSystemSetOutput(system, OUTPUT_WINMM);
    SmxSystemSetDSPBufferSize(system, 256, 2);
    DSPI* unit = nullptr;
    if (SmxSystemInit(system, 4, 0, nullptr) != RESULT_OK) {
        SmxSystemRelease(system);
        return 0;
    }
    // The format the effects size themselves by, as an output of this rate and width would set it.
    const int initRate = system->outputRate, initChannels = system->outputChannels;
    system->outputRate = rate;
    system->outputChannels = outputChannels;
    if (system->createDSPByType(type, &unit) != RESULT_OK) {
        system->outputRate = initRate, system->outputChannels = initChannels;
        SmxSystemRelease(system);
        return 0;
    }

    std::vector<float> block, out;
    for (int steps = 0; in.more() && steps < 64; ++steps) {
        const uint8_t op = in.byte();
        switch (op % 5) {
        case 0: // through the unit: NaN refused, the rest clamped to the parameter's range
            unit->setParameter(in.byte() % 8, in.value());
            break;
        case 1: { // straight to the effect, unclamped
            const int index = in.byte() % 10;
            unit->description.setParameter(&unit->state, index, in.value());
            break;
        }
        case 2:
            unit->state.channelMask = uint16_t(in.byte() | in.byte() << 8);
            break;
        case 3:
            unit->reset();
            break;
        default: {
            const int channels = type == DSPTYPE_OSCILLATOR ? 1 : 1 + in.byte() % 8;
            const unsigned frames = 1 + unsigned(in.byte()) * 4;
            block.assign(size_t(frames) * unsigned(channels), 0.0f);
            for (size_t i = 0; i < block.size(); i += 1 + block.size() / 16) block[i] = in.value();
            for (size_t i = 0; i < block.size(); ++i)
                if (block[i] == 0.0f) block[i] = float(int(i % 64) - 32) / 32.0f;
            out.assign(block.size(), 0.0f);
            const bool inPlace = op & 0x80;
            unit->description.read(&unit->state, block.data(), inPlace ? block.data() : out.data(), frames,
                                   channels, channels);
            break;
        }
        }
    }
    unit->release(true);
    system->outputRate = initRate, system->outputChannels = initChannels;
    SmxSystemRelease(system);
    return 0;
}
