// Mp3SynthTest.cpp: the IMDCT and the polyphase synthesis against direct double-precision formulas, the
// rounding and saturation of samples, interleaving, and the SSE2 windowing against the scalar one.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Checks the last decoder stages, from frequency lines to 16-bit PCM, against slow reference math
// in double precision. Slots of 32 subband values go both through the decoder's DCT, ring and
// windowing and through a reference model; the IMDCT is compared with its cosine sum in the same
// way. Both sides carry state from one call to the next (ring, offset and toggle, or the overlap),
// so they must start silent and see the same inputs in the same order. Other tests compare the
// scalar and SSE forms and check rounding, saturation and interleaving.
const double PI = 3.14159265358979323846;

// The table is read up to the window's centre at 256, and mirrored beyond it. The sign flip
// depends on i itself, not on the mirrored index: 300 reads entry 212, which lies in an odd block
// of 64, but keeps the table's sign because 300 / 64 = 4 is even.
double D(int i) {
    const int mirrored = i <= 256 ? i : 512 - i;
    return MP3_SYNTH_WINDOW_D[mirrored] / 65536.0 * ((i / 64) % 2 ? -1.0 : 1.0);
}

// The polyphase synthesis as written in the format's definition: a 1,024-entry V ring, U and the window.
class ReferenceSynthesis {
public:
    void Slot(const double s[32], double out[32]) {
        // Runs downwards so that entries are read before they are overwritten; upwards, the lowest
        // 64 would be copied through the whole ring. The ring holds 16 slots, so slots must come
        // in stream order.
        for (int i = 1023; i >= 64; --i)
            m_v[i] = m_v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * PI / 64) * s[k];
            m_v[i] = sum;
        }
        double w[512];
        // Of each 128 entries of V the first 32 and the last 32 are used: i = 1 windows
        // V[128..159] and V[224..255] into w[64..127].
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                w[64 * i + j] = m_v[128 * i + j] * D(64 * i + j);
                w[64 * i + 32 + j] = m_v[128 * i + 96 + j] * D(64 * i + 32 + j);
            }
        for (int j = 0; j < 32; ++j) {
            out[j] = 0;
            for (int i = 0; i < 16; ++i)
                out[j] += w[j + 32 * i];
        }
    }

private:
    double m_v[1024] = {};
};

class Mp3SynthTest : public testing::Test {
protected:
    void SetUp() override { Mp3Start(); }
    void TearDown() override { Mp3SetCpuProbe(nullptr); }
    // Runs one slot through the matrixing and the windowing of channel 0.
    void Slot(Mp3Decoder* mp, const float s[32], int16_t out[32]) {
        // References into the decoder, so that the offset and the current half persist to the next
        // call.
        int& bo = mp->bo[0];
        int& toggle = mp->toggle[0];
        float* half = mp->ring[0][toggle];
        Mp3Dct32(s, half, mp->ring[0][1 - toggle], bo);
        Mp3SynthWindowScalar(half, Mp3SynthWindowTable(), bo, out, 1, toggle);
        // Stepped after the windowing, which needs the offset the DCT used. It counts down modulo
        // 16, from 0 to 15 to 14, while the halves swap each slot.
        bo = (bo + 15) & 15;
        toggle = 1 - toggle;
    }
    std::mt19937 m_random{346};
    std::unique_ptr<Mp3Decoder> m_mp = std::make_unique<Mp3Decoder>();
};

TEST_F(Mp3SynthTest, SynthesisMatchesTheDirectFormulaWithinOneStep) {
    std::uniform_real_distribution<float> value(-0.15f, 0.15f);
    ReferenceSynthesis reference;
    // The reference ring holds 16 slots and the decoder's offset has 16 values, so 64 slots go
    // round both four times.
    for (int slot = 0; slot < 64; ++slot) {
        float s[32];
        double sd[32], expect[32];
        for (int k = 0; k < 32; ++k)
            sd[k] = s[k] = value(m_random);
        int16_t out[32];
        Slot(m_mp.get(), s, out);
        reference.Slot(sd, expect);
        for (int j = 0; j < 32; ++j)
            ASSERT_LE(std::abs(out[j] - std::clamp(expect[j] * 32767.0, -32768.0, 32767.0)), 1.0) << slot << " " << j;
    }
}

TEST_F(Mp3SynthTest, FullScaleReachesTheLimitsAndLouderSaturates) {
    // A constant subband-0 input makes a steady output; scaled so its peak is exactly 1.0, then louder.
    ReferenceSynthesis reference;
    // The synthesis is linear, so an input of gain / peak has a peak of gain. The 32 slots cover
    // the 16 that fill the ring and the steady state after them.
    double peak = 0;
    double sd[32] = {1.0};
    double expect[32];
    for (int slot = 0; slot < 32; ++slot) {
        reference.Slot(sd, expect);
        for (double e : expect)
            peak = std::fmax(peak, std::fabs(e));
    }
    for (const double gain : {1.0, 1.5, -1.5}) {
        // A fresh decoder for each gain, so the ring starts silent as it did when the peak was
        // measured.
        auto mp = std::make_unique<Mp3Decoder>();
        float s[32] = {float(gain / peak)};
        int high = -40000, low = 40000;
        for (int slot = 0; slot < 32; ++slot) {
            int16_t out[32];
            Slot(mp.get(), s, out);
            for (int16_t v : out)
                high = std::max(high, int(v)), low = std::min(low, int(v));
        }
        // Saturation never wraps: a wrapped sample would show as the opposite extreme.
        if (gain == 1.0) {
            EXPECT_GE(std::max(high, -low), 32766);
        } else if (gain > 0) {
            EXPECT_EQ(high, 32767);
            EXPECT_GT(low, -32768);
        } else {
            EXPECT_EQ(low, -32768);
            EXPECT_LT(high, 32767);
        }
    }
}

// A silent slot (zeros of either sign) writes +0 to exactly the ring places a sounding slot writes, at every
// offset: nothing stale is left behind, and no -0 reaches the window.
TEST_F(Mp3SynthTest, ASilentSlotWritesPositiveZerosWhereASoundingOneWrites) {
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    float loud[32], silent[32];
    for (int k = 0; k < 32; ++k) {
        loud[k] = value(m_random);
        silent[k] = k % 3 ? 0.0f : -0.0f;
    }
    // Marks places not written: where the sounding slot left 7, the silent one must leave it too.
    const float sentinel = 7.0f;
    for (int bo = 0; bo < 16; ++bo) {
        SCOPED_TRACE(bo);
        std::vector<float> loudA(272, sentinel), loudB(272, sentinel), quietA(272, sentinel),
            quietB(272, sentinel);
        Mp3Dct32(loud, loudA.data(), loudB.data(), bo);
        Mp3Dct32(silent, quietA.data(), quietB.data(), bo);
        for (int i = 0; i < 272; ++i) {
            for (const auto& [sounding, quiet] :
                 {std::pair(loudA[i], quietA[i]), std::pair(loudB[i], quietB[i])}) {
                if (sounding == sentinel) {
                    EXPECT_EQ(quiet, sentinel) << i;
                } else {
                    EXPECT_EQ(quiet, 0.0f) << i;
                    // Needed besides the comparison above, because -0.0f == 0.0f is true.
                    EXPECT_FALSE(std::signbit(quiet)) << i;
                }
            }
        }
    }
}

TEST_F(Mp3SynthTest, ImdctMatchesTheDirectFormula) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int blockType : {0, 1, 2, 3}) {
        for (const bool odd : {false, true}) {
            float overlap[18] = {};
            double overlapRef[18] = {};
            // The first round starts from a zero overlap; the next two also check what the call
            // before left in it.
            for (int round = 0; round < 3; ++round) {
                float in[18], out[18];
                for (float& v : in)
                    v = value(m_random);
                double y[36] = {};
                if (blockType == 2) {
                    // The three 12-point windows start at 6, 12 and 18 and overlap by six, so they
                    // fill 6..29 of the 36 values and the rest stays 0. Window w reads the six
                    // lines from 6 * w, the order in which Mp3StereoReorder leaves them.
                    for (int w = 0; w < 3; ++w)
                        for (int i = 0; i < 12; ++i) {
                            double z = 0;
                            for (int k = 0; k < 6; ++k)
                                z += in[6 * w + k] * std::cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                            y[6 + 6 * w + i] += z * std::sin((i + 0.5) * PI / 12);
                        }
                    Mp3Imdct12(in, overlap, out, odd);
                } else {
                    for (int i = 0; i < 36; ++i) {
                        double sum = 0;
                        for (int k = 0; k < 18; ++k)
                            sum += in[k] * std::cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                        // Type 0 is one sine arch. Type 1 rises like a long window, holds 1 for
                        // 18..23, falls like a short one for 24..29 and ends in zeros; type 3 is
                        // its mirror image.
                        const double w = blockType == 0   ? std::sin((i + 0.5) * PI / 36)
                                         : blockType == 1 ? (i < 18   ? std::sin((i + 0.5) * PI / 36)
                                                             : i < 24 ? 1.0
                                                             : i < 30 ? std::sin((i - 18 + 0.5) * PI / 12)
                                                                      : 0.0)
                                                          : (i < 6    ? 0.0
                                                             : i < 12 ? std::sin((i - 6 + 0.5) * PI / 12)
                                                             : i < 18 ? 1.0
                                                                      : std::sin((i + 0.5) * PI / 36));
                        y[i] = sum * w;
                    }
                    Mp3Imdct36(in, overlap, out, Mp3ImdctWindow(blockType), odd);
                }
                for (int i = 0; i < 18; ++i) {
                    // The first half of this block plus the second half of the previous one. In
                    // odd subbands the odd time slots change sign, on output alone: the saved
                    // overlap stays unflipped.
                    double expect = y[i] + overlapRef[i];
                    if (odd && (i & 1))
                        expect = -expect;
                    ASSERT_NEAR(out[i], expect, 2e-5) << blockType << " " << odd << " " << i;
                    overlapRef[i] = y[18 + i];
                }
            }
        }
    }
}

} // namespace

namespace {

// Halves go to the even neighbour: 1.5 and 2.5 both give 2. A bare SSE2 conversion turns NaN and
// 1e30 alike into the lowest integer, so getting 32767 for 1e30 needs the upper limit applied
// before converting, while NaN ends at -32768.
TEST(Mp3Rounding, NearestEvenAndSaturation) {
    struct Case {
        float sum;
        int16_t sample;
    };
    for (const Case c : {Case{1.5f, 2}, Case{2.5f, 2}, Case{-2.5f, -2}, Case{-1.5f, -2}, Case{0.49f, 0},
                         Case{40000.0f, 32767}, Case{-40000.0f, -32768}, Case{32767.4f, 32767},
                         Case{-32768.6f, -32768}, Case{1e30f, 32767}, Case{std::nanf(""), -32768}})
        EXPECT_EQ(Mp3RoundSample(c.sum), c.sample) << c.sum;
}

TEST(Mp3Windowing, SseFormEqualsTheScalarForm) {
    Mp3Start();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    alignas(16) float half[272];
    for (const float scale : {1.0f, 30.0f, 1e6f}) {
        for (int bo = 0; bo < 16; ++bo)
            for (int toggle = 0; toggle < 2; ++toggle) {
                for (float& v : half)
                    v = value(random) * scale;
                // With a step of 2 the 32 samples land on even places. Comparing all 64 also
                // catches a form that writes into the other channel's places.
                int16_t scalar[64] = {}, sse[64] = {};
                Mp3SynthWindowScalar(half, Mp3SynthWindowTable(), bo, scalar, 2, toggle);
                Mp3SynthWindowSse(half, Mp3SynthWindowTable(), bo, sse, 2, toggle);
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ(sse[i], scalar[i]) << scale << " bo " << bo << " toggle " << toggle << " " << i;
            }
    }
}

// Both forms decode a whole granule the same; the probe chooses between them.
TEST(Mp3Windowing, ProbeChoosesTheForm) {
    Mp3Start();
    const auto run = [](unsigned features) {
        Mp3SetCpuProbe([] { return 0u; });
        // The argument is tested for nonzero alone; the probe captures nothing and returns a
        // constant.
        if (features)
            Mp3SetCpuProbe([] { return 5u; });
        auto mp = std::make_unique<Mp3Decoder>();
        mp->channels = 2;
        mp->nonzero[0] = mp->nonzero[1] = 576;
        float out[2][576];
        // Seeded inside the lambda, so both runs get the same lines.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-3000.0f, 3000.0f);
        for (auto& channel : out)
            for (float& v : channel)
                v = value(random);
        Mp3SynthGranule(mp.get(), 0, out);
        return std::vector<int16_t>(mp->pcm, mp->pcm + 1152);
    };
    const std::vector<int16_t> scalar = run(0);
    EXPECT_EQ(g_mp3UseSse, 0);
    const std::vector<int16_t> sse = run(5);
    EXPECT_EQ(g_mp3UseSse, 1);
    EXPECT_EQ(scalar, sse);
    // The probe is global and a plain TEST has no TearDown, so it is cleared here.
    Mp3SetCpuProbe(nullptr);
}

TEST(Mp3Granule, StereoInterleavesAndShortBlocksTransformEverySubband) {
    Mp3Start();
    struct Case {
        int shortChannel; // -1: both long
        bool leftHighHeard;
    };
    // The left channel claims no nonzero line but holds one in subband 20: only a short block in either
    // channel makes every subband go through the transforms.
    for (const Case c : {Case{-1, false}, Case{1, true}, Case{0, true}}) {
        auto mp = std::make_unique<Mp3Decoder>();
        mp->channels = 2;
        mp->nonzero[0] = 0;
        mp->nonzero[1] = 40;
        if (c.shortChannel >= 0) {
            mp->side[0][c.shortChannel].window_switching_flag = 1;
            mp->side[0][c.shortChannel].block_type = 2;
        }
        float out[2][576] = {};
        out[0][20 * 18 + 3] = 5000.0f;
        out[1][7] = 5000.0f;
        Mp3SynthGranule(mp.get(), 0, out);
        float again[2][576] = {}; // the overlap of the first granule comes out in the second
        Mp3SynthGranule(mp.get(), 0, again);
        bool leftHeard = false, rightHeard = false;
        for (int i = 0; i < 1152; i += 2)
            leftHeard |= mp->pcm[i] != 0, rightHeard |= mp->pcm[i + 1] != 0;
        EXPECT_EQ(leftHeard, c.leftHighHeard) << c.shortChannel;
        EXPECT_TRUE(rightHeard) << c.shortChannel;
    }
}

} // namespace
