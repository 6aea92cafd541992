// PackSoundEncode.cpp: lame run on a raw PCM work file, its padding found by matching the decoded sound to
// the input, and the trim header written before the frames.
#include "Tools/Pack/PackSoundEncode.h"

#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/SndDecode.h"
#include "Platform/Process/PlatChild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned BIT_RATE_KBPS = 64;
// The encoder's and decoder's delay lies well within this many leading samples.
constexpr size_t MAX_LEAD = 4608;
// The samples matched when finding the lead: enough to tell noise apart, few enough to stay quick.
constexpr size_t MATCH_SAMPLES = 8192;

bool WriteWhole(const std::string& path, const void* data, size_t bytes) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = fwrite(data, 1, bytes, out) == bytes;
    return fclose(out) == 0 && written;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return false;
    bytes->clear();
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof(block), in)) > 0) bytes->insert(bytes->end(), block, block + got);
    const bool ok = !ferror(in);
    fclose(in);
    return ok;
}

// Everything a pipe of the child gives until its writer closes it.
std::string Drain(int pipe) {
    std::string text;
    char block[4096];
    int got;
    while ((got = PlatChildRead(pipe, block, sizeof(block))) > 0) text.append(block, (size_t)got);
    return text;
}

// Runs lame on raw (mono 16-bit little-endian PCM at rate) into mp3, without the info frame.
bool RunLame(const std::string& raw, const std::string& mp3, unsigned rate, std::string* error) {
    char kHz[32], kbps[16];
    snprintf(kHz, sizeof(kHz), "%g", rate / 1000.0);
    snprintf(kbps, sizeof(kbps), "%u", BIT_RATE_KBPS);
    const char* const argv[] = {"lame", "--quiet", "-t", "-r", "-s", kHz, "--bitwidth", "16", "--signed",
                                "--little-endian", "-m", "m", "--resample", kHz, "-b", kbps, "-q", "2",
                                raw.c_str(), mp3.c_str(), nullptr};
    PlatChild child;
    int startError = 0;
    if (!PlatChildStart(argv, &child, &startError)) {
        *error = std::string("cannot run lame (install it with scripts/setup): ") + strerror(startError);
        return false;
    }
    // Why one pipe after the other: quiet, it writes at most a line or two, far below a pipe's buffer.
    const std::string said = Drain(child.out) + Drain(child.err);
    int code = 0;
    if (!PlatChildReap(&child, &code) || code != 0) {
        *error = "lame failed" + (said.empty() ? std::string() : ": " + said);
        return false;
    }
    return true;
}

// The offset into decoded where pcm starts: the lead whose samples match pcm's best. -1 when none matches
// well, as when the encoder had been given something else.
long FindLead(const std::vector<int16_t>& decoded, const std::vector<int16_t>& pcm) {
    const size_t window = std::min(pcm.size(), MATCH_SAMPLES);
    if (decoded.size() < pcm.size()) return -1;
    const size_t leads = std::min(MAX_LEAD, decoded.size() - pcm.size()) + 1;
    double sourceEnergy = 0;
    for (size_t i = 0; i < window; ++i) sourceEnergy += (double)pcm[i] * pcm[i];
    double energy = 0; // decoded's over [lead, lead + window)
    for (size_t i = 0; i < window; ++i) energy += (double)decoded[i] * decoded[i];
    long best = -1;
    double bestMatch = 0.5; // the least normalised correlation taken as the sound itself
    for (size_t lead = 0; lead < leads; ++lead) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) sum += (double)decoded[lead + i] * pcm[i];
        const double match = energy > 0 && sourceEnergy > 0 ? sum / sqrt(energy * sourceEnergy) : 0;
        if (match > bestMatch) bestMatch = match, best = (long)lead;
        if (lead + 1 < leads)
            energy += (double)decoded[lead + window] * decoded[lead + window] - (double)decoded[lead] * decoded[lead];
    }
    return best;
}

void PutWord(std::vector<uint8_t>* out, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) out->push_back((uint8_t)(value >> (8 * i)));
}

} // namespace

bool PackSoundDecodeMp3(const uint8_t* data, size_t bytes, std::vector<int16_t>* pcm, SndWaveFormat* format) {
    Mp3Start();
    static Mp3Decoder s_decoder; // about 60 KB: kept off the stack
    if (bytes > (size_t)INT32_MAX || !Mp3Open(&s_decoder, data, (int)bytes, format)) return false;
    pcm->clear();
    uint8_t frame[MP3_MAX_FRAME_PCM_BYTES];
    for (;;) {
        uint8_t* dst = frame;
        int room = sizeof(frame);
        if (Mp3Decode(&s_decoder, &dst, &room) <= 0) break;
        const size_t got = (sizeof(frame) - (size_t)room) / 2;
        const size_t at = pcm->size();
        pcm->resize(at + got);
        memcpy(pcm->data() + at, frame, got * 2);
    }
    return true;
}

bool PackSoundEncode(const std::vector<int16_t>& pcm, unsigned rate, const std::string& scratch,
                     std::vector<uint8_t>* file, std::string* error) {
    const std::string raw = scratch + ".raw", mp3 = scratch + ".mp3";
    std::vector<uint8_t> frames;
    bool ok = WriteWhole(raw, pcm.data(), pcm.size() * 2);
    if (!ok) *error = "cannot write " + raw;
    ok = ok && RunLame(raw, mp3, rate, error);
    if (ok && !ReadWhole(mp3, &frames)) ok = false, *error = "cannot read " + mp3;
    remove(raw.c_str());
    remove(mp3.c_str());
    if (!ok) return false;

    std::vector<int16_t> decoded;
    SndWaveFormat format{};
    if (!PackSoundDecodeMp3(frames.data(), frames.size(), &decoded, &format) || format.channels != 1) {
        *error = "lame's output does not decode as one channel";
        return false;
    }
    const long lead = FindLead(decoded, pcm);
    if (lead < 0) {
        *error = "lame's output does not decode into the sound it was given";
        return false;
    }
    file->assign({'A', 'M', 'P'});
    PutWord(file, (uint32_t)lead);
    PutWord(file, (uint32_t)(decoded.size() - (size_t)lead - pcm.size()));
    static_assert(SND_AMP_HEADER_BYTES == 11, "\"AMP\" and two words");
    file->insert(file->end(), frames.begin(), frames.end());
    return true;
}
