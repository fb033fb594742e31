// The demonstration device of the mfp-emulator program.

#include "mfpemu/device.h"

namespace mfpemu {

void seed_demo(Device& device) {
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

    Box fax;
    fax.kind = BoxKind::Fax;
    fax.number = "1";
    fax.name = "Incoming";
    fax.owner_id = "1";
    device.add_box(fax);

    device.add_documents(BoxKind::User, "1", 5, "scan");
    Document report;
    report.name = "report";
    report.page_count = 12;
    report.data_size = 523001;
    report.color = "grayscale";
    device.add_document(BoxKind::User, "1", report);

    Document received;
    received.name = "fax0001";
    received.page_count = 2;
    received.resolution = "200x200";
    received.data_size = 40960;
    received.fax_number = "0312345678";
    received.fax_name = "Head Office";
    device.add_document(BoxKind::Fax, "1", received);

    Document polled;
    polled.name = "poll0001";
    polled.fax_number = "0398765432";
    polled.fax_name = "Branch";
    device.add_document(BoxKind::FaxPolling, "", polled);
}

}  // namespace mfpemu
