// Runs part of a test in a child process whose address space may grow only by a
// given amount, so that "memory that cannot be had" can be tested without taking
// the machine's memory. Not available under AddressSanitizer, which reserves far
// more address space than any limit would allow.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace orb_test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryLimitWorks = false;
#else
constexpr bool kMemoryLimitWorks = true;
#endif
#else
constexpr bool kMemoryLimitWorks = true;
#endif

// Runs body in a forked child limited to its present address space plus extraBytes
// and returns body's result as the child's exit status (-1 if it did not exit).
inline int RunWithMemoryLimit(size_t extraBytes, const std::function<int()>& body) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        size_t pages = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        int status = body();
        std::fflush(nullptr);
        _exit(status);
    }
    int raw = 0;
    if (child < 0 || waitpid(child, &raw, 0) != child) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace orb_test
