#include "platform/xml_references.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/com_error.h"

namespace tarnwick {

namespace {

[[noreturn]] void refuse(const std::string& text) { throw ComError(ComError::kUnspecified, text); }

std::size_t nodes_below(pugi::xml_node root) {
    std::size_t count = 0;
    for (pugi::xml_node node = root.first_child(); node;) {
        ++count;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
    return count;
}

// One resolution of one Body: its targets by id, each resolved at most once.
class Resolver {
  public:
    explicit Resolver(pugi::xml_node body) : body_(body) {}

    void run() {
        for (pugi::xml_node child = body_.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_attribute id = child.attribute("id");
            if (child.type() != pugi::node_element || !id) continue;
            // The first of two elements of one id is the target.
            if (ids_.emplace(id.value(), targets_.size()).second) {
                targets_.push_back(Target{child, kUnread, 0});
            }
        }
        budget_ = XmlReferences::MIN_COPY_NODES + XmlReferences::COPY_FACTOR * nodes_below(body_);
        std::size_t next_target = 0;
        for (pugi::xml_node child = body_.first_child(); child; child = child.next_sibling()) {
            if (next_target < targets_.size() && targets_[next_target].node == child) {
                resolve_target(next_target++, 0);
            } else {
                resolve_within(child, 0);
            }
        }
    }

  private:
    enum State { kUnread, kOpen, kDone };
    struct Target {
        pugi::xml_node node;
        State state;
        std::size_t nodes;  // once resolved: what a copy of its content adds
    };

    // Resolves the target's own references, before anything copies it.
    void resolve_target(std::size_t index, std::size_t depth) {
        Target& target = targets_[index];
        if (target.state == kDone) return;
        if (target.state == kOpen) {
            refuse("SOAP reference [#" + std::string(target.node.attribute("id").value()) +
                   "] is part of a cycle");
        }
        if (depth > XmlReferences::MAX_DEPTH) {
            refuse("SOAP references nest deeper than " + std::to_string(XmlReferences::MAX_DEPTH));
        }
        target.state = kOpen;
        resolve_within(target.node, depth);
        Target& done = targets_[index];
        done.state = kDone;
        done.nodes = nodes_below(done.node) + (done.node.value()[0] != '\0' ? 1 : 0);
    }

    // Every reference in root's subtree, root included, in document order.
    void resolve_within(pugi::xml_node root, std::size_t depth) {
        pugi::xml_node node = root;
        while (node) {
            bool descend = true;
            if (node.type() == pugi::node_element) {
                if (const pugi::xml_attribute href = node.attribute("href")) {
                    refer(node, href, depth);
                    descend = false;  // the copy holds no reference
                }
            }
            if (descend && node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node != root && !node.next_sibling()) node = node.parent();
            if (node == root) return;
            node = node.next_sibling();
        }
    }

    void refer(pugi::xml_node element, pugi::xml_attribute href, std::size_t depth) {
        const std::string link = href.value();
        if (link.empty() || link[0] != '#') {
            refuse("SOAP reference [" + link + "] is not to an element of the answer");
        }
        const auto found = ids_.find(std::string_view(link).substr(1));
        if (found == ids_.end()) refuse("SOAP reference [" + link + "] has no target");
        if (element.value()[0] != '\0' || element.first_child()) {
            refuse("SOAP reference [" + link + "] has content of its own");
        }
        resolve_target(found->second, depth + 1);
        const Target& target = targets_[found->second];
        if (target.nodes > budget_) {
            refuse("SOAP references grow the answer past its bound of copies");
        }
        budget_ -= target.nodes;
        element.remove_attribute(href);
        for (pugi::xml_attribute attribute : target.node.attributes()) {
            if (std::strcmp(attribute.name(), "id") == 0 || element.attribute(attribute.name())) {
                continue;
            }
            element.append_attribute(attribute.name()) = attribute.value();
        }
        // A target that starts with text keeps it in the element itself.
        if (target.node.value()[0] != '\0') {
            element.append_child(pugi::node_pcdata).set_value(target.node.value());
        }
        for (pugi::xml_node child : target.node.children()) element.append_copy(child);
    }

    pugi::xml_node body_;
    std::unordered_map<std::string_view, std::size_t> ids_;
    std::vector<Target> targets_;
    std::size_t budget_ = 0;
};

}  // namespace

bool XmlReferences::may_hold(const char* data, std::size_t size) {
    if (data == nullptr) return false;
    return std::string_view(data, size).find("href") != std::string_view::npos;
}

void XmlReferences::resolve(pugi::xml_node body) {
    if (!body) return;
    Resolver(body).run();
}

}  // namespace tarnwick
