/*
 * Keeps track of which slots are due for a visit and which sleep until a later frame. A bit in
 * visits marks each slot that is due, while sleepers hang in doubly linked lists, one per bucket,
 * chosen by wake frame modulo kHorizon. sleep clears the bit and links the slot in; startFrame
 * empties the frame's bucket and sets the bits again. Links and buckets hold slot indices, so
 * erasing a slot must renumber them, whereas sequence numbers stay valid for wake and indexOf.
 */
#include "game/map/frame_schedule.h"

#include <algorithm>

namespace game {
namespace map {

FrameSchedule::FrameSchedule() : buckets(kHorizon, kNoSlot)
{
}

void FrameSchedule::dropBuckets()
{
    std::fill(buckets.begin(), buckets.end(), kNoSlot);
}

// Expects a slot that has been put to sleep. Having no predecessor means either the head of the
// bucket or no longer linked, and comparing with the bucket tells the two apart.
void FrameSchedule::unlink(size_t index)
{
    Slot& slot = slots[index];
    uint32_t& bucket = buckets[slot.wake % kHorizon];
    if (slot.prev != kNoSlot) {
        slots[slot.prev].next = slot.next;
    } else if (bucket == index) {
        bucket = slot.next;
    } else {
        // Taken off its bucket as its frame started.
        return;
    }
    if (slot.next != kNoSlot) {
        slots[slot.next].prev = slot.prev;
    }
}

// A new slot is due at once. Its sequence number is higher than all before it, which keeps the
// slots sorted for indexOf. Every 64th slot opens a new word: index 64 is bit 0 of the second.
void FrameSchedule::append()
{
    ++changes;
    const size_t index = slots.size();
    slots.push_back(Slot{nextSeq++, 0, nullptr, nullptr, kNoSlot, kNoSlot});
    if ((index & 63) == 0) {
        visits.push_back(0);
    }
    visits[index >> 6] |= uint64_t{1} << (index & 63);
}

void FrameSchedule::reserve(size_t count)
{
    slots.reserve(slots.size() + count);
    visits.reserve((slots.size() + count + 63) / 64);
}

void FrameSchedule::erase(size_t index)
{
    ++changes;
    // A wake of 0 means the slot never slept. Unlinking comes before the erase, while the links
    // still match the old indices.
    if (slots[index].wake != 0) {
        unlink(index);
    }
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(index));
    const size_t word = index >> 6;
    const unsigned bit = static_cast<unsigned>(index & 63);
    const uint64_t old = visits[word];
    // Erasing index 2 from bits 11011 keeps the low 11 and moves the upper 11 down to 1100, giving
    // 1111. For bit 63 nothing lies above, and a shift by 64 would be undefined.
    const uint64_t below = old & ((uint64_t{1} << bit) - 1);
    const uint64_t above = bit == 63 ? 0 : (old >> (bit + 1)) << bit;
    // The bits above the index move down by one.
    visits[word] = below | above;
    for (size_t w = word + 1; w < visits.size(); ++w) {
        // The lowest bit of each word crosses into the top of the one before, so it is copied
        // before the shift discards it.
        visits[w - 1] |= (visits[w] & 1) << 63;
        visits[w] >>= 1;
    }
    visits.resize((slots.size() + 63) / 64);
    // The links follow their slots.
    auto fix = [index](uint32_t& link) {
        if (link != kNoSlot && link > index) {
            --link;
        }
    };
    for (Slot& slot : slots) {
        fix(slot.next);
        fix(slot.prev);
    }
    for (uint32_t& head : buckets) {
        fix(head);
    }
}

void FrameSchedule::clear()
{
    // nextSeq is not reset, so a sequence number from before the clear cannot match a later slot.
    ++changes;
    slots.clear();
    visits.clear();
    dropBuckets();
}

void FrameSchedule::startFrame(uint64_t frame)
{
    ++changes;
    uint32_t& bucket = buckets[frame % kHorizon];
    uint32_t at = bucket;
    // Every sleeper of the bucket wakes now: the ones woken before left it.
    while (at != kNoSlot) {
        Slot& slot = slots[at];
        visits[at >> 6] |= uint64_t{1} << (at & 63);
        if (slot.hint) {
            __builtin_prefetch(slot.hint);
            __builtin_prefetch(static_cast<char const*>(slot.hint) + 64);
        }
        if (slot.alsoHint) {
            __builtin_prefetch(slot.alsoHint);
        }
        // The next index is read before the links are reset. The cleared links let unlink see that
        // the slot has left its bucket.
        at = slot.next;
        slot.next = kNoSlot;
        slot.prev = kNoSlot;
    }
    bucket = kNoSlot;
}

// The slot must not be linked already, as its links are overwritten. The wake frame must be above
// 0, which erase reads as never slept, and at most kHorizon frames ahead, because startFrame wakes
// a whole bucket without comparing frames.
void FrameSchedule::sleep(size_t index, uint64_t wakeFrame, void const* wakeHint, void const* alsoHint)
{
    if (index != visiting) {
        ++changes;
    }
    Slot& slot = slots[index];
    slot.wake = wakeFrame;
    slot.hint = wakeHint;
    slot.alsoHint = alsoHint;
    visits[index >> 6] &= ~(uint64_t{1} << (index & 63));
    uint32_t& bucket = buckets[wakeFrame % kHorizon];
    slot.prev = kNoSlot;
    slot.next = bucket;
    if (bucket != kNoSlot) {
        slots[bucket].prev = static_cast<uint32_t>(index);
    }
    bucket = static_cast<uint32_t>(index);
}

void FrameSchedule::wake(uint64_t seq)
{
    // Passing the size as the hint means no guess, so the search runs. An unknown sequence number
    // is ignored.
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
