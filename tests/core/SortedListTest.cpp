/*
 * Tests Ry::TSortedList and Ry::TQuickFindList, whose positions run from 1 to Count and whose
 * lookups return 0 when nothing matches. Elements, Sorted and Quick build lists by repeated Add
 * and read them back in position order. The TSortedList cases check that each sort raises the
 * version counter by one, that sorting is stable and ordinal, and that lookups leave the version
 * alone. The TQuickFindList cases compare GetIndexVersion with GetVersion to see whether
 * FindInIndex answers from an index kept current by Add or rebuilt at the next lookup, including
 * after copies and assignments.
 */
#include "core/QuickFindList.h"
#include "core/SortedList.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The element type comes from Get(1) with decay, so a reference or const result still gives a
// vector of plain values; positions 1..Count are read in order, and an empty list gives an empty
// vector.
template <typename L> std::vector<typename std::decay_t<decltype(std::declval<L>().Get(1))>> Elements(const L& list) {
    std::vector<std::decay_t<decltype(list.Get(1))>> out;
    for (int p = 1; p <= list.Count(); ++p)
        out.push_back(list.GetRef(p));
    return out;
}

// Adds in the given order without sorting, so a test sees insertion order until it calls a sort
// itself.
template <typename T> Ry::TSortedList<T> Sorted(std::initializer_list<T> values) {
    Ry::TSortedList<T> list;
    for (const T& v : values)
        list.Add(v);
    return list;
}

// Each Add raises the version by one and keeps the index in step, as AddKeepsIndexCurrent checks.
Ry::TQuickFindList<int> Quick(std::initializer_list<int> values) {
    Ry::TQuickFindList<int> list;
    for (int v : values)
        list.Add(v);
    return list;
}

// Lets a test see the index counter and tell whether a lookup rebuilt the index.
struct TQuickPeek : Ry::TQuickFindList<int> {
    using Ry::TQuickFindList<int>::TQuickFindList;
};

} // namespace

// Two sorts in a row must each count as a change, even on an empty list or one already in order,
// so the counter rises by two in every case.
TEST(SortedList, EverySortRaisesVersionOnce) {
    for (auto values : {std::initializer_list<int>{}, {4}, {1, 2, 3}, {3, 1, 2}}) {
        Ry::TSortedList<int> list = Sorted(values);
        const int before = list.GetVersion();
        list.SortAscending();
        list.SortAscending();
        EXPECT_EQ(list.GetVersion(), before + 2);
    }
}

TEST(SortedList, SortsIntegersSignedAndStable) {
    Ry::TSortedList<int> list = Sorted({3, -1, 2});
    // -1 must come first, so the comparison is signed.
    list.SortAscending();
    EXPECT_EQ(Elements(list), (std::vector<int>{-1, 2, 3}));
    list.SortDescending();
    EXPECT_EQ(Elements(list), (std::vector<int>{3, 2, -1}));

    // Stability: equal keys keep their order. Pairs compare by their first member only.
    struct TKeyed {
        int Key = 0;
        int Tag = 0;
        bool operator==(const TKeyed& o) const { return Key == o.Key; }
        bool operator<(const TKeyed& o) const { return Key < o.Key; }
        bool operator>(const TKeyed& o) const { return Key > o.Key; }
    };
    Ry::TSortedList<TKeyed> keyed;
    // Keys 2,1,2,1 get tags 1..4 in insertion order.
    for (TKeyed k : {TKeyed{2, 1}, TKeyed{1, 2}, TKeyed{2, 3}, TKeyed{1, 4}})
        keyed.Add(k);
    keyed.SortAscending();
    std::vector<int> tags;
    for (int p = 1; p <= keyed.Count(); ++p)
        tags.push_back(keyed.GetRef(p).Tag);
    // Key 1 keeps tags 2 then 4, and key 2 keeps tags 1 then 3.
    EXPECT_EQ(tags, (std::vector<int>{2, 4, 1, 3}));
    keyed.SortDescending();
    tags.clear();
    for (int p = 1; p <= keyed.Count(); ++p)
        tags.push_back(keyed.GetRef(p).Tag);
    // Descending puts key 2 first without reversing equal keys: tags 1,3 stay in that order, and
    // so do 2,4.
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 2, 4}));
}

TEST(SortedList, TextsSortByCodeUnit) {
    const QString highSurrogate = QString(QChar(0xD83D)) + QChar(0xDE00); // U+1F600
    const QString lastBmp = QString(QChar(0xFFFD));
    Ry::TSortedList<UnicodeString> list =
        Sorted<UnicodeString>({"b", "abc", "", "ab", "Z", "a", lastBmp, highSurrogate, QString::fromUtf8("é")});
    // Besides the surrogate case, "" comes before "ab", "ab" before "abc", and "Z" (0x5A) before
    // "a" (0x61), because no case folding is applied; é (0xE9) follows "b".
    list.SortAscending();
    // Ordinal by UTF-16 code unit: a surrogate pair sorts before U+FFFD, unlike code-point order.
    EXPECT_EQ(Elements(list), (std::vector<UnicodeString>{"", "Z", "a", "ab", "abc", "b", QString::fromUtf8("é"),
                                                          highSurrogate, lastBmp}));
}

TEST(SortedList, FindFirstAndLast) {
    Ry::TSortedList<int> list = Sorted({5, 7, 5});
    const int version = list.GetVersion();
    EXPECT_EQ(list.Find(5), 1);
    EXPECT_EQ(list.FindLast(5), 3);
    EXPECT_EQ(list.Find(9), 0);
    EXPECT_EQ(list.FindLast(9), 0);
    // Find and FindLast leave the version unchanged, so lookups never count as changes.
    EXPECT_EQ(list.GetVersion(), version);

    Ry::TSortedList<UnicodeString> texts = Sorted<UnicodeString>({"Monza", "Spa"});
    EXPECT_EQ(texts.Find("monza"), 0) << "case matters";
    EXPECT_EQ(texts.Find("Spa"), 2);
}

TEST(SortedList, BuiltFromPlainListKeepsOrder) {
    Ry::TList<int> plain;
    for (int v : {3, 1, 2})
        plain.Add(v);
    Ry::TSortedList<int> sorted(plain);
    // The elements are copied in their given order, with no sort, and the new list starts at
    // version 1.
    EXPECT_EQ(Elements(sorted), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(sorted.GetVersion(), 1);
}

TEST(QuickFindList, AddKeepsIndexCurrent) {
    TQuickPeek list;
    for (int v : {5, 7, 5})
        list.Add(v);
    EXPECT_EQ(list.GetVersion(), 3);
    EXPECT_EQ(list.GetIndexVersion(), 3);
    // With a duplicate, every lookup on a TQuickFindList answers with the last position: 3 for 5
    // in {5,7,5}.
    EXPECT_EQ(list.Find(5), 3);
    EXPECT_EQ(list.FindLast(5), 3);
    EXPECT_EQ(list.FindInIndex(5), 3);
    EXPECT_EQ(list.FindInIndex(7), 2);
    EXPECT_EQ(list.GetIndexVersion(), 3);

    TQuickPeek fresh;
    EXPECT_EQ(fresh.FindInIndex(1), 0);
    // Looking up in an empty list whose versions already match does not touch the index counter.
    EXPECT_EQ(fresh.GetIndexVersion(), 0);
    fresh.Clear();
    EXPECT_EQ(fresh.GetVersion(), 1);
    // Clear raises both counters together, so the index stays current.
    EXPECT_EQ(fresh.GetIndexVersion(), 1);
}

TEST(QuickFindList, OtherChangesRebuildAtNextLookup) {
    Ry::TQuickFindList<int> list = Quick({4, 8, 15});
    list.Delete(1);
    // Deleting position 1 shifts 8 from position 2 to position 1, and the lookup rebuilds the
    // index to match the version.
    EXPECT_EQ(list.FindInIndex(8), 1);
    EXPECT_EQ(list.GetIndexVersion(), list.GetVersion());
    EXPECT_EQ(list.FindInIndex(4), 0);
    list.Set(1, 9);
    EXPECT_EQ(list.FindInIndex(8), 0);
    EXPECT_EQ(list.FindInIndex(9), 1);

    Ry::TQuickFindList<int> sorted = Quick({1, 2, 3});
    sorted.SortDescending();
    EXPECT_EQ(sorted.FindInIndex(3), 1);

    Ry::TQuickFindList<int> refd = Quick({1, 2});
    // The write through Ref happens after Ref returns, so the lookup can find 6 only if taking the
    // reference already left the index due for a rebuild.
    refd.Ref(1) = 6;
    EXPECT_EQ(refd.FindInIndex(6), 1);
    EXPECT_EQ(refd.FindInIndex(1), 0);
}

TEST(QuickFindList, FailedChangeKeepsIndexCurrent) {
    Ry::TQuickFindList<int> list = Quick({1, 2});
    ASSERT_EQ(list.FindInIndex(2), 2);
    const int version = list.GetVersion();
    // Position 0 is out of range; the call returns without changing anything, so both counters
    // keep their earlier value.
    list.Delete(0);
    EXPECT_EQ(list.GetVersion(), version);
    EXPECT_EQ(list.GetIndexVersion(), version);
}

TEST(QuickFindList, CopyOfAddOnlyListAnswersAsSource) {
    Ry::TQuickFindList<int> source = Quick({5, 7, 5, 9});
    Ry::TQuickFindList<int> copy(source);
    for (int v : {5, 7, 9, 1})
        EXPECT_EQ(copy.FindInIndex(v), source.FindInIndex(v)) << v;
}

// A copy used to take over the source's index and counter; after a Set followed by a lookup
// and a few Adds, the source's IndexVersion could equal the copy's Version and the copy would
// answer from an index that describes other elements.
TEST(QuickFindList, CopyNeverTrustsAnUncheckedIndex) {
    Ry::TQuickFindList<int> source = Quick({1});
    // Set leaves the source's index due for a rebuild, and the copy must still answer from its own
    // elements.
    source.Set(1, 2);
    Ry::TQuickFindList<int> copy(source);
    EXPECT_EQ(copy.FindInIndex(2), 1);
    EXPECT_EQ(copy.FindInIndex(1), 0);

    Ry::TQuickFindList<int> target = Quick({9, 9, 9});
    // Assignment replaces the three 9s with the single 2, so 9 must no longer be found.
    target = source;
    EXPECT_EQ(target.FindInIndex(2), 1);
    EXPECT_EQ(target.FindInIndex(9), 0);

    Ry::TList<int> plain;
    plain.Add(3);
    Ry::TQuickFindList<int> fromPlain(plain);
    EXPECT_EQ(fromPlain.FindInIndex(3), 1);
    // Assigning a plain list replaces the 2, so only 3 is found.
    target = plain;
    EXPECT_EQ(target.FindInIndex(3), 1);
    EXPECT_EQ(target.FindInIndex(2), 0);
}
