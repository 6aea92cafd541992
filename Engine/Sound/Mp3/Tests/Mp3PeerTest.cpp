// Mp3PeerTest.cpp: whole streams encoded at test time decode like the comparison peer decodes them.
#include "Engine/Sound/Mp3/Mp3Local.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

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

// Equal frame counts and format, every sample within one step, the RMS difference at most 0.1 step.
void ExpectPeerAgreement(const Decoded& ours, const Decoded& peer) {
    ASSERT_GT(peer.frames, 0);
    EXPECT_EQ(ours.frames, peer.frames);
    EXPECT_EQ(ours.channels, peer.channels);
    EXPECT_EQ(ours.rate, peer.rate);
    ASSERT_EQ(ours.pcm.size(), peer.pcm.size());
    int worst = 0;
    size_t at = 0;
    double squares = 0;
    for (size_t i = 0; i < ours.pcm.size(); ++i) {
        const int d = std::abs(int(ours.pcm[i]) - int(peer.pcm[i]));
        if (d > worst)
            worst = d, at = i;
        squares += double(d) * d;
    }
    EXPECT_LE(worst, 1) << "sample " << at << ": " << ours.pcm[at] << " against " << peer.pcm[at];
    EXPECT_LE(std::sqrt(squares / double(ours.pcm.size())), 0.1);
}

class Mp3PeerTest : public testing::TestWithParam<PeerCase> {};

TEST_P(Mp3PeerTest, MatchesPeerWithinOneStep) {
    const PeerCase& c = GetParam();
    const Bytes data = MakeFixture(c.name, c.sound, c.encoder);
    ASSERT_FALSE(data.empty()) << "the sound tool or the encoder is missing (scripts/setup installs both)";
    ExpectPeerAgreement(DecodeAll(data), PeerDecodeAll(data));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Mp3PeerTest, testing::ValuesIn(PEER_CASES),
                         [](const testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

// Every sample rate of the three versions in every channel mode, with noise bursts after silence so that the
// encoder switches to short blocks: each rate's short-block bands are read only in those granules.
struct PeerBurstRate {
    int rate, kbps;
};
const PeerBurstRate PEER_BURST_RATES[] = {
    {32000, 96}, {44100, 128}, {48000, 128}, // MPEG-1
    {16000, 48}, {22050, 64},  {24000, 64},  // MPEG-2
    {8000, 16},  {11025, 32},  {12000, 24},  // MPEG-2.5
};
struct PeerBurstMode {
    const char* name;
    int channels;
    char encoderMode;
};
const PeerBurstMode PEER_BURST_MODES[] = {{"Mono", 1, 'm'}, {"Stereo", 2, 's'}, {"Joint", 2, 'j'}};

using PeerBurstCase = std::tuple<PeerBurstRate, PeerBurstMode>;

std::string PeerBurstName(const PeerBurstCase& c) {
    return "Rate" + std::to_string(std::get<0>(c).rate) + std::get<1>(c).name;
}

class Mp3PeerBurstTest : public testing::TestWithParam<PeerBurstCase> {};

TEST_P(Mp3PeerBurstTest, ShortBlocksMatchPeerWithinOneStep) {
    const auto& [rate, mode] = GetParam();
    // Four 40 ms bursts, each after 210 ms of silence: a second of sound.
    const std::string sound = "rate " + std::to_string(rate.rate) + " channels " + std::to_string(mode.channels) +
                              " synth 0.04 whitenoise gain -3 pad 0.21 0 repeat 3";
    const std::string encoder = "--cbr -b " + std::to_string(rate.kbps) + " -m " + mode.encoderMode +
                                " --resample " + std::to_string(rate.rate / 1000.0);
    const Bytes data = MakeFixture(PeerBurstName(GetParam()), sound, encoder);
    ASSERT_FALSE(data.empty()) << "the sound tool or the encoder is missing (scripts/setup installs both)";
    const Decoded ours = DecodeAll(data);
    EXPECT_EQ(ours.rate, rate.rate);
    EXPECT_GT(ours.shortGranules, 0) << "the encoder made no short blocks, so this case tests nothing of them";
    ExpectPeerAgreement(ours, PeerDecodeAll(data));
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp3PeerBurstTest,
                         testing::Combine(testing::ValuesIn(PEER_BURST_RATES), testing::ValuesIn(PEER_BURST_MODES)),
                         [](const testing::TestParamInfo<PeerBurstCase>& info) { return PeerBurstName(info.param); });

} // namespace

namespace {

// Frames the encoder does not make: intensity stereo, mixed and short blocks in both channels, CRC, every
// kind of big-value table, filled with seeded random values. Both decoders see the same bytes.
struct HandCase {
    const char* name;
    int mode, modeExtension;
    int blockType, mixed; // of both channels (window switching when blockType != 0 or mixed)
    int table;            // table_select of every region
    int protection;
};

// The peer does not read table selects 4 and 14 with the codes of 5 and 15 as this decoder does (the format
// leaves them unused), so these frames use 5 and 15; Mp3HuffmanTest checks that 4 and 14 decode as those.
const HandCase HAND_CASES[] = {
    {"table5Stereo", 0, 0, 0, 0, 5, 1},       {"table15MidSide", 1, 2, 0, 0, 15, 1},
    {"table24Crc", 1, 2, 0, 0, 24, 0},        {"intensityLong", 1, 1, 0, 0, 15, 1},
    {"intensityMidSide", 1, 3, 0, 0, 24, 1},  {"intensityShort", 1, 1, 2, 0, 5, 1},
    {"shortBlocks", 0, 0, 2, 0, 15, 1},       {"mixedBlocks", 0, 0, 2, 1, 15, 1},
    {"mixedIntensity", 1, 3, 2, 1, 24, 1},    {"startAndStop", 1, 2, 1, 0, 15, 1},
};

int MaxValue(int table) { return table == 5 ? 3 : 15; }

void WriteScaleFactors(BitWriter& bits, const Mp3SideChannel& s, std::mt19937& random, bool intensityRight) {
    static const int SLEN1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
    static const int SLEN2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};
    const int slen1 = SLEN1[s.scalefac_compress], slen2 = SLEN2[s.scalefac_compress];
    const auto put = [&](int slen) {
        if (!slen)
            return;
        // Intensity positions 0..7 (7 the illegal one) on the right channel; any value elsewhere.
        const uint32_t limit = intensityRight ? std::min(7u, (1u << slen) - 1) : (1u << slen) - 1;
        bits.Put(std::uniform_int_distribution<uint32_t>(0, limit)(random), slen);
    };
    if (s.window_switching_flag && s.block_type == 2) {
        if (s.mixed_block_flag)
            for (int b = 0; b < 8; ++b)
                put(slen1);
        for (int b = s.mixed_block_flag ? 3 : 0; b < 12; ++b)
            for (int w = 0; w < 3; ++w)
                put(b < 6 ? slen1 : slen2);
        return;
    }
    for (int b = 0; b < 21; ++b)
        put(b < 11 ? slen1 : slen2);
}

TestFrame RandomFrame(const HandCase& c, std::mt19937& random) {
    TestFrame f;
    f.version = 3;
    f.bitrateIndex = 14; // 320 kbit/s: room for every granule
    f.mode = c.mode;
    f.modeExtension = c.modeExtension;
    f.protection = c.protection;
    const bool intensity = c.mode == 1 && (c.modeExtension & 1);
    for (int gr = 0; gr < 2; ++gr)
        for (int ch = 0; ch < 2; ++ch) {
            Mp3SideChannel& s = f.side[gr][ch];
            const int start = f.main.Bits();
            s.global_gain = std::uniform_int_distribution<int>(150, 175)(random);
            s.scalefac_compress = std::uniform_int_distribution<int>(0, 15)(random);
            s.scalefac_scale = int(random() & 1);
            s.preflag = c.blockType == 2 ? 0 : int(random() & 1);
            s.count1table_select = int(random() & 1);
            s.window_switching_flag = c.blockType != 0 || c.mixed;
            s.block_type = c.blockType;
            s.mixed_block_flag = c.mixed;
            s.table_select[0] = s.table_select[1] = c.table;
            s.table_select[2] = s.window_switching_flag ? 0 : c.table;
            if (s.window_switching_flag)
                for (int& g : s.subblock_gain)
                    g = int(random() % 3);
            else
                s.region0_count = int(random() % 16), s.region1_count = int(random() % 8);
            // The right channel of an intensity frame stops early, so its upper bands carry positions.
            const int bigValues = std::uniform_int_distribution<int>(20, intensity && ch == 1 ? 50 : 120)(random);
            WriteScaleFactors(f.main, s, random, intensity && ch == 1);
            for (int pair = 0; pair < bigValues; ++pair) {
                const int x = int(random() % unsigned(MaxValue(c.table) + 1)) * int(random() % 3 != 0);
                const int y = int(random() % unsigned(MaxValue(c.table) + 1)) * int(random() % 2);
                f.main.PutCode(c.table, x, y);
                for (const int v : {x, y}) {
                    if (v == 15 && MP3_LINBITS[c.table])
                        f.main.Put(random() & 15, MP3_LINBITS[c.table]);
                    if (v)
                        f.main.Put(random() & 1, 1);
                }
            }
            s.big_values = bigValues;
            const int quadruples = int(random() % 8);
            for (int q = 0; q < quadruples && 2 * bigValues + 4 * q < 576; ++q) {
                const int quad = int(random() % 16);
                f.main.PutCode(32 + s.count1table_select, quad, 0);
                for (int b = 0; b < 4; ++b)
                    if (quad >> b & 1)
                        f.main.Put(random() & 1, 1);
            }
            s.part2_3_length = f.main.Bits() - start;
        }
    return f;
}

class Mp3HandBuiltTest : public testing::TestWithParam<HandCase> {};

TEST_P(Mp3HandBuiltTest, MatchesPeerWithinOneStep) {
    std::mt19937 random(346);
    std::vector<Bytes> frames;
    for (int i = 0; i < 12; ++i) {
        const TestFrame frame = RandomFrame(GetParam(), random);
        ASSERT_LE(frame.main.Bits(), 8 * (TestFrameBytes(frame) - 36)) << "the main data must fit its frame";
        frames.push_back(WriteFrame(frame));
    }
    const Bytes data = Concat(frames);
    const Decoded ours = DecodeAll(data), peer = PeerDecodeAll(data);
    EXPECT_EQ(ours.frames, 12);
    EXPECT_EQ(peer.frames, 12);
    ASSERT_EQ(ours.pcm.size(), peer.pcm.size());
    int worst = 0;
    size_t at = 0;
    for (size_t i = 0; i < ours.pcm.size(); ++i)
        if (std::abs(ours.pcm[i] - peer.pcm[i]) > worst)
            worst = std::abs(ours.pcm[i] - peer.pcm[i]), at = i;
    EXPECT_LE(worst, 1) << "sample " << at << ": " << ours.pcm[at] << " against " << peer.pcm[at];
}

INSTANTIATE_TEST_SUITE_P(Frames, Mp3HandBuiltTest, testing::ValuesIn(HAND_CASES),
                         [](const testing::TestParamInfo<HandCase>& info) { return info.param.name; });

} // namespace
