/*
 * Answers an installed rule when a test set one, or else the rule of the platform the program was
 * compiled for: backslash with drive colons on Windows, slash without them elsewhere.
 */
#include "platform/PathRule.h"

#include "platform/Seam.h"

#include <QtGlobal>

namespace {

Platform::TSeam<const Platform::TPathRule> InstalledPathRule;

} // namespace

namespace Platform {

TPathRule PathRule() {
    if (const TPathRule* rule = InstalledPathRule.Get())
        return *rule;
#ifdef Q_OS_WIN
    return {QChar(u'\\'), true};
#else
    return {QChar(u'/'), false};
#endif
}

const TPathRule* SetPathRule(const TPathRule* rule) {
    return InstalledPathRule.Set(rule);
}

} // namespace Platform
