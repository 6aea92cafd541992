// SmxProfile.h: the profiler server: one process-wide listener on 127.0.0.1 serving live statistics to
// profiling tools. Every 50 ms or more of the system's update it accepts a client, lets its probes (the
// DSP graph's shape, the mixer's CPU use) make packets, reads the clients' subscriptions and sends each
// client the packet kinds it subscribed to, each at most once per its interval. Host's update thread only.
#pragma once

#include "Smx/Smx.h"

#include <cstdint>

namespace Smx {

class SystemI;

constexpr unsigned PROFILE_DEFAULT_PORT = 9264;
constexpr unsigned PROFILE_TICK_MS = 50;
constexpr unsigned PROFILE_HEADER_BYTES = 12;
constexpr unsigned PROFILE_DSP_RECORD_BYTES = 45;
constexpr unsigned PROFILE_CPU_PACKET_BYTES = 24;
constexpr unsigned PROFILE_QUEUE_STEP = 16384;
constexpr unsigned PROFILE_MAX_REQUEST = 16384;
constexpr unsigned PROFILE_BODY_WAIT_MS = 100; // a request's body must have arrived within this
constexpr int PROFILE_SUBSCRIPTIONS = 32;

enum : uint8_t {
    PROFILE_KIND_SUBSCRIBE = 0,
    PROFILE_KIND_DSP = 1,
    PROFILE_KIND_CPU = 3,
    PROFILE_KIND_FREE = 255,
};

// Starts the profiler on 127.0.0.1:port (0: 9264) for one more system; the first call listens, later
// ones count the user. RESULT_SOCKET_FAILED (with an Error line) when it cannot listen.
Result createProfiler(unsigned port);
// The probes, once per process while the profiler runs; further calls do nothing.
Result registerDSPProbe();
Result registerCPUProbe();
// Undo one system's createProfiler and registrations; the last one stops the probes, drops every client
// and closes the listener.
Result unregisterCPUProbe();
Result unregisterDSPProbe();
Result releaseProfiler();
// One update's elapsed milliseconds; RESULT_NOT_STARTED without a profiler. A client's failure drops
// that client (and is returned); a probe's failure is returned.
Result updateProfiler(SystemI* system, unsigned elapsedMs);
// Queues packet (size from its first 4 bytes, kind and sub-kind at 8 and 9; the time stamp is written
// here) to every subscribed client whose interval has passed. RESULT_SOCKET_BUSY when a client's socket
// took nothing more (the packet is lost for it).
Result sendToAll(uint8_t* packet);

// The port the profiler listens on; 0 without one.
unsigned profilerPort();

} // namespace Smx
