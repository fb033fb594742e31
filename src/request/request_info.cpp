#include "network/endpoint.h"
#include "tarnwick/log.h"
#include "tarnwick/request.h"

namespace tarnwick {

RequestInfo::RequestInfo(SERVICE_ID id, int req_id, const char* server)
    : method_(get_soap_method_name(id)), service_id_(id), req_id_(req_id), cancel_(false) {
    // A caller that already holds a full endpoint passes it as it is.
    if (Endpoint::is_url(server)) {
        endpoint_ = server;
    } else {
        endpoint_ = get_boxservice_uri(server);
    }
}

// Written out member by member, with cancel_ loaded, so the copy starts with the flag as it is at
// that moment. A new member has to be added here too.
RequestInfo::RequestInfo(const RequestInfo& other)
    : method_(other.method_),
      endpoint_(other.endpoint_),
      service_id_(other.service_id_),
      req_id_(other.req_id_),
      cancel_(other.cancel_.load()),
      params_(other.params_) {}

RequestInfo::~RequestInfo() = default;

std::string RequestInfo::get_boxservice_uri(const char* address) {
    return make_url(Endpoint::Scheme::HTTP, address ? address : "", kBoxServicePath);
}

// Only sets the flag; a request still waiting is dropped later, when RequestQueue::pop reaches it.
void RequestInfo::set_cancel(bool cancel) {
    LogManager::log().puts(Log::INFO, "RequestInfo::set_cancel(%s)", cancel ? "true" : "false");
    cancel_.store(cancel);
}

bool RequestInfo::add_param(const char* name, const char* value, VARENUM type) {
    if (name == nullptr) {
        return false;
    }
    params_.emplace_back(name, value, type);
    return true;
}

bool RequestInfo::add_param(const char* name, int value, VARENUM type) {
    if (name == nullptr) {
        return false;
    }
    params_.emplace_back(name, value, type);
    return true;
}

bool RequestInfo::add_param(const char* name, unsigned int value, VARENUM type) {
    if (name == nullptr) {
        return false;
    }
    params_.emplace_back(name, value, type);
    return true;
}

bool RequestInfo::add_param(SoapParam param) {
    if (param.get_name().empty()) {
        return false;
    }
    params_.push_back(std::move(param));
    return true;
}

const SoapParam& RequestInfo::get_param(int index) const {
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const SoapParam EMPTY;
    if (index < 0 || index >= get_param_count()) {
        return EMPTY;
    }
    return params_[static_cast<std::size_t>(index)];
}

const SoapParam* RequestInfo::get_param(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // add_param doesn't look for duplicates, so of two parameters with one name the earlier is
    // found.
    for (const SoapParam& param : params_) {
        if (param.get_name() == name) {
            return &param;
        }
    }
    return nullptr;
}

}  // namespace tarnwick
