#pragma once

// The group registry: the meeting place of every instance in one module (one host process, one deliverable).
// Each instance holds a slot while it lives; through it instances publish their meters and labels, Channels
// read their group's solo count and Bus saturation, and a Bus editor rides, renames and solos its Channels.
//
// Threads. The mutex guards the structural fields (membership, mode, group, order, voicing row, solo, colour,
// label writes, the hooks table and every CallControl) and is never taken on an audio thread. Every field that
// some thread reads without the mutex (editors every frame, audio threads every block) is a relaxed atomic of the
// stated width: these are display values and per-block hand-overs, so no ordering between them is needed.
// The label is the one multi-byte record: it is written under a sequence counter (see writeLabel/readLabel).
//
// Calls into another instance are made outside the mutex, at most one per target slot at a time (`busy`), with
// two exceptions: readTrimDb calls getTrimDb and renameLane calls setLabel with the mutex held. No InstanceHooks
// operation may therefore take the registry mutex.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace velk::group
{
constexpr int numSlots = 128;
constexpr int spareSlot = 128;   // readers handed an index above 127 read this record instead
constexpr int numGroups = 8;
constexpr int numVoicingRows = 32;
constexpr int labelBytes = 64;   // at most 63 bytes of UTF-8 and a terminating zero byte

constexpr int modeChannel = 0;
constexpr int modeBus = 1;

template <typename T>
inline T loadRelaxed (const std::atomic<T>& a) noexcept { return a.load (std::memory_order_relaxed); }

template <typename T, typename V>
inline void storeRelaxed (std::atomic<T>& a, V v) noexcept { a.store (static_cast<T> (v), std::memory_order_relaxed); }

/** What one instance offers the others of its group. Implemented by the processor. */
class InstanceHooks
{
public:
    virtual ~InstanceHooks() = default;
    /** Opens a change gesture on the instance's "trim" parameter. */
    virtual void beginTrimGesture() = 0;
    /** Sets "trim" to a value in dB. */
    virtual void setTrimDb (float dB) = 0;
    /** Closes the change gesture. */
    virtual void endTrimGesture() = 0;
    /** The current "trim" in dB. Called with the registry mutex held. */
    virtual float getTrimDb() = 0;
    /** Sets the user label and writes the effective label (at most 63 bytes and a zero) into `out`.
        Called with the registry mutex held. */
    virtual void setLabel (const char* utf8Text, char* out64) = 0;
};

/** The public record of one instance. */
struct Slot
{
    std::atomic<std::int32_t> inUse {};
    std::atomic<std::int32_t> incarnation {};
    std::atomic<std::int32_t> mode {};
    std::atomic<std::int32_t> group {};
    std::atomic<std::int64_t> joinOrder {};
    std::atomic<std::int32_t> varSlot {};
    std::atomic<std::uint8_t> prepared {};
    std::atomic<std::uint8_t> bypassed {};
    std::atomic<std::uint8_t> silenced {};
    std::atomic<std::uint8_t> solo {};
    std::atomic<float> peakL {};
    std::atomic<float> peakR {};
    std::atomic<float> gainReduction {};   // dB: a Channel's COMP reduction, a Bus's PUSH meter
    std::atomic<float> outputDb {};        // "trim" (Channel) or "busout" (Bus)
    std::atomic<float> warmth {};
    std::atomic<std::uint32_t> colour {};  // host track colour as ARGB, 0 while the host gave none
    std::atomic<std::int32_t> labelSeq {}; // even while the label is stable, odd while it is written
    std::atomic<char> label[labelBytes] {};

    /** Every field back to zero. Only for a record that no other thread uses yet. */
    void clear() noexcept;
};

/** Per group: solos, the Bus's saturation factor, membership counts and the generation editors poll. */
struct alignas (64) GroupState
{
    std::atomic<std::int32_t> soloCount {};
    std::atomic<float> busSaturation { 1.0f };  // ALL SATURATION x 0.01 of the group's Bus; 1.0 without a Bus
    std::atomic<std::int32_t> memberCount {};
    std::atomic<std::int32_t> busCount {};
    std::atomic<std::int64_t> generation {};
};

/** Remote-call bookkeeping of one slot; every field is guarded by the registry mutex. */
struct CallControl
{
    std::int64_t epoch = 0;          // raised on every group or mode change and on leave
    std::int64_t gestureToken = 0;   // open remote trim gesture, 0 = none
    std::int32_t busy = 0;           // one remote call in flight
    std::uint8_t gestureActive = 0;  // begun, end not yet delivered
    std::uint8_t endPending = 0;     // the end is due
    std::uint8_t leaving = 0;        // the instance has left; the slot waits for its calls to drain
    std::uint8_t varSlotAuto = 0;    // the voicing row may be re-picked on a group or mode change
};

/** Names another instance's slot as it was when the handle was taken. */
struct SlotHandle
{
    std::int32_t slot = -1;
    std::int32_t incarnation = 0;
    std::int64_t epoch = 0;
    std::int32_t group = -1;
    std::int32_t mode = 0;

    bool operator== (const SlotHandle&) const = default;
};

/** A SlotHandle plus the token of a remote trim gesture. */
struct GestureHandle
{
    std::int32_t slot = -1;
    std::int32_t incarnation = 0;
    std::int64_t epoch = 0;
    std::int32_t group = -1;
    std::int32_t mode = 0;
    std::int64_t token = 0;

    SlotHandle slotHandle() const noexcept { return { slot, incarnation, epoch, group, mode }; }
    bool operator== (const GestureHandle&) const = default;
};

/** The result of beginGesture: the handle (empty on refusal) and the trim in dB at the start. */
struct GestureStart
{
    GestureHandle handle;
    float startDb = 0.0f;
};

/** A label as read by readLabel: up to 63 bytes and a zero. */
struct LabelText
{
    char text[labelBytes] {};
    std::string str() const { return text; }
};

class Registry
{
public:
    Registry() = default;
    Registry (const Registry&) = delete;
    Registry& operator= (const Registry&) = delete;

    // --- membership of the calling instance (message thread) ---
    /** Takes the lowest free slot as a Channel in group 0; -1 when all 128 are taken. */
    int join (InstanceHooks* hooks);
    /** Gives the slot back and waits until every call into `hooks` has finished. */
    void leave (int slot, InstanceHooks* hooks);

    /** Moves an in-use slot to mode 0 or 1: ends its remote gesture, re-counts members, re-picks the row of a
        Channel. A soloed slot that becomes a Bus loses its solo (a Bus has no solo to clear in any view). */
    void changeMode (int slot, int newMode);
    /** Moves an in-use slot to group g (0..7, clamped); a soloed slot counts in the new group. */
    void changeGroup (int slot, int g);
    /** Sets the solo flag of an in-use slot and counts it in its group. */
    void setOwnSolo (int slot, bool on);
    /** Writes an in-use slot's label and raises its group's generation. */
    void publishOwnLabel (int slot, const char* utf8);
    /** Stores an in-use slot's host track colour and raises its group's generation. */
    void setOwnColour (int slot, std::uint32_t argb);

    // --- lock-free reads (any thread, audio included) ---
    /** The group record; the index is clamped to 0..7. No lock. */
    GroupState& groupState (int group) noexcept;
    /** The slot record; an index above 127 gives the spare record. No lock. */
    Slot& slot (int index) noexcept;
    void bumpGeneration (int group) noexcept;

    // --- voicing rows and lane order (caller holds the mutex where stated) ---
    void addMember (int group, int mode);            // mutex held
    void removeMember (int group, int mode);         // mutex held
    int pickVarSlot (int group, int ownSlot, int preferredRow) const;  // mutex held
    void refreshVarSlot (int slot, int group);       // mutex held
    void pinVarSlot (int slot, int row);
    void restoreJoinOrder (int slot, std::int64_t order);

    // --- handles and remote calls (message thread, editors) ---
    SlotHandle getHandle (int slot);
    bool isValid (const SlotHandle& h);
    /** Valid, and no call from another instance is being delivered to that slot right now (a Channel's own
        trim knob gives way while a Bus's ride reaches it). */
    bool isValidAndIdle (const SlotHandle& h);
    bool isGestureValid (const GestureHandle& g);
    GestureStart beginGesture (const SlotHandle& h);
    bool sendTrimDb (const GestureHandle& g, float dB);
    void endGesture (const GestureHandle& g);
    void cancelGesture (const SlotHandle& h);
    bool readTrimDb (const SlotHandle& h, float& out);
    bool setSolo (const SlotHandle& h, bool on);
    void renameLane (const SlotHandle& h, const char* utf8);

    void finishCall (int slot);
    void deliverPending (int slot);

    /** Writer side of the label's sequence lock: serialised by the mutex, or a private slot's single writer. */
    static void writeLabel (Slot& s, const char* utf8) noexcept;
    /** Reader side: up to 8 tries; a label rewritten during all of them reads as empty. No lock. */
    static LabelText readLabel (const Slot& s) noexcept;

    /** Clamps a group index to 0..7. */
    static int clampGroup (int g) noexcept { return g < 0 ? 0 : (g > numGroups - 1 ? numGroups - 1 : g); }

    // Members, in the order of the record. Public so that tests and the processor's membership code can read
    // them; writers follow the locking rules above.
    Slot slots[numSlots + 1];
    GroupState groups[numGroups];
    InstanceHooks* hooks[numSlots] {};
    CallControl calls[numSlots];
    std::int64_t gestureTokenCounter = 0;
    std::condition_variable callsDrained;
    std::mutex mutex;
    std::int64_t joinCounter = 0;

private:
    bool isValidLocked (const SlotHandle& h) const noexcept;
    bool isGestureValidLocked (const GestureHandle& g) const noexcept;
    void endOpenGestureLocked (int slot) noexcept;
    void changeSoloCountLocked (int group, int delta) noexcept;
    void cancelGestureAndDeliver (const SlotHandle& h, bool checkToken, std::int64_t token);
};

/** The module's one registry. Built on first use and never destroyed, so instances constructed or destroyed
    during static initialisation or tear-down still find it. */
Registry& globalRegistry();

} // namespace velk::group
