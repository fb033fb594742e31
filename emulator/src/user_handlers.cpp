// getUserList.

#include "handler.h"
#include "soap_response.h"

namespace mfpemu {

namespace {

// Writes four fields of each user; the stored password is left out of the answer.
void get_user_list(HandlerContext& ctx) {
    const auto& users = ctx.state.users.all();
    pugi::xml_node list = ctx.out.append_child("USER_INFO_LIST");
    // A set reported_count replaces the real number here only. The loop below still writes each
    // stored user, so the count and the entries can differ.
    add_uint(list, "UserCount",
             ctx.state.users.reported_count.value_or(static_cast<std::uint32_t>(users.size())));
    for (const User& u : users) {
        pugi::xml_node e = list.append_child("UserInfo");
        add_text(e, "UserID", u.id);
        add_text(e, "UserLoginName", u.login_name);
        add_text(e, "UserName", u.name);
        add_text(e, "UserNameKana", u.name_kana);
    }
}

}  // namespace

void add_user_handlers(HandlerTable& table) { table["getUserList"] = &get_user_list; }

}  // namespace mfpemu
