#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "tarnwick/export.h"

namespace tarnwick {

// The component error of the XML reader and the SOAP exchange: a 32-bit
// failure code and its message text. The XML calls (XmlNode, XmlParseUtil and
// the record readers) throw it to their caller; inside the library the result
// read frame and the exchange catch it, so it never leaves a client operation
// or crosses a thread.
class TARNWICK_API ComError : public std::exception {
  public:
    // A missing node where one is required; also an empty or unparsable response.
    static constexpr std::uint32_t kInvalidPointer = 0x80004003u;
    // The connector's failure codes that the exchange maps to its own outcomes.
    static constexpr std::uint32_t kConnectorTimeout = 0x800A1518u;
    static constexpr std::uint32_t kConnectorBusy = 0x800A1520u;
    static constexpr std::uint32_t kConnectorServerBusy = 0x800A1524u;
    // A transport failure on this side; carries the transport's own text.
    static constexpr std::uint32_t kUnspecified = 0x80004005u;

    // The message is the system text for the code (see message_for).
    explicit ComError(std::uint32_t code);
    ComError(std::uint32_t code, std::string message);
    ComError(const ComError&) = default;
    ComError& operator=(const ComError&) = default;
    ComError(ComError&&) = default;
    ComError& operator=(ComError&&) = default;
    ~ComError() override;

    std::uint32_t code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The text for a code: a fixed text for the codes the library meets,
    // otherwise "IDispatch error #%d" (codes above 0x80040200 up to
    // 0x8004FFFF) or "Unknown error 0x%0lX".
    static std::string message_for(std::uint32_t code);

  private:
    std::uint32_t code_;
    std::string message_;
};

}  // namespace tarnwick
