// SmxOutputOpenAlLocal.h: test seam of the OpenAL output: a table of entry points in place of the system's
// library (a null entry counts as a name the library lacks).
#pragma once

#include "Smx/src/SmxOutputOpenAl.h"

namespace Smx {

// From now on outputs that load the library take these entry points; null goes back to the library.
void openAlUseFunctions(const OpenALFunctions* functions);

} // namespace Smx
