// Mp3Synth.cpp: the hybrid filter bank (IMDCT with overlap-add) and the polyphase synthesis into 16-bit PCM.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double PI36 = 0.0872664600610733;
constexpr double PI12 = 0.2617993950843811;
constexpr double PI = 3.14159265358979323846;

float s_imdctWindow[4][36];
// Column k holds the cosines of input k for outputs 0..8 and 18..26 (the others follow by symmetry), padded
// to 20 so that the products of one input run as whole vectors.
alignas(16) float s_cos36[18][20];
float s_cos12[12][6];
float s_sin12[12];
// 1 / (2 cos((2k + 1) pi / 2n)) for the halving steps of the 32-point DCT: n = 32 at 0, 16 at 16, 8 at 24,
// 4 at 28, 2 at 30.
double s_dctScale[31];
alignas(16) float s_synthWindow[544];

bool IsShortBlock(const Mp3SideChannel& s) { return s.window_switching_flag && s.block_type == 2; }

void BuildImdct() {
    for (int i = 0; i < 36; ++i) {
        s_imdctWindow[0][i] = float(std::sin((i + 0.5) * PI36));
        s_imdctWindow[1][i] = i < 18   ? float(std::sin((i + 0.5) * PI36))
                              : i < 24 ? 1.0f
                              : i < 30 ? float(std::sin((i - 18 + 0.5) * PI12))
                                       : 0.0f;
        s_imdctWindow[3][i] = i < 6    ? 0.0f
                              : i < 12 ? float(std::sin((i - 6 + 0.5) * PI12))
                              : i < 18 ? 1.0f
                                       : float(std::sin((i + 0.5) * PI36));
    }
    for (int r = 0; r < 18; ++r) {
        const int i = r < 9 ? r : r + 9;
        for (int k = 0; k < 18; ++k)
            s_cos36[k][r] = float(std::cos(PI / 72 * (2 * i + 1 + 18) * (2 * k + 1)));
    }
    for (int i = 0; i < 12; ++i) {
        s_sin12[i] = float(std::sin((i + 0.5) * PI12));
        for (int k = 0; k < 6; ++k)
            s_cos12[i][k] = float(std::cos(PI / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
    }
}

void BuildSynthesis() {
    for (int n = 32, at = 0; n >= 2; at += n / 2, n /= 2)
        for (int k = 0; k < n / 2; ++k)
            s_dctScale[at + k] = 0.5 / std::cos((2 * k + 1) * PI / (2 * n));
    // Each row r holds D[32j + r] twice, so every output sample reads 16 consecutive taps without a wrap.
    for (int r = 0; r < 17; ++r)
        for (int j = 0; j < 16; ++j) {
            const int i = 32 * j + r;
            const int mirrored = i <= 256 ? i : 512 - i;
            const double d = MP3_SYNTH_WINDOW_D[mirrored] / 65536.0 * ((i / 64) % 2 ? -1.0 : 1.0);
            s_synthWindow[32 * r + j] = s_synthWindow[32 * r + 16 + j] = float(d * 16383.5);
        }
}

// The unscaled DCT-II, X[m] = sum of x[k] cos(m (2k + 1) pi / 2N), by halving: the even outputs are the
// DCT of the folded sums, the odd ones pairwise sums of the DCT of the scaled differences. 80 products for
// N = 32 where the direct form takes 1,024. In double: the scales reach 10 and would cost the float form
// its accuracy.
template <int N>
void DctII(const double* x, double* out, const double* scale) {
    constexpr int H = N / 2;
    double sums[H], diffs[H], even[H], odd[H];
    for (int k = 0; k < H; ++k) {
        sums[k] = x[k] + x[N - 1 - k];
        diffs[k] = (x[k] - x[N - 1 - k]) * scale[k];
    }
    DctII<H>(sums, even, scale + H);
    DctII<H>(diffs, odd, scale + H);
    for (int m = 0; m < H; ++m) {
        out[2 * m] = even[m];
        out[2 * m + 1] = m + 1 < H ? odd[m] + odd[m + 1] : odd[m];
    }
}

template <>
void DctII<1>(const double* x, double* out, const double*) {
    out[0] = x[0];
}

void Transform(Mp3Decoder* mp, int ch, int gr, int limit, float* spectrum, float time[32][18]) {
    const Mp3SideChannel& s = mp->side[gr][ch];
    for (int sb = 0; sb < 32; ++sb) {
        float* overlap = mp->overlap[ch][sb];
        const bool odd = sb & 1;
        if (sb >= limit && sb >= 2) {
            for (int i = 0; i < 18; ++i)
                time[sb][i] = (odd && (i & 1)) ? -overlap[i] : overlap[i];
            std::memset(overlap, 0, sizeof(mp->overlap[ch][sb]));
            continue;
        }
        const bool shortHere = IsShortBlock(s) && !(s.mixed_block_flag && sb < 2);
        if (shortHere)
            Mp3Imdct12(spectrum + 18 * sb, overlap, time[sb], odd);
        else
            Mp3Imdct36(spectrum + 18 * sb, overlap, time[sb],
                       s_imdctWindow[(s.mixed_block_flag && sb < 2) ? 0 : s.block_type], odd);
    }
}

} // namespace

int g_mp3UseSse;

const float* Mp3SynthWindowTable() { return s_synthWindow; }

const float* Mp3ImdctWindow(int blockType) { return s_imdctWindow[blockType & 3]; }

void Mp3SynthBuild() {
    BuildImdct();
    BuildSynthesis();
    g_mp3UseSse = (Mp3CpuFeatures() & 4) ? 1 : 0;
}

// Why only 18 sums: the 36 outputs pair up, y[17 - i] = -y[i] and y[53 - i] = y[i].
void Mp3Imdct36(const float in[18], float overlap[18], float out[18], const float window[36], bool odd) {
    alignas(16) float sums[20] = {};
    for (int k = 0; k < 18; ++k) {
        const float v = in[k];
        const float* c = s_cos36[k];
        for (int r = 0; r < 20; ++r)
            sums[r] += v * c[r];
    }
    float y[36];
    for (int r = 0; r < 18; ++r) {
        const float sum = sums[r];
        if (r < 9) {
            y[r] = sum;
            y[17 - r] = -sum;
        } else {
            y[r + 9] = sum;
            y[44 - r] = sum;
        }
    }
    for (int i = 0; i < 18; ++i) {
        out[i] = y[i] * window[i] + overlap[i];
        overlap[i] = y[18 + i] * window[18 + i];
        if (odd && (i & 1))
            out[i] = -out[i];
    }
}

void Mp3Imdct12(const float in[18], float overlap[18], float out[18], bool odd) {
    float block[36] = {};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 12; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k)
                sum += in[6 * w + k] * s_cos12[i][k];
            block[6 + 6 * w + i] += sum * s_sin12[i];
        }
    for (int i = 0; i < 18; ++i) {
        out[i] = block[i] + overlap[i];
        overlap[i] = block[18 + i];
        if (odd && (i & 1))
            out[i] = -out[i];
    }
}

// The matrixing V_i = sum of time[k] cos((16 + i)(2k + 1) pi / 64) is the DCT-II at m = 16 + i; the rows
// V_32..V_48 follow from X[64 - m] = -X[m]. The factor 2 belongs to the window's scale.
void Mp3Dct32(const float time[32], float* halfA, float* halfB, int bo) {
    double in[32], x[32];
    for (int k = 0; k < 32; ++k)
        in[k] = time[k];
    DctII<32>(in, x, s_dctScale);
    for (int r = 0; r < 16; ++r)
        halfA[16 * r + bo] = float(2.0 * x[16 + r]);
    for (int j = 0; j <= 16; ++j)
        halfB[16 * j + bo] = float(-2.0 * x[16 - j]);
}

void Mp3SynthGranule(Mp3Decoder* mp, int gr, float out[2][576]) {
    int limit = 1;
    for (int ch = 0; ch < mp->channels; ++ch) {
        const Mp3SideChannel& s = mp->side[gr][ch];
        if (IsShortBlock(s)) {
            limit = 32;
            break;
        }
        // Why + 7: alias reduction moves energy from the last 8 lines of a subband into the first 8 of the
        // next, so the subband after the last nonzero line may carry sound too.
        const int channelLimit = (mp->nonzero[ch] + 7) / 18 + 1 < 32 ? (mp->nonzero[ch] + 7) / 18 + 1 : 32;
        if (channelLimit > limit)
            limit = channelLimit;
    }
    const float* window = s_synthWindow;
    for (int ch = 0; ch < mp->channels; ++ch) {
        float time[32][18];
        Transform(mp, ch, gr, limit, out[ch], time);
        int16_t* pcm = mp->pcm + mp->pcmEnd / 2;
        const int step = mp->channels;
        for (int slot = 0; slot < 18; ++slot) {
            float column[32];
            for (int sb = 0; sb < 32; ++sb)
                column[sb] = time[sb][slot];
            int& bo = mp->bo[ch];
            int& toggle = mp->toggle[ch];
            float* halfA = mp->ring[ch][toggle];
            Mp3Dct32(column, halfA, mp->ring[ch][1 - toggle], bo);
            int16_t* dest = pcm + 32 * step * slot + ch;
            if (g_mp3UseSse)
                Mp3SynthWindowSse(halfA, window, bo, dest, step, toggle);
            else
                Mp3SynthWindowScalar(halfA, window, bo, dest, step, toggle);
            bo = (bo + 15) & 15;
            toggle = 1 - toggle;
        }
    }
}
