#include <cstring>
#include <string>
#include <vector>

#include "platform/com_error.h"
#include "result/operations.h"
#include "tarnwick/log.h"
#include "tarnwick/result.h"
#include "tarnwick/xml_parse_util.h"

namespace tarnwick {

ResultInfo::ResultInfo(const RequestInfo& request, RESULT_CODE code)
    : service_id_(request.get_service_id()), req_id_(request.get_req_id()), result_code_(code) {}

ResultInfo::~ResultInfo() = default;

// The base class has no fields of its own to read, so a body is ignored here; derived classes
// override this.
void ResultInfo::load_xml(const XmlNode&) {}

// Converted on each call, because a device's fault delivers the code as text. The cast does not
// check that the number has an enumerator.
SOAP_RESULT_CODE ResultInfo::get_error_code() const {
    return static_cast<SOAP_RESULT_CODE>(XmlParseUtil::to_int(fault_.get_error_code()));
}

// Only the client and server codes set a fault code; with any other code the earlier one stays.
// The error code is always overwritten, while a null text keeps the earlier message and logs
// nothing.
void ResultInfo::set_result_code(RESULT_CODE code, int error_code, const char* text) {
    result_code_ = code;
    if (code == RESULT_CODE_CLIENT_ERROR) {
        fault_.set_fault_code("SOAP-ENV:Client");
    } else if (code == RESULT_CODE_SERVER_ERROR) {
        fault_.set_fault_code("SOAP-ENV:Server");
    }
    fault_.set_error_code(error_code);
    if (text != nullptr) {
        fault_.set_error_msg(text);
        // The text is a message, never a format: written whole, yet only when
        // the log's filter would let a line of that level through.
        Log& log = LogManager::log();
        // The level follows error_code, not code: a text with error code 0 is logged as INFO even
        // beside an error result.
        const Log::LOG_LEVEL level = error_code != 0 ? Log::ERR : Log::INFO;
        if (log.would_write(level)) {
            log.puts(level, std::string(text));
        }
    }
}

// Finds the first element with this local name, node itself included. When nothing matches it
// returns node, not null, so a caller must compare the name of what it gets. Null comes back only
// when node is not an element and does not match.
XmlNode ResultInfo::search_node(const XmlNode& node, const char* name) {
    if (std::strcmp(node.local_name(), name) == 0) {
        return node.as_element();
    }
    if (!node.is_element()) {
        return XmlNode();
    }
    // Depth first, pre-order, with an explicit stack so that a deeply nested
    // answer cannot exhaust the worker's stack. The stack holds the ancestors
    // whose next sibling is still to be visited.
    // Kept per thread: every answer is searched so, and its depth is small.
    thread_local std::vector<XmlNode> ancestors;
    // A search that returned on a match may have left its ancestors here, and they belong to an
    // earlier document.
    ancestors.clear();
    // A deeply nested answer does not pin its stack to the thread.
    struct Trim {
        ~Trim() {
            if (ancestors.capacity() > 1024) std::vector<XmlNode>().swap(ancestors);
        }
    } trim;
    // For children <a><b/></a><c/> and the name "c": a is pushed, b does not match and has no
    // sibling, a is popped, and its next sibling c matches. The start node is never pushed, so the
    // search cannot leave its subtree.
    XmlNode current = node.first_child();
    while (true) {
        if (current.is_null()) {
            if (ancestors.empty()) {
                break;
            }
            // The sibling may be null too; the next round then climbs one more level, until the
            // stack is empty.
            current = ancestors.back().next_sibling();
            ancestors.pop_back();
            continue;
        }
        if (std::strcmp(current.local_name(), name) == 0) {
            return current.as_element();
        }
        if (current.is_element()) {
            XmlNode first = current.first_child();
            if (!first.is_null()) {
                ancestors.push_back(current);
                current = first;
                continue;
            }
        }
        current = current.next_sibling();
    }
    return node.as_element();
}

// Runs read on the element called root_name. The optional prepare runs before the search, so it
// takes effect even when the root turns out to be missing, but not for a null body. Only ComError
// is caught; other exceptions pass through. Fields that read had set before a ComError keep their
// values, so the result code must be checked before they are used.
void ResultInfo::read_root(const XmlNode& body, const char* root_name,
                           const std::function<void(const XmlNode& root)>& read,
                           const std::function<void()>& prepare) {
    if (body.is_null()) {
        set_result_code(RESULT_CODE_SERVER_ERROR, SOAP_RESULT_CODE_INVALID_RESPONSE,
                        "Root node is NULL");
        return;
    }
    try {
        if (prepare) {
            prepare();
        }
        // A null search result raises the reader's missing-node error here.
        XmlNode root = search_node(body, root_name);
        // search_node falls back to the body itself when it finds nothing, so the name has to be
        // compared again.
        if (std::strcmp(root.local_name(), root_name) != 0) {
            set_result_code(RESULT_CODE_SERVER_ERROR, SOAP_RESULT_CODE_INVALID_RESPONSE,
                            "Invalid Root node");
            return;
        }
        read(root);
    } catch (const ComError& e) {
        set_result_code(RESULT_CODE_SERVER_ERROR, SOAP_RESULT_CODE_INVALID_RESPONSE, e.what());
    }
}

// Returns false, with the result marked as an invalid response, when the element is not a Fault.
// On true only fault_ has been filled: result_code_ is left as it was.
bool ResultInfo::load_fault(const XmlNode& fault) {
    const char* name = fault.local_name();  // throws for a missing element
    if (std::strcmp(name, "Fault") != 0) {
        std::string text = "ResultInfo::load_fault() Tag name should be Fault:INVALID TAG[";
        text += name;
        text += "]";
        set_result_code(RESULT_CODE_SERVER_ERROR, SOAP_RESULT_CODE_INVALID_RESPONSE, text.c_str());
        return false;
    }
    XmlNode fault_string = fault.first_descendant("faultstring");
    fault_.set_fault_string(fault_string.text().c_str());
    XmlNode fault_code = fault.first_descendant("faultcode");
    fault_.set_fault_code(fault_code.text().c_str());
    load_fault_detail_xml(fault.first_descendant("detail"));
    return true;
}

void ResultInfo::load_fault_detail_xml(const XmlNode& detail) {
    if (detail.is_null()) {
        fault_.set_error_code(SOAP_RESULT_CODE_DEVICE_ERROR);
        return;
    }
    // The detail's entries may be of any namespace (or none), and other
    // entries may stand beside "mfp": it is found by its local name. A fault
    // without it carries no device code, as one without a detail.
    const XmlNode mfp = search_node(detail, "mfp");
    if (std::strcmp(mfp.local_name(), "mfp") != 0) {
        fault_.set_error_code(SOAP_RESULT_CODE_DEVICE_ERROR);
        fault_.set_error_msg("");
        return;
    }
    StringMap map;
    XmlParseUtil::parse_xml(mfp, map);
    const std::string* code = map.find("errorcode");
    const std::string* msg = map.find("errormsg");
    fault_.set_error_code(code ? code->c_str() : "");
    fault_.set_error_msg(msg ? msg->c_str() : "");
}

ResultInfo* ResultInfo::create_result_info(const RequestInfo& request) {
    if (const auto make = operations::row(request.get_service_id()).make) return make(request);
    LogManager::log().puts(Log::ERR, "Unknown ServiceID(%d)",
                           static_cast<int>(request.get_service_id()));
    return nullptr;
}

}  // namespace tarnwick
