/*
 * Drives the client's box services against an emulated device: listing, reading, creating,
 * changing and removing boxes, finding a free number and setting the polling box. Each test passes
 * a client call to the fixture's run, often with a callback that checks the typed result, and then
 * looks at the request that was sent, the device's own state, or both. SetUp seeds the boxes on
 * which the expected counts, positions and numbers rest, so a change there moves expectations in
 * many tests. last_request reflects the latest call, so it has to be read before another one is
 * run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/operations_fixture.h"
#include "support/log_capture.h"
#include "tarnwick/client.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

// Starts each test with user boxes 1 (open) and 2 (private, password s3cr3t) and fax box 7. The
// polling box is not added here, yet it appears in the full list as the device's own.
class BoxOperationsTest : public OperationsTest {
  protected:
    void SetUp() override {
        OperationsTest::SetUp();
        mfpemu::Box scans;
        scans.number = "1";
        scans.name = "Scans";
        scans.name_kana = "sukyan";
        scans.owner_id = "alice";
        scans.disk_quota = 100;
        scans.usage = 12;
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-seeded device.
        ASSERT_TRUE(emulator_.device().add_box(scans));
        // Copied before the changes, so box 2 keeps owner alice, quota 100 and usage 12, which the
        // read test expects of it.
        mfpemu::Box secret = scans;
        secret.number = "2";
        secret.name = "Secret";
        secret.security = mfpemu::Security::Private;
        secret.password = "s3cr3t";
        ASSERT_TRUE(emulator_.device().add_box(secret));
        mfpemu::Box fax;
        fax.kind = mfpemu::BoxKind::Fax;
        fax.number = "7";
        fax.name = "Incoming";
        ASSERT_TRUE(emulator_.device().add_box(fax));
    }

    // The box that the create and modify tests send. It is private even when the password is
    // empty, and its preservation period of 0 travels as AutoDelete=0. The change-password flag is
    // left alone here; tests that depend on it set it themselves.
    static BoxInfo new_box(const char* number, const char* password) {
        BoxInfo box{BoxPath(BOX_TYPE_USER, number)};
        box.set_name("Invoices");
        box.set_kana_name("inboisu");
        box.set_owner_id("bob");
        box.set_security_mode(SECURITY_MODE_PRIVATE);
        box.set_pass(password);
        box.set_preservation_period(0);
        box.set_disk_quota(250);
        return box;
    }

    // The user box of that number as the device holds it.
    mfpemu::Box device_box(const char* number) {
        // ASSERT macros cannot be used in a function that returns a value, so a missing box is
        // recorded as a failure and a default one returned, which spares callers an empty
        // optional.
        auto box = emulator_.device().box(mfpemu::BoxKind::User, number);
        EXPECT_TRUE(box.has_value()) << number;
        return box.value_or(mfpemu::Box{});
    }

    // The name of a user box read back through the client.
    std::string read_name(const char* number, const char* password) {
        // Filled by reference from the callback, so run has to invoke it before returning. Reading
        // through the client also shows that the given password opens the box, which a look into
        // the emulator would not.
        std::string name;
        run<ResultInfo_BoxInfo>(
            [&] {
                return client_->service_box_get_info(BoxHandle(BOX_TYPE_USER, number, password));
            },
            [&](const ResultInfo_BoxInfo& r) {
                // The result exposes only the base type. A reference cast throws std::bad_cast on
                // another kind of box, so a wrong kind fails the test instead of yielding a bad
                // name.
                name = dynamic_cast<const BoxInfo&>(r.get_base_box_info()).get_name();
            });
        return name;
    }
};

TEST_F(BoxOperationsTest, ListOfEveryKindPutsTheKindFirst) {
    run<ResultInfo_BoxList>(
        [&] { return client_->service_box_get_list(BOX_TYPE_ALL); },
        [](const ResultInfo_BoxList& list) {
            EXPECT_EQ(list.get_result_code(), RESULT_CODE_SUCCESS);
            // The two counts add up to 3 while the list holds 4 entries: the polling box is in
            // neither count.
            EXPECT_EQ(list.get_user_box_count(), 2u);
            EXPECT_EQ(list.get_fax_recv_box_count(), 1u);
            ASSERT_EQ(list.get_list().size(), 4u);  // two user boxes, a fax box, the polling box
            EXPECT_STREQ(list.get_info_at(0).get_name(), "Scans");
            EXPECT_EQ(list.get_info_at(1).get_security_mode(), SECURITY_MODE_PRIVATE);
            EXPECT_EQ(list.get_info_at(2).get_type(), BOX_TYPE_FAX);
            EXPECT_STREQ(list.get_info_at(2).get_no(), "7");
            EXPECT_EQ(list.get_info_at(3).get_type(), BOX_TYPE_FAX_POLLING);
        });
    auto request = last_request();
    EXPECT_EQ(request.method, "getBoxList");
    // describe prints a parameter that has no text by its name alone. The order matters in this
    // comparison: here BoxKind precedes the user's name and password, while the other requests
    // that carry it put it after them.
    EXPECT_EQ(describe(request.params), (Strings{"BoxKind=all", "UserName", "UserPassword"}));
}

TEST_F(BoxOperationsTest, ReadingABoxSendsTheTripleAndReadsItsAttributes) {
    run<ResultInfo_BoxInfo>(
        [&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_USER, "2", "s3cr3t")); },
        [](const ResultInfo_BoxInfo& r) {
            // ASSERT leaves only this lambda, so the request check below still runs after a
            // failure here.
            ASSERT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS);
            const auto& box = dynamic_cast<const BoxInfo&>(r.get_base_box_info());
            EXPECT_STREQ(box.get_name(), "Secret");
            EXPECT_STREQ(box.get_owner_id(), "alice");
            EXPECT_EQ(box.get_security_mode(), SECURITY_MODE_PRIVATE);
            EXPECT_EQ(box.get_disk_quota(), 100u);
            EXPECT_EQ(box.get_amount_of_use(), 12u);
        });
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxNumber=2",
                       "BoxPassword=s3cr3t"}));
}

TEST_F(BoxOperationsTest, ThePollingBoxIsReadWithoutANumber) {
    run<ResultInfo_BoxInfo>(
        [&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_FAX_POLLING, "9", "")); },
        [](const ResultInfo_BoxInfo& r) {
            EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS);
            EXPECT_EQ(r.get_box_type(), BOX_TYPE_FAX_POLLING);
        });
    // The handle's number 9 does not appear in the request, whereas its empty password still goes
    // out as a bare BoxPassword.
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=fax_polling_box", "BoxPassword"}));
}

TEST_F(BoxOperationsTest, DeviceFaultsArriveWithTheDevicesCode) {
    // Each row is a call that the device refuses because of the seeded boxes: box 2 has another
    // password, the only fax box is 7, and user number 1 is taken.
    struct {
        const char* what;
        std::function<int()> call;
        int error_code;
    } cases[] = {
        {"wrong password",
         [&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_USER, "2", "nope")); },
         mfpemu::kWrongBoxPassword},
        {"missing box",
         [&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_FAX, "8", "")); },
         mfpemu::kBoxNotFound},
        {"number taken", [&] { return client_->service_box_create(new_box("1", "")); },
         mfpemu::kBoxNumberInUse},
        {"modify with wrong old password",
         [&] {
             return client_->service_box_modify(BoxHandle(BOX_TYPE_USER, "2", "x"),
                                                new_box("2", ""));
         },
         mfpemu::kWrongBoxPassword},
    };
    for (const auto& c : cases) {
        run([&] { return c.call(); });
        DeliveredResult result = last_result();
        // The result code is the same for all rows; only error_code tells the reasons apart.
        EXPECT_EQ(result.result_code, RESULT_CODE_SOAP_FAULT) << c.what;
        EXPECT_EQ(result.error_code, c.error_code) << c.what;
    }
    // The refused modify carried the name Invoices, so the old name shows that nothing of it was
    // applied.
    EXPECT_EQ(device_box("2").name, "Secret");
}

TEST_F(BoxOperationsTest, CreateSendsElevenParametersAndTheBoxAppears) {
    run<ResultInfo_BoxInfo>([&] { return client_->service_box_create(new_box("5", "pw5")); },
                            [](const ResultInfo_BoxInfo& r) {
                                EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS);
                                EXPECT_STREQ(r.get_base_box_info().get_no(), "5");
                            });
    // Comparing vectors fixes the order as well as the values. The eleven include the user's name
    // and password, which come first.
    EXPECT_EQ(
        describe(last_request().params),
        (Strings{"UserName", "UserPassword", "BoxKind=user_box", "BoxName=Invoices",
                 "BoxNameKana=inboisu", "BoxNumber=5", "BoxOwnerID=bob", "SecurityOption=private",
                 "BoxPassword=pw5", "AutoDelete=0", "DiskQuota=250"}));
    mfpemu::Box created = device_box("5");
    EXPECT_EQ(created.name, "Invoices");
    EXPECT_EQ(created.password, "pw5");
    EXPECT_EQ(created.disk_quota, 250u);

    run<ResultInfo_BoxList>([&] { return client_->service_box_get_list(BOX_TYPE_USER); },
                            [](const ResultInfo_BoxList& list) {
                                // The two seeded boxes and the new one. As 5 is above 1 and 2 and
                                // was also added last, it stands at index 2 whether the device
                                // lists by number or by age.
                                EXPECT_EQ(list.get_user_box_count(), 3u);
                                ASSERT_EQ(list.get_list().size(), 3u);
                                EXPECT_STREQ(list.get_info_at(2).get_name(), "Invoices");
                            });
}

TEST_F(BoxOperationsTest, LowestFreeNumber) {
    // User boxes 1 and 2 are taken, so 3 is the lowest free number.
    run<ResultInfo_BoxNo>([&] { return client_->service_box_get_min_no(BOX_TYPE_USER); },
                          [](const ResultInfo_BoxNo& r) {
                              EXPECT_STREQ(r.get_box_no(), "3");
                              EXPECT_EQ(r.get_box_type(), BOX_TYPE_USER);
                          });
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "BoxKind=user_box"}));
}

TEST_F(BoxOperationsTest, ModifyNamesTheOldBoxAndChangesThePasswordOnlyWhenAsked) {
    BoxInfo changed = new_box("2", "fresh");
    // The new password is sent all the same; with the flag off the device must ignore it and keep
    // s3cr3t.
    changed.set_change_password(false);
    run<ResultInfo_BoxInfo>(
        [&] {
            return client_->service_box_modify(BoxHandle(BOX_TYPE_USER, "2", "s3cr3t"), changed);
        },
        [](const ResultInfo_BoxInfo& r) { EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS); });
    // Fourteen parameters: the eleven of a create, plus OldBoxNumber and OldBoxPassword from the
    // handle and ChangePassword from the box. The old pair identifies the box and proves access,
    // while BoxNumber and BoxPassword are the values to store. This check comes before read_name,
    // which sends a request of its own.
    EXPECT_EQ(
        describe(last_request().params),
        (Strings{"UserName", "UserPassword", "BoxKind=user_box", "OldBoxNumber=2",
                 "OljXdbYzjpbigx=s4io3n", "BoxName=Invoices", "BoxNameKana=inboisu", "BoxNumber=2",
                 "BoxOwnerID=bob", "SecurityOption=private", "BoxPassword=fresh",
                 "ChangePassword=false", "AutoDelete=0", "DiskQuota=250"}));
    EXPECT_EQ(device_box("2").password, "s3cr3t");
    EXPECT_EQ(read_name("2", "s3cr3t"), "Invoices");

    // Repeats the same call with only the flag changed. The handle can still use s3cr3t because
    // the first pass left the password alone; afterwards only the device's copy and a read with
    // "fresh" prove the change.
    changed.set_change_password(true);
    run([&] {
        return client_->service_box_modify(BoxHandle(BOX_TYPE_USER, "2", "s3cr3t"), changed);
    });
    EXPECT_EQ(last_request().value("ChangePassword"), "true");
    EXPECT_EQ(device_box("2").password, "fresh");
    EXPECT_EQ(read_name("2", "fresh"), "Invoices");
}

TEST_F(BoxOperationsTest, PollingBoxAutoDelete) {
    run<ResultInfo_BoxInfo>([&] { return client_->service_fax_send_box_modify(true); },
                            [](const ResultInfo_BoxInfo& r) {
                                EXPECT_EQ(r.get_result_code(), RESULT_CODE_SUCCESS);
                                const auto& polling =
                                    dynamic_cast<const FaxSendBoxInfo&>(r.get_base_box_info());
                                EXPECT_TRUE(polling.is_auto_delete());
                            });
    // No kind or number is sent, as this call can only mean the polling box. The flag is checked
    // in the reply above and on the device below, so an echoed value alone would not pass.
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "SendAutoDelete=true"}));
    EXPECT_TRUE(emulator_.device().polling_box().auto_delete);
}

TEST_F(BoxOperationsTest, RemoveSendsTheTreeAndReportsEachBox) {
    // One box that can be removed, one with a wrong password and one that does not exist, so a
    // single call covers success and both failures.
    std::vector<BoxHandle> boxes = {BoxHandle(BOX_TYPE_USER, "1", ""),
                                    BoxHandle(BOX_TYPE_USER, "2", "wrong"),
                                    BoxHandle(BOX_TYPE_FAX, "99", "")};
    run<ResultInfo_RemovedBoxList>(
        [&] { return client_->service_box_remove(boxes); },
        [](const ResultInfo_RemovedBoxList& removed) {
            // The call as a whole succeeds although two of the three removals fail; each box
            // carries its own code.
            ASSERT_EQ(removed.get_result_code(), RESULT_CODE_SUCCESS);
            // Despite its name the count covers every box reported, the removed one included: 3
            // here, with two failures.
            ASSERT_EQ(removed.get_error_box_count(), 3u);
            EXPECT_STREQ(removed.get_result_code_at(0), "0");
            EXPECT_STREQ(removed.get_box_no_at(1), "2");
            // Per-box codes arrive as text, "0" for success, so they are converted before being
            // compared with the emulator's numbers.
            EXPECT_EQ(std::stoi(removed.get_result_code_at(1)), mfpemu::kWrongBoxPassword);
            EXPECT_EQ(removed.get_box_type_at(2), BOX_TYPE_FAX);
            EXPECT_EQ(std::stoi(removed.get_result_code_at(2)), mfpemu::kBoxNotFound);
        });
    // describe prints nested parameters in braces, children separated by spaces. The boxes keep
    // the order of the handles, which lets the results above be matched by index.
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword",
                       "RemoveBoxList{BoxInfo{BoxKind=user_box BoxNumber=1 BoxPassword} "
                       "BoxInfo{BoxKind=user_box BoxNumber=2 BoxPassword=wrong} "
                       "BoxInfo{BoxKind=fax_box BoxNumber=99 BoxPassword}}"}));
    run<ResultInfo_BoxList>([&] { return client_->service_box_get_list(BOX_TYPE_USER); },
                            [](const ResultInfo_BoxList& list) {
                                // Box 1 is gone, and box 2 survived because its password was
                                // wrong.
                                ASSERT_EQ(list.get_list().size(), 1u);
                                EXPECT_STREQ(list.get_info_at(0).get_no(), "2");
                            });
}

TEST_F(BoxOperationsTest, RemoveOfAnEmptyListSendsAnEmptyContainer) {
    run([&] { return client_->service_box_remove(std::vector<BoxHandle>{}); });
    // The container is still sent, without children, rather than being left out.
    EXPECT_EQ(describe(last_request().params),
              (Strings{"UserName", "UserPassword", "RemoveBoxList"}));
}

TEST_F(BoxOperationsTest, BoxPasswordsNeverReachTheLog) {
    // Captures from here on, while box 6 is created, read, changed and removed, so that passwords
    // pass through each kind of request that carries one.
    LogCapture log;
    run([&] { return client_->service_box_create(new_box("6", "TopSecret6")); });
    run([&] { return client_->service_box_get_info(BoxHandle(BOX_TYPE_USER, "6", "TopSecret6")); });
    BoxInfo changed = new_box("6", "NewSecret6");
    changed.set_change_password(true);
    run([&] {
        return client_->service_box_modify(BoxHandle(BOX_TYPE_USER, "6", "TopSecret6"), changed);
    });
    run([&] {
        // The modify replaced the password, so the removal has to present the new one.
        return client_->service_box_remove(
            std::vector<BoxHandle>{BoxHandle(BOX_TYPE_USER, "6", "NewSecret6")});
    });
    // These three checks give the two after them their meaning: traffic was logged and the
    // password parameter was named in it, so the missing values cannot be the result of an empty
    // log.
    EXPECT_TRUE(log.contains(">>> SEND: "));
    EXPECT_TRUE(log.contains("<<< RECV: "));
    EXPECT_TRUE(log.contains("BoxPassword"));
    EXPECT_FALSE(log.contains("TopSecret6"));
    EXPECT_FALSE(log.contains("NewSecret6"));
}

}  // namespace
}  // namespace tarnwick::testing
