/*
 * Tests the list's lookups (Contains, FindCidx, SelectCidx, DistinctValues, MaxValue and
 * BuildValueFilters) in both open modes. With the whole table held in memory, several of them are
 * checked to send no statement. With rows on demand, the exact SQL each one sends is compared
 * against the connection's trace. The fixture writes three rows through a second connection, so
 * every list reads them as data written elsewhere.
 */
#include "DbListFixture.h"
#include "file/DbList.h"

using RyFile::TDbList;
using RyFile::TDbListFilter;
using RyFile::TDbListOrder;

namespace {

// Three sessions written by another program: 1 Spa, 2 SPA, 3 Monza.
class DbListQueries : public DbListFixture {
protected:
    // Opening a list once creates TSESSIONS_V3 before the peer inserts into it. Taking the trace
    // at the end leaves each test only its own statements.
    void SetUp() override {
        DbListFixture::SetUp();
        TTestList create;
        create.Open(&Db, TDbList::dmWholeTable);
        TPeer peer(PathOf("data.db"));
        ASSERT_EQ(peer.Exec("INSERT INTO TSESSIONS_V3 VALUES (1, 100, 'Blue', 'Spa', 3, -5, 1),"
                            "(2, 200, 'Red', 'SPA', 5, -2, 0), (3, 300, 'Blue', 'Monza', 5, 0, 1);"
                            "INSERT INTO TUPDATES VALUES ('TSESSIONS_V3', 1)"),
                  SQLITE_OK);
        Clock.Advance(10000);
        Trace.Take();
    }
};

} // namespace

// The filter lowers both sides, so "spa" keeps rows 1 and 2. With the whole table loaded, Contains
// answers from the held keys. On demand, keys 2 and 3 each send one SELECT joining the key with
// the filter, while key 0 sends none.
TEST_F(DbListQueries, ContainsAnswersFromTheKeysBeforeAskingTheDatabase) {
    TTestList whole;
    whole.OwnFilter().AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "spa");
    whole.Open(&Db, TDbList::dmWholeTable);
    Trace.Take();
    EXPECT_TRUE(whole.Contains(1));
    EXPECT_FALSE(whole.Contains(3)); // in the table, filtered out
    EXPECT_FALSE(whole.Contains(0));
    EXPECT_TRUE(Trace.Take().isEmpty());

    TTestList rows;
    rows.OwnFilter().AddCondition(TDbListFilter::opAnd, 3, TDbListFilter::ctEqual, "spa");
    rows.Open(&Db, TDbList::dmRowsOnDemand);
    Trace.Take();
    EXPECT_TRUE(rows.Contains(2));
    EXPECT_FALSE(rows.Contains(3));
    EXPECT_FALSE(rows.Contains(0));
    EXPECT_EQ(Trace.Take(),
              QStringList({"SELECT CIDX FROM TSESSIONS_V3 WHERE CIDX='2' AND(LOWER(CTRACK) = 'spa' )",
                           "SELECT CIDX FROM TSESSIONS_V3 WHERE CIDX='3' AND(LOWER(CTRACK) = 'spa' )"}));
}

// The loaded list matches the stored text exactly, so only "Spa" finds 1 and "SPA" finds 2. On
// demand the lookup lowers both sides. A repeated "Nowhere" and an empty value send no second
// statement, and after the insert one new statement finds key 4.
TEST_F(DbListQueries, FindCidxIsExactFromTheCacheAndIgnoresCaseInTheDatabase) {
    auto fields = SessionFields();
    fields->SetUnique(3, true);
    TTestList whole(QStringLiteral("TSESSIONS_V3"), fields);
    whole.Open(&Db, TDbList::dmWholeTable);
    Trace.Take();
    EXPECT_EQ(whole.FindCidx(3, "Spa"), 1);
    EXPECT_EQ(whole.FindCidx(3, "SPA"), 2);
    EXPECT_EQ(whole.FindCidx(3, "spa"), 0);
    EXPECT_EQ(whole.FindCidx(3, ""), 0);
    EXPECT_TRUE(Trace.Take().isEmpty());

    TTestList rows(QStringLiteral("TSESSIONS_V3"), fields);
    rows.Open(&Db, TDbList::dmRowsOnDemand);
    Trace.Take();
    const int either = rows.FindCidx(3, "spa"); // two rows match: the first one the database gives
    EXPECT_TRUE(either == 1 || either == 2);
    EXPECT_EQ(rows.FindCidx(3, "Nowhere"), 0);
    EXPECT_EQ(rows.FindCidx(3, "Nowhere"), 0);
    EXPECT_EQ(rows.FindCidx(3, ""), 0);
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT CIDX FROM TSESSIONS_V3 WHERE LOWER(CTRACK) = 'spa'",
                                         "SELECT CIDX FROM TSESSIONS_V3 WHERE LOWER(CTRACK) = 'nowhere'"}));
    rows.Insert(Session("400", "", "Nowhere"), 4);
    Trace.Take();
    EXPECT_EQ(rows.FindCidx(3, "Nowhere"), 4); // the write emptied the value index
    EXPECT_EQ(Trace.Take().count(), 1);
}

// SelectCidx empties the result first, so the 99 is gone. Without a filter or order it sorts by
// CIDX. The list's filter and the given one are each wrapped in parentheses and joined with AND. A
// null order falls back to the list's order, while an empty one drops ORDER BY.
TEST_F(DbListQueries, SelectCidxCombinesTheFiltersAndTakesTheFirstOrderGiven) {
    TTestList laps(QStringLiteral("TSESSIONS_V3"));
    laps.Open(&Db, TDbList::dmWholeTable);
    Ry::TList<int> result;
    result.Add(99);
    Trace.Take();
    laps.SelectCidx(nullptr, nullptr, result);
    EXPECT_EQ(result.Count(), 3);
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT CIDX FROM TSESSIONS_V3 ORDER BY CIDX"}));
    TTestList sessions;
    sessions.SetOrder(1, TDbListOrder::soDescending);
    sessions.OwnFilter().AddCondition(TDbListFilter::opAnd, 2, TDbListFilter::ctEqual, "Blue");
    sessions.Open(&Db, TDbList::dmWholeTable);
    TDbListFilter five;
    five.AddCondition(TDbListFilter::opAnd, 4, TDbListFilter::ctEqual, "5");
    TDbListOrder none;
    Trace.Take();
    sessions.SelectCidx(&five, nullptr, result);
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result[1], 3);
    sessions.SelectCidx(nullptr, &none, result);
    EXPECT_EQ(Trace.Take(),
              QStringList({"SELECT CIDX FROM TSESSIONS_V3 WHERE (LOWER(CDRIVER) = 'blue') AND (CLAPS = '5') "
                           "ORDER BY CDATETIME DESC",
                           "SELECT CIDX FROM TSESSIONS_V3 WHERE LOWER(CDRIVER) = 'blue'"}));
}

// Row 4 leaves CBESTTIME at 0, which beats -5 and -2. The string maximum "Spa" ranks above "SPA",
// "Monza" and "Imola". On demand, DistinctValues sees four tracks, including Imola written by the
// first list. A list with no database answers "0" for the integer field.
TEST_F(DbListQueries, DistinctAndLargestValuesFromMemoryOrTheDatabase) {
    TTestList whole;
    whole.Open(&Db, TDbList::dmWholeTable);
    whole.Insert(Session("400", "", "Imola"), 4);
    Ry::TSortedList<UnicodeString> values;
    whole.DistinctValues(2, values);
    ASSERT_EQ(values.Count(), 2); // the empty driver is no value
    EXPECT_EQ(values[1], "Blue");
    EXPECT_EQ(values[2], "Red");
    EXPECT_EQ(whole.MaxValue(5), "0"); // -5 and -2 against the default 0
    EXPECT_EQ(whole.MaxValue(3), "Spa");
    EXPECT_EQ(whole.MaxValue(1), "400");
    EXPECT_EQ(whole.MaxValue(6), "");

    TTestList rows;
    rows.Open(&Db, TDbList::dmRowsOnDemand);
    Trace.Take();
    rows.DistinctValues(3, values);
    EXPECT_EQ(values.Count(), 4);
    EXPECT_EQ(rows.MaxValue(5), "0");
    EXPECT_EQ(Trace.Take(), QStringList({"SELECT DISTINCT(CTRACK) FROM TSESSIONS_V3 ORDER BY CTRACK",
                                         "SELECT MAX(CBESTTIME) FROM TSESSIONS_V3"}));
    TTestList detached;
    EXPECT_EQ(detached.MaxValue(4), "0");
}

// A flag field gives two filters: the set value is named after the field and the unset one has no
// name. Integer values are named "CLAPS : value", and text values by the value alone, with Monza
// first among the three tracks.
TEST_F(DbListQueries, ValueFiltersNameEachDistinctValue) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    Ry::TList<Ry::TPtr<TDbListFilter>> filters;
    list.BuildValueFilters(6, filters);
    ASSERT_EQ(filters.Count(), 2);
    EXPECT_EQ(filters[1]->GetName(), "CGF");
    EXPECT_EQ(filters[1]->GetSql(list.Fields()), "CGF = '1'");
    EXPECT_EQ(filters[2]->GetName(), "");
    EXPECT_EQ(filters[2]->GetSql(list.Fields()), "CGF = '0'");
    list.BuildValueFilters(4, filters);
    ASSERT_EQ(filters.Count(), 2);
    EXPECT_EQ(filters[1]->GetName(), "CLAPS : 3");
    EXPECT_EQ(filters[2]->GetName(), "CLAPS : 5");
    list.BuildValueFilters(3, filters);
    EXPECT_EQ(filters.Count(), 3);
    EXPECT_EQ(filters[1]->GetName(), "Monza");
}
