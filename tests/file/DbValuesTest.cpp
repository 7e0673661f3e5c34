/*
 * Checks the 1-based column and row indexing of TDbTable and TDbQuery. A table answers any column
 * index outside 1..ColumnCount with an empty name, the type value 1 and no key. A query throws the
 * list's out-of-index exception for a bad column; it is filled by hand through ColumnNames and
 * Rows, then emptied by Clear.
 */
#include "DebugCapture.h"
#include "QtPrinters.h"
#include "file/DbQuery.h"
#include "file/DbTable.h"

#include <gtest/gtest.h>

TEST(DbTable, ColumnsOutOfRangeReadAsDefaults) {
    RyFile::TDbTable table("TEST");
    table.AddColumn("CIDX", RyFile::dtInteger, 0, true);
    table.AddColumn("CIDX", RyFile::dtText, 10, false); // duplicates are not checked
    EXPECT_EQ(table.GetName(), "TEST");
    EXPECT_EQ(table.ColumnCount(), 2);
    EXPECT_EQ(table.ColumnType(1), RyFile::dtInteger);
    EXPECT_TRUE(table.ColumnIsKey(1));
    EXPECT_FALSE(table.ColumnIsKey(2));
    // 0, one past the two columns, and -1 all fall outside 1..2.
    for (int i : {0, 3, -1}) {
        EXPECT_EQ(table.ColumnName(i), "") << i;
        EXPECT_EQ(table.ColumnType(i), 1) << i;
        EXPECT_FALSE(table.ColumnIsKey(i)) << i;
    }
}

TEST(DbQuery, ValuesByColumnThenRowAndBadColumnsThrow) {
    RyFile::TDbQuery query;
    query.Clear(); // empty: nothing to do
    query.ColumnNames.Add("CNAME");
    query.ColumnNames.Add("CVALUE");
    Ry::TPtr<RyFile::TDbQuery::TRow> row(new RyFile::TDbQuery::TRow);
    row->Add("TSESSIONS");
    row->Add("3");
    query.Rows.Add(row);
    EXPECT_EQ(query.RowCount(), 1);
    EXPECT_EQ(query.ColumnCount(), 2);
    // Column comes first, then row: this is column 2 of row 1.
    EXPECT_EQ(query.Value(2, 1), "3");

    TDebugCapture debug;
    for (int column : {0, 3}) {
        try {
            query.Value(column, 1);
            ADD_FAILURE() << column;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TList : GetRef out of index");
        }
    }
    EXPECT_THROW(query.ColumnName(3), Exception);
    query.Clear();
    EXPECT_EQ(query.RowCount(), 0);
    EXPECT_EQ(query.ColumnCount(), 0);
}
