/*
 * The constructor builds the envelope and the header list once. Each handle from make() borrows
 * them along with the answer buffer, so the object must outlive its handles. perform() empties
 * that one buffer and collect() refills it during the transfer, so answer() holds only the latest
 * response and two handles of one object must not run at once. post() puts creation, transfer and
 * cleanup of a handle into one call.
 */
#pragma once

// The anchor of the round-trip benchmarks: a bare libcurl POST of the
// client's user-list envelope, with a fresh connection each time.

#include <curl/curl.h>

#include <string>
#include <utility>

#include "execution/soap_envelope.h"
#include "tarnwick/request.h"

namespace tarnwick::bench {

class BareCurlPost {
  public:
    BareCurlPost(std::string endpoint, const char* soap_namespace)
        : endpoint_(std::move(endpoint)) {
        RequestInfo request(SERVICE_ID_USER_GET_LIST, 1, "127.0.0.1");
        request.add_param("UserName", "", VT_BSTR);
        request.add_param("UserPassword", "", VT_BSTR);
        envelope_ = build_soap_envelope(request, soap_namespace);
        headers_ = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers_ = curl_slist_append(headers_, "SOAPAction: getUserList");
        // A header name with no value makes libcurl leave that header out, so no POST waits for a
        // 100 Continue reply.
        headers_ = curl_slist_append(headers_, "Expect:");
    }
    ~BareCurlPost() { curl_slist_free_all(headers_); }
    BareCurlPost(const BareCurlPost&) = delete;
    BareCurlPost& operator=(const BareCurlPost&) = delete;

    // A new handle set up for the POST; the caller cleans it up.
    CURL* make() {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
        // An empty string turns proxies off even where the environment names one.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers_);
        // libcurl keeps this pointer without copying the text, so envelope_ must not change while
        // a handle uses it.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope_.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope_.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer_);
        // FRESH_CONNECT ignores a cached connection and FORBID_REUSE closes the new one
        // afterwards, so repeated perform() calls on one handle each connect anew.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        return curl;
    }
    // One POST on the handle; true on HTTP 200.
    bool perform(CURL* curl) {
        answer_.clear();
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return rc == CURLE_OK && status == 200;
    }
    // One POST on a new handle.
    bool post() {
        CURL* curl = make();
        const bool ok = perform(curl);
        curl_easy_cleanup(curl);
        return ok;
    }
    const std::string& answer() const { return answer_; }
    const std::string& envelope() const { return envelope_; }

  private:
    static size_t collect(char* data, size_t size, size_t count, void* out) {
        // The body may arrive in several pieces, hence the append; returning any other count than
        // was given would abort the transfer.
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    }

    std::string endpoint_;
    std::string envelope_;
    std::string answer_;
    curl_slist* headers_ = nullptr;
};

}  // namespace tarnwick::bench
