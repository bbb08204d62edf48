/*
 * Looks up a bold sans-serif face, reads its file whole and bakes the glyphs into the atlas with
 * stb_truetype. The face index travels with the path because a collection file holds several
 * faces. Failures before the bake leave the caller's font untouched, while a failed bake has
 * already reset the atlas. Glyph boxes and line metrics are filled in only after the bake
 * succeeds.
 */
#include "platform/gl/overlay_font.h"

#include <fontconfig/fontconfig.h>
#include <stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace waygrid {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

// A private fontconfig configuration, destroyed after the lookup: the process-wide one
// would stay allocated until exit.
bool findBoldSans(FontFile* out) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return false;
    bool found = false;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold"))) {
        // Both substitutions must precede the match: the first applies the configuration's rules,
        // which map the generic "sans-serif" to real families, and the second fills in properties
        // still unset.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
            if (found) {
                // The string belongs to `match`, so it is copied before the pattern is destroyed.
                out->path = reinterpret_cast<const char*>(file);
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
            }
            FcPatternDestroy(match);
        }
    }
    FcConfigDestroy(config);
    return found;
}

} // namespace

bool loadOverlayFont(OverlayFont& font, float pixelHeight, std::string* error) {
    FontFile file;
    if (!findBoldSans(&file)) {
        if (error) *error = "no sans-serif font found through fontconfig";
        return false;
    }
    std::ifstream in(file.path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that
    // cannot be opened gives an empty vector, which the next check reports.
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) {
        if (error) *error = "cannot read the font file " + file.path;
        return false;
    }
    // Turns the face index into a byte offset; it is negative when the file has no such face.
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), file.index);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, data.data(), offset)) {
        if (error) *error = "cannot use the font file " + file.path;
        return false;
    }

    font.atlas.assign(static_cast<size_t>(font.atlasWidth) * font.atlasHeight, 0);
    stbtt_bakedchar baked[OverlayFont::kCharCount];
    // A positive result is the first unused atlas row; zero or less means that some glyphs found
    // no room.
    if (stbtt_BakeFontBitmap(data.data(), offset, pixelHeight, font.atlas.data(), font.atlasWidth,
                             font.atlasHeight, OverlayFont::kFirstChar, OverlayFont::kCharCount,
                             baked) <= 0) {
        if (error) *error = "the overlay glyphs do not fit their atlas";
        return false;
    }
    for (int i = 0; i < OverlayFont::kCharCount; ++i) {
        OverlayFont::Glyph& g = font.glyphs[i];
        g.x0 = baked[i].x0;
        g.y0 = baked[i].y0;
        g.x1 = baked[i].x1;
        g.y1 = baked[i].y1;
        g.xOffset = baked[i].xoff;
        g.yOffset = baked[i].yoff;
        g.advance = baked[i].xadvance;
    }
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
    const float scale = stbtt_ScaleForPixelHeight(&info, pixelHeight);
    // Font units become whole pixels. With ascent 1900, descent -500 and a height of 16, the scale
    // is 16 / 2400, and 12.67 rounds to 13.
    font.ascent = std::round(static_cast<float>(ascent) * scale);
    font.lineHeight = pixelHeight;
    font.fontFile = file.path;
    return true;
}

} // namespace waygrid
