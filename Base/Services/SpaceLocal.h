// SpaceLocal.h: the scratch-block cache's teardown and figures, for process exit and tests.
#pragma once

// Frees every block; a block still lent out asserts "spaceReleased". The cache is empty and usable after it.
// Runs at process exit; tests call it to start from an empty cache. Any thread.
void SpaceReleaseAll();

// Blocks that exist (lent out or free) and blocks free, into the non-null pointers.
void SpaceGetCounts(unsigned* blocks, unsigned* freeBlocks);
