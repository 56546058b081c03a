/*
 * Implements the registry's membership, group counts, voicing-row choice, solos, colours, labels
 * and remote trim gestures. Structural changes take the mutex and usually finish with
 * deliverPending outside it. A remote call marks the target busy under the mutex and calls the
 * hook outside it; finishCall then lowers busy and runs deliverPending. deliverPending either
 * delivers a pending gesture end or, for a leaving slot, clears the hook and wakes leave. Handles
 * are checked against incarnation, epoch, group and mode, so a leave, mode change or group change
 * invalidates every handle taken before it.
 */
#include "core/group/Registry.h"

#include <cmath>
#include <new>

namespace velk::group
{
void Slot::clear() noexcept
{
    storeRelaxed (inUse, 0);
    storeRelaxed (incarnation, 0);
    storeRelaxed (mode, 0);
    storeRelaxed (group, 0);
    storeRelaxed (joinOrder, 0);
    storeRelaxed (varSlot, 0);
    storeRelaxed (prepared, 0);
    storeRelaxed (bypassed, 0);
    storeRelaxed (silenced, 0);
    storeRelaxed (solo, 0);
    storeRelaxed (peakL, 0.0f);
    storeRelaxed (peakR, 0.0f);
    storeRelaxed (gainReduction, 0.0f);
    storeRelaxed (outputDb, 0.0f);
    storeRelaxed (warmth, 0.0f);
    storeRelaxed (colour, 0u);
    storeRelaxed (labelSeq, 0);
    for (auto& c : label)
        storeRelaxed (c, 0);
}

Registry& globalRegistry()
{
    // Placement into static storage: no heap, and no destructor at module unload, when a host may still be
    // tearing instances down.
    alignas (Registry) static unsigned char storage[sizeof (Registry)];
    // A function-local static is initialised once, even when several threads make the first call
    // at the same moment.
    static Registry* const registry = new (storage) Registry();
    return *registry;
}

GroupState& Registry::groupState (int g) noexcept
{
    return groups[clampGroup (g)];
}

Slot& Registry::slot (int index) noexcept
{
    // Example: slot(-1) and slot(200) both return slots[128], the spare record, so a bad index
    // never reads outside the array.
    return slots[(index < 0 || index > numSlots - 1) ? spareSlot : index];
}

void Registry::bumpGeneration (int g) noexcept
{
    groups[clampGroup (g)].generation.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
int Registry::join (InstanceHooks* instance)
{
    std::lock_guard<std::mutex> lock (mutex);

    for (int i = 0; i < numSlots; ++i)
    {
        // A slot that is still draining a leave has inUse 0, but hooks[i] still names the old
        // instance until deliverPending clears it, so that slot cannot be taken yet.
        if (loadRelaxed (slots[i].inUse) != 0 || calls[i].leaving != 0)
            continue;

        auto& s = slots[i];
        storeRelaxed (s.mode, modeChannel);
        storeRelaxed (s.group, 0);
        // Join orders only rise. Example: after three joins the third gets 3, unless
        // restoreJoinOrder has raised the counter.
        joinCounter += 1;
        storeRelaxed (s.joinOrder, joinCounter);
        storeRelaxed (s.varSlot, pickVarSlot (0, i, -1));
        storeRelaxed (s.prepared, 0);
        storeRelaxed (s.bypassed, 0);
        storeRelaxed (s.silenced, 0);
        storeRelaxed (s.solo, 0);
        storeRelaxed (s.peakL, 0.0f);
        storeRelaxed (s.peakR, 0.0f);
        storeRelaxed (s.gainReduction, 0.0f);
        storeRelaxed (s.outputDb, 0.0f);
        storeRelaxed (s.warmth, 0.0f);
        storeRelaxed (s.colour, 0u);
        writeLabel (s, "");

        hooks[i] = instance;
        calls[i].gestureToken = 0;
        // Lets later group and mode changes re-pick the row, until pinVarSlot turns this off.
        calls[i].varSlotAuto = 1;

        // For readers that hold the mutex, the slot becomes in use only after its fields and its
        // hook are set.
        storeRelaxed (s.inUse, 1);
        addMember (0, modeChannel);
        return i;
    }

    return -1;
}

void Registry::leave (int i, InstanceHooks* instance)
{
    if (i < 0 || i >= numSlots)
        return;

    {
        std::lock_guard<std::mutex> lock (mutex);

        // A mismatched pointer leaves the slot alone, so a repeated leave, or one that names
        // another instance's index, frees nothing.
        if (hooks[i] != instance)
            return;

        auto& s = slots[i];
        if (loadRelaxed (s.inUse) != 0)
        {
            const int g = clampGroup (loadRelaxed (s.group));
            const int m = loadRelaxed (s.mode);

            // The exchange lowers the group's solo count only if the flag was actually set.
            if (s.solo.exchange (0, std::memory_order_relaxed) != 0)
                changeSoloCountLocked (g, -1);

            // Marks the end of any open gesture as due; the higher epoch and incarnation make
            // every earlier handle fail isValidLocked.
            endOpenGestureLocked (i);
            calls[i].leaving = 1;
            calls[i].epoch += 1;
            storeRelaxed (s.inUse, 0);
            s.incarnation.fetch_add (1, std::memory_order_relaxed);
            removeMember (g, m);
        }
    }

    // If a remote call is in flight, busy is nonzero and deliverPending returns; that call's
    // finishCall later delivers the end and clears the hook.
    deliverPending (i);

    std::unique_lock<std::mutex> lock (mutex);
    // The predicate guards against spurious wake-ups; the wait ends once deliverPending has
    // replaced hooks[i] with nullptr.
    callsDrained.wait (lock, [&] { return hooks[i] != instance; });
}

//==============================================================================
void Registry::addMember (int g, int mode)
{
    auto& gs = groups[clampGroup (g)];
    gs.memberCount.fetch_add (1, std::memory_order_relaxed);
    if (mode == modeBus)
        gs.busCount.fetch_add (1, std::memory_order_relaxed);
    gs.generation.fetch_add (1, std::memory_order_relaxed);
}

void Registry::removeMember (int g, int mode)
{
    auto& gs = groups[clampGroup (g)];
    gs.memberCount.fetch_sub (1, std::memory_order_relaxed);
    if (mode == modeBus)
    {
        const auto before = gs.busCount.fetch_sub (1, std::memory_order_relaxed);
        // Only when the last Bus leaves (1 before the decrement) does the factor go back to 1.0,
        // the value for a group without a Bus. With two Buses, before is 2 and the factor stays.
        if (before <= 1)
            storeRelaxed (gs.busSaturation, 1.0f);
    }
    gs.generation.fetch_add (1, std::memory_order_relaxed);
}

int Registry::pickVarSlot (int g, int ownSlot, int preferredRow) const
{
    int counts[numVoicingRows] {};
    const int group = clampGroup (g);

    // Counts the rows held by the group's other in-use slots, of either mode, with out-of-range
    // rows clamped into 0..31.
    for (int i = 0; i < numSlots; ++i)
    {
        if (i == ownSlot || loadRelaxed (slots[i].inUse) == 0)
            continue;
        if (clampGroup (loadRelaxed (slots[i].group)) != group)
            continue;

        int row = loadRelaxed (slots[i].varSlot);
        row = row < 0 ? 0 : (row > numVoicingRows - 1 ? numVoicingRows - 1 : row);
        ++counts[row];
    }

    // The lowest row with the fewest users wins.
    int best = 0;
    for (int row = 1; row < numVoicingRows; ++row)
        if (counts[row] < counts[best])
            best = row;

    // A tied preferred row wins so that a slot keeps its row when no other is better. Example:
    // rows 0 and 1 used once, all others unused: best is 2, but a preferred row 5 is returned.
    if (preferredRow >= 0 && preferredRow < numVoicingRows && counts[preferredRow] == counts[best])
        return preferredRow;

    return best;
}

void Registry::refreshVarSlot (int i, int g)
{
    // A pinned row (varSlotAuto 0) survives group and mode changes.
    if (i < 0 || i >= numSlots || calls[i].varSlotAuto == 0)
        return;

    storeRelaxed (slots[i].varSlot, pickVarSlot (g, i, loadRelaxed (slots[i].varSlot)));
}

void Registry::pinVarSlot (int i, int row)
{
    if (i < 0 || i >= numSlots || row < 0)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    if (loadRelaxed (slots[i].inUse) == 0)
        return;

    // Rows above 31 are stored as 31; negative rows were rejected above.
    storeRelaxed (slots[i].varSlot, row < numVoicingRows - 1 ? row : numVoicingRows - 1);
    calls[i].varSlotAuto = 0;
    bumpGeneration (loadRelaxed (slots[i].group));
}

void Registry::restoreJoinOrder (int i, std::int64_t order)
{
    if (order == 0 || i < 0 || i >= numSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    if (loadRelaxed (slots[i].inUse) == 0)
        return;

    storeRelaxed (slots[i].joinOrder, order);
    // Keeps later joins ordered after restored ones. Example: restoring 40 while the counter is 5
    // makes the next join's order 41.
    if (joinCounter < order)
        joinCounter = order;
    bumpGeneration (loadRelaxed (slots[i].group));
}

//==============================================================================
void Registry::changeMode (int i, int newMode)
{
    if (i < 0 || i >= numSlots)
        return;

    // Any value other than modeBus counts as a Channel.
    const int m = newMode == modeBus ? modeBus : modeChannel;
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& s = slots[i];
        if (loadRelaxed (s.inUse) == 0 || loadRelaxed (s.mode) == m)
            return;

        const int g = clampGroup (loadRelaxed (s.group));
        endOpenGestureLocked (i);
        calls[i].epoch += 1;

        // A Bus is never soloed: a solo carried over would duck the whole group with no view able to clear it.
        if (m == modeBus && s.solo.exchange (0, std::memory_order_relaxed) != 0)
            changeSoloCountLocked (g, -1);

        // The old mode must be removed before the new one is stored, so busCount (and
        // busSaturation, when the last Bus goes) follow the old mode.
        removeMember (g, loadRelaxed (s.mode));
        storeRelaxed (s.mode, m);
        addMember (g, m);

        // Only a Channel re-picks its row.
        if (m != modeBus)
            refreshVarSlot (i, g);
    }
    deliverPending (i);
}

void Registry::changeGroup (int i, int newGroup)
{
    if (i < 0 || i >= numSlots)
        return;

    const int g = clampGroup (newGroup);
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& s = slots[i];
        const int old = clampGroup (loadRelaxed (s.group));
        if (loadRelaxed (s.inUse) == 0 || old == g)
            return;

        endOpenGestureLocked (i);
        calls[i].epoch += 1;

        const bool soloed = loadRelaxed (s.solo) != 0;
        const int m = loadRelaxed (s.mode);
        if (soloed)
            changeSoloCountLocked (old, -1);

        removeMember (old, m);
        storeRelaxed (s.group, g);
        addMember (g, m);

        // The solo leaves the old group's count and joins the new group's, so both totals stay
        // right.
        if (soloed)
            changeSoloCountLocked (g, +1);

        if (m != modeBus)
            refreshVarSlot (i, g);
    }
    deliverPending (i);
}

void Registry::setOwnSolo (int i, bool on)
{
    if (i < 0 || i >= numSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    auto& s = slots[i];
    // Returns when there is no change, so a repeated call cannot count the same solo twice.
    if (loadRelaxed (s.inUse) == 0 || (loadRelaxed (s.solo) != 0) == on)
        return;

    storeRelaxed (s.solo, on ? 1 : 0);
    const int g = loadRelaxed (s.group);
    changeSoloCountLocked (g, on ? +1 : -1);
    bumpGeneration (g);
}

void Registry::publishOwnLabel (int i, const char* utf8)
{
    if (i < 0 || i >= numSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    if (loadRelaxed (slots[i].inUse) == 0)
        return;

    writeLabel (slots[i], utf8);
    bumpGeneration (loadRelaxed (slots[i].group));
}

void Registry::setOwnColour (int i, std::uint32_t argb)
{
    if (i < 0 || i >= numSlots)
        return;

    std::lock_guard<std::mutex> lock (mutex);
    if (loadRelaxed (slots[i].inUse) == 0)
        return;

    storeRelaxed (slots[i].colour, argb);
    bumpGeneration (loadRelaxed (slots[i].group));
}

//==============================================================================
bool Registry::isValidLocked (const SlotHandle& h) const noexcept
{
    if (h.slot < 0 || h.slot >= numSlots)
        return false;

    const auto& s = slots[h.slot];
    // A slot index reused after a leave and re-join differs in incarnation, so an old handle fails
    // even though slot and group match.
    return loadRelaxed (s.inUse) != 0
        && loadRelaxed (s.incarnation) == h.incarnation
        && calls[h.slot].epoch == h.epoch
        && loadRelaxed (s.group) == h.group
        && loadRelaxed (s.mode) == h.mode;
}

bool Registry::isGestureValidLocked (const GestureHandle& g) const noexcept
{
    return isValidLocked (g.slotHandle())
        && g.token != 0
        && calls[g.slot].gestureToken == g.token
        && hooks[g.slot] != nullptr;
}

void Registry::endOpenGestureLocked (int i) noexcept
{
    auto& c = calls[i];
    c.gestureToken = 0;
    // Clearing the token makes the old GestureHandle invalid at once. The actual endTrimGesture
    // call is left to deliverPending, which runs it only when gestureActive is set.
    c.endPending = (c.endPending != 0 || c.gestureActive != 0) ? 1 : 0;
}

void Registry::changeSoloCountLocked (int g, int delta) noexcept
{
    auto& count = groups[clampGroup (g)].soloCount;
    const int next = loadRelaxed (count) + delta;
    // Clamped at zero so that an unmatched decrement cannot make the count negative.
    storeRelaxed (count, next < 0 ? 0 : next);
}

SlotHandle Registry::getHandle (int i)
{
    if (i < 0 || i >= numSlots)
        return {};

    std::lock_guard<std::mutex> lock (mutex);
    const auto& s = slots[i];
    if (loadRelaxed (s.inUse) == 0)
        return {};

    return { i, loadRelaxed (s.incarnation), calls[i].epoch, loadRelaxed (s.group), loadRelaxed (s.mode) };
}

bool Registry::isValid (const SlotHandle& h)
{
    std::lock_guard<std::mutex> lock (mutex);
    return isValidLocked (h);
}

bool Registry::isValidAndIdle (const SlotHandle& h)
{
    std::lock_guard<std::mutex> lock (mutex);
    return isValidLocked (h) && calls[h.slot].busy == 0;
}

bool Registry::isGestureValid (const GestureHandle& g)
{
    std::lock_guard<std::mutex> lock (mutex);
    return isGestureValidLocked (g);
}

GestureStart Registry::beginGesture (const SlotHandle& h)
{
    // First ends any earlier gesture on this slot, so its end is delivered before a new begin.
    cancelGesture (h);

    InstanceHooks* target = nullptr;
    std::int64_t token = 0;
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (! isValidLocked (h) || h.mode != modeChannel)
            return {};

        auto& c = calls[h.slot];
        if (c.busy != 0 || c.gestureActive != 0 || c.endPending != 0 || hooks[h.slot] == nullptr)
            return {};

        // Token 0 means no gesture, so it is skipped.
        token = gestureTokenCounter + 1;
        if (token == 0)
            token = 1;
        gestureTokenCounter = token;

        c.gestureToken = token;
        c.gestureActive = 1;
        c.busy = 1;
        target = hooks[h.slot];
    }

    // Runs without the mutex; busy = 1 keeps other remote calls out. finishCall lowers busy and
    // delivers an end that was marked due meanwhile, for example by a leave or a group change.
    const float startDb = target->getTrimDb();
    target->beginTrimGesture();
    finishCall (h.slot);

    const GestureHandle g { h.slot, h.incarnation, h.epoch, h.group, h.mode, token };
    // Checked again because the slot may have changed during the hook calls; in that case the end
    // is already due and the caller gets an empty handle.
    if (isGestureValid (g))
        return { g, startDb };

    return {};
}

bool Registry::sendTrimDb (const GestureHandle& g, float dB)
{
    if (std::isnan (dB))
        return false;

    // Example: 20 dB is sent as 12 and −30 dB as −12. NaN was rejected above.
    const float value = dB < -12.0f ? -12.0f : (dB > 12.0f ? 12.0f : dB);

    InstanceHooks* target = nullptr;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // A value that meets another call in flight is dropped, not queued.
        if (! isGestureValidLocked (g) || calls[g.slot].busy != 0)
            return false;

        calls[g.slot].busy = 1;
        target = hooks[g.slot];
    }

    target->setTrimDb (value);
    finishCall (g.slot);

    return isGestureValid (g);
}

void Registry::cancelGestureAndDeliver (const SlotHandle& h, bool checkToken, std::int64_t token)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        // endGesture must match the current token; cancelGesture needs only a valid handle.
        const bool valid = checkToken ? isGestureValidLocked ({ h.slot, h.incarnation, h.epoch, h.group, h.mode, token })
                                      : isValidLocked (h);
        if (! valid)
            return;

        endOpenGestureLocked (h.slot);
    }
    deliverPending (h.slot);
}

void Registry::endGesture (const GestureHandle& g)
{
    cancelGestureAndDeliver (g.slotHandle(), true, g.token);
}

void Registry::cancelGesture (const SlotHandle& h)
{
    cancelGestureAndDeliver (h, false, 0);
}

bool Registry::readTrimDb (const SlotHandle& h, float& out)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (! isValidLocked (h) || hooks[h.slot] == nullptr)
        return false;

    out = hooks[h.slot]->getTrimDb();
    return true;
}

bool Registry::setSolo (const SlotHandle& h, bool on)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (! isValidLocked (h))
        return false;

    auto& s = slots[h.slot];
    // h.group can be used here because isValidLocked has just checked that it equals the slot's
    // group.
    if ((loadRelaxed (s.solo) != 0) != on)
    {
        storeRelaxed (s.solo, on ? 1 : 0);
        changeSoloCountLocked (h.group, on ? +1 : -1);
        bumpGeneration (h.group);
    }
    return true;
}

void Registry::renameLane (const SlotHandle& h, const char* utf8)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (! isValidLocked (h) || hooks[h.slot] == nullptr)
        return;

    char buffer[labelBytes] {};
    hooks[h.slot]->setLabel (utf8 != nullptr ? utf8 : "", buffer);
    // The zero-filled buffer and its forced last byte make the label end within 63 bytes, even if
    // setLabel fills all 64.
    buffer[labelBytes - 1] = 0;
    writeLabel (slots[h.slot], buffer);
    bumpGeneration (h.group);
}

//==============================================================================
void Registry::finishCall (int i)
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        // deliverPending may call finishCall again after delivering an end. That repeats once at
        // most, because the delivery clears endPending and gestureActive.
        calls[i].busy -= 1;
    }
    deliverPending (i);
}

void Registry::deliverPending (int i)
{
    if (i < 0 || i >= numSlots)
        return;

    InstanceHooks* target = nullptr;
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto& c = calls[i];
        if (c.busy != 0)
            return;   // the call in flight delivers when it finishes

        // The end is delivered only for a gesture whose begin went out; busy = 1 holds off other
        // calls until finishCall.
        if (c.endPending != 0 && c.gestureActive != 0)
        {
            c.endPending = 0;
            c.gestureActive = 0;
            c.busy = 1;
            target = hooks[i];
        }
        else
        {
            if (c.leaving != 0)
            {
                hooks[i] = nullptr;
                c.leaving = 0;
                callsDrained.notify_all();
            }
            return;
        }
    }

    if (target != nullptr)
        target->endTrimGesture();

    finishCall (i);
}

//==============================================================================
void Registry::writeLabel (Slot& s, const char* utf8) noexcept
{
    // Sequence lock, writer side: odd while the bytes change. Each byte is a release store, so a reader that
    // sees a new byte also sees the first increment; the second increment publishes the whole label.
    s.labelSeq.fetch_add (1, std::memory_order_relaxed);

    // Example: a 70-byte string stores 63 bytes and a zero at index 63. Bytes after the zero keep
    // their old values; readers stop at the zero.
    int n = 0;
    if (utf8 != nullptr)
        for (; n < labelBytes - 1 && utf8[n] != 0; ++n)
            s.label[n].store (utf8[n], std::memory_order_release);

    s.label[n].store (0, std::memory_order_release);
    s.labelSeq.fetch_add (1, std::memory_order_release);
}

LabelText Registry::readLabel (const Slot& s) noexcept
{
    LabelText result;

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto before = s.labelSeq.load (std::memory_order_acquire);
        // An odd count means a write is in progress, so this try is skipped.
        if ((before & 1) != 0)
            continue;

        int n = 0;
        for (; n < labelBytes - 1; ++n)
        {
            const char c = s.label[n].load (std::memory_order_acquire);
            result.text[n] = c;
            if (c == 0)
                break;
        }
        // n is at most 63 here, so the zero is written at n itself.
        result.text[n < labelBytes ? n : labelBytes - 1] = 0;

        // An unchanged count means no write overlapped the copy; after 8 failed tries an empty
        // label is returned.
        if (s.labelSeq.load (std::memory_order_relaxed) == before)
            return result;
    }

    return {};
}
} // namespace velk::group
