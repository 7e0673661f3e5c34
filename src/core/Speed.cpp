#include "core/Speed.h"

#include "core/Numbers.h"

namespace {

// Stored speeds stay far from the limits; a product beyond them wraps instead of being
// undefined.
std::int32_t Scaled(std::int32_t value, std::int32_t factor) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * factor);
}

} // namespace

TSpeed& TSpeed::SetValue(std::int32_t value, std::int32_t decimals) {
    switch (decimals) {
    case 0:
        FValue = Scaled(value, 1000);
        break;
    case 1:
        FValue = Scaled(value, 100);
        break;
    case 2:
        FValue = Scaled(value, 10);
        break;
    case 3:
        FValue = value;
        break;
    default:
        break;
    }
    return *this;
}

std::int32_t TSpeed::GetValue(std::int32_t decimals) const {
    switch (decimals) {
    case 0:
        return FValue / 1000;
    case 1:
        return FValue / 100;
    case 2:
        return FValue / 10;
    default:
        return FValue;
    }
}

UnicodeString TSpeed::ToText(std::int32_t decimals) const {
    if (FValue == 0 || decimals < 0 || decimals > 3)
        return UnicodeString();
    return FormatFixed(GetValue(decimals), decimals);
}

TSpeed TSpeed::KmhToMph() const {
    // Both roundings to single precision belong to the rule: without the second, 4.857 km/h
    // would show as 3.017 mph instead of 3.018.
    const float kmh = static_cast<float>(FValue);
    const double product = static_cast<double>(kmh) * 0.621371192237334;
    const float mph = static_cast<float>(product);
    TSpeed result;
    result.FValue = static_cast<std::int32_t>(mph);
    return result;
}
