#pragma once

#include "SeamScope.h"
#include "platform/Random.h"

#include <deque>

// A random source that answers the draws a test lists, installed for the test's scope; it
// counts the draws so that a test can see that none was taken.
class TScriptedRandom : public Platform::TRandomSource {
public:
    int Next() override {
        ++Draws;
        if (Script.empty())
            return 0;
        const int k = Script.front();
        Script.pop_front();
        return k;
    }

    std::deque<int> Script;
    int Draws = 0;

private:
    TSeamScope<Platform::TRandomSource> FScope{Platform::SetRandomSource, this};
};
