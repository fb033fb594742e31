#include "doc_store.h"

#include <algorithm>
#include <utility>

namespace mfpemu {

namespace {
const std::vector<Document> kNoDocuments;
}

const std::vector<Document>& DocumentStore::list(const BoxKey& box) const {
    auto it = docs_.find(box);
    return it == docs_.end() ? kNoDocuments : it->second;
}

Document* DocumentStore::find(const BoxKey& box, const std::string& name) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return nullptr;
    for (Document& d : it->second) {
        if (d.name == name) return &d;
    }
    return nullptr;
}

const Document* DocumentStore::find(const BoxKey& box, const std::string& name) const {
    return const_cast<DocumentStore*>(this)->find(box, name);
}

bool DocumentStore::add(const BoxKey& box, Document doc) {
    if (doc.name.empty() || find(box, doc.name)) return false;
    docs_[box].push_back(std::move(doc));
    return true;
}

void DocumentStore::put(const BoxKey& box, Document doc) {
    if (Document* existing = find(box, doc.name)) {
        *existing = std::move(doc);
        return;
    }
    docs_[box].push_back(std::move(doc));
}

void DocumentStore::append_new(const BoxKey& box, std::vector<Document> docs) {
    auto& v = docs_[box];
    v.reserve(v.size() + docs.size());
    for (Document& d : docs) v.push_back(std::move(d));
}

bool DocumentStore::erase(const BoxKey& box, const std::string& name) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return false;
    auto& v = it->second;
    auto d = std::find_if(v.begin(), v.end(), [&](const Document& x) { return x.name == name; });
    if (d == v.end()) return false;
    v.erase(d);
    return true;
}

std::vector<Document> DocumentStore::take_all(const BoxKey& box) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return {};
    std::vector<Document> out = std::move(it->second);
    docs_.erase(it);
    return out;
}

void DocumentStore::rekey(const BoxKey& from, const BoxKey& to) {
    if (from == to) return;
    auto it = docs_.find(from);
    if (it == docs_.end()) return;
    std::vector<Document> moved = std::move(it->second);
    docs_.erase(it);
    docs_[to] = std::move(moved);
}

}  // namespace mfpemu
