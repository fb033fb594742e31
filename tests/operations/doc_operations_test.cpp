/*
 * Exercises the document operations of the client against an emulated device whose boxes are
 * filled before each test. A test passes a client call to run, which queues it, waits for the one
 * result and lends it to a reader during delivery. The test then compares the request the emulator
 * recorded with the expected parameters, and the boxes with the expected document names. Box
 * contents are read back either straight from the device or through another list call; the latter
 * becomes the new last request, so request checks have to come before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/operations_fixture.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;
using mfpemu::BoxKind;

// Gives each test the same starting stock: user boxes 1 and 2 without a password, user box 3
// locked with "lock3", and fax box 7. The expected lists in the tests depend on these documents
// and on the order in which they are added.
class DocOperationsTest : public OperationsTest {
  protected:
    // The base SetUp has to run first, as it connects the window and starts the client. A failed
    // ASSERT here ends SetUp, and googletest then skips the test body, so no test runs on a
    // half-filled device.
    void SetUp() override {
        OperationsTest::SetUp();
        mfpemu::Device& device = emulator_.device();
        for (const char* number : {"1", "2"}) {
            mfpemu::Box box;
            box.number = number;
            ASSERT_TRUE(device.add_box(box));
        }
        mfpemu::Box locked;
        locked.number = "3";
        locked.password = "lock3";
        ASSERT_TRUE(device.add_box(locked));
        mfpemu::Box fax;
        fax.kind = BoxKind::Fax;
        fax.number = "7";
        ASSERT_TRUE(device.add_box(fax));

        // The fields are set to distinct values so that the list test can tell that each one
        // arrives in its own getter.
        mfpemu::Document scan = mfpemu::Document::named("scan");
        scan.page_count = 3;
        scan.data_size = 4096;
        scan.color = "grayscale";
        ASSERT_TRUE(device.add_document(BoxKind::User, "1", scan));
        ASSERT_TRUE(device.add_document(BoxKind::User, "1", mfpemu::Document::named("memo")));
        // The same name as in box 1 on purpose: copying "memo" from box 1 to box 2 collides unless
        // overwriting is asked for.
        ASSERT_TRUE(device.add_document(BoxKind::User, "2", mfpemu::Document::named("memo")));
        ASSERT_TRUE(device.add_document(BoxKind::User, "3", mfpemu::Document::named("plan")));
        mfpemu::Document received = mfpemu::Document::named("received");
        received.fax_number = "0123456";
        received.fax_name = "Head office";
        ASSERT_TRUE(device.add_document(BoxKind::Fax, "7", received));
    }

    // The document names of a box as the device holds them.
    Strings device_names(BoxKind kind, const char* number) {
        // Reads the emulator's own state without a client call, so it also shows what a request
        // really changed on the device, independent of how the client parses a list.
        Strings names;
        for (const auto& doc : emulator_.device().documents(kind, number))
            names.push_back(doc.name);
        return names;
    }

    // The document names of a box listed through the client.
    Strings listed_names(const BoxHandle& box) {
        Strings names;
        // Names are copied into strings inside the reader because the result is gone after
        // delivery. This sends a real list request, so last_request() describes that one
        // afterwards.
        run<ResultInfo_DocList>([&] { return client_->service_doc_get_list(box); },
                                [&](const ResultInfo_DocList& list) {
                                    for (const auto& doc : list.get_list()) {
                                        names.push_back(doc->get_name());
                                    }
                                });
        return names;
    }

    static BoxHandle user(const char* number, const char* password = "") {
        return BoxHandle(BOX_TYPE_USER, number, password);
    }
};

TEST_F(DocOperationsTest, ListOfAUserBoxReadsItsRecords) {
    // The ASSERTs in a reader leave only the lambda, not the test; the request checks after run
    // still execute when one of them fails.
    run<ResultInfo_DocList>([&] { return client_->service_doc_get_list(user("1")); },
                            [](const ResultInfo_DocList& list) {
                                EXPECT_EQ(list.get_result_code(), RESULT_CODE_SUCCESS);
                                EXPECT_EQ(list.get_box_type(), BOX_TYPE_USER);
                                EXPECT_STREQ(list.get_box_no(), "1");
                                EXPECT_EQ(list.get_doc_count(), 2u);
                                ASSERT_EQ(list.get_list().size(), 2u);
                                // get_info_at gives the base class, so the cast proves that a user
                                // box produces UserDocInfo records and opens the fields only that
                                // class has.
                                const auto* scan =
                                    dynamic_cast<const UserDocInfo*>(&list.get_info_at(0));
                                ASSERT_NE(scan, nullptr);
                                EXPECT_STREQ(scan->get_name(), "scan");
                                EXPECT_EQ(scan->get_total_page(), 3u);
                                EXPECT_EQ(scan->get_data_size(), 4096u);
                                EXPECT_EQ(scan->get_color_mode(), COLOR_MODE_GRAYSCALE);
                                EXPECT_STREQ(list.get_info_at(1).get_name(), "memo");
                            });
    EXPECT_EQ(last_request().method, "getDocList");
    // describe leaves out "=" when a value is empty. A bare "BoxPassword" therefore means the
    // parameter was sent with an empty value, not that it was left off.
    EXPECT_EQ(
        describe(last_request().params),
        (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxNumber=1", "BoxPassword"}));
}

TEST_F(DocOperationsTest, FaxAndPollingBoxesSendTheWholeTriple) {
    // Only the record class and its fax fields are checked for this call; the parameter check
    // below sees the later polling box request.
    run<ResultInfo_DocList>(
        [&] { return client_->service_doc_get_list(BoxHandle(BOX_TYPE_FAX, "7", "")); },
        [](const ResultInfo_DocList& list) {
            ASSERT_EQ(list.get_list().size(), 1u);
            const auto* fax = dynamic_cast<const FaxDocInfo*>(&list.get_info_at(0));
            ASSERT_NE(fax, nullptr);
            EXPECT_STREQ(fax->get_fax_number(), "0123456");
            EXPECT_STREQ(fax->get_fax_name(), "Head office");
        });
    // SetUp adds no polling box 0 and no reader is given, so the outcome does not matter here: run
    // checks that a result of the right class arrives, and the test then looks at the request.
    run<ResultInfo_RemovedDocList>(
        [&] { return client_->service_doc_remove_all(BoxHandle(BOX_TYPE_FAX_POLLING, "0", "")); });
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=fax_polling_box", "BoxNumber=0",
                       "BoxPassword"}));
}

TEST_F(DocOperationsTest, ReadAndRename) {
    // Box 3 is locked, so this read also covers a password that has to match, and the parameters
    // show it going out as given.
    run<ResultInfo_DocInfo>(
        [&] { return client_->service_doc_get_info(user("3", "lock3"), "plan"); },
        [](const ResultInfo_DocInfo& r) {
            EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS);
            EXPECT_STREQ(r.get_box_no(), "3");
            EXPECT_STREQ(r.get_doc_info().get_name(), "plan");
            EXPECT_NE(dynamic_cast<const UserDocInfo*>(&r.get_doc_info()), nullptr);
        });
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxNumber=3",
                       "BoxPassword=lock3", "DocumentName=plan"}));

    run<ResultInfo_DocInfo>(
        [&] { return client_->service_doc_modify(user("1"), "memo", "minutes"); },
        [](const ResultInfo_DocInfo& r) { EXPECT_STREQ(r.get_doc_info().get_name(), "minutes"); });
    // In a rename, DocumentName carries the new name and OldDocumentName the current one, while in
    // the read above DocumentName is the document to find.
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxNumber=1", "BoxPassword",
                       "OldDocumentName=memo", "DocumentName=minutes"}));
    // The renamed document keeps its place: "memo" was second and so is "minutes".
    EXPECT_EQ(device_names(BoxKind::User, "1"), (Strings{"scan", "minutes"}));
    run<ResultInfo_DocInfo>(
        [&] { return client_->service_doc_get_info(user("1"), "minutes"); },
        [](const ResultInfo_DocInfo& r) { EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS); });
}

TEST_F(DocOperationsTest, DeviceFaultsArriveWithTheDevicesCode) {
    // Each row pairs a call that the client accepts but the device turns down with the device code
    // expected back. The rows share one device and run in order, so a row that changed a box would
    // disturb the later ones and the name checks after the loop.
    struct {
        const char* what;
        std::function<int()> call;
        int error_code;
    } cases[] = {
        {"rename onto a used name",
         [&] { return client_->service_doc_modify(user("1"), "memo", "scan"); },
         mfpemu::kDocumentNameInUse},
        {"missing document", [&] { return client_->service_doc_get_info(user("1"), "nothing"); },
         mfpemu::kDocumentNotFound},
        {"copy onto an existing name without overwrite",
         [&] { return client_->service_doc_copy(user("1"), user("2"), false, "memo"); },
         mfpemu::kDocumentNameInUse},
        {"move from a locked box with a wrong password",
         [&] { return client_->service_doc_move(user("3", "bad"), user("1"), false, "plan"); },
         mfpemu::kWrongBoxPassword},
    };
    for (const auto& c : cases) {
        // No class is named, so run reads the result as plain ResultInfo. That is needed because
        // the rows deliver results of different classes.
        run([&] { return c.call(); });
        DeliveredResult result = last_result();
        // The result code only says that the device answered with a fault; the reason is in
        // error_code, which is why both are compared.
        EXPECT_EQ(result.result_code, RESULT_CODE_SOAP_FAULT) << c.what;
        EXPECT_EQ(result.error_code, c.error_code) << c.what;
    }
    EXPECT_EQ(device_names(BoxKind::User, "1"), (Strings{"scan", "memo"}));
    EXPECT_EQ(device_names(BoxKind::User, "3"), (Strings{"plan"}));
}

TEST_F(DocOperationsTest, CopyUnderTheSourceNameThenOverwrite) {
    // No destination name is given, and the request below shows the source name sent as
    // DstDocumentName too. Box 2 has no password, yet the copy succeeds with "dst", which is
    // passed on unchanged.
    run([&] { return client_->service_doc_copy(user("1"), user("2", "dst"), false, "scan"); },
        [](const ResultInfo& r) { EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS); });
    EXPECT_EQ(last_request().method, "copyDoc");
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "SrcBoxKind=user_box", "SrcBoxNumber=1",
                       "SrcBoxPassword", "DstBoxNumber=2", "DstBoxPassword=dst",
                       "OverWriteFlg=false", "SrcDocumentName=scan", "DstDocumentName=scan"}));
    // Listing comes after the request checks because each listing replaces the last request. The
    // copy is added behind the "memo" already in box 2.
    EXPECT_EQ(listed_names(user("1")), (Strings{"scan", "memo"}));
    EXPECT_EQ(listed_names(user("2")), (Strings{"memo", "scan"}));

    // Box 2 already holds a "memo", so this copy can succeed only because the overwrite argument
    // is true.
    run([&] { return client_->service_doc_copy(user("1"), user("2"), true, "scan", "memo"); },
        [](const ResultInfo& r) { EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS); });
    EXPECT_EQ(last_request().value("OverWriteFlg"), "true");
    EXPECT_EQ(last_request().value("DstDocumentName"), "memo");
    auto replaced = emulator_.device().document(BoxKind::User, "2", "memo");
    // Has to be an ASSERT: the next line dereferences the optional, which must not be empty.
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(replaced->page_count, 3u);  // the scan's pages now
}

TEST_F(DocOperationsTest, MoveLeavesTheSourceBox) {
    // Uses a source name and a different destination name, so the listings tell a move under a new
    // name from one that keeps "plan".
    run(
        [&] {
            return client_->service_doc_move(user("3", "lock3"), user("1"), false, "plan", "moved");
        },
        [](const ResultInfo& r) { EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS); });
    EXPECT_EQ(last_request().method, "moveDoc");
    // Compares names and their order only, without values; the set is the same as for a copy.
    EXPECT_EQ(last_request().param_names(),
              (Strings{"UserName", "UserPassword", "SrcBoxKind", "SrcBoxNumber", "SrcBoxPassword",
                       "DstBoxNumber", "DstBoxPassword", "OverWriteFlg", "SrcDocumentName",
                       "DstDocumentName"}));
    EXPECT_EQ(listed_names(user("3", "lock3")), Strings{});
    EXPECT_EQ(listed_names(user("1")), (Strings{"scan", "memo", "moved"}));
}

TEST_F(DocOperationsTest, RemoveSomeReportsEachInOrder) {
    // The missing "ghost" stands between two existing names to show that a failure does not stop
    // the removal of the documents after it.
    const Strings names = {"memo", "ghost", "scan"};
    run<ResultInfo_RemovedDocList>([&] { return client_->service_doc_remove(user("1"), names); },
                                   [](const ResultInfo_RemovedDocList& removed) {
                                       ASSERT_EQ(removed.get_result_code(), RESULT_CODE_SUCCESS);
                                       // The count covers every name sent, not just the failures:
                                       // two removed and one not found give 3. Checking it first
                                       // also keeps the indexed reads below in range.
                                       ASSERT_EQ(removed.get_error_doc_count(), 3u);
                                       EXPECT_STREQ(removed.get_doc_name_at(0), "memo");
                                       EXPECT_STREQ(removed.get_result_code_at(0), "0");
                                       EXPECT_STREQ(removed.get_doc_name_at(1), "ghost");
                                       // Per-document codes are text, "0" for success, so the
                                       // failure is converted before it is compared with the
                                       // device's number.
                                       EXPECT_EQ(std::stoi(removed.get_result_code_at(1)),
                                                 mfpemu::kDocumentNotFound);
                                       EXPECT_STREQ(removed.get_result_code_at(2), "0");
                                   });
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxNumber=1", "BoxPassword",
                       "RemoveDocList{DocumentInfo{DocumentName=memo} "
                       "DocumentInfo{DocumentName=ghost} DocumentInfo{DocumentName=scan}}"}));
    EXPECT_EQ(listed_names(user("1")), Strings{});

    // An empty list is still sent, as a RemoveDocList without children. It removes nothing, so it
    // must not be taken for remove-all: box 2 keeps its "memo".
    run<ResultInfo_RemovedDocList>(
        [&] { return client_->service_doc_remove(user("2"), Strings{}); });
    EXPECT_EQ(describe(last_request().params).back(), "RemoveDocList");
    EXPECT_EQ(device_names(BoxKind::User, "2"), (Strings{"memo"}));
}

TEST_F(DocOperationsTest, RemoveAllEmptiesTheBox) {
    ASSERT_TRUE(emulator_.device().add_documents(BoxKind::User, "2", 5));
    run<ResultInfo_RemovedDocList>([&] { return client_->service_doc_remove_all(user("2")); },
                                   [](const ResultInfo_RemovedDocList& removed) {
                                       EXPECT_EQ(removed.get_result_code(), RESULT_CODE_SUCCESS);
                                       // The seeded "memo" plus the 5 documents added above make
                                       // 6.
                                       EXPECT_EQ(removed.get_error_doc_count(), 6u);
                                   });
    EXPECT_EQ(last_request().method, "removeDocAll");
    EXPECT_EQ(listed_names(user("2")), Strings{});
    EXPECT_EQ(device_names(BoxKind::User, "1"), (Strings{"scan", "memo"}));
}

TEST_F(DocOperationsTest, TenThousandDocumentsArriveWhole) {
    // The seeded "memo" stays at index 0, so the total is 10001 and document n sits at index n.
    // Numbers are padded to four digits: the first is "page0001", while the last needs five,
    // "page10000".
    ASSERT_TRUE(emulator_.device().add_documents(BoxKind::User, "2", 10000, "page"));
    run<ResultInfo_DocList>([&] { return client_->service_doc_get_list(user("2")); },
                            [](const ResultInfo_DocList& list) {
                                // The code and the size are ASSERTs because reading index 10000 of
                                // a shorter list would be out of range.
                                ASSERT_EQ(list.get_result_code(), RESULT_CODE_SUCCESS);
                                EXPECT_EQ(list.get_doc_count(), 10001u);
                                ASSERT_EQ(list.get_list().size(), 10001u);
                                EXPECT_STREQ(list.get_info_at(1).get_name(), "page0001");
                                EXPECT_STREQ(list.get_info_at(10000).get_name(), "page10000");
                            });
}

}  // namespace
}  // namespace tarnwick::testing
