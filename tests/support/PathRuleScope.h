#pragma once

#include "SeamScope.h"
#include "platform/PathRule.h"

// Makes the path helpers follow another platform's path rule for the test's scope.
class TPathRuleScope : public TSeamValueScope<Platform::TPathRule> {
public:
    explicit TPathRuleScope(const Platform::TPathRule& rule) : TSeamValueScope(Platform::SetPathRule, rule) {}

    static Platform::TPathRule Backslash() { return {QChar(u'\\'), true}; }
    static Platform::TPathRule Slash() { return {QChar(u'/'), false}; }
};
