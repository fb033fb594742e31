/*
 * Sends hand-built SOAP text through libcurl and gives back what arrived. The call function wraps
 * its parameters with envelope and passes the result to post; post and get both configure their
 * handle through prepare, which points libcurl's callbacks at the strings of an HttpAnswer. A
 * transfer that fails throws nothing: its code is in curl_code, which a test has to look at
 * itself. The query methods of HttpAnswer work on the stored text and parse or search it anew at
 * each call.
 */
#include "soap_post.h"

#include <curl/curl.h>

#include <cctype>

namespace mfpemu_test {

namespace {

// libcurl may deliver a body in several pieces, so the bytes are appended. Returning a count other
// than size * n would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// ASCII lower case, for comparing header names.
std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The handle keeps pointers to the strings in answer, so answer must stay in place until the
// transfer is over. The URL text is copied by libcurl.
void prepare(CURL* curl, const std::string& url, HttpAnswer& answer, long timeout_ms) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole test
    // process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

bool HttpAnswer::has_header(const std::string& name) const {
    // The line break in front anchors the name at the start of a line, so "Type" does not match
    // "Content-Type". The status line comes first, so even the first header has a line break
    // before it.
    return lower(headers).find("\r\n" + lower(name) + ":") != std::string::npos;
}

// Searches a lower-case copy but cuts the value from the original, which keeps its case; the
// offsets agree because lower keeps the length.
std::string HttpAnswer::header(const std::string& name) const {
    std::string all = lower(headers);
    auto at = all.find("\r\n" + lower(name) + ":");
    if (at == std::string::npos) return "";
    // Skips the line break (2), the name and the colon (1): for "Content-Type" the value is looked
    // for from at + 15.
    auto begin = headers.find_first_not_of(' ', at + 3 + name.size());
    auto end = headers.find("\r\n", begin);
    return headers.substr(begin, end - begin);
}

pugi::xml_document HttpAnswer::xml() const {
    pugi::xml_document doc;
    doc.load_buffer(body.data(), body.size());
    return doc;
}

std::string HttpAnswer::at(const char* xpath) const {
    pugi::xml_document doc = xml();
    pugi::xpath_node n = doc.select_node(xpath);
    // An XPath such as //soap:address/@location selects an attribute, which has a value but no
    // node text, so it is handled first.
    if (n.attribute()) return n.attribute().value();
    return n.node().text().get();
}

std::size_t HttpAnswer::count(const char* xpath) const {
    pugi::xml_document doc = xml();
    return doc.select_nodes(xpath).size();
}

// Inserts params as markup, so the elements made by p become children of the method element.
// Nothing is escaped here or in p.
std::string envelope(const std::string& method, const std::string& params, const std::string& ns) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<SOAP-ENV:Body><m:" +
           method + " xmlns:m=\"" + ns + "\">" + params + "</m:" + method +
           "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string p(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

std::string account_params(const std::string& user, const std::string& password) {
    return p("UserName", user) + p("UserPassword", password);
}

std::string box_params(const std::string& kind, const std::string& number,
                       const std::string& password) {
    return p("BoxKind", kind) + p("BoxNumber", number) + p("BoxPassword", password);
}

HttpAnswer post(const std::string& endpoint, const std::string& body,
                const std::string& soap_action, long timeout_ms) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, ("SOAPAction: " + soap_action).c_str());
    prepare(curl, endpoint, answer, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy this buffer, so body must live until the transfer ends. The explicit
    // size lets a body with zero bytes go out whole.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    answer.curl_code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    // The handle refers to this list without copying it, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

HttpAnswer get(const std::string& url, long timeout_ms, const std::vector<std::string>& headers) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    prepare(curl, url, answer, timeout_ms);
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    answer.curl_code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(list);
    return answer;
}

HttpAnswer call(const std::string& endpoint, const std::string& method, const std::string& params) {
    return post(endpoint, envelope(method, params), method);
}

}  // namespace mfpemu_test
