/*
 * Turns a captured exception into a ComError by rethrowing it and sorting it by type.
 */
#include "execution/escaped_error.h"

#include <new>

namespace tarnwick {

ComError escaped_error(std::exception_ptr error) {
    try {
        // Handlers are tried in order: bad_alloc derives from std::exception, so it must be caught
        // first.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return ComError(0x8007000Eu);
    } catch (const ComError& e) {
        return e;
    } catch (const std::exception& e) {
        return ComError(ComError::kUnspecified, e.what());
    } catch (...) {
        return ComError(ComError::kUnspecified);
    }
}

}  // namespace tarnwick
