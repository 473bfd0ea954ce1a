#pragma once
// The slots of a tile map's frame list, one per object in the list's order: which objects a
// frame visits. An object asleep is left out until its wake frame; the frame walk finds the
// objects to visit through one bit each, so that sleepers cost it nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game {
namespace map {

class FrameSchedule {
public:
    // Wake frames lie fewer frames than this ahead.
    static const uint64_t kHorizon = 1024;

    FrameSchedule();

    size_t size() const { return slots.size(); }
    // A slot for an object joining the end of the list, awake.
    void append();
    // Room for `count` more slots without moving the others.
    void reserve(size_t count);
    void erase(size_t index);
    void clear();
    // The slot's place in the list's order: ascending along the list, never reused.
    uint64_t seqAt(size_t index) const { return slots[index].seq; }
    bool isAsleep(size_t index) const { return slots[index].wake != 0; }

    // The slots whose wake frame this is are visited from now on.
    void startFrame(uint64_t frame);
    // The last slot before end that the frame visits, plus one; 0 when there is none.
    size_t nextBelow(size_t end) const
    {
        while (end > 0) {
            const size_t word = (end - 1) >> 6;
            const unsigned top = static_cast<unsigned>((end - 1) & 63);
            uint64_t bits = visits[word];
            if (top != 63) {
                bits &= (uint64_t{2} << top) - 1;
            }
            if (bits) {
                return word * 64 + static_cast<size_t>(63 - __builtin_clzll(bits)) + 1;
            }
            end = word * 64;
        }
        return 0;
    }
    // The frame walk reached the slot: awake from now on.
    void visit(size_t index)
    {
        slots[index].wake = 0;
        visiting = index;
    }
    // Counts the changes of which slots a frame visits and where they lie, but for the slot
    // visited last falling asleep: while it stands, nextBelow gives the same answers.
    uint64_t changeCount() const { return changes; }
    // Left out until wakeFrame, fewer than kHorizon frames ahead. The start of the wake frame
    // asks the memory for what the slot's object will read then: the two lines from wakeHint
    // and the line at alsoHint (either may be null). Neither is read: they may be freed
    // before. Measured slower: also fetching the waking objects' first lines there, and
    // fetching all of it a frame ahead (the next frame's wakers are known as a frame starts).
    void sleep(size_t index, uint64_t wakeFrame, void const* wakeHint = nullptr, void const* alsoHint = nullptr);
    // The slot with the seq (if any) is awake again.
    void wake(uint64_t seq);
    // Calls fn(index) for every slot asleep, then wakes them all.
    template <class Fn>
    void wakeAll(Fn fn)
    {
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].wake != 0) {
                fn(i);
                wakeIndex(i);
            }
        }
        dropBuckets();
    }

private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    // A sleeper is linked into the bucket of its wake frame through its own slot, with the
    // hints of what its object will read as it wakes: the start of that frame reads one slot
    // per sleeper, and never a sleeper woken before. Measured with more misses: the object's
    // pointer in its slot too, so that the frame walk reads no list; sleepers as entries of
    // an array of their own, left behind by early wakes (two places read per sleeper). Measured
    // without gain on a town of 2,000 units: slots of half a line (the wake's bucket in 16 bits
    // beside a 48-bit seq), 5% fewer first-level misses against 0.8% more instructions; the wake
    // marks in an array apart; the visit's write skipped when the slot is awake.
    struct Slot {
        uint64_t seq;
        // The wake frame while asleep, else 0.
        uint64_t wake;
        void const* hint;
        void const* alsoHint;
        // The other sleepers of the bucket, while the slot is in one; kNoSlot at either end,
        // and both once its frame has taken it off.
        uint32_t next;
        uint32_t prev;
    };
    // Takes an asleep slot off its bucket unless its frame took it off already.
    void unlink(size_t index);
    void wakeIndex(size_t index)
    {
        ++changes;
        if (slots[index].wake != 0) {
            unlink(index);
        }
        slots[index].wake = 0;
        visits[index >> 6] |= uint64_t{1} << (index & 63);
    }
    // The slot's index, or size() when there is none.
    size_t indexOf(uint64_t seq, size_t hint) const;
    void dropBuckets();

    std::vector<Slot> slots;
    // A bit per slot: the frame visits it.
    std::vector<uint64_t> visits;
    // The first sleeper of each bucket, by wake frame modulo kHorizon.
    std::vector<uint32_t> buckets;
    uint64_t nextSeq = 1;
    uint64_t changes = 0;
    size_t visiting = SIZE_MAX;
};

}  // namespace map
}  // namespace game
