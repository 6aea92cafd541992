// CpsSummary.h: the appearance summary of a player's composite; its calls and record are part of the
// composite API (CpsApi.h).
#pragma once

#include "Vq/Composite/CpsApi.h"
