#pragma once

#include <string>
#include <vector>

#include "tarnwick/record.h"
#include "tarnwick/request.h"

namespace tarnwick {

// The parameter shapes that several operations share.
namespace request_params {

// "true" or "false".
const char* flag_text(bool flag);

// The box triple: "BoxKind", "BoxNumber", "BoxPassword", in this order, for
// every kind of box.
void add_box_triple(RequestInfo& request, const BoxHandle& box);

// A box's attributes as createBox and modifyBox send them: "BoxName",
// "BoxNameKana", "BoxNumber", "BoxOwnerID", "SecurityOption", "BoxPassword",
// then "ChangePassword" when with_change_password (modifyBox), then
// "AutoDelete" and "DiskQuota".
void add_box_attributes(RequestInfo& request, const BoxInfo& box, bool with_change_password);

// A container named list_name holding one "DocumentInfo" per name, in order,
// each with one "DocumentName" child; built bottom-up.
SoapParam document_list(const char* list_name, const std::vector<std::string>& names);

}  // namespace request_params
}  // namespace tarnwick
