/*
 * Parses a JSON text into a tree of JsonValue by recursive descent, so that a test can look up
 * members by key. parse() calls value(), which picks a reader by the first character; array() and
 * object() call value() again for what they hold. The readers share one position, i_, and move it
 * past what they accept. A false from one of them passes up through its callers and ends as
 * nullopt, so a half-filled value never reaches the test.
 */
#pragma once

// A small strict JSON reader for tests that check a command's JSON output: it parses one
// value (RFC 8259 grammar, \u escapes kept as their UTF-8) or fails.

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace waygrid::test {

// The kind tells which fields hold the value; the others keep their defaults. Strings are copied
// out of the text, so a value may outlive the text it was read from.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    // An object's members in the order written, as two lists (a pair would need the
    // type complete here).
    std::vector<std::string> memberKeys;
    // Parallel to memberKeys: entry i is the value of key i, so the two lists must grow together.
    std::vector<JsonValue> memberValues;

    // A linear search that returns the first match, so for a key written twice the earlier value
    // is found. On a value that is not an object the key list is empty and the result is null. The
    // pointer leads into this value and lasts no longer than it does.
    const JsonValue* find(std::string_view key) const {
        for (size_t i = 0; i < memberKeys.size(); ++i)
            if (memberKeys[i] == key) return &memberValues[i];
        return nullptr;
    }
    const std::vector<std::string>& keys() const { return memberKeys; }
};

// Holds a view, not a copy, so the text must stay alive until parse() returns. The position is not
// rewound: a reader serves for one parse.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // The one value of the text (white space around it allowed), or nullopt.
    std::optional<JsonValue> parse() {
        JsonValue v;
        if (!value(v)) return std::nullopt;
        space();
        // Anything left over is an error. This also catches what the readers stop short of: in
        // "01" the number ends after the 0, and in "nullx" the word ends before the x.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    std::string_view s_;
    size_t i_ = 0;

    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    // Moves on only when the whole word matches, so after a failure the next word can be tried at
    // the same place.
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    // Expects a fresh JsonValue: for null nothing is written, as Null is the default kind.
    bool value(JsonValue& v) {
        space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(v);
        if (c == '[') return array(v);
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return string(v.text);
        }
        if (literal("null")) return true;
        if (literal("true") || literal("false")) {
            v.kind = JsonValue::Kind::Bool;
            // The position is now just past the word: "true" ends in "ue", "false" in "se", so the
            // letter before the e tells them apart.
            v.boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';
            return true;
        }
        return numberValue(v);
    }
    // Walks the grammar first and converts afterwards, because strtod alone would also take forms
    // that JSON forbids, such as "+1", ".5" or "inf".
    bool numberValue(JsonValue& v) {
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
        // A leading zero stands alone; digits after it are left unread and make the caller fail.
        if (s_[i_] == '0')
            ++i_;
        else
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
                ++i_;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
                ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
                ++i_;
        }
        v.kind = JsonValue::Kind::Number;
        // strtod needs a terminated string, which a view into the text is not, hence the copy.
        v.number = std::strtod(std::string(s_.substr(start, i_ - start)).c_str(), nullptr);
        return true;
    }
    // Takes codes up to 0xFFFF, the most four hex digits can give. U+00E9 becomes the two bytes C3
    // A9, U+20AC the three bytes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    bool string(std::string& out) {
        ++i_; // the opening quote
        while (i_ < s_.size()) {
            // Unsigned, so that UTF-8 bytes from 0x80 up pass the control character test below
            // instead of counting as negative.
            const unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                const std::string hex(s_.substr(i_, 4));
                char* end = nullptr;
                const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
                // The conversion must have used all four characters: for "12G4" it stops at the G
                // and the string is refused.
                if (end != hex.c_str() + 4) return false;
                appendUtf8(out, static_cast<unsigned>(code));
                i_ += 4;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    bool array(JsonValue& v) {
        v.kind = JsonValue::Kind::Array;
        ++i_;
        space();
        // The empty array is settled here, since the loop demands a value after the bracket and
        // after each comma; that is why "[1,]" fails.
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
        for (;;) {
            JsonValue item;
            if (!value(item)) return false;
            v.items.push_back(std::move(item));
            space();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            return s_[i_++] == ']';
        }
    }
    bool object(JsonValue& v) {
        v.kind = JsonValue::Kind::Object;
        ++i_;
        space();
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
        for (;;) {
            space();
            std::string key;
            // The quote must be checked before string() runs, which skips one character without
            // looking at it.
            if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
            space();
            if (i_ >= s_.size() || s_[i_++] != ':') return false;
            JsonValue member;
            if (!value(member)) return false;
            // Key and value are added together once both are read, which keeps the lists the same
            // length. A repeated key is added again.
            v.memberKeys.push_back(std::move(key));
            v.memberValues.push_back(std::move(member));
            space();
            if (i_ >= s_.size()) return false;
            if (s_[i_] == ',') {
                ++i_;
                continue;
            }
            return s_[i_++] == '}';
        }
    }
};

} // namespace waygrid::test
