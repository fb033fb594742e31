#pragma once

// Writing the device's records into an answer.

#include <pugixml.hpp>
#include <string>

#include "mfpemu/model.h"

namespace mfpemu {

// <BoxBaseInfo BoxKind="kind" BoxNumber="number"/>
void write_box_base(pugi::xml_node parent, const std::string& kind, const std::string& number);
// <BOX_INFO> of a user or fax box: BoxBaseInfo and BoxDetails with all eight fields.
void write_box_info(pugi::xml_node parent, const Box& box);
// <BOX_INFO> of the polling box: BoxBaseInfo and FaxSendBoxDetails.
void write_polling_info(pugi::xml_node parent, const PollingBox& box);
// One <BoxListInfo> of a getBoxList answer.
void write_box_list_entry(pugi::xml_node parent, const Box& box);
void write_polling_list_entry(pugi::xml_node parent, const PollingBox& box);
// <UserDocInfo> for a user box, <FaxDocInfo> for the others.
void write_document(pugi::xml_node parent, BoxKind kind, const Document& doc);

}  // namespace mfpemu
