// EventSecret.h: posted records that carry a secret. The recorder writes the secret's bytes as zeros, so
// no recording holds it, and the queue's copy of such a record is wiped once its handlers ran.
#pragma once

#include <cstdint>

// Marks bytes [offset, offset + bytes) of the data of posted records of type as secret (bytes 0 forgets
// the type). At most 8 types; more asserts. Any thread.
void EventSetSecretRange(uint32_t type, unsigned offset, unsigned bytes);
