/*
 * Converts numbers to and from the text of the editor's fields, following the conventions of "%f"
 * and "%d" but through to_chars and from_chars, so the decimal point is a dot in every locale. The
 * formatters cut their output to the caller's buffer; the parsers skip leading white space, take
 * the sign themselves, ignore what follows the number and return nullopt when there is none.
 */
#include "editor/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace waygrid {

namespace {

// Skips what "%f" and "%d" skip before a number: white space.
std::string_view skipSpace(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    return text.substr(i);
}

} // namespace

std::string formatFixed(float value) {
    // The longest finite result, -FLT_MAX, takes 1 + 39 + 1 + 6 = 47 characters, so nothing is cut
    // here.
    char buffer[64];
    formatFixed(buffer, sizeof buffer, value);
    return buffer;
}

void formatFixed(char* buffer, size_t size, float value) {
    if (size == 0) return;
    char text[512]; // "%f" of FLT_MAX has 39 digits before the point
    auto result =
        std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    size_t length = result.ec == std::errc() ? static_cast<size_t>(result.ptr - text) : 0;
    // Keeps one byte for the terminator and drops digits from the right: 12.5 is written as
    // "12.500000", and a buffer of 5 receives "12.5".
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void formatInt(char* buffer, size_t size, int value) {
    if (size == 0) return;
    char text[16];
    // The error code needs no check: the longest 32-bit value, -2147483648, has 11 characters.
    auto result = std::to_chars(text, text + sizeof text, value);
    size_t length = static_cast<size_t>(result.ptr - text);
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

std::optional<float> parseFloatText(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // from_chars accepts a minus of its own, so without this test "+-5" would be read as a number.
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    // "%f" also reads hexadecimal floats ("0x1.8p1"); from_chars wants them without the prefix.
    std::chars_format format = std::chars_format::general;
    // A digit or point must follow the prefix; otherwise the text stays decimal and "0xg" reads as
    // 0, stopping at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        (std::isxdigit(static_cast<unsigned char>(text[2])) || text[2] == '.')) {
        text.remove_prefix(2);
        format = std::chars_format::hex;
    }
    float value = 0.0f;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the float range: read as a double and let the conversion give ±infinity or
        // the nearest tiny value, as scanning "%f" does.
        double wide = 0.0;
        auto again =
            std::from_chars(text.data(), text.data() + text.size(), wide, std::chars_format::general);
        if (again.ec == std::errc::result_out_of_range) {
            // Beyond even the double range: the digits before the exponent tell which way.
            bool tiny = false;
            size_t e = text.find_first_of("eE");
            // So "1e-400" becomes 0 and "1e400" infinity.
            if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') tiny = true;
            wide = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        } else if (again.ec != std::errc()) {
            return std::nullopt;
        }
        // Compared before the cast, since converting a double beyond the float range is undefined.
        // "1e39" takes this path and gives infinity; the sign is applied at the end.
        if (wide > std::numeric_limits<float>::max())
            value = std::numeric_limits<float>::infinity();
        else
            value = static_cast<float>(wide);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<int> parseIntText(std::string_view text) {
    text = skipSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Wider than int because the sign is applied afterwards: 2147483648 fits an int only once
    // negated. Values outside the int range give nullopt instead of wrapping.
    long long value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (result.ec != std::errc()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace waygrid
