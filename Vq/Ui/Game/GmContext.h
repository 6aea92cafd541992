// GmContext.h: the game view's own UI context, made, reset and destroyed with the interface's (UiContext.h).
// The game thread.
#pragma once

void GmContextCreate();
void GmContextDestroy();
void GmContextReset(); // a change of player
