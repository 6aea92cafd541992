// DnTrack.cpp: the progress tracker: the file client's raw counters turned into a value that only moves
// forward (in 1/4096 steps spread over the bytes still expected of the files being fetched), a phase, the
// bytes, the rate and the files left, as the splash window and the loading screen show them.
#include "Vq/Download/DnLocal.h"
#include "Vq/Download/Download.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Time.h"

namespace {

constexpr uint32_t FLAG_HOLD = 1;
constexpr uint32_t FLAG_LOADING_SCREEN = 2;
constexpr uint32_t FULL = 4096;
constexpr uint32_t SAMPLES = 8;
constexpr uint32_t FLUSH_MS = 5000;
// Before any file is announced, a file is taken to be this big, and the file list still to come to cost
// this much beyond its files.
constexpr uint32_t GUESS_FILE_BYTES = 15360;
constexpr uint32_t GUESS_EXTRA_BYTES = 131072;

struct Sample {
    uint32_t bytes;
    uint32_t time;
};

struct Tracker {
    uint32_t flags = 0;
    FcProgress start{};
    uint32_t consumedBytes = 0;
    uint32_t value = 0;
    uint32_t lastFlushTime = TimeGetRealMs();
    Sample samples[SAMPLES]{};
    uint32_t current = SAMPLES - 1;
    uint32_t next = 0;
};
Tracker s_track;

bool Holding() {
    return (s_track.flags & FLAG_HOLD) != 0;
}

// Files whose transfer ended since the tracking began (not those found present).
uint32_t TransferredFiles(const FcProgress& p) {
    const FcProgress& s = s_track.start;
    return (p.downloadIndex - p.presentCount) - (s.downloadIndex - s.presentCount);
}

// The bytes still expected: what the server announced of the file in progress and has not sent yet, and for
// each file it has not announced yet the average size of those it has (fetched or in progress).
// Why not a fixed guess once a size is known: a small first file (the dependency table) pulled the guess
// far below files of megabytes, and the bar stood near full with most of the bytes still to come.
uint64_t RemainingBytes(const FcProgress& p, uint32_t got) {
    const uint32_t downloading = p.downloadIndex != p.totalFileCount && p.currentSize != 0;
    ASSERT(p.downloadIndex + downloading <= p.totalFileCount);
    const uint32_t after = p.totalFileCount - downloading - p.downloadIndex;
    const uint64_t inProgress = p.currentSize - p.currentBytes;
    const uint32_t announced = TransferredFiles(p) + downloading;
    if (!after) return inProgress;
    if (!announced) return (uint64_t)after * GUESS_FILE_BYTES + GUESS_EXTRA_BYTES + inProgress;
    // Why the check: tracking that began within a file has counted less than that file's bytes so far.
    const uint64_t fetched = got > p.currentBytes ? got - p.currentBytes : 0;
    const uint64_t average = (fetched + (downloading ? p.currentSize : 0)) / announced;
    return after * average + inProgress;
}

// Why the bytes alone pace the value: a bar held back by the files still to expand stood still with every
// byte received; the phase tells the expansion apart, and 4096 still waits until every file is expanded.
uint32_t Estimate(const FcProgress& p) {
    if (Holding() || p.busy) return s_track.value;
    if (p.bloatIndex == p.totalFileCount) s_track.value = FULL;
    if (s_track.value == FULL) return FULL;
    const uint32_t got = p.totalBytes - s_track.start.totalBytes;
    // Why 64 bits: a long list of files still to come can be worth more bytes than 32 bits hold.
    const uint64_t remaining = RemainingBytes(p, got);
    uint32_t v = s_track.value;
    while (v != FULL - 1) {
        const uint32_t avail = got - s_track.consumedBytes;
        // The bytes one of the steps left is worth, rounded up.
        const uint64_t step = (avail + remaining + (FULL - 2) - v) / (FULL - 1 - v);
        if (avail < step) break;
        s_track.consumedBytes += (uint32_t)step;
        s_track.value = ++v;
    }
    return v;
}

void TakeSample(uint32_t got, uint32_t now) {
    if (got <= s_track.samples[s_track.current].bytes) return;
    s_track.current = s_track.next;
    s_track.next = (s_track.next + 1) % SAMPLES;
    s_track.samples[s_track.current] = {got, now};
}

// Bytes per second over the samples; a transfer that has gone quiet for more than twice the usual gap
// between samples counts the quiet time too, so the rate falls.
uint32_t Rate(uint32_t now) {
    uint64_t byteSum = 0, timeSum = 0;
    uint32_t n = 0;
    for (uint32_t k = s_track.next; k != s_track.current; k = (k + 1) % SAMPLES) {
        const Sample& a = s_track.samples[k];
        const Sample& b = s_track.samples[(k + 1) % SAMPLES];
        if (!a.bytes) continue;
        byteSum += b.bytes - a.bytes;
        timeSum += b.time - a.time;
        ++n;
    }
    if (!n) return 0;
    const uint32_t twiceAverage = (uint32_t)(timeSum * 2 / n);
    const uint32_t quiet = now - s_track.samples[s_track.current].time;
    if (quiet > twiceAverage) timeSum += quiet - twiceAverage;
    // Why 64 bits: a fast transfer brings more than 4 MiB into the window, whose product by 1000 would
    // wrap in 32 bits and show a rate far too small.
    return timeSum ? (uint32_t)((byteSum * 1000 + timeSum / 2) / timeSum) : 0;
}

} // namespace

void ITrackBegin(uint32_t holdAtZero, uint32_t loadingScreen) {
    const DnFileClient& fc = DnFc();
    fc.archiveFlush(0);
    s_track.flags = (holdAtZero ? FLAG_HOLD : 0) | (loadingScreen ? FLAG_LOADING_SCREEN : 0);
    fc.archivePoll();
    fc.getProgress(&s_track.start);
    s_track.lastFlushTime = TimeGetRealMs();
    s_track.consumedBytes = s_track.value = 0;
    for (Sample& s : s_track.samples) s = {};
    s_track.current = SAMPLES - 1;
    s_track.next = 0;
}

void ITrackEnd() {
    DnFc().archiveFlush(1);
    s_track.flags = 0;
}

void ITrackReleaseHold() {
    s_track.flags &= ~FLAG_HOLD;
}

uint32_t ITrackIsLoadingScreenActive() {
    return (s_track.flags & FLAG_LOADING_SCREEN) ? 1 : 0;
}

void ITrackGetBytes(int32_t state, const FcProgress* progress, uint32_t* bytes) {
    const bool counting = state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE;
    *bytes = counting ? progress->totalBytes - s_track.start.totalBytes : 0;
}

void ITrackGetState(int32_t state, const FcProgress* progress, uint32_t* change, uint32_t* percent,
                    uint32_t* value4096, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* filesLeft) {
    *bytes = *rate = 0;
    *filesLeft = -1;
    if (!DownloadIsEnabled()) {
        const uint32_t v = Holding() ? 0 : FULL;
        if (percent) *percent = v ? 100 : 0;
        if (value4096) *value4096 = v;
        *change = v ? 100 : 0;
        *phase = DOWNLOAD_PHASE_LOADING;
        return;
    }
    const uint32_t now = TimeGetRealMs();
    if (now - s_track.lastFlushTime >= FLUSH_MS) {
        s_track.lastFlushTime = now;
        DnFc().archiveFlush(0);
    }
    const FcProgress& p = *progress;
    const uint32_t v = Estimate(p);
    if (percent) *percent = v * 100 >> 12;
    if (value4096) *value4096 = v;
    const uint32_t got = p.totalBytes - s_track.start.totalBytes;
    TakeSample(got, now);
    *rate = Rate(now);
    switch (state) {
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_COMPLETE:
        *bytes = got;
        if (p.downloadIndex != p.totalFileCount) *phase = DOWNLOAD_PHASE_DOWNLOADING;
        else if (p.bloatIndex != p.totalFileCount) *phase = DOWNLOAD_PHASE_DECOMPRESSING;
        else *phase = v == FULL ? DOWNLOAD_PHASE_LOADING : DOWNLOAD_PHASE_CONNECTING;
        *filesLeft = (Holding() || p.busy) ? -1 : (int32_t)(p.totalFileCount - p.bloatIndex);
        break;
    case FILECLI_STATE_CONNECT_FAILURE:
        *phase = DOWNLOAD_PHASE_FAILED;
        break;
    case FILECLI_STATE_LOOKUP:
    case FILECLI_STATE_CONNECTING:
        *phase = DOWNLOAD_PHASE_CONNECTING;
        break;
    default:
        ASSERT_NO_CASE(state);
    }
    *change = (*phase << 22) + ((v * 819200u) & 0xFE000000u) + *bytes + *rate + (uint32_t)*filesLeft;
}
