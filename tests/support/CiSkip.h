#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

// True in a CI run (CI=true), where a test that cannot get what it needs must not pass as
// skipped: tools/setup.sh provides all of it there.
inline bool RunsInCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// Skips the test on a developer's machine that lacks what it needs (a locale, a tool) and
// fails it in CI.
#define SKIP_OR_FAIL_IN_CI(reason)                                                                           \
    if (RunsInCi())                                                                                          \
        FAIL() << (reason) << " (tools/setup.sh provides it)";                                               \
    else                                                                                                     \
        GTEST_SKIP() << (reason)
