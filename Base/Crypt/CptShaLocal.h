// CptShaLocal.h: the hashes' seam for tests and benchmarks: the processor's SHA instructions.
#pragma once

#include "Base/Crypt/CptSha.h"

// Test seam: whether the processor's SHA instructions are there, and whether to use them (default: when
// there). Set it only while nothing hashes.
bool CptShaHasAccel();
void CptShaUseAccel(bool use);
