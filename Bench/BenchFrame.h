// BenchFrame.h: a frame system for the toolkit's benchmarks, on one event context that the benchmark drives
// by hand outside the worker pool.
#pragma once

#include "Engine/Gr/Gr.h"

// Starts the context and the frame system over device, whose handle it takes over (null: a device on the
// recording back end); the destructor ends both and closes the device. One at a time; the benchmark's thread.
class CBenchFrameSystem {
public:
    explicit CBenchFrameSystem(HGrDevice device = nullptr);
    ~CBenchFrameSystem();
    CBenchFrameSystem(const CBenchFrameSystem&) = delete;
    CBenchFrameSystem& operator=(const CBenchFrameSystem&) = delete;
    // Gives the frame system the window a client has, width x height (1024 x 768 unless given) at 96 DPI, in
    // one pass: from then on every pass in which time steps lays the frames out and draws them, as the
    // client's frame loop does. Call before any pass of the benchmark's own; the destructor forgets the window
    // again.
    void OpenWindow(uint32_t width = 1024, uint32_t height = 768);

private:
    bool m_window = false;
};

// Gives the frame system's text one width for every character: a font of 14-pixel cells whose glyph file is
// absent, so each character takes the default advance of (14 + 3) / 4 = 4 units, as a fixed-advance peer
// lays it out. Call after constructing the system.
constexpr float BENCH_FRAME_ADVANCE = 4;
void BenchFrameUseFixedAdvanceFont();
