#pragma once

#include "platform/UnicodeString.h"

#include <cstdint>

// A speed in thousandths of its unit: km/h as the logger and the database give it, mph after
// KmhToMph. The holder knows which unit it asked for.
class TSpeed {
public:
    TSpeed() = default;

    // Sets the speed from a number with 0 (whole units) to 3 (thousandths) decimals; any other
    // count leaves the speed as it was.
    TSpeed& SetValue(std::int32_t value, std::int32_t decimals);
    // The speed with 0 to 3 decimals, surplus digits cut; any other count gives thousandths.
    std::int32_t GetValue(std::int32_t decimals) const;

    // A later lap wins a speed point only when strictly faster.
    bool operator>(const TSpeed& other) const { return FValue > other.FValue; }

    // The speed with 0 to 3 decimals and the user's decimal separator, surplus digits cut; an
    // empty text for a speed of 0 or any other count.
    UnicodeString ToText(std::int32_t decimals) const;

    // The same speed in mph; this one is unchanged.
    TSpeed KmhToMph() const;

private:
    std::int32_t FValue = 0;
};
