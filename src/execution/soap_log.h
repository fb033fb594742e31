#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

class ProxyInfo;
class RequestInfo;

// Length of one "<<< RECV: " piece, in bytes; with the prefix a piece stays
// within the log's message limit.
constexpr std::size_t RECV_LOG_PIECE = 450;

// The XML text with the content of every element whose local name ends in
// "Password" replaced by "****". Empty elements stay empty. Meant for text
// the XML library wrote (well-formed); an element left open at the end is
// masked to the end.
std::string mask_password_elements(const std::string& xml);

// The secrets a request carries, in every form in which an answer may show
// them: the values of its parameters named *Password (the account's and the
// boxes' passwords; the ChangePassword flag is none), and the proxy's password
// and Basic credentials when the request goes through an authenticating
// proxy. Each as written, XML-escaped as the log's text writes it, and in
// base64. Empty values are left out.
std::vector<std::string> request_secrets(const RequestInfo& request, const ProxyInfo* proxy);

// Replaces every occurrence of each secret in text by "****".
void mask_secrets(std::string& text, const std::vector<std::string>& secrets);

// Writes the text at INFO as consecutive "<<< RECV: %s" lines of at most
// RECV_LOG_PIECE bytes each, in order; nothing for an empty text. A piece may
// end inside a character or a tag.
void write_recv_log(const std::string& text);

}  // namespace tarnwick
