#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace waygrid {

// A font file and the face index inside it (collections such as .ttc hold several faces).
struct FontFace {
    std::string path;
    int index = 0;
};

// Asks fontconfig for a Simplified Chinese face that has every character of `needed`
// (UTF-8). Nullopt when none is installed.
std::optional<FontFace> findCjkFont(std::string_view needed);

// Every text with Chinese characters that the program itself shows; the glyph atlas is
// built so that each of them draws with real glyphs.
std::string_view programCjkTexts();

} // namespace waygrid
