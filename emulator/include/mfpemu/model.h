#pragma once

// The records an emulated device keeps: users, boxes and the documents in them,
// with the texts that stand for their kinds on the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mfpemu {

// The three kinds of box. "all" is a filter of getBoxList, not a kind.
enum class BoxKind { User, Fax, FaxPolling };

// "user_box", "fax_box", "fax_polling_box".
const char* to_wire(BoxKind kind);
// The kind for one of the three wire texts (exact, case-sensitive); nullopt otherwise.
std::optional<BoxKind> box_kind_from_wire(std::string_view text);

enum class Security { Private, Public };

// "private", "public".
const char* to_wire(Security security);
// The mode for "private" or "public" (exact); nullopt otherwise.
std::optional<Security> security_from_wire(std::string_view text);

// A device user. The password is checked when the device requires login
// (Device::set_login_required) against the UserName/UserPassword parameters,
// UserName being compared with login_name. It is never sent back.
struct User {
    std::string id;          // "UserID"
    std::string login_name;  // "UserLoginName"
    std::string name;        // "UserName"
    std::string name_kana;   // "UserNameKana"
    std::string password;
};

// A user box or fax box. Boxes are identified by kind and the numeric value of
// their number (each kind has its own number space, " 5 " and "0005" name box 5);
// the number text, trimmed of blanks, is kept as it was given at creation
// and sent back as such.
// A box with a non-empty password is protected: every operation on it must
// give that password.
struct Box {
    BoxKind kind = BoxKind::User;           // User or Fax
    std::string number;                     // "BoxNumber"
    std::string name;                       // "BoxName"
    std::string name_kana;                  // "BoxNameKana"
    std::string owner_id;                   // "BoxOwnerID"
    Security security = Security::Public;   // "SecurityOption"
    std::string password;                   // "BoxPassword"; empty: not protected
    std::uint32_t disk_quota = 0;           // "DiskQuota"
    std::uint32_t preservation_period = 0;  // "AutoDelete"
    std::uint32_t usage = 0;                // "BoxUsage", reported as seeded
};

// The one fax polling box. It always exists, has no password and cannot be
// created, modified by modifyBox or removed. Requests name it by kind alone:
// a BoxNumber sent with it is ignored; answers carry `number`.
struct PollingBox {
    std::string number = "0";  // the BoxNumber attribute in answers
    bool auto_delete = false;  // "SendAutoDelete"
};

// A stored document. Documents of user boxes are answered as "UserDocInfo"
// (with page size and colour), those of fax boxes and of the polling box as
// "FaxDocInfo" (with the fax fields). Names are unique within a box.
struct Document {
    std::string name;                               // "DocumentName"
    std::uint32_t page_count = 1;                   // "PageCount"
    std::string resolution = "600x600";             // "Resolution"
    std::uint32_t data_size = 0;                    // "DataSize"
    std::string save_date = "2024-01-01T00:00:00";  // "SaveDate"
    std::string page_size = "A4";                   // "DocumentSize" (user boxes)
    std::string color = "color";                    // "Color": color, grayscale, monochrome, mixed
    std::string fax_number;                         // "FaxNumber" (fax boxes)
    std::string fax_name;                           // "FaxName"
    std::string ifax_info;                          // "IFaxInfo"
    // Bytes of the file that a download of one of its pages prepares; 0: the
    // device's default (Device::set_download_size).
    std::uint64_t download_size = 0;

    // A document with that name and the default attributes.
    static Document named(std::string doc_name) {
        Document d;
        d.name = std::move(doc_name);
        return d;
    }
};

}  // namespace mfpemu
