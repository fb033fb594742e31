/*
 * Tests the pieces that make up a request: the number generator, the table of SOAP method names,
 * and RequestInfo with its endpoint, cancel flag and parameter list. A RequestInfo takes a service
 * ID, a request number and a server, and derives the method name and the endpoint from them.
 * Parameters are kept in the order added and can be reached by index or by name. Log output is
 * checked as well, through leveled, because changing the cancel flag writes a line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "request/log_lines.h"
#include "support/log_capture.h"
#include "tarnwick/request.h"

namespace tarnwick {
namespace {

using testing::LogCapture;

// The constructor takes the last number used, so a start of 41 yields 42 first. After INT_MAX
// comes 1, not an overflow, and a negative start also goes straight to 1, so 0 and negative
// numbers are not handed out.
TEST(RequestID, NumbersRunFromOneAndWrapToOne) {
    const struct {
        int start;
        std::vector<int> expected;
    } cases[] = {
        {0, {1, 2, 3}},    {41, {42, 43}}, {INT_MAX - 1, {INT_MAX, 1, 2}},
        {INT_MAX, {1, 2}}, {-5, {1, 2}},   {INT_MIN, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        RequestID ids(c.start);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            got.push_back(ids.get_id());
        }
        EXPECT_EQ(got, c.expected);
    }
}

// Four threads draw 1000 numbers each. With 4000 draws, no repeats and every number between 1 and
// 4000, there can be no gaps either.
TEST(RequestID, ThreadsDrawDistinctNumbers) {
    RequestID ids;
    // One list per thread, so the threads share nothing but the generator. The outer vector is
    // sized up front and not resized later, which keeps the references taken below valid.
    std::vector<std::vector<int>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& mine : drawn) {
        threads.emplace_back([&ids, &mine] {
            for (int i = 0; i < 1000; ++i) mine.push_back(ids.get_id());
        });
    }
    // All threads must have ended before their lists are read.
    for (auto& t : threads) t.join();
    // Index 0 stays unused, so a number can serve directly as its own index.
    std::vector<bool> seen(4001, false);
    for (const auto& mine : drawn) {
        for (int id : mine) {
            // ASSERT rather than EXPECT, because an out-of-range number would index past the end
            // of seen on the next line.
            ASSERT_TRUE(id >= 1 && id <= 4000) << id;
            EXPECT_FALSE(seen[id]) << id;
            seen[id] = true;
        }
    }
}

// IDs 16 and 17 share the method "download". ID 19 lies within the table but has an empty name,
// the same result as for IDs outside it such as 0 and 22.
TEST(ServiceMethod, TableAndOutOfRange) {
    const struct {
        int id;
        const char* method;
    } cases[] = {
        {1, "getBoxList"},
        {2, "getBoxAttribute"},
        {3, "createBox"},
        {4, "getBoxMinNo"},
        {5, "modifyBox"},
        {6, "modifyFaxSendBox"},
        {7, "removeBox"},
        {8, "getDocList"},
        {9, "getDocAttribute"},
        {10, "modifyDocAttribute"},
        {11, "copyDoc"},
        {12, "moveDoc"},
        {13, "removeDoc"},
        {14, "removeDocAll"},
        {15, "getUserList"},
        {16, "download"},
        {17, "download"},
        {18, "getThumbnail"},
        {19, ""},
        {20, "getDownloadStatus"},
        {21, "finishDownload"},
        {0, ""},
        {22, ""},
        {-1, ""},
        {INT_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto id = static_cast<SERVICE_ID>(c.id);
        EXPECT_STREQ(get_soap_method_name(id), c.method);
        // The request must report the same name as the free function.
        EXPECT_EQ(RequestInfo(id, 1, "10.0.0.5").get_soap_method(), c.method);
    }
}

TEST(RequestInfo, Endpoint) {
    const struct {
        const char* server;
        const char* endpoint;
    } cases[] = {
        {"10.0.0.5", "http://10.0.0.5/SOAP/BoxService"},
        {"10.0.0.5:8080", "http://10.0.0.5:8080/SOAP/BoxService"},
        {"http://10.0.0.5:80/job/42", "http://10.0.0.5:80/job/42"},
        {"https://x/y", "https://x/y"},
        {"http", "http"},
        {"HTTP://10.0.0.5/x", "http://HTTP://10.0.0.5/x/SOAP/BoxService"},
        {"htt", "http://htt/SOAP/BoxService"},
        {"", "http:///SOAP/BoxService"},
        {nullptr, "http:///SOAP/BoxService"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server ? c.server : "(null)");
        RequestInfo r(SERVICE_ID_USER_GET_LIST, 7, c.server);
        EXPECT_STREQ(r.get_soap_uri(), c.endpoint);
    }
}

TEST(RequestInfo, FieldsCancelAndCopy) {
    LogCapture log;
    RequestInfo r(SERVICE_ID_USER_GET_LIST, 7, "10.0.0.5");
    EXPECT_EQ(r.get_service_id(), SERVICE_ID_USER_GET_LIST);
    EXPECT_EQ(r.get_req_id(), 7);
    EXPECT_FALSE(r.is_cancel());
    r.add_param("UserName", "alice", VT_BSTR);

    r.set_cancel(true);
    EXPECT_TRUE(r.is_cancel());
    // Copied while the flag is set; the original is then reset, so a flag shared between the two
    // would show in the checks on the copy.
    RequestInfo copy(r);
    r.set_cancel(false);
    EXPECT_FALSE(r.is_cancel());
    // The whole log is compared, so adding a parameter and copying the request must not write
    // lines of their own.
    EXPECT_EQ(leveled(log), (std::vector<std::string>{"INFO |RequestInfo::set_cancel(true)",
                                                      "INFO |RequestInfo::set_cancel(false)"}));

    EXPECT_TRUE(copy.is_cancel());
    EXPECT_EQ(copy.get_soap_method(), "getUserList");
    EXPECT_STREQ(copy.get_soap_uri(), "http://10.0.0.5/SOAP/BoxService");
    EXPECT_EQ(copy.get_req_id(), 7);
    ASSERT_EQ(copy.get_param_count(), 1);
    EXPECT_EQ(copy.get_param(0).get_value(), "alice");
}

// A null name is refused in every overload. An empty name is accepted with a separate value but
// refused when it comes inside a SoapParam. Duplicates are kept, so "UserName" is stored twice.
TEST(RequestInfo, AddAndFindParameters) {
    RequestInfo r(SERVICE_ID_BOX_GET_LIST, 1, "10.0.0.5");
    EXPECT_TRUE(r.add_param("BoxKind", "user_box", VT_BSTR));
    EXPECT_TRUE(r.add_param("UserName", "alice", VT_BSTR));
    EXPECT_FALSE(r.add_param(nullptr, "x", VT_BSTR));
    EXPECT_FALSE(r.add_param(nullptr, -1, VT_I4));
    EXPECT_FALSE(r.add_param(nullptr, 1u, VT_UI4));
    EXPECT_TRUE(r.add_param("", "empty name", VT_BSTR));
    EXPECT_TRUE(r.add_param("UserName", "bob", VT_BSTR));
    EXPECT_TRUE(r.add_param("Count", -5, VT_I4));
    EXPECT_TRUE(r.add_param("Size", 4294967295u, VT_UI4));
    // A null value is not refused but stored as empty text.
    EXPECT_TRUE(r.add_param("Null", static_cast<const char*>(nullptr), VT_BSTR));
    SoapParam box("Box");
    box.add_child("BoxNo", 3u, VT_UI4);
    EXPECT_TRUE(r.add_param(box));
    EXPECT_FALSE(r.add_param(SoapParam("", "v", VT_BSTR)));
    EXPECT_FALSE(r.add_param(SoapParam()));

    const struct {
        const char* name;
        const char* value;
        VARENUM type;
    } in_order[] = {
        {"BoxKind", "user_box", VT_BSTR},
        {"UserName", "alice", VT_BSTR},
        {"", "empty name", VT_BSTR},
        {"UserName", "bob", VT_BSTR},
        {"Count", "-5", VT_I4},
        {"Size", "4294967295", VT_UI4},
        {"Null", "", VT_BSTR},
        {"Box", "", VT_EMPTY},
    };
    // Eight of the calls above succeeded. The check stops the test on another count, since
    // in_order has eight rows and is indexed by the loop below.
    ASSERT_EQ(r.get_param_count(), 8);
    for (int i = 0; i < r.get_param_count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.get_param(i).get_name(), in_order[i].name);
        EXPECT_EQ(r.get_param(i).get_value(), in_order[i].value);
        EXPECT_EQ(r.get_param(i).get_type(), in_order[i].type);
    }
    // Comparing addresses shows that the lookup returns the stored parameter, not a copy, and that
    // the first of the two "UserName" entries wins.
    EXPECT_EQ(r.get_param("UserName"), &r.get_param(1));
    EXPECT_EQ(r.get_param("Box"), &r.get_param(7));
    EXPECT_EQ(r.get_param("username"), nullptr);
    EXPECT_EQ(r.get_param("BoxNo"), nullptr);  // children are not searched
    EXPECT_EQ(r.get_param(static_cast<const char*>(nullptr)), nullptr);
    // A copy of the tree was taken.
    box.add_child("Later", "x", VT_BSTR);
    // The caller's box has two children by now, while the stored one still has the single child it
    // had when added.
    EXPECT_EQ(r.get_param("Box")->get_array().size(), 1u);

    // With eight parameters, 8 is the first index past the end. A bad index yields an empty
    // parameter instead of failing.
    for (int bad : {-1, 8, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(r.get_param(bad).get_name(), "");
        EXPECT_FALSE(r.get_param(bad).has_children());
    }
}

}  // namespace
}  // namespace tarnwick
