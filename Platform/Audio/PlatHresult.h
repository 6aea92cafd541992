// PlatHresult.h: the result codes that more than one of the audio interfaces answer with.
#pragma once

#include <cstdint>

typedef int32_t PlatHresult;
constexpr PlatHresult PLAT_E_FAIL = int32_t(0x80004005u);
constexpr PlatHresult PLAT_E_OUTOFMEMORY = int32_t(0x8007000Eu);
