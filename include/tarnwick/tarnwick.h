#pragma once

// Everything tarnwick exports.
#include "tarnwick/client.h"
#include "tarnwick/com_error.h"
#include "tarnwick/exchange_observer.h"
#include "tarnwick/execution.h"
#include "tarnwick/export.h"
#include "tarnwick/lock_object.h"
#include "tarnwick/log.h"
#include "tarnwick/network.h"
#include "tarnwick/record.h"
#include "tarnwick/request.h"
#include "tarnwick/result.h"
#include "tarnwick/soap_param_checker.h"
#include "tarnwick/version.h"
#include "tarnwick/xml_node.h"
#include "tarnwick/xml_parse_util.h"
