// MdlDeltaWriter.h: the encoders of the two delta codecs, for tests, benchmarks and fuzz seeds; never
// linked into the client. Each writes the shortest form, or with padded the longest one the form allows.
#pragma once

#include <cstdint>
#include <vector>

// Appends value as a step from previous (the smaller of the two magnitudes) in the word form.
void MdlEncodeWord(std::vector<uint8_t>* out, uint16_t value, uint16_t previous, bool padded);
// Appends a run of count non-decreasing values in the dword form, each predicted from the two before it.
void MdlEncodeDwords(std::vector<uint8_t>* out, const uint32_t* values, unsigned count, bool padded);
