/*
 * Checks Ry::TList over the order and filter enum types. == and != compare the entries, not the
 * version counter, and assignment copies the entries. Get outside the entries returns an enum
 * value instead of throwing.
 */
#include "core/List.h"
#include "file/DbListFilter.h"
#include "file/DbListOrder.h"

#include <gtest/gtest.h>

TEST(OrderFilterLists, CompareByValueAndDefaultToTheFirstMember) {
    using RyFile::TDbListFilter;
    using RyFile::TDbListOrder;

    Ry::TList<TDbListOrder::TSort> a, b;
    for (auto s : {TDbListOrder::soDescending, TDbListOrder::soAscending})
        a.Add(s);
    b.Clear();
    for (auto s : {TDbListOrder::soDescending, TDbListOrder::soAscending})
        b.Add(s);
    EXPECT_NE(a.GetVersion(), b.GetVersion());
    EXPECT_TRUE(a == b);
    // Index 3 is past both entries, yet Get returns soAscending.
    EXPECT_EQ(a.Get(3), TDbListOrder::soAscending);

    Ry::TList<TDbListFilter::TCondition> c1, c2;
    c1.Add(TDbListFilter::ctBetween);
    c2.Add(TDbListFilter::ctBetween);
    c2.Add(TDbListFilter::ctLess);
    EXPECT_TRUE(c1 != c2);
    EXPECT_EQ(c1.Get(0), TDbListFilter::ctEqual);

    Ry::TList<TDbListFilter::TOperator> ops;
    EXPECT_EQ(ops.Get(1), TDbListFilter::opAnd);
    ops.Add(TDbListFilter::opOr);
    Ry::TList<TDbListFilter::TOperator> copy;
    copy = ops;
    EXPECT_FALSE(copy != ops);
    // Both enum types take four bytes.
    static_assert(sizeof(TDbListFilter::TCondition) == 4 && sizeof(TDbListOrder::TSort) == 4);
}
