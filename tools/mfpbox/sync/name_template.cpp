/*
 * Turns a --name template into one file name. The constructor parses the template once into
 * pieces, so a mistake surfaces before any document is named; render() joins the pieces with a
 * document's values and passes the whole through safe_component(). Dates are printed with the
 * fields the device sent, without a shift to another time zone. numbered() works on a finished
 * name.
 */
#include "sync/name_template.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "base/exit_code.h"
#include "device/image_type.h"

namespace mfpbox::sync {

namespace {

bool is_unsafe(char c) {
    // char may be signed: without the cast the bytes of a UTF-8 sequence would be negative and
    // count as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

// The start of the extension ("." of ".pdf"), or npos; a dot at the start
// is no extension.
std::size_t extension_at(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // An extension has at most 10 bytes with its dot, so a dot early in a long title is not taken
    // for one.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 10) return std::string::npos;
    return dot;
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    // text[end] is the first byte dropped; while it is a continuation byte the cut moves back to
    // the sequence's start. "aé" (3 bytes) cut to 2 gives "a".
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::optional<SaveDate> read_save_date(const std::string& date) {
    SaveDate out;
    std::tm& when = out.when;
    char sep = 0;
    char tee = 0;
    // %n stores the characters consumed here and is not among the 8 conversions counted; the
    // fraction and zone are read from there.
    int used = 0;
    // Y-M-D or Y/M/D, then T or a space, then H:M:S; a fraction or zone may follow.
    if (std::sscanf(date.c_str(), "%4d%c%2d%*c%2d%c%2d:%2d:%2d%n", &when.tm_year, &sep,
                    &when.tm_mon, &when.tm_mday, &tee, &when.tm_hour, &when.tm_min, &when.tm_sec,
                    &used) != 8 ||
        (sep != '-' && sep != '/') || (tee != 'T' && tee != ' ') || when.tm_mon < 1 ||
        when.tm_mon > 12 || when.tm_mday < 1 || when.tm_mday > 31) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0: 2024-05 becomes 124 and 4.
    when.tm_year -= 1900;
    when.tm_mon -= 1;
    auto rest = static_cast<std::size_t>(used);
    if (rest < date.size() && date[rest] == '.') {
        ++rest;
        while (rest < date.size() && std::isdigit(static_cast<unsigned char>(date[rest]))) ++rest;
    }
    int hours = 0;
    int minutes = 0;
    if (rest < date.size() && date[rest] == 'Z') {
        out.utc_offset_seconds = 0;
    } else if (rest < date.size() && (date[rest] == '+' || date[rest] == '-') &&
               std::sscanf(date.c_str() + rest + 1, "%2d:%2d", &hours, &minutes) == 2) {
        // "-01:30" gives -5400. An offset without the colon does not match and leaves the value
        // unset, as if no zone were named.
        out.utc_offset_seconds = (date[rest] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    return out;
}

std::string format_save_date(const std::string& date, const std::string& format) {
    if (const auto read = read_save_date(date)) {
        char out[256];
        const std::size_t n = std::strftime(out, sizeof out, format.c_str(), &read->when);
        // strftime returns 0 when the result is empty or does not fit the buffer; the date is then
        // kept as sent.
        if (n > 0) return std::string(out, n);
    }
    std::string kept = date;
    for (char& c : kept) {
        if (c == ':') c = '-';
    }
    return kept;
}

NameTemplate::Piece NameTemplate::field(const std::string& inside, const std::string& hint) {
    if (inside == "box") return {Piece::kBox, ""};
    if (inside == "name") return {Piece::kName, ""};
    if (inside == "pages") return {Piece::kPages, ""};
    if (inside == "date") return {Piece::kDate, kDateFormat};
    // At least one character must follow "date:", so {date:} is refused as an unknown field.
    if (inside.rfind("date:", 0) == 0 && inside.size() > 5) return {Piece::kDate, inside.substr(5)};
    throw CommandError(EXIT_USAGE, "unknown field {" + inside + "} in --name" + hint);
}

NameTemplate::NameTemplate(std::string text) {
    const std::string hint =
        "; a --name template may use {box}, {name}, {date}, {date:FORMAT} (strftime, such as "
        "{date:%Y%m%d}) and {pages}, such as {name}.pdf";
    if (text.empty()) throw CommandError(EXIT_USAGE, "--name is empty" + hint);
    std::string literal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A closing brace that ends a field is skipped by i = close below, so one met here has no
        // opening brace.
        if (text[i] == '}') throw CommandError(EXIT_USAGE, "a lone } in --name" + hint);
        if (text[i] != '{') {
            literal += text[i];
            continue;
        }
        const std::size_t close = text.find('}', i);
        if (close == std::string::npos) {
            throw CommandError(EXIT_USAGE, "unknown field " + text.substr(i) + " in --name" + hint);
        }
        if (!literal.empty()) pieces_.push_back({Piece::kText, literal});
        literal.clear();
        pieces_.push_back(field(text.substr(i + 1, close - i - 1), hint));
        i = close;
    }
    if (!literal.empty()) pieces_.push_back({Piece::kText, literal});
}

std::string NameTemplate::default_for(const std::string& type) {
    // A document of joined pages is one file; the others a folder of pages.
    const auto row = image_type_named(type);
    if (row && row->joins_pages) return std::string("{name}.") + row->extension;
    return "{name}";
}

std::string NameTemplate::render(const NameFields& fields) const {
    std::string out;
    for (const Piece& piece : pieces_) {
        switch (piece.kind) {
            case Piece::kText:
                out += piece.text;
                break;
            case Piece::kBox:
                out += fields.box;
                break;
            case Piece::kName:
                out += fields.name;
                break;
            case Piece::kDate:
                out += format_save_date(fields.date, piece.text);
                break;
            case Piece::kPages:
                out += std::to_string(fields.pages);
                break;
        }
    }
    // Cleaned after joining, so literal text obeys the same rules as device values: box "user/1"
    // gives "user_1".
    return safe_component(out);
}

std::string NameTemplate::safe_component(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) out += is_unsafe(c) ? '_' : c;
    // Must come before the test of out[0], and ensures that the result is never empty.
    if (out.empty()) out = "_";
    if (out[0] == '.') out[0] = '_';
    if (out.size() <= kMaxBytes) return out;
    const std::size_t dot = extension_at(out);
    const std::string extension = dot == std::string::npos ? "" : out.substr(dot);
    // The extension is kept whole and the stem gives way: 250 bytes ending in ".pdf" become at
    // most 196 + 4.
    return cut_utf8(out.substr(0, out.size() - extension.size()), kMaxBytes - extension.size()) +
           extension;
}

std::string NameTemplate::numbered(const std::string& name, unsigned int n) {
    if (n <= 1) return name;
    const std::size_t dot = extension_at(name);
    const std::string suffix = "-" + std::to_string(n);
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace mfpbox::sync
