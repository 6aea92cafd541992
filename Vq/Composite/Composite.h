// Composite.h: the composite-model module's start and stop, which the client start and shut-down call.
#pragma once

void CompositeInitialize(); // the game thread
void CompositeShutdown();
