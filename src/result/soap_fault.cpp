/*
 * Keeps the code and text of a SOAP fault, and of its detail, as strings of its own. What is
 * stored from a char pointer passes through or_empty first, because making a std::string from a
 * null pointer is undefined behaviour.
 */
#include <string>

#include "tarnwick/result.h"

namespace tarnwick {

namespace {

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

SoapFaultDetail::SoapFaultDetail(const char* error_code, const char* error_msg)
    : error_code_(or_empty(error_code)), error_msg_(or_empty(error_msg)) {}

void SoapFaultDetail::set_error_code(const char* code) { error_code_ = or_empty(code); }

void SoapFaultDetail::set_error_msg(const char* msg) { error_msg_ = or_empty(msg); }

SoapFault::SoapFault(const char* fault_code, const char* fault_string, const char*, const char*)
    : fault_code_(or_empty(fault_code)), fault_string_(or_empty(fault_string)) {}

void SoapFault::set_fault_code(const char* code) { fault_code_ = or_empty(code); }

void SoapFault::set_fault_string(const char* text) { fault_string_ = or_empty(text); }

void SoapFault::set_error_code(int code) {
    // Zero stands for no error and is stored as empty text, while 12 becomes "12". The temporary
    // string lives until the call has returned.
    detail_.set_error_code(code == 0 ? "" : std::to_string(code).c_str());
}

}  // namespace tarnwick
