// Convert.h: conversion chains, which run a range of byte-array converters one after another.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

// One conversion step: reads inBytes of inData and fills outArray, which it receives empty. Returns false
// when it cannot convert the input (it then logs why).
typedef bool (*FConverter)(unsigned inBytes, const uint8_t* inData, void* context, TArray<uint8_t>* outArray);

// Runs converters[first] to converters[last - 1], each on the previous one's output (the first on inData),
// and leaves the newest data reached in outArray: the last output, or a copy of inData when no step ran or
// the first failed. A null converter or a failing one stops the chain. Returns the index it stopped at, last
// when every step succeeded. inData must not lie inside outArray. Runs on the caller's thread.
unsigned ConvertChain(unsigned inBytes, const void* inData, unsigned first, unsigned last,
                      const FConverter* converters, void* context, TArray<uint8_t>* outArray);
