#include "platform/PathRule.h"

#include <QtGlobal>

namespace {

const Platform::TPathRule* Installed = nullptr;

} // namespace

namespace Platform {

TPathRule PathRule() {
    if (Installed)
        return *Installed;
#ifdef Q_OS_WIN
    return {QChar(u'\\'), true};
#else
    return {QChar(u'/'), false};
#endif
}

const TPathRule* SetPathRule(const TPathRule* rule) {
    const TPathRule* previous = Installed;
    Installed = rule;
    return previous;
}

} // namespace Platform
