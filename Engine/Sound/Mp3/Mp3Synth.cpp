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
// The matrixing's cosines by input, for vector sums over the outputs: column k of the folded sums (input k
// plus input 31 - k) serves V_0, V_2, ..., V_14 and V_32, V_34, ..., V_48 (padded to 20), column k of the
// folded differences V_1, V_3, ..., V_15 and V_33, V_35, ..., V_47. Each cosine is doubled, the factor 2
// of the window's scale (a power of two, so the sums round as they would undoubled).
alignas(16) float s_dctEven[16][20];
alignas(16) float s_dctOdd[16][16];

int EvenRow(int e) { return e < 8 ? 2 * e : 32 + 2 * (e - 8); }
int OddRow(int o) { return o < 8 ? 2 * o + 1 : 33 + 2 * (o - 8); }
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
    for (int k = 0; k < 16; ++k) {
        for (int e = 0; e < 17; ++e)
            s_dctEven[k][e] = float(2 * std::cos((16 + EvenRow(e)) * (2 * k + 1) * PI / 64));
        for (int o = 0; o < 16; ++o)
            s_dctOdd[k][o] = float(2 * std::cos((16 + OddRow(o)) * (2 * k + 1) * PI / 64));
    }
    // Each row r holds D[32j + r] twice, so every output sample reads 16 consecutive taps without a wrap.
    for (int r = 0; r < 17; ++r)
        for (int j = 0; j < 16; ++j) {
            const int i = 32 * j + r;
            const int mirrored = i <= 256 ? i : 512 - i;
            const double d = MP3_SYNTH_WINDOW_D[mirrored] / 65536.0 * ((i / 64) % 2 ? -1.0 : 1.0);
            s_synthWindow[32 * r + j] = s_synthWindow[32 * r + 16 + j] = float(d * 16383.5);
        }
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

// Why the folding: inputs k and 31 - k share each cosine up to the sign (-1)^i, so 16 products make a value.
void Mp3Dct32(const float time[32], float* halfA, float* halfB, int bo) {
    alignas(16) float even[20] = {}, odd[16] = {};
    // Why: a silent slot (every subband +0 or -0) leaves every sum at the +0 it starts from, since it adds
    // only zero products; silence and quiet tails then skip the products and store those zeros.
    bool silent = true;
    for (int k = 0; k < 32 && silent; ++k)
        silent = time[k] == 0.0f;
    for (int k = 0; k < 16 && !silent; ++k) {
        const float sum = time[k] + time[31 - k], diff = time[k] - time[31 - k];
        for (int e = 0; e < 20; ++e)
            even[e] += sum * s_dctEven[k][e];
        for (int o = 0; o < 16; ++o)
            odd[o] += diff * s_dctOdd[k][o];
    }
    const auto store = [&](int i, float sum) {
        (i < 16 ? halfA[16 * i + bo] : halfB[16 * (i - 32) + bo]) = sum;
    };
    for (int e = 0; e < 17; ++e)
        store(EvenRow(e), even[e]);
    for (int o = 0; o < 16; ++o)
        store(OddRow(o), odd[o]);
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
