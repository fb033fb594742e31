#include "client/request_params.h"

namespace tarnwick::request_params {

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

void add_box_triple(RequestInfo& request, const BoxHandle& box) {
    request.add_param("BoxKind", box.get_type_str(), VT_BSTR);
    request.add_param("BoxNumber", box.get_no(), VT_BSTR);
    request.add_param("BoxPassword", box.get_pass(), VT_BSTR);
}

void add_box_attributes(RequestInfo& request, const BoxInfo& box, bool with_change_password) {
    request.add_param("BoxName", box.get_name(), VT_BSTR);
    request.add_param("BoxNameKana", box.get_kana_name(), VT_BSTR);
    request.add_param("BoxNumber", box.get_no(), VT_BSTR);
    request.add_param("BoxOwnerID", box.get_owner_id(), VT_BSTR);
    request.add_param("SecurityOption", box.get_security_mode_str(), VT_BSTR);
    request.add_param("BoxPassword", box.get_pass(), VT_BSTR);
    if (with_change_password) {
        request.add_param("ChangePassword", flag_text(box.get_change_password()), VT_BSTR);
    }
    request.add_param("AutoDelete", box.get_preservation_period(), VT_BSTR);
    request.add_param("DiskQuota", box.get_disk_quota(), VT_BSTR);
}

// With no names, the container comes back without children.
SoapParam document_list(const char* list_name, const std::vector<std::string>& names) {
    SoapParam list(list_name, nullptr, VT_EMPTY);
    for (const std::string& name : names) {
        SoapParam info("DocumentInfo", nullptr, VT_EMPTY);
        info.add_child("DocumentName", name.c_str(), VT_BSTR);
        // Added only once its child is in place.
        list.add_child(info);
    }
    return list;
}

}  // namespace tarnwick::request_params
