#pragma once

namespace Platform {

// Where random draws come from. The program installs none and uses the C run time's
// generator, never seeded; tests install a source that answers the draws they choose.
class TRandomSource {
public:
    // The next draw, from 0 to 32767.
    virtual int Next() = 0;

protected:
    ~TRandomSource() = default;
};

// Installs a source (nullptr for the C run time's generator) and returns the one it replaces.
TRandomSource* SetRandomSource(TRandomSource* source);

// The next draw from 0 to 32767 of the installed source.
int RandomDraw15();

} // namespace Platform
