// GmPerf.h: the performance display (view child 7 "Perf", with the command-line flag "perf"): a one-line text
// of the frame rate and traffic refreshed once a second, and a "Sounds" performance graph of the sound
// engine's counters fed every rendered frame. Displays share the graph and the refresh timer, which live from
// the first display's creation to the last one's destruction. The game thread. No base procedure.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

constexpr uint32_t GM_PERF_TEXT = 1115;
constexpr unsigned GM_PERF_SERIES = 5;
constexpr unsigned GM_PERF_TEXT_LAYER = 6;
constexpr float GM_PERF_REFRESH_SECONDS = 1.0f;

int32_t GmPerfProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// One sample of the five series from the sound counters (statistic 3 in mebibytes).
void GmPerfSample(float values[GM_PERF_SERIES]);
// The text display frame shows (decoded); null before its first text is decoded or for another frame.
const wchar* GmPerfGetShownText(uint32_t frame);
// The shared graph; null while no display exists.
HGrPerfGraph GmPerfGetGraph();

// What the display asks of the graphics core, the sound engine and the message layer, as one table tests
// replace.
struct GmPerfCalls {
    HGrPerfGraph (*graphCreate)(); // the "Sounds" graph of five series
    void (*graphClose)(HGrPerfGraph graph);
    void (*graphAddSample)(HGrPerfGraph graph, const float* values);
    uint32_t (*grCounter)(unsigned counter, unsigned period);
    unsigned (*soundStat)(unsigned index);
    unsigned (*netRate)(unsigned counter); // 0 received, 1 sent; bytes per second
};
GmPerfCalls GmPerfDefaultCalls();
// Replaces the table; null restores the real calls.
void GmPerfSetCallsForTest(const GmPerfCalls* calls);
