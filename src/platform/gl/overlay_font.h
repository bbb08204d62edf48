#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace waygrid {

// A bold sans-serif face baked once into a one-channel atlas for the timing overlay:
// printable ASCII, at a cell height of `pixelHeight` (ascent plus descent).
struct OverlayFont {
    struct Glyph {
        uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // atlas rectangle
        float xOffset = 0.0f, yOffset = 0.0f;    // from the pen on the baseline
        float advance = 0.0f;
    };
    static constexpr int kFirstChar = 32;
    static constexpr int kCharCount = 95;

    int atlasWidth = 256;
    int atlasHeight = 128;
    std::vector<uint8_t> atlas;
    Glyph glyphs[kCharCount];
    float ascent = 0.0f;     // baseline below the top of a line
    float lineHeight = 0.0f; // distance between the tops of two lines
    std::string fontFile;
};

// Finds a bold sans-serif font through fontconfig and bakes it. False (with the reason)
// when no usable font is installed.
bool loadOverlayFont(OverlayFont& font, float pixelHeight, std::string* error);

} // namespace waygrid
