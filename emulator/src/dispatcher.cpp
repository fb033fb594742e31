/*
 * Puts a recorded request through a fixed series of checks and answers with the first that fails:
 * unreadable body, envelope namespace, unknown method, then, under the device lock, the method's
 * namespace and the login. Only after these does the handler found under the method's name run,
 * writing into the response's content node. A DeviceError raised under the lock is carried out of
 * it and turned into a fault, so a half-written result is dropped. The handler table is filled by
 * the constructor and only read by handle.
 */
#include "dispatcher.h"

#include "device_error.h"
#include "soap_request.h"
#include "soap_response.h"

namespace mfpemu {

namespace {

// Faults of the caller's making are the client's; the rest the device's.
const char* fault_code_for(int code) {
    switch (code) {
        case kBadRequest:
        case kUnknownMethod:
        case kWrongNamespace:
        case kInvalidParameter:
            return "SOAP-ENV:Client";
        default:
            return "SOAP-ENV:Server";
    }
}

Reply fault_reply(const char* faultcode, int code, const std::string& message,
                  AnswerStyle style = AnswerStyle::Literal) {
    return Reply{500, fault_envelope(FaultInfo{faultcode, message, code, message}, style)};
}

}  // namespace

Reply fault_reply(int code, const std::string& message, AnswerStyle style) {
    return fault_reply(fault_code_for(code), code, message, style);
}

Dispatcher::Dispatcher(Device& device) : device_(device) {
    add_user_handlers(handlers_);
    add_box_handlers(handlers_);
    add_doc_handlers(handlers_);
    add_download_handlers(handlers_);
    add_thumbnail_handlers(handlers_);
}

Reply Dispatcher::handle(const RequestRecord& request) const {
    // This refusal and the next come before the device's answer style is read, so they go out in
    // the default literal style.
    if (!request.parsed)
        return fault_reply(kBadRequest, DeviceError{kBadRequest, request.parse_error}.message());
    if (request.envelope_namespace != kSoapEnvelopeNs) {
        return fault_reply("SOAP-ENV:VersionMismatch", kBadRequest,
                           DeviceError{kBadRequest, "envelope namespace"}.message());
    }
    const AnswerStyle style = device_.answer_style();
    auto it = handlers_.find(request.method);
    if (it == handlers_.end()) {
        // Such a device says so in its fault text alone.
        if (style == AnswerStyle::Pieces) {
            return Reply{500, fault_envelope(FaultInfo{"SOAP-ENV:Client",
                                                       "not served: " + request.method, 0, ""},
                                             style, false)};
        }
        return fault_reply(kUnknownMethod, DeviceError{kUnknownMethod, request.method}.message(),
                           style);
    }

    SoapResponse response(request.method, request.method_namespace);
    ParamReader params(request.params, request.method_namespace);
    // Set inside the lock and read after it, so the fault text is built without holding the
    // device.
    std::optional<DeviceError> error;
    device_.with_state([&](DeviceState& state) {
        try {
            const std::string& ns = state.settings.soap_namespace;
            if (!ns.empty() && request.method_namespace != ns) {
                fail(kWrongNamespace, request.method_namespace);
            }
            if (state.settings.login_required &&
                !state.users.authenticate(params.text_or_empty("UserName"),
                                          params.text_or_empty("UserPassword"))) {
                fail(kAuthenticationFailed, params.text_or_empty("UserName"));
            }
            HandlerContext ctx{request, params, state, response.content()};
            it->second(ctx);
        } catch (const DeviceError& e) {
            // Nothing is rolled back here: what a handler changed before it threw stays in the
            // state, so handlers need to finish their checks before they change anything.
            error = e;
        }
    });
    if (error) return fault_reply(error->code, error->message(), style);
    return Reply{200, response.str(style)};
}

}  // namespace mfpemu
