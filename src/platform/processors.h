#pragma once

// How many processors the process may use.

#include <cstdint>

// Number of processors this process may run on, at least 1.
uint32_t ProcessorCount();
