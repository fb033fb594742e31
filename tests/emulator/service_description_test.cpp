// The WSDL the emulator serves at its endpoint with ?wsdl: for the device's
// namespace and the emulator's own address, without login.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mfpemu/emulator.h"
#include "soap_post.h"
#include "support/table_methods.h"

namespace {

using mfpemu::Emulator;

// Fetches the service description with a plain GET and compares it with the device's settings and
// the library's operation table. The first test sets a namespace and requires login, the second
// leaves the defaults, and the last leaves out the query and gets 404.
TEST(EmulatorServiceDescription, IsServedForTheDevicesNamespaceAndAddressWithoutLogin) {
    Emulator emu;
    emu.device().set_login_required(true);
    // Holds characters that XML must escape; the parsed attributes equal it only if the
    // description escaped them properly.
    const std::string ns = "urn:test:a&b\"<c>";
    emu.device().set_soap_namespace(ns);

    auto answer = mfpemu_test::get(emu.endpoint() + "?wsdl");

    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "text/xml; charset=utf-8");
    pugi::xml_document doc = answer.xml();
    pugi::xml_node definitions = doc.document_element();
    // pugixml does not resolve namespaces, so the prefix is part of the name compared.
    ASSERT_STREQ(definitions.name(), "wsdl:definitions") << answer.body.substr(0, 200);
    EXPECT_EQ(definitions.attribute("targetNamespace").value(), ns);
    EXPECT_EQ(definitions.attribute("xmlns:tns").value(), ns);
    EXPECT_EQ(answer.at("//soap:address/@location"), emu.endpoint());
    // One operation per method of the library's operation table.
    std::set<std::string> described;
    for (const pugi::xpath_node& op : doc.select_nodes("//wsdl:portType/wsdl:operation")) {
        described.insert(op.node().attribute("name").value());
    }
    // The set drops repeated names, so equal counts show that no operation is described twice.
    EXPECT_EQ(answer.count("//wsdl:portType/wsdl:operation"), described.size());
    EXPECT_EQ(described, tarnwick::testing::table_methods());
    // Fetching the description does not count as a request.
    EXPECT_EQ(emu.request_count(), 0u);
}

TEST(EmulatorServiceDescription, TakesTheDefaultNamespaceWhenTheDeviceAcceptsAny) {
    Emulator emu;
    auto answer = mfpemu_test::get(emu.endpoint() + "?wsdl");
    ASSERT_EQ(answer.status, 200);
    // Wrapped in std::string because EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_EQ(std::string(answer.xml().document_element().attribute("targetNamespace").value()),
              "http://www.example.com/mfp/boxservice");
}

TEST(EmulatorServiceDescription, TheEndpointWithoutTheQueryIsNoFile) {
    Emulator emu;
    EXPECT_EQ(mfpemu_test::get(emu.endpoint()).status, 404);
}

}  // namespace
