#pragma once

#include <string>

#include "tarnwick/export.h"
#include "tarnwick/record.h"

namespace tarnwick {

// Argument checks run by the client's service operations before a request is
// built. Every check returns true when the value passes. A failing check
// replaces `error` with its message (the whole text); a passing check leaves
// `error` untouched. Checks never change their arguments.
//
// Kinds, security modes and image types are taken as plain integers so that
// a value outside its enumeration can be passed in and caught. Records are
// taken by pointer where "not given" is a case of its own; the reference
// overloads are for callers that always have one. Stateless; any thread may
// call them.
class TARNWICK_API SoapParamChecker {
  public:
    // Given at all ("BoxInfo is NULL"), then its stored kind (check_box_type),
    // its number (check_box_number) and its security mode
    // (check_box_security_mode). The password and other fields are not checked.
    static bool check_box_info(std::string& error, const BoxInfo* info);
    static bool check_box_info(std::string& error, const BoxInfo& info);
    // Given at all ("BoxHandle is NULL"), then its kind and number. The
    // password is not checked.
    static bool check_box_handle(std::string& error, const BoxHandle* handle);
    static bool check_box_handle(std::string& error, const BoxHandle& handle);

    // 0 to 4 ("[BoxType] - Not BOX_TYPE.").
    static bool check_box_type_range(std::string& error, int type);
    // In range and not 0 ("[BoxType] - Invalid value."); BOX_TYPE_ALL passes.
    static bool check_box_type(std::string& error, int type);
    // Not null (check_str_is_null), then, trimmed of white space at both ends,
    // digits 0-9 only ("[BoxNumber] - Includes not number charcter."). An
    // empty or all-blank number passes; the kind does not change the rule.
    static bool check_box_number(std::string& error, BOX_TYPE type, const char* no);
    static bool check_box_number(std::string& error, BOX_TYPE type, const std::string& no);

    // 0 to 2 ("[BoxType] - Not SECURITY_MODE.").
    static bool check_box_security_mode_range(std::string& error, int mode);
    // In range and not 0 ("[BoxSecurity] - Invalid value.").
    static bool check_box_security_mode(std::string& error, int mode);

    // 0 to 4 ("[ImageType] - Not IMAGE_TYPE.").
    static bool check_doc_image_type_range(std::string& error, int type);
    // In range and not 0 ("[ImageType] - Invalid value.").
    static bool check_doc_image_type(std::string& error, int type);

    // The text is not null; an empty text passes. On failure the error is
    // "[name] - Is Null." when a name is given, else "[(null)] - Is Null.".
    static bool check_str_is_null(std::string& error, const char* text, const char* name = nullptr);

    // The first `length` characters of text are digits 0-9 (bytes above 127
    // are not digits); a length of 0 or less passes. Reading stops at the
    // first non-digit, so a length past the end of the text fails at its
    // terminator instead of reading beyond it. Writes no error text.
    static bool check_str_to_num(const char* text, int length);
};

}  // namespace tarnwick
