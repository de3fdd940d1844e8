#pragma once
// The one counting scheme behind every GL wrapper whose copies share a GL name.
//
// Each wrapper class keeps its own `handler_count` map (name -> live holders)
// and a HandleCounter over it that knows what the last holder must do. The
// wrappers' constructors, copies, assignments and destructors change their
// map only through these four steps, so the rules live here once: a new name
// starts at 1, a copy adds 1, an assignment between holders of the same name
// changes nothing, and the holder that brings a count to 0 deletes the GL
// object and erases the entry.

#include <map>

// Whether name 0 stands for a wrapper that holds nothing (a released buffer)
// and is therefore never counted nor deleted.
enum class NameZero { IsCounted, HoldsNothing };

// `Count` is the key and value type of the class's map: the maps of the
// classes differ in signedness, and their types are public.
template <typename Count> class HandleCounter {
public:
    using Counts = std::map<Count, Count>;
    // Deletes the GL object, and drops whatever else the class keeps about it.
    using LastHolderGone = void (*)(unsigned int name);

    constexpr HandleCounter(Counts& counts, LastHolderGone lastHolderGone, NameZero zero = NameZero::IsCounted)
        : counts(counts), lastHolderGone(lastHolderGone), zeroHoldsNothing(zero == NameZero::HoldsNothing) {}

    // A name GL has just generated. Set, never add: GL recycles the names of
    // deleted objects, and a stale entry may still sit under this one.
    void created(unsigned int name) const { counts[key(name)] = 1; }

    void copied(unsigned int name) const {
        if (holdsSomething(name))
            ++counts[key(name)];
    }

    void released(unsigned int name) const {
        if (!holdsSomething(name))
            return;
        auto it = counts.find(key(name));
        if (it != counts.end() && --it->second == 0) {
            lastHolderGone(name);
            counts.erase(it);
        }
    }

    // Copy assignment's share: `held` lets its name go and takes `source`,
    // unless the two are already the same name, in which case no count
    // changes and no GL call is made. Returns whether `held` changed.
    bool reassigned(unsigned int& held, unsigned int source) const {
        if (held == source)
            return false;
        released(held);
        held = source;
        copied(held);
        return true;
    }

private:
    static Count key(unsigned int name) { return static_cast<Count>(name); }
    bool holdsSomething(unsigned int name) const { return name != 0 || !zeroHoldsNothing; }

    Counts& counts;
    LastHolderGone lastHolderGone;
    bool zeroHoldsNothing;
};
