// PackSoundTest.cpp: the content's sounds as the client gets them: each file decodes through the client's
// decoder and trim cut into exactly its sound, loud enough to hear; loops join without a step; the encoder
// reports what it cannot do instead of writing a file.
#include "Tools/Pack/PackSoundData.h"
#include "Tools/Pack/PackSoundEncode.h"

#include "Engine/Sound/SndDecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

double Rms(const std::vector<int16_t>& x) {
    double sum = 0;
    for (const int16_t v : x) sum += (double)v * v;
    return x.empty() ? 0 : sqrt(sum / (double)x.size());
}

// The normalised correlation of a and b at no offset, over their common length.
double Match(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ab += (double)a[i] * b[i], aa += (double)a[i] * a[i], bb += (double)b[i] * b[i];
    return aa > 0 && bb > 0 ? ab / sqrt(aa * bb) : 0;
}

// The file as the client's decode task makes it: the trim header read, the frames decoded, the trims cut.
std::vector<int16_t> ClientDecode(const std::vector<uint8_t>& file, SndWaveFormat* format) {
    uint32_t leading = 0, trailing = 0;
    const uint32_t header = SndDecodeReadTrims(file.data(), (uint32_t)file.size(), &leading, &trailing);
    EXPECT_EQ(header, SND_AMP_HEADER_BYTES);
    std::vector<int16_t> samples;
    if (!PackSoundDecodeMp3(file.data() + header, file.size() - header, &samples, format)) return {};
    std::vector<uint8_t> pcm(samples.size() * 2);
    memcpy(pcm.data(), samples.data(), pcm.size());
    if (!SndDecodeCutTrims(&pcm, leading, trailing, format->bitsPerSample)) return {};
    std::vector<int16_t> out(pcm.size() / 2);
    memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
}

} // namespace

TEST(PackSound, EachFileDecodesThroughTheClientsDecoderIntoItsSound) {
    for (unsigned i = 0; i < PACK_SOUNDS; ++i) {
        const PackSound sound = (PackSound)i;
        const PackSoundInfo& info = PackSoundGetInfo(sound);
        SCOPED_TRACE(info.symbol);
        const std::vector<int16_t> source = PackSoundPcm(sound);
        ASSERT_EQ(source.size(), info.samples);
        SndWaveFormat format{};
        const std::vector<int16_t> decoded = ClientDecode(PackSoundFile(sound), &format);
        EXPECT_EQ(format.channels, 1u);
        EXPECT_EQ(format.samplesPerSec, PACK_SOUND_RATE);
        EXPECT_EQ(format.bitsPerSample, 16u);
        ASSERT_EQ(decoded.size(), source.size());
        // Audible (above -40 dB of full scale), as loud as made, and the same sound from its first sample:
        // a trim off by three samples matches at 0.95 at best (the melody), and the noise far lower.
        EXPECT_GT(Rms(source), 330.0);
        EXPECT_NEAR(Rms(decoded) / Rms(source), 1.0, 0.25);
        EXPECT_GT(Match(decoded, source), 0.98);
    }
}

// A loop's last sample leads into its first no more steeply than any two neighbours inside it; a sound played
// once starts and ends at rest, so that neither end clicks.
TEST(PackSound, LoopsJoinWithoutAStepAndOneShotsEndAtRest) {
    for (unsigned i = 0; i < PACK_SOUNDS; ++i) {
        const PackSoundInfo& info = PackSoundGetInfo((PackSound)i);
        SCOPED_TRACE(info.symbol);
        const std::vector<int16_t> x = PackSoundPcm((PackSound)i);
        int steepest = 0;
        for (size_t n = 1; n < x.size(); ++n) steepest = std::max(steepest, abs(x[n] - x[n - 1]));
        if (info.loop) {
            EXPECT_LE(abs(x.back() - x.front()), steepest);
        } else {
            EXPECT_LE(abs(x.front()), 330);
            EXPECT_LE(abs(x.back()), 330);
        }
    }
}

TEST(PackSound, TheEncoderReportsWhatItCannotDo) {
    const std::vector<int16_t> tone = PackSoundPcm(PackSound::Chime);
    const struct {
        const char* name;
        std::vector<int16_t> pcm;
        std::string scratch;
    } cases[] = {
        {"work files in a missing folder", tone, testing::TempDir() + "/missing/folder/sound"},
        {"silence, which no decode can be matched to", std::vector<int16_t>(PACK_SOUND_RATE), testing::TempDir() + "/sound"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(PackSoundEncode(c.pcm, PACK_SOUND_RATE, c.scratch, &file, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(file, (std::vector<uint8_t>{1, 2, 3}));
    }
}
