// ObContext.h: the observer UI context, a placeholder the game UI context owns: ObContextCreate,
// ObContextReset and ObContextDestroy (GmContextParts.h) make, check and free it. The game thread.
#pragma once

// Whether the context exists (between ObContextCreate and ObContextDestroy).
bool ObContextExists();
