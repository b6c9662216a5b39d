#pragma once

// Long work done in a child process, so that a stop can end it at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// Whether this build forks for such work. The address sanitizer's runtime
// cannot allocate safely in a child forked while other threads allocate, so
// its builds (GCC says so one way, Clang another) run the work on the
// calling thread.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINDREL_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TINDREL_ADDRESS_SANITIZER)
inline constexpr bool ChildWorkForks = false;
#else
inline constexpr bool ChildWorkForks = true;
#endif

// Runs the work in a child process and returns the bytes it produced, or
// nothing once the stop is requested: the child is then killed, whatever it
// is doing. So one long call that has no way to be interrupted honours a stop
// within it. The child has none of the other threads of this process: the
// work must not wait on them. Where no child can be made, or the child does
// not deliver, the work runs on the calling thread and raises what it raises.
std::optional<std::vector<uint8_t>>
RunInChildProcess(const std::function<std::vector<uint8_t>()>& Work,
                  const std::atomic<bool>& StopRequested);
