#include "file/DbListRows.h"

#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <vector>

using RyFile::TDbListRow;
using RyFile::TDbListRows;

namespace {

// One step on the cache: a row made for the key (holding the key in column 0 and a text in
// column 7, past the columns a row keeps in place), or the key's row erased.
struct TStep {
    bool Erase;
    int Key;
};

std::vector<TStep> Made(std::vector<int> keys) {
    std::vector<TStep> steps;
    for (int key : keys)
        steps.push_back({false, key});
    return steps;
}

std::vector<TStep> Ascending(int from, int to) {
    std::vector<TStep> steps;
    for (int key = from; key <= to; ++key)
        steps.push_back({false, key});
    return steps;
}

std::vector<TStep> Join(std::vector<std::vector<TStep>> parts) {
    std::vector<TStep> steps;
    for (const auto& part : parts)
        steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

} // namespace

// The cache against a plain ordered map of the same steps: every key finds its own row (and
// only the keys that have one find any), the keys come back in ascending order, and a row stays
// where it was made however many rows are made after it.
TEST(DbListRows, EveryKeyFindsItsOwnRowWhateverTheKeysAre) {
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        std::vector<TStep> steps;
    };
    const std::vector<Case> cases = {
        {"samples numbered from 1", Ascending(1, 5000)},
        {"track points", Made({1, 11, 21, 12, 22, 13, 23, 14, 24, 15, 25})},
        {"keys far apart, negative and at the ends", Made({0, -1, Min, Max, 1000000, 3, 999999, 2, 1})},
        {"a far key reached later by the keys in between",
         Join({Made({500}), Ascending(1, 600), Made({500})})},
        {"erased rows made again, their slots taken by others",
         Join({Ascending(1, 100),
               {{true, 5}, {true, 50}, {true, 7000}, {true, -3}},
               Made({5, 200, -3}),
               {{true, 1}, {true, 2}},
               Ascending(101, 120),
               {{true, 200}, {true, -3}}})},
        {"a row erased and made again among rows made twice",
         Join({Ascending(1, 40), {{true, 10}}, Made({10}), Ascending(1, 40), Made({77})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDbListRows rows;
        std::map<int, const TDbListRow*> model;
        for (const TStep& step : c.steps) {
            if (step.Erase) {
                rows.Erase(step.Key);
                model.erase(step.Key);
                continue;
            }
            TDbListRow& row = rows.Row(step.Key);
            const auto known = model.find(step.Key);
            if (known != model.end()) {
                EXPECT_EQ(&row, known->second) << step.Key << " was made twice";
                continue;
            }
            EXPECT_FALSE(row.Has(0)) << step.Key << " came with a column";
            row.SetNumber(0, step.Key);
            row.Set(7, QStringLiteral("row %1").arg(step.Key));
            model.emplace(step.Key, &row);
        }
        ASSERT_EQ(rows.Size(), model.size());
        std::vector<int> keys;
        for (const auto& [key, row] : model) {
            keys.push_back(key);
            const TDbListRow* found = rows.Find(key);
            ASSERT_EQ(found, row) << key;
            std::int64_t stored = 0;
            EXPECT_TRUE(found->Number(0, stored));
            EXPECT_EQ(stored, key);
            EXPECT_EQ(found->Text(7), QStringLiteral("row %1").arg(key));
        }
        EXPECT_EQ(rows.Keys(), keys);
        for (int key : {0, 4, 6, 499, 501, 5001, 7000, -2, Min + 1, Max - 1}) {
            if (model.count(key) == 0) {
                EXPECT_EQ(rows.Find(key), nullptr) << key;
            }
        }
    }
}

TEST(DbListRows, SwapAndClearHandOverAndDropEveryRow) {
    TDbListRows a;
    TDbListRows b;
    for (int key : {1, 2, 3, -9})
        a.Row(key).SetNumber(1, key * 10);
    b.Row(40).SetNumber(1, 400);
    a.Swap(b);
    EXPECT_EQ(a.Keys(), std::vector<int>({40}));
    EXPECT_EQ(b.Keys(), std::vector<int>({-9, 1, 2, 3}));
    std::int64_t value = 0;
    ASSERT_NE(b.Find(-9), nullptr);
    EXPECT_TRUE(b.Find(-9)->Number(1, value));
    EXPECT_EQ(value, -90);
    EXPECT_EQ(a.Find(1), nullptr);
    b.Clear();
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_TRUE(b.Keys().empty());
    EXPECT_EQ(b.Find(2), nullptr);
    EXPECT_EQ(b.Find(-9), nullptr);
    EXPECT_FALSE(b.Row(2).Has(1)) << "a row made after the clear starts empty";
}

// A column keeps the last value it was given, a number or a text, in the row's first columns as
// in the ones beyond them, and the other columns keep theirs.
TEST(DbListRow, EachColumnKeepsTheLastValueItWasGiven) {
    struct Case {
        int column;
        std::vector<QString> values;
    };
    const std::vector<Case> cases = {
        {0, {"1"}},
        {1, {"Spa", "42"}},
        {2, {"42", "Monza"}},
        {3, {"007", "-7", "x", ""}},
        {5, {"9223372036854775807", "-0"}},
        {6, {"Blue", "6"}},
        {9, {"6", "Red"}},
        {12, {"", "-9223372036854775808"}},
    };
    TDbListRow row;
    row.Reserve(10);
    for (const Case& c : cases)
        for (const QString& value : c.values)
            row.Set(c.column, value);
    for (const Case& c : cases) {
        const QString last = c.values.back();
        SCOPED_TRACE(testing::Message() << c.column << " " << last.toStdString());
        EXPECT_TRUE(row.Has(c.column));
        EXPECT_EQ(row.Text(c.column), last);
        std::int64_t number = 0;
        const bool plain = last == QString::number(last.toLongLong()) && !last.isEmpty();
        EXPECT_EQ(row.Number(c.column, number), plain);
        if (plain) {
            EXPECT_EQ(number, last.toLongLong());
        }
        const UnicodeString* text = row.StoredText(c.column);
        EXPECT_EQ(text != nullptr, !plain);
        if (text) {
            EXPECT_EQ(*text, last);
        }
    }
    for (int column : {-1, 4, 7, 8, 10, 11, 13, 64}) {
        EXPECT_FALSE(row.Has(column)) << column;
        EXPECT_EQ(row.Text(column), QString()) << column;
    }
    TDbListRow moved = std::move(row);
    EXPECT_EQ(moved.Text(1), "42");
    EXPECT_EQ(moved.Text(2), "Monza");
    EXPECT_EQ(moved.Text(9), "Red");
    moved.Clear();
    for (const Case& c : cases)
        EXPECT_FALSE(moved.Has(c.column)) << c.column;
}
