/*
 * Tests the write side of the list. Insert, Update, Delete, DeleteAll and SwapCidx write the table
 * and raise the TUPDATES counter; the statements shown run inside one immediate transaction. New
 * keys come from the largest key kept in TKEYS. Unique fields are checked before writing, and a
 * refused write changes nothing and gives a French message unless a translation document supplies
 * the text. Memory-only and detached lists write only their caches or nothing at all. Feeders copy
 * records between lists field by field.
 */
#include "DbListFixture.h"
#include "file/DbList.h"
#include "file/Transaction.h"
#include "file/Translation.h"
#include "file/Xml.h"

#include <QFile>

using RyFile::TDbList;

namespace {

// T: A text of at most 16 characters, B integer.
Ry::TPtr<RyFile::TDbListFields> TextAndNumber() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftText, "A");
    fields->AddField(RyFile::ftInteger, "B");
    // Field 1 (A) is cut to 16 characters when stored.
    fields->SetMaxLength(1, 16);
    return fields;
}

// The default refusal text, built from the field name and the value; tests compare it character
// for character.
const QString DuplicateTime =
    QString::fromUtf8("Le champ CDATETIME (100) est déjà utilisé. Impossible d'insérer cette fiche.");

} // namespace

using DbListWrite = DbListFixture;

TEST_F(DbListWrite, InsertWritesEveryStoredFieldWithoutColumnNamesAndCachesTheValuesAsStored) {
    TTestList list(QStringLiteral("T"), TextAndNumber());
    list.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(list);
    Trace.Take();
    EXPECT_EQ(list.Insert({{1, "Bay's End"}}, 12), 12);
    EXPECT_EQ(Trace.Take(),
              QStringList({"BEGIN IMMEDIATE TRANSACTION TR0", "INSERT INTO T VALUES ('12','Bay''s End','0')",
                           "INSERT INTO TUPDATES VALUES('T', '1')", "COMMIT TRANSACTION TR0"}));
    // OnTableCreated stays from Open, because the hooks were not cleared.
    EXPECT_EQ(list.Hooks, QStringList({"OnTableCreated", "BeforeInsert 12", "AfterInsert 12"}));
    EXPECT_EQ(watch.Order, QStringList({"change"}));
    EXPECT_EQ(list.Version(), 1);

    // Stored cut and clamped, and cached as stored. New keys follow the table's largest key.
    const QString longText = QStringLiteral("A text of twenty-two");
    // Key 0 takes the largest key plus one (12 + 1 = 13). The 20-character text is cut to 16, and
    // -4 is stored as 0.
    EXPECT_EQ(list.Insert({{1, longText}, {2, "-4"}}, 0), 13);
    EXPECT_EQ(list.Insert({{1, "x"}, {2, "no number"}}, 0), 14);
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT A FROM T WHERE CIDX=13"), "text:A text of twenty");
    EXPECT_EQ(peer.Value("SELECT B FROM T WHERE CIDX=13"), "integer:0");
    EXPECT_EQ(peer.Value("SELECT A FROM T WHERE CIDX=12"), "text:Bay's End");
    EXPECT_EQ(list.GetValue(13, 1), "A text of twenty");
    EXPECT_EQ(list.GetValue(13, 2), "0");
    EXPECT_EQ(list.GetValue(14, 2), "0");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Keys(list), std::vector<int>({12, 13, 14})); // appended whatever the order
    // TKEYS keeps the largest key handed out, here 14.
    EXPECT_EQ(peer.Value("SELECT CVALUE FROM TKEYS WHERE CNAME='T'"), "integer:14");

    // A key the list already holds: the row is written, the caches stay.
    peer.Exec("DELETE FROM T WHERE CIDX=14");
    EXPECT_EQ(list.Insert({{1, "again"}}, 14), 14);
    // The table gets "again", but the cached row 14 keeps "x".
    EXPECT_EQ(list.GetValue(14, 1), "x");
    EXPECT_EQ(peer.Value("SELECT A FROM T WHERE CIDX=14"), "text:again");
}

TEST_F(DbListWrite, DefaultRecordsAndDetachedListsWriteNothing) {
    TTestList list(QStringLiteral("T"), TextAndNumber());
    list.Open(&Db, TDbList::dmWholeTable);
    Trace.Take();
    EXPECT_EQ(list.Insert({}, 0), 0);
    // A record holding only defaults writes nothing and returns 0, even with key 5.
    EXPECT_EQ(list.Insert({{1, ""}, {2, "0"}}, 5), 0);
    EXPECT_TRUE(Trace.Take().isEmpty());
    EXPECT_EQ(list.Version(), 0);

    list.Open(nullptr, TDbList::dmWholeTable);
    // After a detached open every write is a no-op, and Version stays 0.
    EXPECT_EQ(list.Insert({{1, "x"}}, 0), 0);
    list.Update(1, {{1, "x"}});
    list.Delete(Ry::TList<int>(), true);
    list.DeleteAll();
    list.SwapCidx(1, 2);
    EXPECT_EQ(list.Version(), 0);
}

TEST_F(DbListWrite, UniqueValueOfAnotherRowIsRefusedWithTheFrenchTextAndChangesNothing) {
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(list);
    EXPECT_EQ(list.Insert(Session("100", "Blue"), 0), 1);
    TPeer peer(PathOf("data.db"));
    const QString before = peer.Value("SELECT group_concat(CNAME || '=' || CVALUE) FROM TKEYS") +
                           peer.Value("SELECT group_concat(CNAME || '=' || CVALUE) FROM TUPDATES");
    list.Hooks.clear();
    Trace.Take();
    // The insert reuses time 100, which row 1 already holds.
    EXPECT_EQ(ErrorOf([&] { list.Insert(Session("100", "Red"), 0); }), DuplicateTime);
    // The unique lookup runs inside the transaction, and after the rollback the counters are read
    // again.
    EXPECT_EQ(Trace.Take(), QStringList({"BEGIN IMMEDIATE TRANSACTION TR0",
                                         "SELECT CIDX FROM TSESSIONS_V3 WHERE CDATETIME = '100'",
                                         "ROLLBACK TRANSACTION TR0", "SELECT * FROM TUPDATES"}));
    EXPECT_TRUE(list.Hooks.isEmpty()); // neither key nor hook
    EXPECT_EQ(peer.Value("SELECT group_concat(CNAME || '=' || CVALUE) FROM TKEYS") +
                  peer.Value("SELECT group_concat(CNAME || '=' || CVALUE) FROM TUPDATES"),
              before);
    EXPECT_EQ(peer.Value("SELECT count(*) FROM TSESSIONS_V3"), "integer:1");
    EXPECT_EQ(Keys(list), std::vector<int>({1}));
    EXPECT_EQ(list.Version(), 1);
    EXPECT_EQ(watch.Changes(), 1);

    // Row 1 keeping its own time is no conflict.
    EXPECT_EQ(ErrorOf([&] { list.Update(1, Session("100", "Green")); }), ""); // its own value
    // The refused insert did not use up key 2.
    EXPECT_EQ(list.Insert(Session("200"), 0), 2); // the refused insert spent no key
    // Update shares the field part of the message but ends with its own sentence.
    EXPECT_EQ(ErrorOf([&] { list.Update(2, Session("100")); }),
              QString::fromUtf8(
                  "Le champ CDATETIME (100) est déjà utilisé. Impossible de mettre à jour la fiche."));
    // Time 0 is the default and is not checked for uniqueness.
    list.Insert({{2, "Nobody"}}, 0); // the default time 0 never conflicts
    EXPECT_EQ(ErrorOf([&] { list.Insert({{1, "0"}, {2, "Nobody else"}}, 0); }), "");
}

TEST_F(DbListWrite, SeveralRowsHoldingAUniqueValueGiveTheMessageAndAKey) {
    TTestList list;
    list.Open(&Db, TDbList::dmRowsOnDemand);
    TPeer peer(PathOf("data.db"));
    // The peer writes two rows with time 100.
    ASSERT_EQ(peer.Exec("INSERT INTO TSESSIONS_V3 (CIDX, CDATETIME) VALUES (4, 100), (9, 100)"), SQLITE_OK);
    EXPECT_EQ(ErrorOf([&] { list.Insert(Session("100"), 0); }), DuplicateTime);
    const int found = list.FindCidx(1, "100");
    // Either row may be reported.
    EXPECT_TRUE(found == 4 || found == 9);
    int cidx = -1, field = -1;
    EXPECT_TRUE(list.FindDuplicate(Session("100"), cidx, field));
    EXPECT_EQ(cidx, found);
    // FindDuplicate gives the key of the clashing row and the index of its field.
    EXPECT_EQ(field, 1);
    EXPECT_FALSE(list.FindDuplicate(Session("300"), cidx, field));
    // When nothing clashes, the key comes back as 0.
    EXPECT_EQ(cidx, 0);
}

TEST_F(DbListWrite, UniqueTextWithAQuoteFindsItsStoredTwin) {
    auto fields = TextAndNumber();
    fields->SetUnique(1, true);
    TTestList list(QStringLiteral("T"), fields);
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert({{1, "Bay's End"}}, 1);
    Trace.Take();
    EXPECT_EQ(
        ErrorOf([&] {
            list.Insert({{1, "BAY'S END"}}, 2);
        }),
        QString::fromUtf8("Le champ A (BAY'S END) est déjà utilisé. Impossible d'insérer cette fiche."));
    // The unique lookup compares lowered text, so "BAY'S END" finds "Bay's End", and the quote is
    // doubled.
    EXPECT_TRUE(Trace.Take().contains("SELECT CIDX FROM T WHERE LOWER(A) = 'bay''s end'"));
}

TEST_F(DbListWrite, UpdateWritesTheGivenStoredFieldsAndRewritesTheCachedRow) {
    auto fields = SessionFields();
    fields->AddField(RyFile::ftComputed, "CNAME");
    TTestList list(QStringLiteral("TSESSIONS_V3"), fields);
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100", "Blue", "Spa"), 7);
    TListWatch watch(list);
    list.Hooks.clear();
    Trace.Take();
    // Field 7 is computed, so it is left out of the SET list.
    list.Update(7, {{2, "Smith"}, {3, "Bay's End"}, {7, "ignored"}});
    EXPECT_EQ(Trace.Take(),
              QStringList({"BEGIN IMMEDIATE TRANSACTION TR0",
                           "UPDATE TSESSIONS_V3 SET CDRIVER='Smith',CTRACK='Bay''s End' WHERE CIDX='7'",
                           "UPDATE TUPDATES SET CVALUE = CVALUE + 1 WHERE CNAME='TSESSIONS_V3'",
                           "COMMIT TRANSACTION TR0"}));
    EXPECT_EQ(list.Hooks, QStringList({"BeforeUpdate 7", "AfterUpdate 7"}));
    EXPECT_EQ(list.GetValue(7, 3), "Bay's End");
    // Version was 1 after the insert and becomes 2 after this update.
    EXPECT_EQ(list.Version(), 2);
    EXPECT_EQ(watch.Changes(), 1);

    // Nothing storable: the check and the before-hook ran, nothing else.
    list.Hooks.clear();
    // When only a computed field is given, BeforeUpdate runs and then nothing else.
    list.Update(7, {{7, "x"}});
    EXPECT_EQ(list.Hooks, QStringList({"BeforeUpdate 7"}));
    EXPECT_EQ(list.Version(), 2);
    EXPECT_EQ(watch.Changes(), 1);
    EXPECT_TRUE(Trace.Take().isEmpty());

    list.SetValueAsInt64(7, 1, -1);
    list.SetValueAsInt64(7, 4, INT64_MIN);
    // SetValueAsInt64 writes its single field as a quoted number.
    EXPECT_TRUE(Trace.Take().contains("UPDATE TSESSIONS_V3 SET CDATETIME='-1' WHERE CIDX='7'"));
    EXPECT_EQ(list.GetValueAsInt64(7, 1), -1);
    TPeer peer(PathOf("data.db"));
    // INT64_MIN for CLAPS is stored as 0.
    EXPECT_EQ(peer.Value("SELECT CLAPS FROM TSESSIONS_V3 WHERE CIDX=7"), "integer:0"); // clamped
    list.Update(8, {{2, "Nobody"}}); // a row that is not cached changes the table only
    EXPECT_EQ(list.GetValue(8, 2), "");
}

TEST_F(DbListWrite, DeleteWritesOneStatementAndDropsTheRows) {
    TTestList list(QStringLiteral("T"), TextAndNumber());
    list.Open(&Db, TDbList::dmWholeTable);
    for (int key : {3, 5, 7})
        list.Insert({{1, QString::number(key)}}, key);
    list.Hooks.clear();
    Trace.Take();
    Ry::TList<int> keys;
    keys.Add(3);
    keys.Add(7);
    list.AllowDelete = false;
    // With false the list first asks CanDelete; AllowDelete false stops it there, so nothing is
    // written.
    list.Delete(keys, false);
    EXPECT_EQ(list.Hooks, QStringList({"CanDelete"}));
    EXPECT_TRUE(Trace.Take().isEmpty());
    list.Hooks.clear();
    // With true no CanDelete is asked. Both keys go in one DELETE joined with OR.
    list.Delete(keys, true);
    EXPECT_EQ(list.Hooks, QStringList({"BeforeDelete 3,7"}));
    EXPECT_TRUE(Trace.Take().contains("DELETE FROM T WHERE CIDX='3' OR CIDX='7'"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(Keys(list), std::vector<int>({5}));
    EXPECT_EQ(list.GetValue(3, 1), "");
    list.AllowDelete = true;
    list.Delete(Ry::TList<int>(), false);
    // Three inserts and one delete give Version 4; the empty delete wrote nothing.
    EXPECT_EQ(list.Version(), 4);

    list.Hooks.clear();
    list.DeleteAll();
    // DeleteAll passes the remaining key 5 to BeforeDelete.
    EXPECT_EQ(list.Hooks, QStringList({"BeforeDelete 5"}));
    EXPECT_TRUE(Trace.Take().contains("DELETE FROM T"));
    EXPECT_EQ(list.Count(), 0);
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT count(*) FROM T"), "integer:0");
}

TEST_F(DbListWrite, SwapCidxParksAtZeroAndExchangesTheCachedRowsUnderTheirNewKeys) {
    TTestList list(QStringLiteral("T"), TextAndNumber());
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert({{1, "four"}}, 4);
    list.Insert({{1, "nine"}}, 9);
    Trace.Take();
    list.SwapCidx(4, 9);
    EXPECT_EQ(
        Trace.Take(),
        QStringList({"BEGIN IMMEDIATE TRANSACTION TR0", "UPDATE T SET CIDX='0' WHERE CIDX='4'",
                     "UPDATE T SET CIDX='4' WHERE CIDX='9'", "UPDATE T SET CIDX='9' WHERE CIDX='0'",
                     "UPDATE TUPDATES SET CVALUE = CVALUE + 1 WHERE CNAME='T'", "COMMIT TRANSACTION TR0"}));
    EXPECT_EQ(list.GetValue(4, 1), "nine");
    // Column 0 reports the row's new key.
    EXPECT_EQ(list.GetValue(4, 0), "4");
    EXPECT_EQ(list.GetValue(9, 0), "9");
    EXPECT_EQ(Keys(list), std::vector<int>({4, 9}));
    TPeer peer(PathOf("data.db"));
    EXPECT_EQ(peer.Value("SELECT A FROM T WHERE CIDX=4"), "text:nine");

    // Key 20 is not cached, so both entries are dropped and only the table moves row 9.
    list.SwapCidx(9, 20); // only one row cached: both entries go
    EXPECT_EQ(list.GetValue(9, 1), "");
    EXPECT_EQ(peer.Value("SELECT A FROM T WHERE CIDX=20"), "text:four");
}

TEST_F(DbListWrite, MemoryOnlyWritesTouchTheCachesOnlyAndABatchNeverReusesAKey) {
    TTestList list(QStringLiteral("T"), TextAndNumber());
    list.Open(nullptr, TDbList::dmMemoryOnly);
    // A memory-only list starts with Version 1, the first key it will hand out.
    EXPECT_EQ(list.Version(), 1);
    EXPECT_EQ(list.Insert({{1, "a"}}, 0), 1);
    list.BeginUpdate();
    // Keys keep counting through the batch: 2 and 3 inside, then 4 after it.
    EXPECT_EQ(list.Insert({{1, "b"}}, 0), 2);
    EXPECT_EQ(list.Insert({{1, "c"}}, 0), 3);
    list.EndUpdate();
    EXPECT_EQ(list.Insert({{1, "d"}}, 0), 4);
    list.Update(4, {{2, "9"}});
    EXPECT_EQ(list.GetValue(4, 2), "9");
    list.SwapCidx(1, 4);
    EXPECT_EQ(list.GetValue(1, 1), "d");
    Ry::TList<int> keys;
    keys.Add(2);
    list.Delete(keys, false);
    EXPECT_EQ(Keys(list), std::vector<int>({1, 3, 4}));
    // No before-hook runs for memory-only writes.
    EXPECT_TRUE(list.Hooks.filter("Before").isEmpty()); // no before-hook in memory
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(Trace.Take().isEmpty());
}

TEST_F(DbListWrite, FeedersCopyRecordsByFieldPosition) {
    auto fields = TextAndNumber();
    TTestList source(QStringLiteral("S"), fields);
    source.Open(&Db, TDbList::dmWholeTable);
    source.Insert({{1, "Blue"}, {2, "3"}}, 0);
    source.Insert({{1, "Red"}, {2, "5"}}, 0);
    TTestList target(QStringLiteral("T"), TextAndNumber());
    target.Open(&Db, TDbList::dmWholeTable);
    TListWatch watch(target);
    // ImportAll copies each source row field by field under new keys.
    target.ImportAll(&source);
    EXPECT_EQ(Keys(target), std::vector<int>({1, 2}));
    EXPECT_EQ(target.RecordToText(2), "Red|#|5|#|");
    // Each copied row notifies its own change.
    EXPECT_EQ(watch.Changes(), 2); // a transaction over the database is no batch of the list

    // A record read back from its text form lands under the key given, here 10.
    EXPECT_EQ(target.InsertFromText(source.RecordToText(1), 10), 10);
    EXPECT_EQ(target.GetValue(10, 1), "Blue");
    EXPECT_EQ(target.InsertFrom(&source, 2, 11), 11);
    EXPECT_EQ(target.GetValue(11, 2), "5");
}

TEST_F(DbListWrite, UniquenessMessageComesThroughTheTranslation) {
    const QString path = PathOf("english.xml");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The document supplies only the field and insert texts, so the update sentence keeps the
        // French default.
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<english>\r\n\t<Translation>\r\n"
                   "\t\t<Database>\r\n\t\t\t<FieldError>The field %s is already used.</FieldError>\r\n"
                   "\t\t\t<InsertRecordError>Cannot insert this record.</InsertRecordError>\r\n"
                   "\t\t</Database>\r\n\t</Translation>\r\n</english>\r\n");
    }
    // The translation is a singleton: the document goes again at the end of the test.
    struct TDocumentScope {
        // The scope loads the document into the translation and clears it on exit, so later tests
        // get the French texts again.
        explicit TDocumentScope(const QString& path) {
            RyTranslation::TTranslation::Instance().SetFile(Ry::TPtr<RyFile::TXml>(new RyFile::TXml(path)));
        }
        ~TDocumentScope() { RyTranslation::TTranslation::Instance().SetFile({}); }
    } document(path);
    TTestList list;
    list.Open(&Db, TDbList::dmWholeTable);
    list.Insert(Session("100"), 0);
    // %s is replaced by the field name and value, "CDATETIME (100)".
    EXPECT_EQ(ErrorOf([&] { list.Insert(Session("100"), 0); }),
              "The field CDATETIME (100) is already used. Cannot insert this record.");
    // The inner Insert hands out a new key with time 200, and moving that row to 100 is refused.
    EXPECT_EQ(ErrorOf([&] { list.Update(list.Insert(Session("200"), 0), Session("100")); }),
              QString::fromUtf8(
                  "The field CDATETIME (100) is already used. Impossible de mettre à jour la fiche."));
}

TEST_F(DbListWrite, RecordTextRoundTripsPastAComputedFieldBeforeAStoredOne) {
    // 1 A text, 2 a computed "<%s>" over A, 3 B integer: the text form has no place for field 2.
    class TFields : public RyFile::TDbListFields {
    public:
        TFields() {
            AddField(RyFile::ftText, "A");
            AddField(RyFile::ftComputed, "C");
            AddField(RyFile::ftInteger, "B");
            // Field 1 (A) is the only subfield of the computed field 2.
            Parts.Add(1);
        }
        UnicodeString Format(int index) const override {
            return index == 2 ? QStringLiteral("<%s>") : TDbListFields::Format(index);
        }
        const Ry::TSortedList<int>& SubFields(int index) const override {
            return index == 2 ? Parts : TDbListFields::SubFields(index);
        }

    private:
        Ry::TSortedList<int> Parts;
    };
    TTestList list(QStringLiteral("T"), Ry::TPtr<RyFile::TDbListFields>(new TFields));
    list.Open(nullptr, TDbList::dmMemoryOnly);
    const int first = list.Insert({{1, "Blue"}, {3, "5"}}, 0);
    // The text form skips computed field 2, so "5" must go back to field 3, which the copy below
    // checks.
    EXPECT_EQ(list.RecordToText(first), "Blue|#|5|#|");
    // The computed value fills "<%s>" with A.
    EXPECT_EQ(list.GetValue(first, 2), "<Blue>");
    const int copy = list.InsertFromText(list.RecordToText(first), 0);
    EXPECT_EQ(list.RecordToText(copy), "Blue|#|5|#|");
}
