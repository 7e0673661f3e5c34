/*
 * Tests Ry::TList, a list addressed by positions 1 to Count with a version counter that every
 * change raises. Table cases run each operation on a fresh {1, 2, 3} list and compare the elements
 * and the version afterwards. A bad position is expected to log one error through the debug sink
 * and leave list and version alone. It then either returns a default value or, for the
 * reference-returning GetRef and Ref, throws. Further tests cover copies and moves, values taken
 * from the list itself, wrap-around of the counter, and silence when no sink is installed.
 */
#include "core/List.h"

#include "DebugCapture.h"
#include "QtPrinters.h"

#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each Add raises the version, so MakeList({1, 2, 3}) starts at version 3.
Ry::TList<int> MakeList(std::initializer_list<int> values) {
    Ry::TList<int> list;
    for (int v : values)
        list.Add(v);
    return list;
}

// Reads through GetRef, which does not raise the version, so checking the elements leaves the
// counter untouched.
std::vector<int> Elements(const Ry::TList<int>& list) {
    std::vector<int> out;
    for (int p = 1; p <= list.Count(); ++p)
        out.push_back(list.GetRef(p));
    return out;
}

} // namespace

TEST(List, VersionFollowsEveryChange) {
    Ry::TList<int> list;
    EXPECT_EQ(list.GetVersion(), 0);
    list.Clear();
    EXPECT_EQ(list.GetVersion(), 1) << "clearing an empty list still counts";
    list.Add(10);
    EXPECT_EQ(list.GetVersion(), 2);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(1), 10);

    struct Case {
        const char* name;
        std::function<void(Ry::TList<int>&)> change;
        int versionRaise;
        std::vector<int> elements;
    };
    // versionRaise is the expected increase. It is one for any call to Insert, Set, Swap, Delete,
    // Ref or assignment, even when no element changes (Swap(2, 2), Ref without a write,
    // self-assignment). It is zero for Get, GetRef and operator[].
    const Case cases[] = {
        {"Insert at Count+1 appends", [](auto& l) { l.Insert(4, 9); }, 1, {1, 2, 3, 9}},
        {"Insert at 1", [](auto& l) { l.Insert(1, 9); }, 1, {9, 1, 2, 3}},
        {"Set last", [](auto& l) { l.Set(3, 9); }, 1, {1, 2, 9}},
        {"Swap with itself", [](auto& l) { l.Swap(2, 2); }, 1, {1, 2, 3}},
        {"Swap", [](auto& l) { l.Swap(1, 3); }, 1, {3, 2, 1}},
        {"Delete middle", [](auto& l) { l.Delete(2); }, 1, {1, 3}},
        {"Ref without writing", [](auto& l) { (void)l.Ref(1); }, 1, {1, 2, 3}},
        {"Ref writes through", [](auto& l) { l.Ref(2) = 7; }, 1, {1, 7, 3}},
        {"GetRef", [](auto& l) { (void)l.GetRef(1); }, 0, {1, 2, 3}},
        {"Get and operator[]", [](auto& l) { (void)l.Get(1), (void)l[2]; }, 0, {1, 2, 3}},
        {"assign to itself", [](auto& l) { l = l; }, 1, {1, 2, 3}},
        {"assign another", [](auto& l) { l = MakeList({4}); }, 1, {4}},
        {"Clear", [](auto& l) { l.Clear(); }, 1, {}},
    };
    for (const Case& c : cases) {
        Ry::TList<int> l = MakeList({1, 2, 3});
        const int before = l.GetVersion();
        c.change(l);
        EXPECT_EQ(l.GetVersion(), before + c.versionRaise) << c.name;
        EXPECT_EQ(Elements(l), c.elements) << c.name;
    }

    // On an empty list, position 1 is Count + 1, so Insert appends.
    Ry::TList<int> empty;
    empty.Insert(1, 5);
    EXPECT_EQ(Elements(empty), std::vector<int>{5});
}

TEST(List, BadPositionsReportAndChangeNothing) {
    struct Case {
        std::function<void(Ry::TList<int>&)> call;
        const char* report;
    };
    // Each message carries the bad position and Count. For example, Insert(5, 9) on three elements
    // gives "5/3", since Insert accepts at most Count + 1 = 4. Swap reports its first bad
    // position: (2, 9) reports 9, and (9, 0) reports 9.
    const Case cases[] = {
        {[](auto& l) { l.Insert(0, 9); }, "TList|Insert|indexout of range 0/3"},
        {[](auto& l) { l.Insert(5, 9); }, "TList|Insert|indexout of range 5/3"},
        {[](auto& l) { l.Delete(-1); }, "TList|Delete|indexout of range -1/3"},
        {[](auto& l) { l.Set(4, 9); }, "TList|Set|indexout of range 4/3"},
        {[](auto& l) { l.Swap(0, 9); }, "TList|Swap|indexout of range 0/3"},
        {[](auto& l) { l.Swap(2, 9); }, "TList|Swap|indexout of range 9/3"},
        {[](auto& l) { l.Swap(9, 0); }, "TList|Swap|indexout of range 9/3"},
        {[](auto& l) { EXPECT_EQ(l.Get(4), 0); }, "TList|Get|indexout of range 4/3"},
        {[](auto& l) { EXPECT_EQ(l[0], 0); }, "TList|Operator[]|indexout of range 0/3"},
        {[](auto& l) { l.Delete(INT_MIN); }, "TList|Delete|indexout of range -2147483648/3"},
        {[](auto& l) { l.Insert(INT_MAX, 1); }, "TList|Insert|indexout of range 2147483647/3"},
    };
    for (const Case& c : cases) {
        Ry::TList<int> list = MakeList({1, 2, 3});
        const int version = list.GetVersion();
        TDebugCapture capture;
        c.call(list);
        EXPECT_EQ(capture.Lines(), QStringList{QString::fromUtf8(c.report)});
        // at(0) makes an empty report list fail the test instead of reading past the end.
        EXPECT_EQ(capture.Reports.at(0).Level, RyDebug::TLevel::Error);
        EXPECT_EQ(list.GetVersion(), version) << c.report;
        EXPECT_EQ(Elements(list), (std::vector<int>{1, 2, 3})) << c.report;
    }
}

// With Count 0 every position is out of range. Get and operator[] each return a
// default-constructed string, and each logs under its own method name.
TEST(List, EmptyListGetReturnsDefaultElement) {
    TDebugCapture capture;
    Ry::TList<UnicodeString> texts;
    EXPECT_EQ(texts.Get(1), UnicodeString());
    EXPECT_EQ(texts[1], UnicodeString());
    EXPECT_EQ(capture.Lines(),
              (QStringList{"TList|Get|indexout of range 1/0", "TList|Operator[]|indexout of range 1/0"}));
}

// Unlike Get, these return references and have no default element to hand back. After the same
// kind of report they throw an Exception with their own message.
TEST(List, ReferenceOperationsThrowAfterReport) {
    struct Case {
        std::function<void(Ry::TList<int>&)> call;
        const char* report;
        const char* message;
    };
    const Case cases[] = {
        {[](auto& l) { (void)l.GetRef(4); }, "TList|GetRef|indexout of range 4/3",
         "TList : GetRef out of index"},
        {[](auto& l) { (void)l.Ref(0); }, "TList|Ref|indexout of range 0/3", "TList : Ref out of index"},
    };
    for (const Case& c : cases) {
        Ry::TList<int> list = MakeList({1, 2, 3});
        const int version = list.GetVersion();
        TDebugCapture capture;
        try {
            c.call(list);
            ADD_FAILURE() << "no exception for " << c.report;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(capture.Lines(), QStringList{QString::fromUtf8(c.report)});
        EXPECT_EQ(list.GetVersion(), version);
    }
}

// Source has changed 57 times, yet its copy starts at 1: the counter belongs to one list object
// and is not copied. Equality compares elements only.
TEST(List, CopiesStartAtVersionOneAndCompareByElements) {
    Ry::TList<int> source;
    for (int i = 0; i < 57; ++i)
        source.Add(i % 3);
    ASSERT_EQ(source.GetVersion(), 57);
    Ry::TList<int> copy(source);
    EXPECT_EQ(copy.GetVersion(), 1);
    EXPECT_EQ(Elements(copy), Elements(source));
    EXPECT_TRUE(copy == source);
    EXPECT_FALSE(copy != source);

    Ry::TList<int> empty;
    EXPECT_EQ(Ry::TList<int>(empty).GetVersion(), 1);
    EXPECT_TRUE(empty == Ry::TList<int>());

    EXPECT_FALSE(MakeList({1, 2}) == MakeList({1, 2, 3})) << "a prefix is not equal";
    EXPECT_TRUE(MakeList({1, 2}) != MakeList({1, 3}));

    Ry::TList<int> target = MakeList({9});
    target = source;
    // Assignment counts as one change of the target, so its counter goes from 1 (one Add) to 2
    // instead of taking source's 57.
    EXPECT_EQ(target.GetVersion(), 2) << "assignment raises the target's own counter";
}

// Handing a downloaded session's samples to the store must not copy them: the storage itself
// changes hands. The receiving list counts as a copy, the moved-from one is empty and raised.
TEST(List, MovingHandsTheStorageOverAndKeepsTheCounterRules) {
    Ry::TList<int> source = MakeList({4, 5, 6});
    ASSERT_EQ(source.GetVersion(), 3);
    // The address of the first element identifies the storage. Moved and later target must report
    // the same address.
    const int* storage = &source.GetRef(1);

    Ry::TList<int> moved(std::move(source));
    EXPECT_EQ(Elements(moved), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(&moved.GetRef(1), storage);
    EXPECT_EQ(moved.GetVersion(), 1);
    // The moved-from list is emptied, and its counter rises from 3 to 4 as for any change.
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(source.GetVersion(), 4);

    Ry::TList<int> target = MakeList({9, 9});
    target = std::move(moved);
    EXPECT_EQ(Elements(target), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(&target.GetRef(1), storage);
    EXPECT_EQ(target.GetVersion(), 3) << "assignment raises the target's own counter";
    EXPECT_EQ(moved.Count(), 0);
    EXPECT_EQ(moved.GetVersion(), 2);

    Ry::TList<int>& self = target;
    // Moving a list onto itself keeps its elements and still counts as one change, 3 to 4.
    target = std::move(self);
    EXPECT_EQ(Elements(target), (std::vector<int>{4, 5, 6})) << "moving onto itself keeps the elements";
    EXPECT_EQ(target.GetVersion(), 4);
}

TEST(List, ValueFromTheSameListIsCopiedBeforeGrowing) {
    Ry::TList<UnicodeString> list;
    list.Add(QStringLiteral("first"));
    // Append the last element again many times: each append may reallocate the storage that
    // the value refers to.
    for (int i = 0; i < 100; ++i)
        list.Add(list.GetRef(list.Count()));
    EXPECT_EQ(list.Count(), 101);
    EXPECT_EQ(list.Get(101), QStringLiteral("first"));

    // Insert and Set also receive references into the list itself. The test expects the value to
    // be read before elements shift or storage moves.
    list.Insert(1, list.GetRef(101));
    EXPECT_EQ(list.Get(1), QStringLiteral("first"));
    list.Set(2, list.GetRef(2));
    EXPECT_EQ(list.Get(2), QStringLiteral("first"));
}

TEST(List, VersionWrapsAroundWithoutOverflow) {
    // Derived from TList only to set Version directly, just below the limit.
    struct TPeek : Ry::TList<int> {
        void SetVersion(int v) { Version = v; }
    } list;
    list.SetVersion(INT_MAX);
    list.Add(1);
    // One Add takes the counter from INT_MAX to INT_MIN instead of overflowing.
    EXPECT_EQ(list.GetVersion(), INT_MIN);
}

TEST(List, ReportsProduceNoOutputWithoutASink) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Ry::TList<int> list;
    (void)list.Get(0);
    // With no TDebugCapture installed, the same out-of-range reports write nothing to stdout or
    // stderr.
    list.Delete(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
