// Request names as XML means them: every parameter and list entry is found by
// namespace and local name, whatever prefix the client picks; elements of
// another namespace are no parameters; a list of nothing recognisable is
// refused; a hostile nesting depth is refused before the login is looked at.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "mfpemu/emulator.h"
#include "soap_post.h"

namespace {

using mfpemu::Emulator;
using mfpemu_test::HttpAnswer;
using mfpemu_test::post;

// The namespace the tests give the device through set_soap_namespace and write into their
// requests; the two must agree for a prefixed name to be recognised.
const std::string kNs = "urn:test:boxservice";
const std::string kForeignNs = "urn:test:elsewhere";

// One parameter element of a request, with its children.
struct Node {
    // The default arguments let a braced pair stand for a plain parameter, as in {"BoxNumber",
    // "2"}. A list gives "" as its value and its entries as the third argument.
    Node(std::string n, std::string v = "", std::vector<Node> c = {})
        : name(std::move(n)), value(std::move(v)), children(std::move(c)) {}
    std::string name;
    std::string value;
    std::vector<Node> children;
};

// How the parameter elements are written.
enum class Form {
    Unqualified,     // <BoxKind>
    DefaultNs,       // <BoxKind xmlns="NS">, children inheriting it
    MethodPrefix,    // <m:BoxKind>, m being the method element's prefix
    OtherPrefix,     // <q:BoxKind xmlns:q="NS">
    WholeDefaultNs,  // <getBoxList xmlns="NS"><BoxKind>: no prefix anywhere
};

// Labels for failure messages. The switch has no default, so a compiler can warn when a new form
// is added without a label.
const char* form_name(Form f) {
    switch (f) {
        case Form::Unqualified:
            return "unqualified";
        case Form::DefaultNs:
            return "default namespace";
        case Form::MethodPrefix:
            return "prefix m";
        case Form::OtherPrefix:
            return "prefix q";
        case Form::WholeDefaultNs:
            return "default namespace on the method";
    }
    return "";
}

// The unqualified form is left out because the tests use it as the reference the others are
// compared with.
const Form kAcceptedForms[] = {Form::DefaultNs, Form::MethodPrefix, Form::OtherPrefix,
                               Form::WholeDefaultNs};

// Enough for element text, the one place where it is used. Names and namespaces are written as
// they stand, so they must not contain markup characters.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Writes `node`; `foreign` (may be null) is written in another namespace.
void write_node(std::string& out, const Node& node, Form form, bool top, const Node* foreign) {
    std::string tag = node.name;
    std::string decl;
    // The node is recognised by its address, not by its name or content. `foreign` must therefore
    // point into the very tree being written; a pointer to an equal copy would match nothing, and
    // the request would go out unchanged.
    if (&node == foreign) {
        tag = "f:" + node.name;
        // Only this element changes its namespace. Its children are still written in the form
        // asked for, so under MethodPrefix they keep their m: prefix.
        decl = " xmlns:f=\"" + kForeignNs + "\"";
    } else if (form == Form::MethodPrefix) {
        tag = "m:" + node.name;
    } else if (form == Form::OtherPrefix) {
        tag = "q:" + node.name;
        // Declared once on each top-level parameter and in scope for its children. A foreign node
        // at the top takes another branch and leaves q undeclared for its children, so `foreign`
        // must not be combined with OtherPrefix when that node has children.
        if (top) decl = " xmlns:q=\"" + kNs + "\"";
    } else if (form == Form::DefaultNs && top) {
        decl = " xmlns=\"" + kNs + "\"";
    }
    // The text goes before the children. Under MethodPrefix the node {"BoxNumber", "7"} becomes
    // <m:BoxNumber>7</m:BoxNumber>.
    out += "<" + tag + decl + ">" + escape(node.value);
    // `top` is false from here on, so the declarations for q and the default namespace are not
    // repeated on nested elements.
    for (const Node& c : node.children) write_node(out, c, form, false, foreign);
    out += "</" + tag + ">";
}

std::string request_body(const std::string& method, const std::vector<Node>& params, Form form,
                         const Node* foreign = nullptr) {
    // With WholeDefaultNs the declaration stands here alone: write_node has no branch for that
    // form and writes bare names, which inherit this namespace. In the other forms m is declared
    // here, which is what makes MethodPrefix work further down.
    std::string open = form == Form::WholeDefaultNs ? "<" + method + " xmlns=\"" + kNs + "\">"
                                                    : "<m:" + method + " xmlns:m=\"" + kNs + "\">";
    std::string close = form == Form::WholeDefaultNs ? "</" + method + ">" : "</m:" + method + ">";
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>" +
        open;
    // The nodes are passed on by reference, so their addresses still match `foreign`.
    for (const Node& p : params) write_node(body, p, form, true, foreign);
    return body + close + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

struct Request {
    std::string method;
    std::vector<Node> params;
};

// A case: requests run first (unqualified) on a fresh device, then the one
// whose names are varied.
struct Case {
    std::vector<Request> setup;
    Request request;
};

// A demonstration user. The cases need it because outcome() switches the login requirement on.
std::vector<Node> account() { return {{"UserName", "alice"}, {"UserPassword", "alice"}}; }

std::vector<Node> with_account(std::vector<Node> rest) {
    std::vector<Node> all = account();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The box triple of the demonstration's private box, which holds "letter".
std::vector<Node> private_box() {
    return {{"BoxKind", "user_box"}, {"BoxNumber", "2"}, {"BoxPassword", "1234"}};
}

// The open box of the demonstration, which holds the scans and "report".
std::vector<Node> general_box() {
    return {{"BoxKind", "user_box"}, {"BoxNumber", "1"}, {"BoxPassword", ""}};
}

// The first list is taken by value and extended, so a list used by several cases, such as
// `general`, is not changed by joining something to it.
std::vector<Node> plus(std::vector<Node> a, const std::vector<Node>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One entry of a document list: the entry element has no text of its own and holds the name in a
// child.
Node doc_entry(const std::string& name) { return {"DocumentInfo", "", {{"DocumentName", name}}}; }

// Serves as a case and as the setup of the job cases. It is the first download on a fresh device,
// which is why those cases can name the job as JobID 1.
Request download_letter() {
    return {"download", with_account(plus(
                            plus({{"DownloadType", "download"}}, private_box()),
                            {{"ImageType", "PDF"}, {"DocumentName", "letter"}, {"PageNo", "1"}}))};
}

// copyDoc or moveDoc of "letter" within the private box.
Request transfer(const char* method, const char* destination_name) {
    // Source and destination are the same box, so the destination name alone tells the new
    // document from the old one.
    return {method, with_account({{"SrcBoxKind", "user_box"},
                                  {"SrcBoxNumber", "2"},
                                  {"SrcBoxPassword", "1234"},
                                  {"DstBoxNumber", "2"},
                                  {"DstBoxPassword", "1234"},
                                  {"OverWriteFlg", "false"},
                                  {"SrcDocumentName", "letter"},
                                  {"DstDocumentName", destination_name}})};
}

// Every operation, each parameter given a value whose absence shows.
std::vector<Case> cases() {
    // The list is built anew for each call and returned by value. A caller must keep the result
    // alive while it holds pointers to the nodes, as a range-based for over the call does until
    // the loop ends.
    std::vector<Node> general = general_box();
    return {
        {{}, {"getUserList", account()}},
        {{}, {"getBoxList", plus({{"BoxKind", "all"}}, account())}},
        {{}, {"getBoxAttribute", with_account(private_box())}},
        {{},
         {"createBox", with_account({{"BoxKind", "user_box"},
                                     {"BoxName", "New"},
                                     {"BoxNameKana", "nyu"},
                                     {"BoxNumber", "7"},
                                     {"BoxOwnerID", "2"},
                                     {"SecurityOption", "private"},
                                     {"BoxPassword", "77"},
                                     {"AutoDelete", "5"},
                                     {"DiskQuota", "900"}})}},
        {{}, {"getBoxMinNo", with_account({{"BoxKind", "fax_box"}})}},
        {{},
         {"modifyBox", with_account({{"BoxKind", "user_box"},
                                     {"OldBoxNumber", "2"},
                                     {"OldBoxPassword", "1234"},
                                     {"BoxName", "Renamed"},
                                     {"BoxNameKana", "rin"},
                                     {"BoxNumber", "3"},
                                     {"BoxOwnerID", "3"},
                                     {"SecurityOption", "public"},
                                     {"BoxPassword", "99"},
                                     {"ChangePassword", "true"},
                                     {"AutoDelete", "8"},
                                     {"DiskQuota", "800"}})}},
        {{}, {"modifyFaxSendBox", with_account({{"SendAutoDelete", "true"}})}},
        {{},
         {"removeBox",
          with_account({{"RemoveBoxList",
                         "",
                         {{"BoxInfo",
                           "",
                           {{"BoxKind", "user_box"}, {"BoxNumber", "10"}, {"BoxPassword", ""}}},
                          {"BoxInfo", "", private_box()}}}})}},
        {{}, {"getDocList", with_account(private_box())}},
        {{}, {"getDocAttribute", with_account(plus(private_box(), {{"DocumentName", "letter"}}))}},
        {{},
         {"modifyDocAttribute", with_account(plus(private_box(), {{"OldDocumentName", "letter"},
                                                                  {"DocumentName", "note"}}))}},
        {{}, transfer("copyDoc", "copy")},
        {{}, transfer("moveDoc", "moved")},
        {{},
         {"removeDoc",
          with_account(plus(
              general, {{"RemoveDocList", "", {doc_entry("scan0001"), doc_entry("report")}}}))}},
        {{}, {"removeDocAll", with_account(private_box())}},
        {{}, download_letter()},
        {{download_letter()}, {"getDownloadStatus", with_account({{"JobID", "1"}})}},
        {{download_letter()},
         {"finishDownload", with_account({{"JobID", "1"}, {"JobResult", "cancel"}})}},
        {{}, {"getThumbnail", with_account(plus(private_box(), {{"DocumentName", "letter"}}))}},
        {{},
         {"getThumbnail",
          with_account(plus(
              general, {{"ThumbnailDocList", "", {doc_entry("scan0002"), doc_entry("report")}}}))}},
    };
}

mfpemu::EmulatorOptions demo() {
    mfpemu::EmulatorOptions o;
    o.demo = true;
    return o;
}

// The method name is used twice: as the element in the body and as an argument to post.
HttpAnswer send(Emulator& emu, const Request& r, Form form, const Node* foreign = nullptr) {
    return post(emu.endpoint(), request_body(r.method, r.params, form, foreign), r.method);
}

// Job paths may carry a token of their own per device.
std::string without_paths(const std::string& body) {
    // Static, so that the expression is compiled once and not for each of the many outcomes. An
    // element with any path in it becomes <PATH/>, which leaves its presence comparable but not
    // its content.
    static const std::regex path("<PATH>[^<]*</PATH>");
    return std::regex_replace(body, path, "<PATH/>");
}

// What a request did: its answer, and the device's own view afterwards of
// its boxes, the documents of the boxes the cases touch, and the first job.
std::string outcome(const Case& c, const std::function<HttpAnswer(Emulator&)>& request) {
    // A new emulator for each call: job numbers start again and no earlier change remains, so two
    // outcomes differ only through the request under test and can be compared as plain strings.
    Emulator emu(demo());
    // Without this an account parameter left out would go unnoticed, and the test that drops
    // parameters one by one could not tell it from one that was sent.
    emu.device().set_login_required(true);
    emu.device().set_soap_namespace(kNs);
    for (const Request& r : c.setup) {
        // Setup requests use the reference form, so a failure in the varied form can come only
        // from the request under test.
        HttpAnswer a = send(emu, r, Form::Unqualified);
        EXPECT_EQ(a.status, 200) << a.body;
    }
    HttpAnswer a = request(emu);
    // The status stands first on a line of its own; the test of the accepted forms looks for "200"
    // there.
    std::string seen = std::to_string(a.status) + "\n" + a.body;
    // These show changes that the answer itself does not reveal, such as a quota set by modifyBox.
    // They run in a fixed order after the request, and always in the reference form, so the
    // reading does not vary with the form tested.
    const Request views[] = {
        {"getBoxList", plus({{"BoxKind", "all"}}, account())},
        {"getDocList", with_account({{"BoxKind", "user_box"}, {"BoxNumber", "1"}})},
        {"getDocList", with_account(private_box())},
        {"getBoxAttribute", with_account({{"BoxKind", "fax_polling_box"}})},
        {"getDownloadStatus", with_account({{"JobID", "1"}})},
    };
    // The status of a view is not checked. Where a case has removed the box or started no job, the
    // answer to the view is still part of the comparison.
    for (const Request& view : views) seen += "\n" + send(emu, view, Form::Unqualified).body;
    return without_paths(seen);
}

// Every node of the tree, parents before children.
void all_nodes(const std::vector<Node>& nodes, std::vector<const Node*>& out) {
    // The collected pointers refer to the caller's nodes and hold only while those vectors are
    // neither changed nor destroyed.
    for (const Node& n : nodes) {
        out.push_back(&n);
        all_nodes(n.children, out);
    }
}

// A copy of `params` without `drop`.
std::vector<Node> without(const std::vector<Node>& params, const Node* drop) {
    std::vector<Node> kept;
    for (const Node& n : params) {
        // Compared by address, so just this one node goes, with everything below it, even if a
        // sibling has the same name. Dropping the first BoxInfo of a RemoveBoxList leaves the
        // second in place.
        if (&n == drop) continue;
        // The children go through the same filter, so a node deep inside a list can be dropped
        // while its parents stay.
        Node copy{n.name, n.value, without(n.children, drop)};
        kept.push_back(copy);
    }
    return kept;
}

// The whole outcome is compared, not only the status, so a parameter that is ignored in one form
// shows up as a different answer or a different state of the device.
TEST(EmulatorRequestNames, EveryFormInTheServiceNamespaceGetsTheSameAnswer) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.request.method);
        std::string plain =
            outcome(c, [&](Emulator& emu) { return send(emu, c.request, Form::Unqualified); });
        // With a start position of 0, rfind tests for a prefix. The check matters because forms
        // that all failed in the same way would otherwise count as equal.
        EXPECT_EQ(plain.rfind("200\n", 0), 0u) << plain;
        for (Form f : kAcceptedForms) {
            SCOPED_TRACE(form_name(f));
            EXPECT_EQ(outcome(c, [&](Emulator& emu) { return send(emu, c.request, f); }), plain);
        }
    }
}

// Three outcomes are compared for each node: the full request, the request without the node, and
// the full request with the node in another namespace. The last must equal the second, errors
// included.
TEST(EmulatorRequestNames, AnElementOfAnotherNamespaceCountsAsAbsent) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.request.method);
        std::string plain =
            outcome(c, [&](Emulator& emu) { return send(emu, c.request, Form::Unqualified); });
        // Pointers into the request of `c` itself. They serve both to leave a node out and to mark
        // it as foreign, and both go by address.
        std::vector<const Node*> nodes;
        all_nodes(c.request.params, nodes);
        for (const Node* node : nodes) {
            SCOPED_TRACE(node->name);
            // A new tree built without the node; the original stays as it was for the foreign
            // variants below. Dropping BoxKind inside a BoxInfo keeps the entry with its number
            // and password.
            Request missing{c.request.method, without(c.request.params, node)};
            std::string absent =
                outcome(c, [&](Emulator& emu) { return send(emu, missing, Form::Unqualified); });
            // Each parameter with a value matters, so that this can fail.
            if (!node->value.empty() || !node->children.empty()) {
                EXPECT_NE(absent, plain);
            }
            // In these two forms the children of a foreign element need nothing declared on it:
            // unqualified names have no prefix, and m comes from the method element.
            for (Form f : {Form::Unqualified, Form::MethodPrefix}) {
                EXPECT_EQ(outcome(c, [&](Emulator& emu) { return send(emu, c.request, f, node); }),
                          absent)
                    << form_name(f);
            }
        }
    }
}

// The first fault's detail code of an answer, "" for none.
std::string error_code(const HttpAnswer& a) { return a.at("//detail/mfp/errorcode"); }

// Lists hold two entries here, so code that took just the first prefixed one would fail. The order
// matters: the thumbnails are asked for in both forms before one of their documents is removed on
// the same emulator.
TEST(EmulatorRequestNames, PrefixedListEntriesAreAllTaken) {
    Emulator emu(demo());
    emu.device().set_soap_namespace(kNs);
    std::vector<Node> general = general_box();
    for (Form f : {Form::MethodPrefix, Form::OtherPrefix}) {
        SCOPED_TRACE(form_name(f));
        Request thumbnails{
            "getThumbnail",
            with_account(
                plus(general,
                     {{"ThumbnailDocList", "", {doc_entry("scan0001"), doc_entry("report")}}}))};
        HttpAnswer a = send(emu, thumbnails, f);
        ASSERT_EQ(a.status, 200) << a.body;
        // An assertion that stops the test, since the checks by position below would mean nothing
        // with another number of entries.
        ASSERT_EQ(a.count("//THUMBNAIL"), 2u);
        // The parentheses make [1] count over the whole document; without them it would mean the
        // first THUMBNAIL under each parent. The entries are expected in the order of the request.
        EXPECT_EQ(a.at("(//THUMBNAIL)[1]/UserDocInfo/DocumentName"), "scan0001");
        EXPECT_EQ(a.at("(//THUMBNAIL)[2]/UserDocInfo/DocumentName"), "report");
        EXPECT_EQ(a.count("//THUMBNAIL/Image/ImageData"), 2u);
    }

    Request remove_docs{
        "removeDoc",
        with_account(
            plus(general, {{"RemoveDocList", "", {doc_entry("scan0001"), doc_entry("report")}}}))};
    HttpAnswer removed = send(emu, remove_docs, Form::OtherPrefix);
    ASSERT_EQ(removed.status, 200) << removed.body;
    // The filter counts only entries reported with result 0, so an entry that is listed but failed
    // lowers the count.
    EXPECT_EQ(removed.count("//DOC_REMOVE/RemoveInfo[RemoveResult='0']"), 2u);
    EXPECT_FALSE(emu.device().document(mfpemu::BoxKind::User, "1", "scan0001"));
    EXPECT_FALSE(emu.device().document(mfpemu::BoxKind::User, "1", "report"));
    // A document that was not named must survive, which rules out that the request emptied the
    // whole box.
    EXPECT_TRUE(emu.device().document(mfpemu::BoxKind::User, "1", "scan0002"));

    Request remove_boxes{
        "removeBox",
        with_account(
            {{"RemoveBoxList",
              "",
              {{"BoxInfo", "", {{"BoxKind", "user_box"}, {"BoxNumber", "10"}, {"BoxPassword", ""}}},
               {"BoxInfo", "", private_box()}}}})};
    HttpAnswer boxes = send(emu, remove_boxes, Form::MethodPrefix);
    ASSERT_EQ(boxes.status, 200) << boxes.body;
    EXPECT_EQ(boxes.count("//BOX_REMOVED_LIST/RemoveInfo[RemoveResult='0']"), 2u);
    EXPECT_FALSE(emu.device().box(mfpemu::BoxKind::User, "10"));
    // The private box goes because its entry carries the right password, so the children of a
    // prefixed entry must have been read as well.
    EXPECT_FALSE(emu.device().box(mfpemu::BoxKind::User, "2"));
    // Again the counterpart: a box not named in the list is still there.
    EXPECT_TRUE(emu.device().box(mfpemu::BoxKind::User, "1"));
}

TEST(EmulatorRequestNames, AListOfOnlyUnrecognisedEntriesIsRefused) {
    std::vector<Node> general = general_box();
    // The entry element has the wrong name while its child is correct, so only the name of the
    // entry can be the reason for the refusal.
    Node misnamed{"Document", "", {{"DocumentName", "scan0001"}}};
    Node box_entry{"BoxInfo", "", {{"BoxKind", "user_box"}, {"BoxNumber", "10"}}};
    // Two ways for an entry to be unrecognisable: a wrong local name in the right namespace, or
    // the right local name in a foreign one.
    struct ListCase {
        const char* method;
        const char* list;
        std::vector<Node> entries;
        bool foreign;  // the entries written in another namespace
    };
    // Each operation that takes a list appears with both kinds of bad entry. The rows marked
    // foreign have one entry each, since only a single node can be written in the other namespace.
    const ListCase lists[] = {
        {"removeDoc", "RemoveDocList", {misnamed, misnamed}, false},
        {"removeDoc", "RemoveDocList", {doc_entry("scan0001")}, true},
        {"getThumbnail", "ThumbnailDocList", {misnamed}, false},
        {"getThumbnail", "ThumbnailDocList", {doc_entry("scan0001")}, true},
        {"removeBox", "RemoveBoxList", {{"Box", "", box_entry.children}}, false},
        {"removeBox", "RemoveBoxList", {box_entry}, true},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(std::string(c.method) + (c.foreign ? " foreign" : " misnamed"));
        // A new emulator for each row, so the checks that nothing was removed cannot be influenced
        // by an earlier row.
        Emulator emu(demo());
        Node list{c.list, "", c.entries};
        // removeBox names its boxes inside the entries, while the document lists need the box they
        // refer to beside them.
        std::vector<Node> params = with_account(
            std::string(c.method) == "removeBox" ? std::vector<Node>{list} : plus(general, {list}));
        Request request{c.method, params};
        std::vector<const Node*> nodes;
        // Searched in the finished request and not in `c.entries`: building the parameters has
        // copied the nodes, and write_node finds the foreign one by address.
        all_nodes(request.params, nodes);
        const Node* foreign = nullptr;
        for (const Node* n : nodes) {
            // For the rows with misnamed entries this stays null, and the whole request is written
            // in the service namespace.
            if (c.foreign && n->name == c.entries.front().name) foreign = n;
        }
        // The only entry, written in another namespace.
        HttpAnswer a = send(emu, request, Form::MethodPrefix, foreign);
        EXPECT_EQ(a.status, 500) << a.body;
        EXPECT_EQ(error_code(a), "10");
        // The message has to name the list, so that a refusal for some other reason with the same
        // code does not pass.
        EXPECT_NE(a.at("//faultstring").find(c.list), std::string::npos) << a.body;
        // The refusal must leave no trace: the document and the box that the entries meant are
        // still there.
        EXPECT_TRUE(emu.device().document(mfpemu::BoxKind::User, "1", "scan0001"));
        EXPECT_TRUE(emu.device().box(mfpemu::BoxKind::User, "10"));
    }
}

// The counterpart of the refusal above: a list with no entries at all is valid and removes
// nothing, whereas one that has entries but none recognisable is an error.
TEST(EmulatorRequestNames, AnEmptyListIsAnEmptySuccessAsTheLibrarySendsIt) {
    Emulator emu(demo());
    // RemoveDocList has neither text nor children here and is written as an element with nothing
    // in it, which differs from leaving it out.
    std::vector<Node> params = with_account(
        {{"BoxKind", "user_box"}, {"BoxNumber", "1"}, {"BoxPassword", ""}, {"RemoveDocList", ""}});
    HttpAnswer a = send(emu, {"removeDoc", params}, Form::Unqualified);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.count("//DOC_REMOVE/RemoveInfo"), 0u);
}

// nested(2) gives <a><a></a></a>; the depth counts the elements and 0 gives an empty string.
std::string nested(std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

TEST(EmulatorRequestNames, DeepNestingIsRefusedBeforeTheLogin) {
    Emulator emu;
    emu.device().set_login_required(true);
    // No account at all: a refusal for the depth, not for the login.
    std::string deep = mfpemu_test::envelope("getUserList", nested(100000));
    HttpAnswer a = post(emu.endpoint(), deep, "getUserList", 20000);
    // The client must get a complete HTTP answer. A server that ran out of stack or dropped the
    // connection would show as a transfer error here, before the status is looked at.
    EXPECT_EQ(a.curl_code, CURLE_OK);
    EXPECT_EQ(a.status, 500) << a.body.substr(0, 400);
    EXPECT_EQ(error_code(a), "1");
    EXPECT_NE(a.at("//faultstring").find("nested deeper"), std::string::npos) << a.body;
    auto rec = emu.wait_for_request(1, std::chrono::seconds(5));
    ASSERT_TRUE(rec);
    // The request is recorded although it was refused, but marked as not parsed and without any
    // parameters from the part read before the limit.
    EXPECT_FALSE(rec->parsed);
    EXPECT_TRUE(rec->params.empty());

    // The server goes on answering.
    HttpAnswer next = mfpemu_test::call(emu.endpoint(), "getUserList", "");
    // The same call without an account at a normal depth gets a different code, which confirms
    // that the login was required all along and that code 1 above was about the depth.
    EXPECT_EQ(error_code(next), "20");
}

// Tests both sides of the limit: 16 levels below the method element are read and 17 are not. Only
// the records are checked, because the answers do not say how much was read.
TEST(EmulatorRequestNames, NestingUpToTheLimitIsRead) {
    Emulator emu;
    // The method element's children are the first level.
    post(emu.endpoint(), mfpemu_test::envelope("getUserList", nested(16)), "getUserList");
    // Posted after the first one has been answered, so the records 1 and 2 below are in this
    // order.
    post(emu.endpoint(), mfpemu_test::envelope("getUserList", nested(17)), "getUserList");
    auto at_limit = emu.wait_for_request(1, std::chrono::seconds(5));
    auto beyond = emu.wait_for_request(2, std::chrono::seconds(5));
    ASSERT_TRUE(at_limit && beyond);
    EXPECT_TRUE(at_limit->parsed) << at_limit->parse_error;
    EXPECT_FALSE(beyond->parsed);
    // Points into `at_limit`, which outlives the loop. An empty list gives null, so the loop is
    // skipped and the depth check fails instead of the access.
    const mfpemu::Param* p = at_limit->params.empty() ? nullptr : &at_limit->params[0];
    std::size_t depth = 0;
    while (p) {
        ++depth;
        EXPECT_EQ(p->local_name, "a");
        // Each element has at most one child, so following the first child visits the whole chain.
        p = p->children.empty() ? nullptr : &p->children[0];
    }
    // An exact count, so a parser that accepted the request but silently cut off the lowest levels
    // would be noticed.
    EXPECT_EQ(depth, 16u);
}

}  // namespace
