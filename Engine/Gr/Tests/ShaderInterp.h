// ShaderInterp.h: test support: runs a vertex program's bytecode (vs_1_1 to vs_3_0, the arithmetic subset)
// on one vertex, as the device would, so generated and translated programs can be checked by their results.
#pragma once

#include <cstdint>
#include <string>

struct ShaderVec {
    float v[4];
};

// The registers of one run. Inputs and constants are set by the caller; outputs are read after the run.
struct ShaderMachine {
    ShaderVec input[16];
    ShaderVec constant[320];
    ShaderVec temp[32];
    ShaderVec addr;          // a0
    ShaderVec position, fog; // oPos, oFog (.x)
    ShaderVec colour[2];     // oD0, oD1
    ShaderVec texCoord[8];   // oT0..oT7
    ShaderVec output[12];    // o0..o11 of vs_3_0
    unsigned written;        // bit 0 oPos, 1 oFog, 2-3 oD0-1, 4-11 oT0-7
    unsigned components[12]; // per output of written: the components written (bit 0 x .. bit 3 w)
};

// Runs count tokens on machine; false with a reason in error for what it cannot run (an unknown opcode, a
// register out of range, a stream without an end).
bool ShaderInterpRun(const uint32_t* tokens, unsigned count, ShaderMachine* machine, std::string* error);
