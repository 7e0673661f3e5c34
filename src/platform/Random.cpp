#include "platform/Random.h"

#include "platform/Seam.h"

#include <cstdlib>

namespace {

Platform::TSeam<Platform::TRandomSource> InstalledRandomSource;

static_assert((static_cast<unsigned long long>(RAND_MAX) + 1) % 32768 == 0,
              "the reduction to 15 bits expects a generator range that is a power of two");

} // namespace

namespace Platform {

TRandomSource* SetRandomSource(TRandomSource* source) {
    return InstalledRandomSource.Set(source);
}

int RandomDraw15() {
    if (TRandomSource* source = InstalledRandomSource.Get())
        return source->Next();
    // glibc's generator gives 31 bits; the callers' arithmetic is built on 15, so keep the top 15.
    const unsigned long long draw = static_cast<unsigned long long>(std::rand());
    return static_cast<int>(draw * 32768 / (static_cast<unsigned long long>(RAND_MAX) + 1));
}

} // namespace Platform
