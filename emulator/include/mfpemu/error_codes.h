#pragma once

// The error codes the emulated device sends in a fault's detail/mfp/errorcode,
// and in the per-entry RemoveResult of removeBox and removeDoc (0 = removed).

namespace mfpemu {

enum ErrorCode : int {
    kOk = 0,
    kBadRequest = 1,             // no parsable envelope, no Body or no method element
    kUnknownMethod = 2,          // the Body's element names no BoxService method
    kWrongNamespace = 3,         // method namespace differs from the one the device expects
    kInvalidParameter = 10,      // a parameter is missing or its value is not acceptable
    kAuthenticationFailed = 20,  // login required and UserName/UserPassword do not match
    kBoxNotFound = 30,
    kWrongBoxPassword = 31,
    kBoxNumberInUse = 32,
    kNoFreeBoxNumber = 33,
    kBoxNotRemovable = 34,  // the fax polling box
    kDocumentNotFound = 40,
    kDocumentNameInUse = 41,
    kPageNotFound = 42,  // a page number outside 1..PageCount
    kJobNotFound = 50,   // no download job of that JobID, or it has ended
    kFileNotMade = 60,   // the page or thumbnail picture could not be made
};

// A short English text for the code ("Box not found"); used as faultstring and
// errormsg.
const char* error_text(int code);

}  // namespace mfpemu
