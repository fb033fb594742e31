// The demonstration device of the mfp-emulator program, and the large
// generated lists for benchmarks.

#include <cstdio>

#include "mfpemu/device.h"

namespace mfpemu {

namespace {

// Four digits at least: 1 -> "0001".
std::string numbered(const char* prefix, std::size_t i) {
    // The width is a minimum: 12 gives "0012" and 12345 stays "12345".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04zu", i);
    return prefix + std::string(digits);
}

}  // namespace

// Replaces the device's whole thumbnail style, so fields not set here fall back to their defaults.
void seed_demo_settings(Device& device) {
    ThumbnailStyle thumbnails;
    thumbnails.image_type = "PNG";
    thumbnails.rendered = true;
    device.set_thumbnail_style(thumbnails);
}

// Fills the device in order of dependence: users, then the boxes they own, then documents, since
// add_document refuses a box that does not exist. Results are not looked at: if a box number is
// already in use, the old box stays and the documents go into it.
void seed_demo(Device& device) {
    seed_demo_settings(device);
    device.add_user(User{"1", "admin", "Administrator", "adominisutoreta", "admin"});
    device.add_user(User{"2", "alice", "Alice Example", "arisu", "alice"});
    device.add_user(User{"3", "bob", "Bob Example", "bobu", "bob"});

    Box general;
    general.number = "1";
    general.name = "General";
    general.name_kana = "ippan";
    general.owner_id = "1";
    general.disk_quota = 100000;
    general.preservation_period = 30;
    general.usage = 2048;
    device.add_box(general);

    Box secret;
    secret.number = "2";
    secret.name = "Alice";
    secret.name_kana = "arisu";
    secret.owner_id = "2";
    secret.security = Security::Private;
    secret.password = "1234";
    device.add_box(secret);

    Box scans;
    scans.number = "10";
    scans.name = "Scans";
    scans.owner_id = "3";
    device.add_box(scans);

    // Number 1 is also used by the general box; the key includes the kind, so both can exist.
    Box fax;
    fax.kind = BoxKind::Fax;
    fax.number = "1";
    fax.name = "Incoming";
    fax.owner_id = "1";
    device.add_box(fax);

    static const char* const kColors[] = {"color", "grayscale", "monochrome", "mixed"};
    for (std::size_t i = 1; i <= 5; ++i) {
        Document scan;
        scan.name = numbered("scan", i);
        // Pages run 2, 3, 1, 2, 3 and sizes grow from 40960 to 204800.
        scan.page_count = static_cast<std::uint32_t>(1 + i % 3);
        scan.data_size = static_cast<std::uint32_t>(40960 * i);
        // The literal 0 before the day fits single digits, so the loop must stay below 10.
        scan.save_date = "2024-01-0" + std::to_string(i) + "T09:30:00";
        scan.color = kColors[i % 4];
        scan.rendered = true;
        device.add_document(BoxKind::User, "1", scan);
    }
    Document report;
    report.name = "report";
    report.page_count = 12;
    report.data_size = 523001;
    report.color = "grayscale";
    report.rendered = true;
    device.add_document(BoxKind::User, "1", report);

    Document letter;
    letter.name = "letter";
    letter.page_count = 1;
    letter.data_size = 30720;
    letter.page_size = "Letter";
    letter.rendered = true;
    device.add_document(BoxKind::User, "2", letter);

    Document received;
    received.name = "fax0001";
    received.page_count = 2;
    received.resolution = "200x200";
    received.data_size = 40960;
    received.color = "monochrome";
    received.fax_number = "0312345678";
    received.fax_name = "Head Office";
    received.rendered = true;
    device.add_document(BoxKind::Fax, "1", received);

    Document polled;
    polled.name = "poll0001";
    polled.color = "monochrome";
    polled.fax_number = "0398765432";
    polled.fax_name = "Branch";
    polled.rendered = true;
    // The polling box has no number, and it needs no add_box, which refuses its kind.
    device.add_document(BoxKind::FaxPolling, "", polled);
}

void seed_users(Device& device, std::size_t count) {
    // Ids go on from the current count: with three users present the first new id is 4, while
    // logins start again at user0001.
    const std::size_t first = device.users().size() + 1;
    for (std::size_t i = 1; i <= count; ++i) {
        std::string login = numbered("user", i);
        device.add_user(
            User{std::to_string(first + i - 1), login, "User " + std::to_string(i), "", login});
    }
}

bool seed_documents(Device& device, std::size_t count) {
    if (!device.box(BoxKind::User, kBulkBoxNumber)) {
        Box bulk;
        bulk.number = kBulkBoxNumber;
        bulk.name = "Bulk";
        if (!device.add_box(bulk)) return false;
    }
    // A repeat call makes doc0001 again and fails, adding nothing, while the earlier documents
    // remain.
    return device.add_documents(BoxKind::User, kBulkBoxNumber, count, "doc");
}

}  // namespace mfpemu
