#pragma once

#include <QChar>

namespace Platform {

// How the platform writes paths: the character between directories, and whether a drive
// letter ends with a colon (where it does not, a colon is an ordinary character of a name).
struct TPathRule {
    QChar Separator;
    bool DriveColon = false;
};

// The rule of the platform the program runs on, or the one a test installed.
TPathRule PathRule();

// Installs a rule (nullptr for the platform's own) and returns the one it replaces. Only
// tests install one, to check the helpers under another platform's rule.
const TPathRule* SetPathRule(const TPathRule* rule);

} // namespace Platform
