// The processors this process may run on.
#include "processors.h"

#include <algorithm>
#include <sched.h>
#include <thread>

// A container, taskset or a cluster's job slot can allow fewer than the
// machine has.
uint32_t ProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return std::max(1, CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());
}
