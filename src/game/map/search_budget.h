#pragma once
// How many A* searches the objects of one tile map may start: one a frame and ten a game
// second while the limitation is on. The map resets the counts at the start of its frame and
// second updates; it also counts every search and the time spent in them (benchmarks).
#include <cstdint>

namespace game {
namespace map {

class SearchBudget {
public:
    // The limitation is on and a search ran this frame, or ten ran this game second.
    bool isSpent() const { return limited && (frameSearches > 0 || secondSearches > 9); }
    void setLimited(bool on) { limited = on; }
    bool isLimited() const { return limited; }

    void countSearch();
    // A search for the nearest building of a class, whether or not it ran A*.
    void countClassLookup() { ++classLookups; }
    void addSearchNanos(long long nanos) { totalNanos += nanos; }
    void startFrame() { frameSearches = 0; }
    void startSecond() { secondSearches = 0; }
    // Limitation on, both counts 0.
    void reset();

    int searchesThisFrame() const { return frameSearches; }
    int searchesThisSecond() const { return secondSearches; }
    // Every search on the map and their wall-clock seconds.
    long totalSearches() const { return total; }
    // Every search for the nearest building of a class on the map (benchmarks).
    long totalClassLookups() const { return classLookups; }
    double searchSeconds() const { return static_cast<double>(totalNanos) * 1e-9; }
    // Wall-clock seconds of whole look-ups (candidates, the path cache and A*), nested ones
    // counted once.
    double lookupSeconds() const { return static_cast<double>(lookupNanos) * 1e-9; }

private:
    bool limited = true;
    uint16_t frameSearches = 0;
    uint16_t secondSearches = 0;
    long total = 0;
    long classLookups = 0;
    long long totalNanos = 0;
    long long lookupNanos = 0;
    int lookupDepth = 0;
    friend class LookupClock;
};

// Adds the wall-clock time from its construction to its end to the budget's seconds.
class SearchClock {
public:
    explicit SearchClock(SearchBudget& budget);
    ~SearchClock();
    SearchClock(SearchClock const&) = delete;
    SearchClock& operator=(SearchClock const&) = delete;

private:
    SearchBudget& budget;
    long long startNanos;
};

// Adds the wall-clock time of the outermost look-up running to the budget's look-up seconds.
class LookupClock {
public:
    explicit LookupClock(SearchBudget& budget);
    ~LookupClock();
    LookupClock(LookupClock const&) = delete;
    LookupClock& operator=(LookupClock const&) = delete;

private:
    SearchBudget& budget;
    long long startNanos;
};

}  // namespace map
}  // namespace game
