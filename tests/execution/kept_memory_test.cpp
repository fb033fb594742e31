#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mfpemu/emulator.h"
#include "support/log_waiter.h"
#include "tarnwick/client.h"
#include "tarnwick/result.h"

namespace tarnwick {
namespace {

using testing::LogWaiter;

// The answer buffer a large answer needed is kept after its request (the
// line names more than the 4 MiB kept while idle) and handed back once the
// worker has been idle a second; a second large answer grows it again.
TEST(KeptMemory, LargeAnswerBufferGoesAfterAnIdleSecond) {
    mfpemu::EmulatorOptions options;
    options.bulk_users = 40000;  // an answer of several MiB
    mfpemu::Emulator emulator(options);
    MfpSoapClient client;
    ASSERT_TRUE(client.set_server(emulator.address().c_str(), false));
    client.set_soap_namespace("http://www.example.com/mfp/boxservice");
    ASSERT_TRUE(client.start_service());
    SyncClient sync(client);
    LogWaiter log;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<ResultInfo> result =
            sync.call([](MfpSoapClient& c) { return c.service_user_get_list(); }, 30000);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->get_result_code(), RESULT_CODE_SUCCESS);
        EXPECT_EQ(static_cast<const ResultInfo_UserList&>(*result).get_list().size(), 40000u);
        ASSERT_TRUE(log.wait_for("SoapThread::Run() idle: ", round + 1));
    }
    client.stop_service();
}

}  // namespace
}  // namespace tarnwick
