#pragma once

#include <cstdint>

// A colour 0xAARRGGBB: alpha in the top byte, then red, green and blue.
using TAlphaColor = std::uint32_t;
