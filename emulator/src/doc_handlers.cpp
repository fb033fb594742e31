// getDocList, getDocAttribute, modifyDocAttribute, copyDoc, moveDoc,
// removeDoc, removeDocAll.

#include "box_access.h"
#include "device_error.h"
#include "handler.h"
#include "soap_response.h"
#include "xml_records.h"

namespace mfpemu {

namespace {

// Shorthand for the handlers that work on a single box; the qualified name picks the two-argument
// function of the outer namespace.
BoxKey opened_box(const HandlerContext& ctx) { return mfpemu::opened_box(ctx.state, ctx.params); }

void write_base(HandlerContext& ctx, pugi::xml_node parent, const BoxKey& key) {
    write_box_base(parent, to_wire(key.kind), display_number(ctx.state, key));
}

void get_doc_list(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx);
    // A reference to the store's own list, not a copy, so nothing may change the box's documents
    // before the loop below ends.
    const auto& docs = ctx.state.documents.list(key);
    pugi::xml_node list = ctx.out.append_child("DOC_INFO_LIST");
    write_base(ctx, list, key);
    add_uint(list, "DocumentCount", docs.size());
    for (const Document& d : docs) write_document(list, key.kind, d);
}

void get_doc_attribute(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx);
    const std::string& name = ctx.params.text("DocumentName");
    const Document* doc = ctx.state.documents.find(key, name);
    if (!doc) fail(kDocumentNotFound, name);
    pugi::xml_node info = ctx.out.append_child("DOC_INFO");
    write_base(ctx, info, key);
    write_document(info, key.kind, *doc);
}

void modify_doc_attribute(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx);
    const std::string& old_name = ctx.params.text("OldDocumentName");
    const std::string& new_name = ctx.params.text("DocumentName");
    if (new_name.empty()) fail(kInvalidParameter, "DocumentName");
    Document* doc = ctx.state.documents.find(key, old_name);
    if (!doc) fail(kDocumentNotFound, old_name);
    // The old name is exempt because the lookup would find the document itself: renaming "a" to
    // "a" succeeds and changes nothing.
    if (new_name != old_name && ctx.state.documents.find(key, new_name)) {
        fail(kDocumentNameInUse, new_name);
    }
    // Cannot give nullptr here, since old_name was found above in the same box under the same hold
    // of the state. The document keeps its place in the list.
    doc = ctx.state.documents.rename(key, old_name, new_name);
    pugi::xml_node info = ctx.out.append_child("DOC_INFO");
    write_base(ctx, info, key);
    write_document(info, key.kind, *doc);
}

// copyDoc and moveDoc. The destination is a box of the source's kind.
void transfer(HandlerContext& ctx, bool move) {
    BoxKind kind = ctx.params.box_kind("SrcBoxKind");
    // Both boxes are looked up and both passwords checked before any document is touched, so a
    // refused transfer leaves the store as it was.
    BoxKey src =
        existing_box(ctx.state, kind, ctx.params.text_or_empty("SrcBoxNumber"), "SrcBoxNumber");
    check_box_password(ctx.state, src, ctx.params.text_or_empty("SrcBoxPassword"));
    BoxKey dst =
        existing_box(ctx.state, kind, ctx.params.text_or_empty("DstBoxNumber"), "DstBoxNumber");
    check_box_password(ctx.state, dst, ctx.params.text_or_empty("DstBoxPassword"));
    bool overwrite = ctx.params.flag("OverWriteFlg");
    const std::string& src_name = ctx.params.text("SrcDocumentName");
    std::string dst_name = ctx.params.text_or_empty("DstDocumentName");
    // Without a destination name the document keeps its own: "a" goes into the other box as "a".
    if (dst_name.empty()) dst_name = src_name;

    const Document* doc = ctx.state.documents.find(src, src_name);
    if (!doc) fail(kDocumentNotFound, src_name);
    // True only when box and name both match. Such a move succeeds even without the overwrite
    // flag, while such a copy first has to pass the name check below, because the document itself
    // already holds the name.
    bool onto_itself = src == dst && src_name == dst_name;
    if (onto_itself && move) return;  // nothing to do
    if (ctx.state.documents.find(dst, dst_name) && !overwrite) fail(kDocumentNameInUse, dst_name);
    if (onto_itself) return;  // copy over itself, allowed by the overwrite flag

    // A full copy is taken before the store changes: doc points into the source list, and both
    // erase and put can shift or reallocate that list.
    Document copy = *doc;
    copy.name = dst_name;
    // Erasing comes first, then the put. Moving "a" to "c" with overwrite in a box holding a, b, c
    // leaves b, c, with the contents of a in the place of c; moving it to "d" leaves b, c, d.
    if (move) ctx.state.documents.erase(src, src_name);
    ctx.state.documents.put(dst, std::move(copy));
}

void copy_doc(HandlerContext& ctx) { transfer(ctx, false); }
void move_doc(HandlerContext& ctx) { transfer(ctx, true); }

void add_remove_info(pugi::xml_node parent, const std::string& name, int code) {
    pugi::xml_node info = parent.append_child("RemoveInfo");
    add_text(info, "DocumentName", name);
    add_uint(info, "RemoveResult", static_cast<unsigned long>(code));
}

void remove_doc(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx);
    auto entries = ctx.params.entries("RemoveDocList", "DocumentInfo");
    pugi::xml_node out = ctx.out.append_child("DOC_REMOVE");
    write_base(ctx, out, key);
    // Each entry gets its own result, and one that is not found does not stop the rest. A name
    // listed twice is reported as kOk the first time and kDocumentNotFound the second.
    for (const Param* entry : entries) {
        std::string name = ctx.params.text_or_empty_of(*entry, "DocumentName");
        bool removed = ctx.state.documents.erase(key, name);
        add_remove_info(out, name, removed ? kOk : kDocumentNotFound);
    }
}

void remove_doc_all(HandlerContext& ctx) {
    BoxKey key = opened_box(ctx);
    pugi::xml_node out = ctx.out.append_child("DOC_REMOVE");
    write_base(ctx, out, key);
    // take_all returns the list by value, and the loop keeps it alive to the end, so the names can
    // still be written after the box has been emptied.
    for (const Document& d : ctx.state.documents.take_all(key)) add_remove_info(out, d.name, kOk);
}

}  // namespace

// The keys are matched against the request's method name exactly as written, so their spelling is
// part of the protocol.
void add_doc_handlers(HandlerTable& table) {
    table["getDocList"] = &get_doc_list;
    table["getDocAttribute"] = &get_doc_attribute;
    table["modifyDocAttribute"] = &modify_doc_attribute;
    table["copyDoc"] = &copy_doc;
    table["moveDoc"] = &move_doc;
    table["removeDoc"] = &remove_doc;
    table["removeDocAll"] = &remove_doc_all;
}

}  // namespace mfpemu
