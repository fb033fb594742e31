#pragma once

// The name a stored document gets in DIR, from --name TEMPLATE: {box},
// {name}, {date} and {pages} stand for the device's values, {date:FORMAT}
// for the save date in a strftime FORMAT (plain {date} is 2024-05-06_07-08-09:
// no colons, which SMB shares refuse), everything else is taken as written. The result is one file
// name inside DIR whatever the device sent: "/", "\\", NUL and control bytes become "_", a leading
// "." becomes "_" (no hidden files, no "." or "..", nothing mistaken for sync's own files), and it
// is cut to a bounded length at a UTF-8 boundary, keeping its extension.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace mfpbox::sync {

struct NameFields {
    std::string box;  // "user/1"
    std::string name;
    std::string date;
    unsigned int pages = 0;
};

class NameTemplate {
  public:
    // Longest name made, in bytes, before a clash suffix ("-2") is added:
    // well below the 255 bytes a Linux file name may have.
    static constexpr std::size_t kMaxBytes = 200;

    // Throws CommandError (usage) for an unknown {field} or a lone brace.
    explicit NameTemplate(std::string text);
    // "{name}.pdf", "{name}.tiff", and "{name}" (a folder) for png and jpg.
    static std::string default_for(const std::string& type);

    std::string render(const NameFields& fields) const;

    // The name with its clash number: "a.pdf", 2 -> "a-2.pdf" (the extension
    // kept; a folder's name gets it at the end).
    static std::string numbered(const std::string& name, unsigned int n);
    // The same rules for a name made elsewhere.
    static std::string safe_component(const std::string& name);

    // The default form of {date}.
    static constexpr const char* kDateFormat = "%Y-%m-%d_%H-%M-%S";

  private:
    struct Piece {
        enum Kind { kText, kBox, kName, kDate, kPages } kind = kText;
        std::string text;  // the literal text, or the date's strftime format
    };
    static Piece field(const std::string& inside, const std::string& hint);

    std::vector<Piece> pieces_;
};

// The device's save date as read: its fields, and its offset from UTC when
// it names one ("Z", "+01:00"); without one it is the device's local time.
struct SaveDate {
    std::tm when{};
    std::optional<int> utc_offset_seconds;
};
std::optional<SaveDate> read_save_date(const std::string& date);

// The device's save date ("2024-05-06T07:08:09", "2024/05/06 07:08:09") in
// a strftime format; a date it cannot read is kept as sent, its colons made
// "-".
std::string format_save_date(const std::string& date, const std::string& format);

}  // namespace mfpbox::sync
