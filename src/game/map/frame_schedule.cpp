#include "game/map/frame_schedule.h"

#include <algorithm>

namespace game {
namespace map {

FrameSchedule::FrameSchedule() : buckets(kHorizon, kNoEntry)
{
}

void FrameSchedule::dropEntries()
{
    entries.clear();
    freeEntries = kNoEntry;
    std::fill(buckets.begin(), buckets.end(), kNoEntry);
}

void FrameSchedule::append()
{
    ++changes;
    const size_t index = slots.size();
    slots.push_back(Slot{nextSeq++, 0});
    if ((index & 63) == 0) {
        visits.push_back(0);
    }
    visits[index >> 6] |= uint64_t{1} << (index & 63);
}

void FrameSchedule::erase(size_t index)
{
    ++changes;
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(index));
    // The bits above the index move down by one.
    const size_t word = index >> 6;
    const unsigned bit = static_cast<unsigned>(index & 63);
    const uint64_t old = visits[word];
    const uint64_t below = old & ((uint64_t{1} << bit) - 1);
    const uint64_t above = bit == 63 ? 0 : (old >> (bit + 1)) << bit;
    visits[word] = below | above;
    for (size_t w = word + 1; w < visits.size(); ++w) {
        visits[w - 1] |= (visits[w] & 1) << 63;
        visits[w] >>= 1;
    }
    visits.resize((slots.size() + 63) / 64);
    // The entries follow their slots; the erased slot's are left over.
    for (Entry& entry : entries) {
        if (entry.index == index) {
            entry.index = kNoEntry;
        } else if (entry.index > index && entry.index != kNoEntry) {
            --entry.index;
        }
    }
}

void FrameSchedule::clear()
{
    ++changes;
    slots.clear();
    visits.clear();
    dropEntries();
}

void FrameSchedule::startFrame(uint64_t frame)
{
    ++changes;
    uint32_t& bucket = buckets[frame % kHorizon];
    uint32_t at = bucket;
    while (at != kNoEntry) {
        Entry& entry = entries[at];
        const size_t index = entry.index;
        // Woken earlier, asleep again till later or gone: the entry is left over.
        if (index < slots.size() && slots[index].wake == frame) {
            visits[index >> 6] |= uint64_t{1} << (index & 63);
            if (entry.hint) {
                __builtin_prefetch(entry.hint);
                __builtin_prefetch(static_cast<char const*>(entry.hint) + 64);
            }
            if (entry.alsoHint) {
                __builtin_prefetch(entry.alsoHint);
            }
        }
        const uint32_t next = entry.next;
        entry.next = freeEntries;
        freeEntries = at;
        at = next;
    }
    bucket = kNoEntry;
}

void FrameSchedule::sleep(size_t index, uint64_t wakeFrame, void const* wakeHint, void const* alsoHint)
{
    if (index != visiting) {
        ++changes;
    }
    Slot& slot = slots[index];
    slot.wake = wakeFrame;
    visits[index >> 6] &= ~(uint64_t{1} << (index & 63));
    uint32_t& bucket = buckets[wakeFrame % kHorizon];
    const Entry entry{static_cast<uint32_t>(index), bucket, wakeHint, alsoHint};
    if (freeEntries != kNoEntry) {
        bucket = freeEntries;
        freeEntries = entries[freeEntries].next;
        entries[bucket] = entry;
    } else {
        bucket = static_cast<uint32_t>(entries.size());
        entries.push_back(entry);
    }
}

void FrameSchedule::wake(uint64_t seq)
{
    const size_t index = indexOf(seq, slots.size());
    if (index < slots.size()) {
        wakeIndex(index);
    }
}

size_t FrameSchedule::indexOf(uint64_t seq, size_t hint) const
{
    if (hint < slots.size() && slots[hint].seq == seq) {
        return hint;
    }
    std::vector<Slot>::const_iterator it =
        std::lower_bound(slots.begin(), slots.end(), seq, [](Slot const& slot, uint64_t s) { return slot.seq < s; });
    return it != slots.end() && it->seq == seq ? static_cast<size_t>(it - slots.begin()) : slots.size();
}

}  // namespace map
}  // namespace game
