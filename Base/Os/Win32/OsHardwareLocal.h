// OsHardwareLocal.h: the hardware check's workload, its expected seeds and its state.
#pragma once

#include <cstdint>

constexpr unsigned OS_HW_BLOCKS = 8;
constexpr unsigned OS_HW_BLOCK_ELEMENTS = 65536;
constexpr unsigned OS_HW_ROUNDS = 1024;

// Seeds a sound processor gives after each round (OsHardwareTable.cpp).
extern const uint32_t OS_HW_EXPECTED[OS_HW_ROUNDS];

// Fills a block with 1.0, 2.0, ... 65536.0.
void OsHardwareRefill(double* block);
// One work step: 1,024 rounds of mixed integer and floating-point work on a block; the new seed.
uint32_t OsHardwareWork(double* block, uint32_t seed);

struct OsHardwareState {
    double* buffer; // OS_HW_BLOCKS blocks
    uint32_t seeds[OS_HW_BLOCKS];
    unsigned block;
    uint32_t round; // OS_HW_ROUNDS or more: the next steps refill
    bool failed;
    uint64_t totalSteps;
    uint64_t totalMs;
};

// Runs the steps of one call on state (the buffer must exist): the number of steps done.
unsigned OsHardwareRun(OsHardwareState* state, unsigned budgetMs);
