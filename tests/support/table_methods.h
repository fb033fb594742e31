#pragma once

#include <set>
#include <string>

#include "result/operations.h"

namespace tarnwick::testing {

// The SOAP methods of the library's operation table, each once.
inline std::set<std::string> table_methods() {
    std::set<std::string> methods;
    for (const OperationRow* row = operations::begin(); row != operations::end(); ++row) {
        if (*row->method != '\0') methods.insert(row->method);
    }
    return methods;
}

}  // namespace tarnwick::testing
