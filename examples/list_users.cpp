// Lists the device's users with a Callback of our own.
//
//   example_list_users HOST[:PORT] [NAMESPACE]
//
// The callback runs on the library's worker thread: it copies what it needs
// out of the result (which lives only during the call) and wakes main.

#include <tarnwick/tarnwick.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

class UserListCallback : public tarnwick::Callback {
  public:
    void operator()(tarnwick::ResultInfo& result) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        code_ = result.get_result_code();
        if (auto* list = dynamic_cast<tarnwick::ResultInfo_UserList*>(&result)) {
            for (const tarnwick::UserInfo& user : list->get_list()) {
                names_.push_back(std::string(user.get_user_login_name()) + "  " +
                                 user.get_user_name());
            }
        }
        error_ = result.get_error_msg();
        done_ = true;
        cv_.notify_one();
    }

    // Waits up to 30 s; false when no result came.
    bool wait() const {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    mutable bool done_ = false;
    mutable tarnwick::RESULT_CODE code_ = tarnwick::RESULT_CODE_SUCCESS;
    mutable std::vector<std::string> names_;
    mutable std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOST[:PORT] [NAMESPACE]\n", argv[0]);
        return 64;
    }
    std::printf("tarnwick %s\n", tarnwick::version());
    UserListCallback callback;
    tarnwick::MfpSoapClient client;
    if (!client.set_server(argv[1], false)) {
        std::fprintf(stderr, "unknown device %s\n", argv[1]);
        return 69;
    }
    client.set_soap_namespace(argc > 2 ? argv[2] : "http://www.example.com/mfp/boxservice");
    client.set_callback(callback);
    client.start_service();
    if (client.service_user_get_list() < 0 || !callback.wait()) {
        std::fprintf(stderr, "no answer\n");
        return 69;
    }
    std::lock_guard<std::mutex> lock(callback.mutex_);
    if (callback.code_ != tarnwick::RESULT_CODE_SUCCESS) {
        std::fprintf(stderr, "failed: %s\n", callback.error_.c_str());
        return 69;
    }
    for (const std::string& name : callback.names_) std::printf("%s\n", name.c_str());
    return 0;
}
