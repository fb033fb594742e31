#pragma once

// Typed access to a request's parameters. Every accessor that finds a
// parameter missing or unreadable throws DeviceError(kInvalidParameter, name).

#include <cstdint>
#include <string>
#include <vector>

#include "mfpemu/model.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

class ParamReader {
  public:
    explicit ParamReader(const std::vector<Param>& params) : params_(params) {}

    const Param* find(const char* name) const;
    // The parameter itself (for containers).
    const Param& required(const char* name) const;
    const std::string& text(const char* name) const;
    // The value, or "" when the parameter is absent (passwords, names).
    std::string text_or_empty(const char* name) const;
    // "true" or "false".
    bool flag(const char* name) const;
    // Decimal digits, blanks around them allowed.
    std::uint32_t number(const char* name) const;
    // "user_box", "fax_box" or "fax_polling_box".
    BoxKind box_kind(const char* name) const;
    Security security(const char* name) const;

    // The same for a child of a container parameter.
    static const std::string& text_of(const Param& parent, const char* name);
    static std::string text_or_empty_of(const Param& parent, const char* name);

  private:
    const std::vector<Param>& params_;
};

}  // namespace mfpemu
