// CpsSummary.h: the appearance summary of the controlled player's composite (its appearance word,
// profession and the composites it wears with their colours), for the character summary the interface
// uploads. A stand-in until the composite module is built: it answers what a test scripted. The game thread.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

HANDLE_DECLARE(HCompositePlayer);

constexpr unsigned CPS_SUMMARY_MAX_ENTRIES = 5;

struct CpsSummary {
    uint32_t appearance; // the appearance word
    uint32_t profession; // the primary profession, 0..10
    uint32_t count;      // entries in use, at most CPS_SUMMARY_MAX_ENTRIES
    uint32_t compositeIds[CPS_SUMMARY_MAX_ENTRIES];
    uint32_t colours[CPS_SUMMARY_MAX_ENTRIES];
    uint32_t extras[CPS_SUMMARY_MAX_ENTRIES];
};

// The controlled player's composite (null: none): the stand-in only reports the call.
void CpsSetControlled(HCompositePlayer composite);
// Fills *summary from the controlled composite (the one CpsSetControlled named): 1, or 0 when there is none.
uint32_t CpsGetSummary(CpsSummary* summary);
// 1 when the composite id names an item.
uint32_t CpsIsItem(uint32_t compositeId);

// The stand-in's script: the controlled composite's summary (null: none) and the first composite id of the
// item range. Until a test scripts it there is no controlled composite and every id from 1 on is an item.
void CpsSummaryStandInScript(const CpsSummary* summary, uint32_t firstItemId);
