// Mp3PeerTest.cpp: whole streams encoded at test time decode like the comparison peer decodes them.
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

struct PeerCase {
    const char* name;
    const char* sound;   // the sound tool's arguments after "-n <file>"
    const char* encoder; // the encoder's arguments
};

const PeerCase PEER_CASES[] = {
    {"js44k128", "rate 44100 channels 2 synth 3 sine 440 sine 660 gain -3", "--cbr -b 128 -m j"},
    {"st48k320", "rate 48000 channels 2 synth 3 sine 100-15000 brownnoise gain -6", "--cbr -b 320 -m s"},
    {"mono22k", "rate 22050 channels 1 synth 3 pinknoise gain -6", "--cbr -b 64 -m m"},
    {"mono8k", "rate 8000 channels 1 synth 3 sine 300-3000 gain -3", "--cbr -b 16 -m m"},
    {"transients", "rate 44100 channels 2 synth 3 square 2 sine 880 gain -2", "--cbr -b 128 -m j"},
    {"ms44k", "rate 44100 channels 2 synth 3 whitenoise sine 200 gain -8", "-V 2 -m j"},
};

class Mp3PeerTest : public testing::TestWithParam<PeerCase> {};

TEST_P(Mp3PeerTest, MatchesPeerWithinOneStep) {
    const PeerCase& c = GetParam();
    const Bytes data = MakeFixture(c.name, c.sound, c.encoder);
    ASSERT_FALSE(data.empty()) << "the sound tool or the encoder is missing (scripts/setup installs both)";
    const Decoded ours = DecodeAll(data);
    const Decoded peer = PeerDecodeAll(data);
    ASSERT_GT(peer.frames, 0);
    EXPECT_EQ(ours.frames, peer.frames);
    EXPECT_EQ(ours.channels, peer.channels);
    EXPECT_EQ(ours.rate, peer.rate);
    ASSERT_EQ(ours.pcm.size(), peer.pcm.size());
    int worst = 0;
    double squares = 0;
    for (size_t i = 0; i < ours.pcm.size(); ++i) {
        const int d = std::abs(int(ours.pcm[i]) - int(peer.pcm[i]));
        worst = d > worst ? d : worst;
        squares += double(d) * d;
    }
    EXPECT_LE(worst, 1);
    EXPECT_LE(std::sqrt(squares / double(ours.pcm.size())), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3PeerTest, testing::ValuesIn(PEER_CASES),
                         [](const testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

} // namespace
