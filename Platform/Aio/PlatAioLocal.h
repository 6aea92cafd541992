// PlatAioLocal.h: the file transfers' seam for tests: refusing a transfer as it starts.
#pragma once

#include "Platform/Aio/PlatAio.h"

// Test seam: called with each request as it starts (on the starting thread); a nonzero answer refuses
// it with that code. Null: nothing refused. Set it while no transfer starts.
typedef unsigned (*FPlatAioRefuse)(const PlatAioRequest* request);
void PlatAioTestSetRefuse(FPlatAioRefuse refuse);
