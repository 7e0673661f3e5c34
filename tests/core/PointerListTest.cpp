/*
 * Tests TList in two roles. With raw addresses it never owns or touches what they point to. With
 * TPtr counted pointers each slot is one owner, and every operation must adjust use counts and
 * delete an object exactly when its last owner goes. Positions run from 1 to Count; a bad position
 * in Get or operator[] gives an empty value plus a debug line caught by TDebugCapture, while
 * GetRef throws. TTracked objects add their name to the log as they are destroyed, so the log
 * shows what was deleted and in what order.
 */
#include "DebugCapture.h"
#include "QtPrinters.h"
#include "Tracked.h"
#include "core/List.h"
#include "core/NotifyEventObserver.h"
#include "core/Observable.h"
#include "core/Ptr.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TTrackedPtr = Ry::TPtr<TTracked>;
using TTrackedList = Ry::TList<TTrackedPtr>;

// Three objects that only the list owns, named A, B, C in list order.
void FillThree(TTrackedList& list, TLog& log) {
    for (const char* name : {"A", "B", "C"})
        list.Add(TTrackedPtr(new TTracked(log, name)));
}

// Use count of each slot's pointer, in list order from position 1 to Count.
std::vector<int> Counts(const TTrackedList& list) {
    std::vector<int> counts;
    for (int i = 1; i <= list.Count(); ++i)
        counts.push_back(list.GetRef(i).UseCount());
    return counts;
}

// Names joined in list order, with - for a slot that holds an empty pointer.
std::string Names(const TTrackedList& list) {
    std::string names;
    for (int i = 1; i <= list.Count(); ++i)
        names += list.GetRef(i).Get() ? list.GetRef(i)->Name : "-";
    return names;
}

struct TPlain {
    int Touched = 0;
};

} // namespace

// The list holds observer addresses but must neither delete nor detach them. After deleting,
// nulling, clearing and destroying the list, all three observers are still attached and each is
// notified once.
TEST(RawPointerList, NeverTouchesWhatItPointsTo) {
    Ry::TObservable subject;
    TLog notified;
    std::array<std::unique_ptr<Ry::TNotifyEventObserver>, 3> observers;
    for (auto& observer : observers)
        observer =
            std::make_unique<Ry::TNotifyEventObserver>([&](QObject*) { notified.push_back("x"); }, &subject);

    {
        Ry::TList<Ry::TObserver*> list;
        for (auto& observer : observers)
            list.Add(observer.get());
        list.Delete(2);
        list.Set(1, nullptr); // a null address is stored like any other
        EXPECT_EQ(list.Get(1), nullptr);
        list.Clear();
        list.Add(observers[0].get());
    } // the destructor frees only its array

    for (auto& observer : observers)
        EXPECT_EQ(observer->GetObservable(), &subject) << "alive and still attached";
    subject.Notify();
    EXPECT_EQ(notified.size(), 3U);
}

// Out of range, Get and operator[] return nullptr and log the position over the count, as in 0/2.
// GetRef throws instead, and none of them changes the version or the count.
TEST(RawPointerList, BadPositionsGiveANullAddressAndChangeNothing) {
    TPlain a, b;
    Ry::TList<TPlain*> list;
    list.Add(&a);
    list.Add(&b);
    const int version = list.GetVersion();

    TDebugCapture capture;
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(capture.Lines(),
              (QStringList{"TList|Get|indexout of range 0/2", "TList|Operator[]|indexout of range 3/2"}));
    EXPECT_THROW((void)list.GetRef(3), Exception);
    EXPECT_EQ(list.GetVersion(), version);
    EXPECT_EQ(list.Count(), 2);
}

// Delete(1) removes only the first of two equal addresses.
TEST(RawPointerList, SameAddressTwiceIsHeldTwice) {
    TPlain a;
    Ry::TList<TPlain*> list;
    list.Add(&a);
    list.Add(&a);
    list.Delete(1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[1], &a);
}

// Even self-assignment raises the version by one, so it counts as a change.
TEST(RawPointerList, AssignmentCopiesAddressesAndCountsAsAChange) {
    TPlain a, b;
    Ry::TList<TPlain*> list;
    list.Add(&a);
    list.Add(&b);

    const int version = list.GetVersion();
    list = *&list;
    EXPECT_EQ(list.GetVersion(), version + 1);
    EXPECT_EQ(list.Count(), 2);

    Ry::TList<TPlain*> other;
    other = list;
    EXPECT_EQ(other[1], &a);
    EXPECT_EQ(other[2], &b);
    list.Clear();
    EXPECT_EQ(other.Count(), 2) << "the copy shares the objects, not the list";
}

// The list alone owns the objects, so each way of releasing the list must delete them in list
// order, A first.
TEST(PtrList, ClearAndDestructionReleaseFromFirstToLast) {
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<TTrackedList>&)> release;
    };
    const Case cases[] = {
        {"Clear", [](auto& list) { list->Clear(); }},
        {"destructor", [](auto& list) { list.reset(); }},
        {"moving another list over it", [](auto& list) { *list = TTrackedList(); }},
    };
    for (const Case& c : cases) {
        TLog log;
        auto list = std::make_unique<TTrackedList>();
        FillThree(*list, log);
        c.release(list);
        EXPECT_EQ(log, (TLog{"A", "B", "C"})) << c.name;
    }
}

// The counts include the outside pointer, so X placed in the list has count 2. Setting a slot from
// a reference to that same slot must keep its object. Copying a neighbour over A leaves C shared
// by positions 1 and 3.
TEST(PtrList, ElementOperationsMoveSharesNotObjects) {
    struct Case {
        const char* name;
        std::function<void(TTrackedList&, TTrackedPtr& outside)> act;
        std::string names;
        std::vector<int> counts;
        TLog deleted;
    };
    // Each case starts from A, B, C owned by the list alone and an outside object X owned by
    // the case's own pointer.
    const Case cases[] = {
        {"Delete(2)", [](auto& l, auto&) { l.Delete(2); }, "AC", {1, 1}, {"B"}},
        {"Delete(1)", [](auto& l, auto&) { l.Delete(1); }, "BC", {1, 1}, {"A"}},
        {"Set with a copy of its own element",
         [](auto& l, auto&) { l.Set(2, l.Get(2)); },
         "ABC",
         {1, 1, 1},
         {}},
        {"Set with its own element by reference",
         [](auto& l, auto&) { l.Set(2, l.GetRef(2)); },
         "ABC",
         {1, 1, 1},
         {}},
        {"Set with another object", [](auto& l, auto& x) { l.Set(2, x); }, "AXC", {1, 2, 1}, {"B"}},
        {"Set with a neighbour", [](auto& l, auto&) { l.Set(1, l.Get(3)); }, "CBC", {2, 1, 2}, {"A"}},
        {"Swap", [](auto& l, auto&) { l.Swap(1, 3); }, "CBA", {1, 1, 1}, {}},
        {"Swap with itself", [](auto& l, auto&) { l.Swap(2, 2); }, "ABC", {1, 1, 1}, {}},
        {"Insert", [](auto& l, auto& x) { l.Insert(1, x); }, "XABC", {2, 1, 1, 1}, {}},
        {"Ref assignment", [](auto& l, auto& x) { l.Ref(3) = x; }, "ABX", {1, 1, 2}, {"C"}},
        {"Ref assignment of an empty pointer",
         [](auto& l, auto&) { l.Ref(1) = TTrackedPtr(); },
         "-BC",
         {0, 1, 1},
         {"A"}},
        {"Get out of range",
         [](auto& l, auto&) { EXPECT_EQ(l.Get(4).Get(), nullptr); },
         "ABC",
         {1, 1, 1},
         {}},
        {"refused Delete", [](auto& l, auto&) { l.Delete(0); }, "ABC", {1, 1, 1}, {}},
        {"refused Set", [](auto& l, auto& x) { l.Set(4, x); }, "ABC", {1, 1, 1}, {}},
    };
    // The log is compared while outside still holds X, so X never appears in it. The capture keeps
    // the debug lines of the refused operations out of the output.
    for (const Case& c : cases) {
        TLog log;
        TTrackedList list;
        FillThree(list, log);
        TTrackedPtr outside(new TTracked(log, "X"));
        {
            TDebugCapture quiet;
            c.act(list, outside);
        }
        EXPECT_EQ(Names(list), c.names) << c.name;
        EXPECT_EQ(Counts(list), c.counts) << c.name;
        EXPECT_EQ(log, c.deleted) << c.name;
    }
}

// Moving hands the owners over, so every count stays at one and nothing is deleted.
TEST(PtrList, MovingTheListSharesNothingAnew) {
    TLog log;
    TTrackedList source;
    FillThree(source, log);
    TTrackedList moved(std::move(source));
    EXPECT_EQ(Counts(moved), (std::vector<int>{1, 1, 1}));
    TTrackedList target;
    target = std::move(moved);
    EXPECT_EQ(Counts(target), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Names(target), "ABC");
    EXPECT_TRUE(log.empty());
}

// A copy taken from the list keeps B alive through Clear. B is deleted only when kept leaves its
// scope, after A and C.
TEST(PtrList, CopyTakenBeforeClearKeepsItsObject) {
    TLog log;
    TTrackedList list;
    FillThree(list, log);
    {
        TTrackedPtr kept = list.Get(2);
        EXPECT_EQ(kept.UseCount(), 2);
        list.Clear();
        EXPECT_EQ(log, (TLog{"A", "C"}));
        EXPECT_EQ(kept.UseCount(), 1);
        EXPECT_EQ(kept->Name, "B");
    }
    EXPECT_EQ(log, (TLog{"A", "C", "B"}));
}

// The same object added twice has three owners. It is deleted only when the last slot holding it
// goes.
TEST(PtrList, SamePointerAddedTwiceSharesOneRecord) {
    TLog log;
    TTrackedList list;
    TTrackedPtr shared(new TTracked(log, "S"));
    list.Add(shared);
    list.Add(shared);
    EXPECT_EQ(shared.UseCount(), 3);
    list.Delete(1);
    EXPECT_EQ(shared.UseCount(), 2);
    shared = TTrackedPtr();
    EXPECT_TRUE(log.empty()) << "the remaining element still owns it";
    list.Delete(1);
    EXPECT_EQ(log, TLog{"S"});
}

// Over a thousand additions the count rises by exactly one each time, so growing the list moves
// its elements instead of copying them. Clear then drops every share the list held.
TEST(PtrList, GrowthChangesNoCount) {
    TLog log;
    TTrackedPtr shared(new TTracked(log, "S"));
    TTrackedList list;
    for (int i = 1; i <= 1000; ++i) {
        list.Add(shared);
        ASSERT_EQ(shared.UseCount(), i + 1);
    }
    list.Insert(1, shared);
    EXPECT_EQ(shared.UseCount(), 1002);
    EXPECT_TRUE(log.empty());
    list.Clear();
    EXPECT_EQ(shared.UseCount(), 1);
}

TEST(PtrList, DestroyingAnObserverListDetachesEachObserverInOrder) {
    // The main window keeps its four engine observers this way and clears them first.
    std::array<Ry::TObservable, 4> subjects;
    std::vector<int> called;
    // Destroying the list releases each observer, and its destruction detaches it from its
    // subject. Afterwards every subject has no observers and Notify calls no handler.
    auto observers = std::make_unique<Ry::TList<Ry::TPtr<Ry::TNotifyEventObserver>>>();
    for (int i = 0; i < 4; ++i)
        observers->Add(Ry::TPtr<Ry::TNotifyEventObserver>(
            new Ry::TNotifyEventObserver([&called, i](QObject*) { called.push_back(i); }, &subjects[i])));
    for (Ry::TObservable& subject : subjects)
        subject.Notify();
    EXPECT_EQ(called, (std::vector<int>{0, 1, 2, 3}));

    observers.reset();
    for (Ry::TObservable& subject : subjects) {
        EXPECT_EQ(subject.GetObservers().Count(), 0);
        subject.Notify();
    }
    EXPECT_EQ(called.size(), 4U);
}
