#pragma once
// The cells of a list waiting for reuse, by reuse identifier; the lists hold one reference to
// each spare.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vk {

template <class Cell>
using SpareCells = std::map<std::string, std::vector<Cell*>>;

// A spare of the identifier, its last row forgotten; the spares' hold becomes the caller's
// autoreleased one. Null when there is none.
template <class Cell>
Cell* takeSpare(SpareCells<Cell>& spares, std::string const& identifier)
{
    auto it = spares.find(identifier);
    if (it == spares.end() || it->second.empty()) return nullptr;
    Cell* cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    cell->autorelease();
    return cell;
}

// Lets the oldest spares go until each identifier has at most `most`.
template <class Cell>
void trimSpares(SpareCells<Cell>& spares, size_t most)
{
    for (auto& kv : spares) {
        while (kv.second.size() > most) {
            Cell* c = kv.second.front();
            kv.second.erase(kv.second.begin());
            c->release();
        }
    }
}

template <class Cell>
size_t countSpares(SpareCells<Cell> const& spares)
{
    size_t n = 0;
    for (auto const& kv : spares) n += kv.second.size();
    return n;
}

}  // namespace vk
