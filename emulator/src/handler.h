#pragma once

// What a method handler gets, and the tables of handlers by method name.

#include <map>
#include <pugixml.hpp>
#include <string>

#include "device_state.h"
#include "param_reader.h"

namespace mfpemu {

struct HandlerContext {
    const RequestRecord& request;
    const ParamReader& params;
    DeviceState& state;  // under the device lock
    pugi::xml_node out;  // the METHODResponse element
};

// Answers one method into ctx.out, or throws DeviceError.
using Handler = void (*)(HandlerContext& ctx);
using HandlerTable = std::map<std::string, Handler>;

void add_user_handlers(HandlerTable& table);
void add_box_handlers(HandlerTable& table);
void add_doc_handlers(HandlerTable& table);
void add_download_handlers(HandlerTable& table);
void add_thumbnail_handlers(HandlerTable& table);

}  // namespace mfpemu
