#pragma once

// Typed access to a request's parameters. Names are matched as XML means
// them: by local name, in no namespace or in the service's (the method
// element's), whatever the prefix; an element of another namespace is no
// parameter. Every accessor that finds a parameter missing or unreadable
// throws DeviceError(kInvalidParameter, name).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mfpemu/model.h"
#include "mfpemu/request_record.h"

namespace mfpemu {

class ParamReader {
  public:
    // `service_namespace`: the namespace URI of the method element.
    ParamReader(const std::vector<Param>& params, std::string service_namespace)
        : params_(params), namespace_(std::move(service_namespace)) {}

    // Whether `p` is the parameter (or list entry) called `name`.
    bool is(const Param& p, const char* name) const;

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
    const Param* child(const Param& parent, const char* name) const;
    const std::string& text_of(const Param& parent, const char* name) const;
    std::string text_or_empty_of(const Param& parent, const char* name) const;

    // The entries called `entry` of the list parameter `list`, in order. A
    // list that holds elements none of which is such an entry is refused
    // (kInvalidParameter naming the list): answering it as an empty success
    // would hide that nothing was done. A list without elements is empty.
    std::vector<const Param*> entries(const char* list, const char* entry) const;

  private:
    const std::vector<Param>& params_;
    std::string namespace_;
};

}  // namespace mfpemu
