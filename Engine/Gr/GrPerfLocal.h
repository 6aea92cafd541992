// GrPerfLocal.h: what the device and the core's own modules use of the counters and graphs.
#pragma once

#include "Engine/Gr/DdiObject.h"

class CGrPerfGraph;

// Adds to any counter (the core's own modules). The game thread.
void GrPerfAdd(unsigned counter, uint32_t value);
// Records the frame that just ended; once per GrDeviceEndFrame.
void GrPerfFrameStep();
// A graph object with one reference, for a holder that keeps no handle (the device's frame-time graph).
CGrPerfGraph* GrPerfGraphCreateObject(const wchar* title, unsigned seriesCount,
                                      const wchar* const* seriesNames, const uint32_t* seriesColors,
                                      const GrPerfRange* range, unsigned toggleCount,
                                      const wchar* const* toggleNames);
// Sets the graph's newest sample and queues it in queue 2 of the device of context contextId.
void GrPerfGraphAddSampleObject(CGrPerfGraph* graph, const float* values, uint32_t contextId);
void GrPerfGraphRelease(CGrPerfGraph* graph);
// Test seam: forgets the frame records and starts again with one record of zeros stamped now.
void GrPerfReset();
