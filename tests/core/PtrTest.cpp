/*
 * Tests TPtr, a counted pointer whose copies share one count; the object is deleted when its last
 * owner is released or reassigned. The static checks fix its size, move guarantee and conversions.
 * The cases trace use counts and the deletion log kept by TTracked through copies, moves,
 * self-assignment and assignments whose source lies inside the object being released.
 */
#include "core/Ptr.h"

#include "Tracked.h"
#include "core/List.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TTrackedPtr = Ry::TPtr<TTracked>;

// The virtual destructor lets a TPtr<TBase> delete a TDerived through the derived destructor.
struct TBase {
    virtual ~TBase() = default;
};

struct TDerived : TBase {
    explicit TDerived(TLog& log) : Log(log) {}
    // Logs derived when destroyed, so the log proves which destructor ran.
    ~TDerived() override { Log.push_back("derived"); }
    TLog& Log;
};

// An object holding counted pointers: the source of an assignment may live inside the object
// that the assignment deletes.
struct TNode {
    TNode(TLog& log, std::string name) : Tracked(log, std::move(name)) {}
    TTracked Tracked;
    Ry::TPtr<TNode> Next;
    Ry::TList<Ry::TPtr<TNode>> Children;
};

} // namespace

// The pointer is one machine pointer wide, so the count lives in a record the copies share, not in
// each pointer.
static_assert(sizeof(TTrackedPtr) == sizeof(void*), "a counted pointer is one machine pointer wide");
static_assert(std::is_nothrow_move_constructible_v<TTrackedPtr>,
              "a growing list must move its elements rather than copy them");
static_assert(!std::is_convertible_v<Ry::TPtr<TDerived>, Ry::TPtr<TBase>>, "no derived-to-base conversion");
static_assert(!std::is_convertible_v<TTracked*, TTrackedPtr>, "a raw pointer becomes owned only on purpose");

// An empty pointer reports a use count of zero, and copying, assigning and moving empty pointers
// must work without any object.
TEST(Ptr, NullRawPointerMakesAnEmptyPointer) {
    TTrackedPtr empty(nullptr);
    TTrackedPtr defaulted;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.UseCount(), 0);
    TTrackedPtr copy(empty);
    copy = defaulted;
    defaulted = std::move(empty);
    EXPECT_EQ(copy.UseCount(), 0);
    EXPECT_EQ(defaulted.Get(), nullptr);
}

TEST(Ptr, AssignmentsCountAndDeleteExactly) {
    struct Case {
        const char* name;
        // Gets the two pointers a (owning "A") and b (owning "B") and an extra copy of a.
        std::function<void(TTrackedPtr& a, TTrackedPtr& b, TTrackedPtr& copyOfA)> act;
        int countA;
        int countB;
        TLog deleted;
    };
    // Before each case a has count 2, from a and copyOfA, and b has count 1. For example, b =
    // std::move(a) deletes B, leaves a empty with count 0, and gives b two owners, b and copyOfA.
    const Case cases[] = {
        {"self-assignment", [](auto& a, auto&, auto&) { a = *&a; }, 2, 1, {}},
        {"self-move", [](auto& a, auto&, auto&) { a = std::move(*&a); }, 2, 1, {}},
        {"copy of the same record", [](auto& a, auto&, auto& c) { a = c; }, 2, 1, {}},
        {"move of a copy of the same record", [](auto& a, auto&, auto& c) { a = std::move(c); }, 1, 1, {}},
        {"empty into one of two owners", [](auto&, auto&, auto& c) { c = TTrackedPtr(); }, 1, 1, {}},
        {"empty into the last owner deletes at once",
         [](auto&, auto& b, auto&) { b = TTrackedPtr(); },
         2,
         0,
         {"B"}},
        {"last owner takes another record", [](auto& a, auto& b, auto&) { b = a; }, 3, 3, {"B"}},
        {"last owner moved onto", [](auto& a, auto& b, auto&) { b = std::move(a); }, 0, 2, {"B"}},
        {"replace through a temporary",
         [](auto& a, auto& b, auto&) { b = TTrackedPtr(new TTracked(a->Log, "C")); },
         2,
         1,
         {"B"}},
    };
    for (const Case& c : cases) {
        TLog log;
        {
            TTrackedPtr a(new TTracked(log, "A"));
            TTrackedPtr b(new TTracked(log, "B"));
            TTrackedPtr copyOfA(a);
            c.act(a, b, copyOfA);
            EXPECT_EQ(a.UseCount(), c.countA) << c.name;
            EXPECT_EQ(b.UseCount(), c.countB) << c.name;
            EXPECT_EQ(log, c.deleted) << c.name;
        }
        // Once the scope ends every object has been deleted exactly once: two objects, or three
        // when the case made C.
        EXPECT_EQ(log.size(), c.name == std::string("replace through a temporary") ? 3U : 2U)
            << c.name << ": every object is deleted once when its pointers are gone";
    }
}

TEST(Ptr, LastCopyDeletesTheObject) {
    TLog log;
    TTrackedPtr first(new TTracked(log, "A"));
    {
        // A copy raises the count and points to the same object; when it ends, the count drops
        // without a deletion.
        TTrackedPtr second(first);
        EXPECT_EQ(first.UseCount(), 2);
        EXPECT_EQ(second.Get(), first.Get());
        EXPECT_EQ(&*second, first.Get());
        EXPECT_EQ(second->Name, "A");
    }
    EXPECT_EQ(first.UseCount(), 1);
    EXPECT_TRUE(log.empty());
    first = TTrackedPtr();
    EXPECT_EQ(log, TLog{"A"});
}

TEST(Ptr, SourceInsideTheReleasedObjectSurvivesTheAssignment) {
    // Each assignment deletes the object that holds its source; under the sanitizers any read
    // of the freed source fails the test.
    struct Case {
        const char* name;
        std::function<void(Ry::TPtr<TNode>& head)> assign;
    };
    // Each assignment releases head, the last owner of the node that holds the source. So it must
    // take its share of the source before deleting that node, which leaves next as the new head
    // and all three nodes deleted once at the end of the scope.
    const Case cases[] = {
        {"copy from a member", [](auto& head) { head = head->Next; }},
        {"move from a member", [](auto& head) { head = std::move(head->Next); }},
        {"copy from a list element", [](auto& head) { head = head->Children.GetRef(1); }},
    };
    for (const Case& c : cases) {
        TLog log;
        {
            Ry::TPtr<TNode> head(new TNode(log, "head"));
            head->Next = Ry::TPtr<TNode>(new TNode(log, "next"));
            head->Next->Next = Ry::TPtr<TNode>(new TNode(log, "next-next"));
            head->Children.Add(head->Next);
            c.assign(head);
            ASSERT_NE(head.Get(), nullptr) << c.name;
        }
        EXPECT_EQ(log.size(), 3U) << c.name << ": every node deleted exactly once";
    }
}

// Two base-type owners of one TDerived delete it once, through the derived destructor.
TEST(Ptr, BasePointerDeletesThroughTheDerivedDestructor) {
    TLog log;
    {
        Ry::TPtr<TBase> base(new TDerived(log));
        Ry::TPtr<TBase> copy(base);
    }
    EXPECT_EQ(log, TLog{"derived"});
}
