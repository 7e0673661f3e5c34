#pragma once

#include "platform/PathRule.h"

// Makes the path helpers follow another platform's path rule for the test's scope.
class TPathRuleScope {
public:
    explicit TPathRuleScope(const Platform::TPathRule& rule)
        : FRule(rule), FPrevious(Platform::SetPathRule(&FRule)) {}
    ~TPathRuleScope() { Platform::SetPathRule(FPrevious); }
    TPathRuleScope(const TPathRuleScope&) = delete;
    TPathRuleScope& operator=(const TPathRuleScope&) = delete;

    static Platform::TPathRule Backslash() { return {QChar(u'\\'), true}; }
    static Platform::TPathRule Slash() { return {QChar(u'/'), false}; }

private:
    Platform::TPathRule FRule;
    const Platform::TPathRule* FPrevious;
};
