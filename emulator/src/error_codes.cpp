/*
 * Turns a numeric error code into a fixed English text through a single switch. The texts are
 * string literals, so the returned pointer stays valid for the life of the process and must not be
 * freed.
 */
#include "mfpemu/error_codes.h"

namespace mfpemu {

const char* error_text(int code) {
    switch (code) {
        case kOk:
            return "OK";
        case kBadRequest:
            return "Bad request";
        case kUnknownMethod:
            return "Unknown method";
        case kWrongNamespace:
            return "Wrong namespace";
        case kInvalidParameter:
            return "Invalid parameter";
        case kAuthenticationFailed:
            return "Authentication failed";
        case kBoxNotFound:
            return "Box not found";
        case kWrongBoxPassword:
            return "Box password is wrong";
        case kBoxNumberInUse:
            return "Box number already in use";
        case kNoFreeBoxNumber:
            return "No free box number";
        case kBoxNotRemovable:
            return "Box cannot be removed";
        case kDocumentNotFound:
            return "Document not found";
        case kDocumentNameInUse:
            return "Document name already in use";
        case kPageNotFound:
            return "Page not found";
        case kJobNotFound:
            return "Download job not found";
        case kFileNotMade:
            return "File could not be made";
        default:
            // Catches every code without a case above, so the result is never null. A newly added
            // code reads as "Device error" until it gets its own case.
            return "Device error";
    }
}

}  // namespace mfpemu
