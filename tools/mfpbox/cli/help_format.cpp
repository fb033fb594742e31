/*
 * Turns CLI11 options into the words that --help prints. One override of the formatter builds the
 * text after an option's name, taking its word from value_name, which tries several sources in
 * turn and stops at the first that answers; the other writes a positional for the usage line. The
 * formatter holds no state of its own, so one shared instance can serve the whole app.
 */
#include "cli/help_format.h"

#include <cctype>
#include <map>

namespace mfpbox {

namespace {

// Values named by the option they belong to, where the parser's type name
// ("FLOAT:NUMBER:FLOAT in [0.1 - 86400]") would say nothing.
const std::map<std::string, std::string>& named_values() {
    // Keys are long names without their dashes, as get_lnames returns them. value_name compares
    // iterators from two separate calls, so both calls must return this same map and not a copy.
    static const std::map<std::string, std::string> names = {
        {"device", "HOST[:PORT]|PROFILE"},
        {"namespace", "URI"},
        {"user", "NAME"},
        {"as", "NAME"},
        {"proxy-user", "NAME"},
        {"timeout", "SECONDS"},
        {"interval", "SECONDS"},
        {"max-time", "SECONDS"},
        {"seconds", "SECONDS"},
        {"max-filesize", "BYTES"},
        {"trace-max-bytes", "BYTES"},
        {"log", "FILE"},
        {"cacert", "FILE"},
        {"pin", "PIN"},
        {"jobs", "N"},
        {"page", "N"},
        {"pages", "LIST"},
        {"output-dir", "DIR"},
        {"exec", "CMD [ARG...]"},
        {"listen", "HOST:PORT"},
        {"number", "NUMBER"},
        {"owner", "USER_ID"},
        {"quota", "SIZE"},
        {"keep-days", "DAYS"},
        {"kana", "READING"},
        {"fleet", "FILE"},
        {"metrics", "HOST:PORT"},
        {"trace", "FILE"},
    };
    return names;
}

// "TEXT:{pdf,tiff,jpg,png}" -> "pdf|tiff|jpg|png"; "" when no choices.
std::string choices(const std::string& type_name) {
    const std::size_t open = type_name.find('{');
    // Without a '{' this search starts at npos and finds nothing, so the test below covers both
    // cases. An empty list "{}" also gives "", and value_name then goes on to the option's name.
    const std::size_t close = type_name.find('}', open);
    if (open == std::string::npos || close == std::string::npos) return "";
    std::string listed = type_name.substr(open + 1, close - open - 1);
    for (char& c : listed) {
        if (c == ',') c = '|';
    }
    return listed;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The order of the tests decides: text set on the option itself wins, even for a positional, and
// choices come before the table. "password-file" is not in the table, so its suffix makes it FILE.
std::string value_name(const CLI::Option& option) {
    if (!option.get_option_text().empty()) return option.get_option_text();
    if (option.get_type_size() == 0 || option.get_expected_max() == 0) return "";
    if (option.get_positional()) return "";
    const std::string listed = choices(option.get_type_name());
    if (!listed.empty()) return listed;
    const std::vector<std::string>& longs = option.get_lnames();
    const std::string name = longs.empty() ? option.get_name() : longs.front();
    const auto named = named_values().find(name);
    if (named != named_values().end()) return named->second;
    if (ends_with(name, "-file") || ends_with(name, "-command")) return "FILE";
    // A name template: its description lists the {fields}.
    if (option.get_description().find('{') != std::string::npos) return "TEMPLATE";
    if (name == "name" || ends_with(name, "-name")) return "NAME";
    return "VALUE";
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    std::string out;
    const std::string value = value_name(*option);
    if (!value.empty()) out += " " + value;
    // A timeout with the default "30" gives " SECONDS (default 30)". A flag has no value word, so
    // its default is left out, but its environment variable is still shown.
    if (!option->get_positional() && !value.empty() && !option->get_default_str().empty()) {
        out += " (default " + option->get_default_str() + ")";
    }
    if (!option->get_envname().empty()) out += " (env " + option->get_envname() + ")";
    return out;
}

std::string HelpFormatter::make_option_usage(const CLI::Option* option) const {
    // Positional names are written as they should read ("BOX... DIR").
    std::string usage = option->get_name(true, false);
    // "BOX" taking several values becomes "BOX...", and "[BOX...]" when it is optional; a name
    // already written with dots gets no second set.
    if (usage.find("...") == std::string::npos && option->get_expected_max() > 1) usage += "...";
    return option->get_required() ? usage : "[" + usage + "]";
}

std::shared_ptr<HelpFormatter> help_formatter() {
    static const std::shared_ptr<HelpFormatter> formatter = std::make_shared<HelpFormatter>();
    return formatter;
}

}  // namespace mfpbox
