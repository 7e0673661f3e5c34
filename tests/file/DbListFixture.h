#pragma once

#include "DbFixture.h"
#include "ManualTime.h"
#include "core/NotifyEventObserver.h"
#include "file/DbList.h"

#include <QStringList>
#include <functional>
#include <vector>

// The fields of a session-like table: 1 CDATETIME (time, unique), 2 CDRIVER and 3 CTRACK (text,
// 16 characters), 4 CLAPS (integer), 5 CBESTTIME (integer), 6 CGF (flag).
inline Ry::TPtr<RyFile::TDbListFields> SessionFields() {
    Ry::TPtr<RyFile::TDbListFields> fields(new RyFile::TDbListFields);
    fields->AddField(RyFile::ftTime, "CDATETIME");
    fields->AddField(RyFile::ftText, "CDRIVER");
    fields->AddField(RyFile::ftText, "CTRACK");
    fields->AddField(RyFile::ftInteger, "CLAPS");
    fields->AddField(RyFile::ftInteger, "CBESTTIME");
    fields->AddField(RyFile::ftBool, "CGF");
    fields->SetUnique(1, true);
    fields->SetMaxLength(2, 16);
    fields->SetMaxLength(3, 16);
    return fields;
}

// The session fields plus two computed ones: 7 "%s - %s" over CDRIVER and CTRACK, 8 "%s/%s"
// over CTRACK and CLAPS. The description has no setter for formats and sub-fields (no table of
// the program computes a field), so a derived one answers them.
class TComputedFields : public RyFile::TDbListFields {
public:
    TComputedFields() {
        AddField(RyFile::ftTime, "CDATETIME");
        AddField(RyFile::ftText, "CDRIVER");
        AddField(RyFile::ftText, "CTRACK");
        AddField(RyFile::ftInteger, "CLAPS");
        AddField(RyFile::ftInteger, "CBESTTIME");
        AddField(RyFile::ftBool, "CGF");
        AddField(RyFile::ftComputed, "CNAME");
        AddField(RyFile::ftComputed, "CTRACKLAPS");
        Names.Add(2);
        Names.Add(3);
        TrackLaps.Add(3);
        TrackLaps.Add(4);
    }
    UnicodeString Format(int index) const override {
        if (index == 7)
            return QStringLiteral("%s - %s");
        return index == 8 ? QStringLiteral("%s/%s") : TDbListFields::Format(index);
    }
    const Ry::TSortedList<int>& SubFields(int index) const override {
        if (index == 7)
            return Names;
        return index == 8 ? TrackLaps : TDbListFields::SubFields(index);
    }

private:
    Ry::TSortedList<int> Names;
    Ry::TSortedList<int> TrackLaps;
};

// A record list as the session tables make one: order and filter set from outside, and every
// hook call written down in order.
class TTestList : public RyFile::TDbList {
public:
    explicit TTestList(const UnicodeString& table = QStringLiteral("TSESSIONS_V3"),
                       Ry::TPtr<RyFile::TDbListFields> fields = SessionFields())
        : TDbList(table, std::move(fields)) {}

    void SetOrder(int field, RyFile::TDbListOrder::TSort sort) {
        FOrder = Ry::TPtr<RyFile::TDbListOrder>(NewOrder());
        FOrder->Add(field, sort);
    }
    // The list's filter, made empty on first use.
    RyFile::TDbListFilter& OwnFilter() {
        if (!FFilter.Get())
            FFilter = Ry::TPtr<RyFile::TDbListFilter>(NewFilter());
        return *FFilter;
    }

    void OnTableCreated() override {
        Hooks << QStringLiteral("OnTableCreated");
        if (OnCreated)
            OnCreated();
    }
    void BeforeInsert(int cidx, const RyFile::TDbValueMap&) override {
        Hooks << QStringLiteral("BeforeInsert %1").arg(cidx);
    }
    void AfterInsert(int cidx, const RyFile::TDbValueMap&) override {
        Hooks << QStringLiteral("AfterInsert %1").arg(cidx);
    }
    void BeforeUpdate(int cidx, const RyFile::TDbValueMap&) override {
        Hooks << QStringLiteral("BeforeUpdate %1").arg(cidx);
    }
    void AfterUpdate(int cidx, const RyFile::TDbValueMap&) override {
        Hooks << QStringLiteral("AfterUpdate %1").arg(cidx);
    }
    void BeforeDelete(const Ry::TList<int>& cidxs) override {
        QStringList keys;
        for (int i = 1; i <= cidxs.Count(); ++i)
            keys << QString::number(cidxs[i]);
        Hooks << QStringLiteral("BeforeDelete ") + keys.join(u',');
    }
    bool CanDelete(const Ry::TList<int>&) override {
        Hooks << QStringLiteral("CanDelete");
        return AllowDelete;
    }

    QStringList Hooks;
    std::function<void()> OnCreated;
    bool AllowDelete = true;
};

// Counts the notifications of a list's two observables, and records their order.
struct TListWatch {
    explicit TListWatch(RyFile::TCustomFile& file)
        : Change([this](QObject*) { Order << QStringLiteral("change"); }, &file.ChangeObservable()),
          Extern([this](QObject*) { Order << QStringLiteral("extern"); }, &file.ExternUpdateObservable()) {}
    int Changes() const { return static_cast<int>(Order.count(QStringLiteral("change"))); }
    int Externs() const { return static_cast<int>(Order.count(QStringLiteral("extern"))); }

    QStringList Order;
    Ry::TNotifyEventObserver Change;
    Ry::TNotifyEventObserver Extern;
};

// A connected "data.db" in a temporary folder, a manual tick and sleep, the statement trace of
// that connection only, and a peer connection to the same file.
class DbListFixture : public DbFixture {
protected:
    void SetUp() override {
        Open(Db);
        Trace.Only = &Db;
        Trace.Take();
    }

    static RyFile::TDbValueMap Session(const QString& time, const QString& driver = {},
                                       const QString& track = {}, const QString& laps = {}) {
        RyFile::TDbValueMap values{{1, time}};
        if (!driver.isEmpty())
            values[2] = driver;
        if (!track.isEmpty())
            values[3] = track;
        if (!laps.isEmpty())
            values[4] = laps;
        return values;
    }

    // The keys a list holds, in its order.
    static std::vector<int> Keys(RyFile::TDbList& list) {
        std::vector<int> keys;
        for (int position = 1; position <= list.Count(); ++position)
            keys.push_back(list.CidxAt(position));
        return keys;
    }

    TManualTime Time;
    RyFile::TDbSqlite Db;
};
