#include "client/mfp_soap_client_impl.h"
#include "client/request_params.h"

namespace tarnwick {

using request_params::flag_text;

// AFTER_OWN puts BoxKind ahead of UserName and UserPassword; the other box operations keep the
// default and put the account first.
int MfpSoapClient::service_box_get_list(BOX_TYPE kind) {
    return impl_->request_frame(
        "service_box_get_list", SERVICE_ID_BOX_GET_LIST,
        [&] { return impl_->check_param_service_box_get_list(kind); },
        [&](RequestInfo& r) { r.add_param("BoxKind", SoapConst::get_box_type_str(kind), VT_BSTR); },
        Impl::AccountParams::AFTER_OWN);
}

int MfpSoapClient::service_box_get_info(const BoxHandle& box) {
    return impl_->request_frame(
        "service_box_get_info", SERVICE_ID_BOX_GET_INFO,
        [&] { return impl_->check_param_service_box_get_info(box); },
        [&](RequestInfo& r) {
            // A polling box thus sends BoxKind and BoxPassword; for other kinds BoxNumber goes
            // between them.
            r.add_param("BoxKind", box.get_type_str(), VT_BSTR);
            // The polling box is unique, so the device takes no number for it.
            if (box.get_type() != BOX_TYPE_FAX_POLLING) {
                r.add_param("BoxNumber", box.get_no(), VT_BSTR);
            }
            r.add_param("BoxPassword", box.get_pass(), VT_BSTR);
        });
}

int MfpSoapClient::service_box_create(const BoxInfo& box) {
    return impl_->request_frame(
        "service_box_create", SERVICE_ID_BOX_CREATE,
        [&] { return impl_->check_param_service_box_create(box); },
        [&](RequestInfo& r) {
            r.add_param("BoxKind", box.get_type_str(), VT_BSTR);
            request_params::add_box_attributes(r, box, false);
        });
}

int MfpSoapClient::service_box_get_min_no(BOX_TYPE kind) {
    return impl_->request_frame(
        "service_box_get_min_no", SERVICE_ID_BOX_GET_MIN_NO,
        [&] { return impl_->check_param_service_box_get_min_no(kind); },
        [&](RequestInfo& r) {
            r.add_param("BoxKind", SoapConst::get_box_type_str(kind), VT_BSTR);
        });
}

int MfpSoapClient::service_box_modify(const BoxHandle& box, const BoxInfo& info) {
    return impl_->request_frame(
        "service_box_modify", SERVICE_ID_BOX_MODIFY,
        [&] { return impl_->check_param_service_box_modify(box, info); },
        [&](RequestInfo& r) {
            // The handle names the box as it is; the info holds what it becomes.
            r.add_param("BoxKind", box.get_type_str(), VT_BSTR);
            r.add_param("OldBoxNumber", box.get_no(), VT_BSTR);
            r.add_param("OldBoxPassword", box.get_pass(), VT_BSTR);
            request_params::add_box_attributes(r, info, true);
        });
}

int MfpSoapClient::service_fax_send_box_modify(bool auto_delete) {
    // A bool has no wrong value, so the check passes; an empty function would do the same in
    // request_frame.
    return impl_->request_frame(
        "service_fax_send_box_modify", SERVICE_ID_FAX_SEND_BOX_MODIFY, [] { return true; },
        [&](RequestInfo& r) { r.add_param("SendAutoDelete", flag_text(auto_delete), VT_BSTR); });
}

// A null list is refused by the check, so the parameter lambda may dereference boxes. An empty
// list passes and gives a RemoveBoxList without entries.
int MfpSoapClient::service_box_remove(const std::vector<BoxHandle>* boxes) {
    return impl_->request_frame(
        "service_box_remove", SERVICE_ID_BOX_REMOVE,
        [&] { return impl_->check_param_service_box_remove(boxes); },
        [&](RequestInfo& r) {
            SoapParam list("RemoveBoxList", nullptr, VT_EMPTY);
            for (const BoxHandle& box : *boxes) {
                // Each box gets its own BoxInfo node: two boxes give two BoxInfo children with
                // BoxKind, BoxNumber and BoxPassword, added in the vector's order.
                SoapParam entry("BoxInfo", nullptr, VT_EMPTY);
                entry.add_child("BoxKind", box.get_type_str(), VT_BSTR);
                entry.add_child("BoxNumber", box.get_no(), VT_BSTR);
                entry.add_child("BoxPassword", box.get_pass(), VT_BSTR);
                list.add_child(entry);
            }
            r.add_param(list);
        });
}

int MfpSoapClient::service_box_remove(const std::vector<BoxHandle>& boxes) {
    return service_box_remove(&boxes);
}

}  // namespace tarnwick
