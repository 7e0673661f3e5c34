/*
 * Keeps one section of settings over a database table, an XML document or an ini document, and
 * keeps a cache, a version and two observables in step with it. Reads go through ReadValue, which
 * answers from Values by the cache mode and otherwise calls GetValue on the store. Writes go
 * through SetValue to one SetValueIn method per store, each raising FVersion and notifying outside
 * a batch. BeginUpdate records FVersion in BatchStart so EndUpdate can tell whether the batch
 * changed anything. OnExternUpdate brings FVersion to the store's own counter and empties or
 * reloads the cache. SetFile must come first: without a file most calls only warn.
 */
#include "file/Parameters.h"

#include "core/Debug.h"
#include "core/Numbers.h"
#include "core/RyString.h"
#include "file/Db.h"
#include "file/DbQuery.h"
#include "file/DbTable.h"
#include "file/ExternUpdateObserver.h"
#include "file/FileException.h"
#include "file/Ini.h"
#include "file/Transaction.h"
#include "file/Xml.h"
#include "platform/Sleep.h"

namespace RyFile {

namespace {

const UnicodeString ParametersClassText = QStringLiteral("TParameters");
const UnicodeString NotInitialized = QStringLiteral("File Access is not initialized");

// Every literal in this file's statements, whether section, ident or value, goes through here,
// wrapped in single quotes around RyString::QuoteSql's result.
UnicodeString Quoted(const UnicodeString& text) {
    return u'\'' + RyString::QuoteSql(text) + u'\'';
}

} // namespace

// A longer section is reported and still cut, so a 40-character name keeps its first 31. FullName,
// "table.section", names the section's counter in the database's MarkUpdated and CachedUpdateCount
// calls.
TParameters::TParameters(const UnicodeString& tableName, const UnicodeString& section)
    : FTableName(tableName), FSection(section.left(MaxSectionLength)) {
    if (section.size() > MaxSectionLength)
        DebugError(ParametersClassText, ParametersClassText,
                   QStringLiteral("section length > 31 - ") + section);
    FullName = FTableName + u'.' + FSection;
}

// Releases the observer that SetFile made with a pointer to this object.
TParameters::~TParameters() {
    ExternUpdateObserver = {};
}

UnicodeString TParameters::ClassName() const {
    return ParametersClassText;
}

UnicodeString TParameters::FileName() const {
    return File ? File->FileName() : UnicodeString();
}

// BatchStart holds the version seen at BeginUpdate; -1 marks no batch.
bool TParameters::IsUpdating() const {
    return BatchStart != -1;
}

bool TParameters::BeginUpdate() {
    if (IsUpdating())
        return false;
    // The file's own batch is remembered only when it opened, so EndUpdate and CancelUpdate close
    // just what this call opened.
    if (File)
        FileBatchOpened = File->BeginUpdate();
    BatchStart = FVersion;
    return true;
}

void TParameters::EndUpdate() {
    if (!IsUpdating())
        return;
    const bool changed = BatchStart != FVersion;
    if (changed) {
        // Inside a batch SetValueInDb and Delete raise FVersion but skip MarkUpdated. With
        // BatchStart 5 and three writes, FVersion 8 drops back to 6, matching the counter's single
        // raise.
        if (auto* const db = dynamic_cast<TDb*>(File)) {
            // The whole batch raises the counter once, and the version stays equal to it.
            FVersion = BatchStart + 1;
            db->MarkUpdated(FullName);
        }
    }
    if (FileBatchOpened) {
        // If the file's EndUpdate throws (an ini save failing), this batch stays open too, with
        // BatchHeld not yet moved into Held.
        File->EndUpdate();
        FileBatchOpened = false;
    }
    BatchStart = -1;
    // Values stored by the batch become held, and the corrections they settled are dropped.
    for (const auto& [ident, value] : BatchHeld) {
        Held.insert_or_assign(ident, value);
        Corrections.erase(ident);
    }
    BatchHeld.clear();
    // Observers hear once, after the batch state is cleared, so a handler sees IsUpdating false.
    if (changed)
        ChangeObservable().Notify();
}

// Values already written stay written and FVersion keeps its rise. Only what the batch would hold
// is dropped, so Changed still reports those values.
void TParameters::CancelUpdate() {
    if (!IsUpdating())
        return;
    if (FileBatchOpened) {
        FileBatchOpened = false;
        File->CancelUpdate();
    }
    BatchStart = -1;
    BatchHeld.clear();
}

int TParameters::ExternalVersion() const {
    if (auto* const db = dynamic_cast<const TDb*>(File))
        return db->CachedUpdateCount(FullName);
    // An ini's version is the low 32 bits of its file date read as signed: 5,000,000,000 gives
    // 705,032,704.
    if (auto* const ini = dynamic_cast<const TIni*>(File))
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(ini->FileDate()));
    if (auto* const xml = dynamic_cast<const TXml*>(File))
        return xml->ModificationCount();
    // Other stores have no counter and always report 0.
    return 0;
}

bool TParameters::OnExternUpdate() {
    // A memory section has no store to follow, so there is nothing to reload.
    if (!File || FMode == cmMemory)
        return true;
    auto* const db = dynamic_cast<TDb*>(File);
    // The section is taken over when the database's generation has moved since the table was made
    // or found here.
    const bool takenOver = db && FileGeneration != db->FileGeneration();
    if (takenOver) {
        // Another file took over at the database's path: it may lack the table (a new file, an
        // older backup), made there as SetFile made it.
        try {
            MakeTable(*db);
        } catch (const Exception&) {
            // FileGeneration stays old, so FollowedDatabase tries again on its next call.
            return false;
        }
    }
    const int external = ExternalVersion();
    // Another file's values are read whatever its counter says: a section it keeps no counter
    // for reads 0, as the one before may have.
    if (FVersion == external && !takenOver)
        return true;
    if (FMode == cmNone || FMode == cmOnLoad) {
        // Nothing is traced while the version is still 0, as it is right after SetFile.
        if (FVersion != 0)
            DebugTrace(ParametersClassText, QStringLiteral("OnExternUpdate"),
                       FullName + QStringLiteral(" update (mode cmNone/cmOnLoad) = ") +
                           UnicodeString::number(external));
        // Dropping the whole cache is enough in these modes: cmOnLoad refills each ident on its
        // next read.
        Values.clear();
        FVersion = external;
        // Only a database has a generation; other stores keep 0.
        if (db)
            FileGeneration = db->FileGeneration();
        ChangeObservable().Notify();
        ExternUpdateObservable().Notify();
        return true;
    }
    // cmFull, always over a database.
    TDbQuery query;
    try {
        // The one statement with a blank before its "=".
        static_cast<TDb*>(File)->ExecuteQuery(QStringLiteral("SELECT * FROM ") + FTableName +
                                                  QStringLiteral(" WHERE CSECTION =") + Quoted(FSection),
                                              query);
    } catch (const Exception&) {
        // On failure the cache, the version and the generation stay as they were, so a later call
        // retries.
        DebugError(ParametersClassText, QStringLiteral("OnExternUpdate"),
                   FullName + QStringLiteral(" update failed (mode cmFull / Database) = ") +
                       UnicodeString::number(external));
        return false;
    }
    Values.clear();
    // Rows and columns count from 1; columns 2 and 3 are CIDENT and CVALUE in MakeTable's order.
    for (int row = 1; row <= query.RowCount(); ++row)
        Values[query.Value(2, row)] = query.Value(3, row);
    FVersion = external;
    FileGeneration = db->FileGeneration();
    ChangeObservable().Notify();
    ExternUpdateObservable().Notify();
    return true;
}

UnicodeString TParameters::WhereSection() const {
    return QStringLiteral(" WHERE CSECTION=") + Quoted(FSection);
}

UnicodeString TParameters::WhereIdent(const UnicodeString& ident) const {
    return WhereSection() + QStringLiteral(" AND CIDENT=") + Quoted(ident);
}

TXmlNode* TParameters::XmlSection(TXml& xml) const {
    TXmlNode* const table = xml.GetRoot()->FindChild(FTableName, 1);
    return table ? table->FindChild(FSection, 1) : nullptr;
}

UnicodeString TParameters::GetValue(const UnicodeString& ident, const UnicodeString& defaultValue) {
    // Without a file there is only a warning and the default.
    if (!File) {
        DebugWarning(ParametersClassText, QStringLiteral("GetValue"), NotInitialized);
        return defaultValue;
    }
    // Stores are tried in the order database, XML, ini; any other file gives the default.
    if (auto* const db = FollowedDatabase())
        return db->ExecuteSingleResultQuery(
            QStringLiteral("SELECT CVALUE FROM ") + FTableName + WhereIdent(ident), defaultValue);
    if (auto* const xml = dynamic_cast<TXml*>(File)) {
        TXmlNode* const section = XmlSection(*xml);
        // A missing table, section or ident element gives the default, not the empty text.
        TXmlNode* const node = section ? section->FindChild(ident, 1) : nullptr;
        return node ? node->GetText() : defaultValue;
    }
    if (auto* const ini = dynamic_cast<TIni*>(File))
        return ini->Read(FSection, ident, defaultValue);
    return defaultValue;
}

TDb* TParameters::FollowedDatabase() {
    auto* const db = dynamic_cast<TDb*>(File);
    if (db) {
        db->LookAtPath();
        // OnExternUpdate makes the table in the new file and reloads. Its failure is not reported
        // here, and the statement that follows meets the database as it is.
        if (FileGeneration != db->FileGeneration())
            OnExternUpdate();
    }
    return db;
}

void TParameters::MakeTable(TDb& db) {
    // Column order matters: SetValueInDb inserts section, ident and value by position, and
    // OnExternUpdate reads ident and value as columns 2 and 3. A width of 32 holds a section cut
    // to 31 characters.
    TDbTable table(FTableName);
    table.AddColumn(QStringLiteral("CSECTION"), dtString, 32, true);
    table.AddColumn(QStringLiteral("CIDENT"), dtString, 32, true);
    table.AddColumn(QStringLiteral("CVALUE"), dtText, 512, false);
    db.CreateTableIfMissing(table);
}

void TParameters::SetFile(TCustomFile* file, int mode) {
    // The old observer goes before anything else is reset.
    ExternUpdateObserver = {};
    File = file;
    FileBatchOpened = false;
    // Every counter and cache starts over, so the OnExternUpdate below either adopts the store's
    // version or finds it already 0.
    FVersion = 0;
    BatchStart = -1;
    FMode = mode;
    Values.clear();
    Held.clear();
    BatchHeld.clear();
    Corrections.clear();
    auto* const db = dynamic_cast<TDb*>(File);
    FileGeneration = db ? db->FileGeneration() : 0;
    // cmFull reads the whole section with SQL, so without a database it falls back to cmOnLoad.
    if (!db && FMode == cmFull) {
        FMode = cmOnLoad;
        DebugError(ParametersClassText, QStringLiteral("SetFile"),
                   QStringLiteral("mode cmFull not permit. mode cmOnLoad instead."));
    }
    if (db) {
        // Another program may hold the database for a moment: wait a little longer each time,
        // then go on without the table (its first statement reports the database's error). A
        // lock held through the whole busy wait is not waited for again.
        for (int failed = 0; failed < AttachTries;) {
            try {
                MakeTable(*db);
                break;
            } catch (const TLockTimeout&) {
                // A lock timeout ends the attempts at once, after its single wait.
                break;
            } catch (const Exception&) {
                ++failed;
                // The sleeps are 20, 40 and so on up to 200 ms after failures one to ten, 1.1 s in
                // all before going on.
                Platform::Sleep(AttachSleepStep * failed);
            }
        }
    }
    // Takes the store's version, and under cmFull the whole section, before the observer is
    // attached below.
    OnExternUpdate();
    if (File)
        ExternUpdateObserver =
            Ry::TPtr<Ry::TObserver>(new TExternUpdateObserver(this, &File->ExternUpdateObservable()));
}

UnicodeString TParameters::TableName() const {
    return FTableName;
}

UnicodeString TParameters::Section() const {
    return FSection;
}

int TParameters::Mode() const {
    return FMode;
}

int TParameters::Version() const {
    return FVersion;
}

void TParameters::GetParamList(Ry::TList<UnicodeString>& list) {
    if (!File) {
        DebugWarning(ParametersClassText, QStringLiteral("GetParamList"), NotInitialized);
        return;
    }
    // These modes list Values in the map's key order, not the store's order.
    if (FMode == cmFull || FMode == cmMemory) {
        for (const auto& [ident, value] : Values)
            list.Add(ident);
        return;
    }
    if (auto* const db = FollowedDatabase()) {
        TDbQuery query;
        db->ExecuteQuery(QStringLiteral("SELECT CIDENT FROM ") + FTableName + WhereSection(), query);
        for (int row = 1; row <= query.RowCount(); ++row)
            list.Add(query.Value(1, row));
    } else if (auto* const xml = dynamic_cast<TXml*>(File)) {
        if (TXmlNode* const section = XmlSection(*xml)) {
            Ry::TList<TXmlNode*> children;
            section->GetChildren(children);
            for (int i = 1; i <= children.Count(); ++i)
                list.Add(children[i]->GetName());
        }
    } else if (auto* const ini = dynamic_cast<TIni*>(File)) {
        // Unlike the branches above, the ini empties the list before filling it.
        ini->ReadSection(FSection, list);
    }
}

UnicodeString TParameters::ReadValue(const UnicodeString& ident, const UnicodeString& defaultValue) {
    if (FMode == cmOnLoad || FMode == cmFull || FMode == cmMemory) {
        const auto found = Values.find(ident);
        if (found != Values.end())
            return found->second;
        // cmFull and cmMemory already hold the whole section, so an ident missing from Values gets
        // the default without a store read.
        if (FMode != cmOnLoad)
            return defaultValue;
        // A missing ident keeps the default it was first read with until the section changes.
        const UnicodeString value = GetValue(ident, defaultValue);
        Values[ident] = value;
        return value;
    }
    // cmNone asks the store on every read.
    return GetValue(ident, defaultValue);
}

void TParameters::CopyFrom(TParameters& source) {
    // Both stores stay in a transaction for the whole copy; the source commits first, in the
    // reverse of the starting order.
    TTransaction transaction(File);
    transaction.Start();
    TTransaction sourceTransaction(source.File);
    sourceTransaction.Start();
    Ry::TList<UnicodeString> idents;
    source.GetParamList(idents);
    // Values come through the source's cache, so a cmMemory source can be copied into a stored
    // section.
    for (int i = 1; i <= idents.Count(); ++i)
        SetValue(idents[i], source.ReadValue(idents[i], UnicodeString()));
    sourceTransaction.Commit();
    transaction.Commit();
    // An empty source sends no extra notification.
    if (idents.Count() > 0)
        NotifyUnlessBatch();
}

void TParameters::Cache(const UnicodeString& ident, const UnicodeString& value) {
    // cmNone keeps nothing, so its reads stay with the store.
    if (FMode != cmNone)
        Values[ident] = value;
}

void TParameters::NotifyUnlessBatch() {
    if (!IsUpdating())
        ChangeObservable().Notify();
}

void TParameters::SetValueInDb(TDb& db, const UnicodeString& ident, const UnicodeString& value) {
    TTransaction transaction(&db);
    transaction.Start();
    // The DELETE followed by the INSERT replaces the row whether or not it existed, within one
    // transaction.
    db.Execute(QStringLiteral("DELETE FROM ") + FTableName + WhereIdent(ident));
    db.Execute(QStringLiteral("INSERT INTO ") + FTableName + QStringLiteral(" VALUES(") + Quoted(FSection) +
               QStringLiteral(", ") + Quoted(ident) + QStringLiteral(", ") + Quoted(value) + u')');
    // Inside a batch the counter is raised once by EndUpdate instead.
    if (!IsUpdating())
        db.MarkUpdated(FullName);
    transaction.Commit();
    // This is reached only after the commit: a statement that throws leaves FVersion, the cache
    // and the observers as they were.
    ++FVersion;
    Cache(ident, value);
    NotifyUnlessBatch();
}

void TParameters::SetValueInXml(TXml& xml, const UnicodeString& ident, const UnicodeString& value) {
    TTransaction transaction(&xml);
    transaction.Start();
    // Finds or makes each level, and each element it makes raises FVersion.
    const auto child = [this](TXmlNode* parent, const UnicodeString& name) {
        if (TXmlNode* const found = parent->FindChild(name, 1))
            return found;
        ++FVersion;
        return new TXmlNode(parent, name);
    };
    // A new ident in an existing section raises FVersion once for the element and once more when
    // its text changes. Rewriting the same value raises nothing.
    TXmlNode* const node = child(child(child(xml.GetRoot(), FTableName), FSection), ident);
    if (node->GetText() != value) {
        node->SetText(value, false);
        ++FVersion;
    }
    Cache(ident, value);
    transaction.Commit();
    NotifyUnlessBatch();
}

void TParameters::SetValueInIni(TIni& ini, const UnicodeString& ident, const UnicodeString& value) {
    // A value the ini refuses (several lines, an empty section or ident) is not stored: the
    // version and the cache must not say it is.
    if (!ini.Write(FSection, ident, value))
        return;
    // Write returns true also for a value already stored, so the version rises then too.
    ++FVersion;
    Cache(ident, value);
    NotifyUnlessBatch();
}

void TParameters::SetValue(const UnicodeString& ident, const UnicodeString& value) {
    // cmMemory sends no notification, unlike the stored paths.
    if (FMode == cmMemory) {
        Values[ident] = value;
        ++FVersion;
        return;
    }
    if (!File) {
        DebugWarning(ParametersClassText, QStringLiteral("SetValue"), NotInitialized);
        return;
    }
    // Stores are tried as database, XML, ini; any other file is ignored without a warning.
    if (auto* const db = FollowedDatabase())
        SetValueInDb(*db, ident, value);
    else if (auto* const xml = dynamic_cast<TXml*>(File))
        SetValueInXml(*xml, ident, value);
    else if (auto* const ini = dynamic_cast<TIni*>(File))
        SetValueInIni(*ini, ident, value);
}

bool TParameters::GetValueAsBool(const UnicodeString& ident, bool defaultValue) {
    const UnicodeString text = ReadValue(ident, UnicodeString());
    // Only the exact texts "0" and "1" count: "true", " 1" or an absent ident (read as "") give
    // the default.
    if (text == u"0")
        return false;
    if (text == u"1")
        return true;
    return defaultValue;
}

std::int32_t TParameters::GetValueAsInt(const UnicodeString& ident, std::int32_t defaultValue) {
    std::int32_t value = defaultValue;
    // The default is returned on failure, whatever TryStrToInt left in value.
    return TryStrToInt(ReadValue(ident, UnicodeString()), value) ? value : defaultValue;
}

std::int64_t TParameters::GetValueAsInt64(const UnicodeString& ident, std::int64_t defaultValue) {
    std::int64_t value = defaultValue;
    return TryStrToInt64(ReadValue(ident, UnicodeString()), value) ? value : defaultValue;
}

void TParameters::SetValueAsBool(const UnicodeString& ident, bool value) {
    SetValue(ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TParameters::SetValueAsInt(const UnicodeString& ident, std::int32_t value) {
    SetValue(ident, UnicodeString::number(value));
}

void TParameters::SetValueAsInt64(const UnicodeString& ident, std::int64_t value) {
    SetValue(ident, UnicodeString::number(value));
}

void TParameters::Delete(const UnicodeString& ident) {
    // cmMemory sends no notification, as in SetValue.
    if (FMode == cmMemory) {
        Values.erase(ident);
        ++FVersion;
        return;
    }
    if (!File) {
        DebugWarning(ParametersClassText, QStringLiteral("Delete"), NotInitialized);
        return;
    }
    if (auto* const db = FollowedDatabase()) {
        TTransaction transaction(db);
        transaction.Start();
        db->Execute(QStringLiteral("DELETE FROM ") + FTableName + WhereIdent(ident));
        if (!IsUpdating())
            db->MarkUpdated(FullName);
        transaction.Commit();
        ++FVersion;
        Values.erase(ident);
        NotifyUnlessBatch();
    } else if (dynamic_cast<TIni*>(File)) {
        // The ini keeps the ident's line; nothing is removed, counted or cached.
        DebugWarning(ParametersClassText, QStringLiteral("Delete"),
                     QStringLiteral("Delete with TIni not implemented"));
    } else if (auto* const xml = dynamic_cast<TXml*>(File)) {
        TTransaction transaction(xml);
        transaction.Start();
        TXmlNode* const section = XmlSection(*xml);
        TXmlNode* const node = section ? section->FindChild(ident, 1) : nullptr;
        if (!node)
            return; // left uncommitted: the batch is cancelled
        delete node;
        ++FVersion;
        Values.erase(ident);
        transaction.Commit();
        NotifyUnlessBatch();
    } else {
        DebugWarning(ParametersClassText, QStringLiteral("Delete"),
                     QStringLiteral("File Access not managed"));
    }
}

void TParameters::Hold(const UnicodeString& ident, const UnicodeString& value, const UnicodeString& loaded) {
    // For example, when the section held "7.50" and a control shows "7.5", Hold("x", "7.5",
    // "7.50") records the correction "7.50". With loaded empty or equal to value, any earlier
    // correction is cleared.
    Held[ident] = value;
    if (!loaded.isEmpty() && loaded != value)
        Corrections[ident] = loaded;
    else
        Corrections.erase(ident);
}

bool TParameters::Changed(const UnicodeString& ident, const UnicodeString& value) const {
    const auto held = Held.find(ident);
    // The result is true when the ident was never held, when the value moved off what is held, or
    // when a correction waits even for the held value itself.
    return held == Held.end() || held->second != value || Corrections.count(ident) != 0;
}

void TParameters::StoreChanged(const UnicodeString& ident, const UnicodeString& value) {
    if (!Changed(ident, value))
        return;
    const auto held = Held.find(ident);
    // byUser is true when the value differs from what was held, that is, the user of this program
    // changed it.
    const bool byUser = held == Held.end() || held->second != value;
    // The transaction on this section groups the read past the cache with the write.
    TTransaction transaction(this);
    transaction.Start();
    // Past the cache: another program may have stored the same value since this one looked.
    const UnicodeString stored = FMode == cmMemory ? ReadValue(ident, {}) : GetValue(ident, {});
    // A correction only replaces the text it was made of: another program's newer value stays.
    const auto correction = Corrections.find(ident);
    // Take a correction of "7.50" to "7.5". A store still reading "7.50" gets "7.5", one another
    // program set to "8" keeps it, and one already at "7.5" gets no write.
    if (stored != value && (byUser || (correction != Corrections.end() && stored == correction->second)))
        SetValue(ident, value);
    // Held once the batch is stored: a batch that is cancelled leaves the value changed.
    (IsUpdating() ? BatchHeld : Held)[ident] = value;
    transaction.Commit();
}

} // namespace RyFile
