/*
 * Fills a buffer from getrandom and writes it out as hex; zero bytes give an empty text.
 */
#include "random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace mfpemu {

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    std::size_t done = 0;
    while (done < raw.size()) {
        // A call may deliver fewer bytes than asked, so each one continues after those already
        // there.
        ssize_t n = ::getrandom(raw.data() + done, raw.size() - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("mfpemu: no random bytes from the system");
        done += static_cast<std::size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes);
    for (unsigned char b : raw) {
        // High half first: 0xAF becomes "af".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace mfpemu
