/*
 * Resolves a request's box parameters to a BoxKey in a fixed order: parse the number, look the box
 * up, then check its password. Each failed step leaves through fail(), so a caller that gets a key
 * back holds one whose box exists in the state.
 */
#include "box_access.h"

#include "device_error.h"

namespace mfpemu {

BoxKey existing_box(const DeviceState& state, BoxKind kind, const std::string& number,
                    const char* number_param) {
    auto key = DeviceState::key_of(kind, number);
    if (!key) fail(kInvalidParameter, number_param);
    if (!state.exists(*key)) fail(kBoxNotFound, std::string(to_wire(kind)) + " " + number);
    return *key;
}

void check_box_password(DeviceState& state, const BoxKey& key, const std::string& given) {
    const Box* box = state.boxes.find(key);
    // A key without a stored Box passes, as does a box without a password, whatever the client
    // sent.
    if (!box || box->password.empty()) return;
    const auto now = PasswordThrottle::Clock::now();
    const std::string what = std::string(to_wire(box->kind)) + " " + box->number;
    // Tested before the comparison, so a closed box refuses even the right password, with the same
    // code as a wrong one.
    if (!state.password_attempts.open(key, now)) fail(kWrongBoxPassword, what);
    if (box->password != given) {
        // No password at all guesses nothing: clients send none first to learn
        // whether the box needs one.
        if (!given.empty()) state.password_attempts.failed(key, now);
        fail(kWrongBoxPassword, what);
    }
    state.password_attempts.succeeded(key);
}

BoxKey opened_box(DeviceState& state, const ParamReader& params) {
    BoxKind kind = params.box_kind("BoxKind");
    BoxKey key = existing_box(state, kind, params.text_or_empty("BoxNumber"), "BoxNumber");
    check_box_password(state, key, params.text_or_empty("BoxPassword"));
    return key;
}

std::string display_number(const DeviceState& state, const BoxKey& key) {
    if (key.kind == BoxKind::FaxPolling) return state.boxes.polling().number;
    const Box* box = state.boxes.find(key);
    return box ? box->number : std::to_string(key.number);
}

}  // namespace mfpemu
