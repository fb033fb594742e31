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

// A container named list_name holding one "DocumentInfo" per name, in order,
// each with one "DocumentName" child; built bottom-up.
SoapParam document_list(const char* list_name, const std::vector<std::string>& names);

}  // namespace request_params
}  // namespace tarnwick
