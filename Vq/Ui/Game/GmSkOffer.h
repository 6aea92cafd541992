// GmSkOffer.h: the server's capture offer as the game view hands it to the skill capture dialog. The game
// thread.
#pragma once

#include "Vq/Char/CharMsgUi.h"

#include <cstdint>
#include <vector>

// The character module's lists record (0x10000052: list 1 the defeated bosses, list 0 their skills) as the
// capture dialog's words {bossCount, bosses, skillCount, skills}, in *words. false, with an Error line and
// *words empty, when a list counts values it does not carry.
bool GmSkCaptureOffer(const CharUiLists& lists, std::vector<uint32_t>* words);
