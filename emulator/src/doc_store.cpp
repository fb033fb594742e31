/*
 * Keeps one shelf per box: a vector in list order and an index from name to place in it. Lookups
 * go through the index, so each change to the vector has to leave the index matching before the
 * method returns. Pointers and references handed out lead into the vectors and last only until
 * that box's documents next change.
 */
#include "doc_store.h"

#include <utility>

namespace mfpemu {

namespace {
const std::vector<Document> kNoDocuments;
}

// The name must be new to the shelf: emplace keeps an existing entry, so a second document of the
// same name would be listed but never found.
void DocumentStore::Shelf::push(Document doc) {
    index.emplace(doc.name, list.size());
    list.push_back(std::move(doc));
}

// Leaves the list alone, so index and list disagree until the caller erases the document or enters
// its new name.
std::size_t DocumentStore::Shelf::unindex(const std::string& name) {
    auto at = index.find(name);
    if (at == index.end()) return std::string::npos;
    const std::size_t place = at->second;
    index.erase(at);
    return place;
}

DocumentStore::Shelf* DocumentStore::shelf(const BoxKey& box) {
    auto it = docs_.find(box);
    return it == docs_.end() ? nullptr : &it->second;
}

void DocumentStore::Shelf::reindex(std::size_t from) {
    // After erasing place 1 of a, b, c, d, the loop starts at 1 and sets c to 1 and d to 2.
    for (std::size_t i = from; i < list.size(); ++i) index[list[i].name] = i;
}

const std::vector<Document>& DocumentStore::list(const BoxKey& box) const {
    auto it = docs_.find(box);
    return it == docs_.end() ? kNoDocuments : it->second.list;
}

Document* DocumentStore::find(const BoxKey& box, const std::string& name) {
    Shelf* s = shelf(box);
    if (!s) return nullptr;
    auto at = s->index.find(name);
    return at == s->index.end() ? nullptr : &s->list[at->second];
}

const Document* DocumentStore::find(const BoxKey& box, const std::string& name) const {
    // The cast is sound because the other find changes nothing; the result is const again on
    // return.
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
    Shelf* s = shelf(box);
    const std::size_t place = s ? s->unindex(name) : std::string::npos;
    if (place == std::string::npos) return false;
    s->list.erase(s->list.begin() + static_cast<std::ptrdiff_t>(place));
    s->reindex(place);
    return true;
}

Document* DocumentStore::rename(const BoxKey& box, const std::string& from, const std::string& to) {
    Shelf* s = shelf(box);
    const std::size_t place = s ? s->unindex(from) : std::string::npos;
    if (place == std::string::npos) return nullptr;
    s->index[to] = place;
    s->list[place].name = to;
    return &s->list[place];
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
    // The shelf moves whole, index included, since places do not change. It replaces any documents
    // already kept under the new key.
    Shelf moved = std::move(it->second);
    docs_.erase(it);
    docs_[to] = std::move(moved);
}

}  // namespace mfpemu
