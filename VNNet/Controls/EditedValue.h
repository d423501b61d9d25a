#pragma once

#include "VNNet/Core/VNTypes.h"

#include <atomic>
#include <type_traits>

/// The value of a control that two threads share: its user edits it (the GUI thread, or an
/// encoder's steps), while its networked object polls it on every tick and writes into it what
/// the network sends (the Syscall thread). Beside the value it keeps the value last agreed with
/// the network: the last one received or taken by a poll. While the two differ an edit is
/// pending: a value from the network does not replace it, and the next poll reports it, so that
/// the object sends it even when it has meanwhile read the edit back as if it were the network's
/// own value. An edit undone before the poll leaves nothing pending. One atomic word; any thread.
template <typename tValue>
class cEditedValue
{
    static_assert(std::is_unsigned<tValue>::value && sizeof(tValue) <= 2, "a byte or a word");

public:
    explicit cEditedValue(tValue initial)
        : mState(Pack(initial, initial))
    {
    }

    tValue Value() const { return ValueOf(mState.load()); }
    bool EditPending() const
    {
        const ULONG state = mState.load();
        return ValueOf(state) != AgreedOf(state);
    }

    /// The user's value; false, and nothing stored, when it is the value already held.
    bool Edit(tValue value)
    {
        ULONG state = mState.load();
        do {
            if (ValueOf(state) == value)
                return false;
        } while (!mState.compare_exchange_weak(state, Pack(value, AgreedOf(state))));
        return true;
    }

    /// A value that is nobody's edit (a control without a networked object to send it has nothing
    /// pending), stored and agreed; false when it is the value already held.
    bool Set(tValue value) { return ValueOf(mState.exchange(Pack(value, value))) != value; }

    /// A value from the network, stored and agreed; refused (false) while an edit is pending, which
    /// the next poll sends in its place. changed, when given, tells whether the stored value moved.
    bool Receive(tValue value, bool* changed = nullptr)
    {
        ULONG state = mState.load();
        do {
            if (ValueOf(state) != AgreedOf(state)) {
                if (changed)
                    *changed = false;
                return false;
            }
        } while (!mState.compare_exchange_weak(state, Pack(value, value)));
        if (changed)
            *changed = ValueOf(state) != value;
        return true;
    }

    /// The tick's reading: the value, agreed from now on; edited tells whether an edit was pending.
    tValue Poll(bool& edited)
    {
        ULONG state = mState.load();
        while (!mState.compare_exchange_weak(state, Pack(ValueOf(state), ValueOf(state)))) { }
        edited = ValueOf(state) != AgreedOf(state);
        return ValueOf(state);
    }

    /// The value held becomes the agreed one: what a driver holds when it is given a new object is
    /// its starting state, no edit.
    void Agree()
    {
        bool edited = false;
        Poll(edited);
    }

private:
    static constexpr int kAgreedShift = 16;

    static ULONG Pack(tValue value, tValue agreed) { return ULONG(value) | (ULONG(agreed) << kAgreedShift); }
    static tValue ValueOf(ULONG state) { return tValue(state & 0xFFFF); }
    static tValue AgreedOf(ULONG state) { return tValue(state >> kAgreedShift); }

    std::atomic<ULONG> mState;
};
