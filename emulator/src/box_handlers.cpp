// getBoxList, getBoxAttribute, createBox, getBoxMinNo, modifyBox,
// modifyFaxSendBox, removeBox.

#include <optional>

#include "box_access.h"
#include "device_error.h"
#include "handler.h"
#include "soap_response.h"
#include "xml_records.h"

namespace mfpemu {

namespace {

// A number for a user or fax box being created or renumbered.
std::uint32_t new_box_number(const HandlerContext& ctx, const char* name) {
    // Unparsable text, 0 and values above the configured maximum all give kInvalidParameter. With
    // a maximum of 100, 1 and 100 pass while 0 and 101 fail.
    auto value = parse_box_number(ctx.params.text(name));
    if (!value || *value == 0 || *value > ctx.state.settings.max_box_number) {
        fail(kInvalidParameter, name);
    }
    return *value;
}

// User or fax box; the polling box has operations of its own.
BoxKind user_or_fax(const HandlerContext& ctx, const char* name) {
    BoxKind kind = ctx.params.box_kind(name);
    if (kind == BoxKind::FaxPolling) fail(kInvalidParameter, name);
    return kind;
}

void get_box_list(HandlerContext& ctx) {
    const std::string& filter = ctx.params.text("BoxKind");
    // "all" is no BoxKind, so it must be recognised before box_kind() parses the text. `only` then
    // stays empty, and an empty optional equals no kind, which is why listed() tests `all` as
    // well.
    bool all = filter == "all";
    std::optional<BoxKind> only;
    if (!all) only = ctx.params.box_kind("BoxKind");
    auto listed = [&](BoxKind k) { return all || only == k; };

    const BoxStore& boxes = ctx.state.boxes;
    auto user = listed(BoxKind::User) ? boxes.list(BoxKind::User) : std::vector<const Box*>{};
    auto fax = listed(BoxKind::Fax) ? boxes.list(BoxKind::Fax) : std::vector<const Box*>{};
    bool polling = listed(BoxKind::FaxPolling);

    pugi::xml_node list = ctx.out.append_child("BOX_INFO_LIST");
    // The three counts are written whatever the filter: a kind that was not asked for reports 0
    // instead of being left out.
    add_uint(list, "UserBoxCount", user.size());
    add_uint(list, "FaxRecvBoxCount", fax.size());
    add_uint(list, "FaxSendBoxCount", polling ? 1 : 0);
    for (const Box* b : user) write_box_list_entry(list, *b);
    for (const Box* b : fax) write_box_list_entry(list, *b);
    if (polling) write_polling_list_entry(list, boxes.polling());
}

void get_box_attribute(HandlerContext& ctx) {
    BoxKind kind = ctx.params.box_kind("BoxKind");
    // Answered before BoxNumber is read, since the polling box is named by kind alone and has no
    // password to check.
    if (kind == BoxKind::FaxPolling) {
        write_polling_info(ctx.out, ctx.state.boxes.polling());
        return;
    }
    BoxKey key = existing_box(ctx.state, kind, ctx.params.text("BoxNumber"), "BoxNumber");
    check_box_password(ctx.state, key, ctx.params.text_or_empty("BoxPassword"));
    write_box_info(ctx.out, *ctx.state.boxes.find(key));
}

// Fills a local Box first and inserts it last, so a bad parameter or a number in use leaves the
// store as it was.
void create_box(HandlerContext& ctx) {
    Box box;
    box.kind = user_or_fax(ctx, "BoxKind");
    std::uint32_t number = new_box_number(ctx, "BoxNumber");
    // The text is kept beside the numeric key: " 0005 " is stored as "0005" under key 5.
    box.number = trim_blanks(ctx.params.text("BoxNumber"));
    box.name = ctx.params.text_or_empty("BoxName");
    box.name_kana = ctx.params.text_or_empty("BoxNameKana");
    box.owner_id = ctx.params.text_or_empty("BoxOwnerID");
    box.security = ctx.params.security("SecurityOption");
    box.password = ctx.params.text_or_empty("BoxPassword");
    box.preservation_period = ctx.params.number("AutoDelete");
    box.disk_quota = ctx.params.number("DiskQuota");
    BoxKey key{box.kind, number};
    // Compares keys, not texts, so "0005" is refused when a box of the same kind already has
    // number 5.
    if (ctx.state.boxes.find(key)) fail(kBoxNumberInUse, box.number);
    ctx.state.boxes.insert(key, box);
    write_box_info(ctx.out, box);
}

void get_box_min_no(HandlerContext& ctx) {
    BoxKind kind = user_or_fax(ctx, "BoxKind");
    auto free = ctx.state.boxes.min_free(kind, ctx.state.settings.max_box_number);
    if (!free) fail(kNoFreeBoxNumber, to_wire(kind));
    write_box_base(ctx.out.append_child("BOX_FREE_MIN_NO"), to_wire(kind), std::to_string(*free));
}

// Works on a copy of the box: the old number and password must pass first, then the new values are
// read into the copy, and the stores are touched only after the last check that can fail.
void modify_box(HandlerContext& ctx) {
    BoxKind kind = user_or_fax(ctx, "BoxKind");
    BoxKey old_key = existing_box(ctx.state, kind, ctx.params.text("OldBoxNumber"), "OldBoxNumber");
    check_box_password(ctx.state, old_key, ctx.params.text_or_empty("OldBoxPassword"));

    // Read and check everything before anything changes.
    Box updated = *ctx.state.boxes.find(old_key);
    BoxKey new_key{kind, new_box_number(ctx, "BoxNumber")};
    updated.name = ctx.params.text_or_empty("BoxName");
    updated.name_kana = ctx.params.text_or_empty("BoxNameKana");
    updated.owner_id = ctx.params.text_or_empty("BoxOwnerID");
    updated.security = ctx.params.security("SecurityOption");
    bool change_password = ctx.params.flag("ChangePassword");
    std::string new_password = ctx.params.text_or_empty("BoxPassword");
    updated.preservation_period = ctx.params.number("AutoDelete");
    updated.disk_quota = ctx.params.number("DiskQuota");
    // BoxPassword takes effect only with the ChangePassword flag. With the flag set and the
    // password empty or absent, the box ends up unprotected.
    if (change_password) updated.password = new_password;
    // Keys are equal when only the spelling differs: renumbering box "5" to "0005" moves nothing
    // and the box keeps the text "5".
    if (!(new_key == old_key)) {
        if (ctx.state.boxes.find(new_key)) fail(kBoxNumberInUse, ctx.params.text("BoxNumber"));
        updated.number = trim_blanks(ctx.params.text("BoxNumber"));
        ctx.state.boxes.rekey(old_key, new_key);
        // Documents are held apart from the boxes under the same key, so both stores must move
        // together or the box would lose its documents.
        ctx.state.documents.rekey(old_key, new_key);
    }
    *ctx.state.boxes.find(new_key) = updated;
    write_box_info(ctx.out, updated);
}

void modify_fax_send_box(HandlerContext& ctx) {
    // Read before the assignment, so a flag that is refused leaves the polling box unchanged.
    bool auto_delete = ctx.params.flag("SendAutoDelete");
    ctx.state.boxes.polling().auto_delete = auto_delete;
    write_polling_info(ctx.out, ctx.state.boxes.polling());
}

// The RemoveResult of one BoxInfo entry; removes the box when it is 0.
int remove_one(const HandlerContext& ctx, const Param& entry) {
    // Failures found here are returned as codes instead of thrown, so that one bad entry does not
    // stop the entries after it.
    DeviceState& state = ctx.state;
    auto kind = box_kind_from_wire(ctx.params.text_or_empty_of(entry, "BoxKind"));
    if (!kind) return kInvalidParameter;
    if (*kind == BoxKind::FaxPolling) return kBoxNotRemovable;
    auto key = DeviceState::key_of(*kind, ctx.params.text_or_empty_of(entry, "BoxNumber"));
    // A number that does not parse counts as kBoxNotFound here, whereas existing_box() reports it
    // as kInvalidParameter.
    const Box* box = key ? state.boxes.find(*key) : nullptr;
    if (!box) return kBoxNotFound;
    if (!box->password.empty() &&
        box->password != ctx.params.text_or_empty_of(entry, "BoxPassword")) {
        return kWrongBoxPassword;
    }
    // `box` points at the stored record and must not be used after the erase; `key` is held
    // separately and still serves to clear the documents.
    state.boxes.erase(*key);
    // Documents left under this key would turn up in the next box created with the same kind and
    // number.
    state.documents.take_all(*key);
    return kOk;
}

// Entries are handled in request order, each seeing the effect of those before it: a box listed
// twice without a password gives 0, then kBoxNotFound (30). Earlier removals stand when a later
// entry fails.
void remove_box(HandlerContext& ctx) {
    auto entries = ctx.params.entries("RemoveBoxList", "BoxInfo");
    pugi::xml_node out = ctx.out.append_child("BOX_REMOVED_LIST");
    for (const Param* entry : entries) {
        int code = remove_one(ctx, *entry);
        pugi::xml_node info = out.append_child("RemoveInfo");
        // Kind and number come from the request entry, because by now the box may be gone or may
        // never have existed.
        write_box_base(info, ctx.params.text_or_empty_of(*entry, "BoxKind"),
                       ctx.params.text_or_empty_of(*entry, "BoxNumber"));
        add_uint(info, "RemoveResult", static_cast<unsigned long>(code));
    }
}

}  // namespace

// The handlers have internal linkage, so this table is how the rest of the program reaches them; a
// new handler has to be entered here too.
void add_box_handlers(HandlerTable& table) {
    table["getBoxList"] = &get_box_list;
    table["getBoxAttribute"] = &get_box_attribute;
    table["createBox"] = &create_box;
    table["getBoxMinNo"] = &get_box_min_no;
    table["modifyBox"] = &modify_box;
    table["modifyFaxSendBox"] = &modify_fax_send_box;
    table["removeBox"] = &remove_box;
}

}  // namespace mfpemu
