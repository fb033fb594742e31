// The WSDL describes the bytes the library sends: every request of every
// operation, as the emulator received it, validates (xmllint --schema)
// against the request elements of the WSDL the emulator serves.

#include <gtest/gtest.h>

#include <functional>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mfpemu/device.h"
#include "soap_post.h"
#include "support/child_process.h"
#include "support/emulated_client.h"
#include "support/table_methods.h"
#include "temp_dir.h"

namespace {

using namespace tarnwick;

// The first schema of the WSDL's types: the service's own, standing alone
// (it declares its namespaces itself).
std::string types_schema(const std::string& wsdl) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(wsdl.c_str()));
    pugi::xml_document schema;
    // Copying the node into an empty document makes the schema a root element that xmllint can
    // load. The lookup goes by literal prefix, so the WSDL has to spell them wsdl: and xsd:.
    schema.append_copy(doc.document_element().child("wsdl:types").child("xsd:schema"));
    std::ostringstream out;
    schema.save(out);
    return out.str();
}

// The method element of a request body, with its namespace declared on it.
std::string method_element(const std::string& body, const std::string& ns) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(body.c_str()));
    pugi::xml_node body_element;
    for (pugi::xml_node n : doc.document_element().children()) {
        std::string name = n.name();
        // Accepts Body with or without a prefix, such as "soap:Body"; the size test keeps the
        // start of the compare within the string.
        if (name == "Body" || (name.size() > 5 && name.compare(name.size() - 5, 5, ":Body") == 0)) {
            body_element = n;
        }
    }
    // Takes the first child that is an element, passing over text and other nodes.
    pugi::xml_node method = body_element.find_child(
        [](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    pugi::xml_document alone;
    pugi::xml_node copy = alone.append_copy(method);
    std::string name = copy.name();
    // The prefix may have been declared on the envelope, which the copy leaves behind. For
    // "m:getDocList" the attribute is "xmlns:m", for "getDocList" plain "xmlns"; it is added if
    // the element does not already carry it.
    std::string attr = name.find(':') == std::string::npos
                           ? std::string("xmlns")
                           : "xmlns:" + name.substr(0, name.find(':'));
    if (!copy.attribute(attr.c_str())) copy.append_attribute(attr.c_str()) = ns.c_str();
    std::ostringstream out;
    alone.save(out);
    return out.str();
}

class LibraryRequestsTest : public tarnwick::testing::EmulatedClientTest {};

TEST_F(LibraryRequestsTest, EveryRequestOfEveryOperationMatchesTheWsdl) {
    mfpemu_test::TempDir dir;
    mfpemu::seed_demo(emulator_.device());
    client_->set_download_dir(dir.path().c_str());
    client_->set_download_check_interval_msec(10);
    start();

    BoxHandle general(BOX_TYPE_USER, "1", "");
    BoxHandle secret(BOX_TYPE_USER, "2", "1234");
    BoxHandle scans(BOX_TYPE_USER, "10", "");
    BoxInfo made{BoxPath(BOX_TYPE_USER, "3")};
    made.set_name("Project");
    made.set_security_mode(SECURITY_MODE_PRIVATE);
    made.set_pass("42");
    BoxInfo changed{BoxPath(BOX_TYPE_USER, "4")};
    changed.set_name("Archive");
    changed.set_security_mode(SECURITY_MODE_PUBLIC);
    changed.set_change_password(true);

    const std::vector<std::function<int()>> operations = {
        [&] { return client_->service_user_get_list(); },
        [&] { return client_->service_box_get_list(BOX_TYPE_ALL); },
        [&] { return client_->service_box_get_info(secret); },
        [&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_FAX_POLLING, "0", "")); },
        [&] { return client_->service_box_create(made); },
        [&] { return client_->service_box_get_min_no(BOX_TYPE_FAX); },
        [&] { return client_->service_box_modify(BoxHandle(BOX_TYPE_USER, "3", "42"), changed); },
        [&] { return client_->service_fax_send_box_modify(true); },
        [&] { return client_->service_doc_get_list(general); },
        [&] { return client_->service_doc_get_info(general, "report"); },
        [&] { return client_->service_doc_modify(general, "scan0005", "final"); },
        [&] { return client_->service_doc_copy(general, scans, false, "report", "copy"); },
        [&] { return client_->service_doc_move(general, scans, true, "scan0004"); },
        [&] {
            return client_->service_doc_get_thumbnail(general, {"scan0001", "report"});
        },
        [&] { return client_->service_doc_download(general, IMAGE_TYPE_PDF, "report", 2); },
        [&] { return client_->service_doc_get_preview(secret, "letter", 1); },
        [&] {
            return client_->service_doc_remove(general, {"scan0001", "nothing"});
        },
        [&] { return client_->service_doc_remove_all(scans); },
        [&] {
            return client_->service_box_remove(
                {BoxHandle(BOX_TYPE_USER, "4", ""), BoxHandle(BOX_TYPE_FAX, "99", "")});
        },
    };
    for (const auto& operation : operations) ASSERT_GT(operation(), 0);
    // One call each, two thumbnails, and download and preview three each.
    const std::size_t expected = operations.size() + 1 + 2 * 2;
    ASSERT_TRUE(emulator_.wait_for_request(expected, std::chrono::seconds(30)));

    std::string wsdl = mfpemu_test::get(emulator_.endpoint() + "?wsdl").body;
    std::string schema = dir.file("types.xsd");
    mfpemu_test::write_file(schema, types_schema(wsdl));
    std::set<std::string> methods;
    std::size_t i = 0;
    for (const mfpemu::RequestRecord& r : emulator_.requests()) {
        SCOPED_TRACE(r.method);
        ASSERT_TRUE(r.parsed) << r.parse_error;
        methods.insert(r.method);
        std::string request = dir.file("request" + std::to_string(++i) + ".xml");
        mfpemu_test::write_file(request, method_element(r.body, r.method_namespace));
        auto run =
            tarnwick::testing::run_program({"xmllint", "--noout", "--schema", schema, request});
        EXPECT_EQ(run.status, 0) << run.err << mfpemu_test::read_file(request);
    }
    EXPECT_EQ(i, expected);
    // Every method of the operation table, and only those.
    EXPECT_EQ(methods, tarnwick::testing::table_methods());
}

}  // namespace
