// Composite.h: the composite-model module's start and stop, which the client start and shut-down call.
#pragma once

// Loads the composite data file: false (with Error lines naming the file) when it is missing or corrupt, and
// the client start cannot go on. The game thread.
bool CompositeInitialize();
void CompositeShutdown();
