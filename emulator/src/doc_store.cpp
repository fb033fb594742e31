#include "doc_store.h"

#include <utility>

namespace mfpemu {

namespace {
const std::vector<Document> kNoDocuments;
}

void DocumentStore::Shelf::push(Document doc) {
    index.emplace(doc.name, list.size());
    list.push_back(std::move(doc));
}

void DocumentStore::Shelf::reindex(std::size_t from) {
    for (std::size_t i = from; i < list.size(); ++i) index[list[i].name] = i;
}

const std::vector<Document>& DocumentStore::list(const BoxKey& box) const {
    auto it = docs_.find(box);
    return it == docs_.end() ? kNoDocuments : it->second.list;
}

Document* DocumentStore::find(const BoxKey& box, const std::string& name) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return nullptr;
    auto at = it->second.index.find(name);
    return at == it->second.index.end() ? nullptr : &it->second.list[at->second];
}

const Document* DocumentStore::find(const BoxKey& box, const std::string& name) const {
    return const_cast<DocumentStore*>(this)->find(box, name);
}

bool DocumentStore::add(const BoxKey& box, Document doc) {
    if (doc.name.empty() || find(box, doc.name)) return false;
    docs_[box].push(std::move(doc));
    return true;
}

void DocumentStore::put(const BoxKey& box, Document doc) {
    if (Document* existing = find(box, doc.name)) {
        *existing = std::move(doc);
        return;
    }
    docs_[box].push(std::move(doc));
}

void DocumentStore::append_new(const BoxKey& box, std::vector<Document> docs) {
    Shelf& shelf = docs_[box];
    shelf.list.reserve(shelf.list.size() + docs.size());
    for (Document& d : docs) shelf.push(std::move(d));
}

bool DocumentStore::erase(const BoxKey& box, const std::string& name) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return false;
    Shelf& shelf = it->second;
    auto at = shelf.index.find(name);
    if (at == shelf.index.end()) return false;
    const std::size_t place = at->second;
    shelf.index.erase(at);
    shelf.list.erase(shelf.list.begin() + static_cast<std::ptrdiff_t>(place));
    shelf.reindex(place);
    return true;
}

Document* DocumentStore::rename(const BoxKey& box, const std::string& from, const std::string& to) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return nullptr;
    Shelf& shelf = it->second;
    auto at = shelf.index.find(from);
    if (at == shelf.index.end()) return nullptr;
    const std::size_t place = at->second;
    shelf.index.erase(at);
    shelf.index[to] = place;
    shelf.list[place].name = to;
    return &shelf.list[place];
}

std::vector<Document> DocumentStore::take_all(const BoxKey& box) {
    auto it = docs_.find(box);
    if (it == docs_.end()) return {};
    std::vector<Document> out = std::move(it->second.list);
    docs_.erase(it);
    return out;
}

void DocumentStore::rekey(const BoxKey& from, const BoxKey& to) {
    if (from == to) return;
    auto it = docs_.find(from);
    if (it == docs_.end()) return;
    Shelf moved = std::move(it->second);
    docs_.erase(it);
    docs_[to] = std::move(moved);
}

}  // namespace mfpemu
