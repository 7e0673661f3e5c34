#pragma once

#include <algorithm>
#include <sys/resource.h>

// Raises the process's descriptor limit for a scope (a socket at each end of a thousand
// loopback connections, say) and puts it back afterwards. Enough tells whether the system let
// it rise that far.
class TDescriptorLimit {
public:
    explicit TDescriptorLimit(rlim_t wanted) {
        ::getrlimit(RLIMIT_NOFILE, &Saved);
        rlimit raised = Saved;
        raised.rlim_cur = std::min(wanted, Saved.rlim_max);
        Enough = ::setrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur >= wanted;
    }
    ~TDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &Saved); }
    TDescriptorLimit(const TDescriptorLimit&) = delete;
    TDescriptorLimit& operator=(const TDescriptorLimit&) = delete;

    bool Enough = false;

private:
    rlimit Saved{};
};
