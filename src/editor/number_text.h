#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace waygrid {

// Numbers as the dialogs and the printed output write and read them: "%f" (six decimals)
// and "%d", always with the C locale's decimal point whatever the process locale is.

// "%f" of the value (as printf would write the float promoted to double).
std::string formatFixed(float value);
// "%f" into a fixed text buffer (truncated to fit, always terminated).
void formatFixed(char* buffer, size_t size, float value);
void formatInt(char* buffer, size_t size, int value);

// Reads a number the way "%f" scans one: leading white space, an optional sign, then the
// longest number that fits (trailing text is ignored). Values beyond the float range read
// as ±infinity, as scanning would give. None when no number starts the text.
std::optional<float> parseFloatText(std::string_view text);
// Reads an integer the way "%d" scans one; values beyond the int range give none.
std::optional<int> parseIntText(std::string_view text);

} // namespace waygrid
