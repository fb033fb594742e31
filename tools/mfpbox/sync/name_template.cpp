#include "sync/name_template.h"

#include "base/exit_code.h"

namespace mfpbox::sync {

namespace {

bool is_unsafe(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
}

// The start of the extension ("." of ".pdf"), or npos; a dot at the start
// is no extension.
std::size_t extension_at(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 10) return std::string::npos;
    return dot;
}

// Cuts text to at most max bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

NameTemplate::NameTemplate(std::string text) : text_(std::move(text)) {
    static const char* const kFields[] = {"{box}", "{name}", "{date}", "{pages}"};
    const std::string hint =
        "; a --name template may use {box}, {name}, {date} and {pages}, such as {name}.pdf";
    if (text_.empty()) throw CommandError(EXIT_USAGE, "--name is empty" + hint);
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] == '}') throw CommandError(EXIT_USAGE, "a lone } in --name" + hint);
        if (text_[i] != '{') continue;
        const std::size_t close = text_.find('}', i);
        const std::string field =
            close == std::string::npos ? text_.substr(i) : text_.substr(i, close - i + 1);
        bool known = false;
        for (const char* f : kFields) known = known || field == f;
        if (!known) throw CommandError(EXIT_USAGE, "unknown field " + field + " in --name" + hint);
        i = close;
    }
}

std::string NameTemplate::default_for(const std::string& type) {
    if (type == "pdf") return "{name}.pdf";
    if (type == "tiff") return "{name}.tiff";
    return "{name}";
}

std::string NameTemplate::render(const NameFields& fields) const {
    std::string out;
    for (std::size_t i = 0; i < text_.size(); ++i) {
        if (text_[i] != '{') {
            out += text_[i];
            continue;
        }
        const std::size_t close = text_.find('}', i);
        const std::string field = text_.substr(i + 1, close - i - 1);
        if (field == "box") {
            out += fields.box;
        } else if (field == "name") {
            out += fields.name;
        } else if (field == "date") {
            out += fields.date;
        } else {
            out += std::to_string(fields.pages);
        }
        i = close;
    }
    return safe_component(out);
}

std::string NameTemplate::safe_component(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) out += is_unsafe(c) ? '_' : c;
    if (out.empty()) out = "_";
    if (out[0] == '.') out[0] = '_';
    if (out.size() <= kMaxBytes) return out;
    const std::size_t dot = extension_at(out);
    const std::string extension = dot == std::string::npos ? "" : out.substr(dot);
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
