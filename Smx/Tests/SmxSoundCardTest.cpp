// The sound-card unit: a 16-bit output gets its inputs' mix truncated and clamped, a float output the mix
// as it is.
#include "Smx/src/SmxSoundCard.h"

#include "SmxDspTestUnits.h"

#include <cstring>

using namespace SmxTest;

namespace {

// Mix values chosen for the conversion's edges: clamping both ways, truncation toward zero.
const float VALUES[] = {-1.5f, 1.25f, 0.5f, -0.25f, 0.3f, -0.3f, 0.0f, 0.99999f};

Result ValuesRead(DSPState*, float*, float* out, unsigned length, int, int outChannels) {
    for (unsigned i = 0; i < length * unsigned(outChannels); ++i) out[i] = VALUES[i % 8];
    return RESULT_OK;
}

struct SmxSoundCardFixture : GraphFixture {
    DSPSoundCard* card = nullptr;

    Result makeCard(int format) {
        card = memNew<DSPSoundCard>(__FILE__, __LINE__, 0);
        card->system = &system;
        units.push_back(card);
        DSPDescriptor d = {};
        std::strcpy(d.name, "sound card");
        d.unitKind = DSP_UNIT_SOUNDCARD;
        d.format = format;
        d.channels = 2;
        const Result r = card->setDescription(&d);
        card->setFlag(DSP_FLAG_ACTIVE);
        DSPFilter* src = make(ValuesRead, 0);
        card->addInputNow(src, false, nullptr, nullptr, true);
        return r;
    }
    // One block from the card into bytes, as the mix entry hands it the output's memory and copies a block
    // returned elsewhere.
    unsigned run(void* bytes, unsigned frameBytes) {
        float* out = nullptr;
        unsigned length = system.dspBufferLength;
        int channels = 0;
        system.mixSelect = 0;
        EXPECT_EQ(card->execute(static_cast<float*>(bytes), &out, &length, 2, &channels, system.speakerMode),
                  RESULT_OK);
        EXPECT_EQ(channels, 2);
        if (static_cast<void*>(out) != bytes) std::memmove(bytes, out, size_t(length) * frameBytes);
        card->resetExecuted();
        return length * unsigned(channels);
    }
};

} // namespace

TEST_F(SmxSoundCardFixture, SixteenBitOutputIsTruncatedAndClamped) {
    ASSERT_EQ(makeCard(SAMPLEFORMAT_INT16), RESULT_OK);
    EXPECT_NE(card->convertBuffer, nullptr);
    EXPECT_EQ(card->level, 0);
    int16_t out[16 * 2];
    std::memset(out, 0x55, sizeof out);
    ASSERT_EQ(run(out, 4), 32u);
    const int16_t want[] = {-32768, 32767, 16384, -8192, 9830, -9830, 0, 32767};
    for (int i = 0; i < 32; ++i) ASSERT_EQ(out[i], want[i % 8]) << i;
}

TEST_F(SmxSoundCardFixture, FloatOutputIsTheMixUnclamped) {
    ASSERT_EQ(makeCard(SAMPLEFORMAT_FLOAT32), RESULT_OK);
    EXPECT_EQ(card->convertBuffer, nullptr);
    float out[16 * 2];
    ASSERT_EQ(run(out, 8), 32u);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(out[i], VALUES[i % 8]) << i;
}
