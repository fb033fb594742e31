/*
 * Checks box, document and text values before they are used in a request. The checks that take an
 * error string return true and leave it alone on a pass, or write one message and return false.
 * Composite checks stop at the first failure, so the message names the first bad part. The range
 * checks let the UNKNOWN enumerator through; the checks built on them reject it.
 */
#include "tarnwick/soap_param_checker.h"

#include <cstring>

namespace tarnwick {

namespace {

const char kWhiteSpace[] = " \t\r\n\v\f";

}  // namespace

bool SoapParamChecker::check_box_info(std::string& error, const BoxInfo* info) {
    if (info == nullptr) {
        error = "BoxInfo is NULL";
        return false;
    }
    return check_box_info(error, *info);
}

// The order matters for the message: with a bad type and a bad number, only the type is reported.
bool SoapParamChecker::check_box_info(std::string& error, const BoxInfo& info) {
    return check_box_type(error, info.get_type()) &&
           check_box_number(error, info.get_type(), info.get_no()) &&
           check_box_security_mode(error, info.get_security_mode());
}

bool SoapParamChecker::check_box_handle(std::string& error, const BoxHandle* handle) {
    if (handle == nullptr) {
        error = "BoxHandle is NULL";
        return false;
    }
    return check_box_handle(error, *handle);
}

bool SoapParamChecker::check_box_handle(std::string& error, const BoxHandle& handle) {
    return check_box_type(error, handle.get_type()) &&
           check_box_number(error, handle.get_type(), handle.get_no());
}

bool SoapParamChecker::check_box_type_range(std::string& error, int type) {
    // The bounds are the first and last accepted enumerators, so a type added after the last one
    // fails until this line is widened.
    if (type < BOX_TYPE_UNKNOWN || type > BOX_TYPE_FAX_POLLING) {
        error = "[BoxType] - Not BOX_TYPE.";
        return false;
    }
    return true;
}

bool SoapParamChecker::check_box_type(std::string& error, int type) {
    if (!check_box_type_range(error, type)) return false;
    if (type == BOX_TYPE_UNKNOWN) {
        error = "[BoxType] - Invalid value.";
        return false;
    }
    return true;
}

// Null fails, but an empty or blank number passes, since nothing is left to test. " 12 " is tested
// as "12" and passes; "1 2" fails, because inner spaces stay. The box type makes no difference.
bool SoapParamChecker::check_box_number(std::string& error, BOX_TYPE /*type*/, const char* no) {
    if (!check_str_is_null(error, no)) return false;
    // Trim a view of the number only: the request carries it as given.
    std::size_t begin = std::strspn(no, kWhiteSpace);
    std::size_t end = std::strlen(no);
    while (end > begin && std::strchr(kWhiteSpace, no[end - 1]) != nullptr) --end;
    std::string trimmed(no + begin, end - begin);
    if (!check_str_to_num(trimmed.c_str(), static_cast<int>(trimmed.size()))) {
        error = "[BoxNumber] - Includes not number charcter.";
        return false;
    }
    return true;
}

// Going through c_str() means a number with an embedded null character is tested only up to it.
bool SoapParamChecker::check_box_number(std::string& error, BOX_TYPE type, const std::string& no) {
    return check_box_number(error, type, no.c_str());
}

bool SoapParamChecker::check_box_security_mode_range(std::string& error, int mode) {
    if (mode < SECURITY_MODE_UNKNOWN || mode > SECURITY_MODE_PUBLIC) {
        error = "[BoxType] - Not SECURITY_MODE.";
        return false;
    }
    return true;
}

bool SoapParamChecker::check_box_security_mode(std::string& error, int mode) {
    if (!check_box_security_mode_range(error, mode)) return false;
    if (mode == SECURITY_MODE_UNKNOWN) {
        error = "[BoxSecurity] - Invalid value.";
        return false;
    }
    return true;
}

bool SoapParamChecker::check_doc_image_type_range(std::string& error, int type) {
    if (type < IMAGE_TYPE_UNKNOWN || type > IMAGE_TYPE_PNG) {
        error = "[ImageType] - Not IMAGE_TYPE.";
        return false;
    }
    return true;
}

bool SoapParamChecker::check_doc_image_type(std::string& error, int type) {
    if (!check_doc_image_type_range(error, type)) return false;
    if (type == IMAGE_TYPE_UNKNOWN) {
        error = "[ImageType] - Invalid value.";
        return false;
    }
    return true;
}

// A null name is itself shown as "(null)", so the message can be built in either case.
bool SoapParamChecker::check_str_is_null(std::string& error, const char* text, const char* name) {
    if (text != nullptr) return true;
    error = "[";
    error += name != nullptr ? name : "(null)";
    error += "] - Is Null.";
    return false;
}

bool SoapParamChecker::check_str_to_num(const char* text, int length) {
    // Tested before the null check: a null text with length 0 passes, with length 1 it fails. A
    // length beyond the text fails too, as with "12" and 3.
    if (length <= 0) return true;
    if (text == nullptr) return false;
    for (int i = 0; i < length; ++i) {
        // The terminator is no digit, so this never reads past the text.
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace tarnwick
