/*
 * Picks an installed font able to draw a given text. The text is decoded into code points,
 * fontconfig sorts its candidates for Simplified Chinese, and the first one whose character set
 * holds every code point wins.
 */
#include "platform/sdl/cjk_font.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <vector>

namespace waygrid {

namespace {

std::vector<uint32_t> decodeUtf8(std::string_view text) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0xE6 is below 0xF0, so two.
        size_t extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (i + extra >= text.size() && extra > 0) break; // truncated sequence
        // The mask keeps the lead byte's payload bits. For E6 85 A2 it is 0x0F, giving 0x6, then
        // 0x185, then 0x6162.
        uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

} // namespace

std::string_view programCjkTexts() {
    return "慢中快确定属性闹妖了亲娘类俄堤身阿我地神的没有引用咋删重复，我没加";
}

std::optional<FontFace> findCjkFont(std::string_view needed) {
    if (!FcInit()) return std::nullopt;
    std::optional<FontFace> found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn"));
    if (!pattern) return std::nullopt;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted candidates: the first match may lack CJK (a Latin default), so test each.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::vector<uint32_t> chars = decodeUtf8(needed);
    for (int i = 0; set && i < set->nfont && !found; ++i) {
        FcPattern* font = set->fonts[i];
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        int index = 0;
        // A candidate without a character set cannot be tested, and one without a file cannot be
        // loaded, so both are passed over; a missing index means face 0.
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        // Text that yields no code points matches no font, instead of accepting the first
        // candidate.
        bool all = !chars.empty();
        for (uint32_t c : chars)
            if (!FcCharSetHasChar(charset, c)) {
                all = false;
                break;
            }
        // The path is copied here because `file` points into the set destroyed below.
        if (all) found = FontFace{reinterpret_cast<const char*>(file), index};
    }
    if (set) FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return found;
}

} // namespace waygrid
