// Mp3Cpu.cpp: the processor probe that chooses the windowing form; tests replace it.
#include "Engine/Sound/Mp3/Mp3Local.h"

#include <cpuid.h>

namespace {

unsigned ProbeCpu() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & (1u << 23)))
        return 0;
    unsigned bits = 1;
    if (edx & (1u << 25))
        bits |= 4;
    return bits;
}

Mp3CpuProbe s_probe = ProbeCpu;

} // namespace

unsigned Mp3CpuFeatures() {
    return s_probe();
}

void Mp3SetCpuProbe(Mp3CpuProbe probe) {
    s_probe = probe ? probe : ProbeCpu;
    g_mp3UseSse = (Mp3CpuFeatures() & 4) ? 1 : 0;
}
